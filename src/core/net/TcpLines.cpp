#include "net/TcpLines.h"

#include "net/TcpClient.h"

TcpLines::Result TcpLines::Next(std::string& line) {
  try {
    if (client_.TryReadLine(line)) return Result::Line;
    return Result::TimedOut;
  } catch (const TcpError&) {
    // An orderly close by the server leaves what it sent last to be read; a
    // reset, a close here or an overlong line does not.
    if (client_.ClosedHere() || !client_.PeerClosed()) return Result::Failed;
    line = client_.TakeBuffered();
    return Result::Ended;
  }
}

std::string TcpLines::TakeBuffered() { return client_.TakeBuffered(); }

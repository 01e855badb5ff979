#pragma once
// Lines read from a TCP connection for readers that must tell a line that did
// not arrive in time from an empty line and from the end of the data: the
// playlist resolver and the directory transfer. A line is everything up to LF,
// with a CR before it removed.

#include <string>

class TcpClient;

class TcpLines {
 public:
  enum class Result {
    Line,     // one line in `line`
    Ended,    // the server closed the connection; `line` holds what came after the last line end
    TimedOut, // no line end arrived within the read time-out; the bytes stay buffered
    Failed,   // the connection broke, was closed here, or a line was too long
  };

  explicit TcpLines(TcpClient& client) : client_(client) {}

  Result Next(std::string& line);
  // After TimedOut: the bytes that arrived without a line end, removed from
  // the buffer.
  std::string TakeBuffered();

 private:
  TcpClient& client_;
};

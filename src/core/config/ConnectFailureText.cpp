#include "config/ConnectFailureText.h"

#include "config/Lang.h"

std::string ConnectFailureText(const TcpError& error) {
  std::string text;
  switch (error.Failure()) {
    case ConnectFailure::TimedOut:
      text = Lang.ConnectionTimedOut;
      break;
    case ConnectFailure::Refused:
      text = Lang.ConnectionRefused;
      break;
    case ConnectFailure::HostNotFound:
      text = Lang.HostNotFound;
      break;
    case ConnectFailure::Unreachable:
      text = Lang.NetworkUnreachable;
      break;
    case ConnectFailure::InvalidPort:
      text = Lang.InvalidPort;
      break;
    case ConnectFailure::None:
      break;
  }
  return text.empty() ? error.what() : text;
}

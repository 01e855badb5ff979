#pragma once
// The errors of a connection, thrown by TcpClient and its TLS session. The
// text is the reason shown to the user.

#include <stdexcept>
#include <string>

// Why a connection could not be made, for the texts of the chosen language;
// None for every other failure, which the error's own text describes.
enum class ConnectFailure {
  None,
  TimedOut,      // no answer within the connect time-out
  Refused,       // nothing listens on the port
  HostNotFound,  // the name does not resolve (or cannot be looked up)
  Unreachable,   // no route to the network or the host
  InvalidPort,   // a port outside 1 to 65535
};

class TcpError : public std::runtime_error {
 public:
  explicit TcpError(const std::string& text, ConnectFailure failure = ConnectFailure::None)
      : std::runtime_error(text), failure_(failure) {}
  ConnectFailure Failure() const { return failure_; }

 private:
  ConnectFailure failure_;
};

// The server was reached but the TLS connection could not be set up: its
// certificate failed the check, the handshake failed or stalled, or the
// trust store cannot be loaded. The text names why.
class TlsError : public TcpError {
 public:
  explicit TlsError(const std::string& text) : TcpError(text) {}
};

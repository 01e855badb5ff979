#pragma once
// The errors of a connection, thrown by TcpClient and its TLS session. The
// text is the reason shown to the user.

#include <stdexcept>

class TcpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server was reached but the TLS connection could not be set up: its
// certificate failed the check, the handshake failed or stalled, or the
// trust store cannot be loaded. The text names why.
class TlsError : public TcpError {
 public:
  using TcpError::TcpError;
};

#pragma once
// TLS on a connected non-blocking socket, for TcpClient. The session never
// waits: each call does what the socket allows at once and says which way the
// socket must become ready before the call is repeated, so that the caller's
// poll also watches its wake-up descriptor and its deadline.
//
// Certificates are always verified, against the system's CA store plus the
// process-wide extra CA file, and the host name (or IP address) is checked.
// Only the thread that owns the TcpClient calls into a session; Close on
// another thread shuts the socket down, which ends a pending call here.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// A CA file (PEM) trusted in addition to the system's store, as curl's
// --cacert adds trust. Unset (nullopt): the file that the environment
// variable AIRWAVEBOTTLER_CA_FILE names, if any; an empty text: none. It
// applies to connections made after the call.
void SetExtraCaFile(std::optional<std::string> path);
// The file in effect: the setting, else the environment variable.
std::string ExtraCaFile();

// Loads the trust store in effect (the system's store and the extra CA file)
// unless it is loaded already, so that a connection made afterwards does not
// spend its connect time on it. A large CA file takes a while: false when
// `stop` was set meanwhile. Throws TlsError when the CA file cannot be read
// or is not a regular file.
bool LoadTrustStore(const std::atomic<bool>& stop);

// Why `path` cannot serve as a CA file (it is missing, unreadable or not a
// regular file); nothing when it may. Never blocks on a FIFO.
std::optional<std::string> CaFileProblem(const std::string& path);

// The short English text for a failed certificate check (an X509_V_ERR_*
// code) of a connection to `host`.
std::string CertificateErrorText(long verifyResult, const std::string& host);

struct ssl_st;

class TlsSession {
 public:
  enum class Status {
    Done,       // the handshake completed, or `bytes` were moved
    WantRead,   // repeat the call once the socket is readable
    WantWrite,  // repeat the call once the socket is writable
    Closed,     // the server ended the connection in order (with or without close_notify)
    Failed,     // see `systemError` (an errno value) or else `error`
  };
  struct Result {
    Status status = Status::Done;
    size_t bytes = 0;
    int systemError = 0;
    std::string error;
  };

  // Prepares the client side for `host` on `fd` (not owned). Throws TlsError
  // when the trust store cannot be set up (e.g. an unreadable CA file).
  TlsSession(const std::string& host, int fd);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  Result Handshake();
  Result Read(char* data, size_t size);
  Result Write(const char* data, size_t size);
  // Appends the bytes that were received and decrypted but not yet read.
  void TakeDecrypted(std::string& into);

  struct Link;  // the socket below the session (the BIO's state)

 private:
  Result Failure(int returned, bool handshake);

  std::string host_;
  std::unique_ptr<Link> link_;
  ssl_st* ssl_ = nullptr;
};

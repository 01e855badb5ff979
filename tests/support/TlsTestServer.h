#pragma once
// TLS peers for tests and benchmarks: a certificate authority made at run
// time (no key is ever stored in the repository) and a one-connection TLS
// server on 127.0.0.1 that runs a script on its connection. Independent of
// GoogleTest, so that the benchmarks use it too.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct evp_pkey_st;
struct x509_st;
struct ssl_st;
struct ssl_ctx_st;

// A certificate and its private key, both PEM.
struct TlsCredentials {
  std::string certificatePem;
  std::string keyPem;
};

class TestCa {
 public:
  explicit TestCa(const std::string& commonName = "Airwavebottler Test CA");
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // A server certificate signed by this CA for `names` (host names, or IP
  // address literals, which go in as IP entries; an entry that begins with
  // "DNS:" or "IP:" goes in as written), valid from `validFromSeconds` to
  // `validToSeconds` counted from now.
  TlsCredentials Issue(const std::vector<std::string>& names, long validFromSeconds = -3600,
                       long validToSeconds = 86400) const;
  std::string CertificatePem() const;
  // Writes the CA certificate to `path` (for SetExtraCaFile or curl --cacert).
  void WriteCertificate(const std::string& path) const;

 private:
  evp_pkey_st* key_ = nullptr;
  x509_st* certificate_ = nullptr;
};

// A self-signed server certificate for `names`.
TlsCredentials SelfSignedCredentials(const std::vector<std::string>& names);

// A server context (SSL_CTX) that presents `credentials`; the caller frees it.
ssl_ctx_st* NewServerContext(const TlsCredentials& credentials);

// The server's side of one connection, for the script.
class TlsServerConnection {
 public:
  // Sends all of `bytes`; false when the connection broke.
  bool Send(std::string_view bytes);
  // The next bytes that arrive; empty when the client closed or after the
  // server's time limit.
  std::string Receive();
  // Receives until `text` has arrived (true) or the connection ends (false).
  bool ReceiveUntil(std::string_view text, std::string* received = nullptr);

  // Ways to end the connection; without a call, the server sends close_notify.
  void CloseWithoutNotify();
  void Reset();  // a TCP reset (SO_LINGER 0)

  // The server name (SNI) that the client sent; empty when it sent none.
  std::string ServerName() const;
  bool Ended() const { return ended_; }

 private:
  friend class TlsTestServer;
  int fd_ = -1;
  ssl_st* ssl_ = nullptr;  // null for a server that never does the handshake
  bool ended_ = false;
};

class TlsTestServer {
 public:
  using Script = std::function<void(TlsServerConnection&)>;

  // Accepts one connection, does the TLS handshake with `credentials` and runs
  // `script`; without credentials it accepts and never answers the
  // ClientHello (the script then gets a connection without TLS; it may wait
  // in Receive, which ends when the client goes away). A failed handshake
  // skips the script. The server gives up on its own after `lifetimeMs`.
  TlsTestServer(std::optional<TlsCredentials> credentials, Script script, int lifetimeMs = 30000);
  ~TlsTestServer();  // stops and joins
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int Port() const { return port_; }
  // Waits for the connection to end; the server's handshake error, if any.
  std::string Join();

 private:
  void Serve(std::optional<TlsCredentials> credentials, Script script, int lifetimeMs);

  int listen_ = -1;
  int port_ = 0;
  std::mutex connectionMutex_;
  int connection_ = -1;  // the accepted socket while it is open
  std::string handshakeError_;
  std::thread thread_;
};

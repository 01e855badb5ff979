#include "TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  unsigned long error = ERR_get_error();
  char text[256] = "";
  if (error) ERR_error_string_n(error, text, sizeof text);
  throw std::runtime_error("test TLS: " + what + " " + text);
}

bool IsIpAddress(const std::string& name) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
}

EVP_PKEY* NewKey() {
  // P-256 keys are made in a moment, also under the sanitizers.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) Fail("key");
  return key;
}

void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
  if (!extension || X509_add_ext(certificate, extension, -1) != 1) Fail("extension " + value);
  X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `issuerKey` as `issuer` (itself when null).
X509* MakeCertificate(EVP_PKEY* key, const std::string& commonName, const std::vector<std::string>& names,
                      bool authority, X509* issuer, EVP_PKEY* issuerKey, long validFrom, long validTo) {
  static std::atomic<int64_t> serial{1};
  X509* certificate = X509_new();
  X509_set_version(certificate, X509_VERSION_3);
  ASN1_INTEGER_set_int64(X509_get_serialNumber(certificate),
                         std::chrono::system_clock::now().time_since_epoch().count() / 1000 + serial++);
  X509_gmtime_adj(X509_getm_notBefore(certificate), validFrom);
  X509_gmtime_adj(X509_getm_notAfter(certificate), validTo);
  X509_set_pubkey(certificate, key);
  X509_NAME* subject = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
  AddExtension(certificate, context, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
  if (authority) {
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, context, NID_key_usage, "critical,digitalSignature,keyCertSign,cRLSign");
  } else {
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate, context, NID_key_usage, "critical,digitalSignature");
    AddExtension(certificate, context, NID_ext_key_usage, "serverAuth");
  }
  if (!names.empty()) {
    std::string alternatives;
    for (const std::string& name : names) {
      if (!alternatives.empty()) alternatives += ",";
      bool written = name.rfind("DNS:", 0) == 0 || name.rfind("IP:", 0) == 0;
      alternatives += written ? name : (IsIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    AddExtension(certificate, context, NID_subject_alt_name, alternatives);
  }
  if (X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) == 0) Fail("sign");
  return certificate;
}

std::string PemOf(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

std::string PemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

SSL_CTX* NewServerContext(const TlsCredentials& credentials) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  BIO* certificateBio = BIO_new_mem_buf(credentials.certificatePem.data(), -1);
  X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
  BIO_free(certificateBio);
  BIO* keyBio = BIO_new_mem_buf(credentials.keyPem.data(), -1);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  if (!context || !certificate || !key || SSL_CTX_use_certificate(context, certificate) != 1 ||
      SSL_CTX_use_PrivateKey(context, key) != 1)
    Fail("server credentials");
  X509_free(certificate);
  EVP_PKEY_free(key);
  return context;
}

TestCa::TestCa(const std::string& commonName) {
  key_ = NewKey();
  certificate_ = MakeCertificate(key_, commonName, {}, true, nullptr, nullptr, -86400, 86400);
}

TestCa::~TestCa() {
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

TlsCredentials TestCa::Issue(const std::vector<std::string>& names, long validFromSeconds,
                             long validToSeconds) const {
  EVP_PKEY* key = NewKey();
  X509* certificate = MakeCertificate(key, names.empty() ? "server" : names.front(), names, false, certificate_, key_,
                                      validFromSeconds, validToSeconds);
  TlsCredentials credentials{PemOf(certificate), PemOf(key)};
  X509_free(certificate);
  EVP_PKEY_free(key);
  return credentials;
}

std::string TestCa::CertificatePem() const { return PemOf(certificate_); }

void TestCa::WriteCertificate(const std::string& path) const {
  std::ofstream(path, std::ios::binary) << CertificatePem();
}

TlsCredentials SelfSignedCredentials(const std::vector<std::string>& names) {
  EVP_PKEY* key = NewKey();
  X509* certificate =
      // As `openssl req -x509` makes them: its own authority.
      MakeCertificate(key, names.empty() ? "server" : names.front(), names, true, nullptr, nullptr, -3600, 86400);
  TlsCredentials credentials{PemOf(certificate), PemOf(key)};
  X509_free(certificate);
  EVP_PKEY_free(key);
  return credentials;
}

bool TlsServerConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t sent = 0;
    if (ssl_) {
      if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &sent) != 1) return false;
    } else {
      ssize_t result = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (result <= 0) return false;
      sent = static_cast<size_t>(result);
    }
    bytes.remove_prefix(sent);
  }
  return true;
}

std::string TlsServerConnection::Receive() {
  char buffer[65536];
  size_t got = 0;
  if (ssl_) {
    if (SSL_read_ex(ssl_, buffer, sizeof buffer, &got) != 1) got = 0;
  } else {
    ssize_t result = ::recv(fd_, buffer, sizeof buffer, 0);
    got = result > 0 ? static_cast<size_t>(result) : 0;
  }
  return std::string(buffer, got);
}

bool TlsServerConnection::ReceiveUntil(std::string_view text, std::string* received) {
  std::string all;
  while (all.find(text) == std::string::npos) {
    std::string more = Receive();
    if (more.empty()) break;
    all += more;
  }
  bool found = all.find(text) != std::string::npos;
  if (received) *received = std::move(all);
  return found;
}

void TlsServerConnection::CloseWithoutNotify() { ended_ = true; }

void TlsServerConnection::Reset() {
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ended_ = true;
}

std::string TlsServerConnection::ServerName() const {
  const char* name = ssl_ ? SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name) : nullptr;
  return name ? name : "";
}

TlsTestServer::TlsTestServer(std::optional<TlsCredentials> credentials, Script script, int lifetimeMs) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test TLS server: cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&TlsTestServer::Serve, this, std::move(credentials), std::move(script), lifetimeMs);
}

TlsTestServer::~TlsTestServer() {
  ::shutdown(listen_, SHUT_RDWR);
  // Ends a script that waits on its connection; the thread closes it.
  {
    std::lock_guard lock(connectionMutex_);
    if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
  }
  Join();
  ::close(listen_);
}

std::string TlsTestServer::Join() {
  if (thread_.joinable()) thread_.join();
  return handshakeError_;
}

void TlsTestServer::Serve(std::optional<TlsCredentials> credentials, Script script, int lifetimeMs) {
  // OpenSSL writes with write(): a client gone away raises SIGPIPE in this
  // thread, which stays blocked here, and nowhere else in the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  pollfd waiting{listen_, POLLIN, 0};
  if (::poll(&waiting, 1, lifetimeMs) <= 0) return;
  int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // Blocking calls give up by themselves, so that a test that forgets the
  // client never keeps the server thread.
  timeval limit{lifetimeMs / 1000, (lifetimeMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  {
    std::lock_guard lock(connectionMutex_);
    connection_ = fd;
  }
  TlsServerConnection connection;
  connection.fd_ = fd;
  SSL_CTX* context = nullptr;
  bool ready = true;
  if (credentials) {
    context = NewServerContext(*credentials);
    connection.ssl_ = SSL_new(context);
    SSL_set_fd(connection.ssl_, fd);
    if (SSL_accept(connection.ssl_) != 1) {
      unsigned long error = ERR_get_error();
      char text[256] = "handshake failed";
      if (error) ERR_error_string_n(error, text, sizeof text);
      handshakeError_ = text;
      ready = false;
    }
  }
  if (ready) {
    script(connection);
    if (connection.ssl_ && !connection.ended_) SSL_shutdown(connection.ssl_);
  }
  SSL_free(connection.ssl_);
  SSL_CTX_free(context);
  ERR_clear_error();
  // Under the lock, so that the destructor never shuts down a reused number.
  std::lock_guard lock(connectionMutex_);
  connection_ = -1;
  ::close(fd);
}

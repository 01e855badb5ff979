#include "net/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "net/NetErrors.h"
#include "sys/FileIo.h"

// The BIO below the session talks to the socket itself: send with
// MSG_NOSIGNAL (a server gone away must not raise SIGPIPE, as OpenSSL's own
// socket BIO would with write), and the errno of a failure kept here, where
// no later library call can overwrite it.
struct TlsSession::Link {
  int fd = -1;
  int error = 0;
  bool eof = false;
};

namespace {

using Link = TlsSession::Link;

int LinkRead(BIO* bio, char* data, int size) {
  auto* link = static_cast<Link*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  while (true) {
    ssize_t got = ::recv(link->fd, data, static_cast<size_t>(size), 0);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) {
      link->eof = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      BIO_set_retry_read(bio);
    } else {
      link->error = errno;
    }
    return -1;
  }
}

int LinkWrite(BIO* bio, const char* data, int size) {
  auto* link = static_cast<Link*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  while (true) {
    ssize_t sent = ::send(link->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      BIO_set_retry_write(bio);
    } else {
      link->error = errno;
    }
    return -1;
  }
}

long LinkControl(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      // The record layer asks this to tell a closed connection from a failure.
      return static_cast<Link*>(BIO_get_data(bio))->eof ? 1 : 0;
    default:
      return 0;
  }
}

BIO_METHOD* LinkMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "airwavebottler socket");
    BIO_meth_set_read(made, LinkRead);
    BIO_meth_set_write(made, LinkWrite);
    BIO_meth_set_ctrl(made, LinkControl);
    BIO_meth_set_create(made, [](BIO* bio) {
      BIO_set_init(bio, 1);
      return 1;
    });
    return made;
  }();
  return method;
}

std::string ReasonText(unsigned long error) {
  const char* reason = ERR_reason_error_string(error);
  return reason ? reason : "error " + std::to_string(ERR_GET_REASON(error));
}

// One client context for the process, made again when the extra CA file
// changes: loading the system's store for every connection would cost more
// than the handshake. One thread at a time makes it, without the lock held;
// the others wait for it, looking at their stop flag as they wait.
struct ContextCache {
  std::mutex mutex;
  std::condition_variable made;
  bool making = false;
  uint64_t generation = 0;  // counts the settings of the extra CA file
  std::optional<std::string> extraCaSetting;
  bool valid = false;
  std::string extraCaFile;  // the file the cached context trusts
  SSL_CTX* context = nullptr;
};

ContextCache& Cache() {
  static ContextCache cache;
  return cache;
}

std::string ExtraCaFileLocked(const ContextCache& cache) {
  if (cache.extraCaSetting) return *cache.extraCaSetting;
  const char* variable = std::getenv("AIRWAVEBOTTLER_CA_FILE");
  return variable ? variable : "";
}

// A CA file larger than this is no CA file.
constexpr size_t kMaxCaFileBytes = 256 * 1024 * 1024;

std::string CaFileText(const std::string& path, const char* what) { return "TLS CA file " + path + " " + what; }

// The content of a CA file. Only a regular file is opened for reading: a
// FIFO would block the reader until a writer came, a device might never end.
std::string ReadCaFile(const std::string& path) {
  std::optional<std::string> content;
  try {
    content = ReadRegularFile(path, kMaxCaFileBytes + 1);
  } catch (const std::system_error& error) {
    if (error.code().value() == EINVAL) throw TlsError(CaFileText(path, "is not a regular file."));
    throw TlsError(CaFileText(path, "cannot be read."));
  }
  if (!content) throw TlsError(CaFileText(path, "cannot be read."));
  if (content->size() > kMaxCaFileBytes) throw TlsError(CaFileText(path, "is too large."));
  return std::move(*content);
}

// Adds the certificates and CRLs of a PEM text to the store one block at a
// time, as OpenSSL's file loader would all at once, looking at `stop`
// between blocks. False when stopped. Decoding a certificate is what takes
// the time (about half a millisecond each), so a block seen before is
// passed over undecoded: a file made of the same few certificates over and
// over loads as fast as one copy.
bool AddPemBlocks(X509_STORE* store, const std::string& pem, const std::string& path,
                  const std::atomic<bool>& stop) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) throw TlsError("TLS could not be set up.");
  std::unordered_set<std::string> seen;
  int added = 0;
  bool failed = false;
  while (!stop) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    ERR_clear_error();
    if (PEM_read_bio(bio, &name, &header, &data, &length) != 1) {
      // The end of the text, or a block that is not PEM.
      failed = ERR_GET_REASON(ERR_peek_last_error()) != PEM_R_NO_START_LINE;
      break;
    }
    const std::string_view kind(name);
    const bool isCertificate =
        kind == PEM_STRING_X509 || kind == PEM_STRING_X509_OLD || kind == PEM_STRING_X509_TRUSTED;
    const bool isCrl = kind == PEM_STRING_X509_CRL;
    const unsigned char* cursor = data;
    // Other blocks (a key, say) are passed over.
    if ((isCertificate || isCrl) &&
        seen.insert(std::string(kind) + '\n' +
                    std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)))
            .second) {
      if (isCertificate) {
        X509* certificate = kind == PEM_STRING_X509_TRUSTED ? d2i_X509_AUX(nullptr, &cursor, length)
                                                           : d2i_X509(nullptr, &cursor, length);
        failed = !certificate || X509_STORE_add_cert(store, certificate) != 1;
        X509_free(certificate);
      } else {
        X509_CRL* crl = d2i_X509_CRL(nullptr, &cursor, length);
        failed = !crl || X509_STORE_add_crl(store, crl) != 1;
        X509_CRL_free(crl);
      }
    }
    if (isCertificate || isCrl) ++added;
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (failed) break;
  }
  BIO_free(bio);
  ERR_clear_error();
  if (stop) return false;
  if (failed || added == 0) throw TlsError(CaFileText(path, "cannot be read."));
  return true;
}

// The context, or none when `stop` was set while the CA file was read.
SSL_CTX* MakeContext(const std::string& extraCaFile, const std::atomic<bool>& stop) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) throw TlsError("TLS could not be set up.");
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // Servers often end a stream without close_notify; that is an end, not an attack
  // worth reporting, since a stream has no length to truncate.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Reads whole socket buffers instead of a record header and its body apart.
  SSL_CTX_set_read_ahead(context, 1);
  ERR_clear_error();
  try {
    if (SSL_CTX_set_default_verify_paths(context) != 1) throw TlsError("TLS: the system's CA store cannot be loaded.");
    if (!extraCaFile.empty() &&
        !AddPemBlocks(SSL_CTX_get_cert_store(context), ReadCaFile(extraCaFile), extraCaFile, stop)) {
      SSL_CTX_free(context);
      return nullptr;
    }
  } catch (...) {
    ERR_clear_error();
    SSL_CTX_free(context);
    throw;
  }
  return context;
}

// Makes the context in effect unless the cache holds it; false when `stop`
// was set meanwhile. `lock` holds the cache's lock on entry and on return;
// it is let go while the CA file is read.
bool UpdateContext(std::unique_lock<std::mutex>& lock, ContextCache& cache, const std::atomic<bool>& stop) {
  while (cache.making) {
    if (stop) return false;
    cache.made.wait_for(lock, std::chrono::milliseconds(20));
  }
  const std::string extraCaFile = ExtraCaFileLocked(cache);
  if (cache.valid && cache.extraCaFile == extraCaFile) return true;
  cache.making = true;
  const uint64_t generation = cache.generation;
  lock.unlock();
  SSL_CTX* context = nullptr;
  std::exception_ptr failure;
  try {
    context = MakeContext(extraCaFile, stop);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  cache.making = false;
  cache.made.notify_all();
  if (failure) std::rethrow_exception(failure);
  if (!context) return false;
  if (cache.context) SSL_CTX_free(cache.context);
  cache.context = context;
  cache.extraCaFile = extraCaFile;
  // A file set again while it was read is read once more by the next connection.
  cache.valid = cache.generation == generation;
  return true;
}

// A new reference to the context in effect.
SSL_CTX* AcquireContext() {
  static const std::atomic<bool> never{false};
  ContextCache& cache = Cache();
  std::unique_lock lock(cache.mutex);
  UpdateContext(lock, cache, never);
  SSL_CTX_up_ref(cache.context);
  return cache.context;
}

bool IsIpAddress(const std::string& host) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

bool LoadTrustStore(const std::atomic<bool>& stop) {
  ContextCache& cache = Cache();
  std::unique_lock lock(cache.mutex);
  return UpdateContext(lock, cache, stop);
}

std::optional<std::string> CaFileProblem(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return CaFileText(path, "cannot be read.");
  if (!S_ISREG(info.st_mode)) return CaFileText(path, "is not a regular file.");
  return std::nullopt;
}

void SetExtraCaFile(std::optional<std::string> path) {
  ContextCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  cache.extraCaSetting = std::move(path);
  cache.valid = false;  // read the file again, even under the same name
  ++cache.generation;
}

std::string ExtraCaFile() {
  ContextCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  return ExtraCaFileLocked(cache);
}

std::string CertificateErrorText(long verifyResult, const std::string& host) {
  switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "TLS certificate has expired.";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "TLS certificate is not yet valid.";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "TLS certificate is not for host " + host + ".";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return "TLS certificate is not trusted (self-signed).";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "TLS certificate is not trusted (unknown issuer).";
    case X509_V_ERR_CERT_REVOKED:
      return "TLS certificate has been revoked.";
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
      return "TLS certificate is not trusted.";
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
      return "TLS certificate is too weak.";
    default:
      return std::string("TLS certificate is not valid (") + X509_verify_cert_error_string(verifyResult) + ").";
  }
}

TlsSession::TlsSession(const std::string& host, int fd) : host_(host), link_(std::make_unique<Link>()) {
  link_->fd = fd;
  SSL_CTX* context = AcquireContext();
  ssl_ = SSL_new(context);
  SSL_CTX_free(context);  // the session holds its own reference
  BIO* bio = ssl_ ? BIO_new(LinkMethod()) : nullptr;
  if (!bio) {
    SSL_free(ssl_);
    throw TcpError("TLS could not be set up.");
  }
  BIO_set_data(bio, link_.get());
  SSL_set_bio(ssl_, bio, bio);
  bool named = true;
  if (IsIpAddress(host)) {
    // An address is matched against the certificate's IP entries, never its
    // names, and is not sent as the server name.
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
  } else {
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    named = SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 && SSL_set1_host(ssl_, host.c_str()) == 1;
  }
  if (!named) {
    SSL_free(ssl_);
    ERR_clear_error();
    throw TcpError("TLS: invalid host name " + host + ".");
  }
  SSL_set_connect_state(ssl_);
}

TlsSession::~TlsSession() { SSL_free(ssl_); }

TlsSession::Result TlsSession::Failure(int returned, bool handshake) {
  Result result;
  switch (SSL_get_error(ssl_, returned)) {
    case SSL_ERROR_WANT_READ:
      result.status = Status::WantRead;
      return result;
    case SSL_ERROR_WANT_WRITE:
      result.status = Status::WantWrite;
      return result;
    case SSL_ERROR_ZERO_RETURN:
      result.status = Status::Closed;
      break;
    case SSL_ERROR_SYSCALL:
      if (link_->error != 0) {
        result.status = Status::Failed;
        result.systemError = link_->error;
      } else {
        result.status = Status::Closed;  // end of file without close_notify
      }
      break;
    default: {
      unsigned long error = ERR_peek_last_error();
      if (ERR_GET_REASON(error) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        result.status = Status::Closed;
      } else {
        result.status = Status::Failed;
        result.error = std::string(handshake ? "TLS handshake failed (" : "TLS error (") + ReasonText(error) + ").";
      }
      break;
    }
  }
  if (handshake) {
    long verifyResult = SSL_get_verify_result(ssl_);
    if (verifyResult != X509_V_OK) {
      result = {Status::Failed, 0, 0, CertificateErrorText(verifyResult, host_)};
    } else if (result.status == Status::Closed) {
      result = {Status::Failed, 0, 0, "TLS handshake failed (connection closed by the server)."};
    }
  }
  ERR_clear_error();
  return result;
}

TlsSession::Result TlsSession::Handshake() {
  ERR_clear_error();
  link_->error = 0;
  int returned = SSL_connect(ssl_);
  if (returned == 1) return {};
  return Failure(returned, true);
}

TlsSession::Result TlsSession::Read(char* data, size_t size) {
  ERR_clear_error();
  link_->error = 0;
  Result result;
  if (SSL_read_ex(ssl_, data, size, &result.bytes) == 1) return result;
  return Failure(0, false);
}

TlsSession::Result TlsSession::Write(const char* data, size_t size) {
  ERR_clear_error();
  link_->error = 0;
  Result result;
  if (SSL_write_ex(ssl_, data, size, &result.bytes) == 1) return result;
  return Failure(0, false);
}

void TlsSession::TakeDecrypted(std::string& into) {
  while (int pending = SSL_pending(ssl_)) {
    size_t start = into.size();
    into.resize(start + static_cast<size_t>(pending));
    size_t got = 0;
    ERR_clear_error();
    if (SSL_read_ex(ssl_, into.data() + start, static_cast<size_t>(pending), &got) != 1) got = 0;
    into.resize(start + got);
    if (got == 0) break;
  }
  ERR_clear_error();
}

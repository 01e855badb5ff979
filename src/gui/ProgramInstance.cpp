#include "ProgramInstance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr int kAnswerMs = 5000;
constexpr int kLockMs = 5000;
// A caller that has not sent its line by then is dropped.
constexpr int kCallerMs = 5000;

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A folder of this user's own that no one else may enter.
bool Private(const QString& folder, QString* problem) {
  struct stat info {};
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
    *problem = folder + ": " + ErrorText(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    *problem = folder + " is not a folder of this user's alone";
    return false;
  }
  return true;
}

// $XDG_RUNTIME_DIR, or else a folder of the user's own in the temporary folder.
std::optional<QString> RuntimeFolder(QString* problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  QString ignored;
  if (runtime && *runtime == '/' && Private(QString::fromLocal8Bit(runtime), &ignored))
    return QDir::cleanPath(QString::fromLocal8Bit(runtime));
  const QString fallback = QDir::tempPath() + "/airwavebottler-" + QString::number(::getuid());
  if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST) {
    *problem = fallback + ": " + ErrorText(errno);
    return std::nullopt;
  }
  if (!Private(fallback, problem)) return std::nullopt;
  return fallback;
}

QString SocketIn(const QString& runtime, const std::string& programFolder) {
  const QString folder = QString::fromStdString(programFolder);
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  const QByteArray digest =
      QCryptographicHash::hash((canonical.isEmpty() ? folder : canonical).toUtf8(), QCryptographicHash::Sha256);
  return runtime + "/airwavebottler-" + QString::fromLatin1(digest.toHex().left(16)) + ".socket";
}

// The socket's address; false when the path does not fit into one.
bool AddressOf(const QString& path, sockaddr_un* address) {
  const QByteArray bytes = QFile::encodeName(path);
  *address = {};
  address->sun_family = AF_UNIX;
  if (static_cast<size_t>(bytes.size()) >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

void SetTimeouts(int fd, int ms) {
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool SendAll(int fd, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

// One caller of the listening program: its descriptor, watched until its
// line has come, closed when it goes.
class Caller : public QObject {
 public:
  Caller(int fd, QObject* parent) : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {}
  ~Caller() override {
    notifier_.setEnabled(false);
    ::close(fd_);
  }
  int Fd() const { return fd_; }
  QSocketNotifier& Notifier() { return notifier_; }
  QByteArray received;

 private:
  int fd_;
  QSocketNotifier notifier_;
};

}  // namespace

ProgramInstance::ProgramInstance(QObject* parent) : QObject(parent) {}

ProgramInstance::~ProgramInstance() {
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  ::unlink(QFile::encodeName(listening_).constData());
}

QString ProgramInstance::SocketPath(const std::string& programFolder, const QString& runtimeFolder) {
  QString problem;
  const QString runtime = runtimeFolder.isEmpty() ? RuntimeFolder(&problem).value_or(QString()) : runtimeFolder;
  return runtime.isEmpty() ? QString() : SocketIn(runtime, programFolder);
}

ProgramInstance::Start ProgramInstance::Claim(const std::string& programFolder, const QString& address) {
  const std::optional<QString> runtime = RuntimeFolder(&problem_);
  if (!runtime) return Start::Unguarded;
  const QString path = SocketIn(*runtime, programFolder);
  sockaddr_un socketAddress;
  if (!AddressOf(path, &socketAddress)) {
    problem_ = path + " is too long for a socket";
    return Start::Unguarded;
  }
  // Two starts at once: one listens, the other finds it.
  QLockFile lock(path + ".lock");
  if (!lock.tryLock(kLockMs)) {
    problem_ = path + ".lock cannot be taken";
    return Start::Unguarded;
  }
  const int running = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (running < 0) {
    problem_ = "a local socket: " + ErrorText(errno);
    return Start::Unguarded;
  }
  SetTimeouts(running, kAnswerMs);
  if (::connect(running, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) == 0) {
    const bool handed = HandOver(running, address);
    ::close(running);
    return handed ? Start::HandedOver : Start::Unguarded;
  }
  ::close(running);
  return Listen(path) ? Start::First : Start::Unguarded;
}

bool ProgramInstance::HandOver(int fd, const QString& address) {
  QByteArray line = address.simplified().toUtf8().left(kMaxCallBytes - 1);
  line += '\n';
  QByteArray answer;
  if (SendAll(fd, line)) {
    char piece[64];
    ssize_t got;
    while (!answer.contains('\n') && (got = ::recv(fd, piece, sizeof piece, 0)) > 0) answer.append(piece, got);
  }
  if (answer.startsWith("ok\n")) return true;
  problem_ = "the program that runs for this folder does not answer";
  return false;
}

bool ProgramInstance::Listen(const QString& path) {
  sockaddr_un socketAddress;
  AddressOf(path, &socketAddress);
  // Nothing answers there: a socket left by a program that ended without
  // removing it goes.
  ::unlink(socketAddress.sun_path);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
      ::chmod(socketAddress.sun_path, 0600) != 0 || ::listen(listenFd_, 8) != 0) {
    problem_ = path + ": " + ErrorText(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  listening_ = path;
  auto* notifier = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &ProgramInstance::Accept);
  return true;
}

void ProgramInstance::Accept() {
  int fd;
  while ((fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) Serve(fd);
}

void ProgramInstance::Serve(int fd) {
  auto* caller = new Caller(fd, this);
  QTimer::singleShot(kCallerMs, caller, [caller] { caller->deleteLater(); });
  connect(&caller->Notifier(), &QSocketNotifier::activated, this, [this, caller] {
    char piece[4096];
    const ssize_t got = ::recv(caller->Fd(), piece, sizeof piece, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0 || caller->received.size() + got > kMaxCallBytes) {
      caller->Notifier().setEnabled(false);
      caller->deleteLater();
      return;
    }
    caller->received.append(piece, got);
    const qsizetype end = caller->received.indexOf('\n');
    if (end < 0) return;
    const QString address = QString::fromUtf8(caller->received.left(end)).trimmed();
    SendAll(caller->Fd(), "ok\n");
    caller->Notifier().setEnabled(false);
    caller->deleteLater();
    emit Called(address);
  });
}

#include "ProgramInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
constexpr int kLockMs = 5000;
// A caller that has not sent its line by then is dropped.
constexpr int kCallerMs = 5000;

// A folder of this user's own that no one else may enter.
bool Private(const QString& folder, QString* problem) {
  struct stat info {};
  const QByteArray path = QFile::encodeName(folder);
  if (::lstat(path.constData(), &info) != 0) {
    *problem = folder + ": " + QString::fromLocal8Bit(std::strerror(errno));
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
    *problem = fallback + ": " + QString::fromLocal8Bit(std::strerror(errno));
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

}  // namespace

ProgramInstance::ProgramInstance(QObject* parent) : QObject(parent) {}

ProgramInstance::~ProgramInstance() = default;

QString ProgramInstance::SocketPath(const std::string& programFolder, const QString& runtimeFolder) {
  QString problem;
  const QString runtime = runtimeFolder.isEmpty() ? RuntimeFolder(&problem).value_or(QString()) : runtimeFolder;
  return runtime.isEmpty() ? QString() : SocketIn(runtime, programFolder);
}

ProgramInstance::Start ProgramInstance::Claim(const std::string& programFolder, const QString& address) {
  const std::optional<QString> runtime = RuntimeFolder(&problem_);
  if (!runtime) return Start::Unguarded;
  const QString path = SocketIn(*runtime, programFolder);
  // Two starts at once: one listens, the other finds it.
  QLockFile lock(path + ".lock");
  if (!lock.tryLock(kLockMs)) {
    problem_ = path + ".lock cannot be taken";
    return Start::Unguarded;
  }
  {
    QLocalSocket running;
    running.connectToServer(path);
    if (running.waitForConnected(kConnectMs)) {
      if (HandOver(running, address)) return Start::HandedOver;
      return Start::Unguarded;
    }
  }
  // Nothing answers there: a socket left by a program that ended without
  // removing it goes.
  QLocalServer::removeServer(path);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    problem_ = path + ": " + server_->errorString();
    server_.reset();
    return Start::Unguarded;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &ProgramInstance::Serve);
  return Start::First;
}

bool ProgramInstance::HandOver(QLocalSocket& running, const QString& address) {
  QByteArray line = address.simplified().toUtf8().left(kMaxCallBytes - 1);
  line += '\n';
  running.write(line);
  QByteArray answer;
  while (!answer.contains('\n') && running.waitForReadyRead(kAnswerMs)) answer += running.readAll();
  if (answer.startsWith("ok\n")) return true;
  problem_ = "the program that runs for this folder does not answer";
  return false;
}

void ProgramInstance::Serve() {
  while (QLocalSocket* caller = server_->nextPendingConnection()) {
    connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
    QTimer::singleShot(kCallerMs, caller, [caller] { caller->abort(); });
    auto received = std::make_shared<QByteArray>();
    connect(caller, &QLocalSocket::readyRead, this, [this, caller, received] {
      *received += caller->readAll();
      const qsizetype end = received->indexOf('\n');
      if (end < 0) {
        if (received->size() >= kMaxCallBytes) caller->abort();
        return;
      }
      const QString address = QString::fromUtf8(received->left(end)).trimmed();
      received->clear();
      caller->write("ok\n");
      caller->disconnectFromServer();
      emit Called(address);
    });
  }
}

#pragma once
// One desktop program per program folder. The first program of a folder
// listens on a local (Unix) socket named after the folder, in a folder of
// the user's own ($XDG_RUNTIME_DIR, else a private folder under /tmp) and
// open to the user alone; a later start hands its address (if it has one)
// to that program, which shows its window, and ends.
//
// What comes over the socket is one line of at most kMaxCallBytes, the
// address for the address box (empty: none), answered "ok"; a caller that
// sends nothing more within a few seconds is dropped. The socket is a plain
// one watched by the event loop, so that the program loads no network
// library of Qt's for it.

#include <QObject>
#include <QString>
#include <string>

class ProgramInstance : public QObject {
  Q_OBJECT
 public:
  enum class Start {
    First,       // this is the folder's program: it listens from now on
    HandedOver,  // another program of the folder runs and took the address
    Unguarded,   // no socket could be had (see Problem()); the program runs as it is
  };

  static constexpr int kMaxCallBytes = 16 * 1024;

  explicit ProgramInstance(QObject* parent = nullptr);
  ~ProgramInstance() override;
  ProgramInstance(const ProgramInstance&) = delete;
  ProgramInstance& operator=(const ProgramInstance&) = delete;

  // Claims `programFolder` for this process, or hands `address` to the
  // program that has it. Blocks for a moment at most; call it once.
  Start Claim(const std::string& programFolder, const QString& address);
  // Why the claim could not be made or handed over (for standard error).
  const QString& Problem() const { return problem_; }

  // The socket of `programFolder` in `runtimeFolder` (empty: the user's
  // runtime folder, as the claim uses it).
  static QString SocketPath(const std::string& programFolder, const QString& runtimeFolder = {});

 signals:
  // A later start of the folder's program came: the address for the box
  // (empty: none), and the window is to come to the front.
  void Called(const QString& address);

 private:
  bool HandOver(int fd, const QString& address);
  bool Listen(const QString& path);
  void Accept();
  void Serve(int caller);

  int listenFd_ = -1;
  QString listening_;  // the socket's path while this program listens
  QString problem_;
};

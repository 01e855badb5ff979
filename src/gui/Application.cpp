#include "Application.h"

#include <QThread>
#include <exception>
#include <iostream>

#include "actions/RecorderActions.h"

namespace {
bool ended = false;
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The program ends through Exit and Close only: a statistics window closed
  // while the main window is in the tray must not end it.
  setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    std::cerr << "airwavebottler: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "airwavebottler: an unknown error was dropped" << std::endl;
  }
  return false;
}

void EndApplication() {
  ended = true;
  ShutdownEngine();
  // exit() outside a loop would make every later loop (a dialog's, a
  // message box's) return at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

bool ApplicationEnded() { return ended; }

void ClearApplicationEndedForTesting() { ended = false; }

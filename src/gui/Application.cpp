#include "Application.h"

#include <exception>
#include <iostream>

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

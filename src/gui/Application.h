#pragma once
// The application object. An error thrown from any handler is dropped
// without a message, so that one failing click never ends the program; it is
// logged to standard error.

#include <QApplication>

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

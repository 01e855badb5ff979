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

// Ends the program: the engine is shut down (its workers finish, the
// recording's documents are written) and the running event loop leaves.
// Outside of any event loop (a test driving the windows) there is no loop
// to leave; ApplicationEnded tells that the end came.
void EndApplication();
bool ApplicationEnded();
void ClearApplicationEndedForTesting();

// The engine's front end over Qt's event loop, and the application object
// that keeps a failing handler from ending the program.

#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Application.h"
#include "QtFrontEnd.h"

namespace {

// Tells when a task has been queued, so that a test can act on a queued,
// unrun task.
class WatchedFrontEnd : public QtFrontEnd {
 public:
  QSemaphore posted;
  void Post(std::function<void()> task) override {
    QtFrontEnd::Post(std::move(task));
    posted.release();
  }
};

// Standard error into a string while it lives.
class CapturedErrors {
 public:
  CapturedErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedErrors() { std::cerr.rdbuf(old_); }
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

}  // namespace

class FrontEndTest : public QObject {
  Q_OBJECT
 private slots:
  void PostKeepsEachThreadsOrder();
  void InvokeFromAWorkerWaitsForTheGuiThread();
  void InvokeHandsBackTheTasksError();
  void InvokeOfATaskDroppedUnrunReturns();
  void InvokeOnTheGuiThreadRunsAtOnce();
  void ErrorsOfHandlersAreLoggedAndDropped();
  void ClosingTheLastWindowDoesNotQuit();
};

void FrontEndTest::PostKeepsEachThreadsOrder() {
  QtFrontEnd frontEnd;
  constexpr int kTasks = 2000;
  std::vector<std::pair<int, int>> ran;  // GUI thread only
  auto poster = [&](int thread) {
    for (int i = 0; i < kTasks; ++i) frontEnd.Post([&ran, thread, i] { ran.emplace_back(thread, i); });
  };
  std::thread a(poster, 0), b(poster, 1);
  a.join();
  b.join();
  QTRY_COMPARE(ran.size(), size_t(2 * kTasks));
  int next[2] = {0, 0};
  for (auto [thread, i] : ran) QCOMPARE(i, next[thread]++);
}

void FrontEndTest::InvokeFromAWorkerWaitsForTheGuiThread() {
  QtFrontEnd frontEnd;
  std::atomic<bool> ranOnGuiThread{false}, returned{false};
  std::thread worker([&] {
    frontEnd.Invoke([&] { ranOnGuiThread = OnMainThread(); });
    returned = true;
  });
  // Nothing runs until the GUI thread serves its events.
  QTest::qSleep(100);
  QVERIFY(!returned);
  QTRY_VERIFY(returned);
  QVERIFY(ranOnGuiThread);
  worker.join();
}

void FrontEndTest::InvokeHandsBackTheTasksError() {
  QtFrontEnd frontEnd;
  std::string caught;
  std::thread worker([&] {
    try {
      frontEnd.Invoke([] { throw std::runtime_error("the task failed"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
  });
  QTRY_VERIFY(!caught.empty());
  worker.join();
  QCOMPARE(QString::fromStdString(caught), QString("the task failed"));
}

void FrontEndTest::InvokeOfATaskDroppedUnrunReturns() {
  auto frontEnd = std::make_unique<WatchedFrontEnd>();
  std::atomic<bool> ran{false}, dropped{false};
  std::thread worker([&] {
    try {
      frontEnd->Invoke([&] { ran = true; });
    } catch (const TaskDropped&) {
      dropped = true;
    }
  });
  // The task is queued; the front end goes away before the loop runs it.
  QVERIFY(frontEnd->posted.tryAcquire(1, 10000));
  frontEnd.reset();
  worker.join();
  QVERIFY(dropped);
  QVERIFY(!ran);
}

void FrontEndTest::InvokeOnTheGuiThreadRunsAtOnce() {
  QtFrontEnd frontEnd;
  bool ran = false;
  frontEnd.Invoke([&] { ran = true; });
  QVERIFY(ran);
}

void FrontEndTest::ErrorsOfHandlersAreLoggedAndDropped() {
  QtFrontEnd frontEnd;
  CapturedErrors errors;
  bool after = false;
  // A handler of the event loop and a posted task throw; the loop goes on.
  QTimer::singleShot(0, [] { throw std::runtime_error("a click failed"); });
  frontEnd.Post([] { throw std::logic_error("a task failed"); });
  QTimer::singleShot(10, [&] { after = true; });
  QTRY_VERIFY(after);
  const QString text = QString::fromStdString(errors.Text());
  QVERIFY2(text.contains("a click failed"), qPrintable(text));
  QVERIFY2(text.contains("a task failed"), qPrintable(text));
}

void FrontEndTest::ClosingTheLastWindowDoesNotQuit() {
  // Run last: it runs the application's own loop and ends it.
  QWidget window;
  QTimer::singleShot(0, [&] {
    window.show();
    QTimer::singleShot(50, [&] { window.close(); });
  });
  QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
  QCOMPARE(qApp->exec(), 7);
  QVERIFY(!window.isVisible());
}

int main(int argc, char** argv) {
  Application application(argc, argv);
  FrontEndTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "front_end_test.moc"

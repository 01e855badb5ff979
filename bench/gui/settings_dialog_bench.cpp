// The settings dialog: how long it takes to open, and what its pie chart's
// library (Qt Charts) costs the idle program.
//
//   settings_dialog_bench [--rounds N] [--runs N] [--idle-ms MS]
//
// Opening, in this process: the time from creating the dialog until it is
// shown with its pie drawn (the pie's blue is on the window's surface),
// against the time from creating an empty QDialog until it is shown and
// painted. The two take turns; the first of each is reported on its own, the
// others as a median. Goal: at most 5 times the empty dialog. The goal is
// judged on a window system (DISPLAY set: xcb, an Xvfb will do); offscreen,
// where a window costs next to nothing, the figure is shown as well.
//
// Memory: bin/airwavebottler and bin/airwavebottler-nopie (the same program
// built with a blank panel in place of the pie, which leaves Qt Charts out of
// the link) are each started with a settings file, left idle, and their
// resident size read from /proc. They take turns. Goal: Qt Charts adds at
// most 10 MiB.

#include <stdlib.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../ChildProcess.h"
#include "Desktop.h"
#include "MainForm.h"
#include "QtFrontEnd.h"
#include "SettingsForm.h"
#include "actions/RecorderActions.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own: the built System/ folder and a settings file
// that saves into the folder itself.
class BenchHome {
 public:
  BenchHome() {
    std::string pattern = (fs::temp_directory_path() / "awb-settings-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    fs::copy(bench::ExecutableFolder() / "System", path_ / "System", fs::copy_options::recursive);
    std::ofstream(path_ / "System/settings.ini", std::ios::binary)
        << "[File Settings]\r\nDestination Folder=" << path_.string()
        << "\r\n[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\nText Speed=250\r\nScroller Wait=1\r\n"
           "Browser Refresh=0\r\n[ShoutCast]\r\nAddress List=localhost:8000|\r\n";
  }
  ~BenchHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Message boxes (a full disk warns on every opening) must not stop the clock.
class QuietDesktop : public Desktop {
 public:
  bool OpenUrl(const QUrl&) override { return true; }
  void ShowMessage(QWidget*, const QString&) override {}
};

class PaintSpy : public QObject {
 public:
  explicit PaintSpy(QWidget* target) { target->installEventFilter(this); }
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

double Milliseconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// Whether the pie's blue is on the window's surface, within the chart.
bool PieOnSurface(QWidget& dialog, QWidget& chart) {
  const QImage surface = dialog.screen()->grabWindow(dialog.winId()).toImage();
  const QRect area(chart.mapTo(&dialog, QPoint(0, 0)), chart.size());
  const qreal ratio = surface.devicePixelRatio();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (surface.pixelColor(int(x * ratio), int(y * ratio)) == QColor(0x00, 0x00, 0xFF)) return true;
  return false;
}

// Shows `dialog` and serves events until `drawn` says it is drawn.
template <typename Drawn>
bool ServeUntil(Drawn drawn, int limitMs = 5000) {
  QElapsedTimer limit;
  limit.start();
  while (!drawn()) {
    if (limit.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct Opening {
  double ms = 0;
  bool ok = false;
};

Opening OpenEmptyDialog(QWidget* parent) {
  QElapsedTimer timer;
  timer.start();
  auto* dialog = new QDialog(parent);
  PaintSpy spy(dialog);
  dialog->show();
  Opening opening;
  opening.ok = ServeUntil([&] { return spy.painted; });
  opening.ms = Milliseconds(timer);
  delete dialog;
  return opening;
}

Opening OpenSettingsDialog(TMainFRM* main, bool* pieInFirstPaint) {
  QElapsedTimer timer;
  timer.start();
  TSettingsFRM* dialog = main->CreateSettingsDialog().release();
  QWidget* chart = dialog->findChild<QWidget*>("Chart1");
  // The chart draws on its scroll area's viewport.
  auto* area = qobject_cast<QAbstractScrollArea*>(chart);
  QWidget* surface = area ? area->viewport() : nullptr;
  PaintSpy spy(surface ? surface : chart);
  dialog->show();
  Opening opening;
  int paints = 0;
  double at = 0;
  opening.ok = ServeUntil([&] {
    if (!spy.painted) return false;
    // The clock stops at the paint; looking at the surface is not counted.
    at = Milliseconds(timer);
    ++paints;
    spy.painted = false;
    return PieOnSurface(*dialog, *chart);
  });
  opening.ms = at;
  if (pieInFirstPaint) *pieInFirstPaint = paints == 1;
  delete dialog;
  return opening;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The resident size of an idle program, in KiB.
std::optional<long> IdleRss(const fs::path& program, const fs::path& home, int idleMs) {
  bench::ChildProcess child({program.string(), "--home", home.string()}, home / "program.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
  std::ifstream status("/proc/" + std::to_string(child.Pid()) + "/status");
  std::string line;
  std::optional<long> rss;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
  ::kill(child.Pid(), SIGTERM);
  child.Wait();
  return rss;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30, runs = 5, idleMs = 3000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(2, std::atoi(argv[i + 1]));
    else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--idle-ms") idleMs = std::max(500, std::atoi(argv[i + 1]));
  }
  // The dialog opens on the caller's display when there is one (xcb; an
  // Xvfb will do), else offscreen; the idle programs always run offscreen.
  const char* chosen = ::getenv("QT_QPA_PLATFORM");
  const char* display = ::getenv("DISPLAY");
  const std::string platform = chosen && *chosen ? chosen : display && *display ? "xcb" : "offscreen";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // The idle program, with and without Qt Charts.
  {
    BenchHome home;
    const fs::path bin = bench::ExecutableFolder();
    std::vector<double> with, without;
    for (int run = 0; run < runs; ++run) {
      const std::optional<long> a = IdleRss(bin / "airwavebottler", home.Path(), idleMs);
      const std::optional<long> b = IdleRss(bin / "airwavebottler-nopie", home.Path(), idleMs);
      if (!a || !b) {
        std::fprintf(stderr, "could not read the idle program's size\n");
        return 1;
      }
      with.push_back(*a / 1024.0);
      without.push_back(*b / 1024.0);
    }
    const double added = Median(with) - Median(without);
    std::printf("idle program RSS (median of %d, %d ms idle)\n", runs, idleMs);
    std::printf("  with the pie (Qt Charts linked)   %7.1f MiB\n", Median(with));
    std::printf("  without the pie (no Qt Charts)    %7.1f MiB\n", Median(without));
    std::printf("  Qt Charts adds                    %7.1f MiB (goal: at most 10)  %s\n\n", added,
                added <= 10 ? "met" : "NOT MET");
  }

  // Opening the dialog.
  ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  BenchHome home;
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  QuietDesktop desktop;
  SetDesktopForTesting(&desktop);
  QtFrontEnd frontEnd;
  int status = 0;
  {
    TMainFRM main(home.Path().string());
    main.show();
    ServeUntil([&] { return main.windowHandle() && main.windowHandle()->isExposed(); });

    std::vector<double> empty, settings;
    double firstEmpty = 0, firstSettings = 0;
    bool pieInFirstPaint = true;
    for (int round = 0; round < rounds; ++round) {
      bool inFirst = false;
      const Opening a = OpenEmptyDialog(&main);
      const Opening b = OpenSettingsDialog(&main, &inFirst);
      if (!a.ok || !b.ok) {
        std::fprintf(stderr, "a dialog was not drawn within 5 s\n");
        status = 1;
        break;
      }
      pieInFirstPaint = pieInFirstPaint && inFirst;
      if (round == 0) {
        firstEmpty = a.ms;
        firstSettings = b.ms;
      } else {
        empty.push_back(a.ms);
        settings.push_back(b.ms);
      }
    }
    if (status == 0) {
      const double ratio = Median(settings) / Median(empty);
      std::printf("opening until drawn (%s)\n", platform.c_str());
      std::printf("                                    empty QDialog   settings dialog   ratio\n");
      std::printf("  first opening                     %8.2f ms     %8.2f ms       %5.2f\n", firstEmpty,
                  firstSettings, firstSettings / firstEmpty);
      std::printf("  median of the next %-3d            %8.2f ms     %8.2f ms       %5.2f\n", rounds - 1,
                  Median(empty), Median(settings), ratio);
      std::printf("  goal: at most 5 times  %s; the pie was in the first paint: %s\n", ratio <= 5 ? "met" : "NOT MET",
                  pieInFirstPaint ? "yes" : "no");
    }
    ShutdownEngine();
  }
  SetDesktopForTesting(nullptr);
  return status;
}

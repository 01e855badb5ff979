#pragma once
// The desktop program's command line: its options and its address, read by
// a QCommandLineParser, and whether there is a display to start on at all,
// which is known before any application object exists. Without one, --help
// and --version still answer, and the program says to use the headless
// recorder instead of aborting in the window system's plugin.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>

class DesktopCommandLine {
 public:
  DesktopCommandLine();

  QCommandLineParser parser;
  const QCommandLineOption home;
  const QCommandLineOption demo;
  const QCommandLineOption directoryServer;
  const QCommandLineOption radioBrowserServer;

  // After parsing: the address or playlist file given (empty: none).
  QString Address() const;
};

// Whether Qt has a window system to start on: the platform asked for (the
// -platform argument, else QT_QPA_PLATFORM) is one that needs no display
// (offscreen, vnc, ...), or DISPLAY or WAYLAND_DISPLAY names one. `variable`
// reads the environment (an empty text: not set).
bool DisplayAvailable(const QStringList& arguments, const std::function<QString(const char*)>& variable);

// What the program says when it cannot start for want of a display.
inline constexpr const char* kNoDisplayText =
    "airwavebottler: there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);\n"
    "to record without one, use airwavebottler-cli (see airwavebottler-cli --help).\n";

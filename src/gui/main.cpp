// airwavebottler: the desktop program.

#include <QCommandLineParser>
#include <QGuiApplication>
#include <memory>
#include <optional>

#include "Application.h"
#include "MainForm.h"
#include "Program.h"
#include "QtFrontEnd.h"
#include "ShoutCastForm.h"
#include "SongListForm.h"
#include "actions/RecorderActions.h"
#include "config/Version.h"
#include "DemoStation.h"
#include "IcyServer.h"

int main(int argc, char** argv) {
  Application application(argc, argv);
  // The title of the program's message boxes, and the name the desktop shows;
  // window titles that end with it are shown as they are.
  QGuiApplication::setApplicationDisplayName(QString::fromStdString("Airwavebottler " + ProgramVersion()));
  QCoreApplication::setApplicationName("airwavebottler");

  QCommandLineParser parser;
  parser.setApplicationDescription("Records internet radio streams.");
  parser.addHelpOption();
  QCommandLineOption home("home", "Program folder holding System/ (settings and languages).", "DIR");
  QCommandLineOption demo("demo", "Run the built-in demo station and put its address into the address box.");
  parser.addOption(home);
  parser.addOption(demo);
  parser.process(application);

  QtFrontEnd frontEnd;
  std::unique_ptr<station::IcyServer> demoStation;
  int exitCode = 0;
  {
    TMainFRM main(frontEnd, parser.value(home).toStdString());
    TShoutCastFRM directory;
    TSongListFRM songList;
    if (parser.isSet(demo)) {
      station::IcyServerOptions options = station::DemoStationOptions();
      options.lifetimeMs = 24 * 3600 * 1000;
      demoStation = std::make_unique<station::IcyServer>(options);
      main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(demoStation->Port()));
    }
    // Only the main window shows; it has placed itself and fades in.
    main.show();
    main.raise();
    main.activateWindow();
    exitCode = application.exec();
    // Whichever way the loop ended, no worker outlives the windows.
    ShutdownEngine();
  }
  return exitCode;
}

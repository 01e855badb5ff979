// airwavebottler: the desktop program.

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <optional>

#include "Application.h"
#include "DesktopProgram.h"
#include "ShownReport.h"
#include "StopSignals.h"
#include "config/Version.h"
#include "discovery/DirectoryServer.h"
#include "discovery/RadioBrowserServers.h"
#include "net/HostPort.h"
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
  // For tests and benchmarks: the directory from a local server.
  QCommandLineOption directoryServer("directory-server", "Fetch the station directory from HOST:PORT.", "HOST:PORT");
  // A self-hosted mirror of the Radio Browser directory, or a test's own,
  // for this run only.
  QCommandLineOption radioBrowserServer("radio-browser-server",
                                        "Search the Radio Browser directory at HOST[:PORT] (HTTPS).", "HOST[:PORT]");
  parser.addOption(home);
  parser.addOption(demo);
  parser.addOption(directoryServer);
  parser.addOption(radioBrowserServer);
  parser.process(application);
  if (parser.isSet(radioBrowserServer)) {
    std::optional<ApiServer> server = ParseApiServer(parser.value(radioBrowserServer).toStdString());
    if (!server) {
      std::fprintf(stderr, "airwavebottler: --radio-browser-server wants HOST[:PORT]\n");
      return 2;
    }
    SetRadioBrowserServerForRun(std::move(server));
  }
  if (parser.isSet(directoryServer)) {
    const HostAndPort server = SplitHostPort(parser.value(directoryServer).toStdString());
    const std::optional<int32_t> port = server.port ? ParsePortNumber(*server.port) : std::nullopt;
    if (server.host.empty() || !port || *port <= 0 || *port > 65535) {
      std::fprintf(stderr, "airwavebottler: --directory-server wants HOST:PORT\n");
      return 2;
    }
    SetDirectoryServerForTesting(server.host, *port);
  }

  std::unique_ptr<station::IcyServer> demoStation;
  int exitCode = 0;
  {
    DesktopProgram program(parser.value(home).toStdString());
    TMainFRM& main = program.Main();
    if (parser.isSet(demo)) {
      station::IcyServerOptions options = station::DemoStationOptions();
      options.lifetimeMs = 24 * 3600 * 1000;
      demoStation = std::make_unique<station::IcyServer>(options);
      main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(demoStation->Port()));
    }
    ShownReport::Watch(&main, "main");
    ShownReport::Watch(&program.Directory(), "directory", "WebBrowser1");
    // Only the main window shows; it has placed itself and fades in.
    main.show();
    main.raise();
    main.activateWindow();
    // The end of the session, or Ctrl-C in the terminal that started it,
    // ends the program as its Exit does.
    StopSignals stopSignals([&main] { main.Exit1Click(); });
    // Whichever way the loop ends, the program shuts the engine down before
    // its windows go.
    exitCode = application.exec();
  }
  return exitCode;
}

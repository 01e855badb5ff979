// airwavebottler: the desktop program.

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Application.h"
#include "DesktopCommandLine.h"
#include "DesktopProgram.h"
#include "ProgramInstance.h"
#include "ShownReport.h"
#include "StartAddress.h"
#include "StopSignals.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "config/Version.h"
#include "discovery/DirectoryServer.h"
#include "discovery/RadioBrowserServers.h"
#include "frontend/Console.h"
#include "net/HostPort.h"
#include "DemoStation.h"
#include "IcyServer.h"

namespace {

QString Variable(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("airwavebottler");
  QCoreApplication::setApplicationVersion(QString::fromStdString(ProgramVersion()));
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!DisplayAvailable(arguments, Variable)) {
    // --help and --version answer without a window system; anything else
    // cannot start.
    QCoreApplication core(argc, argv);
    DesktopCommandLine commandLine;
    commandLine.parser.process(core);
    std::fputs(kNoDisplayText, stderr);
    return 1;
  }

  Application application(argc, argv);
  // The title of the program's message boxes, and the name the desktop shows;
  // window titles that end with it are shown as they are.
  QGuiApplication::setApplicationDisplayName(QString::fromStdString("Airwavebottler " + ProgramVersion()));
  DesktopCommandLine commandLine;
  commandLine.parser.process(application);
  if (commandLine.parser.positionalArguments().size() > 1) {
    std::fprintf(stderr, "airwavebottler: one address at most\n");
    return 2;
  }
  if (commandLine.parser.isSet(commandLine.radioBrowserServer)) {
    std::optional<ApiServer> server = ParseApiServer(commandLine.parser.value(commandLine.radioBrowserServer).toStdString());
    if (!server) {
      std::fprintf(stderr, "airwavebottler: --radio-browser-server wants HOST[:PORT]\n");
      return 2;
    }
    SetRadioBrowserServerForRun(std::move(server));
  }
  if (commandLine.parser.isSet(commandLine.directoryServer)) {
    const HostAndPort server = SplitHostPort(commandLine.parser.value(commandLine.directoryServer).toStdString());
    const std::optional<int32_t> port = server.port ? ParsePortNumber(*server.port) : std::nullopt;
    if (server.host.empty() || !port || *port <= 0 || *port > 65535) {
      std::fprintf(stderr, "airwavebottler: --directory-server wants HOST:PORT\n");
      return 2;
    }
    SetDirectoryServerForTesting(server.host, *port);
  }
  // A playlist file is read here, where a relative path means what it says,
  // also when the address goes to the program that runs already.
  const StartAddress start = StartAddressOf(commandLine.Address());
  if (!start.problem.isEmpty()) std::fprintf(stderr, "airwavebottler: %s\n", qPrintable(start.problem));

  const std::string home = commandLine.parser.value(commandLine.home).toStdString();
  SetUpProgramFolder(home);
  ProgramInstance instance;
  switch (instance.Claim(ProgramFolder.Get(), start.address)) {
    case ProgramInstance::Start::HandedOver:
      return 0;
    case ProgramInstance::Start::Unguarded:
      std::fprintf(stderr, "airwavebottler: %s; starting without looking for a program of this folder\n",
                   qPrintable(instance.Problem()));
      break;
    case ProgramInstance::Start::First:
      break;
  }

  std::unique_ptr<station::IcyServer> demoStation;
  int exitCode = 0;
  {
    DesktopProgram program(home);
    TMainFRM& main = program.Main();
    if (commandLine.parser.isSet(commandLine.demo)) {
      station::IcyServerOptions options = station::DemoStationOptions();
      options.lifetimeMs = 24 * 3600 * 1000;
      demoStation = std::make_unique<station::IcyServer>(options);
      main.AddressCB->setEditText(QString("127.0.0.1:%1/").arg(demoStation->Port()));
    }
    if (!start.address.isEmpty()) main.SetAddressText(start.address.toStdString());
    if (!start.problem.isEmpty()) SetConsoleMessage(start.problem.toStdString());
    // A later start of this folder's program hands its address over here.
    QObject::connect(&instance, &ProgramInstance::Called, &main, [&main](const QString& address) {
      if (!address.isEmpty()) main.SetAddressText(address.toStdString());
      main.ComeToFront();
    });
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

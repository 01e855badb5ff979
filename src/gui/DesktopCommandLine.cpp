#include "DesktopCommandLine.h"

DesktopCommandLine::DesktopCommandLine()
    : home("home", "Program folder holding System/ (settings and languages).", "DIR"),
      demo("demo", "Run the built-in demo station and put its address into the address box."),
      // For tests and benchmarks: the directory from a local server.
      directoryServer("directory-server", "Fetch the station directory from HOST:PORT.", "HOST:PORT"),
      // A self-hosted mirror of the Radio Browser directory, or a test's own,
      // for this run only.
      radioBrowserServer("radio-browser-server", "Search the Radio Browser directory at HOST[:PORT] (HTTPS).",
                         "HOST[:PORT]") {
  parser.setApplicationDescription("Records internet radio streams.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption(home);
  parser.addOption(demo);
  parser.addOption(directoryServer);
  parser.addOption(radioBrowserServer);
  parser.addPositionalArgument("address",
                               "A stream or playlist address, or a playlist file, for the address box; "
                               "a program already running for the same program folder is given it.",
                               "[ADDRESS]");
}

QString DesktopCommandLine::Address() const {
  const QStringList given = parser.positionalArguments();
  return given.isEmpty() ? QString() : given.first();
}

bool DisplayAvailable(const QStringList& arguments, const std::function<QString(const char*)>& variable) {
  QString platform;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if ((argument == "-platform" || argument == "--platform") && i + 1 < arguments.size())
      platform = arguments[i + 1];
    else if (argument.startsWith("-platform=") || argument.startsWith("--platform="))
      platform = argument.section('=', 1);
  }
  if (platform.isEmpty()) platform = variable("QT_QPA_PLATFORM");
  // "wayland;xcb" tries the first, then the next: both want a display.
  const QString first = platform.section(';', 0, 0).trimmed();
  const bool wantsDisplay = first.isEmpty() || first.startsWith("xcb") || first.startsWith("wayland");
  return !wantsDisplay || !variable("DISPLAY").isEmpty() || !variable("WAYLAND_DISPLAY").isEmpty();
}

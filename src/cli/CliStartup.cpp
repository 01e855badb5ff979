#include "CliStartup.h"

#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "DemoStation.h"
#include "IcyServer.h"
#include "config/LanguageFile.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/SettingsReport.h"
#include "engine/StreamThread.h"
#include "text/TextUtil.h"
#include "frontend/Console.h"

void LoadProgramState(const std::optional<std::string>& home) {
  ResetSettingsToStartup();
  SetUpProgramFolder(home ? *home : "");
  if (std::filesystem::exists(SettingsFilePath())) LoadSettings();
  LoadLanguage(Settings.Language.Get() + ".lng", "Messages");
}

std::string EffectiveSettingsText() { return SettingsReport(); }
std::string InstalledLanguagesText() { return LanguagesReport(); }

int RunDemo(const CliOptions& options, const std::function<int(const CliOptions&)>& record) {
  station::IcyServerOptions stationOptions = station::DemoStationOptions();
  if (options.forSeconds) stationOptions.lifetimeMs = static_cast<int>(*options.forSeconds * 1000) + 30000;
  station::IcyServer server(stationOptions);

  if (!options.dest) {
    ::mkdir("recordings", 0755);
    std::string folder = Settings.DestinationFolder.Get() + "/recordings";
    Settings.DestinationFolder = folder;
  }
  Settings.SplitFiles = true;
  Settings.CreateCUE = false;
  Settings.WriteID3Tag = true;
  Settings.CreateSonglist = true;
  Settings.SonglistHTML = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = true;
  std::cout << "Demo station on 127.0.0.1:" << server.Port() << ", recording into "
            << Settings.DestinationFolder.Get() << std::endl;
  CliOptions demo = options;
  demo.address = "127.0.0.1:" + std::to_string(server.Port()) + "/";
  return record(demo);
}

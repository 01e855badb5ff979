#include "CliStartup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "DemoStation.h"
#include "config/LanguageFile.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/SettingsReport.h"
#include "discovery/RadioBrowserServers.h"
#include "text/TextUtil.h"

namespace {

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

std::string DemoFolder() { return CurrentFolder() + "/recordings"; }

}  // namespace

void LoadProgramState(const std::optional<std::string>& home) {
  ResetSettingsToStartup();
  SetUpProgramFolder(home ? *home : "");
  if (std::filesystem::exists(SettingsFilePath())) LoadSettings();
  LoadLanguage(Settings.Language.Get() + ".lng", "Messages");
}

std::string EffectiveSettingsText() { return SettingsReport(); }
std::string InstalledLanguagesText() { return LanguagesReport(); }

void ApplyDemoSettings(const CliOptions& options) {
  if (!options.dest) Settings.DestinationFolder = DemoFolder();
  Settings.SplitFiles = true;
  Settings.CreateCUE = false;
  Settings.WriteID3Tag = true;
  Settings.CreateSonglist = true;
  Settings.SonglistHTML = true;
  Settings.CreatePlaylist = true;
  Settings.PlaylistPLS = true;
}

void ApplyOptions(const CliOptions& options) {
  if (options.dest) Settings.DestinationFolder = *options.dest;
  // The two ways of recording exclude each other; --cue wins over --split.
  if (options.split) {
    Settings.SplitFiles = true;
    Settings.CreateCUE = false;
  }
  if (options.cue) {
    Settings.CreateCUE = true;
    Settings.SplitFiles = false;
  }
  if (options.newFolder) Settings.NewFolder = true;
  if (options.folderFromStream) Settings.FolderFromStreamName = true;
  if (options.deleteIncomplete) Settings.DeleteIncomplete = true;
  if (options.tags) Settings.WriteID3Tag = true;
  if (options.songlist) {
    Settings.CreateSonglist = true;
    Settings.SonglistHTML = *options.songlist == "html";
  }
  if (options.playlist) {
    Settings.CreatePlaylist = true;
    Settings.PlaylistPLS = *options.playlist == "pls";
  }
  if (options.winamp) Settings.WinampEmulation = true;
  if (options.folderIcon) Settings.UseFolderIcon = true;
  if (options.reconnect) Settings.Reconnect = true;
  if (options.directory.server) SetRadioBrowserServerForRun(ParseApiServer(*options.directory.server));
  if (Trim(Settings.DestinationFolder.Get()).empty()) Settings.DestinationFolder = CurrentFolder();
}

std::unique_ptr<station::IcyServer> StartDemoStation(const CliOptions& options) {
  station::IcyServerOptions stationOptions = station::DemoStationOptions();
  if (options.forSeconds) {
    double lifetimeMs = *options.forSeconds * 1000 + 30000;
    if (lifetimeMs < station::kDemoLifetimeMs) stationOptions.lifetimeMs = static_cast<int>(lifetimeMs);
  }
  auto server = std::make_unique<station::IcyServer>(stationOptions);
  if (!options.dest) ::mkdir(DemoFolder().c_str(), 0755);
  return server;
}

#include "config/LanguageFile.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "frontend/FrontEndRequests.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "engine/StreamThread.h"
#include "text/TextUtil.h"
#include "config/Version.h"
#include "frontend/Console.h"

namespace {

using T = TextTarget;

constexpr std::array kMainFormKeys{
    LanguageKey{.key = "ConsoleMSGLabel", .defaultText = "Setting up GUI...", .target = T::Console},
    LanguageKey{.key = "ConsoleMSG", .defaultText = "Welcome to Airwavebottler", .target = T::ConsoleWithVersion},
    LanguageKey{.key = "AboutAirwavebottlerHint", .defaultText = "About Airwavebottler", .target = T::Hint, .control = "AboutBtn"},
    LanguageKey{.key = "MinimizeHint", .defaultText = "Minimize", .target = T::Hint, .control = "MinimizeBtn"},
    LanguageKey{.key = "CloseHint", .defaultText = "Exit", .target = T::Hint, .control = "CloseBtn"},
    LanguageKey{.key = "InfoBtn", .defaultText = "Info", .target = T::Caption, .control = "InfoBtn"},
    LanguageKey{.key = "SettingsBtn", .defaultText = "Settings", .target = T::Caption, .control = "SettingsBtn"},
    LanguageKey{.key = "BottleBtn", .defaultText = "Bottle It!", .target = T::Caption, .control = "StartBtn"},
    LanguageKey{.key = "StopBtn", .defaultText = "Stop", .target = T::Caption, .control = "StopBtn"},
    LanguageKey{.key = "RipListBtn", .defaultText = "Rip List", .target = T::Caption, .control = "RipListBtn"},
    LanguageKey{.key = "ShoutcastBtn", .defaultText = "ShoutCast", .target = T::Caption, .control = "ShoutcastBtn"},
    LanguageKey{.key = "RipTimeLbl", .defaultText = "Rip Time:", .target = T::Caption, .control = "RipTimeLbl"},
    LanguageKey{.key = "StreamTypeLbl", .defaultText = "Stream Type:", .target = T::Caption, .control = "StreamTypeLbl"},
    LanguageKey{.key = "BitrateLbl", .defaultText = "Bitrate:", .target = T::Caption, .control = "BitrateLbl"},
    LanguageKey{.key = "AddressLbl", .defaultText = "Address:", .target = T::Caption, .control = "AddressLbl"},
    LanguageKey{.key = "Hide", .defaultText = "Hide", .target = T::Caption, .control = "Hide1"},
    LanguageKey{.key = "Show", .defaultText = "Show", .target = T::Caption, .control = "Show1"},
    LanguageKey{.key = "Exit", .defaultText = "Exit", .target = T::Caption, .control = "Exit1"},
    LanguageKey{.key = "RadioBrowserBtn", .defaultText = "Radio Browser", .target = T::Caption, .control = "RadioBrowserBtn"},
};

// WindowCloseHint has no key; it stays as it is.
constexpr std::array kMessagesKeys{
    LanguageKey{.key = "NoSettings", .defaultText = "Please fill the settings!", .target = T::LangField, .field = &TLang::NoSettings},
    LanguageKey{.key = "RecordStoppedReason", .defaultText = "Stopped because no more free space on drive", .target = T::LangField, .field = &TLang::RecordStoppedReason},
    LanguageKey{.key = "CurrentSong", .defaultText = "Current Song:", .target = T::LangField, .field = &TLang::CurrentSong},
    LanguageKey{.key = "Time", .defaultText = "Time:", .target = T::LangField, .field = &TLang::Time},
    LanguageKey{.key = "PlayListDownloadMSG", .defaultText = "", .target = T::LangField, .field = &TLang::PlayListDownloadMSG},
    LanguageKey{.key = "ShoutCastDownloadMSG", .defaultText = "", .target = T::LangField, .field = &TLang::ShoutCastDownloadMSG},
    LanguageKey{.key = "BrowserWelcome", .defaultText = "", .target = T::LangField, .field = &TLang::BrowserWelcome},
    LanguageKey{.key = "Refresh", .defaultText = "", .target = T::LangField, .field = &TLang::Refresh},
    LanguageKey{.key = "BrowserReadTimeOut", .defaultText = "", .target = T::LangField, .field = &TLang::BrowserReadTimeOut},
    LanguageKey{.key = "BrowserConnectionFailed", .defaultText = "", .target = T::LangField, .field = &TLang::BrowserConnectionFailed},
    LanguageKey{.key = "Disconnected", .defaultText = "Disconnected.", .target = T::LangField, .field = &TLang::Disconnected},
    LanguageKey{.key = "Connecting", .defaultText = "Connecting.", .target = T::LangField, .field = &TLang::Connecting},
    LanguageKey{.key = "Connected", .defaultText = "Connected", .target = T::LangField, .field = &TLang::Connected},
    LanguageKey{.key = "ConnectionTimedOut", .defaultText = "", .target = T::LangField, .field = &TLang::ConnectionTimedOut},
    LanguageKey{.key = "ConnectionClosedByServer", .defaultText = "", .target = T::LangField, .field = &TLang::ConnectionClosedByServer},
    LanguageKey{.key = "ServiceUnavailable", .defaultText = "", .target = T::LangField, .field = &TLang::ServiceUnavailable},
    LanguageKey{.key = "MetadataIntervalError", .defaultText = "", .target = T::LangField, .field = &TLang::MetadataIntervalError},
    LanguageKey{.key = "Buffering", .defaultText = "", .target = T::LangField, .field = &TLang::Buffering},
    LanguageKey{.key = "ID3TAGError", .defaultText = "", .target = T::LangField, .field = &TLang::ID3TAGError},
    LanguageKey{.key = "CUEError", .defaultText = "", .target = T::LangField, .field = &TLang::CUEError},
    LanguageKey{.key = "FileSaveError", .defaultText = "", .target = T::LangField, .field = &TLang::FileSaveError},
    LanguageKey{.key = "Preparing", .defaultText = "", .target = T::LangField, .field = &TLang::Preparing},
    LanguageKey{.key = "Reconnecting", .defaultText = "Reconnecting in {s} s (try {n})...", .target = T::LangField, .field = &TLang::Reconnecting},
    LanguageKey{.key = "ConnectionRefused", .defaultText = "Connection refused.", .target = T::LangField, .field = &TLang::ConnectionRefused},
    LanguageKey{.key = "HostNotFound", .defaultText = "Host not found.", .target = T::LangField, .field = &TLang::HostNotFound},
    LanguageKey{.key = "NetworkUnreachable", .defaultText = "Network is unreachable.", .target = T::LangField, .field = &TLang::NetworkUnreachable},
    LanguageKey{.key = "InvalidPort", .defaultText = "Invalid port number.", .target = T::LangField, .field = &TLang::InvalidPort},
    LanguageKey{.key = "TooManyPlaylists", .defaultText = "Too many playlists in a row.", .target = T::LangField, .field = &TLang::TooManyPlaylists},
    LanguageKey{.key = "HLSNotSupported", .defaultText = "This address is an HLS stream (.m3u8), which cannot be recorded.", .target = T::LangField, .field = &TLang::HLSNotSupported},
    LanguageKey{.key = "NoAddress", .defaultText = "Please type or choose a stream address.", .target = T::LangField, .field = &TLang::NoAddress},
    LanguageKey{.key = "PlaylistNotFetched", .defaultText = "The playlist could not be fetched.", .target = T::LangField, .field = &TLang::PlaylistNotFetched},
    LanguageKey{.key = "FolderNotFound", .defaultText = "This folder does not exist: {folder}", .target = T::LangField, .field = &TLang::FolderNotFound},
    LanguageKey{.key = "NoSuchDate", .defaultText = "The start date {date} does not exist.", .target = T::LangField, .field = &TLang::NoSuchDate},
    LanguageKey{.key = "BrowserPageTooLarge", .defaultText = "<b>The page is too large!</b><br><br>The station directory sent more than the program takes; the page is not shown.", .target = T::LangField, .field = &TLang::BrowserPageTooLarge},
    LanguageKey{.key = "RecordingEnded", .defaultText = "Recording ended", .target = T::LangField, .field = &TLang::RecordingEnded},
    LanguageKey{.key = "ScheduleEnded", .defaultText = "The scheduler ended the recording.", .target = T::LangField, .field = &TLang::ScheduleEnded},
    LanguageKey{.key = "StationSearching", .defaultText = "Searching the Radio Browser directory...", .target = T::LangField, .field = &TLang::StationSearching},
    LanguageKey{.key = "StationAsking", .defaultText = "Asking {server}...", .target = T::LangField, .field = &TLang::StationAsking},
    LanguageKey{.key = "StationsShown", .defaultText = "Stations {first} to {last}", .target = T::LangField, .field = &TLang::StationsShown},
    LanguageKey{.key = "StationsLeftOut", .defaultText = "({n} entries of the answer left out)", .target = T::LangField, .field = &TLang::StationsLeftOut},
    LanguageKey{.key = "NoStationFound", .defaultText = "No station found.", .target = T::LangField, .field = &TLang::NoStationFound},
    LanguageKey{.key = "NoMoreStations", .defaultText = "No more stations.", .target = T::LangField, .field = &TLang::NoMoreStations},
    LanguageKey{.key = "StationSearchCancelled", .defaultText = "Search cancelled.", .target = T::LangField, .field = &TLang::StationSearchCancelled},
    LanguageKey{.key = "DirectoryUnreachable", .defaultText = "The directory cannot be reached.", .target = T::LangField, .field = &TLang::DirectoryUnreachable},
    LanguageKey{.key = "DirectoryServerFailed", .defaultText = "The directory server failed. Please try again later.", .target = T::LangField, .field = &TLang::DirectoryServerFailed},
    LanguageKey{.key = "DirectoryRefused", .defaultText = "The directory refused the request.", .target = T::LangField, .field = &TLang::DirectoryRefused},
    LanguageKey{.key = "DirectoryAnswerTooLarge", .defaultText = "The directory's answer is too large.", .target = T::LangField, .field = &TLang::DirectoryAnswerTooLarge},
    LanguageKey{.key = "DirectoryAnswerUnreadable", .defaultText = "The directory's answer cannot be read.", .target = T::LangField, .field = &TLang::DirectoryAnswerUnreadable},
    LanguageKey{.key = "DirectoryServerInvalid", .defaultText = "The Radio Browser server must be given as HOST or HOST:PORT.", .target = T::LangField, .field = &TLang::DirectoryServerInvalid},
    LanguageKey{.key = "StationIsHls", .defaultText = "This station is an HLS stream, which cannot be recorded yet.", .target = T::LangField, .field = &TLang::StationIsHls},
    LanguageKey{.key = "StationUnusable", .defaultText = "This station's address cannot be recorded.", .target = T::LangField, .field = &TLang::StationUnusable},
    LanguageKey{.key = "StationInAddressBox", .defaultText = "The address of {name} is in the address box.", .target = T::LangField, .field = &TLang::StationInAddressBox},
    LanguageKey{.key = "StationRecording", .defaultText = "Recording {name}.", .target = T::LangField, .field = &TLang::StationRecording},
    LanguageKey{.key = "StationResolving", .defaultText = "Resolving the playlist of {name}...", .target = T::LangField, .field = &TLang::StationResolving},
    LanguageKey{.key = "RecorderBusy", .defaultText = "A recording is running. Stop it first.", .target = T::LangField, .field = &TLang::RecorderBusy},
    // A caption: without a window the loading ends here.
    LanguageKey{.key = "Unknown", .defaultText = "Unknown", .target = T::Caption, .control = "StreamTypeLabel"},
};

constexpr LanguageKey DialogCaption(std::string_view control) {
  return LanguageKey{.key = control, .defaultText = "", .target = T::Caption, .control = control};
}

constexpr std::array kSettingsKeys{
    LanguageKey{.key = "Caption", .defaultText = "Settings", .target = T::Title},
    LanguageKey{.key = "SaveBtn", .defaultText = "Save", .target = T::Caption, .control = "SaveBtn"},
    LanguageKey{.key = "MainSettings", .defaultText = "Main Settings", .target = T::TreeItem, .control = "MainSettingsGB", .treeItem = 0},
    LanguageKey{.key = "SonglistAndPlaylist", .defaultText = "", .target = T::TreeItem, .treeItem = 1},
    LanguageKey{.key = "FilesAndFolders", .defaultText = "", .target = T::TreeItem, .control = "FileSettingsGB", .treeItem = 2},
    LanguageKey{.key = "Schedulder", .defaultText = "", .target = T::TreeItem, .treeItem = 3},
    DialogCaption("SavePathLbl"),
    DialogCaption("CurrentDriveLbl"),
    DialogCaption("BrowseBtn"),
    DialogCaption("TotalSpaceLbl"),
    DialogCaption("FreeSpaceLbl"),
    DialogCaption("LanguageLbl"),
    DialogCaption("MaxRecentsLbl"),
    DialogCaption("ShoutCastBrowserRefreshLbl"),
    DialogCaption("MinutesLbl"),
    DialogCaption("ScrollSpeedLbl"),
    DialogCaption("MSLbl"),
    DialogCaption("ScrollWaitTimeLbl"),
    DialogCaption("SecondsLbl"),
    DialogCaption("SystemTrayGB"),
    DialogCaption("UseWinampEmulation"),
    // Not among the original keys: a file made before they came keeps the boxes labelled.
    LanguageKey{.key = "ReconnectCB", .defaultText = "Reconnect after a dropped connection", .target = T::Caption, .control = "ReconnectCB"},
    LanguageKey{.key = "NotifyEndCB", .defaultText = "Notify when a recording ends by itself", .target = T::Caption, .control = "NotifyEndCB"},
    DialogCaption("SonglistCB"),
    DialogCaption("CreateSonglistCB"),
    DialogCaption("HTMLFormatRB"),
    DialogCaption("TextFormatRB"),
    DialogCaption("PlaylistGB"),
    DialogCaption("PLSRB"),
    DialogCaption("M3URB"),
    DialogCaption("CreateCueCB"),
    DialogCaption("SplitStreamCB"),
    DialogCaption("SplitSettingsGB"),
    DialogCaption("SplitToNewFolderCB"),
    DialogCaption("WriteID3TagCB"),
    DialogCaption("DeleteIncompleteFileCB"),
    DialogCaption("SetFolderIconCB"),
    DialogCaption("FolderNameFromStreamRB"),
    DialogCaption("FolderNameFromDTRB"),
    DialogCaption("SchedulderCB"),
    DialogCaption("UseScedulderCB"),
    DialogCaption("StartDateLbl"),
    DialogCaption("StartTimeLbl"),
    DialogCaption("RecordLengthLbl"),
    LanguageKey{.key = "AddressLbl", .defaultText = "Address:", .target = T::Caption, .control = "RadioAddressLbl", .fromSection = kMainFormSection},
    // The Radio Browser page, which an older language file does not know:
    // its texts default to English.
    LanguageKey{.key = "RadioBrowser", .defaultText = "Radio Browser", .target = T::TreeItem, .control = "RadioBrowserGB", .treeItem = 4},
    LanguageKey{.key = "RadioBrowserServerLbl", .defaultText = "Server:", .target = T::Caption, .control = "RadioBrowserServerLbl"},
    LanguageKey{.key = "RadioBrowserServerEdit", .defaultText = "Empty: the servers of the directory's own list. Else HOST or HOST:PORT of a mirror.", .target = T::Hint, .control = "RadioBrowserServerEdit"},
    LanguageKey{.key = "CountStationClicksCB", .defaultText = "Count a click for each station recorded", .target = T::Caption, .control = "CountStationClicksCB"},
    LanguageKey{.key = "HideBrokenStationsCB", .defaultText = "Hide stations whose last check failed", .target = T::Caption, .control = "HideBrokenStationsCB"},
};

constexpr LanguageKey PaneCaption(std::string_view control, std::string_view text) {
  return LanguageKey{.key = control, .defaultText = text, .target = T::Caption, .control = control};
}

// The Radio Browser search pane. The captions of its search box, its bit
// rate list and its table's columns go to the pane as well, which shows them
// as a prompt, the list's "any" and the headers.
constexpr std::array kRadioBrowserKeys{
    PaneCaption("SearchLbl", "Name:"),
    PaneCaption("SearchEdit", "Part of the station's name"),
    PaneCaption("CountryLbl", "Country:"),
    LanguageKey{.key = "CountryHint", .defaultText = "The country's code of two letters, such as DE", .target = T::Hint, .control = "CountryEdit"},
    PaneCaption("TagLbl", "Tag:"),
    PaneCaption("CodecLbl", "Codec:"),
    PaneCaption("MinBitrateLbl", "Bit rate at least:"),
    PaneCaption("MinBitrateCB", "any"),
    PaneCaption("SearchBtn", "Search"),
    PaneCaption("CancelBtn", "Cancel"),
    PaneCaption("PrevBtn", "< Previous"),
    PaneCaption("NextBtn", "Next >"),
    PaneCaption("UseBtn", "To Address Box"),
    PaneCaption("RecordBtn", "Record"),
    LanguageKey{.key = "CloseHint", .defaultText = "Close", .target = T::Hint, .control = "CloseBtn"},
    PaneCaption("ResultsGrid", "Stations found"),
    PaneCaption("NameColumn", "Name"),
    PaneCaption("CodecColumn", "Codec"),
    PaneCaption("BitrateColumn", "kbit/s"),
    PaneCaption("CountryColumn", "Country"),
    PaneCaption("VotesColumn", "Votes"),
    PaneCaption("AddressColumn", "Address"),
};

// Applies one text; false when there is no window to take it.
bool Apply(const LanguageKey& entry, const std::string& text, LanguageWindow* window) {
  switch (entry.target) {
    case T::Console:
      SetConsoleMessage(text);
      return true;
    case T::ConsoleWithVersion:
      SetConsoleMessage(text + " " + ProgramVersion());
      return true;
    case T::LangField:
      Lang.*entry.field = text;
      return true;
    default:
      break;
  }
  if (!window) return false;
  switch (entry.target) {
    case T::Caption:
      window->SetCaption(entry.control, text);
      break;
    case T::Hint:
      window->SetHint(entry.control, text);
      break;
    case T::Title:
      window->SetTitle(Trim(text));
      break;
    case T::TreeItem:
      window->SetTreeItem(entry.treeItem, text);
      if (!entry.control.empty()) window->SetCaption(entry.control, text);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

std::span<const LanguageKey> LanguageKeys(std::string_view section) {
  if (section == kMainFormSection) return kMainFormKeys;
  if (section == kMessagesSection) return kMessagesKeys;
  if (section == kSettingsSection) return kSettingsKeys;
  if (section == kRadioBrowserSection) return kRadioBrowserKeys;
  return {};
}

std::string LanguageFolder() { return ProgramFolder.Get() + "/System/Languages"; }

namespace {

// A text that cannot be applied ends the loading; what came before stays.
void ApplySection(const IniFile& ini, std::string_view section, LanguageWindow* window) {
  try {
    for (const LanguageKey& entry : LanguageKeys(section)) {
      std::string_view from = entry.fromSection.empty() ? section : entry.fromSection;
      if (!Apply(entry, ini.ReadString(from, entry.key, entry.defaultText), window)) return;
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

void LoadLanguage(std::string_view fileName, std::string_view section, LanguageWindow* window) {
  const IniFile ini = LoadIniFile(LanguageFolder() + "/" + std::string(fileName));
  LanguageError = false;
  if (!ini.SectionHasEntries(section)) {
    LanguageError = true;
    TheFrontEndRequests().ShowMessageBox(std::string(kLanguageFileError));
    return;
  }
  ApplySection(ini, section, window);
}

void LoadLanguageOrDefaults(std::string_view fileName, std::string_view section, LanguageWindow* window) {
  ApplySection(LoadIniFile(LanguageFolder() + "/" + std::string(fileName)), section, window);
}

std::string ListLanguages() {
  std::string names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(LanguageFolder(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!EndsWith(name, ".lng")) continue;
    names += name.substr(0, name.find('.'));
    names += "\r\n";
  }
  return names;
}

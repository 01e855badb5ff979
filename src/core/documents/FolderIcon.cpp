#include "documents/FolderIcon.h"

#include <exception>
#include <filesystem>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "documents/DocumentFile.h"
#include "text/FileNames.h"
#include "text/TextUtil.h"

namespace {

constexpr const char* kSection = ".ShellClassInfo";

// KDE-style file managers read the folder's ".directory"; "./" makes the icon
// path relative to the folder.
void WriteDirectoryEntry(const std::string& folder, const std::string& infoTip) {
  const std::string path = JoinPath(folder, ".directory");
  IniFile entry = LoadIniFile(path);
  entry.WriteString("Desktop Entry", "Icon", "./Icon.ico");
  entry.WriteString("Desktop Entry", "Comment", ReplaceAll(infoTip, "\\", "\\\\"));
  WriteDocument(path, ReplaceAll(entry.Text(), "\r\n", "\n"));
}

}  // namespace

void SetFolderIcon(const std::string& folder, std::string_view streamName, std::string_view bitrate) {
  try {
    std::error_code ignored;
    std::filesystem::copy_file(JoinPath(ProgramFolder.Get(), "System/Icon.ico"),
                               JoinPath(folder, "Icon.ico"),
                               std::filesystem::copy_options::overwrite_existing, ignored);

    const std::string desktopIni = JoinPath(folder, "Desktop.ini");
    IniFile ini = LoadIniFile(desktopIni);
    // A user who set ResetDir wants the folder left plain.
    if (ini.ReadString(kSection, "ResetDir", "0") == "1") return;
    const std::string infoTip = std::string(streamName) + " - " + std::string(bitrate) + "Kbps";
    ini.WriteString(kSection, "IconFile", "Icon.ico");
    ini.WriteString(kSection, "IconIndex", "0");
    ini.WriteString(kSection, "InfoTip", infoTip);
    SaveIniFile(desktopIni, ini);
    WriteDirectoryEntry(folder, infoTip);
  } catch (const std::exception&) {
    // A folder without its icon is still a good recording folder.
  }
}

#pragma once
// Language files, ProgramFolder + "/System/Languages/<name>.lng". Four
// sections, each loaded on its own: "Main form" captions the main window,
// "Messages" fills Lang, "Settings" captions the settings dialog, "Radio
// Browser" the station search pane.

#include <span>
#include <string>
#include <string_view>

#include "sys/Guarded.h"
#include "config/Lang.h"

// A window that a language section captions. Controls are named as in the
// window's design (StartBtn, SavePathLbl, Hide1, ...).
class LanguageWindow {
 public:
  virtual ~LanguageWindow() = default;
  // The text of a label, button, group, check box, radio button or menu item.
  virtual void SetCaption(std::string_view control, const std::string& text) = 0;
  virtual void SetHint(std::string_view control, const std::string& text) = 0;
  virtual void SetTitle(const std::string& text) = 0;
  // The text of a top-level item of the window's page tree.
  virtual void SetTreeItem(int index, const std::string& text) = 0;
};

inline constexpr std::string_view kMainFormSection = "Main form";
inline constexpr std::string_view kMessagesSection = "Messages";
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kRadioBrowserSection = "Radio Browser";
inline constexpr std::string_view kLanguageFileError =
    "Language file error!\r\n\r\nLanguage file is not loaded!";

// Where the text of one key goes.
enum class TextTarget {
  Console,             // the console line, through SetConsoleMessage
  ConsoleWithVersion,  // the same, followed by a blank and ProgramVersion
  LangField,           // Lang.*field
  Caption,             // SetCaption(control)
  Hint,                // SetHint(control)
  Title,               // SetTitle, trimmed
  TreeItem,            // SetTreeItem(treeItem), and SetCaption(control) when a control is named
};

struct LanguageKey {
  std::string_view key;
  std::string_view defaultText;
  TextTarget target;
  std::string_view control = {};
  int treeItem = -1;
  GuardedString TLang::*field = nullptr;
  // Read from this section of the file instead of the one being loaded.
  std::string_view fromSection = {};
};

// The keys of a section in the order they are read and applied; empty for a
// name that is none of the four.
std::span<const LanguageKey> LanguageKeys(std::string_view section);

// Reads `section` of the language file `fileName` (a name without folder,
// such as Settings.Language + ".lng") and applies each text right after
// reading it. `window` is the window the section captions: the main window
// for "Main form" and "Messages", the settings dialog for "Settings"; without
// it loading ends silently at the first caption. A file without that section,
// or with only its header, sets LanguageError, shows kLanguageFileError
// through the front end and changes nothing else. Main thread only.
void LoadLanguage(std::string_view fileName, std::string_view section,
                  LanguageWindow* window = nullptr);

// The same for a section that language files made before it lack: without
// the section (or the file) every key takes its default, silently, and
// LanguageError is left alone.
void LoadLanguageOrDefaults(std::string_view fileName, std::string_view section, LanguageWindow* window);

// The installed languages: the name of every "*.lng" entry of the language
// folder up to its first ".", each followed by CR LF, in listing order.
std::string ListLanguages();

// The folder of the language files.
std::string LanguageFolder();

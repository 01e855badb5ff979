// The settings dialog driven through its controls, found by their names: the
// values it opens with, every control's way to its setting and back, the
// dependencies between its options, what it writes at once and what only
// Save writes, Save's steps and failures, the drive view, and the keyboard.
// Most of it is the dialog alone; what Save does to the main window is seen
// through the main window's own dialog.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "Artwork.h"
#include "GuiFixture.h"
#include "IcyServer.h"
#include "SettingsForm.h"
#include "config/IniFile.h"
#include "config/Lang.h"
#include "config/LanguageFile.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "display/StatusTexts.h"
#include "engine/StreamClient.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kGiB = 1073741824;

template <typename T>
T* Control(QObject& window, const char* name) {
  T* control = window.findChild<T*>(name);
  if (!control) qFatal("no control %s", name);
  return control;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A volume with plenty of room, so that no warning gets in a test's way.
VolumeInfo RoomyVolume() { return VolumeInfo{"/data", 500 * kGiB, 200 * kGiB}; }

// A settings file: "Main Settings" with the tests' defaults and `main` over
// them, the recent addresses, then `otherSections` as they are.
std::string SettingsText(const std::map<std::string, std::string>& main = {}, const std::string& otherSections = "",
                         const std::string& addressList = "") {
  std::map<std::string, std::string> entries = {{"Language", "English"}, {"Max Recents", "5"}, {"Text Speed", "50"},
                                                {"Scroller Wait", "1"}, {"Browser Refresh", "0"}};
  for (const auto& [key, value] : main) entries[key] = value;
  std::string text = "[Main Settings]\r\n";
  for (const auto& [key, value] : entries) text += key + "=" + value + "\r\n";
  return text + "[ShoutCast]\r\nAddress List=" + addressList + "\r\n" + otherSections;
}

// Shows page `index` by clicking its item in the page tree.
void ShowPage(TSettingsFRM& dialog, int index) {
  auto* tree = Control<QTreeWidget>(dialog, "TreeView1");
  QTreeWidgetItem* item = tree->topLevelItem(index);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  QCOMPARE(Control<QWidget>(dialog, "PG")->property("currentIndex").toInt(), index);
}

void Click(TSettingsFRM& dialog, const char* name) {
  auto* button = Control<QAbstractButton>(dialog, name);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

int Value(TSettingsFRM& dialog, const char* name) { return Control<QSpinBox>(dialog, name)->value(); }
bool Checked(TSettingsFRM& dialog, const char* name) { return Control<QAbstractButton>(dialog, name)->isChecked(); }
bool Enabled(TSettingsFRM& dialog, const char* name) { return Control<QWidget>(dialog, name)->isEnabled(); }

// The file's entry for `key` ("Key=value"), or empty.
std::string Entry(const std::string& file, const std::string& key) {
  const size_t at = file.find("\r\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

QPieSeries* Pie(TSettingsFRM& dialog) {
  auto* view = Control<QChartView>(dialog, "Chart1");
  return view->chart()->findChild<QPieSeries*>("Series1");
}

station::IcyServerOptions Station() {
  station::IcyServerOptions options;
  options.headers = {"icy-name:Settings Radio", "icy-br:128", "content-type:audio/mpeg", "icy-metaint:1000"};
  options.metaInterval = 1000;
  options.bytesPerSecond = 50000;
  options.metadata = [](uint64_t block) -> std::string {
    return block < 2 ? "" : "StreamTitle='Song " + std::to_string(block / 10) + "';";
  };
  return options;
}

// The dialog alone, as the main window would make it: a program folder with
// `settings`, loaded as start-up loads them, the program's tray icons, and
// `addresses` as the address box's entries. Each Open makes a new dialog
// from Settings as they are then.
class LoneDialog {
 public:
  explicit LoneDialog(const std::string& settings, std::vector<std::string> addresses = {})
      : home(settings), addresses_(std::move(addresses)) {
    desktop.volume = RoomyVolume();
    ResetSettingsToStartup();
    SetUpProgramFolder(home.Path());
    LoadSettings();
  }
  TSettingsFRM& Open() {
    dialog_ = std::make_unique<TSettingsFRM>(nullptr, TrayIcons(), addresses_);
    dialog_->show();
    return *dialog_;
  }
  std::string File() const { return ReadTestFile(home / "System/settings.ini"); }

  TestHome home;
  StubDesktop desktop;

 private:
  QtFrontEnd frontEnd_;
  std::vector<std::string> addresses_;
  std::unique_ptr<TSettingsFRM> dialog_;
};

// Starts a recording from the main window and waits until it is connected.
bool StartRecording(TMainFRM& main, const station::IcyServer& server) {
  Control<QComboBox>(main, "AddressCB")->setEditText(QString("127.0.0.1:%1/").arg(server.Port()));
  QTest::mouseClick(Control<QPushButton>(main, "StartBtn"), Qt::LeftButton);
  return QTest::qWaitFor([] { return bool(StreamClient.IsConnected); }, 10000);
}

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void FirstStartOpensWithTheFileDefaults();
  void StoredValuesOutsideTheRangesArePulledIn();
  void EveryControlReachesItsSettingAndComesBack();
  void CueAndSplitDependencies();
  void FormatButtonsAndFolderPickerWriteAtOnce();
  void SaveRefusesAFolderOrADateThatIsNotThere();
  void NumberBoxesReadTheirLocalesDigits();
  void SaveStopsARunningRecordingEvenWhenNothingChanged();
  void SaveTakesTheValuesOverWritesAndApplies();
  void AChosenLanguageMustStillBeInstalled();
  void ADirectoryServerMustBeAHostAndPort();
  void RadioAddressRules();
  void AnUnwritableSettingsFileIsReported();
  void DriveViewAndLowSpaceWarning();
  void Keyboard();
};

void SettingsDialogTest::FirstStartOpensWithTheFileDefaults() {
  TestHome home(std::nullopt);
  StubDesktop desktop;
  // What the dialog showed, read while its modal loop ran.
  bool seen = false, modal = false;
  std::map<std::string, int> values;
  std::map<std::string, std::pair<bool, bool>> buttons;  // checked, enabled
  QString language, drive;
  int languageIndex = 0, slices = -1;
  QStringList languages;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TSettingsFRM*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    modal = dialog->isModal();
    for (const char* name : {"SpinEdit1", "ScrollerSpeedSpin", "ScrollerWaitTimeSpin", "BrowserRefreshSpin",
                             "SpinEdit2", "SpinEdit3", "SpinEdit4", "SpinEdit5", "SpinEdit6", "SpinEdit7",
                             "SpinEdit8", "SpinEdit9", "SpinEdit10"})
      values[name] = Value(*dialog, name);
    values["TrayIconBar"] = Control<QSlider>(*dialog, "TrayIconBar")->value();
    for (const char* name : {"M3URB", "PLSRB", "TextFormatRB", "HTMLFormatRB", "SplitToNewFolderCB", "WriteID3TagCB",
                             "DeleteIncompleteFileCB", "SetFolderIconCB", "FolderNameFromDTRB"})
      buttons[name] = {Checked(*dialog, name), Enabled(*dialog, name)};
    auto* box = Control<QComboBox>(*dialog, "LanguageCB");
    language = box->currentText();
    languageIndex = box->currentIndex();
    for (int i = 0; i < box->count(); ++i) languages << box->itemText(i);
    drive = Control<QLabel>(*dialog, "DriveLbl")->text();
    slices = Pie(*dialog)->count();
    dialog->reject();
  });
  TestProgram program(home);
  QVERIFY(seen);
  QVERIFY(modal);
  // As a settings file without a key gives them (the year pulled into the range).
  const std::map<std::string, int> expected = {
      {"SpinEdit1", 15}, {"ScrollerSpeedSpin", 250}, {"ScrollerWaitTimeSpin", 1}, {"BrowserRefreshSpin", 1},
      {"SpinEdit2", 2008}, {"SpinEdit3", 12}, {"SpinEdit4", 12}, {"SpinEdit5", 18}, {"SpinEdit6", 10},
      {"SpinEdit7", 0}, {"SpinEdit8", 19}, {"SpinEdit9", 10}, {"SpinEdit10", 0}, {"TrayIconBar", 0}};
  QCOMPARE(values, expected);
  const std::map<std::string, std::pair<bool, bool>> expectedButtons = {
      {"M3URB", {false, true}},
      {"PLSRB", {true, true}},
      {"TextFormatRB", {true, false}},
      {"HTMLFormatRB", {false, false}},
      {"SplitToNewFolderCB", {false, false}},
      {"WriteID3TagCB", {false, true}},
      {"DeleteIncompleteFileCB", {false, true}},
      {"SetFolderIconCB", {true, true}},
      {"FolderNameFromDTRB", {true, true}}};
  QCOMPARE(buttons, expectedButtons);
  // Sorted, none chosen, the current language shown.
  QCOMPARE(languages, QStringList({"Deutsch", "English"}));
  QCOMPARE(languageIndex, -1);
  QCOMPARE(language, QString("English"));
  // No save folder yet: the drive view has nothing to show and no warning.
  QCOMPARE(drive, QString("-"));
  QCOMPARE(slices, 0);
  QCOMPARE(desktop.messages, std::vector<QString>{"Please fill the settings!"});
  QVERIFY(!fs::exists(home / "System/settings.ini"));
}

void SettingsDialogTest::StoredValuesOutsideTheRangesArePulledIn() {
  struct Case {
    std::map<std::string, std::string> mainSettings;
    std::string scheduler;
    std::map<std::string, int> shown;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {{{"Max Recents", "3"}, {"Tray Icon Index", "9"}, {"Text Speed", "1000"}},
       "[Schedulder]\r\nStart Hour=-3\r\nStart Year=2007\r\nStart Month=13\r\nStart Minute=-4\r\n",
       {{"SpinEdit1", 5}, {"TrayIconBar", 3}, {"ScrollerSpeedSpin", 500}, {"SpinEdit5", 0}, {"SpinEdit2", 2008},
        {"SpinEdit3", 12}, {"SpinEdit6", 0}},
       {"Max Recents=5", "Tray Icon Index=3", "Text Speed=500", "Start Hour=0", "Start Year=2008", "Start Month=12",
        "Start Minute=0"}},
      // The midnight hour can be chosen.
      {{}, "[Schedulder]\r\nStart Hour=0\r\n", {{"SpinEdit5", 0}}, {"Start Hour=0"}},
      // A one-off recording can be set for years ahead.
      {{{"Tray Icon Index", "-2"}}, "[Schedulder]\r\nStart Year=2031\r\n",
       {{"TrayIconBar", 0}, {"SpinEdit2", 2031}},
       {"Tray Icon Index=0", "Start Year=2031"}},
      {{}, "[Schedulder]\r\nStart Year=2400\r\n", {{"SpinEdit2", 2100}}, {"Start Year=2100"}},
  };
  for (const Case& c : cases) {
    LoneDialog lone(SettingsText(c.mainSettings, c.scheduler));
    TSettingsFRM& dialog = lone.Open();
    for (const auto& [name, value] : c.shown) {
      const int shown = name == "TrayIconBar" ? Control<QSlider>(dialog, "TrayIconBar")->value()
                                              : Value(dialog, name.c_str());
      QCOMPARE(shown, value);
    }
    // The preview shows the icon the slider chose.
    const int icon = Control<QSlider>(dialog, "TrayIconBar")->value();
    QCOMPARE(Control<QLabel>(dialog, "TrayIconPreview")->pixmap().toImage(),
             TrayIcons()[icon].pixmap(QSize(32, 32), dialog.devicePixelRatioF()).toImage());
    Click(dialog, "SaveBtn");
    QVERIFY(!dialog.isVisible());
    const std::string file = lone.File();
    for (const std::string& entry : c.stored) QCOMPARE(Entry(file, entry.substr(0, entry.find('='))), entry);
  }

  // Typed values are pulled in when the box is left; what is not a number
  // counts as the lower bound.
  LoneDialog lone(SettingsText());
  TSettingsFRM& dialog = lone.Open();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  auto* recents = Control<QSpinBox>(dialog, "SpinEdit1");
  auto* speed = Control<QSpinBox>(dialog, "ScrollerSpeedSpin");
  const std::pair<const char*, int> typed[] = {{"3", 5}, {"", 5}, {"-", 5}, {"44", 44}};
  for (const auto& [text, value] : typed) {
    // A plain number box would go back to this.
    recents->setValue(20);
    recents->setFocus();
    recents->selectAll();
    QTest::keyClick(recents, Qt::Key_Backspace);
    QTest::keyClicks(recents, text);
    speed->setFocus();
    QCOMPARE(recents->value(), value);
    QCOMPARE(recents->text(), QString::number(value));
  }
}

// Written from the dialog's description and the settings file's keys: each
// control of the dialog, the setting it holds, and where that setting is
// stored. Every number gets a value that no other row uses; the switches are
// turned on one at a time, so that a value taken from a neighbour, a pair of
// buttons read the wrong way round or a value that Save drops shows.
namespace binding {

struct Stored {
  const char* section;
  const char* key;
};

struct NumberRow {
  const char* control;  // a number box or the slider
  int value;
  std::optional<Stored> stored;  // none: not kept in the file; else the file holds the value shown
};

// The length's seconds last until the program ends and are not stored.
const NumberRow kNumbers[] = {
    {"SpinEdit1", 17, Stored{"Main Settings", "Max Recents"}},
    {"BrowserRefreshSpin", 3, Stored{"Main Settings", "Browser Refresh"}},
    {"ScrollerSpeedSpin", 120, Stored{"Main Settings", "Text Speed"}},
    {"ScrollerWaitTimeSpin", 4, Stored{"Main Settings", "Scroller Wait"}},
    {"TrayIconBar", 2, Stored{"Main Settings", "Tray Icon Index"}},
    {"SpinEdit2", 2042, Stored{"Schedulder", "Start Year"}},
    {"SpinEdit3", 11, Stored{"Schedulder", "Start Month"}},
    {"SpinEdit4", 29, Stored{"Schedulder", "Start Day"}},
    {"SpinEdit5", 13, Stored{"Schedulder", "Start Hour"}},
    {"SpinEdit6", 41, Stored{"Schedulder", "Start Minute"}},
    {"SpinEdit7", 37, Stored{"Schedulder", "Start Second"}},
    {"SpinEdit8", 6, Stored{"Schedulder", "Length Hour"}},
    {"SpinEdit9", 53, Stored{"Schedulder", "Length Minute"}},
    {"SpinEdit10", 19, std::nullopt},
};

struct SwitchRow {
  const char* on;   // the check box, or the radio button checked for "on"
  const char* off;  // the other radio button of a pair; empty for a check box
  Stored stored;
};

const SwitchRow kSwitches[] = {
    {"CreateCueCB", "", {"File Settings", "Create CUE Files"}},
    {"UseWinampEmulation", "", {"Emulation", "Use Winamp Emulation"}},
    {"ReconnectCB", "", {"Main Settings", "Reconnect"}},
    {"NotifyEndCB", "", {"Main Settings", "Notify Recording End"}},
    {"CreateSonglistCB", "", {"Main Settings", "Create Songlist"}},
    {"HTMLFormatRB", "TextFormatRB", {"Main Settings", "Songlist Type"}},
    {"PlaylistCB", "", {"Main Settings", "Create Playlist"}},
    {"PLSRB", "M3URB", {"Main Settings", "PLS"}},
    {"SplitStreamCB", "", {"Main Settings", "Split Files"}},
    {"SplitToNewFolderCB", "", {"Main Settings", "New Folder"}},
    {"WriteID3TagCB", "", {"Main Settings", "ID3Tag"}},
    {"DeleteIncompleteFileCB", "", {"Main Settings", "Delete Incomplete Files"}},
    {"SetFolderIconCB", "", {"Main Settings", "Set Folder Icon"}},
    {"FolderNameFromStreamRB", "FolderNameFromDTRB", {"Main Settings", "Folder Name"}},
    {"UseScedulderCB", "", {"Schedulder", "Use Schedulder"}},
    {"DaylyCB", "", {"Scedulder", "Dayly Record"}},
    {"CountStationClicksCB", "", {"Radio Browser", "Count Clicks"}},
    {"HideBrokenStationsCB", "", {"Radio Browser", "Hide Broken"}},
};

// The controls that hold a text: the language chosen from the list, the
// timed recording's address typed in, the save folder shown in Edit1 (its
// Browse button picks it), and the directory's server.
const char* const kTexts[] = {"LanguageCB", "AddressListCB", "Edit1", "RadioBrowserServerEdit"};

std::string Read(const IniFile& file, const Stored& stored) { return file.ReadString(stored.section, stored.key, "?"); }

void SetSwitch(TSettingsFRM& dialog, const SwitchRow& row, bool on) {
  if (*row.off)
    Control<QAbstractButton>(dialog, on ? row.on : row.off)->setChecked(true);
  else
    Control<QAbstractButton>(dialog, row.on)->setChecked(on);
}

int NumberShown(TSettingsFRM& dialog, const char* control) {
  if (auto* slider = dialog.findChild<QSlider*>(control)) return slider->value();
  return Value(dialog, control);
}

}  // namespace binding

void SettingsDialogTest::EveryControlReachesItsSettingAndComesBack() {
  using namespace binding;
  const std::vector<std::string> addresses = {"one:80", "two:8000/x"};
  LoneDialog lone(SettingsText(), addresses);
  fs::create_directories(lone.home / "picked");
  lone.desktop.pickedFolder = Text(lone.home / "picked");

  // The table names every control that holds a value.
  {
    TSettingsFRM& dialog = lone.Open();
    std::set<QString> named(std::begin(kTexts), std::end(kTexts));
    for (const NumberRow& row : kNumbers) named.insert(row.control);
    for (const SwitchRow& row : kSwitches) named.insert({row.on, row.off});
    named.erase("");
    std::set<QString> controls;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
      if (button->isCheckable()) controls.insert(button->objectName());
    for (QSpinBox* box : dialog.findChildren<QSpinBox*>()) controls.insert(box->objectName());
    for (QSlider* slider : dialog.findChildren<QSlider*>()) controls.insert(slider->objectName());
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) controls.insert(box->objectName());
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
      if (!qobject_cast<QComboBox*>(edit->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
        controls.insert(edit->objectName());
    QCOMPARE(controls, named);
  }

  // The numbers and the texts, each its own value; Save's requests in its order.
  {
    TSettingsFRM& dialog = lone.Open();
    QStringList requests;
    int kept = 0;
    connect(&dialog, &TSettingsFRM::StopRequested, [&] { requests << "stop"; });
    connect(&dialog, &TSettingsFRM::AddressesKept, [&](int maxRecents) {
      requests << "addresses";
      kept = maxRecents;
    });
    connect(&dialog, &TSettingsFRM::Saved, [&] { requests << "saved"; });
    for (const NumberRow& row : kNumbers) {
      if (auto* slider = dialog.findChild<QSlider*>(row.control))
        slider->setValue(row.value);
      else
        Control<QSpinBox>(dialog, row.control)->setValue(row.value);
    }
    auto* languages = Control<QComboBox>(dialog, "LanguageCB");
    languages->setCurrentIndex(languages->findText("Deutsch"));
    Control<QComboBox>(dialog, "AddressListCB")->setEditText(" typed:9000/a ");
    Control<QLineEdit>(dialog, "RadioBrowserServerEdit")->setText(" mirror.example.org:8443 ");
    Click(dialog, "BrowseBtn");
    Click(dialog, "SaveBtn");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(requests, QStringList({"stop", "addresses", "saved"}));
    QCOMPARE(kept, 17);

    const IniFile file = LoadIniFile(lone.home / "System/settings.ini");
    for (const NumberRow& row : kNumbers)
      if (row.stored) QVERIFY2(Read(file, *row.stored) == std::to_string(row.value), row.control);
    QCOMPARE(int(::Settings.LengthSecond), 19);
    QCOMPARE(int(::Settings.ScrollerWait), 4000);
    QCOMPARE(int(::Settings.BrowserRefresh), 180000);
    QCOMPARE(Read(file, {"Main Settings", "Language"}), std::string("Deutsch"));
    QCOMPARE(Read(file, {"Schedulder", "Radio Address"}), std::string("typed:9000/a"));
    QCOMPARE(Read(file, {"File Settings", "Destination Folder"}), lone.home / "picked");
    QCOMPARE(Read(file, {"Radio Browser", "Server"}), std::string("mirror.example.org:8443"));
  }
  // Read back from the file as start-up reads it, the dialog shows them again.
  {
    ResetSettingsToStartup();
    LoadSettings();
    ::Settings.LengthSecond = 19;
    TSettingsFRM& dialog = lone.Open();
    for (const NumberRow& row : kNumbers) QVERIFY2(NumberShown(dialog, row.control) == row.value, row.control);
    QCOMPARE(Control<QComboBox>(dialog, "LanguageCB")->currentText(), QString("Deutsch"));
    QCOMPARE(Control<QComboBox>(dialog, "AddressListCB")->currentText(), QString("typed:9000/a"));
    QCOMPARE(Control<QLineEdit>(dialog, "Edit1")->text(), Text(lone.home / "picked"));
    QCOMPARE(Control<QLineEdit>(dialog, "RadioBrowserServerEdit")->text(), QString("mirror.example.org:8443"));
  }

  // The switches, one at a time on.
  for (const SwitchRow& on : kSwitches) {
    {
      TSettingsFRM& dialog = lone.Open();
      for (const SwitchRow& row : kSwitches) SetSwitch(dialog, row, false);
      SetSwitch(dialog, on, true);
      Click(dialog, "SaveBtn");
      QVERIFY2(!dialog.isVisible(), on.on);
    }
    const IniFile file = LoadIniFile(lone.home / "System/settings.ini");
    for (const SwitchRow& row : kSwitches)
      QVERIFY2(Read(file, row.stored) == (&row == &on ? "1" : "0"), (std::string(on.on) + ": " + row.stored.key).c_str());
    ResetSettingsToStartup();
    LoadSettings();
    TSettingsFRM& dialog = lone.Open();
    for (const SwitchRow& row : kSwitches) {
      const bool shownOn = Checked(dialog, row.on);
      QVERIFY2(shownOn == (&row == &on), (std::string(on.on) + ": " + row.on).c_str());
      if (*row.off) QVERIFY2(Checked(dialog, row.off) != shownOn, row.off);
    }
  }
}

void SettingsDialogTest::CueAndSplitDependencies() {
  const std::vector<std::string> options = {"SplitToNewFolderCB", "DeleteIncompleteFileCB", "WriteID3TagCB",
                                            "FolderNameFromStreamRB", "FolderNameFromDTRB", "SetFolderIconCB"};
  struct Case {
    const char* what;
    std::map<std::string, std::string> mainSettings;
    std::string fileSettings;
    std::vector<const char*> clicks;
    bool cue, split;
    std::set<std::string> disabled;
  };
  const std::set<std::string> all(options.begin(), options.end());
  const Case cases[] = {
      {"neither: only the new-folder option is off", {}, "", {}, false, false, {"SplitToNewFolderCB"}},
      {"CUE unchecks split and disables its options", {}, "", {"CreateCueCB"}, true, false, all},
      {"unchecking CUE leaves them disabled", {}, "", {"CreateCueCB", "CreateCueCB"}, false, false, all},
      {"split unchecks CUE and enables them all", {}, "", {"CreateCueCB", "SplitStreamCB"}, false, true, {}},
      {"split stored", {{"Split Files", "1"}}, "", {}, false, true, {}},
      {"CUE stored", {}, "[File Settings]\r\nCreate CUE Files=1\r\n", {}, true, false, all},
      {"unchecking split changes nothing else", {{"Split Files", "1"}}, "", {"SplitStreamCB"}, false, false, {}},
  };
  for (const Case& c : cases) {
    LoneDialog lone(SettingsText(c.mainSettings, c.fileSettings));
    TSettingsFRM& dialog = lone.Open();
    ShowPage(dialog, 2);
    for (const char* name : c.clicks) Click(dialog, name);
    QVERIFY2(Checked(dialog, "CreateCueCB") == c.cue, c.what);
    QVERIFY2(Checked(dialog, "SplitStreamCB") == c.split, c.what);
    std::set<std::string> disabled;
    for (const std::string& name : options)
      if (!Enabled(dialog, name.c_str())) disabled.insert(name);
    QVERIFY2(disabled == c.disabled, c.what);
  }

  // Disabled options keep their state, and Save takes it over.
  LoneDialog lone(SettingsText({{"Split Files", "1"}, {"New Folder", "1"}, {"ID3Tag", "1"}}));
  TSettingsFRM& dialog = lone.Open();
  ShowPage(dialog, 2);
  QVERIFY(Enabled(dialog, "SplitToNewFolderCB"));
  QVERIFY(Checked(dialog, "SplitToNewFolderCB"));
  Click(dialog, "DeleteIncompleteFileCB");
  Click(dialog, "CreateCueCB");
  for (const char* name : {"SplitToNewFolderCB", "WriteID3TagCB", "DeleteIncompleteFileCB"}) {
    QVERIFY(!Enabled(dialog, name));
    QVERIFY(Checked(dialog, name));
  }
  Click(dialog, "SaveBtn");
  QVERIFY(::Settings.CreateCUE);
  QVERIFY(!::Settings.SplitFiles);
  QVERIFY(::Settings.NewFolder);
  QVERIFY(::Settings.WriteID3Tag);
  QVERIFY(::Settings.DeleteIncomplete);
}

void SettingsDialogTest::FormatButtonsAndFolderPickerWriteAtOnce() {
  LoneDialog lone(SettingsText());
  const std::string file = lone.File();
  const std::string folder = ::Settings.DestinationFolder;
  fs::create_directories(lone.home / "picked");
  {
    TSettingsFRM& dialog = lone.Open();
    ShowPage(dialog, 1);
    QVERIFY(!Enabled(dialog, "HTMLFormatRB"));
    Click(dialog, "CreateSonglistCB");
    QVERIFY(Enabled(dialog, "HTMLFormatRB"));
    Click(dialog, "HTMLFormatRB");
    QVERIFY(::Settings.SonglistHTML);

    ShowPage(dialog, 0);
    auto* path = Control<QLineEdit>(dialog, "Edit1");
    QCOMPARE(path->text(), Text(folder));
    // A cancelled picker changes nothing, and the box shows the folder again.
    path->setText("/typed/over");
    Click(dialog, "BrowseBtn");
    QCOMPARE(lone.desktop.folderPicks, 1);
    QCOMPARE(::Settings.DestinationFolder.Get(), folder);
    QCOMPARE(path->text(), Text(folder));
    lone.desktop.pickedFolder = Text(lone.home / "picked");
    Click(dialog, "BrowseBtn");
    QCOMPARE(::Settings.DestinationFolder.Get(), lone.home / "picked");
    QCOMPARE(path->text(), Text(lone.home / "picked"));
    dialog.reject();
  }
  // Both stay, though nothing was saved: the song list itself was not taken over.
  QVERIFY(::Settings.SonglistHTML);
  QVERIFY(!::Settings.CreateSonglist);
  QCOMPARE(::Settings.DestinationFolder.Get(), lone.home / "picked");
  QCOMPARE(lone.File(), file);

  TSettingsFRM& dialog = lone.Open();
  ShowPage(dialog, 1);
  Click(dialog, "CreateSonglistCB");
  Click(dialog, "TextFormatRB");
  QVERIFY(!::Settings.SonglistHTML);
  Click(dialog, "SaveBtn");
  QVERIFY(!dialog.isVisible());
  QCOMPARE(::Settings.DestinationFolder.Get(), lone.home / "picked");
  QCOMPARE(Entry(lone.File(), "Destination Folder"),
           "Destination Folder=" + lone.home / "picked");
  QCOMPARE(Entry(lone.File(), "Songlist Type"), std::string("Songlist Type=0"));
}

void SettingsDialogTest::SaveRefusesAFolderOrADateThatIsNotThere() {
  LoneDialog lone(SettingsText());
  // The refusals' texts, as start-up loads them.
  LoadLanguage("English.lng", kMessagesSection);
  fs::create_directories(lone.home / "typed");
  struct Case {
    const char* what;
    std::string folder;                    // typed into the save-path box; empty: left as it is
    std::vector<int> date;                 // year, month, day
    bool scheduler, daily;
    std::optional<std::string> refusal;    // none: saved
  };
  const Case cases[] = {
      {"a typed folder that is there", lone.home / "typed", {2031, 4, 30}, true, false, std::nullopt},
      {"a typed folder that is not", lone.home / "nowhere", {2031, 4, 30}, true, false,
       "This folder does not exist: " + lone.home / "nowhere"},
      {"a folder named without its whole path", "typed", {2031, 4, 30}, true, false,
       "This folder does not exist: typed"},
      {"31 April", "", {2031, 4, 31}, true, false, "The start date 2031-04-31 does not exist."},
      {"29 February of a common year", "", {2031, 2, 29}, true, false, "The start date 2031-02-29 does not exist."},
      {"29 February of a leap year", "", {2032, 2, 29}, true, false, std::nullopt},
      {"31 April, daily", "", {2031, 4, 31}, true, true, std::nullopt},
      {"31 April, no timed recording", "", {2031, 4, 31}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ResetSettingsToStartup();
    LoadSettings();
    lone.desktop.messages.clear();
    const std::string file = lone.File();
    const std::string folder = ::Settings.DestinationFolder;
    const int32_t speed = ::Settings.TextSpeed;
    TSettingsFRM& dialog = lone.Open();
    if (!c.folder.empty()) Control<QLineEdit>(dialog, "Edit1")->setText(Text(c.folder));
    Control<QSpinBox>(dialog, "SpinEdit2")->setValue(c.date[0]);
    Control<QSpinBox>(dialog, "SpinEdit3")->setValue(c.date[1]);
    Control<QSpinBox>(dialog, "SpinEdit4")->setValue(c.date[2]);
    Control<QCheckBox>(dialog, "UseScedulderCB")->setChecked(c.scheduler);
    Control<QCheckBox>(dialog, "DaylyCB")->setChecked(c.daily);
    Control<QSpinBox>(dialog, "ScrollerSpeedSpin")->setValue(321);
    Click(dialog, "SaveBtn");
    if (c.refusal) {
      QVERIFY2(dialog.isVisible(), c.what);
      QVERIFY2(lone.desktop.messages == std::vector<QString>{Text(*c.refusal)}, c.what);
      // Nothing taken over, nothing written.
      QVERIFY2(::Settings.TextSpeed == speed, c.what);
      QVERIFY2(::Settings.DestinationFolder.Get() == folder, c.what);
      QVERIFY2(lone.File() == file, c.what);
    } else {
      QVERIFY2(!dialog.isVisible(), c.what);
      QVERIFY2(lone.desktop.messages.empty(), c.what);
      QVERIFY2(int(::Settings.TextSpeed) == 321, c.what);
      const std::string saved = c.folder.empty() ? folder : c.folder;
      QVERIFY2(::Settings.DestinationFolder.Get() == saved, c.what);
      QVERIFY2(Entry(lone.File(), "Destination Folder") == "Destination Folder=" + saved, c.what);
      QVERIFY2(Entry(lone.File(), "Start Day") == "Start Day=" + std::to_string(c.date[2]), c.what);
    }
  }
}

void SettingsDialogTest::NumberBoxesReadTheirLocalesDigits() {
  const QLocale before;
  for (const QLocale& locale : {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Persian, QLocale::Iran),
                                QLocale(QLocale::Bengali, QLocale::Bangladesh)}) {
    QLocale::setDefault(locale);
    const QString name = locale.name();
    // The locale writes digits of its own, or the case would show nothing.
    QVERIFY2(locale.toString(7) != "7", qPrintable(name));
    LoneDialog lone(SettingsText({{"Max Recents", "12"}, {"Text Speed", "300"}, {"Browser Refresh", "7"}},
                                 "[Schedulder]\r\nStart Year=2031\r\nStart Month=6\r\nStart Day=15\r\n"
                                 "Start Hour=13\r\nStart Minute=45\r\nLength Hour=2\r\n"));
    TSettingsFRM& dialog = lone.Open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(Control<QSpinBox>(dialog, "SpinEdit1")->text(), locale.toString(12));
    // Typed in the locale's digits, a value counts as well.
    auto* wait = Control<QSpinBox>(dialog, "ScrollerWaitTimeSpin");
    wait->setFocus();
    wait->selectAll();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, locale.toString(6));
    QApplication::sendEvent(wait, &typed);
    QCOMPARE(wait->text(), locale.toString(6));
    Click(dialog, "SaveBtn");
    QVERIFY2(!dialog.isVisible(), qPrintable(name));
    const std::pair<int32_t, int32_t> kept[] = {
        {::Settings.MaxRecents, 12},    {::Settings.TextSpeed, 300},   {::Settings.ScrollerWait, 6000},
        {::Settings.BrowserRefresh, 420000}, {::Settings.StartYear, 2031}, {::Settings.StartMonth, 6},
        {::Settings.StartDay, 15},      {::Settings.StartHour, 13},    {::Settings.StartMinute, 45},
        {::Settings.LengthHour, 2}};
    for (const auto& [value, expected] : kept) QVERIFY2(value == expected, qPrintable(name + " " + QString::number(expected)));
    QCOMPARE(Entry(lone.File(), "Max Recents"), std::string("Max Recents=12"));
  }
  QLocale::setDefault(before);
}

void SettingsDialogTest::SaveStopsARunningRecordingEvenWhenNothingChanged() {
  ProgramFixture f(SettingsText());
  f.desktop.volume = RoomyVolume();
  TMainFRM& main = f.Main();
  station::IcyServer server(Station());
  QVERIFY(StartRecording(main, server));

  std::unique_ptr<TSettingsFRM> opened = main.CreateSettingsDialog();
  TSettingsFRM& dialog = *opened;
  dialog.show();
  Click(dialog, "SaveBtn");
  // Stopped as the stop button stops it.
  QVERIFY(!Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  QCOMPARE(main.Tray->Icon->toolTip(), Text(IdleTrayHint()));
  QVERIFY(WaitForEngineIdle());
  QVERIFY(!StreamClient.IsConnected);
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void SettingsDialogTest::SaveTakesTheValuesOverWritesAndApplies() {
  ProgramFixture f(SettingsText({{"Max Recents", "10"}}, "", "one:80|two:80|three:80|four:80|five:80|six:80|"));
  f.desktop.volume = RoomyVolume();
  TMainFRM& main = f.Main();
  QCOMPARE(main.AddressCB->count(), 6);

  std::unique_ptr<TSettingsFRM> opened = main.CreateSettingsDialog();
  TSettingsFRM& dialog = *opened;
  dialog.show();
  Control<QSpinBox>(dialog, "ScrollerSpeedSpin")->setValue(120);
  Control<QSpinBox>(dialog, "ScrollerWaitTimeSpin")->setValue(4);
  Control<QSpinBox>(dialog, "BrowserRefreshSpin")->setValue(3);
  Control<QSpinBox>(dialog, "SpinEdit1")->setValue(5);
  Control<QSlider>(dialog, "TrayIconBar")->setValue(2);
  QVERIFY(!Control<QCheckBox>(dialog, "ReconnectCB")->isChecked());
  Click(dialog, "ReconnectCB");
  ShowPage(dialog, 3);
  Click(dialog, "UseScedulderCB");
  Control<QSpinBox>(dialog, "SpinEdit10")->setValue(30);
  Click(dialog, "SaveBtn");
  QVERIFY(!dialog.isVisible());

  QCOMPARE(int(::Settings.TextSpeed), 120);
  QCOMPARE(int(::Settings.ScrollerWait), 4000);
  QCOMPARE(int(::Settings.BrowserRefresh), 180000);
  QCOMPARE(int(::Settings.LengthSecond), 30);
  QCOMPARE(int(::Settings.TrayIconIndex), 2);
  QVERIFY(bool(::Settings.Reconnect));
  const std::string file = ReadTestFile(f.home / "System/settings.ini");
  for (const char* entry : {"Text Speed=120", "Scroller Wait=4", "Browser Refresh=3", "Max Recents=5", "Tray Icon Index=2",
                            "Use Schedulder=1", "Reconnect=1", "Address List=one:80|two:80|three:80|four:80|five:80|"}) {
    const std::string text = entry;
    QCOMPARE(Entry(file, text.substr(0, text.find('='))), text);
  }
  // Applied to the main window.
  QCOMPARE(Control<QTimer>(main, "MoveTimer")->interval(), 120);
  QCOMPARE(Control<QTimer>(main, "ScrollWaitTimer")->interval(), 4000);
  // The five newest stay, with nothing blank among them.
  QCOMPARE(main.AddressItems(), (std::vector<std::string>{"one:80", "two:80", "three:80", "four:80", "five:80"}));
}

void SettingsDialogTest::AChosenLanguageMustStillBeInstalled() {
  ProgramFixture f(SettingsText());
  f.desktop.volume = RoomyVolume();
  TMainFRM& main = f.Main();
  station::IcyServer server(Station());
  QVERIFY(StartRecording(main, server));
  // Starting put the address into the file.
  const std::string file = ReadTestFile(f.home / "System/settings.ini");
  {
    std::unique_ptr<TSettingsFRM> opened = main.CreateSettingsDialog();
    TSettingsFRM& dialog = *opened;
    dialog.show();
    auto* languages = Control<QComboBox>(dialog, "LanguageCB");
    languages->setCurrentIndex(languages->findText("Deutsch"));
    fs::remove(f.home / "System/Languages/Deutsch.lng");
    Control<QSpinBox>(dialog, "SpinEdit1")->setValue(9);
    Click(dialog, "SaveBtn");
    QCOMPARE(f.desktop.messages, std::vector<QString>{"You must select a valid language from the list!"});
    QVERIFY(dialog.isVisible());
    QCOMPARE(ReadTestFile(f.home / "System/settings.ini"), file);
    // The recording was stopped before the check; nothing was taken over.
    QCOMPARE(Control<QLabel>(main, "ConsoleMSGLabel")->text(), Text(Lang.Disconnected.Get()));
    QVERIFY(!Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
    QVERIFY(WaitForEngineIdle());
    QVERIFY(!StreamClient.IsConnected);
    QCOMPARE(int(::Settings.MaxRecents), 5);
    QCOMPARE(::Settings.Language.Get(), std::string("English"));

    languages->setCurrentIndex(languages->findText("English"));
    Click(dialog, "SaveBtn");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Entry(ReadTestFile(f.home / "System/settings.ini"), "Language"), std::string("Language=English"));
  }
  // A name typed into the box is not taken, and not checked.
  std::unique_ptr<TSettingsFRM> opened = main.CreateSettingsDialog();
  TSettingsFRM& dialog = *opened;
  dialog.show();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  auto* languages = Control<QComboBox>(dialog, "LanguageCB");
  languages->setCurrentIndex(languages->findText("English"));
  languages->setFocus();
  QTest::keyClicks(languages->lineEdit(), "Klingon");
  Click(dialog, "SaveBtn");
  QVERIFY(!dialog.isVisible());
  QCOMPARE(::Settings.Language.Get(), std::string("English"));
  QCOMPARE(f.desktop.messages.size(), size_t(1));
}

void SettingsDialogTest::ADirectoryServerMustBeAHostAndPort() {
  ProgramFixture f(SettingsText({}, "[Radio Browser]\r\nServer=old.example.org\r\n"));
  f.desktop.volume = RoomyVolume();
  const std::string file = ReadTestFile(f.home / "System/settings.ini");
  std::unique_ptr<TSettingsFRM> opened = f.Main().CreateSettingsDialog();
  TSettingsFRM& dialog = *opened;
  dialog.show();
  auto* server = Control<QLineEdit>(dialog, "RadioBrowserServerEdit");
  QCOMPARE(server->text(), QString("old.example.org"));
  for (const char* refused : {"mirror.example.org/json", "ftp://mirror.example.org", "mirror.example.org:0"}) {
    f.desktop.messages.clear();
    Control<QSpinBox>(dialog, "SpinEdit1")->setValue(9);
    server->setText(refused);
    Click(dialog, "SaveBtn");
    QCOMPARE(f.desktop.messages, std::vector<QString>{Text(Lang.DirectoryServerInvalid.Get())});
    QVERIFY2(!f.desktop.messages.front().isEmpty(), refused);
    QVERIFY(dialog.isVisible());
    // Nothing is taken over, and the dialog shows the server's page.
    QCOMPARE(::Settings.RadioBrowserServer.Get(), std::string("old.example.org"));
    QCOMPARE(int(::Settings.MaxRecents), 5);
    QCOMPARE(Control<QWidget>(dialog, "PG")->property("currentIndex").toInt(), 4);
    QCOMPARE(ReadTestFile(f.home / "System/settings.ini"), file);
  }
  // An address as https:// gives it, and nothing at all, are taken.
  for (const auto& [typed, stored] : {std::pair{" https://mirror.example.org:8443 ", "https://mirror.example.org:8443"},
                                      std::pair{"  ", ""}}) {
    std::unique_ptr<TSettingsFRM> again = f.Main().CreateSettingsDialog();
    again->show();
    Control<QLineEdit>(*again, "RadioBrowserServerEdit")->setText(typed);
    Click(*again, "SaveBtn");
    QVERIFY2(!again->isVisible(), typed);
    QCOMPARE(Entry(ReadTestFile(f.home / "System/settings.ini"), "Server"), std::string("Server=") + stored);
  }
}

void SettingsDialogTest::RadioAddressRules() {
  LoneDialog lone(SettingsText({}, "[Schedulder]\r\nRadio Address=  old:80  \r\n"), {"one:80", "two:8000/x"});

  struct Case {
    const char* what;
    std::function<void(QComboBox*)> act;
    std::string stored;
  };
  const Case cases[] = {
      {"untouched", [](QComboBox*) {}, "old:80"},
      {"typed with blanks around it", [](QComboBox* box) { box->setEditText("  typed:9000/a \t"); },
       "typed:9000/a"},
      {"blank", [](QComboBox* box) { box->setEditText("   "); }, "old:80"},
      {"an entry chosen", [](QComboBox* box) { box->setCurrentIndex(1); }, "two:8000/x"},
      {"an entry chosen, then typed over",
       [](QComboBox* box) {
         box->setCurrentIndex(0);
         box->setFocus();
         box->lineEdit()->selectAll();
         QTest::keyClicks(box->lineEdit(), "new:81");
       },
       "new:81"},
  };
  for (const Case& c : cases) {
    ::Settings.RadioAddress = "old:80";
    TSettingsFRM& dialog = lone.Open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    ShowPage(dialog, 3);
    auto* box = Control<QComboBox>(dialog, "AddressListCB");
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(1), QString("two:8000/x"));
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QString("old:80"));
    c.act(box);
    Click(dialog, "SaveBtn");
    QVERIFY2(!dialog.isVisible(), c.what);
    QVERIFY2(::Settings.RadioAddress.Get() == c.stored, c.what);
    QCOMPARE(Entry(lone.File(), "Radio Address"), "Radio Address=" + c.stored);
  }
}

void SettingsDialogTest::AnUnwritableSettingsFileIsReported() {
  ProgramFixture f(SettingsText({{"Max Recents", "10"}}, "", "one:80|two:80|three:80|four:80|five:80|six:80|"));
  f.desktop.volume = RoomyVolume();
  TMainFRM& main = f.Main();
  const std::string file = ReadTestFile(f.home / "System/settings.ini");
  // The new file is written beside the old one first; here it cannot be.
  fs::create_directories(f.home / "System/settings.ini.tmp/inside");
  const int interval = Control<QTimer>(main, "MoveTimer")->interval();
  const std::vector<std::string> addresses = main.AddressItems();
  QCOMPARE(addresses.size(), size_t(6));

  std::unique_ptr<TSettingsFRM> opened = main.CreateSettingsDialog();
  TSettingsFRM& dialog = *opened;
  dialog.show();
  Control<QSpinBox>(dialog, "ScrollerSpeedSpin")->setValue(interval + 100);
  Control<QSpinBox>(dialog, "SpinEdit1")->setValue(5);
  Click(dialog, "SaveBtn");
  QCOMPARE(f.desktop.messages, std::vector<QString>{Text("Unable to write to " + f.home / "System/settings.ini")});
  QVERIFY(dialog.isVisible());
  QCOMPARE(ReadTestFile(f.home / "System/settings.ini"), file);
  // Not taken over, not applied, and the recent addresses are all there.
  QCOMPARE(int(::Settings.TextSpeed), interval);
  QCOMPARE(int(::Settings.MaxRecents), 10);
  QCOMPARE(Control<QTimer>(main, "MoveTimer")->interval(), interval);
  QCOMPARE(main.AddressItems(), addresses);
  QCOMPARE(AddressList.size(), size_t(7));

  fs::remove_all(f.home / "System/settings.ini.tmp");
  Click(dialog, "SaveBtn");
  QVERIFY(!dialog.isVisible());
  QCOMPARE(Control<QTimer>(main, "MoveTimer")->interval(), interval + 100);
  QCOMPARE(main.AddressItems().size(), size_t(5));
}

void SettingsDialogTest::DriveViewAndLowSpaceWarning() {
  LoneDialog lone(SettingsText());
  lone.desktop.volume = VolumeInfo{"/mnt/stick", 4 * kGiB, 900000000};
  const QString warning =
      "WARNING!\r\n\r\nThe free space on /mnt/stick drive is less than 1GB!\r\nFree space: 858.31 MBytes";
  for (size_t opening = 1; opening <= 2; ++opening) {
    TSettingsFRM& dialog = lone.Open();
    // On every opening while space is short.
    QCOMPARE(lone.desktop.messages, std::vector<QString>(opening, warning));
    QCOMPARE(Control<QLabel>(dialog, "DriveLbl")->text(), QString("/mnt/stick"));
    QCOMPARE(Control<QLabel>(dialog, "TotalSizeLbl")->text(), QString("4.00 GBytes"));
    QCOMPARE(Control<QLabel>(dialog, "FreeSizeLbl")->text(), QString("858.31 MBytes"));
    QPieSeries* pie = Pie(dialog);
    QCOMPARE(pie->count(), 2);
    QCOMPARE(pie->slices()[0]->value(), 79.0);
    QCOMPARE(pie->slices()[0]->color(), QColor("#0000FF"));
    QCOMPARE(pie->slices()[0]->label(), QString());
    QCOMPARE(pie->slices()[1]->value(), 21.0);
    QCOMPARE(pie->slices()[1]->color(), QColor("#FF00FF"));
    QCOMPARE(pie->slices()[1]->label(), QString("Free Space"));
  }

  TSettingsFRM& dialog = lone.Open();
  QCOMPARE(lone.desktop.messages.size(), size_t(3));
  // A folder that is not there: the view stays as it was, without a warning.
  lone.desktop.volume = std::optional<VolumeInfo>();
  lone.desktop.pickedFolder = "/nowhere/at/all";
  Click(dialog, "BrowseBtn");
  QCOMPARE(::Settings.DestinationFolder.Get(), std::string("/nowhere/at/all"));
  QCOMPARE(lone.desktop.messages.size(), size_t(3));
  QCOMPARE(Control<QLabel>(dialog, "DriveLbl")->text(), QString("/mnt/stick"));
  QCOMPARE(Control<QLabel>(dialog, "FreeSizeLbl")->text(), QString("858.31 MBytes"));
  QCOMPARE(Pie(dialog)->count(), 2);
  // Enough room: no warning.
  lone.desktop.volume = VolumeInfo{"/", 8 * kGiB, 2 * kGiB};
  Click(dialog, "BrowseBtn");
  QCOMPARE(lone.desktop.messages.size(), size_t(3));
  QCOMPARE(Pie(dialog)->slices()[1]->value(), 25.0);
  // A volume without a size: an empty pie.
  lone.desktop.volume = VolumeInfo{"/proc", 0, 0};
  Click(dialog, "BrowseBtn");
  QCOMPARE(Pie(dialog)->count(), 0);
  QCOMPARE(Control<QLabel>(dialog, "TotalSizeLbl")->text(), QString("0 Byte"));
}

void SettingsDialogTest::Keyboard() {
  LoneDialog lone(SettingsText());
  const std::string file = lone.File();
  {
    TSettingsFRM& dialog = lone.Open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The design's size at least, and room for every control.
    QVERIFY(dialog.minimumWidth() >= 489 && dialog.minimumHeight() >= 375);
    QCOMPARE(dialog.minimumSize().expandedTo(dialog.minimumSizeHint()), dialog.minimumSize());
    // Every control that takes the focus has a name for screen readers.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
      if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&dialog) ||
          (qobject_cast<QLineEdit*>(widget) && qobject_cast<QComboBox*>(widget->parentWidget())))
        continue;
      if (widget->parentWidget() && qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
               qPrintable(widget->objectName() + " " + widget->metaObject()->className() + " in " +
                          (widget->parentWidget() ? widget->parentWidget()->objectName() : QString())));
    }
    Control<QWidget>(dialog, "TreeView1")->setFocus();
    QStringList order;
    for (int i = 0; i < 13; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      while (focus && (focus->objectName().isEmpty() || focus->objectName().startsWith("qt_")))
        focus = focus->parentWidget();
      order << (focus ? focus->objectName() : QString());
    }
    QCOMPARE(order, QStringList({"Edit1", "BrowseBtn", "LanguageCB", "SpinEdit1", "BrowserRefreshSpin",
                                 "ScrollerSpeedSpin", "ScrollerWaitTimeSpin", "TrayIconBar", "UseWinampEmulation",
                                 "ReconnectCB", "NotifyEndCB", "SaveBtn", "TreeView1"}));
    // Escape closes without saving.
    Control<QSpinBox>(dialog, "ScrollerSpeedSpin")->setValue(300);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(lone.File(), file);
    QCOMPARE(int(::Settings.TextSpeed), 50);
  }
  // Enter saves, also from a number box, whose typed value counts.
  TSettingsFRM& dialog = lone.Open();
  QVERIFY(QTest::qWaitForWindowActive(&dialog));
  auto* speed = Control<QSpinBox>(dialog, "ScrollerSpeedSpin");
  speed->setFocus();
  speed->selectAll();
  QTest::keyClicks(speed, "120");
  QTest::keyClick(speed, Qt::Key_Return);
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(int(::Settings.TextSpeed), 120);
  QCOMPARE(Entry(lone.File(), "Text Speed"), std::string("Text Speed=120"));
}

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"

#include "SettingsForm.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <algorithm>

#include "Desktop.h"
#include "DrivePie.h"
#include "LanguageBinding.h"
#include "Look.h"
#include "config/IniFile.h"
#include "config/LanguageFile.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/Lang.h"
#include "config/SettingsRanges.h"
#include "discovery/RadioBrowserServers.h"
#include "display/DriveView.h"
#include "display/SettingsChoices.h"
#include "text/TextUtil.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Bytes(const QString& text) { return text.toStdString(); }

constexpr int kClientWidth = 489;
constexpr int kClientHeight = 375;
constexpr int kNumberBoxWidth = 72;

constexpr const char* kInvalidLanguage = "You must select a valid language from the list!";

// The program's style sheet and the dialog's own parts: the drive view's
// white panel with dark texts and its two swatches, message boxes that stay
// readable over the program's white label text, and the number boxes' step
// buttons (NumberBox draws their arrows).
QString StyleSheet() {
  return look::StyleSheet() + QStringLiteral(R"(
QFrame#Panel1 { background: #FFFFFF; border: 1px solid #3D4B59; border-radius: 3px; }
QFrame#Panel1 QLabel { color: #17222D; }
QFrame#Panel3 { background: #0000FF; border: none; }
QFrame#Panel4 { background: #FF00FF; border: none; }
QMessageBox QLabel { color: #17222D; }
QSpinBox { padding-right: 17px; }
QSpinBox::up-button, QSpinBox::down-button {
  subcontrol-origin: border; width: 16px; border-left: 1px solid #3D4B59; background: #DCE6EE;
}
QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 3px; }
QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 3px; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #FFFFFF; }
QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background: #A8C4DA; }
)");
}

QLabel* Label(const QString& objectName, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  return label;
}

QCheckBox* CheckBox(const QString& objectName, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(objectName);
  return box;
}

QRadioButton* Radio(const QString& objectName, const QString& text, QWidget* parent) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(objectName);
  return button;
}

QGroupBox* Group(const QString& objectName, const QString& title, QWidget* parent) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(objectName);
  return group;
}

NumberBox* Number(const QString& objectName, SettingRange range, QWidget* parent,
                  const QString& accessibleName = QString()) {
  auto* box = new NumberBox(objectName, range.minimum, range.maximum, parent);
  box->setFixedWidth(kNumberBoxWidth);
  if (!accessibleName.isEmpty()) box->setAccessibleName(accessibleName);
  return box;
}

QFrame* Swatch(const QString& objectName, QWidget* parent) {
  auto* swatch = new QFrame(parent);
  swatch->setObjectName(objectName);
  swatch->setFixedSize(10, 10);
  return swatch;
}

// A page of the page control: its group filling it.
QWidget* Page(QGroupBox* group) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(group);
  return page;
}

// Three number boxes in a row with their separators, as a date or a time.
QHBoxLayout* Triple(NumberBox* first, const char* separator, NumberBox* second, NumberBox* third, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(first);
  row->addWidget(new QLabel(separator, parent));
  row->addWidget(second);
  row->addWidget(new QLabel(separator, parent));
  row->addWidget(third);
  row->addStretch(1);
  return row;
}

}  // namespace

TSettingsFRM::TSettingsFRM(QWidget* parent, const QList<QIcon>& trayIcons, std::vector<std::string> addresses)
    : QDialog(parent), trayIcons_(trayIcons), addresses_(std::move(addresses)) {
  setObjectName("TSettingsFRM");
  BuildControls();
  BindSettings();
  FormCreate();
}

void TSettingsFRM::BindSettings() {
  using B = SettingBinding;
  constexpr int32_t kMillisecondsPerSecond = 1000;
  constexpr int32_t kMillisecondsPerMinute = 60000;
  bindings_ = {
      B::Check(CreateCueCB, &TSettings::CreateCUE),
      B::Check(UseWinampEmulation, &TSettings::WinampEmulation),
      B::Check(ReconnectCB, &TSettings::Reconnect),
      B::Check(NotifyEndCB, &TSettings::NotifyRecordingEnd),
      B::Count(MaxRecentsSpin, &TSettings::MaxRecents),
      B::Count(ScrollerSpeedSpin, &TSettings::TextSpeed),
      B::Count(ScrollerWaitTimeSpin, &TSettings::ScrollerWait, kMillisecondsPerSecond),
      B::Count(BrowserRefreshSpin, &TSettings::BrowserRefresh, kMillisecondsPerMinute),
      B::Check(CreateSonglistCB, &TSettings::CreateSonglist),
      B::Check(SplitStreamCB, &TSettings::SplitFiles),
      B::Check(DeleteIncompleteFileCB, &TSettings::DeleteIncomplete),
      B::Check(WriteID3TagCB, &TSettings::WriteID3Tag),
      B::Check(UseScedulderCB, &TSettings::UseScheduler),
      B::Check(DaylyCB, &TSettings::DailyRecord),
      B::Count(StartYearSpin, &TSettings::StartYear),
      B::Count(StartMonthSpin, &TSettings::StartMonth),
      B::Count(StartDaySpin, &TSettings::StartDay),
      B::Count(StartHourSpin, &TSettings::StartHour),
      B::Count(StartMinuteSpin, &TSettings::StartMinute),
      B::Count(StartSecondSpin, &TSettings::StartSecond),
      B::Count(LengthHourSpin, &TSettings::LengthHour),
      B::Count(LengthMinuteSpin, &TSettings::LengthMinute),
      B::Count(LengthSecondSpin, &TSettings::LengthSecond),
      B::Check(PlaylistCB, &TSettings::CreatePlaylist),
      B::Check(SetFolderIconCB, &TSettings::UseFolderIcon),
      B::Choice(PLSRB, M3URB, &TSettings::PlaylistPLS),
      // The format buttons write the setting as they are checked.
      B::Choice(HTMLFormatRB, TextFormatRB, &TSettings::SonglistHTML, true),
      B::Check(SplitToNewFolderCB, &TSettings::NewFolder),
      B::Choice(FolderNameFromStreamRB, FolderNameFromDTRB, &TSettings::FolderFromStreamName),
      B::Position(TrayIconBar, &TSettings::TrayIconIndex),
      B::Text(RadioBrowserServerEdit, &TSettings::RadioBrowserServer),
      B::Check(CountStationClicksCB, &TSettings::CountStationClicks),
      B::Check(HideBrokenStationsCB, &TSettings::HideBrokenStations),
  };
}

void TSettingsFRM::BuildControls() {
  setWindowTitle("Settings");
  look::Apply(this);
  setStyleSheet(StyleSheet());

  PageTree = new QTreeWidget(this);
  PageTree->setObjectName("TreeView1");
  PageTree->setAccessibleName("Pages");
  PageTree->setHeaderHidden(true);
  PageTree->setRootIsDecorated(false);
  PageTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PageTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  PageTree->setSelectionMode(QAbstractItemView::SingleSelection);
  PageTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const char* page : {"Main Settings", "Songlist and Playlist", "Files and Folders", "Schedulder", "Radio Browser"})
    new QTreeWidgetItem(PageTree, QStringList{page});
  // The chosen page stays marked while another control has the focus.
  QPalette treePalette = PageTree->palette();
  treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                       treePalette.color(QPalette::Active, QPalette::Highlight));
  treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       treePalette.color(QPalette::Active, QPalette::HighlightedText));
  PageTree->setPalette(treePalette);

  SaveBtn = new FlatButton("SaveBtn", FlatButton::Kind::Accent, this);
  SaveBtn->setText("Save");
  SaveBtn->setMinimumHeight(28);
  SaveBtn->setDefault(true);

  PG = new QStackedWidget(this);
  PG->setObjectName("PG");
  PG->addWidget(BuildMainPage());
  PG->addWidget(BuildSonglistPage());
  PG->addWidget(BuildFilesPage());
  PG->addWidget(BuildSchedulerPage());
  PG->addWidget(BuildRadioBrowserPage());

  auto* left = new QVBoxLayout;
  left->addWidget(PageTree, 1);
  left->addWidget(SaveBtn);
  auto* content = new QHBoxLayout;
  content->setSpacing(8);
  content->addLayout(left);
  content->addWidget(PG, 1);
  // The design's size at least, more where the system font and the texts need
  // it: the struts hold the one, the constraint the other, also when a text
  // grows later.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->addStrut(kClientWidth - 16);
  content->addStrut(kClientHeight - 16);
  root->addLayout(content);
  root->setSizeConstraint(QLayout::SetMinimumSize);

  connect(PageTree, &QTreeWidget::currentItemChanged, this, &TSettingsFRM::TreeView1Change);
  connect(SaveBtn, &QPushButton::clicked, this, &TSettingsFRM::SaveBtnClick);
  connect(BrowseBtn, &QPushButton::clicked, this, &TSettingsFRM::BrowseBtnClick);
  // A check box's handler runs whenever its state changes, also in code.
  connect(CreateCueCB, &QCheckBox::toggled, this, &TSettingsFRM::CreateCueCBClick);
  connect(SplitStreamCB, &QCheckBox::toggled, this, &TSettingsFRM::SplitStreamCBClick);
  connect(CreateSonglistCB, &QCheckBox::toggled, this, &TSettingsFRM::CreateSonglistCBClick);
  connect(TextFormatRB, &QRadioButton::toggled, this, [this](bool on) {
    if (on) TextFormatRBClick();
  });
  connect(HTMLFormatRB, &QRadioButton::toggled, this, [this](bool on) {
    if (on) HTMLFormatRBClick();
  });
  connect(TrayIconBar, &QSlider::valueChanged, this, &TSettingsFRM::TrayIconBarChange);
  SetTabOrder();
}

QWidget* TSettingsFRM::BuildMainPage() {
  MainSettingsGB = Group("MainSettingsGB", "Main settings", this);
  QWidget* g = MainSettingsGB;

  SavePathLbl = Label("SavePathLbl", "Save Path:", g);
  SavePathEdit = new QLineEdit(g);
  SavePathEdit->setObjectName("Edit1");
  SavePathLbl->setBuddy(SavePathEdit);
  BrowseBtn = new FlatButton("BrowseBtn", FlatButton::Kind::Normal, g);
  BrowseBtn->setText("Browse");
  BrowseBtn->setMinimumSize(72, 24);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(SavePathLbl);
  pathRow->addWidget(SavePathEdit, 1);
  pathRow->addWidget(BrowseBtn);

  // The drive view.
  DrivePanel = new QFrame(g);
  DrivePanel->setObjectName("Panel1");
  CurrentDriveLbl = Label("CurrentDriveLbl", "Current Drive:", DrivePanel);
  // Until a volume is known, the view shows no figures.
  DriveLbl = new ElidingLabel("DriveLbl", "-", DrivePanel);
  TotalSpaceLbl = Label("TotalSpaceLbl", "Total Space:", DrivePanel);
  TotalSizeLbl = Label("TotalSizeLbl", "-", DrivePanel);
  TotalSwatch = Swatch("Panel3", DrivePanel);
  FreeSpaceLbl = Label("FreeSpaceLbl", "Free Space:", DrivePanel);
  FreeSizeLbl = Label("FreeSizeLbl", "-", DrivePanel);
  FreeSwatch = Swatch("Panel4", DrivePanel);
  DriveChart = CreateDrivePie(DrivePanel, "Chart1", "Series1");
  DriveChart->setMinimumSize(160, 66);
  CurrentDriveLbl->setBuddy(DriveLbl);
  TotalSpaceLbl->setBuddy(TotalSizeLbl);
  FreeSpaceLbl->setBuddy(FreeSizeLbl);
  auto* drive = new QGridLayout(DrivePanel);
  drive->setContentsMargins(8, 4, 4, 4);
  drive->setHorizontalSpacing(6);
  drive->setVerticalSpacing(2);
  // The three lines centred beside the pie.
  drive->addWidget(CurrentDriveLbl, 1, 1);
  drive->addWidget(DriveLbl, 1, 2);
  drive->addWidget(TotalSwatch, 2, 0);
  drive->addWidget(TotalSpaceLbl, 2, 1);
  drive->addWidget(TotalSizeLbl, 2, 2);
  drive->addWidget(FreeSwatch, 3, 0);
  drive->addWidget(FreeSpaceLbl, 3, 1);
  drive->addWidget(FreeSizeLbl, 3, 2);
  drive->addWidget(DriveChart, 0, 3, 5, 1);
  drive->setRowStretch(0, 1);
  drive->setRowStretch(4, 1);
  drive->setColumnStretch(2, 1);

  LanguageLbl = Label("LanguageLbl", "Language:", g);
  LanguageCB = new QComboBox(g);
  LanguageCB->setObjectName("LanguageCB");
  LanguageCB->setEditable(true);
  LanguageCB->setInsertPolicy(QComboBox::NoInsert);
  LanguageCB->lineEdit()->setPlaceholderText("Select a language");
  LanguageLbl->setBuddy(LanguageCB);
  ForgetChoiceWhenEdited(LanguageCB);

  MaxRecentsLbl = Label("MaxRecentsLbl", "Maximum recents in the address list:", g);
  MaxRecentsSpin = Number("SpinEdit1", kMaxRecentsRange, g);
  ShoutCastBrowserRefreshLbl = Label("ShoutCastBrowserRefreshLbl", "ShoutCast Browser Refresh time:", g);
  BrowserRefreshSpin = Number("BrowserRefreshSpin", kBrowserRefreshMinutesRange, g);
  MinutesLbl = Label("MinutesLbl", "minutes", g);
  ScrollSpeedLbl = Label("ScrollSpeedLbl", "Scrolled text speed:", g);
  ScrollerSpeedSpin = Number("ScrollerSpeedSpin", kTextSpeedRange, g);
  MSLbl = Label("MSLbl", "ms", g);
  ScrollWaitTimeLbl = Label("ScrollWaitTimeLbl", "Scroller Waiting time:", g);
  ScrollerWaitTimeSpin = Number("ScrollerWaitTimeSpin", kScrollerWaitSecondsRange, g);
  SecondsLbl = Label("SecondsLbl", "seconds", g);
  MaxRecentsLbl->setBuddy(MaxRecentsSpin);
  ShoutCastBrowserRefreshLbl->setBuddy(BrowserRefreshSpin);
  ScrollSpeedLbl->setBuddy(ScrollerSpeedSpin);
  ScrollWaitTimeLbl->setBuddy(ScrollerWaitTimeSpin);

  auto* numbers = new QGridLayout;
  numbers->setVerticalSpacing(4);
  numbers->addWidget(LanguageLbl, 0, 0);
  numbers->addWidget(LanguageCB, 0, 1, 1, 2);
  numbers->addWidget(MaxRecentsLbl, 1, 0);
  numbers->addWidget(MaxRecentsSpin, 1, 1);
  numbers->addWidget(ShoutCastBrowserRefreshLbl, 2, 0);
  numbers->addWidget(BrowserRefreshSpin, 2, 1);
  numbers->addWidget(MinutesLbl, 2, 2);
  numbers->addWidget(ScrollSpeedLbl, 3, 0);
  numbers->addWidget(ScrollerSpeedSpin, 3, 1);
  numbers->addWidget(MSLbl, 3, 2);
  numbers->addWidget(ScrollWaitTimeLbl, 4, 0);
  numbers->addWidget(ScrollerWaitTimeSpin, 4, 1);
  numbers->addWidget(SecondsLbl, 4, 2);
  numbers->setColumnStretch(2, 1);

  SystemTrayGB = Group("SystemTrayGB", "System Tray Icon", g);
  TrayIconBar = new QSlider(Qt::Horizontal, SystemTrayGB);
  TrayIconBar->setObjectName("TrayIconBar");
  TrayIconBar->setPageStep(1);
  TrayIconBar->setTickPosition(QSlider::TicksBelow);
  TrayIconBar->setTickInterval(1);
  TrayIconBar->setMinimumWidth(90);
  TrayIconPreview = new QLabel(SystemTrayGB);
  TrayIconPreview->setObjectName("TrayIconPreview");
  TrayIconPreview->setFixedSize(32, 32);
  TrayIconPreview->setAccessibleName("Tray icon preview");
  auto* tray = new QHBoxLayout(SystemTrayGB);
  tray->setContentsMargins(8, 2, 8, 6);
  tray->addWidget(TrayIconBar, 1);
  tray->addWidget(TrayIconPreview);

  UseWinampEmulation = CheckBox("UseWinampEmulation", "Use Winamp Emulation", g);
  UseWinampEmulation->setToolTip("The servers can see the Airwavebottler like a Winamp");
  // Not among the original options: recording again after the network
  // ended a recording, off unless chosen.
  ReconnectCB = CheckBox("ReconnectCB", "Reconnect after a dropped connection", g);
  ReconnectCB->setToolTip("When the connection drops, record again from the same station into the same files");
  NotifyEndCB = CheckBox("NotifyEndCB", "Notify when a recording ends by itself", g);
  NotifyEndCB->setToolTip("A desktop notification when a failure, a full disk or the scheduler ends a recording");
  auto* checks = new QVBoxLayout;
  checks->addWidget(UseWinampEmulation);
  checks->addWidget(ReconnectCB);
  checks->addWidget(NotifyEndCB);
  checks->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(SystemTrayGB, 1);
  bottom->addLayout(checks, 1);

  auto* layout = new QVBoxLayout(MainSettingsGB);
  layout->setSpacing(6);
  layout->addLayout(pathRow);
  layout->addWidget(DrivePanel);
  layout->addLayout(numbers);
  layout->addLayout(bottom);
  layout->addStretch(1);
  return Page(MainSettingsGB);
}

QWidget* TSettingsFRM::BuildSonglistPage() {
  auto* page = new QWidget;
  SonglistCB = Group("SonglistCB", "Songlist", page);
  CreateSonglistCB = CheckBox("CreateSonglistCB", "Create Songlist file", SonglistCB);
  CreateSonglistCB->setToolTip("Songlist for the files");
  HTMLFormatRB = Radio("HTMLFormatRB", "HTML Format", SonglistCB);
  TextFormatRB = Radio("TextFormatRB", "Text Format", SonglistCB);
  // Until a song list is wanted, its format cannot be chosen.
  HTMLFormatRB->setEnabled(false);
  TextFormatRB->setEnabled(false);
  auto* songs = new QVBoxLayout(SonglistCB);
  songs->addWidget(CreateSonglistCB);
  songs->addWidget(HTMLFormatRB);
  songs->addWidget(TextFormatRB);

  PlaylistGB = Group("PlaylistGB", "Playlist", page);
  PlaylistCB = CheckBox("PlaylistCB", "Create Playlist file", PlaylistGB);
  PLSRB = Radio("PLSRB", "PLS list", PlaylistGB);
  M3URB = Radio("M3URB", "M3U list", PlaylistGB);
  auto* playlist = new QVBoxLayout(PlaylistGB);
  playlist->addWidget(PlaylistCB);
  playlist->addWidget(PLSRB);
  playlist->addWidget(M3URB);

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SonglistCB);
  layout->addWidget(PlaylistGB);
  layout->addStretch(1);
  return page;
}

QWidget* TSettingsFRM::BuildFilesPage() {
  FileSettingsGB = Group("FileSettingsGB", "File settings", this);
  CreateCueCB = CheckBox("CreateCueCB", "Create CUE Files", FileSettingsGB);
  SplitStreamCB = CheckBox("SplitStreamCB", "Split Stream to files", FileSettingsGB);
  SplitSettingsGB = Group("SplitSettingsGB", "Split settings", FileSettingsGB);
  SplitToNewFolderCB = CheckBox("SplitToNewFolderCB", "Split to new folder", SplitSettingsGB);
  WriteID3TagCB = CheckBox("WriteID3TagCB", "Write ID3 TAG v1", SplitSettingsGB);
  DeleteIncompleteFileCB = CheckBox("DeleteIncompleteFileCB", "Delete incomplete file", SplitSettingsGB);
  SetFolderIconCB = CheckBox("SetFolderIconCB", "Set Airwavebottler icon to folder icon", SplitSettingsGB);
  auto* folderNames = new QWidget(SplitSettingsGB);
  folderNames->setObjectName("Panel2");
  FolderNameFromStreamRB = Radio("FolderNameFromStreamRB", "Folder name from the stream name", folderNames);
  FolderNameFromDTRB = Radio("FolderNameFromDTRB", "Folder name from the date and time", folderNames);
  auto* names = new QVBoxLayout(folderNames);
  names->setContentsMargins(0, 0, 0, 0);
  names->addWidget(FolderNameFromStreamRB);
  names->addWidget(FolderNameFromDTRB);

  auto* split = new QVBoxLayout(SplitSettingsGB);
  split->addWidget(SplitToNewFolderCB);
  split->addWidget(WriteID3TagCB);
  split->addWidget(DeleteIncompleteFileCB);
  split->addWidget(SetFolderIconCB);
  split->addWidget(folderNames);

  auto* layout = new QVBoxLayout(FileSettingsGB);
  layout->addWidget(CreateCueCB);
  layout->addWidget(SplitStreamCB);
  layout->addWidget(SplitSettingsGB);
  layout->addStretch(1);
  return Page(FileSettingsGB);
}

QWidget* TSettingsFRM::BuildSchedulerPage() {
  SchedulderCB = Group("SchedulderCB", "Schedulder", this);
  QWidget* g = SchedulderCB;
  UseScedulderCB = CheckBox("UseScedulderCB", "Use Scheduled recording", g);
  DaylyCB = CheckBox("DaylyCB", "Use it every days", g);

  StartDateLbl = Label("StartDateLbl", "Start Date:", g);
  StartYearSpin = Number("SpinEdit2", kStartYearRange, g);
  StartMonthSpin = Number("SpinEdit3", kMonthRange, g, "Start month");
  StartDaySpin = Number("SpinEdit4", kDayRange, g, "Start day");
  StartTimeLbl = Label("StartTimeLbl", "Start Time:", g);
  StartHourSpin = Number("SpinEdit5", kStartHourRange, g);
  StartMinuteSpin = Number("SpinEdit6", kMinuteRange, g, "Start minute");
  StartSecondSpin = Number("SpinEdit7", kSecondRange, g, "Start second");
  RecordLengthLbl = Label("RecordLengthLbl", "Length:", g);
  LengthHourSpin = Number("SpinEdit8", kLengthHourRange, g);
  LengthMinuteSpin = Number("SpinEdit9", kMinuteRange, g, "Length minutes");
  LengthSecondSpin = Number("SpinEdit10", kSecondRange, g, "Length seconds");
  StartDateLbl->setBuddy(StartYearSpin);
  StartTimeLbl->setBuddy(StartHourSpin);
  RecordLengthLbl->setBuddy(LengthHourSpin);

  RadioAddressLbl = Label("RadioAddressLbl", "Radio address:", g);
  AddressListCB = new QComboBox(g);
  AddressListCB->setObjectName("AddressListCB");
  AddressListCB->setEditable(true);
  AddressListCB->setInsertPolicy(QComboBox::NoInsert);
  AddressListCB->lineEdit()->setPlaceholderText("Please select an address");
  RadioAddressLbl->setBuddy(AddressListCB);
  ForgetChoiceWhenEdited(AddressListCB);

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(6);
  grid->addWidget(StartDateLbl, 0, 0);
  grid->addLayout(Triple(StartYearSpin, "-", StartMonthSpin, StartDaySpin, g), 0, 1);
  grid->addWidget(StartTimeLbl, 1, 0);
  grid->addLayout(Triple(StartHourSpin, ":", StartMinuteSpin, StartSecondSpin, g), 1, 1);
  grid->addWidget(RecordLengthLbl, 2, 0);
  grid->addLayout(Triple(LengthHourSpin, ":", LengthMinuteSpin, LengthSecondSpin, g), 2, 1);
  grid->addWidget(RadioAddressLbl, 3, 0);
  grid->addWidget(AddressListCB, 3, 1);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(SchedulderCB);
  layout->addWidget(UseScedulderCB);
  layout->addWidget(DaylyCB);
  layout->addSpacing(6);
  layout->addLayout(grid);
  layout->addStretch(1);
  return Page(SchedulderCB);
}

QWidget* TSettingsFRM::BuildRadioBrowserPage() {
  RadioBrowserGB = Group("RadioBrowserGB", "Radio Browser", this);
  QWidget* g = RadioBrowserGB;
  RadioBrowserServerLbl = Label("RadioBrowserServerLbl", "Server:", g);
  RadioBrowserServerEdit = new QLineEdit(g);
  RadioBrowserServerEdit->setObjectName("RadioBrowserServerEdit");
  RadioBrowserServerEdit->setToolTip(
      "Empty: the servers of the directory's own list. Else HOST or HOST:PORT of a mirror.");
  RadioBrowserServerLbl->setBuddy(RadioBrowserServerEdit);
  CountStationClicksCB = CheckBox("CountStationClicksCB", "Count a click for each station recorded", g);
  HideBrokenStationsCB = CheckBox("HideBrokenStationsCB", "Hide stations whose last check failed", g);

  auto* server = new QHBoxLayout;
  server->addWidget(RadioBrowserServerLbl);
  server->addWidget(RadioBrowserServerEdit, 1);
  auto* layout = new QVBoxLayout(RadioBrowserGB);
  layout->addLayout(server);
  layout->addWidget(CountStationClicksCB);
  layout->addWidget(HideBrokenStationsCB);
  layout->addStretch(1);
  return Page(RadioBrowserGB);
}

void TSettingsFRM::SetTabOrder() {
  QWidget* order[] = {PageTree,
                      SavePathEdit,
                      BrowseBtn,
                      LanguageCB,
                      MaxRecentsSpin,
                      BrowserRefreshSpin,
                      ScrollerSpeedSpin,
                      ScrollerWaitTimeSpin,
                      TrayIconBar,
                      UseWinampEmulation,
                      ReconnectCB,
                      NotifyEndCB,
                      CreateSonglistCB,
                      HTMLFormatRB,
                      TextFormatRB,
                      PlaylistCB,
                      PLSRB,
                      M3URB,
                      CreateCueCB,
                      SplitStreamCB,
                      SplitToNewFolderCB,
                      WriteID3TagCB,
                      DeleteIncompleteFileCB,
                      SetFolderIconCB,
                      FolderNameFromStreamRB,
                      FolderNameFromDTRB,
                      UseScedulderCB,
                      DaylyCB,
                      StartYearSpin,
                      StartMonthSpin,
                      StartDaySpin,
                      StartHourSpin,
                      StartMinuteSpin,
                      StartSecondSpin,
                      LengthHourSpin,
                      LengthMinuteSpin,
                      LengthSecondSpin,
                      AddressListCB,
                      RadioBrowserServerEdit,
                      CountStationClicksCB,
                      HideBrokenStationsCB,
                      SaveBtn};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TSettingsFRM::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  look::PaintSkin(painter, rect(), QString());
  QDialog::paintEvent(event);
}

void TSettingsFRM::FormCreate() {
  PageTree->setCurrentItem(PageTree->topLevelItem(0));
  WidgetLanguageWindow window(this);
  LoadLanguage(Settings.Language.Get() + ".lng", kSettingsSection, &window);
  FitTree();

  // Position 1 first, so that the change draws the preview for any index
  // (the binding sets the stored one).
  TrayIconBar->setRange(0, static_cast<int>(trayIcons_.size()) - 1);
  TrayIconBar->setValue(1);

  QStringList languages;
  for (const std::string& name : Explode("\r\n", ListLanguages()))
    if (!name.empty()) languages << Text(name);
  languages.sort(Qt::CaseInsensitive);
  // Filling an empty editable box chooses its first entry and shows it: no
  // entry is chosen, and the box shows the current language.
  LanguageCB->addItems(languages);
  LanguageCB->setCurrentIndex(-1);
  LanguageCB->setEditText(Text(Settings.Language.Get()));

  QStringList addresses;
  for (const std::string& address : addresses_) addresses << Text(address);
  AddressListCB->addItems(addresses);
  AddressListCB->setCurrentIndex(-1);
  AddressListCB->setEditText(Text(Trim(Settings.RadioAddress.Get())));

  SplitToNewFolderCB->setEnabled(false);
  SavePathEdit->setText(Text(Settings.DestinationFolder.Get()));

  for (const SettingBinding& binding : bindings_) binding.Load();
  if (Settings.SplitFiles) SplitToNewFolderCB->setEnabled(true);

  GetHDDSpace();
}

void TSettingsFRM::FitTree() {
  int widest = 0;
  for (int i = 0; i < PageTree->topLevelItemCount(); ++i)
    widest = std::max(widest, PageTree->fontMetrics().horizontalAdvance(PageTree->topLevelItem(i)->text(0)));
  PageTree->setFixedWidth(std::max(120, widest + 28));
}

void TSettingsFRM::CreateCueCBClick() {
  if (!CreateCueCB->isChecked()) return;
  SplitStreamCB->setChecked(false);
  for (QWidget* option : std::initializer_list<QWidget*>{SplitToNewFolderCB, DeleteIncompleteFileCB, WriteID3TagCB,
                                                          FolderNameFromStreamRB, FolderNameFromDTRB, SetFolderIconCB})
    option->setEnabled(false);
}

void TSettingsFRM::SplitStreamCBClick() {
  if (!SplitStreamCB->isChecked()) return;
  CreateCueCB->setChecked(false);
  for (QWidget* option :
       std::initializer_list<QWidget*>{SplitSettingsGB, SplitToNewFolderCB, DeleteIncompleteFileCB, WriteID3TagCB,
                                       FolderNameFromStreamRB, FolderNameFromDTRB, SetFolderIconCB})
    option->setEnabled(true);
}

void TSettingsFRM::CreateSonglistCBClick() {
  const bool on = CreateSonglistCB->isChecked();
  HTMLFormatRB->setEnabled(on);
  TextFormatRB->setEnabled(on);
}

void TSettingsFRM::TextFormatRBClick() { Settings.SonglistHTML = false; }

void TSettingsFRM::HTMLFormatRBClick() { Settings.SonglistHTML = true; }

void TSettingsFRM::TrayIconBarChange() {
  const QIcon& icon = trayIcons_[TrayIconBar->value()];
  TrayIconPreview->setPixmap(icon.pixmap(TrayIconPreview->size(), devicePixelRatioF()));
}

void TSettingsFRM::TreeView1Change() {
  if (QTreeWidgetItem* item = PageTree->currentItem()) PG->setCurrentIndex(PageTree->indexOfTopLevelItem(item));
}

void TSettingsFRM::BrowseBtnClick() {
  if (std::optional<QString> folder =
          TheDesktop().PickFolder(this, "Select a folder", Text(Settings.DestinationFolder.Get())))
    Settings.DestinationFolder = Bytes(*folder);
  SavePathEdit->setText(Text(Settings.DestinationFolder.Get()));
  GetHDDSpace();
}

void TSettingsFRM::GetHDDSpace() {
  // A folder that cannot be reached leaves the view as it was.
  const std::optional<VolumeInfo> volume = TheDesktop().Volume(Text(Settings.DestinationFolder.Get()));
  if (!volume) return;
  const DriveView view = DriveViewOf(Bytes(volume->mountPoint), volume->totalBytes, volume->freeBytes);
  if (!view.warning.empty()) TheDesktop().ShowMessage(this, Text(view.warning));
  ShowDriveShares(DriveChart, view.shares);
  DriveLbl->SetFullText(Text(view.drive));
  TotalSizeLbl->setText(Text(view.totalText));
  FreeSizeLbl->setText(Text(view.freeText));
}

void TSettingsFRM::SaveBtnClick() {
  // A recording reads the settings while it runs: it is stopped first.
  emit StopRequested();
  for (NumberBox* box : findChildren<NumberBox*>()) box->PullIn();

  // What is refused is refused before anything is taken over.
  // A directory server that no request could reach: the dialog stays open on it.
  const std::string server = Trim(Bytes(RadioBrowserServerEdit->text()));
  if (!server.empty() && !ParseApiServer(server)) {
    PageTree->setCurrentItem(PageTree->topLevelItem(PG->indexOf(RadioBrowserGB->parentWidget())));
    RadioBrowserServerEdit->setFocus();
    TheDesktop().ShowMessage(this, Text(Lang.DirectoryServerInvalid.Get()));
    return;
  }
  auto refused = [this](const std::optional<std::string>& why) {
    if (why) TheDesktop().ShowMessage(this, Text(*why));
    return why.has_value();
  };
  // The box shows the folder that is saved: a typed one must be there.
  const std::string folder = Bytes(SavePathEdit->text());
  if (folder != Settings.DestinationFolder.Get() && refused(SaveFolderRefusal(folder))) return;
  if (refused(StartDateRefusal(UseScedulderCB->isChecked(), DaylyCB->isChecked(), StartYearSpin->value(),
                               StartMonthSpin->value(), StartDaySpin->value())))
    return;

  // Put back when the language check or the file refuses them.
  const TSettings before = Settings;
  const TStringArray addressesBefore = AddressList;
  auto undo = [&] {
    Settings = before;
    AddressList = addressesBefore;
  };

  for (const SettingBinding& binding : bindings_) binding.Save();
  Settings.DestinationFolder = folder;
  std::optional<std::string> chosenAddress;
  if (AddressListCB->currentIndex() >= 0) chosenAddress = Bytes(AddressListCB->itemText(AddressListCB->currentIndex()));
  Settings.RadioAddress =
      ChosenRadioAddress(chosenAddress, Bytes(AddressListCB->currentText()), Settings.RadioAddress.Get());

  // A name typed into the box is not taken; a chosen one must be installed.
  if (LanguageCB->currentIndex() >= 0) {
    SetLanguageName(Bytes(LanguageCB->itemText(LanguageCB->currentIndex())));
    if (!LanguageInstalled(Settings.Language.Get())) {
      undo();
      TheDesktop().ShowMessage(this, kInvalidLanguage);
      return;
    }
  }

  emit AddressesKept(Settings.MaxRecents);
  try {
    SaveSettings();
  } catch (const IniWriteError& error) {
    // The old file stays as it was; the user can choose another place or try again.
    undo();
    emit AddressesRestored();
    TheDesktop().ShowMessage(this, Text(error.what()));
    return;
  }
  emit Saved();
  accept();
}

#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "AboutForm.h"
#include "DialogControls.h"
#include "Artwork.h"
#include "ConsoleLabel.h"
#include "Desktop.h"
#include "Application.h"
#include "Look.h"
#include "SettingsForm.h"
#include "StatisticsForm.h"
#include "actions/RecorderActions.h"
#include "config/AddressBook.h"
#include "config/Lang.h"
#include "config/LanguageFile.h"
#include "config/ProgramFolder.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/Version.h"
#include "display/Fade.h"
#include "display/SettingsChoices.h"
#include "display/StatusTexts.h"
#include "engine/RecordingSnapshot.h"
#include "LanguageBinding.h"
#include "text/TextUtil.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Bytes(const QString& text) { return text.toStdString(); }

// Where recordings go while no save folder is set: "Airwavebottler" in the
// user's music folder, made when it is missing; without a music folder, or
// where it cannot be made, the program's folder.
std::string DefaultSaveFolder() {
  const QString music = TheDesktop().MusicFolder();
  if (!music.isEmpty()) {
    const QString folder = music + "/Airwavebottler";
    if (QDir().mkpath(folder)) return Bytes(folder);
  }
  return ProgramFolder.Get();
}

// The window systems on which Qt makes a window translucent.
bool WindowOpacitySupported() {
  static const bool supported = QGuiApplication::platformName() == "xcb" ||
                                QGuiApplication::platformName() == "windows" ||
                                QGuiApplication::platformName() == "cocoa";
  return supported;
}

}  // namespace

TMainFRM::TMainFRM(const std::string& home) : SkinnedWindow("Airwavebottler"), TrayIconList(TrayIcons()) {
  setObjectName("TMainFRM");
  BuildControls();
  SetFrontEndRequests(this);
  FormCreate(home);
}

TMainFRM::~TMainFRM() {
  if (&TheFrontEndRequests() == this) SetFrontEndRequests(nullptr);
}

void TMainFRM::BuildControls() {
  setFixedSize(412, 180);
  setWindowTitle("Airwavebottler 0.7");
  setWindowIcon(ProgramIcon());
  // Its own task-bar button, as a main window has.
  setAttribute(Qt::WA_QuitOnClose, false);

  TitleStrip = new DragStrip("Label5", this);
  TitleStrip->setGeometry(0, 0, 352, look::kStripHeight);
  AboutBtn = new FlatButton("AboutBtn", FlatButton::Kind::About, this);
  AboutBtn->setGeometry(354, 2, 17, 16);
  MinimizeBtn = new FlatButton("MinimizeBtn", FlatButton::Kind::Minimize, this);
  MinimizeBtn->setGeometry(373, 2, 17, 16);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);
  CloseBtn->setGeometry(392, 2, 17, 16);
  // Until the language's hints arrive, the glyph buttons are named by these.
  WidgetLanguageWindow built(this);
  built.SetHint("AboutBtn", "About Airwavebottler");
  built.SetHint("MinimizeBtn", "Minimize");
  built.SetHint("CloseBtn", "Close");

  AddressLbl = new QLabel("Address:", this);
  AddressLbl->setObjectName("AddressLbl");
  AddressLbl->setGeometry(12, 26, 220, 16);
  AddressCB = new QComboBox(this);
  AddressCB->setObjectName("AddressCB");
  AddressCB->setEditable(true);
  AddressCB->setInsertPolicy(QComboBox::NoInsert);
  AddressCB->setGeometry(12, 43, 232, 24);
  AddressLbl->setBuddy(AddressCB);
  AddressCB->setAccessibleName("Address");
  // Enter in the address box starts the recording.
  connect(AddressCB->lineEdit(), &QLineEdit::returnPressed, this, &TMainFRM::BottleThisStart);
  // An entry counts as chosen only while the box shows it: an emptied box
  // records nothing.
  ForgetChoiceWhenEdited(AddressCB);

  // The status display: three label pairs on a dark panel at the upper right.
  auto pair = [this](QLabel*& caption, const char* captionName, const char* captionText, QLabel*& value,
                     const char* valueName, const char* valueText, int y) {
    caption = DisplayLabel(captionName, this, true);
    caption->setText(captionText);
    caption->setGeometry(258, y, 80, 15);
    value = DisplayLabel(valueName, this, false);
    value->setText(valueText);
    value->setGeometry(338, y, 60, 15);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A screen reader finds the value by its caption.
    caption->setBuddy(value);
  };
  pair(RipTimeLbl, "RipTimeLbl", "Rip Time:", RipTimeLabel, "RipTimeLabel", "00:00:00", 29);
  pair(StreamTypeLbl, "StreamTypeLbl", "Stream Type:", StreamTypeLabel, "StreamTypeLabel", "Unknown", 44);
  pair(BitrateLbl, "BitrateLbl", "Bitrate:", BitrateCaption, "BitrateCaption", "0Kbps", 59);

  InfoBtn = new FlatButton("InfoBtn", FlatButton::Kind::Normal, this);
  InfoBtn->setText("Info");
  InfoBtn->setGeometry(256, 80, 70, 22);
  SettingsBtn = new FlatButton("SettingsBtn", FlatButton::Kind::Normal, this);
  SettingsBtn->setText("Settings");
  SettingsBtn->setGeometry(332, 80, 70, 22);

  ConsoleMSGLabel = new ConsoleLabel("ConsoleMSGLabel", this);
  ConsoleMSGLabel->setText("Setting up GUI...");
  ConsoleMSGLabel->setFont(look::DisplayFont(12));
  ConsoleMSGLabel->setAlignment(Qt::AlignCenter);
  ConsoleMSGLabel->setGeometry(14, 109, 384, 20);
  // Of a fixed size, a new text does not ask the window to lay it out again.
  ConsoleMSGLabel->setFixedSize(ConsoleMSGLabel->size());
  // Its name is the text shown; the description tells what the line is.
  ConsoleMSGLabel->setAccessibleDescription("Console");

  StartBtn = new FlatButton("StartBtn", FlatButton::Kind::Accent, this);
  StartBtn->setText("Bottle It!");
  StopBtn = new FlatButton("StopBtn", FlatButton::Kind::Normal, this);
  StopBtn->setText("Stop");
  RipListBtn = new FlatButton("RipListBtn", FlatButton::Kind::Normal, this);
  RipListBtn->setText("Rip List");
  ShoutcastBtn = new FlatButton("ShoutcastBtn", FlatButton::Kind::Normal, this);
  ShoutcastBtn->setText("ShoutCast");
  int x = 12;
  for (FlatButton* button : {StartBtn, StopBtn, RipListBtn, ShoutcastBtn}) {
    button->setGeometry(x, 142, 91, 28);
    x += 97;
  }
  // The station search beside the other windows' buttons, as wide as its
  // caption needs.
  RadioBrowserBtn = new FlatButton("RadioBrowserBtn", FlatButton::Kind::Normal, this);
  RadioBrowserBtn->setText("Radio Browser");
  const int radioBrowserWidth = std::max(70, RadioBrowserBtn->fontMetrics().horizontalAdvance("Radio Browser") + 16);
  RadioBrowserBtn->setGeometry(InfoBtn->x() - 6 - radioBrowserWidth, 80, radioBrowserWidth, 22);

  connect(StartBtn, &QPushButton::clicked, this, &TMainFRM::BottleThisStart);
  connect(StopBtn, &QPushButton::clicked, this, &TMainFRM::DisconnectClick);
  connect(RipListBtn, &QPushButton::clicked, this, &TMainFRM::RipListShow);
  connect(ShoutcastBtn, &QPushButton::clicked, this, &TMainFRM::ShoutCastShow);
  connect(RadioBrowserBtn, &QPushButton::clicked, this, &TMainFRM::RadioBrowserShow);
  connect(InfoBtn, &QPushButton::clicked, this, &TMainFRM::InfoBtnClick);
  connect(SettingsBtn, &QPushButton::clicked, this, &TMainFRM::Button3Click);
  connect(AboutBtn, &QPushButton::clicked, this, &TMainFRM::AboutBtnClick);
  connect(MinimizeBtn, &QPushButton::clicked, this, &TMainFRM::MinimizeBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TMainFRM::CloseBtnClick);

  // Keyboard order: the address, the actions, the other windows, the chrome.
  QWidget* order[] = {AddressCB,   StartBtn, StopBtn,  RipListBtn,  ShoutcastBtn, RadioBrowserBtn,
                      InfoBtn,     SettingsBtn, AboutBtn, MinimizeBtn, CloseBtn};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  GetQuickInfoTimer = new QTimer(this);
  GetQuickInfoTimer->setObjectName("GetQuickInfoTimer");
  GetQuickInfoTimer->setInterval(1000);
  connect(GetQuickInfoTimer, &QTimer::timeout, this, &TMainFRM::GetQuickInfoTimerTimer);
  MoveTimer = new QTimer(this);
  MoveTimer->setObjectName("MoveTimer");
  MoveTimer->setInterval(250);
  connect(MoveTimer, &QTimer::timeout, this, &TMainFRM::MoveTimerTimer);
  ScrollWaitTimer = new QTimer(this);
  ScrollWaitTimer->setObjectName("ScrollWaitTimer");
  connect(ScrollWaitTimer, &QTimer::timeout, this, &TMainFRM::ScrollWaitTimerTimer);
  SchedulderTimer = new QTimer(this);
  SchedulderTimer->setObjectName("SchedulderTimer");
  SchedulderTimer->setInterval(500);
  connect(SchedulderTimer, &QTimer::timeout, this, &TMainFRM::SchedulderTimerTimer);

  Tray = new ProgramTray(this, TrayIconList);
  connect(Tray->Hide1, &QAction::triggered, this, &TMainFRM::MinimizeBtnClick);
  connect(Tray->Show1, &QAction::triggered, this, &TMainFRM::Show1Click);
  connect(Tray->Exit1, &QAction::triggered, this, &TMainFRM::Exit1Click);
  trayClick_.setSingleShot(true);
  connect(&trayClick_, &QTimer::timeout, this, &TMainFRM::TrayIcon1Click);
  connect(Tray, &ProgramTray::Clicked, this, &TMainFRM::TrayIconClicked);
  connect(Tray, &ProgramTray::DoubleClicked, this, [this] {
    trayClick_.stop();
    TrayIcon1DblClick();
  });
}

void TMainFRM::TrayIconClicked() {
  trayClick_.start(QApplication::doubleClickInterval());
}

void TMainFRM::paintEvent(QPaintEvent* event) {
  SkinnedWindow::paintEvent(event);
  QPainter painter(this);
  look::PaintDisplay(painter, QRect(252, 26, 150, 50));
  look::PaintDisplay(painter, QRect(10, 106, 392, 26));
}

void TMainFRM::FormCreate(const std::string& home) {
  LanguageError = false;
  Settings.ScheduledRun = false;
  Settings.Language = "English";
  const std::string title = "Airwavebottler " + ProgramVersion();
  Tray->SetHint(title);
  setWindowTitle(Text(title));
  SetUpProgramFolder(home);
  const bool firstStart = !QFileInfo::exists(Text(SettingsFilePath()));
  // Without a file every setting has its default: a first start begins from
  // them, and a dialog closed without Save leaves them.
  LoadSettings();
  if (firstStart) {
    // The first start: the licence, the notice, and the settings to fill.
    WidgetLanguageWindow window(this);
    LoadLanguage(Settings.Language.Get() + ".lng", kMessagesSection, &window);
    LoadLanguage(Settings.Language.Get() + ".lng", kMainFormSection, &window);
    TheDesktop().OpenUrl(QUrl::fromLocalFile(Text(ProgramFolder.Get() + "/System/License.txt")));
    TheDesktop().ShowMessage(this, Text(Lang.NoSettings.Get()));
    Button3Click();
  }
  ApplySettings();
  console_.Reset();
  GetQuickInfoTimer->start();
  StartTicking(MoveTimer);
  AddressCB->setFocus();
  // Centred on the desktop, where the window system lets a program place it.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Created fully transparent; the fade brings it in once it is shown.
  SetOpacity(0);
  StartFade(true);
}

void TMainFRM::ApplySettings() {
  Tray->ShowIcon(Settings.TrayIconIndex);
  if (Trim(Settings.DestinationFolder.Get()).empty()) Settings.DestinationFolder = DefaultSaveFolder();
  FillAddressBox(AddressBoxItems());
  MoveTimer->setInterval(Settings.TextSpeed);
  ScrollWaitTimer->setInterval(Settings.ScrollerWait);
  emit SettingsApplied();
  if (Settings.UseScheduler)
    SchedulderTimer->start();
  else
    SchedulderTimer->stop();
  if (AddressCB->count() > 0) AddressCB->setCurrentIndex(0);
  WidgetLanguageWindow window(this);
  LoadLanguage(Settings.Language.Get() + ".lng", kMainFormSection, &window);
  if (LanguageError) {
    Button3Click();
  } else {
    LoadLanguage(Settings.Language.Get() + ".lng", kMessagesSection, &window);
  }
}

void TMainFRM::FillAddressBox(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << Text(item);
  // One batch: the edit text is kept by the caller.
  AddressCB->blockSignals(true);
  AddressCB->clear();
  AddressCB->addItems(list);
  AddressCB->blockSignals(false);
}

void TMainFRM::KeepAddresses(int maxRecents) {
  TStringArray items = AddressItems();
  KeepRecents(items, AddressList, maxRecents);
  while (AddressCB->count() > static_cast<int>(items.size())) AddressCB->removeItem(AddressCB->count() - 1);
}

std::vector<std::string> TMainFRM::AddressItems() const {
  std::vector<std::string> items;
  for (int i = 0; i < AddressCB->count(); ++i) items.push_back(Bytes(AddressCB->itemText(i)));
  return items;
}

void TMainFRM::BottleThisStart() {
  const std::string selected =
      AddressCB->currentIndex() >= 0 ? Bytes(AddressCB->itemText(AddressCB->currentIndex())) : std::string();
  if (::BottleThisStart(Bytes(AddressCB->currentText()), selected) == StartResult::Started) RecordingStarted();
}

void TMainFRM::RecordingStarted() { GetQuickInfoTimer->start(); }

void TMainFRM::RefillAddressBox(const std::vector<std::string>& items, const std::string& text) {
  FillAddressBox(items);
  AddressCB->setEditText(Text(text));
}

void TMainFRM::DisconnectClick() {
  if (::DisconnectClick()) RecordingStopped();
}

void TMainFRM::RecordingStopped() {
  GetQuickInfoTimer->stop();
  Tray->SetHint(IdleTrayHint());
}

void TMainFRM::Exit1Click() {
  DisconnectClick();
  EndApplication();
}

void TMainFRM::CloseBtnClick() {
  DisconnectClick();
  StartFade(false);
}

void TMainFRM::closeEvent(QCloseEvent* event) {
  // The window stays while it fades out; the end of the fade ends the program.
  event->ignore();
  CloseBtnClick();
}

void TMainFRM::InfoBtnClick() {
  auto* statistics = new TStatisticsFRM(this);
  statistics->setAttribute(Qt::WA_DeleteOnClose);
  statistics->show();
}

void TMainFRM::Button3Click() { CreateSettingsDialog()->exec(); }

std::unique_ptr<TSettingsFRM> TMainFRM::CreateSettingsDialog() {
  auto dialog = std::make_unique<TSettingsFRM>(this, TrayIconList, AddressItems());
  connect(dialog.get(), &TSettingsFRM::StopRequested, this, &TMainFRM::DisconnectClick);
  connect(dialog.get(), &TSettingsFRM::AddressesKept, this, &TMainFRM::KeepAddresses);
  connect(dialog.get(), &TSettingsFRM::AddressesRestored, this,
          [this] { RefillAddressBox(AddressBoxItems(), Bytes(AddressCB->currentText())); });
  connect(dialog.get(), &TSettingsFRM::Saved, this, &TMainFRM::ApplySettings);
  return dialog;
}

void TMainFRM::AboutBtnClick() {
  TAboutFRM about(this);
  about.exec();
}

void TMainFRM::RipListShow() {
  const QRect frame = frameGeometry();
  emit RipListToggled(QPoint(frame.left() + frame.width(), frame.top()));
}

void TMainFRM::ShoutCastShow() { emit ShoutCastToggled(); }

void TMainFRM::RadioBrowserShow() { emit RadioBrowserToggled(); }

void TMainFRM::MinimizeBtnClick() {
  // Without a system tray the window could not be brought back from it: it
  // goes to the task bar instead.
  if (!TheDesktop().SystemTrayAvailable()) {
    showMinimized();
    return;
  }
  hide();
  emit WentToTray();
  Tray->OfferShow(true);
}

void TMainFRM::Show1Click() {
  if (isVisible()) {
    raise();
    activateWindow();
  } else {
    show();
  }
  Tray->OfferShow(false);
}

void TMainFRM::TrayIcon1Click() {
  if (isVisible()) {
    raise();
    activateWindow();
  }
  Tray->PopUpMenu();
}

void TMainFRM::TrayIcon1DblClick() {
  if (isVisible()) return;
  show();
  emit CameBackFromTray();
}

void TMainFRM::ComeToFront() {
  if (!isVisible()) {
    TrayIcon1DblClick();
    Tray->OfferShow(false);
  }
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void TMainFRM::GetQuickInfoTimerTimer() {
  if (std::optional<VolumeInfo> volume = TheDesktop().Volume(Text(Settings.DestinationFolder.Get())))
    if (GuardFreeSpace(Bytes(volume->mountPoint), volume->totalBytes, volume->freeBytes)) RecordingStopped();
  const RecordingSnapshot state = TakeRecordingSnapshot();
  const TDateTime now = MonotonicNow();
  if (state.IsConnected) {
    RipTimeLabel->setText(Text(RipTimeText(state, now)));
    StreamTypeLabel->setText(Text(StreamTypeText(state)));
    BitrateCaption->setText(Text(BitrateText(state)));
  }
  Tray->SetHint(TrayHint(state, now));
}

void TMainFRM::Apply(const ConsoleLine::Step& step) {
  if (step.setLabel) ConsoleMSGLabel->setText(Text(step.label));
  if (step.moveTimerOn != MoveTimer->isActive()) {
    if (step.moveTimerOn)
      StartTicking(MoveTimer);
    else
      MoveTimer->stop();
  }
  if (step.waitTimerOn) StartTicking(ScrollWaitTimer);
}

void TMainFRM::StartTicking(QTimer* timer) {
  // An interval of 0 ms means no ticks (a Qt timer of 0 ms would tick without pause).
  if (timer->interval() > 0) timer->start();
}

void TMainFRM::MoveTimerTimer() { Apply(console_.Move()); }

void TMainFRM::ScrollWaitTimerTimer() {
  ScrollWaitTimer->stop();
  Apply(console_.EndWait());
}

void TMainFRM::SchedulderTimerTimer() {
  const SchedulerTick tick = TickScheduler(SplitDateTime(Now()), [this] { GetQuickInfoTimer->start(); });
  if (tick.stoppedRecording) RecordingStopped();
  if (tick.disarm) SchedulderTimer->stop();
}

void TMainFRM::StartFade(bool fadeIn) {
  fadeIn_ = fadeIn;
  StopFade();
  FadeTimer = new QTimer(this);
  FadeTimer->setObjectName("FadeTimer");
  FadeTimer->setInterval(kFadeStepMs);
  connect(FadeTimer, &QTimer::timeout, this, &TMainFRM::Fade);
  FadeTimer->start();
}

void TMainFRM::Fade() {
  const FadeStep step = NextFadeStep(opacity_, fadeIn_);
  SetOpacity(step.opacity);
  if (!step.ended) return;
  StopFade();
  if (fadeIn_) return;
  emit FadedOut();
  EndApplication();
}

void TMainFRM::StopFade() {
  if (!FadeTimer) return;
  // Stopped first: the engine's shutdown serves events, and a tick of a
  // timer that is only marked for deletion would fade on.
  FadeTimer->stop();
  FadeTimer->deleteLater();
  FadeTimer = nullptr;
}

void TMainFRM::SetOpacity(int opacity) {
  opacity_ = opacity;
  // Elsewhere (Wayland, offscreen) Qt would warn at every step; the window
  // simply appears there, and the fade only times the end of the program.
  if (!WindowOpacitySupported()) return;
  setWindowOpacity(opacity / 255.0);
  // X11 shows a new opacity only with the next paint.
  update();
}

void TMainFRM::ShowConsoleMessage(const std::string& message) { Apply(console_.SetMessage(message)); }

void TMainFRM::SetAddressText(const std::string& address) { AddressCB->setEditText(Text(address)); }

void TMainFRM::EnableSchedulerTimer() { SchedulderTimer->start(); }

void TMainFRM::PressStart() { BottleThisStart(); }

void TMainFRM::ShowMessageBox(const std::string& text) { TheDesktop().ShowMessage(this, Text(text)); }

void TMainFRM::NoticeRecordingEnd(const RecordingEndNotice& notice) {
  if (Settings.NotifyRecordingEnd) Tray->Notify(Lang.RecordingEnded, RecordingEndNoticeText(notice));
}

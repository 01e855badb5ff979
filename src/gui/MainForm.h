#pragma once
// The main window: the address box, the start and stop buttons, the status
// display with its scrolling console line, the buttons that open the other
// windows, the scheduler's timer, the tray icon and the fade. A thin binding
// of the core: the actions, the texts and the rules live there. The
// ripped-songs and directory windows are not its own: it asks for them with
// its signals, which the program connects.

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "Chrome.h"
#include "ProgramTray.h"
#include "display/ConsoleLine.h"
#include "frontend/FrontEndRequests.h"

class TSettingsFRM;

class TMainFRM : public SkinnedWindow, public FrontEndRequests {
  Q_OBJECT
 public:
  // `home` is the --home option (empty when none). Answers the engine's
  // requests from now on, and runs FormCreate.
  explicit TMainFRM(const std::string& home);
  ~TMainFRM() override;

  // The controls, by their names in the design; a control that the design
  // names only by a number has a name of its role here and the design's as
  // its object name.
  QLabel* AddressLbl;
  QComboBox* AddressCB;
  FlatButton* StartBtn;
  FlatButton* StopBtn;
  FlatButton* RipListBtn;
  FlatButton* ShoutcastBtn;
  FlatButton* RadioBrowserBtn;
  FlatButton* InfoBtn;
  FlatButton* SettingsBtn;
  FlatButton* AboutBtn;
  FlatButton* MinimizeBtn;
  FlatButton* CloseBtn;
  DragStrip* TitleStrip;  // "Label5"
  QLabel* ConsoleMSGLabel;
  QLabel* RipTimeLbl;
  QLabel* RipTimeLabel;
  QLabel* StreamTypeLbl;
  QLabel* StreamTypeLabel;
  QLabel* BitrateLbl;
  QLabel* BitrateCaption;
  QTimer* GetQuickInfoTimer;
  QTimer* MoveTimer;
  QTimer* ScrollWaitTimer;
  QTimer* SchedulderTimer;
  QTimer* FadeTimer = nullptr;  // exists only while a fade runs
  const QList<QIcon>& TrayIconList;
  // The tray icon ("TrayIcon1") with its menu ("PopupMenu1": Hide1, Show1,
  // N1, Exit1).
  ProgramTray* Tray;

  void FormCreate(const std::string& home);
  void ApplySettings();
  // The start action (StartBtn, a playlist's resolution, a redirect).
  void BottleThisStart();
  // The stop action; ends a recording at whatever stage it is.
  void DisconnectClick();
  void Exit1Click();
  void CloseBtnClick();
  void InfoBtnClick();
  // The settings dialog, modal; also at the first start and after a
  // language that could not be loaded.
  void Button3Click();
  // A settings dialog whose requests this window carries out: Save stops the
  // recording, cuts the address box's list and applies the settings here.
  std::unique_ptr<TSettingsFRM> CreateSettingsDialog();
  void AboutBtnClick();
  void RipListShow();
  void ShoutCastShow();
  void RadioBrowserShow();
  // A recording was started from elsewhere (the station search pane): the
  // status display follows it as it follows one that StartBtn started.
  void RecordingStarted();
  void MinimizeBtnClick();
  void Show1Click();
  void TrayIcon1Click();
  void TrayIcon1DblClick();
  // Another start of the program asked for it: the window comes back from
  // the tray or the task bar, with the windows that went with it, and to
  // the front.
  void ComeToFront();
  void GetQuickInfoTimerTimer();
  void MoveTimerTimer();
  void ScrollWaitTimerTimer();
  void SchedulderTimerTimer();
  void StartFade(bool fadeIn);
  void Fade();

  // The entries of the address box's list, in order.
  std::vector<std::string> AddressItems() const;
  // The window's opacity as a byte, 0 (invisible) to 255.
  int Opacity() const { return opacity_; }
  const ConsoleLine& Console() const { return console_; }

  // What the engine asks of the windows.
  void ShowConsoleMessage(const std::string& message) override;
  void SetAddressText(const std::string& address) override;
  void RefillAddressBox(const std::vector<std::string>& items, const std::string& text) override;
  void EnableSchedulerTimer() override;
  void PressStart() override;
  void ShowMessageBox(const std::string& text) override;
  // A desktop notification through the tray, unless the settings turn it off.
  void NoticeRecordingEnd(const RecordingEndNotice& notice) override;

 signals:
  // RipListBtn: the ripped-songs window opens at `place` (beside this
  // window), or closes when it is open.
  void RipListToggled(QPoint place);
  // ShoutcastBtn: the directory window opens where it stands, or closes.
  void ShoutCastToggled();
  // RadioBrowserBtn: the station search pane opens, or closes.
  void RadioBrowserToggled();
  // The window went to the tray, or came back from it with a double-click:
  // the windows the user had opened go and come with it.
  void WentToTray();
  void CameBackFromTray();
  // The settings have been applied to this window (the directory window
  // then applies its refresh period).
  void SettingsApplied();
  // The fade-out has ended: the program ends now.
  void FadedOut();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Closed by the window system (Alt+F4, a title bar's button): as CloseBtn.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Apply(const ConsoleLine::Step& step);
  void FillAddressBox(const std::vector<std::string>& items);
  // The recent addresses and the address box keep the box's first
  // `maxRecents` entries.
  void KeepAddresses(int maxRecents);
  // The stop action stopped a running recording: the status display rests.
  void RecordingStopped();
  void SetOpacity(int opacity);
  void StopFade();
  void StartTicking(QTimer* timer);
  // The tray icon's click, once it is known not to begin a double-click.
  void TrayIconClicked();

  ConsoleLine console_;
  // A click on the tray icon waits for the double-click interval: a menu
  // opened at once would take the second click of a double-click.
  QTimer trayClick_;
  bool fadeIn_ = true;
  int opacity_ = 0;
};

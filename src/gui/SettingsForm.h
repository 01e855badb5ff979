#pragma once
// The settings dialog: every stored option, the save folder with a view of
// its volume's space, and the timed recording. Save takes the controls'
// values into Settings and writes the settings file, both or neither: a
// refusal (a typed folder that is not there, a start date that does not
// exist, a language that is not installed) or a file that cannot be written
// leaves Settings as they were. The folder picker and the song-list format
// buttons change Settings at once. Closing it any other way saves nothing. What Save asks of the rest of the program (stopping the
// recording, cutting the address box's list, applying the settings) it asks
// with its signals, in that order; the dialog knows no other window.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

#include <QIcon>
#include <QList>
#include <string>
#include <vector>

#include "Chrome.h"
#include "DialogControls.h"
#include "SettingBinding.h"

class TSettingsFRM : public QDialog {
  Q_OBJECT
 public:
  // Runs FormCreate. `trayIcons` are the icons the tray icon chooses from;
  // `addresses` the entries of the main window's address box, newest first,
  // for the timed recording's address to be chosen from.
  TSettingsFRM(QWidget* parent, const QList<QIcon>& trayIcons, std::vector<std::string> addresses);

  // The controls, by their names in the design; a control that the design
  // names only by a number has a name of its role here and the design's as
  // its object name.
  QTreeWidget* PageTree;  // "TreeView1"
  FlatButton* SaveBtn;
  QStackedWidget* PG;
  // Page 1: main settings.
  QGroupBox* MainSettingsGB;
  QLabel* SavePathLbl;
  QLineEdit* SavePathEdit;  // "Edit1"
  FlatButton* BrowseBtn;
  QFrame* DrivePanel;  // "Panel1"
  QLabel* CurrentDriveLbl;
  ElidingLabel* DriveLbl;
  QLabel* TotalSpaceLbl;
  QLabel* TotalSizeLbl;
  QFrame* TotalSwatch;  // "Panel3"
  QLabel* FreeSpaceLbl;
  QLabel* FreeSizeLbl;
  QFrame* FreeSwatch;  // "Panel4"
  QWidget* DriveChart;  // "Chart1"
  QLabel* LanguageLbl;
  QComboBox* LanguageCB;
  QLabel* MaxRecentsLbl;
  NumberBox* MaxRecentsSpin;  // "SpinEdit1"
  QLabel* ShoutCastBrowserRefreshLbl;
  NumberBox* BrowserRefreshSpin;
  QLabel* MinutesLbl;
  QLabel* ScrollSpeedLbl;
  NumberBox* ScrollerSpeedSpin;
  QLabel* MSLbl;
  QLabel* ScrollWaitTimeLbl;
  NumberBox* ScrollerWaitTimeSpin;
  QLabel* SecondsLbl;
  QGroupBox* SystemTrayGB;
  QSlider* TrayIconBar;
  QLabel* TrayIconPreview;
  QCheckBox* UseWinampEmulation;
  QCheckBox* ReconnectCB;
  QCheckBox* NotifyEndCB;
  // Page 2: song list and playlist.
  QGroupBox* SonglistCB;
  QCheckBox* CreateSonglistCB;
  QRadioButton* HTMLFormatRB;
  QRadioButton* TextFormatRB;
  QGroupBox* PlaylistGB;
  QCheckBox* PlaylistCB;
  QRadioButton* PLSRB;
  QRadioButton* M3URB;
  // Page 3: files and folders.
  QGroupBox* FileSettingsGB;
  QCheckBox* CreateCueCB;
  QCheckBox* SplitStreamCB;
  QGroupBox* SplitSettingsGB;
  QCheckBox* SplitToNewFolderCB;
  QCheckBox* WriteID3TagCB;
  QCheckBox* DeleteIncompleteFileCB;
  QCheckBox* SetFolderIconCB;
  QRadioButton* FolderNameFromStreamRB;
  QRadioButton* FolderNameFromDTRB;
  // Page 4: the timed recording.
  QGroupBox* SchedulderCB;
  QCheckBox* UseScedulderCB;
  QCheckBox* DaylyCB;
  QLabel* StartDateLbl;
  NumberBox* StartYearSpin;    // "SpinEdit2"
  NumberBox* StartMonthSpin;   // "SpinEdit3"
  NumberBox* StartDaySpin;     // "SpinEdit4"
  QLabel* StartTimeLbl;
  NumberBox* StartHourSpin;    // "SpinEdit5"
  NumberBox* StartMinuteSpin;  // "SpinEdit6"
  NumberBox* StartSecondSpin;  // "SpinEdit7"
  QLabel* RecordLengthLbl;
  NumberBox* LengthHourSpin;    // "SpinEdit8"
  NumberBox* LengthMinuteSpin;  // "SpinEdit9"
  NumberBox* LengthSecondSpin;  // "SpinEdit10"
  QLabel* RadioAddressLbl;
  QComboBox* AddressListCB;
  // Page 5: the Radio Browser directory.
  QGroupBox* RadioBrowserGB;
  QLabel* RadioBrowserServerLbl;
  QLineEdit* RadioBrowserServerEdit;
  QCheckBox* CountStationClicksCB;
  QCheckBox* HideBrokenStationsCB;

  void FormCreate();
  void SaveBtnClick();
  void BrowseBtnClick();
  void CreateCueCBClick();
  void SplitStreamCBClick();
  void CreateSonglistCBClick();
  void TextFormatRBClick();
  void HTMLFormatRBClick();
  void TrayIconBarChange();
  void TreeView1Change();
  // Shows the volume that holds the save folder.
  void GetHDDSpace();

 signals:
  // Save's requests, in its order: a running recording is to be stopped;
  // the recent addresses keep only the first `maxRecents` entries of the
  // address box (the box as it is then, which a redirect may have changed
  // while the dialog was open); the settings have been written and are to
  // be applied.
  void StopRequested();
  void AddressesKept(int maxRecents);
  void Saved();
  // The settings file could not be written: Settings and the recent
  // addresses are as they were before Save, and the address box is to show
  // them again.
  void AddressesRestored();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void BindSettings();
  QWidget* BuildMainPage();
  QWidget* BuildSonglistPage();
  QWidget* BuildFilesPage();
  QWidget* BuildSchedulerPage();
  QWidget* BuildRadioBrowserPage();
  void SetTabOrder();
  // Sizes the page tree to its texts.
  void FitTree();

  const QList<QIcon>& trayIcons_;
  std::vector<std::string> addresses_;
  // The plain controls bound to their settings, in the order in which
  // FormCreate sets them (a check box's handler runs as it is set, so the
  // order decides between CUE and split files).
  std::vector<SettingBinding> bindings_;
};

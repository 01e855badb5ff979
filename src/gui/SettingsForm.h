#pragma once
// The settings dialog: every stored option, the save folder with a view of
// its volume's space, and the timed recording. Save takes the controls'
// values into Settings, writes the settings file and applies the settings to
// the main window; the folder picker and the song-list format buttons change
// Settings at once. Closing it any other way saves nothing.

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

#include "Chrome.h"
#include "DialogControls.h"

class TMainFRM;

class TSettingsFRM : public QDialog {
  Q_OBJECT
 public:
  // Runs FormCreate; `main` is the window whose address list, tray icons and
  // settings the dialog works with.
  explicit TSettingsFRM(TMainFRM* main);

  // The controls, by their names in the design.
  QTreeWidget* TreeView1;
  FlatButton* SaveBtn;
  QStackedWidget* PG;
  // Page 1: main settings.
  QGroupBox* MainSettingsGB;
  QLabel* SavePathLbl;
  QLineEdit* Edit1;
  FlatButton* BrowseBtn;
  QFrame* Panel1;
  QLabel* CurrentDriveLbl;
  ElidingLabel* DriveLbl;
  QLabel* TotalSpaceLbl;
  QLabel* TotalSizeLbl;
  QFrame* Panel3;
  QLabel* FreeSpaceLbl;
  QLabel* FreeSizeLbl;
  QFrame* Panel4;
  QWidget* Chart1;
  QLabel* LanguageLbl;
  QComboBox* LanguageCB;
  QLabel* MaxRecentsLbl;
  NumberBox* SpinEdit1;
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
  NumberBox* SpinEdit2;
  NumberBox* SpinEdit3;
  NumberBox* SpinEdit4;
  QLabel* StartTimeLbl;
  NumberBox* SpinEdit5;
  NumberBox* SpinEdit6;
  NumberBox* SpinEdit7;
  QLabel* RecordLengthLbl;
  NumberBox* SpinEdit8;
  NumberBox* SpinEdit9;
  NumberBox* SpinEdit10;
  QLabel* RadioAddressLbl;
  QComboBox* AddressListCB;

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildMainPage();
  QWidget* BuildSonglistPage();
  QWidget* BuildFilesPage();
  QWidget* BuildSchedulerPage();
  void SetTabOrder();
  // Sizes the page tree to its texts.
  void FitTree();

  TMainFRM* main_;
};

// Creates the dialog, shows it modally and destroys it when it closes.
void RunSettingsDialog(TMainFRM* main);

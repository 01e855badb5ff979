#pragma once
// The ripped-songs window: the songs of the running recording with their
// lengths, the last one counting up while it records, refreshed once a
// second whether the window is shown or not. It exists from start-up to the
// end and is only shown and hidden, beside the main window. A double-click on
// (or Enter in) a finished song's row opens the song's file in the desktop's
// player.

#include <QTableWidget>
#include <QTimer>
#include <vector>

#include "CompanionWindow.h"
#include "display/SongGrid.h"
#include "engine/RecordingSnapshot.h"

class TSongListFRM : public CompanionWindow {
  Q_OBJECT
 public:
  TSongListFRM();

  // The controls. The design names most of them only by a number: they have
  // names of their roles here, and the design's as their object names.
  DragStrip* TitleStrip;   // "Label2"
  FlatButton* CloseBtn;
  QTableWidget* SongGrid;  // "StringGrid1"
  QTimer* GridTimer;       // "Timer1"

  void FormCreate();
  void FormShow();
  void CloseBtnClick();
  void Timer1Timer();
  // Opens the file of the song in `row`; nothing for the song still being
  // recorded or a file that is gone.
  void SongGridDblClick(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LayOut();
  void ShowRows(const std::vector<SongGridRow>& rows);

  // The state the grid was last built from.
  RecordingSnapshot shown_;
};

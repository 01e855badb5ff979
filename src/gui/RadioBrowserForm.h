#pragma once
// The station search pane: finds stations in the Radio Browser directory by
// name, country, tag, codec and bit rate, a page at a time, and hands a
// chosen station to the recorder: Enter or a double-click puts its address
// into the main window's address box, Record (or Ctrl+Enter) records it.
// The search runs on a worker of the core; the pane shows its progress,
// and a new search or Cancel drops it. A plain widget window, made at
// start-up, hidden, and shown and hidden by the main window's button.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <memory>
#include <string>

#include "CompanionWindow.h"
#include "StationIcons.h"
#include "StationTableModel.h"
#include "discovery/RadioBrowser.h"

class QAction;

class TRadioBrowserFRM : public CompanionWindow {
  Q_OBJECT
 public:
  TRadioBrowserFRM();
  ~TRadioBrowserFRM() override;

  DragStrip* TitleStrip;
  FlatButton* CloseBtn;
  QLabel* SearchLbl;
  QLineEdit* SearchEdit;
  QLabel* CountryLbl;
  QLineEdit* CountryEdit;
  QLabel* TagLbl;
  QLineEdit* TagEdit;
  QLabel* CodecLbl;
  QComboBox* CodecCB;
  QLabel* MinBitrateLbl;
  QComboBox* MinBitrateCB;
  FlatButton* SearchBtn;
  FlatButton* CancelBtn;
  QTableView* ResultsGrid;
  QLabel* StatusLbl;
  FlatButton* PrevBtn;
  FlatButton* NextBtn;
  FlatButton* UseBtn;
  FlatButton* RecordBtn;
  QAction* UseAction;
  QAction* RecordAction;

  // The stations shown.
  StationTableModel& Results() { return *results_; }
  StationIcons& Icons() { return *icons_; }
  // A search has been asked and its answer has not come.
  bool Searching() const;
  // The query of the page shown: its filters and its offset.
  const StationQuery& ShownQuery() const { return shown_; }

  // The texts of the chosen language's "Radio Browser" section (English
  // without one). At start-up and whenever the settings are applied.
  void ApplyLanguage();

  // A search with the filters as they are, from the first page.
  void SearchBtnClick();
  void CancelBtnClick();
  // The page before or after the one shown, with its filters.
  void PrevBtnClick();
  void NextBtnClick();
  // The chosen station's address into the address box.
  void UseBtnClick();
  // The chosen station recorded.
  void RecordBtnClick();
  void CloseBtnClick();

 signals:
  // A recording of a station from the pane was started.
  void RecordingStarted();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void Ask(StationQuery query);
  void Show(StationSearchResult& result);
  // The status line; `detail` (the English reason) is its tool tip.
  void SetStatus(const std::string& text, const std::string& detail = {});
  void UpdateButtons();
  void FetchVisibleIcons();
  // The station of the current row; none when no row is current.
  const RadioStation* Chosen(int* row = nullptr) const;
  void UseStation(int row);

  StationIcons* icons_;
  StationTableModel* results_;
  std::shared_ptr<StationRequest> request_;
  StationQuery asked_;  // the query of the search under way
  StationQuery shown_;  // the query whose page is shown
  bool lastPage_ = false;
  bool placed_ = false;
};

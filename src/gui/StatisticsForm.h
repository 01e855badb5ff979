#pragma once
// A statistics window: the song information of the running recording on one
// tab, the engine's live statistics report on the other. Every press of the
// main window's Info button opens another one, with timers and a refresh
// interval of its own; a hidden or closed window refreshes nothing.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QSpinBox>
#include <QTabWidget>
#include <QStaticText>
#include <QTimer>
#include <string>
#include <vector>

#include "Chrome.h"

// A read-only view of fixed-pitch lines for a text that changes many times
// a second, as the statistics report does: only the lines that changed are
// laid out and painted again, where a text editor would lay out and paint
// the whole text. In a fixed-pitch font a line is put into the font's cells
// glyph by glyph, without the text shaping that costs most of a text's
// layout, and only the cells that changed are painted again. Tabs stop every
// eight characters. Ctrl+C copies the text.
class ReportView : public QWidget {
  Q_OBJECT
 public:
  ReportView(const QString& objectName, QWidget* parent);
  // Lines separated by LF.
  void SetText(const QString& text);
  const QString& Text() const { return text_; }
  // Room for `columns` characters in each of `rows` lines.
  void SetMinimumCharacters(int columns, int rows);
  void CopyToClipboard() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Line {
    QString text;          // as given, tabs included
    QString expanded;      // tabs turned into spaces
    bool inCells = false;  // drawn glyph by glyph from `glyphs`, else from `fallback`
    QList<quint32> glyphs;
    QStaticText fallback;  // a line with characters the font does not have
  };
  void LayOut(Line& line) const;
  QRect LineRect(size_t line) const;
  // The part of line `line` between columns `first` and `last`.
  QRect CellsRect(size_t line, qsizetype first, qsizetype last) const;
  void DrawCells(QPainter& painter, size_t line, const QRect& dirty) const;

  QString text_;
  std::vector<Line> lines_;
  QRawFont cells_;  // invalid unless the font is fixed-pitch
  qreal cellWidth_ = 0;
};

class TStatisticsFRM : public QDialog {
  Q_OBJECT
 public:
  explicit TStatisticsFRM(QWidget* parent);

  // The controls. The design names most of them only by a number: they have
  // names of their roles here, and the design's as their object names.
  QTabWidget* Tabs;                // "PageControl1"
  QWidget* SongInfoTab;            // "TabSheet1"
  QPlainTextEdit* SongInfoMemo;    // "Memo2"
  FlatButton* CopySongInfoBtn;     // "Button3"
  QWidget* StatisticsTab;          // "TabSheet2"
  ReportView* ReportMemo;          // "Memo1"
  FlatButton* CopyReportBtn;       // "Button2"
  QLabel* RefreshEveryLbl;         // "Label3"
  QSpinBox* TimerTime;
  QLabel* MsLbl;                   // "Label2"
  FlatButton* OkBtn;               // "Button1"
  QTimer* RefreshTimer;
  QTimer* SongInfoTimer;           // "Timer1"

  void FormCreate();
  void Timer1Timer();
  void RefreshTimerTimer();
  void PageControl1Change();
  void TimerTimeChange();
  void Button3Click();
  void Button2Click();
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  // The report's timer runs while the window is shown on its tab.
  void ArmRefreshTimer();

  // What the memos show, so that an unchanged text is not converted and laid
  // out again.
  std::string report_;
  QString songInfo_;
};

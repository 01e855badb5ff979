#include "StatisticsForm.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <algorithm>
#include <cmath>

#include "Artwork.h"
#include "DialogControls.h"
#include "Look.h"
#include "display/SongInfo.h"
#include "engine/RecordingSnapshot.h"
#include "engine/StatisticsReport.h"

namespace {

constexpr int kClientWidth = 366;
constexpr int kClientHeight = 273;
// The report's bars are this many characters wide; the memo shows them whole.
constexpr int kBarCharacters = 53;
constexpr int kReportLines = 12;
constexpr int kSongInfoLines = 13;

QString StyleSheet() {
  return look::StyleSheet() + QStringLiteral(R"(
QPlainTextEdit {
  background: #17222D; color: #A8E6FF; border: 1px solid #3D4B59; border-radius: 3px;
  selection-background-color: #5E82A6; selection-color: #FFFFFF;
}
QPlainTextEdit:focus { border: 1px solid #FFD266; }
QTabWidget::pane { border: 1px solid #3D4B59; border-radius: 3px; top: -1px; background: #5B7FA1; }
QTabBar::tab {
  background: #4A6A8A; color: #DBE7F1; border: 1px solid #3D4B59; border-bottom: none;
  border-top-left-radius: 3px; border-top-right-radius: 3px; padding: 3px 12px; margin-right: 2px;
}
QTabBar::tab:selected { background: #5B7FA1; color: #FFFFFF; }
QTabBar::tab:hover { background: #5E82A6; color: #FFFFFF; }
QTabBar:focus { outline: none; }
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

// The core's texts end their lines in CR LF; a memo's lines end in LF.
QString MemoText(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The song information: its lines are not wrapped, a long title scrolls.
QPlainTextEdit* Memo(const QString& objectName, const QString& accessibleName, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(objectName);
  memo->setAccessibleName(accessibleName);
  memo->setReadOnly(true);
  memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFont(look::FixedPitchFont());
  // The texts line their values up with tabs of eight characters.
  memo->setTabStopDistance(8 * memo->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  return memo;
}

FlatButton* Button(const QString& objectName, const QString& text, QWidget* parent) {
  auto* button = new FlatButton(objectName, FlatButton::Kind::Normal, parent);
  button->setText(text);
  button->setMinimumSize(std::max(75, button->fontMetrics().horizontalAdvance(text) + 24),
                         std::max(24, button->fontMetrics().height() + 10));
  return button;
}

}  // namespace

namespace {

constexpr int kTabColumns = 8;
constexpr int kViewMargin = 4;

// A line with its tabs turned into spaces up to the next stop.
QString ExpandTabs(const QString& line) {
  if (!line.contains(QLatin1Char('\t'))) return line;
  QString expanded;
  expanded.reserve(line.size() + 2 * kTabColumns);
  for (QChar c : line) {
    if (c == QLatin1Char('\t'))
      expanded.append(QString(kTabColumns - expanded.size() % kTabColumns, QLatin1Char(' ')));
    else
      expanded.append(c);
  }
  return expanded;
}

}  // namespace

ReportView::ReportView(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setFont(look::FixedPitchFont());
}

void ReportView::SetMinimumCharacters(int columns, int rows) {
  const QFontMetrics metrics = fontMetrics();
  const qreal cell = cells_.isValid() ? std::max<qreal>(cellWidth_, metrics.horizontalAdvance(QLatin1Char('=')))
                                      : metrics.horizontalAdvance(QLatin1Char('='));
  setMinimumSize(static_cast<int>(std::ceil(columns * cell)) + 2 * kViewMargin + 2,
                 rows * metrics.lineSpacing() + 2 * kViewMargin + 2);
}

QRect ReportView::LineRect(size_t line) const {
  const int height = fontMetrics().lineSpacing();
  return QRect(1, 1 + kViewMargin + static_cast<int>(line) * height, width() - 2, height);
}

QRect ReportView::CellsRect(size_t line, qsizetype first, qsizetype last) const {
  const QRect row = LineRect(line);
  // A glyph's antialiased edge may reach a pixel into its neighbours.
  const int left = 1 + kViewMargin + static_cast<int>(std::floor(static_cast<qreal>(first) * cellWidth_)) - 1;
  const int right = 1 + kViewMargin + static_cast<int>(std::ceil(static_cast<qreal>(last + 1) * cellWidth_)) + 1;
  return QRect(QPoint(left, row.top()), QPoint(right, row.bottom())) & row;
}

void ReportView::LayOut(Line& line) const {
  line.expanded = ExpandTabs(line.text);
  line.glyphs = cells_.isValid() ? cells_.glyphIndexesForString(line.expanded) : QList<quint32>();
  line.inCells = cells_.isValid() && line.glyphs.size() == line.expanded.size() && !line.glyphs.contains(0u);
  if (line.inCells) return;
  line.fallback.setTextFormat(Qt::PlainText);
  line.fallback.setText(line.expanded);
}

void ReportView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  cells_ = QRawFont();
  if (look::HasEqualAdvances(font())) {
    cells_ = QRawFont::fromFont(font());
    const QList<quint32> m = cells_.glyphIndexesForString(QStringLiteral("M"));
    // Cells of whole pixels: every glyph then sits on the same pixel grid,
    // and the glyph cache serves each character from one rendering instead
    // of one per fraction of a pixel that a position falls on.
    if (m.size() == 1 && m[0] != 0)
      cellWidth_ = std::max<qreal>(1, std::round(cells_.advancesForGlyphIndexes(m).value(0).x()));
    else
      cells_ = QRawFont();
  }
  for (Line& line : lines_) LayOut(line);
  update();
}

void ReportView::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  const QStringList lines = text.split(QLatin1Char('\n'));
  QRegion changed;
  if (static_cast<size_t>(lines.size()) != lines_.size()) {
    // Another shape of text: every line is new.
    lines_.assign(static_cast<size_t>(lines.size()), Line());
    for (Line& line : lines_) line.text = QStringLiteral("\n");  // equal to no line
    changed = rect();
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const QString& given = lines[static_cast<qsizetype>(i)];
    if (given == line.text) continue;
    const bool wasInCells = line.inCells;
    const QString before = line.expanded;
    line.text = given;
    LayOut(line);
    if (wasInCells && line.inCells && before.size() == line.expanded.size()) {
      // The same cells: only those that differ.
      qsizetype first = 0;
      qsizetype last = before.size() - 1;
      while (first <= last && before[first] == line.expanded[first]) ++first;
      while (last >= first && before[last] == line.expanded[last]) --last;
      if (first <= last) changed += CellsRect(i, first, last);
    } else {
      changed += LineRect(i);
    }
  }
  // Painted now rather than at the next pass of the event loop: a refresh
  // every few milliseconds then wakes the program once, not twice.
  if (!changed.isEmpty() && isVisible()) repaint(changed);
}

void ReportView::DrawCells(QPainter& painter, size_t index, const QRect& dirty) const {
  const Line& line = lines_[index];
  const QRect row = LineRect(index);
  const qreal x0 = row.left() + kViewMargin;
  const qsizetype first =
      std::max<qsizetype>(0, static_cast<qsizetype>(std::floor((dirty.left() - x0) / cellWidth_)) - 1);
  const qsizetype last = std::min<qsizetype>(line.glyphs.size() - 1,
                                             static_cast<qsizetype>(std::ceil((dirty.right() + 1 - x0) / cellWidth_)));
  if (first > last) return;
  QList<QPointF> positions;
  positions.reserve(last - first + 1);
  for (qsizetype column = first; column <= last; ++column)
    positions.append(QPointF(x0 + static_cast<qreal>(column) * cellWidth_, row.top() + std::round(cells_.ascent())));
  QGlyphRun run;
  run.setRawFont(cells_);
  run.setGlyphIndexes(line.glyphs.mid(first, last - first + 1));
  run.setPositions(positions);
  painter.drawGlyphRun(QPointF(0, 0), run);
}

void ReportView::CopyToClipboard() const { QGuiApplication::clipboard()->setText(text_); }

void ReportView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& dirty : event->region()) painter.fillRect(dirty, look::kDisplay);
  // The frame, unless only cells inside it are painted again.
  if (!rect().adjusted(1, 1, -1, -1).contains(event->region().boundingRect())) {
    painter.setPen(hasFocus() ? look::kFocus : look::kEdge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  painter.setPen(look::kDisplayText);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const QRect row = LineRect(i);
    if (!event->region().intersects(row)) continue;
    if (!lines_[i].inCells) {
      painter.drawStaticText(QPointF(row.left() + kViewMargin, row.top()), lines_[i].fallback);
      continue;
    }
    for (const QRect& dirty : event->region())
      if (dirty.intersects(row)) DrawCells(painter, i, dirty & row);
  }
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyToClipboard();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ReportView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void ReportView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

TStatisticsFRM::TStatisticsFRM(QWidget* parent) : QDialog(parent) {
  setObjectName("TStatisticsFRM");
  BuildControls();
  FormCreate();
}

void TStatisticsFRM::BuildControls() {
  setWindowTitle("Statistics");
  setWindowIcon(ProgramIcon());
  look::Apply(this);
  setStyleSheet(StyleSheet());

  Tabs = new QTabWidget(this);
  Tabs->setObjectName("PageControl1");
  Tabs->setAccessibleName("Pages");
  Tabs->tabBar()->setAttribute(Qt::WA_Hover);

  SongInfoTab = new QWidget;
  SongInfoTab->setObjectName("TabSheet1");
  SongInfoMemo = Memo("Memo2", "Song information", SongInfoTab);
  CopySongInfoBtn = Button("Button3", "Copy", SongInfoTab);
  CopySongInfoBtn->setAccessibleDescription("Copies the song information");
  auto* songRow = new QHBoxLayout;
  songRow->addStretch(1);
  songRow->addWidget(CopySongInfoBtn);
  auto* song = new QVBoxLayout(SongInfoTab);
  song->setContentsMargins(6, 6, 6, 6);
  song->addWidget(SongInfoMemo, 1);
  song->addLayout(songRow);

  StatisticsTab = new QWidget;
  StatisticsTab->setObjectName("TabSheet2");
  ReportMemo = new ReportView("Memo1", StatisticsTab);
  ReportMemo->setAccessibleName("Statistics report");
  CopyReportBtn = Button("Button2", "Copy", StatisticsTab);
  CopyReportBtn->setAccessibleDescription("Copies the statistics report");
  RefreshEveryLbl = new QLabel("Refresh every", StatisticsTab);
  RefreshEveryLbl->setObjectName("Label3");
  TimerTime = new NumberBox("TimerTime", 10, 2000, StatisticsTab);
  TimerTime->setSingleStep(10);
  TimerTime->setValue(50);
  // Only the arrows (and the arrow keys) change it.
  TimerTime->findChild<QLineEdit*>()->setReadOnly(true);
  TimerTime->setAccessibleName("Refresh every (ms)");
  RefreshEveryLbl->setBuddy(TimerTime);
  MsLbl = new QLabel("ms", StatisticsTab);
  MsLbl->setObjectName("Label2");
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addWidget(RefreshEveryLbl);
  refreshRow->addWidget(TimerTime);
  refreshRow->addWidget(MsLbl);
  refreshRow->addStretch(1);
  refreshRow->addWidget(CopyReportBtn);
  auto* report = new QVBoxLayout(StatisticsTab);
  report->setContentsMargins(6, 6, 6, 6);
  report->addWidget(ReportMemo, 1);
  report->addLayout(refreshRow);

  Tabs->addTab(SongInfoTab, "Song Info");
  Tabs->addTab(StatisticsTab, "Statistics");

  OkBtn = Button("Button1", "OK", this);
  OkBtn->setDefault(true);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(OkBtn);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(8);
  root->addWidget(Tabs, 1);
  root->addLayout(bottom);

  // Wide enough for the report's bars on one line each and high enough for
  // all of its lines.
  ReportMemo->SetMinimumCharacters(kBarCharacters + 1, kReportLines);
  const QFontMetrics metrics = SongInfoMemo->fontMetrics();
  const int chrome = 2 * static_cast<int>(SongInfoMemo->document()->documentMargin()) + 2 * SongInfoMemo->frameWidth() + 4;
  // The song information does not wrap: a long title scrolls sideways.
  SongInfoMemo->setMinimumHeight(kSongInfoLines * metrics.lineSpacing() + chrome +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  setMinimumSize(std::max(kClientWidth, minimumSizeHint().width()), std::max(kClientHeight, minimumSizeHint().height()));
  resize(minimumSize());

  QWidget* order[] = {Tabs, SongInfoMemo, CopySongInfoBtn, ReportMemo, TimerTime, CopyReportBtn, OkBtn};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  RefreshTimer = new QTimer(this);
  RefreshTimer->setObjectName("RefreshTimer");
  RefreshTimer->setInterval(TimerTime->value());
  // At the interval chosen, not up to a twentieth early as a coarse timer may.
  RefreshTimer->setTimerType(Qt::PreciseTimer);
  SongInfoTimer = new QTimer(this);
  SongInfoTimer->setObjectName("Timer1");
  SongInfoTimer->setInterval(500);

  connect(RefreshTimer, &QTimer::timeout, this, &TStatisticsFRM::RefreshTimerTimer);
  connect(SongInfoTimer, &QTimer::timeout, this, &TStatisticsFRM::Timer1Timer);
  connect(Tabs, &QTabWidget::currentChanged, this, &TStatisticsFRM::PageControl1Change);
  connect(TimerTime, &QSpinBox::valueChanged, this, &TStatisticsFRM::TimerTimeChange);
  connect(CopySongInfoBtn, &QPushButton::clicked, this, &TStatisticsFRM::Button3Click);
  connect(CopyReportBtn, &QPushButton::clicked, this, &TStatisticsFRM::Button2Click);
  connect(OkBtn, &QPushButton::clicked, this, &TStatisticsFRM::Button1Click);
}

void TStatisticsFRM::FormCreate() {
  Tabs->setCurrentWidget(StatisticsTab);
  Timer1Timer();
  RefreshTimerTimer();
}

void TStatisticsFRM::Timer1Timer() {
  // Screen readers get the report twice a second, not at every refresh.
  ReportMemo->setAccessibleDescription(ReportMemo->Text());
  const QString text = MemoText(SongInfoText(TakeRecordingSnapshot(), MonotonicNow()));
  if (text == songInfo_) return;
  songInfo_ = text;
  SongInfoMemo->setPlainText(text);
}

void TStatisticsFRM::RefreshTimerTimer() {
  std::string report = BuildStatisticsReport();
  if (report == report_) return;
  report_ = std::move(report);
  ReportMemo->SetText(MemoText(report_));
}

void TStatisticsFRM::ArmRefreshTimer() {
  if (isVisible() && Tabs->currentWidget() == StatisticsTab)
    RefreshTimer->start();
  else
    RefreshTimer->stop();
}

void TStatisticsFRM::PageControl1Change() { ArmRefreshTimer(); }

void TStatisticsFRM::TimerTimeChange() {
  RefreshTimer->stop();
  RefreshTimer->setInterval(TimerTime->value());
  // At the interval chosen, not up to a twentieth early as a coarse timer may.
  RefreshTimer->setTimerType(Qt::PreciseTimer);
  ArmRefreshTimer();
}

void TStatisticsFRM::Button3Click() {
  SongInfoMemo->selectAll();
  SongInfoMemo->copy();
}

void TStatisticsFRM::Button2Click() { ReportMemo->CopyToClipboard(); }

void TStatisticsFRM::Button1Click() { close(); }

void TStatisticsFRM::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  SongInfoTimer->start();
  ArmRefreshTimer();
}

void TStatisticsFRM::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  SongInfoTimer->stop();
  RefreshTimer->stop();
}

void TStatisticsFRM::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  look::PaintSkin(painter, rect(), QString());
  QDialog::paintEvent(event);
}

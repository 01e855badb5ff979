#include <ctime>
#include <cstdio>
#include "StatisticsForm.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTabBar>
#include <algorithm>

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
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ReportView::SetMinimumCharacters(int columns, int rows) {
  const QFontMetrics metrics = fontMetrics();
  setMinimumSize(columns * metrics.horizontalAdvance(QLatin1Char('=')) + 2 * kViewMargin + 2,
                 rows * metrics.lineSpacing() + 2 * kViewMargin + 2);
}

QRect ReportView::LineRect(int line) const {
  const int height = fontMetrics().lineSpacing();
  return QRect(1, 1 + kViewMargin + line * height, width() - 2, height);
}

void ReportView::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  const QStringList lines = text.split(QLatin1Char('\n'));
  QRegion changed;
  if (lines.size() != lines_.size()) {
    // Another shape of text: everything is new.
    lines_ = QStringList();
    for (qsizetype i = 0; i < lines.size(); ++i) lines_.append(QString());
    shown_.assign(static_cast<size_t>(lines.size()), QStaticText());
    changed = rect();
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i] == lines_[i]) continue;
    lines_[i] = lines[i];
    QStaticText& shown = shown_[static_cast<size_t>(i)];
    shown.setTextFormat(Qt::PlainText);
    shown.setText(ExpandTabs(lines[i]));
    changed += LineRect(static_cast<int>(i));
  }
  // Painted now rather than at the next pass of the event loop: a refresh
  // every few milliseconds then wakes the program once, not twice.
  static double tr = 0; static int nr = 0; timespec t0, t1; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  if (!changed.isEmpty() && isVisible()) repaint(changed);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1); tr += (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9; if (++nr % 500 == 0) fprintf(stderr, "repaint %.1f us, rect %d lines\n", tr / nr * 1e6, (int)changed.rectCount());
}

void ReportView::CopyToClipboard() const { QGuiApplication::clipboard()->setText(text_); }

void ReportView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect frame = rect();
  painter.fillRect(event->rect(), look::kDisplay);
  painter.setPen(hasFocus() ? look::kFocus : look::kEdge);
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  painter.setPen(look::kDisplayText);
  for (size_t i = 0; i < shown_.size(); ++i) {
    const QRect line = LineRect(static_cast<int>(i));
    if (line.intersects(event->rect())) painter.drawStaticText(line.left() + kViewMargin, line.top(), shown_[i]);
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

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setAccessibleName("Pages");
  PageControl1->tabBar()->setAttribute(Qt::WA_Hover);

  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  Memo2 = Memo("Memo2", "Song information", TabSheet1);
  Button3 = Button("Button3", "Copy", TabSheet1);
  Button3->setAccessibleDescription("Copies the song information");
  auto* songRow = new QHBoxLayout;
  songRow->addStretch(1);
  songRow->addWidget(Button3);
  auto* song = new QVBoxLayout(TabSheet1);
  song->setContentsMargins(6, 6, 6, 6);
  song->addWidget(Memo2, 1);
  song->addLayout(songRow);

  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  Memo1 = new ReportView("Memo1", TabSheet2);
  Memo1->setAccessibleName("Statistics report");
  Button2 = Button("Button2", "Copy", TabSheet2);
  Button2->setAccessibleDescription("Copies the statistics report");
  Label3 = new QLabel("Refresh every", TabSheet2);
  Label3->setObjectName("Label3");
  TimerTime = new NumberBox("TimerTime", 10, 2000, TabSheet2);
  TimerTime->setSingleStep(10);
  TimerTime->setValue(50);
  // Only the arrows (and the arrow keys) change it.
  TimerTime->findChild<QLineEdit*>()->setReadOnly(true);
  TimerTime->setAccessibleName("Refresh every (ms)");
  Label3->setBuddy(TimerTime);
  Label2 = new QLabel("ms", TabSheet2);
  Label2->setObjectName("Label2");
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addWidget(Label3);
  refreshRow->addWidget(TimerTime);
  refreshRow->addWidget(Label2);
  refreshRow->addStretch(1);
  refreshRow->addWidget(Button2);
  auto* report = new QVBoxLayout(TabSheet2);
  report->setContentsMargins(6, 6, 6, 6);
  report->addWidget(Memo1, 1);
  report->addLayout(refreshRow);

  PageControl1->addTab(TabSheet1, "Song Info");
  PageControl1->addTab(TabSheet2, "Statistics");

  Button1 = Button("Button1", "OK", this);
  Button1->setDefault(true);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(8);
  root->addWidget(PageControl1, 1);
  root->addLayout(bottom);

  // Wide enough for the report's bars on one line each and high enough for
  // all of its lines.
  Memo1->SetMinimumCharacters(kBarCharacters + 1, kReportLines);
  const QFontMetrics metrics = Memo2->fontMetrics();
  const int chrome = 2 * static_cast<int>(Memo2->document()->documentMargin()) + 2 * Memo2->frameWidth() + 4;
  // The song information does not wrap: a long title scrolls sideways.
  Memo2->setMinimumHeight(kSongInfoLines * metrics.lineSpacing() + chrome +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  setMinimumSize(std::max(kClientWidth, minimumSizeHint().width()), std::max(kClientHeight, minimumSizeHint().height()));
  resize(minimumSize());

  QWidget* order[] = {PageControl1, Memo2, Button3, Memo1, TimerTime, Button2, Button1};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  RefreshTimer = new QTimer(this);
  RefreshTimer->setObjectName("RefreshTimer");
  RefreshTimer->setInterval(TimerTime->value());
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);

  connect(RefreshTimer, &QTimer::timeout, this, &TStatisticsFRM::RefreshTimerTimer);
  connect(Timer1, &QTimer::timeout, this, &TStatisticsFRM::Timer1Timer);
  connect(PageControl1, &QTabWidget::currentChanged, this, &TStatisticsFRM::PageControl1Change);
  connect(TimerTime, &QSpinBox::valueChanged, this, &TStatisticsFRM::TimerTimeChange);
  connect(Button3, &QPushButton::clicked, this, &TStatisticsFRM::Button3Click);
  connect(Button2, &QPushButton::clicked, this, &TStatisticsFRM::Button2Click);
  connect(Button1, &QPushButton::clicked, this, &TStatisticsFRM::Button1Click);
}

void TStatisticsFRM::FormCreate() {
  PageControl1->setCurrentWidget(TabSheet2);
  Timer1Timer();
  RefreshTimerTimer();
}

void TStatisticsFRM::Timer1Timer() {
  // Screen readers get the report twice a second, not at every refresh.
  Memo1->setAccessibleDescription(Memo1->Text());
  const QString text = MemoText(SongInfoText(TakeRecordingSnapshot(), Now()));
  if (text == songInfo_) return;
  songInfo_ = text;
  Memo2->setPlainText(text);
}

static double Cpu() { timespec t; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t); return t.tv_sec + t.tv_nsec / 1e9; }
static double tBuild = 0, tConv = 0, tSet = 0; static int nTicks = 0;
void TStatisticsFRM::RefreshTimerTimer() {
  double a = Cpu(); std::string r = BuildStatisticsReport(); double b = Cpu(); QString q = MemoText(r); double c = Cpu(); Memo1->SetText(q); double d = Cpu();
  tBuild += b - a; tConv += c - b; tSet += d - c; if (++nTicks % 500 == 0) fprintf(stderr, "ticks %d build %.1f conv %.1f set %.1f us\n", nTicks, tBuild / nTicks * 1e6, tConv / nTicks * 1e6, tSet / nTicks * 1e6);
}

void TStatisticsFRM::ArmRefreshTimer() {
  if (isVisible() && PageControl1->currentWidget() == TabSheet2)
    RefreshTimer->start();
  else
    RefreshTimer->stop();
}

void TStatisticsFRM::PageControl1Change() { ArmRefreshTimer(); }

void TStatisticsFRM::TimerTimeChange() {
  RefreshTimer->stop();
  RefreshTimer->setInterval(TimerTime->value());
  ArmRefreshTimer();
}

void TStatisticsFRM::Button3Click() {
  Memo2->selectAll();
  Memo2->copy();
}

void TStatisticsFRM::Button2Click() { Memo1->CopyToClipboard(); }

void TStatisticsFRM::Button1Click() { close(); }

void TStatisticsFRM::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Timer1->start();
  ArmRefreshTimer();
}

void TStatisticsFRM::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  Timer1->stop();
  RefreshTimer->stop();
}

void TStatisticsFRM::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  look::PaintSkin(painter, rect(), QString());
  QDialog::paintEvent(event);
}

#include "SongListForm.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include "Artwork.h"
#include "Desktop.h"
#include "Look.h"
#include "config/Lang.h"
#include "engine/DocumentRecord.h"
#include "engine/StreamThread.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

constexpr int kClientWidth = 316;
constexpr int kClientHeight = 180;
constexpr int kTitleColumnWidth = 236;
constexpr int kLengthColumnWidth = 62;
constexpr int kRowHeight = 15;

QString StyleSheet() {
  return look::StyleSheet() + QStringLiteral(R"(
QTableWidget {
  background: #17222D; color: #A8E6FF; border: 1px solid #3D4B59; border-radius: 3px;
  selection-background-color: #5E82A6; selection-color: #FFFFFF; outline: none;
}
QTableWidget:focus { border: 1px solid #FFD266; }
QTableWidget::item { padding: 0px 4px; }
)");
}

QTableWidgetItem* Cell(Qt::Alignment alignment) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  return item;
}

void SetText(QTableWidgetItem* item, const std::string& text) {
  const QString shown = Text(text);
  if (item->text() != shown) item->setText(shown);
}

}  // namespace

TSongListFRM::TSongListFRM() : CompanionWindow("Airwavebottler - Ripped songs") {
  setObjectName("TSongListFRM");
  setWindowTitle("Airwavebottler - Ripped songs");
  setWindowIcon(ProgramIcon());
  setStyleSheet(StyleSheet());

  TitleStrip = new DragStrip("Label2", this);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);
  CloseBtn->setAccessibleName("Close");

  SongGrid = new QTableWidget(0, 2, this);
  SongGrid->setObjectName("StringGrid1");
  SongGrid->setAccessibleName("Ripped songs");
  SongGrid->horizontalHeader()->hide();
  SongGrid->verticalHeader()->hide();
  SongGrid->setShowGrid(false);
  SongGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  SongGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  SongGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SongGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SongGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SongGrid->setWordWrap(false);
  SongGrid->setTextElideMode(Qt::ElideRight);
  const QFontMetrics metrics = SongGrid->fontMetrics();
  const int rowHeight = std::max(kRowHeight, metrics.height() + 2);
  SongGrid->verticalHeader()->setMinimumSectionSize(rowHeight);
  SongGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  SongGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The title takes what the length leaves; the length fits "hh:nn:ss".
  SongGrid->horizontalHeader()->setMinimumSectionSize(0);
  SongGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  SongGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  const int lengthWidth = std::max(kLengthColumnWidth, metrics.horizontalAdvance("00:00:00") + 16);
  SongGrid->setColumnWidth(1, lengthWidth);
  connect(SongGrid, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { SongGridDblClick(index.row()); });

  GridTimer = new QTimer(this);
  GridTimer->setObjectName("Timer1");
  GridTimer->setInterval(1000);
  connect(GridTimer, &QTimer::timeout, this, &TSongListFRM::Timer1Timer);
  connect(CloseBtn, &QPushButton::clicked, this, &TSongListFRM::CloseBtnClick);
  setTabOrder(SongGrid, CloseBtn);

  const int frame = 2 * SongGrid->frameWidth() + SongGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  setMinimumSize(std::max(kClientWidth, 8 + kTitleColumnWidth + lengthWidth + frame), kClientHeight);
  resize(minimumSize());
  LayOut();
  FormCreate();
  GridTimer->start();
}

void TSongListFRM::FormCreate() { FormShow(); }

void TSongListFRM::FormShow() { CloseBtn->setToolTip(Text(Lang.WindowCloseHint.Get())); }

void TSongListFRM::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TSongListFRM::LayOut() {
  const int w = width();
  const int h = height();
  TitleStrip->setGeometry(0, 0, w - 24, look::kStripHeight);
  CloseBtn->setGeometry(w - 21, 2, 17, 16);
  SongGrid->setGeometry(4, look::kStripHeight + 4, w - 8, h - look::kStripHeight - 8);
}

void TSongListFRM::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  LayOut();
}

void TSongListFRM::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    CloseBtnClick();
    return;
  }
  SkinnedWindow::keyPressEvent(event);
}

void TSongListFRM::CloseBtnClick() { Close(); }

void TSongListFRM::Timer1Timer() {
  RecordingSnapshot state = TakeRecordingSnapshot();
  std::optional<std::vector<SongGridRow>> rows = SongGridRows(state, MonotonicNow());
  if (!rows) return;
  ShowRows(*rows);
  shown_ = std::move(state);
}

void TSongListFRM::ShowRows(const std::vector<SongGridRow>& rows) {
  const int count = static_cast<int>(rows.size());
  const int before = SongGrid->rowCount();
  SongGrid->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    if (!SongGrid->item(r, 0)) {
      SongGrid->setItem(r, 0, Cell(Qt::AlignLeft));
      SongGrid->setItem(r, 1, Cell(Qt::AlignRight));
    }
    SetText(SongGrid->item(r, 0), rows[static_cast<size_t>(r)].title);
    SetText(SongGrid->item(r, 1), rows[static_cast<size_t>(r)].length);
  }
  // A new song comes into view, as the song being recorded should be.
  if (count > before) SongGrid->scrollToBottom();
}

void TSongListFRM::SongGridDblClick(int row) {
  if (row < 0) return;
  const std::optional<std::string> path =
      SongFileToOpen(shown_, static_cast<size_t>(row), CurrentRecordingRecord(), RecordingActive());
  if (!path || !QFileInfo(Text(*path)).isFile()) return;
  TheDesktop().OpenUrl(QUrl::fromLocalFile(Text(*path)));
}

#include "SongListForm.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include "Artwork.h"
#include "Desktop.h"
#include "Look.h"
#include "Program.h"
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

TSongListFRM::TSongListFRM() : SkinnedWindow("Airwavebottler - Ripped songs") {
  setObjectName("TSongListFRM");
  SongListFRM = this;
  setWindowTitle("Airwavebottler - Ripped songs");
  setWindowIcon(ProgramIcon());
  setStyleSheet(StyleSheet());

  Label2 = new DragStrip("Label2", this);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);
  CloseBtn->setAccessibleName("Close");

  StringGrid1 = new QTableWidget(0, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setAccessibleName("Ripped songs");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setShowGrid(false);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid1->setWordWrap(false);
  StringGrid1->setTextElideMode(Qt::ElideRight);
  const QFontMetrics metrics = StringGrid1->fontMetrics();
  const int rowHeight = std::max(kRowHeight, metrics.height() + 2);
  StringGrid1->verticalHeader()->setMinimumSectionSize(rowHeight);
  StringGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The title takes what the length leaves; the length fits "hh:nn:ss".
  StringGrid1->horizontalHeader()->setMinimumSectionSize(0);
  StringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  StringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  const int lengthWidth = std::max(kLengthColumnWidth, metrics.horizontalAdvance("00:00:00") + 16);
  StringGrid1->setColumnWidth(1, lengthWidth);
  connect(StringGrid1, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { StringGrid1DblClick(index.row()); });

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TSongListFRM::Timer1Timer);
  connect(CloseBtn, &QPushButton::clicked, this, &TSongListFRM::CloseBtnClick);
  setTabOrder(StringGrid1, CloseBtn);

  const int frame = 2 * StringGrid1->frameWidth() + StringGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  setMinimumSize(std::max(kClientWidth, 8 + kTitleColumnWidth + lengthWidth + frame), kClientHeight);
  resize(minimumSize());
  WindowSnapper::Instance().Add(this);
  LayOut();
  FormCreate();
  Timer1->start();
}

TSongListFRM::~TSongListFRM() {
  if (SongListFRM == this) SongListFRM = nullptr;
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
  Label2->setGeometry(0, 0, w - 24, look::kStripHeight);
  CloseBtn->setGeometry(w - 21, 2, 17, 16);
  StringGrid1->setGeometry(4, look::kStripHeight + 4, w - 8, h - look::kStripHeight - 8);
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

void TSongListFRM::CloseBtnClick() {
  hide();
  SongListShown = false;
}

void TSongListFRM::Timer1Timer() {
  RecordingSnapshot state = TakeRecordingSnapshot();
  std::optional<std::vector<SongGridRow>> rows = SongGridRows(state, MonotonicNow());
  if (!rows) return;
  ShowRows(*rows);
  shown_ = std::move(state);
}

void TSongListFRM::ShowRows(const std::vector<SongGridRow>& rows) {
  const int count = static_cast<int>(rows.size());
  const int before = StringGrid1->rowCount();
  StringGrid1->setRowCount(count);
  for (int r = 0; r < count; ++r) {
    if (!StringGrid1->item(r, 0)) {
      StringGrid1->setItem(r, 0, Cell(Qt::AlignLeft));
      StringGrid1->setItem(r, 1, Cell(Qt::AlignRight));
    }
    SetText(StringGrid1->item(r, 0), rows[static_cast<size_t>(r)].title);
    SetText(StringGrid1->item(r, 1), rows[static_cast<size_t>(r)].length);
  }
  // A new song comes into view, as the song being recorded should be.
  if (count > before) StringGrid1->scrollToBottom();
}

void TSongListFRM::StringGrid1DblClick(int row) {
  if (row < 0) return;
  const std::optional<std::string> path =
      SongFileToOpen(shown_, static_cast<size_t>(row), CurrentRecordingRecord(), RecordingActive());
  if (!path || !QFileInfo(Text(*path)).isFile()) return;
  TheDesktop().OpenUrl(QUrl::fromLocalFile(Text(*path)));
}

#include "RadioBrowserForm.h"

#include <QAction>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "Artwork.h"
#include "LanguageBinding.h"
#include "Look.h"
#include "actions/FoundStation.h"
#include "config/Lang.h"
#include "config/LanguageFile.h"
#include "config/Settings.h"
#include "display/StationSearchTexts.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Bytes(const QString& text) { return text.toStdString(); }

// A page of the directory's answer: as many stations as a user looks through.
constexpr int32_t kPageSize = kDefaultStationLimit;
// The bit rates that a search can ask for at least, besides any.
constexpr int kBitrates[] = {32, 64, 96, 128, 192, 256, 320};

QString StyleSheet() {
  return look::StyleSheet() + QStringLiteral(R"(
QTableView {
  background: #17222D; color: #A8E6FF; border: 1px solid #3D4B59; border-radius: 3px;
  selection-background-color: #5E82A6; selection-color: #FFFFFF; outline: none;
}
QTableView:focus { border: 1px solid #FFD266; }
QHeaderView::section {
  background: #4A6A8A; color: #FFFFFF; border: none; border-right: 1px solid #3D4B59; padding: 2px 4px;
}
)");
}

QLabel* Label(const char* objectName, const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  return label;
}

QLineEdit* LineEdit(const char* objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setClearButtonEnabled(true);
  return edit;
}

FlatButton* Button(const char* objectName, const char* text, QWidget* parent,
                   FlatButton::Kind kind = FlatButton::Kind::Normal) {
  auto* button = new FlatButton(objectName, kind, parent);
  button->setText(text);
  button->setMinimumHeight(button->fontMetrics().height() + 10);
  return button;
}

// The pane's language section: the controls by their names, and the texts
// that are no control's caption (the search box's prompt, the bit rate's
// "any", the table's name and its columns) by the names of what shows them.
class PaneLanguageWindow : public WidgetLanguageWindow {
 public:
  explicit PaneLanguageWindow(TRadioBrowserFRM* pane) : WidgetLanguageWindow(pane), pane_(pane) {}

  void SetCaption(std::string_view control, const std::string& text) override {
    static constexpr std::pair<std::string_view, StationTableModel::Column> kColumns[] = {
        {"NameColumn", StationTableModel::NameColumn},       {"CodecColumn", StationTableModel::CodecColumn},
        {"BitrateColumn", StationTableModel::BitrateColumn}, {"CountryColumn", StationTableModel::CountryColumn},
        {"VotesColumn", StationTableModel::VotesColumn},     {"AddressColumn", StationTableModel::AddressColumn},
    };
    for (const auto& [name, column] : kColumns)
      if (control == name) return pane_->Results().SetHeader(column, Text(text));
    if (control == "SearchEdit") return pane_->SearchEdit->setPlaceholderText(Text(text));
    if (control == "MinBitrateCB") return pane_->MinBitrateCB->setItemText(0, Text(text));
    if (control == "ResultsGrid") return pane_->ResultsGrid->setAccessibleName(Text(text));
    WidgetLanguageWindow::SetCaption(control, text);
  }

 private:
  TRadioBrowserFRM* pane_;
};

}  // namespace

TRadioBrowserFRM::TRadioBrowserFRM() : CompanionWindow("Airwavebottler - Radio Browser") {
  setObjectName("TRadioBrowserFRM");
  setWindowTitle("Airwavebottler - Radio Browser");
  setWindowIcon(ProgramIcon());
  setStyleSheet(StyleSheet());
  const int side = fontMetrics().height();
  icons_ = new StationIcons(side, devicePixelRatioF(), this);
  QPixmap blank(QSize(side, side) * devicePixelRatioF());
  blank.setDevicePixelRatio(devicePixelRatioF());
  blank.fill(Qt::transparent);
  results_ = new StationTableModel([this](const std::string& url) { return icons_->Icon(url); }, QIcon(blank), this);
  connect(icons_, &StationIcons::Arrived, results_, &StationTableModel::IconArrived);
  BuildControls();
  ApplyLanguage();
  UpdateButtons();
}

TRadioBrowserFRM::~TRadioBrowserFRM() {
  // Nothing that the search would still deliver reaches a window that is gone.
  if (request_) request_->Cancel();
}

void TRadioBrowserFRM::BuildControls() {
  TitleStrip = new DragStrip("TitleStrip", this);
  CloseBtn = new FlatButton("CloseBtn", FlatButton::Kind::Close, this);

  SearchLbl = Label("SearchLbl", "Name:", this);
  SearchEdit = LineEdit("SearchEdit", this);
  SearchLbl->setBuddy(SearchEdit);
  SearchBtn = Button("SearchBtn", "Search", this, FlatButton::Kind::Accent);
  CancelBtn = Button("CancelBtn", "Cancel", this);

  CountryLbl = Label("CountryLbl", "Country:", this);
  CountryEdit = LineEdit("CountryEdit", this);
  CountryEdit->setClearButtonEnabled(false);
  CountryEdit->setMaxLength(2);
  CountryEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z]{0,2}"), CountryEdit));
  CountryEdit->setFixedWidth(CountryEdit->fontMetrics().horizontalAdvance("WWW") + 16);
  CountryLbl->setBuddy(CountryEdit);
  TagLbl = Label("TagLbl", "Tag:", this);
  TagEdit = LineEdit("TagEdit", this);
  TagEdit->setMinimumWidth(TagEdit->fontMetrics().averageCharWidth() * 12);
  TagLbl->setBuddy(TagEdit);
  CodecLbl = Label("CodecLbl", "Codec:", this);
  CodecCB = new QComboBox(this);
  CodecCB->setObjectName("CodecCB");
  CodecCB->setEditable(true);
  CodecCB->setInsertPolicy(QComboBox::NoInsert);
  CodecCB->addItems({"", "MP3", "AAC", "AAC+", "OGG", "OPUS", "FLAC"});
  CodecCB->setMinimumContentsLength(6);
  CodecLbl->setBuddy(CodecCB);
  MinBitrateLbl = Label("MinBitrateLbl", "Bit rate at least:", this);
  MinBitrateCB = new QComboBox(this);
  MinBitrateCB->setObjectName("MinBitrateCB");
  MinBitrateCB->addItem("any", 0);
  for (int bitrate : kBitrates) MinBitrateCB->addItem(QString("%1 kbit/s").arg(bitrate), bitrate);
  MinBitrateLbl->setBuddy(MinBitrateCB);

  ResultsGrid = new QTableView(this);
  ResultsGrid->setObjectName("ResultsGrid");
  ResultsGrid->setAccessibleName("Stations found");
  ResultsGrid->setModel(results_);
  ResultsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  ResultsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ResultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ResultsGrid->setTabKeyNavigation(false);
  ResultsGrid->setShowGrid(false);
  ResultsGrid->setWordWrap(false);
  ResultsGrid->setTextElideMode(Qt::ElideRight);
  ResultsGrid->setIconSize(QSize(fontMetrics().height(), fontMetrics().height()));
  QHeaderView* rows = ResultsGrid->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* columns = ResultsGrid->horizontalHeader();
  columns->setHighlightSections(false);
  columns->setStretchLastSection(true);
  columns->setSectionResizeMode(QHeaderView::Interactive);
  const QFontMetrics metrics = ResultsGrid->fontMetrics();
  auto width = [&metrics](const char* sample) { return metrics.horizontalAdvance(sample) + 24; };
  ResultsGrid->setColumnWidth(StationTableModel::NameColumn, metrics.averageCharWidth() * 32 + fontMetrics().height());
  ResultsGrid->setColumnWidth(StationTableModel::CodecColumn, width("AAC+ (HLS)"));
  ResultsGrid->setColumnWidth(StationTableModel::BitrateColumn, width("kbit/s 00"));
  ResultsGrid->setColumnWidth(StationTableModel::CountryColumn, width("Country"));
  ResultsGrid->setColumnWidth(StationTableModel::VotesColumn, width("Votes 000"));
  // The directory's order until a column is chosen.
  columns->setSortIndicator(-1, Qt::AscendingOrder);
  ResultsGrid->setSortingEnabled(true);

  UseAction = new QAction("To Address Box", ResultsGrid);
  UseAction->setObjectName("UseAction");
  RecordAction = new QAction("Record", ResultsGrid);
  RecordAction->setObjectName("RecordAction");
  RecordAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  RecordAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ResultsGrid->addAction(UseAction);
  ResultsGrid->addAction(RecordAction);
  ResultsGrid->setContextMenuPolicy(Qt::ActionsContextMenu);

  StatusLbl = Label("StatusLbl", "", this);
  StatusLbl->setTextFormat(Qt::PlainText);
  StatusLbl->setWordWrap(true);
  StatusLbl->setMinimumHeight(StatusLbl->fontMetrics().height());
  PrevBtn = Button("PrevBtn", "< Previous", this);
  NextBtn = Button("NextBtn", "Next >", this);
  UseBtn = Button("UseBtn", "To Address Box", this);
  RecordBtn = Button("RecordBtn", "Record", this, FlatButton::Kind::Accent);

  auto* search = new QHBoxLayout;
  search->addWidget(SearchLbl);
  search->addWidget(SearchEdit, 1);
  search->addWidget(SearchBtn);
  search->addWidget(CancelBtn);
  auto* filters = new QHBoxLayout;
  filters->addWidget(CountryLbl);
  filters->addWidget(CountryEdit);
  filters->addSpacing(8);
  filters->addWidget(TagLbl);
  filters->addWidget(TagEdit, 1);
  filters->addSpacing(8);
  filters->addWidget(CodecLbl);
  filters->addWidget(CodecCB);
  filters->addSpacing(8);
  filters->addWidget(MinBitrateLbl);
  filters->addWidget(MinBitrateCB);
  auto* actions = new QHBoxLayout;
  actions->addWidget(PrevBtn);
  actions->addWidget(NextBtn);
  actions->addStretch(1);
  actions->addWidget(UseBtn);
  actions->addWidget(RecordBtn);
  actions->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, look::kStripHeight + 6, 4, 4);
  root->addLayout(search);
  root->addLayout(filters);
  root->addWidget(ResultsGrid, 1);
  root->addWidget(StatusLbl);
  root->addLayout(actions);

  // Keyboard order: the filters, the search, the stations, what to do with one, the pages.
  QWidget* order[] = {SearchEdit, CountryEdit, TagEdit, CodecCB, MinBitrateCB, SearchBtn, CancelBtn,
                      ResultsGrid, UseBtn, RecordBtn, PrevBtn, NextBtn, CloseBtn};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(SearchBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::SearchBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::CancelBtnClick);
  connect(PrevBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::PrevBtnClick);
  connect(NextBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::NextBtnClick);
  connect(UseBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::UseBtnClick);
  connect(RecordBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::RecordBtnClick);
  connect(UseAction, &QAction::triggered, this, &TRadioBrowserFRM::UseBtnClick);
  connect(RecordAction, &QAction::triggered, this, &TRadioBrowserFRM::RecordBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TRadioBrowserFRM::CloseBtnClick);
  // Enter in a filter searches (the bit rate's box is the key handler's).
  for (QLineEdit* edit : {SearchEdit, CountryEdit, TagEdit, CodecCB->lineEdit()})
    connect(edit, &QLineEdit::returnPressed, this, &TRadioBrowserFRM::SearchBtnClick);
  // Enter or a double-click on a station.
  connect(ResultsGrid, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { UseStation(index.row()); });
  connect(ResultsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TRadioBrowserFRM::UpdateButtons);
  // The icons of the rows in view, when rows come into view.
  connect(ResultsGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &TRadioBrowserFRM::FetchVisibleIcons);
  auto soon = [this] { QTimer::singleShot(0, this, &TRadioBrowserFRM::FetchVisibleIcons); };
  connect(results_, &QAbstractItemModel::modelReset, this, soon);
  connect(results_, &QAbstractItemModel::layoutChanged, this, soon);

  // Wide enough for every column, the address with room for a usual one.
  int table = 2 * ResultsGrid->frameWidth() + ResultsGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
              metrics.averageCharWidth() * 40;
  for (int column = 0; column < StationTableModel::AddressColumn; ++column) table += ResultsGrid->columnWidth(column);
  resize(std::max(minimumSizeHint().width(), table + 12), fontMetrics().height() * 30);
}

void TRadioBrowserFRM::ApplyLanguage() {
  PaneLanguageWindow window(this);
  LoadLanguageOrDefaults(Settings.Language.Get() + ".lng", kRadioBrowserSection, &window);
  CloseBtn->setAccessibleName(CloseBtn->toolTip());
  UseAction->setText(UseBtn->text());
  RecordAction->setText(RecordBtn->text());
}

bool TRadioBrowserFRM::Searching() const { return request_ && request_->Running(); }

void TRadioBrowserFRM::SearchBtnClick() {
  StationQuery query;
  query.Name = Bytes(SearchEdit->text());
  query.CountryCode = Bytes(CountryEdit->text());
  query.Tag = Bytes(TagEdit->text());
  query.Codec = Bytes(CodecCB->currentText());
  query.MinBitrate = MinBitrateCB->currentData().toInt();
  query.Limit = kPageSize;
  query.HideBroken = Settings.HideBrokenStations;
  Ask(std::move(query));
}

void TRadioBrowserFRM::PrevBtnClick() {
  StationQuery query = shown_;
  query.Offset = std::max(0, query.Offset - query.Limit);
  Ask(std::move(query));
}

void TRadioBrowserFRM::NextBtnClick() {
  StationQuery query = shown_;
  query.Offset += query.Limit;
  Ask(std::move(query));
}

void TRadioBrowserFRM::Ask(StationQuery query) {
  // One search at a time: the one under way is dropped, with its icons.
  if (request_) request_->Cancel();
  icons_->CancelAll();
  asked_ = std::move(query);
  request_ = StationRequest::Search(
      asked_, [this](StationSearchResult& result) { Show(result); },
      [this](const std::string& server) { SetStatus(StationAskingText(server)); });
  SetStatus(request_ ? Lang.StationSearching.Get() : Lang.DirectoryUnreachable.Get());
  UpdateButtons();
}

void TRadioBrowserFRM::CancelBtnClick() {
  if (!Searching()) return;
  request_->Cancel();
  request_.reset();
  SetStatus(Lang.StationSearchCancelled);
  UpdateButtons();
}

void TRadioBrowserFRM::Show(StationSearchResult& result) {
  request_.reset();
  const std::string status = StationResultText(result, asked_.Offset);
  const std::string detail = result.Failure != DirectoryFailure::None ? result.Error : result.SkipReason;
  // A failed page, or one past the last, leaves the page shown as it is.
  if (result.Failure == DirectoryFailure::None && (!result.Stations.empty() || asked_.Offset == 0)) {
    shown_ = asked_;
    lastPage_ = static_cast<int32_t>(result.Stations.size()) < shown_.Limit;
    results_->SetStations(std::move(result.Stations));
    ResultsGrid->scrollToTop();
  } else if (result.Failure == DirectoryFailure::None) {
    lastPage_ = true;
  }
  SetStatus(status, detail);
  UpdateButtons();
}

void TRadioBrowserFRM::SetStatus(const std::string& text, const std::string& detail) {
  StatusLbl->setText(Text(text));
  StatusLbl->setToolTip(Text(detail));
  StatusLbl->setAccessibleDescription(Text(detail));
}

void TRadioBrowserFRM::UpdateButtons() {
  const bool searching = Searching();
  CancelBtn->setEnabled(searching);
  PrevBtn->setEnabled(!searching && shown_.Offset > 0);
  NextBtn->setEnabled(!searching && results_->rowCount() > 0 && !lastPage_);
  const bool chosen = Chosen() != nullptr;
  for (QWidget* button : std::initializer_list<QWidget*>{UseBtn, RecordBtn}) button->setEnabled(chosen);
  UseAction->setEnabled(chosen);
  RecordAction->setEnabled(chosen);
}

const RadioStation* TRadioBrowserFRM::Chosen(int* row) const {
  const QModelIndex current = ResultsGrid->currentIndex();
  if (row) *row = current.row();
  return current.isValid() ? results_->Station(current.row()) : nullptr;
}

void TRadioBrowserFRM::UseBtnClick() {
  int row = -1;
  if (Chosen(&row)) UseStation(row);
}

void TRadioBrowserFRM::UseStation(int row) {
  const RadioStation* station = results_->Station(row);
  if (!station) return;
  const std::string reason = PutStationIntoAddressBox(*station);
  if (!reason.empty()) {
    SetStatus(StationNotRecordableText(AddressOfStation(*station).Kind), reason);
    return;
  }
  SetStatus(WithStationName(Lang.StationInAddressBox, Bytes(results_->Name(row))));
}

void TRadioBrowserFRM::RecordBtnClick() {
  int row = -1;
  const RadioStation* station = Chosen(&row);
  if (!station) return;
  std::string reason;
  const StartResult started = RecordFoundStation(*station, reason);
  if (!reason.empty()) {
    SetStatus(StationNotRecordableText(AddressOfStation(*station).Kind), reason);
    return;
  }
  const std::string name = Bytes(results_->Name(row));
  switch (started) {
    case StartResult::Started:
      emit RecordingStarted();
      SetStatus(WithStationName(Lang.StationRecording, name));
      break;
    case StartResult::Resolving:
      SetStatus(WithStationName(Lang.StationResolving, name));
      break;
    case StartResult::Ignored:
      SetStatus(Lang.RecorderBusy);
      break;
    case StartResult::Abandoned:
      SetStatus(Lang.StationUnusable);
      break;
  }
}

void TRadioBrowserFRM::CloseBtnClick() { Close(); }

void TRadioBrowserFRM::FetchVisibleIcons() {
  if (!isVisible() || results_->rowCount() == 0) return;
  const int first = ResultsGrid->rowAt(0);
  if (first < 0) return;
  int last = ResultsGrid->rowAt(ResultsGrid->viewport()->height() - 1);
  if (last < 0) last = results_->rowCount() - 1;
  for (int row = first; row <= last; ++row) icons_->Want(results_->Station(row)->Favicon);
}

void TRadioBrowserFRM::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  if (!placed_) {
    // The first showing: centred on the desktop, ready to type a name.
    placed_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    SearchEdit->setFocus();
  }
  QTimer::singleShot(0, this, &TRadioBrowserFRM::FetchVisibleIcons);
}

void TRadioBrowserFRM::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  TitleStrip->setGeometry(0, 0, width() - 24, look::kStripHeight);
  CloseBtn->setGeometry(width() - 21, 2, 17, 16);
  QTimer::singleShot(0, this, &TRadioBrowserFRM::FetchVisibleIcons);
}

void TRadioBrowserFRM::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (Searching())
      CancelBtnClick();
    else
      CloseBtnClick();
    return;
  }
  // Enter on the bit rate's list searches, as it does in the other filters.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier && MinBitrateCB->hasFocus()) {
    SearchBtnClick();
    return;
  }
  SkinnedWindow::keyPressEvent(event);
}

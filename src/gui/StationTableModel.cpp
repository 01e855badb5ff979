#include "StationTableModel.h"

#include <QColor>
#include <algorithm>

#include "Look.h"
#include "display/StationSearchTexts.h"
#include "display/StationTable.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

bool Recordable(StationAddressKind kind) {
  return kind == StationAddressKind::Stream || kind == StationAddressKind::Playlist;
}

}  // namespace

StationTableModel::StationTableModel(IconOf iconOf, QIcon blank, QObject* parent)
    : QAbstractTableModel(parent),
      iconOf_(std::move(iconOf)),
      blank_(std::move(blank)),
      headers_{"Name", "Codec", "kbit/s", "Country", "Votes", "Address"} {}

void StationTableModel::SetStations(std::vector<RadioStation> stations) {
  beginResetModel();
  rows_.clear();
  rows_.reserve(stations.size());
  for (RadioStation& station : stations) {
    const StationColumns texts = StationColumnTexts(station);
    const StationAddressKind kind = AddressOfStation(station).Kind;
    QIcon icon = station.Favicon.empty() ? QIcon() : iconOf_(station.Favicon);
    rows_.push_back(Row{std::move(station),
                        {Text(texts.Name), Text(texts.Codec), Text(texts.Bitrate), Text(texts.Country),
                         Text(texts.Votes), Text(texts.Address)},
                        kind,
                        rows_.size(),
                        std::move(icon)});
  }
  SortRows();
  endResetModel();
}

const RadioStation* StationTableModel::Station(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return &rows_[static_cast<size_t>(row)].station;
}

QString StationTableModel::Name(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return rows_[static_cast<size_t>(row)].cells[NameColumn];
}

void StationTableModel::IconArrived(const std::string& url) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    if (row.station.Favicon != url) continue;
    row.icon = iconOf_(url);
    const QModelIndex cell = index(static_cast<int>(i), NameColumn);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
  }
}

void StationTableModel::SetHeader(Column column, const QString& text) {
  headers_[column] = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

int StationTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StationTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant StationTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return row.cells[column];
    case Qt::DecorationRole:
      if (column == NameColumn) return row.icon.isNull() ? blank_ : row.icon;
      return {};
    case Qt::TextAlignmentRole:
      if (column == BitrateColumn || column == VotesColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ForegroundRole:
      // A station that cannot be recorded stands back; its codec says "(HLS)" or its tool tip why.
      if (!Recordable(row.kind)) return QColor(look::kDisplayLabel);
      return {};
    case Qt::ToolTipRole:
      if (!Recordable(row.kind)) return Text(StationNotRecordableText(row.kind));
      if (column == NameColumn || column == AddressColumn) return row.cells[column];
      return {};
    default:
      return {};
  }
}

QVariant StationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return headers_[section];
  const bool number = section == BitrateColumn || section == VotesColumn;
  if (role == Qt::TextAlignmentRole && number)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  // The highest numbers first, the names from A.
  if (role == Qt::InitialSortOrderRole) return number ? Qt::DescendingOrder : Qt::AscendingOrder;
  return {};
}

void StationTableModel::sort(int column, Qt::SortOrder order) {
  sortColumn_ = column >= 0 && column < kColumns ? column : -1;
  sortOrder_ = order;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<size_t> arrivals;
  arrivals.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& index : before) arrivals.push_back(rows_[static_cast<size_t>(index.row())].arrival);
  SortRows();
  // The selection and the current row follow their stations.
  std::vector<int> rowOf(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) rowOf[rows_[i].arrival] = static_cast<int>(i);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(index(rowOf[arrivals[static_cast<size_t>(i)]], before[i].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void StationTableModel::SortRows() {
  const int column = sortColumn_;
  auto less = [column](const Row& a, const Row& b) {
    switch (column) {
      case BitrateColumn:
        return a.station.Bitrate < b.station.Bitrate;
      case VotesColumn:
        return a.station.Votes < b.station.Votes;
      case -1:
        return a.arrival < b.arrival;
      default:
        return a.cells[column].compare(b.cells[column], Qt::CaseInsensitive) < 0;
    }
  };
  // Equal values keep the directory's order, whichever way the column runs.
  if (sortOrder_ == Qt::AscendingOrder || column == -1)
    std::stable_sort(rows_.begin(), rows_.end(), less);
  else
    std::stable_sort(rows_.begin(), rows_.end(), [&less](const Row& a, const Row& b) { return less(b, a); });
}

#pragma once
// The stations that a directory search found, as the search pane's table
// shows them: the cells' texts (made once, when the stations come), the
// stations' icons as they arrive, the stations that cannot be recorded
// marked, and sorting by any column on the stations' own values (numbers as
// numbers). Column -1 is the order in which the directory sent them.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "discovery/RadioStation.h"

class StationTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { NameColumn, CodecColumn, BitrateColumn, CountryColumn, VotesColumn, AddressColumn, kColumns };

  // `iconOf` gives the icon of an icon address that has already come (a
  // null icon: none yet, or none to be had); `blank` stands in for it, so
  // that the names line up.
  using IconOf = std::function<QIcon(const std::string& url)>;
  StationTableModel(IconOf iconOf, QIcon blank, QObject* parent = nullptr);

  // The stations of a new page, sorted as the table is.
  void SetStations(std::vector<RadioStation> stations);
  const RadioStation* Station(int row) const;
  // The station's name as its cell shows it.
  QString Name(int row) const;
  // The rows whose icon address is `url` take its icon from `iconOf` again.
  void IconArrived(const std::string& url);
  void SetHeader(Column column, const QString& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  struct Row {
    RadioStation station;
    std::array<QString, kColumns> cells;
    StationAddressKind kind;
    size_t arrival;  // its place in the directory's answer
    QIcon icon;
  };
  void SortRows();

  IconOf iconOf_;
  QIcon blank_;
  std::vector<Row> rows_;
  std::array<QString, kColumns> headers_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

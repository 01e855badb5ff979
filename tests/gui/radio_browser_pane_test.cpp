// The Radio Browser search pane against the tests' own API server over
// HTTPS: opened from the main window, its filters sent, its table sorted by
// values, a station's address put into the address box or recorded (its
// click counted), HLS stations refused, pages, a cancel, failures, icons,
// German texts and the keyboard.

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "MainWindowHelpers.h"
#include "RadioBrowserForm.h"
#include "RadioBrowserTestServer.h"
#include "StationIcons.h"
#include "actions/RecorderActions.h"
#include "TempDir.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "discovery/WebFetch.h"
#include "net/TlsSession.h"
#include "text/TextUtil.h"

using mainwindow::Address;
using mainwindow::SongStation;
using station::IcyServer;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QByteArray Png(int side, const QColor& colour) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

RadioBrowserTestServer::Reply Picture(const QByteArray& bytes) {
  RadioBrowserTestServer::Reply reply;
  reply.Head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(bytes.size()) +
               "\r\nConnection: close\r\n\r\n";
  reply.Body = bytes.toStdString();
  return reply;
}

// `count` stations "Station 000", "Station 001" ..., the first with the most votes.
std::string ManyStations(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    char station[400];
    std::snprintf(station, sizeof station,
                  R"({"stationuuid":"%08x-0000-4000-8000-%012x","name":"Station %03d","url":"http://s%d.example.org/",)"
                  R"("url_resolved":"","codec":"MP3","bitrate":128,"votes":%d,"lastcheckok":1,"hls":0})",
                  i, i, i, i, 1000 - i);
    json += (i ? "," : "") + std::string(station);
  }
  return json + "]";
}

}  // namespace

class RadioBrowserPaneTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void OpensFromTheMainWindowAndSendsItsFilters();
  void ColumnsSortByTheirValuesAndTheChoiceFollows();
  void EnterOrADoubleClickFillsTheAddressBoxButNotWithAnHlsStation();
  void RecordStartsTheRecordingAndTheClickIsCounted();
  void PagesForwardAndBackWithTheShownFilters();
  void ACancelledSearchDeliversNothing();
  void FailuresShowTheirReasonAndKeepThePage();
  void IconsOfTheRowsInViewWithinTheirLimits();
  void GermanTextsNamesAndKeyboard();

 private:
  TRadioBrowserFRM& Open();
  // Presses Search and waits for the answer.
  bool Searched(TRadioBrowserFRM& pane);
  int RowOf(TRadioBrowserFRM& pane, const QString& name);
  QStringList Names(TRadioBrowserFRM& pane);
  QString Cell(TRadioBrowserFRM& pane, int row, int column, int role = Qt::DisplayRole);
  void UseServer(const RadioBrowserTestServer& server) { SetRadioBrowserServerForRun(server.Server()); }

  std::unique_ptr<TempDir> certificates_;
  std::unique_ptr<TestCa> ca_;
  std::unique_ptr<IcyServer> station_;
  std::unique_ptr<RadioBrowserTestServer> icons_;
  std::unique_ptr<RadioBrowserTestServer> server_;
  std::unique_ptr<ProgramFixture> program_;
};

void RadioBrowserPaneTest::init() {
  ca_ = std::make_unique<TestCa>();
  certificates_ = std::make_unique<TempDir>();
  ca_->WriteCertificate(*certificates_ / "ca.pem");
  SetExtraCaFile(*certificates_ / "ca.pem");
  SetDirectoryTimeoutsForTesting({2000, 2000, 10000});
  station_ = std::make_unique<IcyServer>(SongStation());
  icons_ = std::make_unique<RadioBrowserTestServer>(*ca_, "[]");
  icons_->Route("/icon.png", [](const auto&) { return Picture(Png(64, Qt::red)); });
  server_ = std::make_unique<RadioBrowserTestServer>(
      *ca_, RadioBrowserStations("http://" + Address(*station_).toStdString(),
                                 "https://127.0.0.1:" + std::to_string(icons_->Port()) + "/icon.png"));
  UseServer(*server_);
  program_ = std::make_unique<ProgramFixture>();
}

void RadioBrowserPaneTest::cleanup() {
  program_.reset();
  server_.reset();
  icons_.reset();
  station_.reset();
  SetRadioBrowserServerForRun(std::nullopt);
  SetDirectoryTimeoutsForTesting({});
  SetExtraCaFile(std::nullopt);
}

TRadioBrowserFRM& RadioBrowserPaneTest::Open() {
  TRadioBrowserFRM& pane = program_->RadioBrowser();
  if (!pane.isVisible()) QTest::mouseClick(program_->Main().RadioBrowserBtn, Qt::LeftButton);
  return pane;
}

bool RadioBrowserPaneTest::Searched(TRadioBrowserFRM& pane) {
  QTest::mouseClick(pane.SearchBtn, Qt::LeftButton);
  return pane.Searching() && QTest::qWaitFor([&] { return !pane.Searching(); }, 15000);
}

int RadioBrowserPaneTest::RowOf(TRadioBrowserFRM& pane, const QString& name) {
  return static_cast<int>(Names(pane).indexOf(name));
}

QStringList RadioBrowserPaneTest::Names(TRadioBrowserFRM& pane) {
  QStringList names;
  for (int row = 0; row < pane.Results().rowCount(); ++row) names << pane.Results().Name(row);
  return names;
}

QString RadioBrowserPaneTest::Cell(TRadioBrowserFRM& pane, int row, int column, int role) {
  return pane.Results().data(pane.Results().index(row, column), role).toString();
}

void RadioBrowserPaneTest::OpensFromTheMainWindowAndSendsItsFilters() {
  TMainFRM& main = program_->Main();
  TRadioBrowserFRM& pane = program_->RadioBrowser();
  QVERIFY(!pane.isVisible());
  Open();
  QVERIFY(pane.isVisible());
  QVERIFY2(server_->Requests().empty(), "opening asks nothing");

  QTest::keyClicks(pane.SearchEdit, "radio");
  QTest::keyClicks(pane.CountryEdit, "d1e");
  QCOMPARE(pane.CountryEdit->text(), QString("de"));
  QTest::keyClicks(pane.TagEdit, "rock");
  pane.CodecCB->setEditText("MP3");
  pane.MinBitrateCB->setCurrentIndex(pane.MinBitrateCB->findData(96));
  // Enter in a filter searches.
  QTest::keyClick(pane.TagEdit, Qt::Key_Return);
  QVERIFY(pane.Searching());
  QVERIFY(QTest::qWaitFor([&] { return !pane.Searching(); }, 15000));
  const RadioBrowserTestServer::Request asked = server_->Requests().back();
  QCOMPARE(asked.Path, std::string("/json/stations/search"));
  const std::map<std::string, std::string> expected = {
      {"name", "radio"}, {"countrycode", "DE"}, {"tag", "rock"},   {"codec", "MP3"},       {"bitrateMin", "96"},
      {"order", "votes"}, {"reverse", "true"}, {"limit", "100"}, {"hidebroken", "true"}};
  QCOMPARE(asked.Params, expected);
  QCOMPARE(Names(pane), QStringList{"Airwave Test Radio"});
  QCOMPARE(pane.StatusLbl->text(), QString("Stations 1 to 1"));
  QVERIFY(!pane.NextBtn->isEnabled());
  QVERIFY(!pane.PrevBtn->isEnabled());

  // The setting shows the broken stations too.
  Settings.HideBrokenStations = false;
  QVERIFY(Searched(pane));
  QCOMPARE(server_->Requests().back().Params.at("hidebroken"), std::string("false"));
  QCOMPARE(Names(pane), (QStringList{"Broken Signal Radio", "Airwave Test Radio"}));

  // The main window's button closes it again; the page stays for the next opening.
  QTest::mouseClick(main.RadioBrowserBtn, Qt::LeftButton);
  QVERIFY(!pane.isVisible());
  QTest::mouseClick(main.RadioBrowserBtn, Qt::LeftButton);
  QVERIFY(pane.isVisible());
  QCOMPARE(pane.Results().rowCount(), 2);
}

void RadioBrowserPaneTest::ColumnsSortByTheirValuesAndTheChoiceFollows() {
  TRadioBrowserFRM& pane = Open();
  QVERIFY(Searched(pane));
  // The directory's order: the most votes first.
  QCOMPARE(Names(pane), (QStringList{"Harbour Jazz FM", "Airwave Test Radio", "Nordlicht Lounge",
                                     "Caf\u00e9 \u00dcnicode \u03a9 Radio", "Evil [2J Radio"}));
  pane.ResultsGrid->setCurrentIndex(pane.Results().index(RowOf(pane, "Harbour Jazz FM"), 0));

  QHeaderView* header = pane.ResultsGrid->horizontalHeader();
  auto clickHeader = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                             header->height() / 2));
  };
  auto column = [&](int column) {
    QStringList cells;
    for (int row = 0; row < pane.Results().rowCount(); ++row) cells << Cell(pane, row, column);
    return cells;
  };
  // Numbers as numbers, the highest first; a second click turns the order round.
  clickHeader(StationTableModel::BitrateColumn);
  QCOMPARE(column(StationTableModel::BitrateColumn), (QStringList{"160", "128", "96", "64", ""}));
  clickHeader(StationTableModel::BitrateColumn);
  QCOMPARE(column(StationTableModel::BitrateColumn), (QStringList{"", "64", "96", "128", "160"}));
  // Names from A, whatever their letter case.
  clickHeader(StationTableModel::NameColumn);
  QCOMPARE(Names(pane), (QStringList{"Airwave Test Radio", "Caf\u00e9 \u00dcnicode \u03a9 Radio", "Evil [2J Radio",
                                     "Harbour Jazz FM", "Nordlicht Lounge"}));
  // The chosen station is still the chosen one.
  QCOMPARE(pane.Results().Name(pane.ResultsGrid->currentIndex().row()), QString("Harbour Jazz FM"));
}

void RadioBrowserPaneTest::EnterOrADoubleClickFillsTheAddressBoxButNotWithAnHlsStation() {
  TMainFRM& main = program_->Main();
  TRadioBrowserFRM& pane = Open();
  QVERIFY(Searched(pane));
  main.AddressCB->setEditText("before");

  // An HLS station is marked, and refused with its reason.
  const int hls = RowOf(pane, "Nordlicht Lounge");
  QCOMPARE(Cell(pane, hls, StationTableModel::CodecColumn), QString("AAC (HLS)"));
  QCOMPARE(Cell(pane, hls, StationTableModel::NameColumn, Qt::ToolTipRole), Q(Lang.StationIsHls.Get()));
  QVERIFY(pane.Results().data(pane.Results().index(hls, 0), Qt::ForegroundRole).isValid());
  QVERIFY(!pane.Results().data(pane.Results().index(RowOf(pane, "Airwave Test Radio"), 0), Qt::ForegroundRole).isValid());
  pane.ResultsGrid->setCurrentIndex(pane.Results().index(hls, 0));
  QTest::keyClick(pane.ResultsGrid, Qt::Key_Return);
  QCOMPARE(main.AddressCB->currentText(), QString("before"));
  QCOMPARE(pane.StatusLbl->text(), Q(Lang.StationIsHls.Get()));
  QVERIFY(pane.StatusLbl->toolTip().contains("HLS"));

  // A stream's address goes in without its "http://"; a playlist's as it is.
  const QModelIndex stream = pane.Results().index(RowOf(pane, "Airwave Test Radio"), StationTableModel::CodecColumn);
  const QPoint point = pane.ResultsGrid->visualRect(stream).center();
  QTest::mouseClick(pane.ResultsGrid->viewport(), Qt::LeftButton, {}, point);
  QCOMPARE(main.AddressCB->currentText(), QString("before"));
  QTest::mouseDClick(pane.ResultsGrid->viewport(), Qt::LeftButton, {}, point);
  QCOMPARE(main.AddressCB->currentText(), Address(*station_));
  QCOMPARE(pane.StatusLbl->text(), QString("The address of Airwave Test Radio is in the address box."));
  pane.ResultsGrid->setCurrentIndex(pane.Results().index(RowOf(pane, "Harbour Jazz FM"), 0));
  QTest::keyClick(pane.ResultsGrid, Qt::Key_Enter);
  QCOMPARE(main.AddressCB->currentText(), QString("jazz.example.org/listen.pls"));
  QVERIFY2(!RecorderBusy(), "putting an address into the box records nothing");
  QCOMPARE(server_->Clicks("5e0c1a7e-0002-4c2d-9a3b-000000000002"), 0);
}

void RadioBrowserPaneTest::RecordStartsTheRecordingAndTheClickIsCounted() {
  TMainFRM& main = program_->Main();
  TRadioBrowserFRM& pane = Open();
  QVERIFY(!pane.RecordBtn->isEnabled());
  QVERIFY(Searched(pane));
  pane.ResultsGrid->setCurrentIndex(pane.Results().index(RowOf(pane, "Airwave Test Radio"), 0));
  QVERIFY(pane.RecordBtn->isEnabled());
  QTest::mouseClick(pane.RecordBtn, Qt::LeftButton);
  QVERIFY(mainwindow::WaitForSongs(*station_, 1));
  QCOMPARE(main.AddressCB->currentText(), Address(*station_));
  QCOMPARE(main.AddressItems().front(), Address(*station_).toStdString());
  QVERIFY2(main.GetQuickInfoTimer->isActive(), "the status display follows the recording");
  QCOMPARE(pane.StatusLbl->text(), QString("Recording Airwave Test Radio."));
  QTRY_COMPARE_WITH_TIMEOUT(server_->Clicks(kLocalStationUuid), 1, 10000);

  // Ctrl+Enter on the table records too: while a recording runs, it says so.
  pane.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&pane));
  pane.ResultsGrid->setFocus();
  QTest::keyClick(pane.ResultsGrid, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(pane.StatusLbl->text(), Q(Lang.RecorderBusy.Get()));
  main.DisconnectClick();
  QVERIFY(WaitForEngineIdle());
  QCOMPARE(server_->Clicks(kLocalStationUuid), 1);
}

void RadioBrowserPaneTest::PagesForwardAndBackWithTheShownFilters() {
  RadioBrowserTestServer many(*ca_, ManyStations(150));
  UseServer(many);
  TRadioBrowserFRM& pane = Open();
  pane.SearchEdit->setText("Station");
  QVERIFY(Searched(pane));
  QCOMPARE(pane.Results().rowCount(), 100);
  QCOMPARE(pane.Results().Name(0), QString("Station 000"));
  QCOMPARE(pane.StatusLbl->text(), QString("Stations 1 to 100"));
  QVERIFY(pane.NextBtn->isEnabled());
  QVERIFY(!pane.PrevBtn->isEnabled());

  // A filter typed since is not the page's: Next goes on with the search shown.
  pane.SearchEdit->setText("something else");
  QTest::mouseClick(pane.NextBtn, Qt::LeftButton);
  QVERIFY(!pane.NextBtn->isEnabled() && !pane.PrevBtn->isEnabled());
  QVERIFY(QTest::qWaitFor([&] { return !pane.Searching(); }, 15000));
  const auto params = many.Requests().back().Params;
  QCOMPARE(params.at("offset"), std::string("100"));
  QCOMPARE(params.at("name"), std::string("Station"));
  QCOMPARE(pane.Results().rowCount(), 50);
  QCOMPARE(pane.Results().Name(0), QString("Station 100"));
  QCOMPARE(pane.StatusLbl->text(), QString("Stations 101 to 150"));
  QVERIFY2(!pane.NextBtn->isEnabled(), "a page short of the limit is the last");
  QVERIFY(pane.PrevBtn->isEnabled());

  QTest::mouseClick(pane.PrevBtn, Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return !pane.Searching(); }, 15000));
  QCOMPARE(many.Requests().back().Params.count("offset"), size_t(0));
  QCOMPARE(pane.Results().Name(0), QString("Station 000"));
  QVERIFY(!pane.PrevBtn->isEnabled());

  // A full page can be the last: the empty one after it leaves it shown.
  many.Route("/json/stations/search", [](const auto&) { return RadioBrowserTestServer::Json("[]"); });
  QTest::mouseClick(pane.NextBtn, Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return !pane.Searching(); }, 15000));
  QCOMPARE(pane.StatusLbl->text(), QString("No more stations."));
  QCOMPARE(pane.Results().rowCount(), 100);
  QVERIFY(!pane.NextBtn->isEnabled());
  QVERIFY(!pane.PrevBtn->isEnabled());
  // A new search with nothing found empties the table.
  QVERIFY(Searched(pane));
  QCOMPARE(pane.StatusLbl->text(), QString("No station found."));
  QCOMPARE(pane.Results().rowCount(), 0);
  QVERIFY(!pane.UseBtn->isEnabled());
}

void RadioBrowserPaneTest::ACancelledSearchDeliversNothing() {
  TRadioBrowserFRM& pane = Open();
  QVERIFY(Searched(pane));
  QCOMPARE(pane.Results().rowCount(), 5);
  // An answer that would bring one station, a byte every 100 ms.
  server_->Route("/json/stations/search", [](const auto&) {
    RadioBrowserTestServer::Reply reply = RadioBrowserTestServer::Json(ManyStations(1));
    reply.DripMs = 100;
    return reply;
  });
  for (bool byEscape : {false, true}) {
    QTest::mouseClick(pane.SearchBtn, Qt::LeftButton);
    QVERIFY(pane.Searching());
    QVERIFY(pane.CancelBtn->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return pane.StatusLbl->text().startsWith("Asking 127.0.0.1:"); }, 5000));
    if (byEscape)
      QTest::keyClick(&pane, Qt::Key_Escape);
    else
      QTest::mouseClick(pane.CancelBtn, Qt::LeftButton);
    QVERIFY(!pane.Searching());
    QVERIFY(!pane.CancelBtn->isEnabled());
    QCOMPARE(pane.StatusLbl->text(), QString("Search cancelled."));
    // The worker ends at once; what it had read is dropped.
    QVERIFY(WaitForEngineIdle(5000));
    QCoreApplication::processEvents();
    QCOMPARE(pane.StatusLbl->text(), QString("Search cancelled."));
    QCOMPARE(pane.Results().rowCount(), 5);
    QVERIFY(pane.isVisible());
  }
  // With nothing to cancel, Escape closes the pane.
  QTest::keyClick(&pane, Qt::Key_Escape);
  QVERIFY(!pane.isVisible());
}

void RadioBrowserPaneTest::FailuresShowTheirReasonAndKeepThePage() {
  TRadioBrowserFRM& pane = Open();
  QVERIFY(Searched(pane));
  using Reply = RadioBrowserTestServer::Reply;
  struct Case {
    const char* what;
    std::function<Reply()> answer;  // none: the configured server is no HOST[:PORT]
    const GuardedString& text;
  } cases[] = {
      {"a server error", [] { return RadioBrowserTestServer::Status(503, "Service Unavailable"); },
       Lang.DirectoryServerFailed},
      {"a web page",
       [] {
         Reply page = RadioBrowserTestServer::Json("<html><body>Maintenance</body></html>");
         page.Head = ReplaceAll(page.Head, "application/json", "text/html");
         return page;
       },
       Lang.DirectoryAnswerUnreadable},
      {"10 000 levels deep", [] { return RadioBrowserTestServer::Json(std::string(10000, '[') + std::string(10000, ']')); },
       Lang.DirectoryAnswerUnreadable},
      {"a bad server setting", nullptr, Lang.DirectoryServerInvalid},
  };
  for (const Case& c : cases) {
    if (c.answer) {
      server_->Route("/json/stations/search", [&c](const auto&) { return c.answer(); });
    } else {
      SetRadioBrowserServerForRun(std::nullopt);
      Settings.RadioBrowserServer = "mirror.example.org/path";
    }
    QVERIFY2(Searched(pane), c.what);
    QVERIFY2(!c.text.Empty(), c.what);
    QCOMPARE(pane.StatusLbl->text(), Q(c.text.Get()));
    // The English reason is at hand, and the page shown stays.
    QVERIFY2(!pane.StatusLbl->toolTip().isEmpty(), c.what);
    QCOMPARE(pane.Results().rowCount(), 5);
  }
}

void RadioBrowserPaneTest::IconsOfTheRowsInViewWithinTheirLimits() {
  TRadioBrowserFRM& pane = Open();
  QVERIFY(Searched(pane));
  const int row = RowOf(pane, "Airwave Test Radio");
  const QModelIndex name = pane.Results().index(row, StationTableModel::NameColumn);
  auto shown = [&] {
    const QIcon icon = pane.Results().data(name, Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(pane.ResultsGrid->iconSize()).toImage();
  };
  QTRY_COMPARE_WITH_TIMEOUT(shown().pixelColor(shown().width() / 2, shown().height() / 2), QColor(Qt::red), 10000);
  QCOMPARE(shown().size(), pane.ResultsGrid->iconSize() * pane.devicePixelRatioF());
  // Fetched once: a station seen again shows the icon it had.
  QVERIFY(Searched(pane));
  QCOMPARE(shown().pixelColor(shown().width() / 2, shown().height() / 2), QColor(Qt::red));
  QCOMPARE(icons_->RequestPaths(), std::vector<std::string>{"/icon.png"});
  QCOMPARE(pane.Icons().Pending(), size_t(0));

  // What the bytes may be, and what they give.
  QByteArray huge = Png(2000, Qt::blue);
  QVERIFY2(huge.size() < int(kMaxFaviconBytes), "small enough to come");
  const struct {
    const char* what;
    QByteArray bytes;
    bool picture;
  } cases[] = {
      {"a PNG", Png(64, Qt::red), true},
      {"a PNG of 2000 x 2000 pixels", huge, false},
      {"no picture", "GIF89a but not really", false},
      {"an SVG drawing", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16"/></svg>)",
       false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    const QImage image = DecodeFavicon(c.bytes.toStdString(), 20);
    QVERIFY2(image.isNull() != c.picture, c.what);
    if (c.picture) QCOMPARE(image.size(), QSize(20, 20));
  }
}

void RadioBrowserPaneTest::GermanTextsNamesAndKeyboard() {
  program_.reset();
  program_ = std::make_unique<ProgramFixture>(ReplaceAll(TestHome::DefaultSettings(), "Language=English", "Language=Deutsch"));
  TMainFRM& main = program_->Main();
  QCOMPARE(main.RadioBrowserBtn->text(), QString("Sendersuche"));
  TRadioBrowserFRM& pane = Open();
  QCOMPARE(pane.SearchBtn->text(), QString("Suchen"));
  QCOMPARE(pane.RecordAction->text(), QString("Aufnehmen"));
  QCOMPARE(pane.SearchEdit->placeholderText(), QString("Teil des Sendernamens"));
  QCOMPARE(pane.MinBitrateCB->itemText(0), QString("beliebig"));
  QCOMPARE(pane.Results().headerData(StationTableModel::VotesColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
           QString("Stimmen"));
  // Screen readers read each box by its caption, the table by its name.
  QCOMPARE(pane.CountryEdit->accessibleName(), QString("Land"));
  QCOMPARE(pane.ResultsGrid->accessibleName(), QString("Gefundene Sender"));
  QCOMPARE(pane.CloseBtn->accessibleName(), QString("Schlie\u00dfen"));
  // Opened, it waits for a name to be typed.
  pane.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&pane));
  QCOMPARE(QApplication::focusWidget(), pane.SearchEdit);
  QVERIFY(Searched(pane));
  QCOMPARE(pane.StatusLbl->text(), QString("Sender 1 bis 5"));

  // The keyboard: from the name through the filters to the stations and what to do with one.
  pane.SearchEdit->setFocus();
  pane.ResultsGrid->setCurrentIndex(pane.Results().index(0, 0));
  // Cancel, Previous and Next are not offered: nothing runs, and this is the only page.
  QWidget* order[] = {pane.CountryEdit, pane.TagEdit,     pane.CodecCB, pane.MinBitrateCB, pane.SearchBtn,
                      pane.ResultsGrid, pane.UseBtn,      pane.RecordBtn, pane.CloseBtn,     pane.SearchEdit};
  for (QWidget* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus == next || next->isAncestorOf(focus), qPrintable(next->objectName()));
  }

  // Another language applied from the settings captions the pane again.
  Settings.Language = "English";
  main.ApplySettings();
  QCOMPARE(pane.SearchBtn->text(), QString("Search"));
}

QTEST_MAIN(RadioBrowserPaneTest)
#include "radio_browser_pane_test.moc"

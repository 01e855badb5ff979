// The main window driven through its controls, found by their names, against
// the project's ICY test server.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>

#include "GuiFixture.h"
#include "IcyServer.h"
#include "MainWindowHelpers.h"
#include "PlaylistServer.h"
#include "SongListForm.h"
#include "actions/RecorderActions.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "display/StatusTexts.h"
#include "engine/StreamClient.h"
#include "engine/StreamThread.h"
#include "frontend/Console.h"
#include "text/Clock.h"
#include "TempDir.h"

using mainwindow::Address;
using mainwindow::Control;
using mainwindow::SongStation;
using mainwindow::WaitForSongs;
using station::IcyServer;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString ConsoleText(TMainFRM& main) { return Control<QLabel>(main, "ConsoleMSGLabel")->text(); }

void Press(TMainFRM& main, const char* button) { QTest::mouseClick(Control<QPushButton>(main, button), Qt::LeftButton); }

QStringList BoxItems(TMainFRM& main) {
  QStringList items;
  for (const std::string& item : main.AddressItems()) items << Q(item);
  return items;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { StreamClient.StopReason = ""; }
  void StartAndStopThroughTheButtons();
  void KeyboardAndScreenReaders();
  void PlaylistAddressGoesThroughTheResolver();
  void RecentAddresses();
  void ScrollerCountsCharacters();
  void TrayHintNamesTheSong();
  void FreeSpaceGuard();
  void DesktopVolumeOfAFolder();
  void LanguageCaptionsTheControlsByName();
  void TrayMenuAndMinimise();
  void ATrayClickWaitsForADoubleClick();
  void NoTrayMinimisesToTheTaskBar();
  void AnEmptiedAddressBoxRecordsNothing();
  void NoticeOfARecordingThatEndsByItself();
};

void MainWindowTest::StartAndStopThroughTheButtons() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  IcyServer server(SongStation());

  auto* address = Control<QComboBox>(main, "AddressCB");
  address->setEditText(Address(server));
  Press(main, "StartBtn");
  QVERIFY(WaitForSongs(server, 1));
  QTRY_COMPARE_WITH_TIMEOUT(Control<QLabel>(main, "StreamTypeLabel")->text(), QString("MP3"), 3000);
  QCOMPARE(Control<QLabel>(main, "BitrateCaption")->text(), QString("128Kbps"));
  QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(Control<QLabel>(main, "RipTimeLabel")->text()).hasMatch());
  QVERIFY(Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  // The wall clock put an hour ahead (daylight saving) leaves the rip time as it was.
  SetClockForTesting([] { return SystemNow() + 1.0 / 24; });
  main.GetQuickInfoTimerTimer();
  SetClockForTesting(nullptr);
  QVERIFY2(Control<QLabel>(main, "RipTimeLabel")->text().startsWith("00:00:"),
           qPrintable(Control<QLabel>(main, "RipTimeLabel")->text()));

  Press(main, "StopBtn");
  QCOMPARE(ConsoleText(main), Q(Lang.Disconnected.Get()));
  QVERIFY(!Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  QVERIFY(WaitForEngineIdle());
  QCOMPARE(ConsoleText(main), QString("Connection closed."));
  QVERIFY(std::filesystem::exists(f.home / ("rec/" + StreamClient.FirstFileName.Get())));
  QCOMPARE(address->itemText(0), Address(server));
  // Stop without a recording does nothing.
  Press(main, "StopBtn");
  QCOMPARE(ConsoleText(main), QString("Connection closed."));
}

void MainWindowTest::KeyboardAndScreenReaders() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  IcyServer server(SongStation());
  main.show();
  main.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main));

  // Every control that takes the focus has a name a screen reader can say;
  // the glyph buttons are named by their hints.
  for (QWidget* widget : main.findChildren<QWidget*>()) {
    if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&main) || widget->focusProxy()) continue;
    if (qobject_cast<QLineEdit*>(widget)) continue;  // the address box's editor: named by the box
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY2(accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty(),
             qPrintable(widget->objectName()));
  }
  auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
  QCOMPARE(name(Control<QWidget>(main, "AboutBtn")), QString("About Airwavebottler"));
  QCOMPARE(name(Control<QWidget>(main, "MinimizeBtn")), QString("Minimize"));
  QCOMPARE(name(Control<QWidget>(main, "CloseBtn")), QString("Exit"));  // the language's CloseHint
  // The address box is read with its caption, as the box it labels.
  bool labelled = false;
  for (const auto& [label, relation] :
       QAccessible::queryAccessibleInterface(Control<QWidget>(main, "AddressCB"))->relations(QAccessible::Label))
    labelled = labelled || label->object() == Control<QObject>(main, "AddressLbl");
  QVERIFY(labelled);
  QCOMPARE(name(Control<QWidget>(main, "StartBtn")), QString("Bottle It!"));
  QCOMPARE(QAccessible::queryAccessibleInterface(&main)->role(), QAccessible::Window);
  QCOMPARE(name(&main), QString("Airwavebottler 0.7.1.9"));

  // The focus starts in the address box and goes round in a sensible order.
  auto* address = Control<QComboBox>(main, "AddressCB");
  auto focusName = [&] {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == address || address->isAncestorOf(focus))) return QString("AddressCB");
    return focus ? focus->objectName() : QString();
  };
  QCOMPARE(focusName(), QString("AddressCB"));
  const QStringList order = {"StartBtn",    "StopBtn",  "RipListBtn",  "ShoutcastBtn", "RadioBrowserBtn", "InfoBtn",
                             "SettingsBtn", "AboutBtn", "MinimizeBtn", "CloseBtn",     "AddressCB"};
  for (const QString& next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), next);
  }

  // Enter in the address box starts; Enter on the focused stop button stops.
  address->setEditText(Address(server));
  QTest::keyClick(address->lineEdit(), Qt::Key_Return);
  QVERIFY(WaitForSongs(server, 1));
  auto* stop = Control<QPushButton>(main, "StopBtn");
  stop->setFocus();
  QTest::keyClick(stop, Qt::Key_Return);
  QCOMPARE(ConsoleText(main), Q(Lang.Disconnected.Get()));
  QVERIFY(WaitForEngineIdle());
}

void MainWindowTest::PlaylistAddressGoesThroughTheResolver() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  IcyServer station(SongStation());
  CannedHttpServer playlists;
  const std::string stream = "127.0.0.1:" + std::to_string(station.Port());
  playlists.Serve("radio.PLS", {HttpAnswer("HTTP/1.0 200 OK", "[playlist]\r\nNumberOfEntries=1\r\nFile1=http://" +
                                                                  stream + "\r\nTitle1=Window Radio\r\n")});

  // The ending in capitals still goes to the resolver.
  const QString playlist = QString("http://127.0.0.1:%1/radio.PLS").arg(playlists.Port());
  Control<QComboBox>(main, "AddressCB")->setEditText(playlist);
  Press(main, "StartBtn");
  // The resolver puts the stream into the list and presses start again.
  QVERIFY(WaitForSongs(station, 1));
  QCOMPARE(station.ConnectionCount(), 1);
  QCOMPARE(BoxItems(main).value(0), Q(stream));
  for (const QString& item : BoxItems(main)) QVERIFY2(!item.contains("radio.PLS"), qPrintable(item));
  Press(main, "StopBtn");
  QVERIFY(WaitForEngineIdle());
}

void MainWindowTest::RecentAddresses() {
  // Five, the fewest the settings dialog allows.
  ProgramFixture f("[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\n[ShoutCast]\r\n"
                   "Address List=127.0.0.1:1/|127.0.0.1:2/|127.0.0.1:3/|127.0.0.1:5/|127.0.0.1:6/|\r\n");
  TMainFRM& main = f.Main();
  auto* address = Control<QComboBox>(main, "AddressCB");
  QCOMPARE(BoxItems(main), QStringList({"127.0.0.1:1/", "127.0.0.1:2/", "127.0.0.1:3/", "127.0.0.1:5/", "127.0.0.1:6/"}));
  QCOMPARE(address->currentText(), QString("127.0.0.1:1/"));

  // Nothing listens on these ports: each start fails at once, after the
  // address went into the list.
  auto start = [&](const QString& text) {
    address->setEditText(text);
    Press(main, "StartBtn");
    return WaitForEngineIdle();
  };
  // An address already listed moves to the front, once.
  QVERIFY(start(" http://127.0.0.1:2/ "));
  QCOMPARE(BoxItems(main), QStringList({"127.0.0.1:2/", "127.0.0.1:1/", "127.0.0.1:3/", "127.0.0.1:5/", "127.0.0.1:6/"}));
  QCOMPARE(address->currentText(), QString("127.0.0.1:2/"));
  // A new one on a full list drops the oldest.
  QVERIFY(start("127.0.0.1:4/"));
  QCOMPARE(BoxItems(main), QStringList({"127.0.0.1:4/", "127.0.0.1:2/", "127.0.0.1:1/", "127.0.0.1:3/", "127.0.0.1:5/"}));
  QVERIFY(QString::fromStdString(ReadTestFile(f.home / "System/settings.ini"))
              .contains("Address List=127.0.0.1:4/|127.0.0.1:2/|127.0.0.1:1/|127.0.0.1:3/|127.0.0.1:5/|"));
  // Starting the address at the front keeps the list as it is.
  QVERIFY(start("127.0.0.1:4/"));
  QCOMPARE(BoxItems(main), QStringList({"127.0.0.1:4/", "127.0.0.1:2/", "127.0.0.1:1/", "127.0.0.1:3/", "127.0.0.1:5/"}));
}

void MainWindowTest::ScrollerCountsCharacters() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  auto* label = Control<QLabel>(main, "ConsoleMSGLabel");
  auto* move = Control<QTimer>(main, "MoveTimer");
  auto* wait = Control<QTimer>(main, "ScrollWaitTimer");
  QCOMPARE(move->interval(), 50);  // Text Speed of the settings
  QCOMPARE(wait->interval(), 1000);

  // The timers' ticks are driven by hand here, so that every step is seen.
  // Runs forward or back until the scroller rests; the labels shown.
  auto runToRest = [&] {
    QStringList shown;
    for (int i = 0; i < 500 && !wait->isActive(); ++i) {
      main.MoveTimerTimer();
      shown << label->text();
    }
    return shown;
  };

  // 50 characters stand still, whatever their bytes.
  const QString fifty = QString("\u00D3").repeated(25) + QString("x").repeated(25);
  SetConsoleMessage(fifty.toStdString());
  QCOMPARE(label->text(), fifty);
  QVERIFY(!move->isActive());
  main.MoveTimerTimer();
  QCOMPARE(label->text(), fifty);

  // 51 are stored as 52 with a leading space; the text rests at position 4.
  const QString fiftyOne = "0123456789" + QString("\u00E9").repeated(40) + "Z";
  const QString stored = " " + fiftyOne;
  SetConsoleMessage(fiftyOne.toStdString());
  QVERIFY(move->isActive());
  QStringList shown = runToRest();
  QCOMPARE(shown.size(), 4);  // from position 0 (read as 1) to 4
  QCOMPARE(shown.first(), stored.left(50));
  QCOMPARE(label->text(), stored.mid(3));
  QVERIFY(!move->isActive());
  QCOMPARE(main.Console().ScrollPos(), 4);
  // After the rest the first step back shows the 50 ending with the last.
  main.ScrollWaitTimerTimer();
  QVERIFY(move->isActive());
  QVERIFY(!wait->isActive());
  shown = runToRest();
  QCOMPARE(shown.first(), stored.mid(2, 50));
  QCOMPARE(shown.last(), stored.left(50));
  QCOMPARE(main.Console().ScrollPos(), 1);

  // A long title of accented and Cyrillic letters moves one character a
  // step, 50 at a time, and the position stays from the message before.
  const QString title =
      QString("Sigur R\u00F3s \u2013 Hopp\u00EDpolla / \u041F\u0440\u0438\u0432\u0435\u0442 ").repeated(4).trimmed();
  const QString longStored = " " + title;
  main.ScrollWaitTimerTimer();
  SetConsoleMessage(title.toStdString());
  QCOMPARE(main.Console().ScrollPos(), 1);
  shown = runToRest();
  const int steps = static_cast<int>(longStored.size()) - 49;
  QCOMPARE(shown.size(), steps);
  for (int i = 0; i < shown.size(); ++i) QCOMPARE(shown[i], longStored.mid(i + 1, 50));

  // And with the window's own timers it runs back to the start and rests.
  QVERIFY(wait->isActive());
  move->setInterval(10);
  main.ScrollWaitTimerTimer();
  QTRY_VERIFY_WITH_TIMEOUT(wait->isActive() && label->text() == longStored.left(50), 15000);
  QCOMPARE(main.Console().ScrollPos(), 1);
}

void MainWindowTest::TrayHintNamesTheSong() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  auto* tray = Control<QSystemTrayIcon>(main, "TrayIcon1");
  QCOMPARE(tray->toolTip(), QString("Airwavebottler 0.7.1.9"));

  {
    IcyServer server(SongStation("Sigur R\xC3\xB3s - Hopp\xC3\xADpolla "));
    Control<QComboBox>(main, "AddressCB")->setEditText(Address(server));
    Press(main, "StartBtn");
    // Lines broken at CR LF, the song as the station names it.
    QTRY_VERIFY_WITH_TIMEOUT(tray->toolTip().startsWith("[Ripping]\n\nCurrent Song: Sigur R\u00F3s - Hopp\u00EDpolla "),
                             10000);
    QVERIFY(QRegularExpression("\nTime: \\d\\d:\\d\\d:\\d\\d,\\d\\d\\d$").match(tray->toolTip()).hasMatch());
    QVERIFY(!tray->toolTip().contains('\r'));
    Press(main, "StopBtn");
    QCOMPARE(tray->toolTip(), QString("Airwavebottler 0.7.1.9"));
    QVERIFY(WaitForEngineIdle());
  }
  {
    // A title as long as the engine keeps makes a hint that is cut, at a
    // character, with an ellipsis.
    IcyServer server(SongStation(std::string(120, 'x') + "\xC3\xA4" + std::string(200, 'y')));
    Control<QComboBox>(main, "AddressCB")->setEditText(Address(server));
    Press(main, "StartBtn");
    QTRY_VERIFY_WITH_TIMEOUT(tray->toolTip().startsWith("[Ripping]"), 10000);
    const QString hint = tray->toolTip();
    QCOMPARE(hint.size(), 255);
    QVERIFY(hint.endsWith(QChar(0x2026)));
    QVERIFY(hint.contains(QString(120, 'x')));
    Press(main, "StopBtn");
    QVERIFY(WaitForEngineIdle());
  }
}

void MainWindowTest::FreeSpaceGuard() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  const QString reason = "Stopped because no more free space on drive /mnt/rec";
  auto volume = [](uint64_t freeBytes) { return std::optional<VolumeInfo>(VolumeInfo{"/mnt/rec", 1ull << 40, freeBytes}); };

  // Enough room, or a volume that cannot be reached: no stop reason.
  f.desktop.volume = volume(kFreeSpaceThreshold);
  main.GetQuickInfoTimerTimer();
  QVERIFY(StreamClient.StopReason.Empty());
  f.desktop.volume = std::optional<VolumeInfo>();
  main.GetQuickInfoTimerTimer();
  QVERIFY(StreamClient.StopReason.Empty());
  // A volume whose query measured nothing (a size of 0, as pseudo file
  // systems give) is no shortage either.
  f.desktop.volume = std::optional<VolumeInfo>(VolumeInfo{"/mnt/rec", 0, 0});
  main.GetQuickInfoTimerTimer();
  QVERIFY(StreamClient.StopReason.Empty());

  // Short of room with no recording: every later text shows the reason.
  f.desktop.volume = volume(kFreeSpaceThreshold - 1);
  main.GetQuickInfoTimerTimer();
  QCOMPARE(Q(StreamClient.StopReason.Get()), reason);
  // (It is longer than the line: stored with its leading space, it scrolls.)
  SetConsoleMessage("Something else");
  QCOMPARE(Q(main.Console().Message()), " " + reason);
  QTRY_COMPARE(ConsoleText(main), (" " + reason).left(50));

  // A recording clears it, then the guard's tick stops the recording and
  // the reason stays on the line after the recording has ended.
  IcyServer server(SongStation());
  Control<QComboBox>(main, "AddressCB")->setEditText(Address(server));
  Press(main, "StartBtn");
  QTRY_VERIFY_WITH_TIMEOUT(server.ConnectionCount() == 1, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(!RecordingActive(), 10000);
  QVERIFY(WaitForEngineIdle());
  QCOMPARE(Q(main.Console().Message()), " " + reason);
  QVERIFY(!Control<QTimer>(main, "GetQuickInfoTimer")->isActive());
  QVERIFY(std::filesystem::exists(f.home / ("rec/" + StreamClient.FirstFileName.Get())));
}

void MainWindowTest::DesktopVolumeOfAFolder() {
  TempDir dir;
  Desktop real;
  QVERIFY(!real.Volume("").has_value());
  QVERIFY(!real.Volume(Q(dir / "missing/folder")).has_value());
  std::optional<VolumeInfo> volume = real.Volume(Q(dir.Path()));
  QVERIFY(volume.has_value());
  QVERIFY(!volume->mountPoint.isEmpty());
  QVERIFY2(Q(dir.Path()).startsWith(volume->mountPoint), qPrintable(volume->mountPoint));
  QVERIFY(volume->freeBytes <= volume->totalBytes || volume->totalBytes == 0);
}

void MainWindowTest::LanguageCaptionsTheControlsByName() {
  ProgramFixture f(TestHome::DefaultSettings(), true);
  WriteTestFile(f.home / "System/Languages/Test.lng",
                "[Main form]\r\nConsoleMSGLabel=Setup\r\nConsoleMSG=Hello\r\nAboutAirwavebottlerHint=About it\r\n"
                "MinimizeHint=Down\r\nCloseHint=Away\r\nInfoBtn=Facts\r\nSettingsBtn=Options\r\nBottleBtn=Go\r\n"
                "StopBtn=Halt\r\nRipListBtn=Songs\r\nShoutcastBtn=Stations\r\nRipTimeLbl=Time:\r\n"
                "StreamTypeLbl=Kind:\r\nBitrateLbl=Rate:\r\nAddressLbl=Station &URL:\r\nHide=Away\r\nShow=Back\r\n"
                "Exit=Quit\r\n[Messages]\r\nUnknown=Nobody knows\r\nDisconnected=Gone.\r\n");
  TMainFRM& main = f.Main();
  Settings.Language = "Test";
  main.ApplySettings();

  auto caption = [&](const char* name) { return Control<QAbstractButton>(main, name)->text(); };
  QCOMPARE(caption("StartBtn"), QString("Go"));
  QCOMPARE(caption("StopBtn"), QString("Halt"));
  QCOMPARE(caption("RipListBtn"), QString("Songs"));
  QCOMPARE(caption("ShoutcastBtn"), QString("Stations"));
  QCOMPARE(caption("InfoBtn"), QString("Facts"));
  QCOMPARE(caption("SettingsBtn"), QString("Options"));
  QCOMPARE(Control<QLabel>(main, "StreamTypeLbl")->text(), QString("Kind:"));
  QCOMPARE(Control<QLabel>(main, "StreamTypeLabel")->text(), QString("Nobody knows"));
  QCOMPARE(ConsoleText(main), QString("Hello 0.7.1.9"));
  QCOMPARE(Control<QAction>(main, "Hide1")->text(), QString("Away"));
  QCOMPARE(Control<QAction>(main, "Show1")->text(), QString("Back"));
  QCOMPARE(Control<QAction>(main, "Exit1")->text(), QString("Quit"));
  auto* about = Control<QWidget>(main, "AboutBtn");
  QCOMPARE(about->toolTip(), QString("About it"));
  QCOMPARE(about->accessibleName(), QString("About it"));
  QCOMPARE(Control<QWidget>(main, "CloseBtn")->accessibleName(), QString("Away"));
  QCOMPARE(Control<QWidget>(main, "AddressCB")->accessibleName(), QString("Station URL"));
  QCOMPARE(Q(Lang.Disconnected.Get()), QString("Gone."));
  QVERIFY(f.modals->seen.isEmpty());

  // A language without its "Main form" section: the error, and the settings
  // dialog to choose another.
  WriteTestFile(f.home / "System/Languages/Broken.lng", "[Messages]\r\nDisconnected=x\r\n");
  Settings.Language = "Broken";
  main.ApplySettings();
  QCOMPARE(f.desktop.messages.back(), QString("Language file error!\r\n\r\nLanguage file is not loaded!"));
  QVERIFY(f.modals->seen.contains("TSettingsFRM"));
  QCOMPARE(Q(Lang.Disconnected.Get()), QString("Gone."));
}

void MainWindowTest::TrayMenuAndMinimise() {
  ProgramFixture f;
  f.desktop.trayAvailable = true;
  TMainFRM& main = f.Main();
  TSongListFRM& songs = f.SongList();
  auto* hide = Control<QAction>(main, "Hide1");
  auto* show = Control<QAction>(main, "Show1");
  auto* menu = Control<QMenu>(main, "PopupMenu1");
  QCOMPARE(menu->actions(), QList<QAction*>({hide, show, Control<QAction>(main, "N1"), Control<QAction>(main, "Exit1")}));
  QVERIFY(Control<QAction>(main, "N1")->isSeparator());
  QVERIFY(hide->isVisible());
  QVERIFY(!show->isVisible());
  main.show();

  // The ripped-songs window opens beside the main window. (The directory
  // window goes and comes the same way: its tests show it.)
  Press(main, "RipListBtn");
  QVERIFY(songs.Opened() && songs.isVisible());
  QCOMPARE(songs.frameGeometry().topLeft(), QPoint(main.frameGeometry().right() + 1, main.frameGeometry().top()));

  // Minimise hides both; the menu offers Show.
  Press(main, "MinimizeBtn");
  QVERIFY(!main.isVisible());
  QVERIFY(!songs.isVisible());
  QVERIFY(!hide->isVisible());
  QVERIFY(show->isVisible());
  // A double click brings both back and leaves the menu as it is.
  main.TrayIcon1DblClick();
  QVERIFY(main.isVisible());
  QVERIFY(songs.isVisible());
  QVERIFY(show->isVisible());
  // Show while visible only brings it to the front and puts the menu right.
  show->trigger();
  QVERIFY(main.isVisible());
  QVERIFY(hide->isVisible());
  QVERIFY(!show->isVisible());
  // Hide from the menu, then Show: the main window only.
  hide->trigger();
  QVERIFY(!main.isVisible());
  show->trigger();
  QVERIFY(main.isVisible());
  QVERIFY(!songs.isVisible());
  // A double click on a visible window does nothing.
  main.TrayIcon1DblClick();
  QVERIFY(!songs.isVisible());
  // A window closed by its own button stays behind when the main window
  // goes to the tray and comes back.
  QVERIFY(songs.Opened());
  songs.show();
  QTest::mouseClick(songs.CloseBtn, Qt::LeftButton);
  QVERIFY(!songs.Opened());
  hide->trigger();
  main.TrayIcon1DblClick();
  QVERIFY(main.isVisible() && !songs.isVisible());

  // The tray icon is the one the settings choose, of four of their own.
  const QList<QIcon>& icons = main.TrayIconList;
  QCOMPARE(icons.size(), 4);
  auto image = [](const QIcon& icon) { return icon.pixmap(QSize(22, 22)).toImage(); };
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) QVERIFY(image(icons[i]) != image(icons[j]));
  auto* tray = Control<QSystemTrayIcon>(main, "TrayIcon1");
  for (int index : {2, 0, 3, 1}) {
    Settings.TrayIconIndex = index;
    main.ApplySettings();
    QCOMPARE(image(tray->icon()), image(icons[index]));
  }
  QVERIFY(tray->isVisible());
}

void MainWindowTest::ATrayClickWaitsForADoubleClick() {
  ProgramFixture f;
  f.desktop.trayAvailable = true;
  TMainFRM& main = f.Main();
  auto* tray = Control<QSystemTrayIcon>(main, "TrayIcon1");
  auto* menu = Control<QMenu>(main, "PopupMenu1");
  main.show();
  Press(main, "MinimizeBtn");
  QVERIFY(!main.isVisible());
  // A tray host reports a double-click as a click and then the double-click:
  // a menu opened at the click would take the second one (X11 trays do).
  emit tray->activated(QSystemTrayIcon::Trigger);
  QVERIFY(!menu->isVisible());
  emit tray->activated(QSystemTrayIcon::DoubleClick);
  QVERIFY(main.isVisible());
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  QVERIFY(!menu->isVisible());
  // A click alone opens the menu once the double-click's time is over.
  emit tray->activated(QSystemTrayIcon::Trigger);
  QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 3000);
  menu->hide();
}

void MainWindowTest::NoTrayMinimisesToTheTaskBar() {
  ProgramFixture f;  // a desktop without a system tray
  TMainFRM& main = f.Main();
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  Press(main, "MinimizeBtn");
  QVERIFY(main.windowState() & Qt::WindowMinimized);
  // The window stays where the task bar can bring it back; the menu is unchanged.
  QVERIFY(main.isVisible());
  QVERIFY(Control<QAction>(main, "Hide1")->isVisible());
}

void MainWindowTest::AnEmptiedAddressBoxRecordsNothing() {
  IcyServer server(SongStation());
  ProgramFixture f("[Main Settings]\r\nLanguage=English\r\nMax Recents=5\r\n[ShoutCast]\r\nAddress List=" +
                   Address(server).toStdString() + "|\r\n");
  TMainFRM& main = f.Main();
  main.show();
  QVERIFY(QTest::qWaitForWindowActive(&main));
  auto* address = Control<QComboBox>(main, "AddressCB");
  QCOMPARE(address->currentIndex(), 0);
  // The user empties the box: the entry it showed is no longer chosen.
  address->lineEdit()->setFocus();
  address->lineEdit()->selectAll();
  QTest::keyClick(address->lineEdit(), Qt::Key_Backspace);
  QCOMPARE(address->currentText(), QString());
  QCOMPARE(address->currentIndex(), -1);
  QCOMPARE(address->count(), 1);
  Press(main, "StartBtn");
  QVERIFY(!RecorderBusy());
  QCOMPARE(ConsoleText(main), QString("Please type or choose a stream address."));
  QCOMPARE(server.ConnectionCount(), 0);
  // Chosen again, it records.
  address->setCurrentIndex(0);
  Press(main, "StartBtn");
  QVERIFY(WaitForSongs(server, 1));
  Press(main, "StopBtn");
  QVERIFY(WaitForEngineIdle());
}

void MainWindowTest::NoticeOfARecordingThatEndsByItself() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  const std::string refused = "127.0.0.1:" + std::to_string(UnusedPort());
  for (bool wanted : {true, false}) {
    Settings.NotifyRecordingEnd = wanted;
    f.desktop.notifications.clear();
    Control<QComboBox>(main, "AddressCB")->setEditText(Q(refused));
    Press(main, "StartBtn");
    QVERIFY(WaitForEngineIdle());
    QCOMPARE(Q(StreamClient.StopReason.Get()), QString("Connection refused."));
    if (wanted) {
      QCOMPARE(f.desktop.notifications.size(), size_t(1));
      QCOMPARE(f.desktop.notifications[0].first, QString("Recording ended"));
      QCOMPARE(f.desktop.notifications[0].second, Q(refused + "\nConnection refused."));
    } else {
      QVERIFY(f.desktop.notifications.empty());
    }
  }
}

QTEST_MAIN(MainWindowTest)

#include "main_window_test.moc"

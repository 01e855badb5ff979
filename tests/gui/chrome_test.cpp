// The frameless windows' chrome: snapping to each other and to the screen's
// edges, the drag strip's own move where the window system makes none, and
// the main window's texts fitting their controls.

#include <QAbstractButton>
#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "Chrome.h"
#include "GuiFixture.h"
#include "MainWindowHelpers.h"

using mainwindow::Control;

class ChromeTest : public QObject {
  Q_OBJECT
 private slots:
  void WindowsSnapToEachOtherAndToTheScreen();
  void DragStripMovesTheWindowItself();
  void MainWindowTextsFit();
};

void ChromeTest::WindowsSnapToEachOtherAndToTheScreen() {
  SkinnedWindow main("Main"), other("Other");
  main.setGeometry(100, 100, 412, 180);
  other.setGeometry(600, 300, 316, 180);
  WindowSnapper& snapper = WindowSnapper::Instance();
  snapper.Add(&main);
  snapper.Add(&other);
  main.show();
  other.show();
  const QRect screen = main.screen()->availableGeometry();

  // Near the main window's right edge and top: side by side, tops level.
  QCOMPARE(snapper.Snapped(&other, QPoint(519, 105)), QPoint(512, 100));
  // Below it, left edges lined up.
  QCOMPARE(snapper.Snapped(&other, QPoint(95, 287)), QPoint(100, 280));
  // Near the screen's corner.
  QCOMPARE(snapper.Snapped(&other, screen.topLeft() + QPoint(5, 7)), screen.topLeft());
  QCOMPARE(snapper.Snapped(&other, QPoint(screen.right() + 1 - 316 - 9, 330)), QPoint(screen.right() + 1 - 316, 330));
  // Far from everything: where it was put.
  QCOMPARE(snapper.Snapped(&other, QPoint(250, 330)), QPoint(250, 330));
  // A hidden window is nothing to snap to.
  main.hide();
  QCOMPARE(snapper.Snapped(&other, QPoint(519, 330)), QPoint(519, 330));
}

void ChromeTest::DragStripMovesTheWindowItself() {
  SkinnedWindow window("Drag me");
  window.setGeometry(200, 150, 300, 120);
  auto* strip = new DragStrip("Label1", &window);
  strip->setGeometry(0, 0, 300, 20);
  window.setWindowTitle("Drag me");
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Read as the window's title.
  QCOMPARE(QAccessible::queryAccessibleInterface(strip)->text(QAccessible::Name), QString("Drag me"));

  // Offscreen the window system moves nothing: the strip follows the mouse.
  QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(50, 10));
  QTest::mouseMove(strip, QPoint(90, 40));
  QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(90, 40));
  QCOMPARE(window.pos(), QPoint(240, 180));
  // After the release moving the mouse moves nothing.
  QTest::mouseMove(strip, QPoint(10, 10));
  QCOMPARE(window.pos(), QPoint(240, 180));
}

void ChromeTest::MainWindowTextsFit() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  // Every caption and value as the language sets them, and the widest values
  // the status labels show, fit without being cut.
  Control<QLabel>(main, "RipTimeLabel")->setText("23:59:59");
  Control<QLabel>(main, "BitrateCaption")->setText("320Kbps");
  Control<QLabel>(main, "StreamTypeLabel")->setText("AACP");
  for (QLabel* label : main.findChildren<QLabel*>()) {
    if (qobject_cast<DragStrip*>(label) || label->objectName() == "ConsoleMSGLabel") continue;
    QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->objectName()));
    QVERIFY2(label->geometry().right() < main.width() && label->geometry().bottom() < main.height(),
             qPrintable(label->objectName()));
  }
  for (QAbstractButton* button : main.findChildren<QAbstractButton*>()) {
    QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
             qPrintable(button->objectName()));
    QVERIFY2(main.rect().contains(button->geometry()), qPrintable(button->objectName()));
  }
  // The console line holds 50 characters of its font.
  auto* console = Control<QLabel>(main, "ConsoleMSGLabel");
  QVERIFY(console->fontMetrics().horizontalAdvance(QString(50, 'W')) <= console->width());
}

QTEST_MAIN(ChromeTest)
#include "chrome_test.moc"

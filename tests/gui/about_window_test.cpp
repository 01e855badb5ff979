// The about window: opened by the main window's About button, its version
// line, icon and change log from the program's folder, its place on the main
// window, its drag strip and its close button; a missing or unreadable
// change log leaves the view empty without a message.

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "AboutForm.h"
#include "GuiFixture.h"
#include "TempDir.h"

class AboutWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void OpenedByItsButtonWithTheChangeLog();
  void ChangeLogMissingOrUnreadable();
};

void AboutWindowTest::OpenedByItsButtonWithTheChangeLog() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.move(200, 150);
  main.show();
  QString changeLog = QString::fromUtf8("Airwavebottler 0.7.1.9\n\n- Gr\u00FC\u00DFe: titles in UTF-8\n");
  for (int i = 0; i < 40; ++i) changeLog += QString("- entry %1\n").arg(i);
  WriteTestFile(f.home / "Changelog.txt", changeLog.toStdString());

  // The button runs the window modally: it is looked at from inside its loop.
  bool inspected = false;
  QPoint dragged;
  auto inspect = [&](TAboutFRM* about) {
    QVERIFY(about);
    QVERIFY(about->isModal());
    QCOMPARE(about->VersionLbl->text(), QString("Airwavebottler 0.7.1.9"));
    QCOMPARE(about->ProgramNameLbl->text(), QString("Program Name:"));
    QVERIFY(about->LicenceLbl->text().contains("MIT License"));
    QVERIFY(!about->IconImage->pixmap().isNull());
    QCOMPARE(about->ChangeLogMemo->toPlainText(), changeLog);
    QVERIFY(about->ChangeLogMemo->isReadOnly());
    // Longer than the view: it scrolls.
    QVERIFY(about->ChangeLogMemo->verticalScrollBar()->maximum() > 0);
    QVERIFY(about->ChangeLogMemo->width() >= 308 && about->ChangeLogMemo->height() >= 88);
    QVERIFY(about->minimumWidth() >= 313 && about->minimumHeight() >= 186);
    QVERIFY((about->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <= 4);
    // Dragged by its top strip (to where nothing snaps it into line).
    const QPoint start = about->pos();
    const QPoint grab(about->TitleStrip->width() / 2, 8);
    QTest::mousePress(about->TitleStrip, Qt::LeftButton, {}, grab);
    QTest::mouseMove(about->TitleStrip, grab + QPoint(0, 60));
    QTest::mouseRelease(about->TitleStrip, Qt::LeftButton, {}, grab + QPoint(0, 60));
    dragged = about->pos() - start;
    inspected = true;
  };
  QTimer::singleShot(0, this, [&] {
    auto* about = qobject_cast<TAboutFRM*>(QApplication::activeModalWidget());
    inspect(about);
    if (about) QTest::mouseClick(about->CloseBtn, Qt::LeftButton);
  });
  QTest::mouseClick(main.AboutBtn, Qt::LeftButton);
  // The close button ended the window's loop, and the window is gone.
  QVERIFY(inspected);
  QCOMPARE(dragged, QPoint(0, 60));
  QVERIFY(main.findChildren<TAboutFRM*>().isEmpty());
  QVERIFY(f.desktop.messages.empty());
}

void AboutWindowTest::ChangeLogMissingOrUnreadable() {
  ProgramFixture f;
  {
    TAboutFRM about(&f.Main());
    QCOMPARE(about.ChangeLogMemo->toPlainText(), QString());
    QCOMPARE(about.VersionLbl->text(), QString("Airwavebottler 0.7.1.9"));
  }
  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directory(f.home / "Changelog.txt");
  TAboutFRM about(&f.Main());
  QCOMPARE(about.ChangeLogMemo->toPlainText(), QString());
  QVERIFY(f.desktop.messages.empty());
  // Escape closes it, as a dialog closes.
  about.show();
  QTest::keyClick(&about, Qt::Key_Escape);
  QVERIFY(!about.isVisible());
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"

// The main window's console line: a scroller step repaints the line alone,
// and the line looks as a plain label on the display panel would.

#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>

#include "Chrome.h"
#include "GuiFixture.h"
#include "MainWindowHelpers.h"

using mainwindow::Control;

namespace {

// Counts a widget's paint events and gathers what they painted.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
};

}  // namespace

class ConsoleLineTest : public QObject {
  Q_OBJECT
 private slots:
  void StepRepaintsOnlyTheLine();
  void LooksAsAPlainLabelOnThePanel();
};

void ConsoleLineTest::StepRepaintsOnlyTheLine() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  auto* line = Control<QLabel>(main, "ConsoleMSGLabel");
  PaintWatch windowPaints(&main);
  PaintWatch linePaints(line);
  // Whatever the first showing left to paint is painted before the steps.
  line->setText("before the steps");
  QTRY_VERIFY(linePaints.paints > 0);
  windowPaints.painted = QRegion();

  const QString title = "A title long enough to scroll across the console line of the main window";
  for (int step = 0; step < 5; ++step) {
    const int before = linePaints.paints;
    line->setText(title.mid(step, 50));
    QTRY_VERIFY(linePaints.paints > before);
  }
  QVERIFY2(!windowPaints.painted.intersects(line->geometry()),
           "a step of the console line repainted the window beneath it");
}

void ConsoleLineTest::LooksAsAPlainLabelOnThePanel() {
  ProgramFixture f;
  TMainFRM& main = f.Main();
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  auto* line = Control<QLabel>(main, "ConsoleMSGLabel");
  // The label the line stands for: transparent, over the panel that the
  // window paints.
  QLabel* plain = DisplayLabel("PlainConsole", &main, false);
  plain->setFont(line->font());
  plain->setAlignment(line->alignment());
  plain->setGeometry(line->geometry());

  const QString texts[] = {
      "", "Disconnected.", "Stream Title - Artist With a Longer Name Than Most!",
      QString("\u00C9\u00E9\u00D3").repeated(16) + "xy",
  };
  for (const QString& text : texts) {
    line->setText(text);
    line->show();
    plain->hide();
    const QImage drawn = main.grab(line->geometry()).toImage();
    plain->setText(text);
    plain->show();
    line->hide();
    const QImage expected = main.grab(line->geometry()).toImage();
    QVERIFY2(drawn == expected, qPrintable("the console line differs for \"" + text + "\""));
  }
  // The panel's face shows: the line is not blank.
  line->setText("");
  line->show();
  const QImage blank = main.grab(line->geometry()).toImage();
  line->setText("Disconnected.");
  QVERIFY(main.grab(line->geometry()).toImage() != blank);
}

QTEST_MAIN(ConsoleLineTest)
#include "console_line_test.moc"

// The font of the texts that line up in columns, on a machine whose
// "monospace" is not monospaced: the program falls back to a font whose
// glyphs are all of one width. The test's own fontconfig file maps
// monospace to DejaVu Sans before the application starts.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>

#include "Look.h"

namespace {

// Every printable ASCII character takes one width.
bool OneAdvance(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
  for (char c = 0x20; c < 0x7F; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(c)) != cell) return false;
  return cell > 0;
}

}  // namespace

class FixedFontTest : public QObject {
  Q_OBJECT
 private slots:
  void ColumnsLineUpWhenMonospaceIsProportional();
};

void FixedFontTest::ColumnsLineUpWhenMonospaceIsProportional() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QCOMPARE(QFontInfo(system).family(), QString("DejaVu Sans"));
  QVERIFY(!OneAdvance(system));

  const QFont chosen = look::FixedPitchFont();
  QCOMPARE(QFontInfo(chosen).family(), QString("DejaVu Sans Mono"));
  QVERIFY(OneAdvance(chosen));
  QVERIFY(look::HasEqualAdvances(chosen));
  QVERIFY(!look::HasEqualAdvances(system));
  // The console line keeps the fallback at its own size.
  const QFont display = look::DisplayFont(12);
  QCOMPARE(display.pixelSize(), 12);
  QVERIFY(OneAdvance(display));
}

int main(int argc, char** argv) {
  // The fonts of the tests' fontconfig file, with monospace mapped to a
  // proportional face.
  const QString fonts = QFileInfo(qEnvironmentVariable("FONTCONFIG_FILE")).absolutePath();
  QTemporaryDir dir;
  const QString config = dir.filePath("fonts.conf");
  QFile file(config);
  if (fonts.isEmpty() || !file.open(QIODevice::WriteOnly)) return 1;
  file.write(QString(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%1</dir>
  <cachedir>%2</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
)")
                 .arg(fonts.toHtmlEscaped(), dir.filePath("cache").toHtmlEscaped())
                 .toUtf8());
  file.close();
  qputenv("FONTCONFIG_FILE", config.toLocal8Bit());
  QApplication application(argc, argv);
  FixedFontTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "fixed_font_test.moc"

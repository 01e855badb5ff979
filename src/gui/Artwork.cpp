#include "Artwork.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

// The artwork is built into the program's library; a library's resources are
// registered by hand.
static void RegisterArtwork() { Q_INIT_RESOURCE(gui); }

namespace {

QByteArray ProgramSvg() {
  static const bool registered = (RegisterArtwork(), true);
  (void)registered;
  QFile file(":/art/airwavebottler.svg");
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// An icon drawn from SVG text at whatever size is asked, so it stays sharp on
// high-DPI screens.
class SvgIconEngine : public QIconEngine {
 public:
  explicit SvgIconEngine(QByteArray svg) : svg_(std::move(svg)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    QSvgRenderer renderer(svg_);
    renderer.render(painter, rect);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QIconEngine* clone() const override { return new SvgIconEngine(svg_); }

 private:
  QByteArray svg_;
};

// The program icon with its tile and waves in other colours.
QIcon Variant(const char* tileTop, const char* tileBottom, const char* waves) {
  QByteArray svg = ProgramSvg();
  svg.replace("#8FACC1", tileTop);
  svg.replace("#50708E", tileBottom);
  svg.replace("#FF5A36", waves);
  return QIcon(new SvgIconEngine(svg));
}

}  // namespace

QIcon ProgramIcon() {
  static const QIcon icon(new SvgIconEngine(ProgramSvg()));
  return icon;
}

const QList<QIcon>& TrayIcons() {
  static const QList<QIcon> icons = {
      ProgramIcon(),
      Variant("#9FD08F", "#4F8A3E", "#FFE14D"),  // green
      Variant("#F2B97A", "#B8642A", "#FFFFFF"),  // amber
      Variant("#C9C9C9", "#5F5F5F", "#FF5A36"),  // grey
  };
  return icons;
}

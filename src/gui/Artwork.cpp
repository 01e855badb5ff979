#include "Artwork.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

// The artwork is built into the program's library; a library's resources are
// registered by hand.
static void RegisterArtwork() { Q_INIT_RESOURCE(gui); }

namespace {

QByteArray ArtworkSvg(const char* name) {
  static const bool registered = (RegisterArtwork(), true);
  (void)registered;
  QFile file(QString(":/art/") + name);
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

// The tray's bottle with its glass, outline and waves in the given colours.
QIcon TrayVariant(const char* glass, const char* outline, const char* waves) {
  QByteArray svg = ArtworkSvg("airwavebottler-tray.svg");
  svg.replace("#5E82A6", glass);
  svg.replace("#17222D", outline);
  svg.replace("#FF5A36", waves);
  return QIcon(new SvgIconEngine(svg));
}

}  // namespace

QIcon ProgramIcon() {
  static const QIcon icon(new SvgIconEngine(ArtworkSvg("airwavebottler.svg")));
  return icon;
}

const QList<QIcon>& TrayIcons() {
  // Bold shapes that read at tray sizes on light and dark panels alike.
  static const QList<QIcon> icons = {
      TrayVariant("#5E82A6", "#17222D", "#FF5A36"),  // the program's blue glass
      TrayVariant("#2B3641", "#0B1117", "#FF7A4D"),  // dark glass, for light panels
      TrayVariant("#F4F8FB", "#3D4B59", "#E04E2E"),  // white glass, for dark panels
      TrayVariant("#E04E2E", "#5A1709", "#FFFFFF"),  // red: on air
  };
  return icons;
}

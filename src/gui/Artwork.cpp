#include "Artwork.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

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
// high-DPI screens. Each size is drawn once: the windows' skins paint the
// program icon at every repaint, and parsing the SVG each time would cost
// more than the rest of the paint.
class SvgIconEngine : public QIconEngine {
 public:
  explicit SvgIconEngine(QByteArray svg) : svg_(std::move(svg)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, Drawn(rect.size(), mode, state, ratio));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Drawn(size, mode, state, scale);
  }
  QIconEngine* clone() const override { return new SvgIconEngine(svg_); }

 private:
  struct Key {
    QSize size;
    QIcon::Mode mode;
    QIcon::State state;
    qreal ratio;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    QPixmap pixmap;
  };
  // Few sizes are ever asked for (the title strip's, the task bar's, the
  // tray's); past kMostSizes the oldest is dropped.
  static constexpr qsizetype kMostSizes = 8;

  // The artwork at `size` device-independent pixels, drawn for `ratio`
  // device pixels to each. Every mode and state show the same drawing.
  QPixmap Drawn(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal ratio) {
    const Key key{size, mode, state, ratio};
    for (const Entry& entry : drawn_)
      if (entry.key == key) return entry.pixmap;
    QPixmap pixmap(size.isEmpty() ? QSize() : (QSizeF(size) * ratio).toSize());
    if (!pixmap.isNull()) {
      pixmap.fill(Qt::transparent);
      if (!renderer_) renderer_ = std::make_unique<QSvgRenderer>(svg_);
      QPainter painter(&pixmap);
      renderer_->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
      painter.end();
      pixmap.setDevicePixelRatio(ratio);
    }
    if (drawn_.size() >= kMostSizes) drawn_.removeFirst();
    drawn_.append({key, pixmap});
    return pixmap;
  }

  QByteArray svg_;
  std::unique_ptr<QSvgRenderer> renderer_;
  QList<Entry> drawn_;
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

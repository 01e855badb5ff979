#include "StationIcons.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

#include "discovery/WebFetch.h"

QImage DecodeFavicon(const std::string& bytes, int side) {
  if (bytes.empty() || side <= 0) return {};
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // Pictures of the raster formats that sites give their icons; no vector
  // format, whose drawing has no size to check beforehand.
  static const QByteArrayList kFormats = {"png", "jpeg", "jpg", "gif", "ico", "bmp", "webp"};
  if (!kFormats.contains(reader.format().toLower())) return {};
  // The size that the picture says it has is the memory decoding would take.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxFaviconSide || size.height() > kMaxFaviconSide ||
      qint64{size.width()} * size.height() > kMaxFaviconPixels)
    return {};
  QImage image = reader.read();
  if (image.isNull() || image.size() != size) return {};
  return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

StationIcons::StationIcons(int side, qreal pixelRatio, QObject* parent)
    : QObject(parent),
      side_(side),
      pixelRatio_(pixelRatio),
      fetcher_([this](const std::string& url, const std::string& bytes) { Take(url, bytes); }) {}

QIcon StationIcons::Icon(const std::string& url) const {
  auto found = icons_.find(url);
  return found == icons_.end() ? QIcon() : found->second;
}

void StationIcons::Want(const std::string& url) {
  if (url.empty() || icons_.count(url)) return;
  // An address that no fetch could use is none at once, without a worker.
  if (!ParseWebUrl(url)) {
    icons_.emplace(url, QIcon());
    return;
  }
  fetcher_.Fetch(url);
}

void StationIcons::CancelAll() { fetcher_.CancelAll(); }

void StationIcons::Take(const std::string& url, const std::string& bytes) {
  if (icons_.size() >= kKept) icons_.clear();
  QIcon icon;
  const QImage image = DecodeFavicon(bytes, static_cast<int>(side_ * pixelRatio_ + 0.5));
  if (!image.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(pixelRatio_);
    icon = QIcon(pixmap);
  }
  icons_[url] = icon;
  emit Arrived(url);
}

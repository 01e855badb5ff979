#pragma once
// The icons of the stations in the search pane's table: fetched when a row
// that shows one is in view (a few at a time, by the core's
// FaviconFetcher), decoded here with limits of their own, and kept for the
// rest of the run, so that a station seen again shows its icon at once.

#include <QIcon>
#include <QImage>
#include <QObject>
#include <string>
#include <unordered_map>

#include "discovery/Favicons.h"

// The icons of a size (pixels, for each side) from the bytes that an icon's
// address gave. A null image for anything that is no picture of a common
// raster format (PNG, JPEG, GIF, ICO, BMP, WebP), and for a picture larger
// than kMaxFaviconPixels: its bytes may be few, its pixels are not.
inline constexpr int kMaxFaviconSide = 1024;
inline constexpr qint64 kMaxFaviconPixels = int64_t{kMaxFaviconSide} * kMaxFaviconSide;
QImage DecodeFavicon(const std::string& bytes, int side);

class StationIcons : public QObject {
  Q_OBJECT
 public:
  // `side` in device-independent pixels; the icons are made for the screen's
  // pixel ratio.
  StationIcons(int side, qreal pixelRatio, QObject* parent = nullptr);

  // The icon when it has come; a null icon while it has not, or when there
  // is none to be had.
  QIcon Icon(const std::string& url) const;
  // Fetches the icon unless it has come or is on its way.
  void Want(const std::string& url);
  // Drops the icons on their way (a new search); the ones that came stay.
  void CancelAll();
  size_t Pending() const { return fetcher_.Pending(); }

 signals:
  // The icon of `url` has come (or has turned out to be none).
  void Arrived(const std::string& url);

 private:
  void Take(const std::string& url, const std::string& bytes);

  // Kept for the run, but no more than this many: then they are fetched again.
  static constexpr size_t kKept = 2000;

  int side_;
  qreal pixelRatio_;
  std::unordered_map<std::string, QIcon> icons_;  // a null icon: none to be had
  FaviconFetcher fetcher_;
};

#include "display/DriveView.h"

#include <algorithm>

#include "text/Format.h"

int FreePercent(uint64_t freeBytes, uint64_t totalBytes) {
  // In integers, so that a half is a half; 128 bits hold any 64-bit count × 100.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(std::min(freeBytes, totalBytes)) * 100u;
  unsigned __int128 percent = scaled / totalBytes;
  const unsigned __int128 twiceRest = (scaled % totalBytes) * 2u;
  if (twiceRest > totalBytes || (twiceRest == totalBytes && percent % 2 == 1)) ++percent;
  return static_cast<int>(percent);
}

std::string LowSpaceWarning(std::string_view drive, uint64_t freeBytes) {
  return "WARNING!\r\n\r\nThe free space on " + std::string(drive) + " drive is less than 1GB!\r\nFree space: " +
         ConvertBytesTo(static_cast<double>(freeBytes));
}

DriveView DriveViewOf(std::string_view drive, uint64_t totalBytes, uint64_t freeBytes) {
  DriveView view;
  view.drive = std::string(drive);
  view.totalText = ConvertBytesTo(static_cast<double>(totalBytes));
  view.freeText = ConvertBytesTo(static_cast<double>(freeBytes));
  if (totalBytes > 0) {
    const int free = FreePercent(freeBytes, totalBytes);
    view.shares = PieShares{100 - free, free};
  }
  if (freeBytes < kLowSpaceWarningBytes) view.warning = LowSpaceWarning(drive, freeBytes);
  return view;
}

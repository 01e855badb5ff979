#pragma once
// The settings dialog's drive view as a function of the volume that holds the
// save folder: the texts beside the pie, the pie's shares and the warning
// shown while little space is left.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Below this much free space every opening of the dialog warns.
inline constexpr uint64_t kLowSpaceWarningBytes = 1073741824;
// The label of the pie's free share.
inline constexpr std::string_view kFreeSpaceSliceLabel = "Free Space";

// The pie's shares in whole percent; they sum to 100.
struct PieShares {
  int used = 0;
  int free = 0;
  friend bool operator==(const PieShares&, const PieShares&) = default;
};

struct DriveView {
  std::string drive;      // what stands for the drive: the volume's mount point
  std::string totalText;  // the total size as ConvertBytesTo writes it
  std::string freeText;   // the free space, likewise
  // None when the volume reports a total of 0: the pie is then empty.
  std::optional<PieShares> shares;
  // The message to show, or empty while at least kLowSpaceWarningBytes are free.
  std::string warning;
};

// free × 100 / total rounded to the nearest whole percent, an exact half to
// the even one; at most 100. Needs total > 0.
int FreePercent(uint64_t freeBytes, uint64_t totalBytes);

// "WARNING!", an empty line, "The free space on <drive> drive is less than
// 1GB!" and "Free space: <free>", lines separated by CR LF.
std::string LowSpaceWarning(std::string_view drive, uint64_t freeBytes);

DriveView DriveViewOf(std::string_view drive, uint64_t totalBytes, uint64_t freeBytes);

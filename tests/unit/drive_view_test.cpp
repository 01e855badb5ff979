// The settings dialog's drive view: the pie's shares, the texts and the
// low-space warning, as functions of a volume's figures.

#include <gtest/gtest.h>

#include "display/DriveView.h"

namespace {

constexpr uint64_t kGiB = 1073741824;

TEST(DriveView, FreeShareRoundsToTheNearestPercentAndHalvesToEven) {
  struct Case {
    uint64_t free, total;
    int percent;
  };
  const Case cases[] = {
      {0, 1000, 0},
      {1000, 1000, 100},
      {1, 200, 0},      // 0.5: to the even 0
      {3, 200, 2},      // 1.5: to the even 2
      {5, 200, 2},      // 2.5: to the even 2
      {7, 200, 4},      // 3.5: to 4
      {149, 1000, 15},  // 14.9
      {141, 1000, 14},  // 14.1
      {2001, 4000, 50},  // 50.025
      {1, 3, 33},
      {2, 3, 67},
      // Counts whose product with 100 does not fit in 64 bits.
      {UINT64_MAX / 2, UINT64_MAX, 50},
      {UINT64_MAX - 1, UINT64_MAX, 100},
      // A volume that reports more free than total space is all free.
      {2000, 1000, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreePercent(c.free, c.total), c.percent) << c.free << " of " << c.total;
    const DriveView view = DriveViewOf("/data", c.total, c.free);
    ASSERT_TRUE(view.shares);
    EXPECT_EQ(view.shares->free, c.percent);
    EXPECT_EQ(view.shares->used + view.shares->free, 100);
  }
}

TEST(DriveView, TextsAndTheWarningBelowOneGiB) {
  const DriveView small = DriveViewOf("/mnt/stick", 4 * kGiB, 900000000);
  EXPECT_EQ(small.drive, "/mnt/stick");
  EXPECT_EQ(small.totalText, "4.00 GBytes");
  EXPECT_EQ(small.freeText, "858.31 MBytes");
  EXPECT_EQ(small.shares, (PieShares{79, 21}));
  EXPECT_EQ(small.warning,
            "WARNING!\r\n\r\nThe free space on /mnt/stick drive is less than 1GB!\r\nFree space: 858.31 MBytes");

  EXPECT_EQ(DriveViewOf("/", 8 * kGiB, kGiB - 1).warning,
            "WARNING!\r\n\r\nThe free space on / drive is less than 1GB!\r\nFree space: 1024.00 MBytes");
  EXPECT_EQ(DriveViewOf("/", 8 * kGiB, kGiB).warning, "");
  EXPECT_EQ(DriveViewOf("/", 8 * kGiB, 0).freeText, "0 Byte");
}

TEST(DriveView, AVolumeWithoutSizeHasAnEmptyPie) {
  const DriveView view = DriveViewOf("/proc", 0, 0);
  EXPECT_FALSE(view.shares);
  EXPECT_EQ(view.totalText, "0 Byte");
  EXPECT_EQ(view.freeText, "0 Byte");
}

}  // namespace

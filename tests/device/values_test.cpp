/*
 * Checks the value types behind the settings without a device: snapping to a step, scaling between
 * host and device ranges, sets of permitted values, and the text and pixel forms of masks and crop
 * windows. The cases concentrate on range ends, rounding and extreme integers.
 */
#include <gmock/gmock.h>

#include <climits>

#include "device/mask.h"
#include "device/scaled_value.h"
#include "device/windows.h"

namespace movra::test {
namespace {

using testing::ElementsAre;

// Steps count from the minimum, not from zero: in 5 to 100 by 10, 47 becomes 45 and 100 becomes
// 95. A step of 0 only limits the value. The last row has a distance of 2^32 - 1 from the minimum,
// more than an int can hold.
TEST(ValueRange, SnapsDownToAStepInsideTheRange) {
  const struct {
    ValueRange range;
    int value, snapped;
  } cases[] = {
      {{0, 100, 10}, 47, 40}, {{0, 100, 10}, 250, 100},
      {{0, 100, 10}, -5, 0},  {{0, 100, 0}, 47, 47},
      {{5, 100, 10}, 47, 45}, {{5, 100, 10}, 100, 95},
      {{-10, 10, 4}, -1, -2}, {{INT_MIN, INT_MAX, 2}, INT_MAX, INT_MAX - 1},
  };
  for (const auto& [range, value, snapped] : cases) EXPECT_EQ(range.Snap(value), snapped) << value;
}

TEST(ScaledValue, ConvertsBothWaysRoundingHalvesUp) {
  const struct {
    int min, max, step;
    bool inverted;
    int host, device;
  } cases[] = {
      {0, 255, 1, false, 50, 126}, {0, 255, 1, false, 100, 255}, {0, 255, 1, false, 1, 0},
      {0, 255, 1, true, 1, 255},   {10, 208, 1, true, 11, 188},  {-99, 99, 2, false, 26, -49},
  };
  for (const auto& [min, max, step, inverted, host, device] : cases) {
    ScaledValue value(1, 100, 1, -1);
    value.inverted = inverted;
    // Host 50 lies 49/99 along its scale, and 49 * 255 / 99 = 126.2 gives 126. This direction only
    // computes; the stored host value stays -1.
    EXPECT_EQ(value.HostToDeviceInRange(host, min, max, step), device);
    EXPECT_EQ(value.host.value, -1);
    EXPECT_EQ(value.SetDeviceValue(device, min, max, step), host);
    EXPECT_EQ(value.host.value, host);
    // The stored device value is the one before inversion: for 188 in 10 to 208 it is 208 - 188 +
    // 10 = 30.
    EXPECT_EQ(value.device.value, inverted ? max - device + min : device);
  }
  EXPECT_EQ(ScaledValue(1, 100, 1, 0).SetDeviceValue(128, 0, 255, 1), 51);
  // Exactly 2.5, which rounds to 3. In the next line -2.5 becomes -2, so a half goes up and not
  // away from zero.
  EXPECT_EQ(ScaledValue(0, 2, 1, 0).HostToDeviceInRange(1, 0, 5, 1), 3);
  EXPECT_EQ(ScaledValue(0, 2, 1, 0).HostToDeviceInRange(1, -5, 0, 1), -2);
}

TEST(ScaledValue, ExtremeNumbersEndAtTheEndsOfTheScale) {
  ScaledValue value(1, 100, 1, -1);
  // The host value is limited to 1 to 100 before scaling, so extreme input lands on an end of the
  // device range.
  EXPECT_EQ(value.HostToDeviceInRange(INT_MAX, 0, 255, 1), 255);
  EXPECT_EQ(value.HostToDeviceInRange(INT_MIN, 0, 255, 1), 0);
  EXPECT_EQ(value.HostToDeviceInRange(INT_MAX, INT_MIN, INT_MAX, 1), INT_MAX);
  EXPECT_EQ(value.SetDeviceValue(INT_MAX, 0, 1, 1), 100);
  value.inverted = true;
  // Limiting comes before inversion: INT_MIN becomes host 1, which an inverted scale maps to 255.
  EXPECT_EQ(value.HostToDeviceInRange(INT_MIN, 0, 255, 1), 255);
  EXPECT_EQ(value.SetDeviceValue(INT_MIN, 0, INT_MAX, 1), 100);
}

TEST(ScaledValue, RangeWithoutWidthGivesTheTargetsMinimum) {
  // Both source ranges have zero width, where scaling would divide by zero.
  EXPECT_EQ(ScaledValue(1, 100, 1, -1).SetDeviceValue(9, 7, 7, 1), 1);
  EXPECT_EQ(ScaledValue(5, 5, 1, 5).HostToDeviceInRange(9, 3, 255, 1), 3);
}

TEST(ValueSet, IsARangeWhileItHasNoGaps) {
  ValueSet set;
  const auto range = [&] { return std::tuple(set.rangeMode, set.min, set.max); };
  for (const int value : {15, 16, 14}) set.Add(value);
  EXPECT_EQ(range(), std::tuple(true, 14, 16));
  // The gap turns the range into a list of its members; adding 17 and 18 closes it, and the list
  // is emptied again.
  set.Add(19);
  EXPECT_EQ(range(), std::tuple(false, 14, 19));
  EXPECT_THAT(set.values, ElementsAre(14, 15, 16, 19));
  for (const int value : {17, 18}) set.Add(value);
  EXPECT_EQ(range(), std::tuple(true, 14, 19));
  EXPECT_THAT(set.values, ElementsAre());

  set.Clear();
  // Fractions round up, so 1.1 becomes 2 and 2.5 becomes 3. The result stays a list although 1, 2,
  // 3 has no gap.
  set.AddFloatList(std::array{1.0F, 1.1F, 2.5F});
  EXPECT_FALSE(set.rangeMode);
  EXPECT_THAT(set.values, ElementsAre(1, 2, 3));
}

TEST(Mask, TextFormHasSixCellsToACharacterAndAlwaysSomeFill) {
  CMask mask(16, 16);
  // 256 cells at six to a character take 43 characters; the 44th is fill.
  EXPECT_EQ(mask.ToString(), std::string(44, ' '));
  mask.SetBit(0, 0);
  mask.SetBit(1, 3);
  mask.SetBit(15, 15);
  EXPECT_EQ(mask.GetByte(2), 0x10);
  // A character is a space plus its six bits, first cell highest. Cell (1, 3) is number 19, the
  // second bit of the fourth character: 32 + 16 is '0'. Cell (15, 15) is number 255, the fourth
  // bit of character 43: 32 + 4 is '$'.
  const std::string text = "@  0" + std::string(38, ' ') + "$ ";
  EXPECT_EQ(mask.ToString(), text);
  ASSERT_TRUE(mask.FromString(text));
  EXPECT_EQ(mask.ToString(), text + "    ");
}

TEST(Mask, EveryCellComesBackFromItsText) {
  CMask read(16, 16);
  for (uint32_t cell = 0; cell < 256; ++cell) {
    CMask written(16, 16);
    written.SetBit(cell / 16, cell % 16);
    ASSERT_TRUE(read.FromString(written.ToString()));
    ASSERT_TRUE(read.IsSet(cell / 16, cell % 16)) << cell;
    // Clearing the one expected cell must leave all bits zero, which proves that no other cell was
    // set.
    read.ClearBit(cell / 16, cell % 16);
    ASSERT_THAT(read.bits, testing::Each(0)) << cell;
  }
}

TEST(Mask, RefusesATextTooShortForTheGrid) {
  CMask mask(16, 16);
  mask.SetBit(15, 15);
  const std::string before = mask.ToString();
  for (const size_t length : {0, 4, 40, 43}) {
    // '_' has all six bits set, so a partial write would be visible. Even 43 characters, enough
    // for every cell, are refused.
    EXPECT_FALSE(mask.FromString(std::string(length, '_'))) << length;
    EXPECT_EQ(mask.ToString(), before);
  }
}

TEST(CropWindow, ConvertsToSensorPixelsAndStaysOnTheSensor) {
  CropWindow crop;
  crop.sensorWidth = 1001;
  crop.sensorHeight = 500;
  // The order is top, left, width, height. Host values are ten-thousandths of the sensor: 50 of
  // 500 rows is 1000, and 250 is 5000.
  crop.SetDeviceRanges({{{.step = 1, .value = 50},
                         {.step = 1},
                         {.step = 1, .value = 1001},
                         {.step = 1, .value = 250}}});
  EXPECT_EQ(crop.GetHostValues(), (Rect{1000, 0, 10000, 5000}));

  // Left and width both round up to 501.
  crop.SetHostClamped({5000, 5000, 5000, 5000});
  EXPECT_EQ(crop.GetDeviceValues(), (Rect{250, 500, 500, 250}));
}

}  // namespace
}  // namespace movra::test

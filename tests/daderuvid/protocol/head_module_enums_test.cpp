// The head's enumerations: lookups by value with their fallbacks, positions that
// part from values, and the frame checksum every head command closes with.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_cells;
using testsupport::to_hex;

// Checks the head's enumerations and the checksum appended to its frames, with no head object or
// connection needed. The lookup half turns members of many unrelated enumeration types into one
// plain record, so a single table can hold them all and one loop can compare name and position.
// Further tests pin the spellings, the numeric values and where position and value agree or part.
// The checksum half runs the static append function on small cell arrays, covering ordinary sums,
// cells outside one byte and lengths that do not fit the array. The tests share no state, so their
// order does not matter.
struct Lookup {
  std::string_view enumeration;
  std::int64_t value;
  std::string_view name;  // the member found
  std::int64_t index;     // its declaration position
};

// The enumeration type appears only as the template argument, so each call must name it; the text
// label is there for failure messages. The result keeps a view of the name after the local member
// is gone, so name() must refer to storage that outlives the member.
template <class E>
Lookup look_up(std::string_view enumeration, std::int64_t value) {
  const E m = E::from_value(value);
  return {enumeration, value, m.name(), m.index()};
}

TEST(HeadModuleEnums, LookupsByValueAndTheirFallbacks) {
  struct Case {
    Lookup got;
    std::string_view name;
    std::int64_t index;
  };
  // Rows pair values that have a member with values that fall back, since the fallback differs by
  // type and need not sit at position 0: face search 99 gives IDLE at position 6. Gaps matter too.
  // Path state 3 has no member and gives IDLE, while 4 is found at position 3. For the remote
  // type, 135 is position 8 and 143 is position 16, but 1 gives NONE because a position is not
  // accepted as a value.
  const Case cases[] = {
      // The path type falls back to its first member, not to NONE.
      {look_up<LibHeadModuleMk2StandardCircleType>("circle", 6), "NONE", 6},
      {look_up<LibHeadModuleMk2StandardCircleType>("circle", 7), "SLIDE", 0},
      {look_up<LibHeadModuleMk2StandardCircleType>("circle", 255), "SLIDE", 0},
      {look_up<LibHeadModuleMk2LensModelDataInsertResult>("insert", 255), "INVALID", 0},
      {look_up<LibHeadModuleMk2LensModelDataInsertResult>("insert", -1), "INVALID", 0},
      {look_up<LibHeadModuleMk2LensModelDataInsertResult>("insert", 0), "OK", 1},
      {look_up<LibHeadModuleMk2VisionModuleFaceSearch>("face search", 99), "IDLE", 6},
      {look_up<LibHeadModuleMk2VisionModuleFaceSearch>("face search", 6), "IDLE", 6},
      {look_up<LibHeadModuleMk2VisionModuleFaceSearch>("face search", 5), "STOP", 5},
      {look_up<LibHeadModuleMk2TurntableCalibrationT>("turntable", 2), "TURNTABLE_TILT_BACK", 3},
      {look_up<LibHeadModuleMk2TurntableCalibrationT>("turntable", 3), "TURNTABLE_TILT_FRONT", 2},
      {look_up<LibHeadModuleMk2PathCreateState>("path state", 3), "IDLE", 0},
      {look_up<LibHeadModuleMk2PathCreateState>("path state", 4), "CURVE_MOVING_TO_SECOND_POSE", 3},
      {look_up<LibHeadModuleMk2PathCreateState>("path state", 9), "FREE_PATH_FINALISE", 8},
      {look_up<LibHeadModuleMk2RemoteDeviceType>("remote", 135), "VEV_ADA", 8},
      {look_up<LibHeadModuleMk2RemoteDeviceType>("remote", 143), "DUZAZ_IZ_V1", 16},
      {look_up<LibHeadModuleMk2RemoteDeviceType>("remote", 1), "NONE", 0},
      {look_up<LibHeadModuleMk2RemoteDeviceType>("remote", 127), "NONE", 0},
      {look_up<LibHeadModuleMk2RemoteDeviceType>("remote", 144), "NONE", 0},
      {look_up<LibHeadModuleMk2GlobalPointLearning>("point learning", 15), "NONE", 14},
      {look_up<LibHeadModuleMk2GlobalPointLearning>("point learning", 0), "METHOD1_POINT1_FIRST_POSE", 0},
      {look_up<LibHeadModuleMk2HeadState>("head state", 15), "IDLE", 0},
      {look_up<LibHeadModuleMk2HeadState>("head state", 14), "TARGET_LEARNING_WITHOUT_FOCUS", 14},
      {look_up<LibHeadModuleMk2InclineMode>("incline", 4), "INVALID", 0},
      {look_up<LibHeadModuleMk2UiState>("ui", 7), "NONE", 0},
      {look_up<LibHeadModuleMk2LensLearningState>("lens", 8), "IDLE", 0},
      {look_up<LibHeadModuleMk2ZidurOCalibration>("zidur", 4), "NONE", 0},
      {look_up<LibHeadModuleMk2ParkMode>("park", 3), "IDLE", 0},
      {look_up<LibHeadModuleMk2VisionModuleIpState>("ip", 6), "DISCONNECTED", 0},
      {look_up<LibHeadModuleMk2VisionModuleHdmiInState>("hdmi", 9), "NO_SIGNAL", 0},
      {look_up<LibHeadModuleMk2VisionModuleTrackerState>("tracker", 12), "IDLE", 0},
      {look_up<LibHeadModuleMk2VisionModuleFaceDetectionState>("face state", 3), "FREE_RUNNING", 0},
      {look_up<LibHeadModuleMk2VisionModuleEasyTrackingMode>("easy", 4), "STANDARD", 0},
      {look_up<LibHeadModuleMk2VisionModuleTrackerError>("tracker error", 9), "NONE", 0},
      {look_up<LibHeadModuleMk2VisionModuleFaceDetectionError>("face error", 2), "NONE", 0},
      {look_up<LibHeadModuleMk2VisionModuleUpdateStatus>("update", 5), "IDLE", 0},
      {look_up<LibHeadModuleMk2TurntableCalibrationCmd>("turntable cmd", 3), "FIRST_POSE", 0},
  };
  for (const Case& c : cases) {
    // Every row fails from this same line, so the message carries the enumeration label and the
    // value looked up.
    EXPECT_EQ(c.got.name, c.name) << c.got.enumeration << " " << c.got.value;
    EXPECT_EQ(c.got.index, c.index) << c.got.enumeration << " " << c.got.value;
  }
}

TEST(HeadModuleEnums, SpellingsThatReachUsers) {
  // The name is compared as text, while the members below are pinned by identifier: respelling one
  // stops this test from compiling.
  EXPECT_EQ(LibHeadModuleMk2PathCreateState::WAIT_FOR_INITAL_ROTATION.name(), "WAIT_FOR_INITAL_ROTATION");
  EXPECT_EQ(LibHeadModuleMk2VisionModuleIpState::WIFI_CLIENT_SSI_DNOT_FOUND.value(), 2);
  EXPECT_EQ(LibHeadModuleMk2BleResponse::SDK_REPONSE_UNIVERSAL.value(), 24);
  EXPECT_EQ(LibHeadModuleMk2BleResponse::CANBUS_INFO_REPONSE_UNIVERSAL.value(), 25);
  EXPECT_EQ(LibHeadModuleMk2BleResponse::FOCUS_MODULE_UPDATE.value(), 30);
}

TEST(HeadModuleEnums, ReplyTypesEndAtThirty) {
  EXPECT_EQ(LibHeadModuleMk2BleResponse::size(), 31u);
  // Values run from 0 to 30 without gaps, so a member inserted in the middle or reordered without
  // its value shows up here.
  for (const auto m : LibHeadModuleMk2BleResponse::members()) EXPECT_EQ(m.value(), m.index()) << m.name();
  // Unlike from_value, find_value has no fallback: an unknown value yields an empty result, so a
  // caller can tell it from a real member.
  EXPECT_FALSE(LibHeadModuleMk2BleResponse::find_value(31).has_value());
  EXPECT_EQ(LibHeadModuleMk2BleResponse::find_value(2), LibHeadModuleMk2BleResponse::GENERAL_STATUS);
}

TEST(HeadModuleEnums, ValueVersusPosition) {
  // Value 10 sits at position 7, so using one number in place of the other would select a
  // different member or none.
  EXPECT_EQ(LibHeadModuleMk2TargetLearnArgument::LEARN_WITHOUT_FOCUS_START_LEARNING.value(), 10);
  EXPECT_EQ(LibHeadModuleMk2TargetLearnArgument::LEARN_WITHOUT_FOCUS_START_LEARNING.index(), 7);
  EXPECT_EQ(LibHeadModuleMk2TargetLearnArgument::LASER_ON.index(), 0);
  EXPECT_EQ(LibHeadModuleMk2DollyPathCreateType::NONE.index(), 6);
  // The three enumerations written by position have positions equal to values.
  for (const auto m : LibHeadModuleMk2DollyPathCreateType::members()) EXPECT_EQ(m.value(), m.index());
  for (const auto m : LibHeadModuleMk2SlideModulePlacementType::members()) EXPECT_EQ(m.value(), m.index());
  for (const auto m : LibHeadModuleMk2SimpleLensCalibrationCmd::members()) EXPECT_EQ(m.value(), m.index());
}

TEST(HeadModuleChecksum, SumsTheLowEightBitsOfEachCell) {
  struct Case {
    const char* before;
    // The number of leading cells to sum, not the frame size. The checksum goes into cells len and
    // len + 1, high byte first, so the array needs two more cells than this.
    std::int64_t len;
    const char* after;
  };
  // In the last row four cells of 5 add up to 20, so cells 4 and 5 are overwritten with 00 14 and
  // the AA after them stays.
  const Case cases[] = {
      {"02 01 00 00", 2, "02 01 00 03"},
      {"03 C9 7F 00 00", 3, "03 C9 7F 01 4B"},  // 331 carries into the high byte
      {"00 00 55", 0, "00 00 55"},              // an empty sum, cell 2 untouched
      {"05 05 05 05 05 05 AA", 4, "05 05 05 05 00 14 AA"},
  };
  for (const Case& c : cases) {
    Cells ptr = hex_cells(c.before);
    EXPECT_EQ(LibHeadModule::append_checksum(ptr, c.len), 0);
    EXPECT_EQ(to_hex(ptr), c.after) << c.before;
  }
}

TEST(HeadModuleChecksum, CellsOutsideOneByteCountByTheirLowBits) {
  // 3 + 14 + 255 = 272, which is 0x0110, hence 01 and then 10.
  Cells ptr{3, 14, -1, 0, 0};  // -1 counts as 255
  LibHeadModule::append_checksum(ptr, 3);
  EXPECT_EQ(ptr[3], 0x01);
  EXPECT_EQ(ptr[4], 0x10);
  // 3 + 14 + 0 = 17, which is 0x0011; without the masking, 256 would have put 1 in the high byte.
  Cells wide{3, 14, 256, 0, 0};  // 256 counts as 0
  LibHeadModule::append_checksum(wide, 3);
  EXPECT_EQ(wide[3], 0x00);
  EXPECT_EQ(wide[4], 0x11);
}

TEST(HeadModuleChecksum, PositionsAreChecked) {
  Cells ptr{2, 1, 0};
  // The sum is 3: its high byte 0 goes to cell 2, and the low byte would need cell 3, one past the
  // end. Bounds are met write by write, so a throw can leave a frame partly changed.
  EXPECT_THROW(LibHeadModule::append_checksum(ptr, 2), RangeError);
  EXPECT_EQ(to_hex(ptr), "02 01 00");  // the high byte fits and is written
  Cells untouched{2, 1, 0, 0};
  // EXPECT_THROW checks only the type, so the message is compared by hand. It names -1, the cell
  // the high byte would take, and the frame stays as it was.
  try {
    LibHeadModule::append_checksum(untouched, -1);
    FAIL() << "no error";
  } catch (const RangeError& e) {
    EXPECT_STREQ(e.what(), "negative index: -1");
  }
  EXPECT_EQ(to_hex(untouched), "02 01 00 00");
  Cells short_frame{9, 9};
  // A length beyond the array throws too, instead of summing just the two cells present.
  EXPECT_THROW(LibHeadModule::append_checksum(short_frame, 5), RangeError);
}

}  // namespace
}  // namespace daderuvid

/*
 * Calls the vision command builders with fixed arguments and compares the bytes they produce with
 * frames written out in hex. The tables hold a lambda for each call; frame_of runs it on a padded
 * buffer, checks the reported size and returns the frame as text. A builder returns 0 and leaves
 * the frame's size in length[0]. The last two tests look at failures: what a non-finite argument
 * and a buffer that is too short leave behind in the caller's cells.
 */
#include "daderuvid/protocol/vision.h"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::to_hex;
using namespace daderuvid::vision;

using Builder = std::function<std::int64_t(Cells&, Cells&)>;

// Runs a builder on a buffer whose cells hold 0xEE, checks that the cells after
// the frame keep it, and gives the frame.
std::string frame_of(const Builder& build) {
  // The longest frame in these tables takes 19 cells, so 64 leave filler after every one of them
  // for the loop below to check.
  Cells ptr(64, 0xEE);
  Cells length{0};
  EXPECT_EQ(build(ptr, length), 0);
  // The first byte counts the cells before the closing two-byte sum, itself included.
  // tracking_abort has 03 in a frame of five: 03 88 00, then 00 8B, which is the sum of those
  // three.
  EXPECT_EQ(length[0], ptr[0] + 2);
  for (std::size_t i = static_cast<std::size_t>(length[0]); i < ptr.size(); ++i) EXPECT_EQ(ptr[i], 0xEE) << i;
  return to_hex(Cells(ptr.begin(), ptr.begin() + length[0]));
}

TEST(VisionCommands, Frames) {
  struct Case {
    const char* what;
    Builder build;
    const char* frame;
  };
  // Fractions are scaled by 32000 into two bytes, high byte first: 0.5 becomes 16000, 3E 80, and
  // -0.5 becomes C1 80 in two's complement. Speeds are scaled by 32000000 into four bytes, so 1.0
  // gives 01 E8 48 00. Other values count thousandths: the 1.5 of lens_prime gives 1500, 05 DC.
  const Case cases[] = {
      {"tracking_abort", [](Cells& p, Cells& l) { return tracking_abort(p, l); }, "03 88 00 00 8B"},
      {"settings_get", [](Cells& p, Cells& l) { return settings_get(p, l); }, "03 88 0A 00 95"},
      {"framing_reset", [](Cells& p, Cells& l) { return framing_reset(p, l); }, "03 88 0C 00 97"},
      {"face_search_abort", [](Cells& p, Cells& l) { return face_search_abort(p, l); }, "03 88 0F 00 9A"},
      {"auto_face_tracking", [](Cells& p, Cells& l) { return auto_face_tracking(p, l, 0.5, 0.25); },
       "09 88 15 00 F4 24 00 1F 40 02 1D"},
      {"framing_nudge -0.5 0.25", [](Cells& p, Cells& l) { return framing_nudge(p, l, -0.5, 0.25); },
       "07 88 06 C1 80 1F 40 02 35"},
      {"framing_nudge 1 -1", [](Cells& p, Cells& l) { return framing_nudge(p, l, 1.0, -1.0); },
       "07 88 06 7D 00 83 00 01 95"},
      {"roi_face_tracking",
       [](Cells& p, Cells& l) { return roi_face_tracking(p, l, 0.5, 0.5, 0.25, 0.4, 1.0, 0.5); },
       "11 88 02 3E 80 3E 80 1F 40 32 00 01 E8 48 00 3E 80 04 97"},
      {"object_tracking", [](Cells& p, Cells& l) { return object_tracking(p, l, 0.5, 0.5, 0.25, 0.4, 1.0, 0.5); },
       "11 88 0D 3E 80 3E 80 1F 40 32 00 01 E8 48 00 3E 80 04 A2"},
      {"learned_face_tracking", [](Cells& p, Cells& l) { return learned_face_tracking(p, l, 0, 1.0, 1.0); },
       "0A 88 03 00 01 E8 48 00 7D 00 02 43"},
      {"face_learn", [](Cells& p, Cells& l) { return face_learn(p, l, 1, 0.5, 0.5); },
       "08 88 04 01 3E 80 3E 80 02 11"},
      {"face_forget", [](Cells& p, Cells& l) { return face_forget(p, l, 2); }, "04 88 05 02 00 93"},
      {"limit_learn", [](Cells& p, Cells& l) { return limit_learn(p, l, 6); }, "04 88 07 06 00 99"},
      {"lens_prime", [](Cells& p, Cells& l) { return lens_prime(p, l, 50, 1.5); }, "07 88 09 00 32 05 DC 01 AB"},
      {"lens_zoom", [](Cells& p, Cells& l) { return lens_zoom(p, l, 24, 70, 1.6); },
       "09 88 14 00 18 00 46 06 40 01 49"},
      {"tracking_sensitivity", [](Cells& p, Cells& l) { return tracking_sensitivity(p, l, 0.75); },
       "05 88 0B 02 EE 01 88"},
      {"tracking_deadzone", [](Cells& p, Cells& l) { return tracking_deadzone(p, l, 0.1); }, "05 88 12 00 64 01 03"},
      {"face_search: acceleration in thousandths",
       [](Cells& p, Cells& l) { return face_search(p, l, 0, 255, 0.5, 0.3); },
       "0B 88 10 00 FF 00 F4 24 00 01 2C 02 E7"},
      {"face_search by the mode's position",
       [](Cells& p, Cells& l) {
         // The mode travels as its index, 02 in the fourth byte of the frame, so reordering the
         // generated modes would change what is sent and fail here.
         return face_search(p, l, LibHeadModuleMk2VisionModuleFaceSearch::SPECIFIC_FACE.index(), 1, 0.0, 0.0);
       },
       "0B 88 10 02 01 00 00 00 00 00 00 00 A6"},
      {"framing_absolute", [](Cells& p, Cells& l) { return framing_absolute(p, l, 0.0, -1.0); },
       "07 88 11 00 00 83 00 01 23"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_of(c.build), c.frame) << c.what;
}

TEST(VisionCommands, ValuesTruncateTowardZeroAndWrap) {
  struct Case {
    const char* what;
    Builder build;
    const char* frame;
  };
  // Results are cut, not rounded: 32000 / 3 is 10666.67 and goes out as 10666, 29 AA, its negative
  // as D6 56. Nothing is clamped either: 1.1 gives 35200, 89 80, which is negative when read as
  // signed, and 256 in a one-byte field becomes 00.
  const Case cases[] = {
      {"fraction 1/3 and -1/3", [](Cells& p, Cells& l) { return framing_nudge(p, l, 1.0 / 3.0, -1.0 / 3.0); },
       "07 88 06 29 AA D6 56 02 94"},
      {"fraction -0.00001 and 1.1", [](Cells& p, Cells& l) { return framing_absolute(p, l, -0.00001, 1.1); },
       "07 88 11 00 00 89 80 01 A9"},
      {"speed 1/3", [](Cells& p, Cells& l) { return auto_face_tracking(p, l, 1.0 / 3.0, 0.0); },
       "09 88 15 00 A2 C2 AA 00 00 02 B4"},
      {"speed -0.5", [](Cells& p, Cells& l) { return auto_face_tracking(p, l, -0.5, 0.0); },
       "09 88 15 FF 0B DC 00 00 00 02 8C"},
      {"milli 0.0005", [](Cells& p, Cells& l) { return tracking_deadzone(p, l, 0.0005); }, "05 88 12 00 00 00 9F"},
      {"u8 256", [](Cells& p, Cells& l) { return face_forget(p, l, 256); }, "04 88 05 00 00 91"},
      {"u8 -1", [](Cells& p, Cells& l) { return limit_learn(p, l, -1); }, "04 88 07 FF 01 92"},
      {"acceleration 0.3 in 1/32000ths", [](Cells& p, Cells& l) { return auto_face_tracking(p, l, 0.0, 0.3); },
       "09 88 15 00 00 00 00 25 80 01 4B"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_of(c.build), c.frame) << c.what;
}

TEST(VisionCommands, NonFiniteArgumentWritesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Builder build;
    const char* message;
  };
  // In two of these cases the bad value is the last argument, so a builder that wrote cells while
  // still converting would have left the earlier ones in the buffer.
  const Case cases[] = {
      {[&](Cells& p, Cells& l) { return roi_face_tracking(p, l, 0.5, 0.5, 0.25, 0.4, 1.0, nan); }, "nan"},
      {[&](Cells& p, Cells& l) { return auto_face_tracking(p, l, inf, 0.5); }, "inf"},
      {[&](Cells& p, Cells& l) { return face_search(p, l, 0, 255, 0.5, -inf); }, "-inf"},
  };
  for (const Case& c : cases) {
    Cells ptr(64, 0xEE);
    // Starts at a value other than 0, so that clearing the length before failing would also be
    // noticed.
    Cells length{33};
    try {
      c.build(ptr, length);
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("toInt() called on a non-finite number: ") + c.message);
    }
    EXPECT_EQ(ptr, Cells(64, 0xEE));
    EXPECT_EQ(length[0], 33);
  }
}

TEST(VisionCommands, ShortBufferFailsAtTheFirstMissingSlot) {
  Cells ptr(10, 0);
  Cells length{0};
  // The frame needs 19 cells and gets 10. Unlike a non-finite argument, this shows only during
  // writing, so a partial frame remains while the length keeps its old value.
  EXPECT_THROW(roi_face_tracking(ptr, length, 0.5, 0.5, 0.25, 0.4, 1.0, 0.5), RangeError);
  EXPECT_EQ(length[0], 0);
  // Cell 9 is the high byte of 0.4, which is 12800 or 32 00; the low byte belongs in cell 10, the
  // first one missing.
  EXPECT_EQ(ptr[9], 0x32);  // slots before the end hold the frame so far
}

}  // namespace
}  // namespace daderuvid

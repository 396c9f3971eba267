// Shutter texts as seconds, the offsets of a bracket in both orders, and the
// nearest speeds a camera offers, with the refusals of a bracket that cannot
// be built.
#include "app/panorama/brackets.h"

#include <cmath>

#include <gtest/gtest.h>

#include "capture/errors.h"

namespace pivotta {
namespace {

TEST(ShutterSeconds, Texts) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // In the camera notation the quotation mark stands where the decimal point would: 1"3 is 1.3 s
  // and 2" is 2 s. Outer spaces and the case of the unit do not matter. A zero divisor gives no
  // value rather than infinity.
  const Case cases[] = {
      {"1/125", 0.008}, {"1/4000", 0.00025}, {"1/3.2", 0.3125}, {"0\"5", 0.5},   {"2\"", 2.0},
      {"1\"3", 1.3},    {"\"5", 0.5},        {"2.5", 2.5},      {"2.5s", 2.5},   {"2.5 sec", 2.5},
      {"30", 30.0},     {" 1/60 ", 1.0 / 60}, {"30 SEC", 30.0}, {"Bulb", std::nullopt},
      {"", std::nullopt}, {"1/0", std::nullopt}, {"fast", std::nullopt}, {"1/x", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = shutter_seconds(c.text);
    // Stops the test when only one side has a value, so both can be dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.want) << c.text;
    }
  }
}

TEST(BracketOffsets, Orders) {
  struct Case {
    std::int64_t frames;
    double ev;
    const char* order;
    std::vector<double> want;
  };
  // zero_first goes outward in pairs, the negative offset before the positive; with 7 frames 1.5
  // apart the outermost are 3 * 1.5 = 4.5. An unknown order is treated as ascending.
  const Case cases[] = {
      {3, 2.0, "zero_first", {0, -2, 2}},
      {3, 2.0, "ascending", {-2, 0, 2}},
      {5, 1.0, "zero_first", {0, -1, 1, -2, 2}},
      {5, 1.0, "ascending", {-2, -1, 0, 1, 2}},
      {1, 2.0, "zero_first", {0}},
      {1, 2.0, "ascending", {0}},
      {7, 1.5, "zero_first", {0, -1.5, 1.5, -3, 3, -4.5, 4.5}},
      {3, 1.0, "something", {-1, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(bracket_offsets(c.frames, c.ev, c.order), c.want) << c.frames << c.order;
  // -0.0 equals 0.0, so the comparison above would miss a negative zero in the middle; only the
  // sign bit shows it.
  EXPECT_FALSE(std::signbit(bracket_offsets(3, 2.0, "ascending")[1]));
}

TEST(BracketOffsets, RefusesEvenAndNonPositiveCounts) {
  // -3 is odd but not positive, so a check for oddness alone would let it through.
  for (std::int64_t frames : {0, -3, 2, 4}) {
    try {
      bracket_offsets(frames, 1.0, "zero_first");
      ADD_FAILURE() << frames;
    } catch (const capture::CaptureCancelled& e) {
      EXPECT_STREQ(e.what(), "The bracket needs an odd number of frames (3, 5, 7 or 9).");
    }
  }
}

TEST(BracketShutters, NearestSpeeds) {
  const std::vector<std::string> thirds = {"1/1000", "1/800", "1/640", "1/500", "1/400", "1/320", "1/250",
                                           "1/200",  "1/160", "1/125", "1/100", "1/80",  "1/60",  "1/50",
                                           "1/40",   "1/30",  "1/25",  "Bulb"};
  // From 1/125 s, -2 stops is 0.008 / 4 = 0.002, exactly 1/500. +2 stops is 0.032, or 1/31.25,
  // which the list lacks, so the nearest, 1/30, is taken. "Bulb" has no length and is passed over.
  const std::vector<BracketShutter> got = bracket_shutters("1/125", thirds, {0, -2, 2});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].shutter, "1/125");
  EXPECT_NEAR(got[0].error, 0.0, 1e-12);
  EXPECT_EQ(got[1].shutter, "1/500");
  EXPECT_EQ(got[2].shutter, "1/30");
  // The error is in stops and signed, chosen over wanted: log2(31.25 / 30) is about 0.059,
  // positive because 1/30 is longer than asked.
  EXPECT_NEAR(got[2].error, std::log2((1.0 / 30) / (1.0 / 31.25)), 1e-12);
  EXPECT_NEAR(got[2].error, 0.06, 0.005);
  EXPECT_EQ(got[1].offset, -2.0);
  // two speeds equally far: the first the camera lists wins
  const std::vector<BracketShutter> tie = bracket_shutters("1/2", {"1", "1/4"}, {0});
  EXPECT_EQ(tie[0].shutter, "1");
  const std::vector<BracketShutter> tie2 = bracket_shutters("1/2", {"1/4", "1"}, {0});
  EXPECT_EQ(tie2[0].shutter, "1/4");
}

TEST(BracketShutters, RefusesUnreadableSpeeds) {
  struct Case {
    const char* base;
    std::vector<std::string> values;
  };
  // Either side can fail: a list with no usable speed, an empty list, or a base that is not a
  // time. Zero and negative bases are refused as well, as no stops can be counted from them.
  const Case cases[] = {{"1/125", {"Bulb"}}, {"Bulb", {"1/125"}}, {"0", {"1/125"}}, {"-1", {"1/125"}},
                        {"1/125", {}}};
  for (const Case& c : cases) {
    try {
      bracket_shutters(c.base, c.values, {0});
      ADD_FAILURE() << c.base;
    } catch (const capture::CaptureCancelled& e) {
      EXPECT_STREQ(e.what(),
                   "The camera's shutter speeds could not be read -- set the camera to Manual (M) and try again.");
    }
  }
}

}  // namespace
}  // namespace pivotta

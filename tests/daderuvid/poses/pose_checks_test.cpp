// Chain planning and the pose comparisons, on plain values.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "daderuvid/api/poses.h"
#include "tests/support/case_names.h"

namespace daderuvid {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the pose_checks helpers on literal slot lists and poses, with no session or clock
// involved. The table rows feed one parameterized test, which compares the slots passed between
// origin and target and the opening of the reason given for an empty slot on the way. The later
// tests compare pairs of poses, where an axis set on one side alone yields no gap; lost_axes is
// the helper that reports it.
struct Chain {
  std::vector<std::int64_t> stored;
  std::optional<std::int64_t> at;
  std::int64_t slot;
  // Explicit start slot. It replaces the standing slot as the origin for via, while gap_reason
  // takes both.
  std::optional<std::int64_t> start;
  std::vector<std::int64_t> via;
  std::string gap;  // the reason's opening up to the verb; empty: no gap
};

class ChainExamples : public ::testing::TestWithParam<Chain> {};

TEST_P(ChainExamples, ListThePosesPassedAndTheFirstGap) {
  const Chain& c = GetParam();
  // via takes a single origin, so the start wins over the standing slot here. Stored 1, 3, 6 with
  // the unit at 1, start 3 and target 6 gives an empty list, since 4 and 5 hold no pose.
  EXPECT_THAT(pose_checks::via(c.stored, c.start ? c.start : c.at, c.slot), ElementsAreArray(c.via));
  const auto reason = pose_checks::gap_reason(c.stored, c.at, c.slot, c.start);
  if (c.gap.empty()) {
    EXPECT_EQ(reason, std::nullopt);
  } else {
    // The assertion ends the test here if there is no reason, before the optional is dereferenced
    // below.
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->substr(0, c.gap.size()), c.gap);
    EXPECT_NE(reason->find("empty. Along the chain the unit moves from pose to pose"), std::string::npos);
  }
}

// With a start slot the leg from the standing slot to the start is checked as well: at 1, start 3,
// target 6 reports slot 2, not 4 and 5. A downward run from 5 to 1 still lists its gaps in
// ascending order, "2, 4". Without any origin there is no gap, however many slots are empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainExamples,
    ::testing::Values(Chain{{1, 2, 3, 4}, 1, 4, std::nullopt, {2, 3}, ""},
                      Chain{{1, 2, 4}, 1, 4, std::nullopt, {2}, "slot 3 between pose 1 and pose 4 is"},
                      Chain{{1, 3, 5}, 5, 1, std::nullopt, {3}, "slots 2, 4 between pose 5 and pose 1 are"},
                      Chain{{1, 3, 6}, 1, 6, 3, {}, "slot 2 between pose 1 and pose 3 is"},
                      Chain{{1, 3, 6}, std::nullopt, 6, std::nullopt, {}, ""},
                      Chain{{1, 2}, 2, 2, std::nullopt, {}, ""},
                      Chain{{1, 3}, std::nullopt, 3, 3, {}, ""},
                      Chain{{1, 3}, 1, 3, 3, {}, "slot 2 between pose 1 and pose 3 is"},
                      // Standing on no stored slot counts as no origin.
                      Chain{{1, 4}, 2, 4, std::nullopt, {}, ""}),
    testsupport::named_by([](const Chain& c) {
      // The label is built from the four inputs, because GoogleTest rejects duplicate parameter
      // names within a suite.
      std::string words = "stored";
      for (const std::int64_t s : c.stored) words += " " + std::to_string(s);
      words += c.at ? " at " + std::to_string(*c.at) : std::string(" at none");
      words += " to " + std::to_string(c.slot);
      if (c.start) words += " from " + std::to_string(*c.start);
      return words;
    }));

TEST(PoseChecks, WorstMissWeighsEachAxisByItsTolerance) {
  EXPECT_EQ(pose_checks::worst_miss({.pan_deg = 10.0}, {.pan_deg = 10.25}), std::nullopt);
  // PAN is off by 0.5 / 0.25 = 2 tolerances and JIB_PAN by 0.9 / 0.4 = 2.25, so JIB_PAN is
  // returned, with the raw gap and not the ratio.
  EXPECT_EQ(pose_checks::worst_miss({.pan_deg = 0.0, .jib_pan_deg = 0.0}, {.pan_deg = 0.5, .jib_pan_deg = 0.9}),
            (PoseGap{0.9, "JIB_PAN"}));
  // Both axes are off by two tolerances; the tie goes to PAN.
  EXPECT_EQ(pose_checks::worst_miss({.pan_deg = 0.0, .tilt_deg = 0.0}, {.pan_deg = 0.5, .tilt_deg = 0.5}),
            (PoseGap{0.5, "PAN"}));
  EXPECT_EQ(pose_checks::worst_miss({.focus_cm = 0.0}, {.focus_cm = 50.0}), std::nullopt);
}

// A landing counts as a miss only beyond the axis's own tolerance: 0.25 of a
// degree or centimetre on PAN, TILT and SLIDE, 0.4 degrees on the jib's axes;
// the focus is never judged.
TEST(PoseChecks, EachArrivalAxisMissesOnlyBeyondItsTolerance) {
  struct Case {
    RigAxis axis;
    double gap;
    bool missed;
  };
  const Case cases[] = {
      {RigAxis::PAN, 0.25, false},      {RigAxis::PAN, 0.26, true},       {RigAxis::TILT, 0.25, false},
      {RigAxis::TILT, 0.26, true},      {RigAxis::SLIDE, 0.25, false},    {RigAxis::SLIDE, 0.26, true},
      {RigAxis::JIB_PAN, 0.4, false},   {RigAxis::JIB_PAN, 0.41, true},   {RigAxis::JIB_TILT, 0.4, false},
      {RigAxis::JIB_TILT, 0.41, true},  {RigAxis::FOCUS, 50.0, false},
  };
  for (const Case& c : cases) {
    // Wanting 0.0 makes the landed value itself the gap, so no subtraction error blurs the
    // boundary rows such as 0.4.
    const RigPose wanted = RigPose{}.with_axis(c.axis, 0.0);
    const RigPose landed = RigPose{}.with_axis(c.axis, c.gap);
    const auto missed = pose_checks::worst_miss(wanted, landed);
    EXPECT_EQ(missed.has_value(), c.missed) << c.axis.name() << " " << c.gap;
    if (missed) {
      EXPECT_EQ(missed->axis, c.axis.name());
    }
  }
}

TEST(PoseChecks, WorstGapSpansEveryAxisAndKeepsTheEarlierOnATie) {
  // Raw numbers are compared without tolerances or units: 2.0 cm of focus outranks 1.0 degree of
  // pan.
  EXPECT_EQ(pose_checks::worst_gap({.pan_deg = 0.0, .focus_cm = 0.0}, {.pan_deg = 1.0, .focus_cm = 2.0}),
            (PoseGap{2.0, "FOCUS"}));
  EXPECT_EQ(pose_checks::worst_gap({.pan_deg = 0.0, .slide_cm = 0.0}, {.pan_deg = 1.0, .slide_cm = 1.0}),
            (PoseGap{1.0, "PAN"}));
  // The poses share no axis, which gives no gap at all rather than a gap of zero.
  EXPECT_EQ(pose_checks::worst_gap({.pan_deg = 0.0}, {.tilt_deg = 1.0}), std::nullopt);
}

TEST(PoseChecks, AllWithinComparesTheArrivalAxesOnly) {
  EXPECT_TRUE(pose_checks::all_within({.pan_deg = 10.0}, {.pan_deg = 10.04}, 0.05));
  EXPECT_FALSE(pose_checks::all_within({.pan_deg = 10.0}, {.pan_deg = 10.06}, 0.05));
  // The limit is inclusive: a difference of exactly 0.25 passes.
  EXPECT_TRUE(pose_checks::all_within({.pan_deg = 10.0}, {.pan_deg = 10.25}, 0.25));
  // With no axis in common nothing can fail, so the result is true. It does not prove that the
  // poses are alike.
  EXPECT_TRUE(pose_checks::all_within({.pan_deg = 1.0}, {.tilt_deg = 5.0}, 0.05));
  EXPECT_TRUE(pose_checks::all_within({.focus_cm = 1.0}, {.focus_cm = 5.0}, 0.05));
}

TEST(PoseChecks, LostAxesOnlyOnlyAndTheNotes) {
  // PAN is set only in the second pose; an axis gained is not a lost one.
  EXPECT_THAT(pose_checks::lost_axes({.jib_pan_deg = 1.0, .jib_tilt_deg = 2.0}, {.pan_deg = 1.0}),
              ElementsAre("JIB_PAN", "JIB_TILT"));
  EXPECT_TRUE(pose_checks::lost_axes({}, {.pan_deg = 1.0}).empty());
  EXPECT_EQ(pose_checks::only(RigPose::ORIGIN, {RigAxis::PAN, RigAxis::TILT}), (RigPose{.pan_deg = 0.0, .tilt_deg = 0.0}));
  EXPECT_EQ(pose_checks::unit_word("SLIDE"), "cm");
  EXPECT_EQ(pose_checks::unit_word("JIB_TILT"), "degrees");
  // An empty list gives an empty note, and the other notes open with a space, so the result can be
  // appended to a sentence without a check.
  EXPECT_EQ(pose_checks::via_note({}), "");
  EXPECT_EQ(pose_checks::via_note({4}),
            " The head passed through the pose in slot 4 on the way; it stops at two consecutive poses stored in the "
            "same place.");
  // The slots keep the order given, here that of a downward run.
  EXPECT_EQ(pose_checks::via_note({4, 3}),
            " The head passed through the poses in slots 4, 3 on the way; it stops at two consecutive poses stored in "
            "the same place.");
}

}  // namespace
}  // namespace daderuvid

// The mover's pure rules and the JSON form of its records.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/motion/mover.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

// Checks the mover's calculations and records by value, with no unit, link or clock. The rules
// cover the decisions within a move: projecting the last reading to the present, choosing how far
// before the target to stop, listing the speeds to step through and noticing the end of travel.
// Each call gets all it needs as arguments, so the table rows are independent of one another. The
// record tests compare JSON text or key lists, so the order of keys, and whether a missing value
// is null or left out, matter as much as the numbers.
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(PoseValue, ReadsTheNamedFieldOfThePose) {
  daderuvid::DeviceStatus status;
  status.pose = {.pan_deg = 12.5, .slide_cm = 3.0};
  EXPECT_EQ(pose_value(status, "pan_deg"), 12.5);
  EXPECT_EQ(pose_value(status, "slide_cm"), 3.0);
  EXPECT_EQ(pose_value(status, "tilt_deg"), std::nullopt);
  // A name that is no field of the pose gives the same empty result as a field without a value, so
  // a caller cannot tell the two apart.
  EXPECT_EQ(pose_value(status, "heading"), std::nullopt);
  EXPECT_EQ(pose_value(daderuvid::DeviceStatus{}, "pan_deg"), std::nullopt);
}

struct Projection {
  const char* name;
  // Pairs of wall time and position, oldest first; the projection starts from the last pair.
  Samples hist;
  // The direction of the drive, +1.0 up or -1.0 down. Motion against it is not projected.
  double sign;
  bool moving;
  // Returned unchanged when there is nothing to project from; when it is empty, the result is
  // empty too.
  std::optional<double> last;
  // Bounds the size of the speed, so it holds downwards as well; empty or 0.0 means no bound.
  std::optional<double> vmax;
  double wall_now;
  std::optional<double> out;
};

TEST(Extrapolate, ProjectsTheTwoNewestReadingsToNow) {
  // The last two entries give (11 - 10) / 0.5 = 2 a second. At 100.8 the newest is 0.3 s old, so
  // the result is 11 + 0.6 = 11.6, or 11.3 with the speed capped at 1. At 103.0 the age of 2.5 s
  // counts as 1 s, giving 13.0 instead of 16.0.
  const Samples up{{99.0, 8.0}, {100.0, 10.0}, {100.5, 11.0}};
  const Samples down{{100.0, 10.0}, {100.5, 9.0}};
  // Entries less than 0.05 s apart give no speed, and last is returned. The row at exactly 0.05 s
  // starts from time 0.0 because in doubles 100.05 - 100.0 comes out just below 0.05 and would
  // land on the wrong side of the bound.
  const std::vector<Projection> cases = {
      {"moving up", up, 1.0, true, 11.0, std::nullopt, 100.8, 11.6},
      {"from the newest entry, not from last", up, 1.0, true, 11.5, std::nullopt, 100.8, 11.6},
      {"speed capped", up, 1.0, true, 11.0, 1.0, 100.8, 11.3},
      {"a cap of 0 caps nothing", up, 1.0, true, 11.0, 0.0, 100.8, 11.6},
      {"age at most 1 s", up, 1.0, true, 11.0, std::nullopt, 103.0, 13.0},
      {"age at least 0", up, 1.0, true, 11.0, std::nullopt, 100.2, 11.0},
      {"moving down", down, -1.0, true, 9.0, std::nullopt, 100.8, 8.4},
      {"moving down, capped", down, -1.0, true, 9.0, 1.0, 100.8, 8.7},
      {"not seen moving", up, 1.0, false, 11.0, std::nullopt, 100.8, 11.0},
      {"one entry", {{100.0, 10.0}}, 1.0, true, 10.0, std::nullopt, 100.8, 10.0},
      {"no last", up, 1.0, true, std::nullopt, std::nullopt, 100.8, std::nullopt},
      {"entries 0.04 s apart", {{100.0, 10.0}, {100.04, 10.1}}, 1.0, true, 10.1, std::nullopt, 100.5, 10.1},
      {"entries 0.05 s apart", {{0.0, 10.0}, {0.05, 10.1}}, 1.0, true, 10.1, std::nullopt, 0.1, 10.2},
      {"against the drive", down, 1.0, true, 9.0, std::nullopt, 100.8, 9.0},
      {"no motion", {{100.0, 10.0}, {100.5, 10.0}}, 1.0, true, 10.0, std::nullopt, 100.8, 10.0},
  };
  for (const Projection& c : cases) {
    const auto got = detail::extrapolate(c.hist, c.sign, c.moving, c.last, c.vmax, c.wall_now);
    // ASSERT ends the test on a mismatch; when both sides are empty there is no number left to
    // compare.
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.out, 1e-9) << c.name;
    }
  }
}

TEST(Zone, OneAndAHalfCarryOnsPlusTheReadingAgeNeverBelowTwoTolerances) {
  struct Case {
    double coast;
    double rate;
    std::optional<double> next_rate;
    double eps;
    double zone;
  };
  // A carry-on of 1.0 gives 1.5, the rate of 2.0 adds 2.0 x READ_AGE, and a following speed with
  // rate 1.0 adds another 0.5. In the last three rows that sum is smaller than two tolerances, so
  // the floor decides: 2 x 0.08 = 0.16 and 2 x 0.02 = 0.04.
  for (const Case& c : std::vector<Case>{
           {1.0, 2.0, std::nullopt, 0.08, 1.5 + 2.0 * Mover::READ_AGE},
           {1.0, 2.0, 1.0, 0.08, 1.5 + 2.0 * Mover::READ_AGE + 0.5},
           {0.0, 0.0, std::nullopt, 0.08, 0.16},
           {0.01, 0.02, 0.01, 0.08, 0.16},
           {0.005, 0.01, std::nullopt, 0.02, 0.04},
       }) {
    // This comparison allows a few units in the last place, so the order in which the terms are
    // added does not matter.
    EXPECT_DOUBLE_EQ(detail::zone(c.coast, c.rate, c.next_rate, c.eps), c.zone) << c.coast << " " << c.rate;
  }
}

TEST(Tiers, FastThenTheMiddleSpeedThenCreepEachOnce) {
  struct Case {
    double fast;
    std::optional<double> creep;
    std::vector<double> tiers;
  };
  // The middle speed is the larger of 0.06 and three times creep: creep 0.01 gives 0.06, creep
  // 0.05 gives 0.15. It is dropped unless it lies below fast, as with fast 0.06 or 0.1. A creep of
  // 0.0 counts as none.
  for (const Case& c : std::vector<Case>{
           {0.2, 0.02, {0.2, 0.06, 0.02}},
           {0.2, 0.05, {0.2, 3 * 0.05, 0.05}},
           {0.06, 0.02, {0.06, 0.02}},
           {0.2, 0.01, {0.2, 0.06, 0.01}},
           {0.1, 0.1, {0.1}},
           {0.05, 0.1, {0.1, 0.05}},  // a creep above fast sorts first
           {0.2, std::nullopt, {0.2}},
           {0.2, 0.0, {0.2}},
       }) {
    // The vectors are compared exactly, which is why one row says 3 * 0.05: in doubles that
    // product differs from the literal 0.15.
    EXPECT_EQ(detail::tiers(c.fast, c.creep), c.tiers) << c.fast << " " << c.creep.value_or(-1.0);
  }
}

TEST(AtLimit, AStopWithinTheMarginOfTheEndOfTravel) {
  const Limits travel{0.0, 10.0};
  struct Case {
    std::optional<Limits> limits;
    std::optional<double> p;
    double speed;
    double margin;
    bool at;
  };
  // The sign of the speed picks the end that is looked at, and reaching it exactly counts: 9.0 +
  // 1.0 = 10.0 is at the limit, 9.0 + 0.9 is not. An infinite end is never reached, and without
  // limits or a position the answer is false.
  for (const Case& c : std::vector<Case>{
           {travel, 9.0, 0.1, 1.0, true},
           {travel, 9.0, 0.1, 0.9, false},
           {travel, 1.0, -0.1, 1.0, true},
           {travel, 1.0, -0.1, 0.99, false},
           {travel, 9.5, -0.1, 1.0, false},  // moving away from the near end
           {travel, 10.0, 0.0, 1.0, false},
           {travel, 0.0, 0.0, 1.0, false},  // standing at either end is no stop at it
           {travel, std::nullopt, 0.1, 1.0, false},
           {std::nullopt, 100.0, 0.1, 1.0, false},
           {Limits{-INF, 10.0}, -1e9, -0.1, 1.0, false},
       }) {
    EXPECT_EQ(detail::at_limit(c.limits, c.p, c.speed, c.margin), c.at)
        << c.p.value_or(-1.0) << " " << c.speed << " " << c.margin;
  }
}

TEST(MoverRecords, DriveRecordsGiveTheirKeysInOrder) {
  DriveResult full{.reason = "target",
                   .samples = {{0.1, 1.0}, {0.6, 1.5}},
                   .last = 1.5,
                   .start = 1.0,
                   .at_stop = 1.7,
                   .seconds = 2.5,
                   .latency = 0.6};
  EXPECT_EQ(full.to_json().dump(),
            R"({"reason":"target","samples":[[0.1,1.0],[0.6,1.5]],"last":1.5,"start":1.0,"at_stop":1.7,)"
            R"("seconds":2.5,"latency":0.6})");
  // With started false the record shrinks to four keys; at_stop, seconds and latency are left out,
  // not written as null.
  const DriveResult at_limit{.reason = "limit", .last = 9.9, .start = 9.9, .started = false};
  EXPECT_EQ(json_keys(at_limit.to_json()), (std::vector<std::string>{"reason", "samples", "last", "start"}));
  // A drive that did start but never had a reading keeps all its keys, with null for each missing
  // value.
  const DriveResult unread{.reason = "budget", .started = true};
  EXPECT_EQ(unread.to_json().dump(),
            R"({"reason":"budget","samples":[],"last":null,"start":null,"at_stop":null,"seconds":0.0,"latency":null})");
}

TEST(MoverRecords, GotoAndNudgeRecordsGiveTheirKeysInOrder) {
  const GotoResult moved{.target = 30.0, .final = 30.05, .first = 30.4, .first_speed = 0.02, .error = 0.05,
                         .reason = "target", .retried = true, .seconds = 12.3};
  EXPECT_EQ(moved.to_json().dump(),
            R"({"target":30.0,"final":30.05,"first":30.4,"first_speed":0.02,"error":0.05,"reason":"target",)"
            R"("retried":true,"nudged":false,"seconds":12.3})");
  // A refused move leaves out first, first_speed and nudged, but keeps error as null and seconds
  // as 0.0.
  const GotoResult refused{.refused = true, .target = 200.0, .final = 10.0, .reason = "outside the safe travel"};
  EXPECT_EQ(refused.to_json().dump(),
            R"({"target":200.0,"final":10.0,"error":null,"reason":"outside the safe travel","seconds":0.0,)"
            R"("retried":false})");

  // final, gain and moved are written even when empty; reason, speed and seconds appear only once
  // they are set.
  EXPECT_EQ(NudgeResult{}.to_json().dump(), R"({"final":null,"gain":null,"moved":null})");
  // The parentheses around the record are needed because the preprocessor splits macro arguments
  // at commas inside braces.
  EXPECT_EQ((NudgeResult{.final = 3.0, .moved = 0.0, .reason = "limit"}).to_json().dump(),
            R"({"final":3.0,"gain":null,"moved":0.0,"reason":"limit"})");
  EXPECT_EQ((NudgeResult{.final = 3.1, .gain = 0.9, .moved = 0.1, .speed = 0.01, .seconds = 0.5}).to_json().dump(),
            R"({"final":3.1,"gain":0.9,"moved":0.1,"speed":0.01,"seconds":0.5})");
}

TEST(MoverRecords, ATraceRowIsSixTexts) {
  const TraceRow row{"approach", "+0.060", "1700000000.250", "12.346", "", "call 0.03 loop 0.10"};
  // The row becomes an array without keys, so a field is known only by its place: phase, speed,
  // time, position, kind, reason. An empty kind keeps its place as an empty text.
  EXPECT_EQ(row.to_json().dump(), R"(["approach","+0.060","1700000000.250","12.346","","call 0.03 loop 0.10"])");
}

}  // namespace
}  // namespace pivotta

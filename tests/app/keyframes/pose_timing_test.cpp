// The stored-pose timing model: the tables of one case file, the learned timing
// read from hand-editable profiles, and a seeded check that the settings make a
// move last exactly the planned time.
#include "app/keyframes/pose_timing.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "tests/app/keyframes/case_file.h"

namespace pivotta {
namespace {

using testing::load_cases;

const Json& cases() {
  // The case file is loaded on first use and then shared by all the tests here, so they must treat
  // it as read-only.
  static const Json c = load_cases("pose_timing.json");
  return c;
}

MotionKey ease_of(const Json& j) {
  // The rows describe only a key's easing. A time of 0 and an empty set of axis values complete
  // the copy so that key_of can read it as a whole key.
  Json k = j;
  k["t"] = 0;
  k["v"] = Json::object();
  return testing::key_of(k);
}

TEST(PoseTiming, Constants) {
  EXPECT_EQ(RT_SLOTS, (std::array<std::int64_t, 6>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(LEGACY_RT_SLOTS, (std::array<std::int64_t, 6>{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(rt_min_move("pan"), 4.0);
  EXPECT_EQ(rt_min_move("tilt"), 4.0);
  EXPECT_EQ(rt_min_move("slide"), 0.3);
  EXPECT_EQ(rt_min_move("focus"), 3.0);
  EXPECT_EQ(RT_ENGINES.size(), 1u);
  EXPECT_EQ(RT_ENGINES[0], (Choice{"units", "The units' own moves (smooth)"}));
  EXPECT_EQ(axis_figure(POSE_REACHED, "slide"), 0.05);
  // Not every axis has a figure in this table, so callers of axis_figure must be ready for an
  // empty result.
  EXPECT_EQ(axis_figure(POSE_REACHED, "pan"), std::nullopt);
  EXPECT_EQ(axis_figure(POSE_NEAR, "slide"), 0.15);
  EXPECT_EQ(axis_figure(POSE_NEAR, "tilt"), 0.3);
}

TEST(PoseTiming, TheRampShareOfASegmentRoundsHalvesToEvenOnTheExactMean) {
  // The comparison is exact, with no tolerance, because the rounding itself is what the rows test.
  for (const Json& row : cases().at("rt_accel")) {
    EXPECT_EQ(rt_accel(ease_of(row.at("k0")), ease_of(row.at("k1"))), row.at("ramp").get<double>()) << row;
  }
}

TEST(PoseTiming, TheMeasuredRowOfAnAxis) {
  // Addresses are compared, not values: tilt has no row of its own and must return the very object
  // that pan does.
  EXPECT_EQ(&pose_hw("tilt"), &POSE_HW.pan);
  EXPECT_EQ(&pose_hw("pan"), &POSE_HW.pan);
  EXPECT_EQ(&pose_hw("slide"), &POSE_HW.slide);
  EXPECT_EQ(pose_hw("pan", true).vmax, 36.1);
  EXPECT_EQ(pose_hw("slide", true).vmax, 2.88);
  EXPECT_EQ(pose_hw(std::string_view("tilt"), true).vmax, 36.1);
}

TEST(PoseTiming, AccelerationAndShareAreEachOthersInverse) {
  for (const Json& row : cases().at("pose_accel")) {
    const std::string sdk = row[0];
    EXPECT_NEAR(pose_accel(sdk, row[1], false), row[2].get<double>(), row[3].get<double>()) << row;
    // The rig flag selects other top speeds, as the test above shows, but must leave the
    // acceleration exactly as it is.
    EXPECT_EQ(pose_accel(sdk, row[1], true), pose_accel(sdk, row[1], false)) << row;
  }
  for (const Json& row : cases().at("pose_share")) {
    EXPECT_NEAR(pose_share(row[0].get<std::string>(), row[1], false), row[2].get<double>(),
                row[3].get<double>())
        << row;
  }
  // The list goes below 0 and above 1 on purpose. Getting -0.3 and 1.4 back shows that neither
  // function clamps; holding the share within limits is left to rt_settings.
  for (double share : {-0.3, 0.05, 0.3, 0.61, 1.4}) {
    EXPECT_NEAR(pose_share("slide", pose_accel("slide", share)), share, 1e-12) << share;
  }
}

TEST(PoseTiming, HowLongAStoredPoseMoveTakes) {
  for (const Json& row : cases().at("pose_seconds")) {
    EXPECT_NEAR(
        pose_seconds(row.at("dist"), row.at("speed"), row.at("share"), row.at("sdk").get<std::string>(), row.at("rig")),
        row.at("s").get<double>(), row.at("tol").get<double>())
        << row;
  }
  // Where the move just reaches its cruise speed both formulas give 2 v / a.
  const double v = 0.3 * 33.7;
  const double a = pose_accel("pan", 0.25);
  // Speeding up to v and slowing down again each cover v * v / (2 a) and take v / a, which adds up
  // to this distance and to 2 v / a. The next line is a hair longer, so it falls on the cruising
  // side and must join on without a jump.
  EXPECT_NEAR(pose_seconds(v * v / a, 0.3, 0.25, "pan"), 2.0 * v / a, 1e-12);
  EXPECT_NEAR(pose_seconds(v * v / a * (1.0 + 1e-12), 0.3, 0.25, "pan"), 2.0 * v / a, 1e-9);
}

TEST(PoseTiming, SettingsOfTheWorkedExamples) {
  for (const Json& row : cases().at("rt_settings")) {
    const RtSettings s = rt_settings(row.at("dist"), row.at("T"), row.at("ramp"), row.at("sdk").get<std::string>(),
                                     {.k = row.at("k"), .rig = row.at("rig")});
    SCOPED_TRACE(row.at("name").get<std::string>());
    EXPECT_NEAR(s.speed, row.at("out")[0].get<double>(), 1e-4);
    EXPECT_NEAR(s.share, row.at("out")[1].get<double>(), 1e-4);
    EXPECT_NEAR(s.min_t, row.at("out")[2].get<double>(), 1e-3);
  }
}

TEST(PoseTiming, RampAndTimingFactorAreHeldInsideTheirRanges) {
  // Out-of-range input must give the very same settings as the nearest limit: the ramp is held to
  // 0.05 to 0.45, and the timing factor to at least 0.2, even when it is negative.
  EXPECT_EQ(rt_settings(90, 10, 0.0, "pan"), rt_settings(90, 10, 0.05, "pan"));
  EXPECT_EQ(rt_settings(90, 10, 1.0, "pan"), rt_settings(90, 10, 0.45, "pan"));
  EXPECT_EQ(rt_settings(90, 10, 0.2, "pan", {.k = 0.1}), rt_settings(90, 10, 0.2, "pan", {.k = 0.2}));
  EXPECT_EQ(rt_settings(20, 10, 0.2, "slide", {.k = -3.0}), rt_settings(20, 10, 0.2, "slide", {.k = 0.2}));
}

// Profiles are hand-editable: what cannot be read takes its default.
TEST(RtUnitModel, LearnedFactorAndStartDelayFromTheProfile) {
  for (const Json& row : cases().at("rt_unit_model")) {
    // A null latency in the row stands for a model that has no such member at all, so the start
    // delay then has to come from a default.
    const Model model("pan", row.at("latency").is_null() ? Json::object() : Json{{"latency", row.at("latency")}});
    const PoseTiming want{row.at("want")[0].get<double>(), row.at("want")[1].get<double>()};
    EXPECT_EQ(rt_unit_model(model, row.at("prof"), row.at("direction")), want) << row.at("name").get<std::string>();
  }
  // Numbers a file cannot hold, but a settings reader may put back.
  const Model model("tilt", Json{{"latency", 0.45}});
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The sign of the direction picks the "+" or "-" entry. An unusable factor falls back to 1.0, an
  // unusable delay to the model's own latency, 0.45 here.
  EXPECT_EQ(rt_unit_model(model, Json{{"pose_k3", Json{{"+", inf}}}}, 1.0), (PoseTiming{1.0, 0.45}));
  EXPECT_EQ(rt_unit_model(model, Json{{"pose_k3", Json{{"-", nan}}}}, -1.0), (PoseTiming{1.0, 0.45}));
  EXPECT_EQ(rt_unit_model(model, Json{{"pose_lat", nan}}, 1.0), (PoseTiming{1.0, 0.45}));
  EXPECT_EQ(rt_unit_model(model, Json{{"pose_lat", -inf}}, 1.0), (PoseTiming{1.0, 0.45}));
}

// For a non-zero distance whose share needed no clamp, or whose discriminant is
// not negative, the move made with the returned settings lasts exactly the time
// planned in the model's terms.
TEST(RtSettings, TheReturnedSettingsLastThePlannedTime) {
  // The seed is fixed so that a failing case number comes up again on the next run of the same
  // build.
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> dist_pan(0.05, 400.0);
  std::uniform_real_distribution<double> dist_slide(0.01, 80.0);
  std::uniform_real_distribution<double> seconds(0.05, 90.0);
  // The ranges for ramp and factor reach past the limits of 0.05 to 0.45 and 0.2, so the clamps
  // are exercised too.
  std::uniform_real_distribution<double> ramp(-0.1, 0.6);
  std::uniform_real_distribution<double> factor(0.1, 2.5);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  int checked = 0;
  for (int n = 0; n < 10000; ++n) {
    const char* sdk = coin(rng) < 0.5 ? "slide" : (coin(rng) < 0.5 ? "pan" : "tilt");
    const bool rig = coin(rng) < 0.3;
    const double d =
        (std::string_view(sdk) == "slide" ? dist_slide(rng) : dist_pan(rng)) * (coin(rng) < 0.5 ? -1 : 1);
    const double T = seconds(rng);
    const double r_in = ramp(rng);
    const double k = factor(rng);
    const RtSettings s = rt_settings(d, T, r_in, sdk, {.k = k, .rig = rig});
    // The planner's own intermediate figures (steps 2 to 7).
    const double r = std::max(0.05, std::min(0.45, r_in));
    const double tm = std::max(0.1, T / std::max(0.2, k));
    // Two ramps of r * tm each cover half of what cruising would, hence the 1 - r. For 90 degrees
    // in 10 s with r 0.2, v is 90 / 8 = 11.25: 67.5 in 6 s of cruising plus 22.5 in the two ramps.
    const double v = std::fabs(d) / (tm * (1.0 - r));
    const double needed = pose_share(sdk, v / (r * tm), rig);
    const double lo = rig ? RIG_ACC_MIN : RT_ACC_MIN;
    const bool clamped = !(lo <= needed && needed <= RT_ACC_MAX);
    const double a = pose_accel(sdk, s.share, rig);
    // A move at speed v lasts |d| / v + v / a. Setting that equal to tm gives a quadratic in v,
    // and a negative discriminant means no speed is quick enough at this acceleration.
    const double disc = (a * tm) * (a * tm) - 4.0 * a * std::fabs(d);
    if (clamped && disc < 0.0) {
      // The triangle at the clamped share lasts longer than planned.
      EXPECT_GT(pose_seconds(d, s.speed, s.share, sdk, rig), tm * (1 - 1e-9));
      continue;
    }
    ++checked;
    EXPECT_NEAR(pose_seconds(d, s.speed, s.share, sdk, rig) / tm, 1.0, 1e-9)
        << "case " << n << ": " << sdk << (rig ? " rig" : "") << " d " << d << " T " << T << " ramp " << r_in
        << " k " << k;
  }
  // Cases that leave by the continue are not counted, so this makes sure that more than half of
  // the 10000 really met the equality check.
  EXPECT_GT(checked, 5000);
}

}  // namespace
}  // namespace pivotta

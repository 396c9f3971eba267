// Axis curves: the worked examples and the equal-time cases from one case file,
// then which axes get a curve, in which order, and the move's length.
#include "app/keyframes/curves.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/app/keyframes/case_file.h"

namespace pivotta {
namespace {

using testing::key_of;
using testing::keys_of;
using testing::load_cases;

// Checks the position curve of a single axis and the set of curves built for a whole move.
// AxisCurve keeps the keys that set its axis, sorts them by time and joins them with four-point
// segments; value and velocity read those segments and hold the end keys outside them.
// motion_curves makes such a curve for each requested axis with at least two keys. Numeric
// examples come from a case file, while edge cases are built in place with key().
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Leaving interp out keeps it empty in the key, which mode() then reads as ease.
MotionKey key(double t, AxisValues v, std::optional<std::string> interp = std::nullopt) {
  MotionKey k;
  k.t = t;
  k.v = std::move(v);
  k.interp = std::move(interp);
  return k;
}

TEST(AxisCurve, TheWorkedExamplesAndTheEqualTimeCases) {
  const Json cases = load_cases("curves.json");
  for (const Json& ex : cases.at("examples")) {
    SCOPED_TRACE(ex.at("name").get<std::string>());
    const std::string axis = ex.at("axis");
    const double tol = ex.at("tol");
    const MotionKeys keys = keys_of(ex.at("keys"));
    const AxisCurve curve(keys, axis);
    EXPECT_EQ(curve.axis(), axis);
    // Slopes and segments are optional in a case; value and velocity rows are required, since at()
    // throws without them.
    if (ex.contains("slopes")) {
      const auto slopes = key_slopes(curve.keys(), axis);
      // The size is asserted first because the loop indexes both lists.
      ASSERT_EQ(slopes.size(), ex.at("slopes").size());
      for (std::size_t i = 0; i < slopes.size(); ++i) {
        EXPECT_NEAR(slopes[i].in, ex.at("slopes")[i][0].get<double>(), 1e-12) << "key " << i;
        EXPECT_NEAR(slopes[i].out, ex.at("slopes")[i][1].get<double>(), 1e-12) << "key " << i;
      }
    }
    if (ex.contains("segs")) {
      ASSERT_EQ(curve.segs().size(), ex.at("segs").size());
      for (std::size_t s = 0; s < curve.segs().size(); ++s) {
        for (std::size_t p = 0; p < 4; ++p) {
          // Each point is a time and position pair. A tolerance below 1e-12 is raised to that, so
          // rounding alone cannot fail a case.
          EXPECT_NEAR(curve.segs()[s][p].t, ex.at("segs")[s][p][0].get<double>(), std::max(tol, 1e-12))
              << s << "/P" << p;
          EXPECT_NEAR(curve.segs()[s][p].y, ex.at("segs")[s][p][1].get<double>(), std::max(tol, 1e-12))
              << s << "/P" << p;
        }
      }
    }
    for (const Json& row : ex.at("value")) {
      const auto v = curve.value(row[0].get<double>());
      ASSERT_TRUE(v.has_value());
      EXPECT_NEAR(*v, row[1].get<double>(), tol) << "value(" << row[0] << ")";
    }
    for (const Json& row : ex.at("velocity")) {
      EXPECT_NEAR(curve.velocity(row[0].get<double>()), row[1].get<double>(), tol)
          << "velocity(" << row[0] << ")";
    }
  }
}

TEST(AxisCurve, BeyondTheEndsTheCurveHoldsTheEndKeysExactlyAndStandsStill) {
  const AxisCurve curve(MotionKeys{key(1, {{"PAN", 3.3}}, "linear"), key(4, {{"PAN", 7.7}}, "linear")},
                        "PAN");
  // The end times 1 and 4 count as beyond the ends. Comparison is exact because the key's own
  // position must come back, not a segment evaluated at its end.
  for (double t : {-100.0, 0.0, 1.0}) {
    EXPECT_EQ(curve.value(t), 3.3) << t;
    EXPECT_EQ(curve.velocity(t), 0.0) << t;
  }
  for (double t : {4.0, 4.5, 1e9}) {
    EXPECT_EQ(curve.value(t), 7.7) << t;
    EXPECT_EQ(curve.velocity(t), 0.0) << t;
  }
  // Leaving a linear key at speed, the velocity at its own time is still 0.
  EXPECT_NEAR(curve.velocity(1.001), 4.4 / 3.0, 1e-6);
}

// A time that is not finite never searches past the last segment: the first
// key's position and no speed.
TEST(AxisCurve, ATimeThatIsNotFiniteGivesTheFirstKeyAndNoSpeed) {
  const AxisCurve curve(MotionKeys{key(0, {{"PAN", 5}}), key(10, {{"PAN", 50}}), key(20, {{"PAN", 0}})},
                        "PAN");
  // Plus infinity also gives the first key, unlike a large finite time such as 1e9, which holds
  // the last one.
  for (double t : {NaN, INF, -INF}) {
    EXPECT_EQ(curve.value(t), 5.0) << t;
    EXPECT_EQ(curve.velocity(t), 0.0) << t;
    EXPECT_EQ(curve.seg_u(t).seg, 0u) << t;
    EXPECT_EQ(curve.seg_u(t).u, 0.0) << t;
  }
}

TEST(AxisCurve, AKeyTimeThatIsNotANumberNeitherBreaksTheSortNorTheSearch) {
  // NaN compares false with every number, which breaks the ordering a plain less-than sort relies
  // on. Here it must end up last, giving 0, 10, NaN.
  const AxisCurve curve(MotionKeys{key(NaN, {{"PAN", 9}}), key(10, {{"PAN", 50}}), key(0, {{"PAN", 0}})},
                        "PAN");
  ASSERT_EQ(curve.keys().size(), 3u);
  EXPECT_EQ(curve.keys()[0].t, 0.0);
  EXPECT_EQ(curve.keys()[1].t, 10.0);
  EXPECT_TRUE(std::isnan(curve.keys()[2].t));
  // 15 falls between 10 and the NaN key. Only the presence of a value is checked there, not the
  // number.
  for (double t : {-1.0, 5.0, 10.0, 15.0}) {
    EXPECT_TRUE(curve.value(t).has_value()) << t;
    (void)curve.velocity(t);
  }
}

TEST(AxisCurve, KeysOutOfOrderGiveTheSameSegmentsAsKeysInOrder) {
  const MotionKeys in_order{key(0, {{"PAN", 0}}), key(3, {{"PAN", 30}}, "smooth"),
                            key(7, {{"PAN", -10}}, "linear"), key(9, {{"PAN", 5}})};
  // Times in the order 7, 0, 9, 3. Each key carries its own interp, so sorting has to move whole
  // keys for the segments to match.
  const MotionKeys shuffled{in_order[2], in_order[0], in_order[3], in_order[1]};
  EXPECT_EQ(AxisCurve(shuffled, "PAN").segs(), AxisCurve(in_order, "PAN").segs());
  EXPECT_EQ(AxisCurve(shuffled, "PAN").keys(), in_order);
}

TEST(AxisCurve, OneKeyHoldsItsPositionAndNoKeysHaveNone) {
  // The PAN key is dropped from a TILT curve, leaving one key and no segment.
  const AxisCurve one(MotionKeys{key(2, {{"TILT", -4}}), key(3, {{"PAN", 1}})}, "TILT");
  EXPECT_TRUE(one.segs().empty());
  EXPECT_EQ(one.value(0), -4.0);
  EXPECT_EQ(one.value(9), -4.0);
  EXPECT_EQ(one.velocity(2.5), 0.0);
  // With no segment to name, seg_u throws, whereas value and velocity fall back to the held key.
  EXPECT_THROW((void)one.seg_u(2.5), std::out_of_range);
  const AxisCurve none(MotionKeys{key(3, {{"PAN", 1}})}, "SLIDE");
  // No keys means no position at all, which differs from a position of 0.
  EXPECT_EQ(none.value(3), std::nullopt);
  EXPECT_EQ(none.velocity(3), 0.0);
}

TEST(AxisCurve, SlopesNeedEveryKeyOnTheAxis) {
  // key_slopes does not pick out the axis's keys as the AxisCurve constructor does, so the caller
  // must pass keys that all set it.
  const MotionKeys keys{key(0, {{"PAN", 0}}), key(1, {{"TILT", 0}})};
  EXPECT_THROW((void)key_slopes(keys, "PAN"), std::out_of_range);
}

TEST(MotionCurves, AnAxisWithFewerThanTwoKeysHasNoCurve) {
  // A null position counts as not set: TILT has one key left, SLIDE has one, TURN none, and only
  // PAN has enough.
  const Json keys = Json::parse(R"([
    {"t": 0, "v": {"PAN": 0, "TILT": 5}},
    {"t": 4, "v": {"PAN": 10, "TILT": null}},
    {"t": 8, "v": {"PAN": 0, "SLIDE": 2}}])");
  const Curves curves = motion_curves(testing::keys_of(keys), {"TILT", "SLIDE", "PAN", "TURN"});
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].first, "PAN");
  EXPECT_EQ(curves[0].second.keys().size(), 3u);
  // The result points into curves and is valid only while that container stays unchanged.
  EXPECT_EQ(find_curve(curves, "PAN"), &curves[0].second);
  EXPECT_EQ(find_curve(curves, "TILT"), nullptr);
  // A single axis asked for alone.
  EXPECT_TRUE(motion_curves(testing::keys_of(keys), {"TILT"}).empty());
}

TEST(MotionCurves, TheCurvesFollowTheOrderOfTheAxesAskedFor) {
  const MotionKeys keys{key(0, {{"SLIDE", 0}, {"PAN", 0}, {"TILT", 0}}),
                        key(5, {{"SLIDE", 1}, {"PAN", 9}, {"TILT", 2}})};
  // TURN has no keys and is skipped without leaving a gap, so PAN moves up to index 1.
  const std::vector<std::string> axes{"TILT", "TURN", "PAN", "SLIDE"};
  const Curves curves = motion_curves(keys, axes);
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[0].first, "TILT");
  EXPECT_EQ(curves[1].first, "PAN");
  EXPECT_EQ(curves[2].first, "SLIDE");
  EXPECT_EQ(curves[1].second.value(5), 9.0);
}

TEST(MotionCurves, TheLengthIsTheLastKeyTimeWhateverAxesTheKeysSet) {
  EXPECT_EQ(motion_length(MotionKeys{}), 0.0);
  EXPECT_EQ(motion_length(MotionKeys{key(3, {{"PAN", 1}}), key(7.5, {{"SLIDE", 2}})}), 7.5);
  // The latest time wins even when it comes first in the list, so unsorted keys still give 7.5.
  EXPECT_EQ(motion_length(MotionKeys{key(7.5, {{"SLIDE", 2}}), key(3, {{"PAN", 1}})}), 7.5);
}

TEST(MotionKey, AKeyWithoutInterpOrWeightReadsAsEaseWith04) {
  const MotionKey k = key_of(Json::parse(R"({"t": 1, "v": {"PAN": 2}})"));
  EXPECT_EQ(k.mode(), Interp::EASE);
  EXPECT_EQ(k.weight(), 0.4);
  EXPECT_EQ(interp_of(std::string("linear")), Interp::LINEAR);
  EXPECT_EQ(interp_of(std::string("smooth")), Interp::SMOOTH);
  // Names are matched with case, and an unknown one falls back to ease instead of failing.
  EXPECT_EQ(interp_of(std::string("Linear")), Interp::EASE);
}

}  // namespace
}  // namespace pivotta

// Travel directions, the start scan, the joystick speed for a rate and the
// real-time check of a joystick-played move.
#include "app/keyframes/directions.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/app/keyframes/case_file.h"

namespace pivotta {
namespace {

using testing::keys_of;
using testing::load_cases;

const Json& cases() {
  static const Json c = load_cases("directions.json");
  return c;
}

// The one axis a case's keys set.
AxisCurve curve_of(const MotionKeys& keys) {
  return AxisCurve(keys, keys.front().v.begin()->first);
}

MotionKey key(double t, AxisValues v) {
  MotionKey k;
  k.t = t;
  k.v = std::move(v);
  return k;
}

TEST(TravelDirection, ChangeThresholdAndLookAhead) {
  for (const Json& row : cases().at("travel")) {
    const MotionKeys keys = keys_of(row.at("keys"));
    EXPECT_EQ(travel_direction(curve_of(keys), row.at("t0"), row.at("t1"), row.at("length")), row.at("dir").get<double>())
        << row.at("name").get<std::string>();
  }
}

TEST(StartDirections, TheFirstWayEachAxisTravelsInTheOrderOfTheCurves) {
  // SLIDE stays at its start value until 3.0 s of the 10 s move and then rises:
  // probes up to 2.5 s (looking to 3.0 s) see nothing, 2.75 s (to 3.25 s) does.
  const MotionKeys keys{key(0, {{"SLIDE", 4}, {"PAN", 0}, {"TILT", 1}}), key(3, {{"SLIDE", 4}}),
                        key(6, {{"PAN", -20}, {"TILT", 1}}),
                        key(10, {{"SLIDE", 9}, {"PAN", -20}, {"TILT", 1}})};
  const Curves curves = motion_curves(keys, {"TILT", "SLIDE", "PAN"});
  const AxisCurve& slide = *find_curve(curves, "SLIDE");
  EXPECT_EQ(travel_direction(slide, 0.0, 2.5, 10.0), 0.0);
  EXPECT_EQ(travel_direction(slide, 0.0, 2.75, 10.0), 1.0);
  const auto dirs = start_directions(curves, 10.0);
  const std::vector<std::pair<std::string, double>> want{{"TILT", 0.0}, {"SLIDE", 1.0}, {"PAN", -1.0}};
  EXPECT_EQ(dirs, want);
  // Without a length every probe is at time 0.
  for (const auto& [axis, d] : start_directions(curves, 0.0)) EXPECT_EQ(d, 0.0) << axis;
  EXPECT_TRUE(start_directions(Curves{}, 10.0).empty());
}

TEST(SpeedFor, TheInverseOfTheAxisRate) {
  const Model pan("pan");
  for (const Json& row : cases().at("speed_for")) {
    EXPECT_NEAR(speed_for(pan, row[0]), row[1].get<double>(), 5e-9) << row[0];
  }
  // Exactly the rate at full speed is found by the bisection, just below 1.
  EXPECT_EQ(speed_for(pan, pan.rate(1.0)), 1.0 - std::ldexp(1.0, -31));
  const Model slide("slide");
  EXPECT_NEAR(speed_for(slide, 0.025), 0.025 / 2.2, 5e-10);
}

// A model whose rate at the playback cap is exactly `cap`: one tuned point at
// the cap, nudged until the model's own arithmetic gives `cap` back.
Json profile_with_cap(double cap) {
  double r = cap;
  for (int i = 0; i < 64; ++i) {
    const Model m("pan", Json{{"rates", Json::array({Json::array({PLAY_MAX_SPEED, r})})}});
    const double got = m.rate(PLAY_MAX_SPEED);
    if (got == cap) return Json{{"rates", Json::array({Json::array({PLAY_MAX_SPEED, r})})}};
    r = std::nextafter(r, got < cap ? INFINITY : -INFINITY);
  }
  throw std::runtime_error("no profile gives the cap exactly");
}

TEST(CheckRealtime, OneTextPerAxisThatNeedsMoreThanThePlaybackCap) {
  // PAN 0 to 75 in 10 s between two ease keys peaks at 12.5 °/s, above the
  // untuned cap of 17 x 0.6 = 10.2 °/s; TILT peaks at 5 °/s; SLIDE has no model.
  const MotionKeys keys{key(0, {{"PAN", 0}, {"TILT", 0}, {"SLIDE", 0}}),
                        key(10, {{"PAN", 75}, {"TILT", 30}, {"SLIDE", 90}})};
  const Curves curves = motion_curves(keys, {"TILT", "SLIDE", "PAN"});
  const Model pan("pan");
  const Model tilt("tilt");
  const AxisModels models{{"PAN", pan}, {"TILT", tilt}};
  EXPECT_EQ(check_realtime(curves, models, 10.0),
            (std::vector<std::string>{
                "PAN would need 12.50°/s; it can do about 10.20°/s here -- spread the keys further apart."}));

  const Model slide("slide");
  const AxisModels all{{"PAN", pan}, {"TILT", tilt}, {"SLIDE", slide}};
  const auto texts = check_realtime(curves, all, 10.0);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "SLIDE would need 15.00cm/s; it can do about 1.32cm/s here -- spread the keys further apart.");
  EXPECT_EQ(texts[1].substr(0, 3), "PAN");
  EXPECT_TRUE(check_realtime(Curves{}, all, 10.0).empty());
}

TEST(CheckRealtime, APeakEqualToTheCapIsPlayable) {
  const MotionKeys keys{key(0, {{"PAN", 0}}), key(10, {{"PAN", 75}})};
  const Curves curves = motion_curves(keys, {"PAN"});
  double peak = 0.0;
  for (int i = 0; i <= 400; ++i) peak = std::max(peak, std::fabs(curves[0].second.velocity(10.0 * i / 400)));
  const Model at_peak("pan", profile_with_cap(peak));
  const Model below("pan", profile_with_cap(std::nextafter(peak, 0.0)));
  EXPECT_TRUE(check_realtime(curves, AxisModels{{"PAN", at_peak}}, 10.0).empty());
  EXPECT_EQ(check_realtime(curves, AxisModels{{"PAN", below}}, 10.0).size(), 1u);
}

TEST(CheckRealtime, WithoutALengthOnlyTimeZeroIsLookedAt) {
  const MotionKeys keys{key(0, {{"PAN", 0}}), key(10, {{"PAN", 750}})};
  const Curves curves = motion_curves(keys, {"PAN"});
  const Model pan("pan");
  EXPECT_TRUE(check_realtime(curves, AxisModels{{"PAN", pan}}, 0.0).empty());
  EXPECT_EQ(check_realtime(curves, AxisModels{{"PAN", pan}}, 10.0).size(), 1u);
}

}  // namespace
}  // namespace pivotta

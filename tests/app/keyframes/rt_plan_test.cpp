// The real-time plan: the worked example with and without a linked rig, the
// edge cases of segments, rigs and records, the plan's problems as the user
// reads them and the stretched key times.
#include "app/keyframes/rt_plan.h"

#include <cmath>
#include <deque>

#include <gtest/gtest.h>

#include "app/keyframes/directions.h"
#include "app/keyframes/pose_timing.h"
#include "daderuvid/json_writer.h"
#include "tests/app/keyframes/case_file.h"

namespace pivotta {
namespace {

using testing::keys_of;
using testing::load_cases;
using testing::names_of;
using testing::plan_of;

// Loaded on the first call and then shared by the tests that read it, so the example file is
// parsed once per run. The reference is const: no test can change what a later one sees.
const Json& cases() {
  static const Json c = load_cases("rt_plan.json");
  return c;
}

// Sets just the time and the axis values; the other members keep their defaults, so a test that
// needs an interpolation, a slot stamp or extras sets them itself.
MotionKey key(double t, AxisValues v) {
  MotionKey k;
  k.t = t;
  k.v = std::move(v);
  return k;
}

// Models live as long as the fixture; units refer to them.
struct Units {
  // A deque, not a vector: adding at its end leaves the earlier models where they are, so the
  // units' references stay valid. Moving a Units keeps the models in place too, but a copy's units
  // would still refer to the models of the original.
  std::deque<Model> models;
  std::vector<RtUnit> units;

  // Returns the object so that calls can be chained. The order of the calls matters: plan records
  // follow the order of the units, and between axes of equal speed the earlier one leads the rig.
  Units& add(const std::string& axis, const std::string& sdk, Json profile = Json::object(),
             Json tuning = Json::object()) {
    models.emplace_back(sdk, tuning);
    units.push_back(RtUnit{axis, models.back(), std::move(profile), sdk});
    return *this;
  }
};

Units example_units() {
  Units u;
  for (const Json& row : cases().at("units")) u.add(row[0], row[1]);
  return u;
}

// Compares a plan with one written as RtSegment::to_json writes it, the
// numbers to the shown digits: the entries and their order exactly.
void expect_plan(const RtPlan& plan, const Json& want) {
  // A failed ASSERT leaves this helper only, not the test that called it, so the caller goes on to
  // its next example. The check also keeps want[s] within range.
  ASSERT_EQ(plan.size(), want.size());
  for (std::size_t s = 0; s < plan.size(); ++s) {
    const Json got = plan[s].to_json();
    const Json& w = want[s];
    SCOPED_TRACE("segment " + std::to_string(s) + ": " + daderuvid::json::dumps(got));
    std::vector<std::string> got_names;
    std::vector<std::string> want_names;
    for (const auto& [name, value] : got.items()) got_names.push_back(name);
    for (const auto& [name, value] : w.items()) want_names.push_back(name);
    EXPECT_EQ(got_names, want_names);
    EXPECT_EQ(got.at("i"), w.at("i"));
    EXPECT_NEAR(got.at("T").get<double>(), w.at("T").get<double>(), 1e-12);
    EXPECT_NEAR(got.at("accel").get<double>(), w.at("accel").get<double>(), 1e-12);
    EXPECT_NEAR(got.at("min_T").get<double>(), w.at("min_T").get<double>(), 1e-3);
    ASSERT_EQ(got.at("axes").size(), w.at("axes").size());
    // Walks the plan's axes in step with the loop over the wanted ones. The size check above keeps
    // it from running past the end, and comparing the keys pair by pair makes a wrong axis order
    // fail.
    auto g = got.at("axes").items().begin();
    for (const auto& [axis, rec] : w.at("axes").items()) {
      EXPECT_EQ(g.key(), axis);
      std::vector<std::string> entries;
      std::vector<std::string> want_entries;
      for (const auto& [name, value] : g.value().items()) entries.push_back(name);
      for (const auto& [name, value] : rec.items()) want_entries.push_back(name);
      EXPECT_EQ(entries, want_entries) << axis;
      for (const auto& [name, value] : rec.items()) {
        const Json& have = g.value().at(name);
        // How an entry is compared depends on how the example writes it: a number with a decimal
        // point is matched within a tolerance, anything else, such as a name or a flag, exactly.
        // The factor and the start delay are held much tighter than distances and speeds.
        if (value.is_number_float()) {
          EXPECT_NEAR(have.get<double>(), value.get<double>(), name == "lat" || name == "k" ? 1e-12 : 1e-4)
              << axis << "." << name;
        } else {
          EXPECT_EQ(have, value) << axis << "." << name;
        }
      }
      ++g;
    }
  }
}

TEST(RtPlan, TheWorkedExampleWithAndWithoutALinkedRig) {
  const MotionKeys keys = keys_of(cases().at("keys"));
  const Units u = example_units();
  for (const Json& ex : cases().at("plans")) {
    SCOPED_TRACE(ex.at("name").get<std::string>());
    const RtPlan plan = rt_plan(keys, u.units, names_of(ex.at("rig")));
    expect_plan(plan, ex.at("plan"));
  }
  // The glide's least time: its distance at the playback cap (1.32 cm/s).
  const RtPlan plan = rt_plan(keys, u.units);
  EXPECT_NEAR(plan[0].axes[2].second.speed, 0.025 / 2.2, 1e-9);
  // The rig's slide rides in the head's move and has its own least time.
  const RtPlan rig = rt_plan(keys, u.units, {"PAN", "TILT", "SLIDE"});
  const RtSettings slide = rt_settings(0.25, 10.0, 0.2, "slide", {.rig = true});
  EXPECT_NEAR(slide.min_t, 0.953, 1e-3);
  // A segment can need more time than its keys give. The plan then keeps T as the keys set it and
  // reports the need in min_T, for rt_problems to block on and rt_stretch to make up.
  EXPECT_GT(rig[0].min_T, rig[0].T);
}

TEST(RtPlan, FewerThanTwoKeysGiveNoSegments) {
  const Units u = example_units();
  EXPECT_TRUE(rt_plan({}, u.units).empty());
  EXPECT_TRUE(rt_plan({key(0, {{"PAN", 1}})}, u.units).empty());
}

TEST(RtPlan, SegmentsOfKeysAtOneTimeOrGoingBackPlanATenthOfASecond) {
  const Units u = example_units();
  // The differences are 5 - 5 = 0 and 3 - 5 = -2 seconds, and both become 0.1, so a segment's time
  // stays above zero. A segment's i is the index of the key it starts from, hence 1 for the
  // second.
  const RtPlan plan = rt_plan({key(5, {{"PAN", 0}}), key(5, {{"PAN", 1}}), key(3, {{"PAN", 2}})}, u.units);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].T, 0.1);
  EXPECT_EQ(plan[1].T, 0.1);
  EXPECT_EQ(plan[1].i, 1);
}

TEST(RtPlan, AnAxisGetsARecordOnlyWhereBothKeysSetIt) {
  Units u = example_units();
  // A key value for an axis the units do not hold is ignored.
  const MotionKeys keys = keys_of(Json::parse(R"([
    {"t": 0, "v": {"PAN": 0, "TILT": 0, "TURN": 4}},
    {"t": 4, "v": {"PAN": 10, "TILT": null, "TURN": 9}},
    {"t": 8, "v": {"PAN": 20, "TILT": 30}},
    {"t": 12, "v": {"PAN": 30, "TILT": 40, "SLIDE": 1}}])"));
  const RtPlan plan = rt_plan(keys, u.units);
  ASSERT_EQ(plan.size(), 3u);
  // TILT is null at 4 s, which is the end of the first segment and the start of the second, so
  // both lose their TILT record. SLIDE is set at the last key alone and never gets one.
  EXPECT_EQ(plan[0].axes.size(), 1u);
  EXPECT_EQ(plan[1].axes.size(), 1u);
  ASSERT_EQ(plan[2].axes.size(), 2u);
  EXPECT_EQ(plan[2].axes[0].first, "PAN");
  EXPECT_EQ(plan[2].axes[1].first, "TILT");
}

TEST(RtPlan, ARigAxisMakesAStoredPoseMoveHoweverShortAndTheFastestLeads) {
  Units u;
  u.add("PAN", "pan").add("TILT", "tilt").add("SLIDE", "slide");
  // TILT and PAN move the same distance: equal speeds, PAN comes first in the
  // units and leads. SLIDE moves less than the least stored-pose move.
  const MotionKeys keys{key(0, {{"TILT", 0}, {"PAN", 0}, {"SLIDE", 0}}),
                        key(10, {{"TILT", 2}, {"PAN", 2}, {"SLIDE", 0.1}})};
  // TURN is named in the rig but held by no unit, and is passed over. The keys list TILT first,
  // yet the records come out in the order of the units.
  const RtPlan plan = rt_plan(keys, u.units, {"PAN", "TILT", "SLIDE", "TURN"});
  ASSERT_EQ(plan[0].axes.size(), 3u);
  EXPECT_EQ(plan[0].axes[0].second.how, RtHow::POSE);
  EXPECT_EQ(plan[0].axes[1].second.how, RtHow::WITH_RIG);
  EXPECT_EQ(plan[0].axes[2].second.how, RtHow::WITH_RIG);
  EXPECT_TRUE(plan[0].axes[2].second.rig);
  EXPECT_EQ(plan[0].axes[0].second.speed, plan[0].axes[1].second.speed);
  // The least time keeps what the riding axes need.
  const double slide_min = rt_settings(0.1, 10.0, 0.2, "slide", {.rig = true}).min_t;
  const double pan_min = rt_settings(2.0, 10.0, 0.2, "pan", {.rig = true}).min_t;
  // Exact equality holds because the plan takes the larger of the values rt_settings gives for the
  // same distance, time and acceleration. Taking the leading axis alone would let a riding axis be
  // given less time than it needs.
  EXPECT_EQ(plan[0].min_T, std::max(slide_min, pan_min));
}

TEST(RtPlan, AStillRigAxisIsNeitherRelabelledNorALeadAndAStillSegmentNeedsNoTime) {
  Units u;
  u.add("PAN", "pan").add("TILT", "tilt");
  const MotionKeys keys{key(0, {{"PAN", 0}, {"TILT", 0}}), key(10, {{"PAN", 0.05}, {"TILT", 20}}),
                        key(20, {{"PAN", 0.05}, {"TILT", 20}})};
  // PAN comes first in the units but moves just 0.05, so it stays still and TILT leads. In the
  // second segment neither axis changes, so nothing asks for time and min_T is 0.
  const RtPlan plan = rt_plan(keys, u.units, {"PAN", "TILT"});
  EXPECT_EQ(plan[0].axes[0].second.how, RtHow::STILL);
  EXPECT_EQ(plan[0].axes[1].second.how, RtHow::POSE);
  EXPECT_EQ(plan[1].axes[0].second.how, RtHow::STILL);
  EXPECT_EQ(plan[1].axes[1].second.how, RtHow::STILL);
  EXPECT_EQ(plan[1].min_T, 0.0);
}

TEST(RtPlan, TheRigStartDelayComesFromItsHeadPanFirst) {
  Units u;
  u.add("SLIDE", "slide", Json{{"pose_lat", 1.2}})
      .add("TILT", "tilt", Json{{"pose_lat", 0.5}})
      .add("PAN", "pan", Json{{"pose_lat", 0.7}});
  const MotionKeys keys{key(0, {{"SLIDE", 0}, {"TILT", 0}, {"PAN", 0}}),
                        key(10, {{"SLIDE", 30}, {"TILT", 20}, {"PAN", 40}})};
  // The slide is first in the units and has the longest delay, the tilt the shortest, and pan
  // comes last. A result of 0.7 can therefore come neither from unit order nor from a minimum or
  // maximum.
  const RtPlan rig = rt_plan(keys, u.units, {"SLIDE", "TILT", "PAN"});
  for (const auto& [axis, rec] : rig[0].axes) EXPECT_EQ(rec.lat, 0.7) << axis;
  // A rig of which the units hold only the slide has no start delay of its
  // own: each axis keeps its unit's.
  const RtPlan slide_only = rt_plan(keys, u.units, {"SLIDE", "FOCUS"});
  EXPECT_EQ(slide_only[0].axes[0].second.lat, 1.2);
  EXPECT_EQ(slide_only[0].axes[1].second.lat, 0.5);
  EXPECT_EQ(slide_only[0].axes[2].second.lat, 0.7);
  // With no other held axis in the rig to ride along, the slide leads its own stored-pose move.
  EXPECT_EQ(slide_only[0].axes[0].second.how, RtHow::POSE);
}

TEST(RtPlan, ANegativeDistanceKeepsItsSignAndPicksItsDirectionsFactor) {
  Units u;
  u.add("PAN", "pan", Json::parse(R"({"pose_k3": {"+": 1.0, "-": 1.2}})"));
  // From 90 to 0 the distance is 0 - 90 = -90, so the factor under "-" applies, 1.2 and not 1.0.
  // The least time of 9.355 s still fits the 10 s between the keys.
  const RtPlan plan = rt_plan({key(0, {{"PAN", 90}}), key(10, {{"PAN", 0}})}, u.units);
  const RtAxisPlan& rec = plan[0].axes[0].second;
  EXPECT_EQ(rec.dist, -90.0);
  EXPECT_EQ(rec.k, 1.2);
  EXPECT_NEAR(rec.speed, 0.4006, 1e-4);
  EXPECT_NEAR(plan[0].min_T, 9.355, 1e-3);
}

TEST(RtPlan, AGlideOfAnAxisThatCannotMoveAtThePlaybackCapIsTooFast) {
  Units u;
  u.add("SLIDE", "slide");
  // An axis that barely moves. No tuning writes such a rate (a stored one is
  // set aside), so the model is given it directly.
  u.models.back().rates = {{0.6, 1e-12}};
  // The unit refers to this model, so changes made after add() still reach the plan.
  u.models.back().tuned = true;
  const RtPlan plan = rt_plan({key(0, {{"SLIDE", 0}}), key(10, {{"SLIDE", 0.2}})}, u.units);
  EXPECT_EQ(plan[0].axes[0].second.how, RtHow::GLIDE);
  // The rate is held at no less than 1e-6 before it divides the distance: 0.2 / 1e-6 is 200000 s,
  // where the raw 1e-12 would give 2e11. The result stays finite and far above the 10 s available,
  // which makes one block.
  EXPECT_DOUBLE_EQ(plan[0].min_T, 0.2 / 1e-6);
  EXPECT_EQ(rt_problems(plan).blocks.size(), 1u);
}

TEST(RtPlan, EachKindOfRecordRendersExactlyItsEntries) {
  // Speed and sdk are filled in on purpose although a still record leaves them out: which entries
  // are rendered depends on the kind of move, not on which members hold a value.
  RtAxisPlan still{
      .how = RtHow::STILL, .dist = 0.01, .speed = 9, .sdk = "pan", .rig = false, .sent = std::nullopt};
  EXPECT_EQ(daderuvid::json::dumps(still.to_json()), R"({"how": "still", "dist": 0.01})");
  RtAxisPlan glide{
      .how = RtHow::GLIDE, .dist = -0.25, .speed = 0.125, .sdk = "slide", .rig = false, .sent = std::nullopt};
  EXPECT_EQ(daderuvid::json::dumps(glide.to_json()), R"({"how": "glide", "dist": -0.25, "speed": 0.125})");
  // The whole distance 3 must come out as 3.0, since the member is a real number. An unset sent is
  // left out altogether rather than written as null.
  RtAxisPlan pose{.how = RtHow::WITH_RIG,
                  .dist = 3,
                  .speed = 0.5,
                  .accel = 0.25,
                  .k = 1.1,
                  .lat = 0.9,
                  .sdk = "tilt",
                  .rig = true,
                  .sent = std::nullopt};
  EXPECT_EQ(
      daderuvid::json::dumps(pose.to_json()),
      R"({"how": "with rig", "dist": 3.0, "speed": 0.5, "accel": 0.25, "k": 1.1, "lat": 0.9, "sdk": "tilt", "rig": true})");
  pose.how = RtHow::POSE;
  pose.sent = 0.9;
  EXPECT_EQ(
      daderuvid::json::dumps(pose.to_json()),
      R"({"how": "pose", "dist": 3.0, "speed": 0.5, "accel": 0.25, "k": 1.1, "lat": 0.9, "sdk": "tilt", "rig": true, "sent": 0.9})");
}

TEST(RtProblems, BlocksAndWarningsAsTheUserReadsThem) {
  for (const Json& ex : cases().at("problems")) {
    SCOPED_TRACE(ex.at("name").get<std::string>());
    // The plan is built from the example file and not by rt_plan, so the texts are tested apart
    // from the planning. Whole lists are compared, which fixes the wording, the order and the
    // absence of further messages.
    const RtProblems p = rt_problems(plan_of(ex.at("plan")));
    EXPECT_EQ(p.blocks, ex.at("blocks").get<std::vector<std::string>>());
    EXPECT_EQ(p.warnings, ex.at("warnings").get<std::vector<std::string>>());
  }
}

TEST(RtProblems, ALeastTimeUpToAMicrosecondOverStillFits) {
  RtSegment seg{.i = 0, .T = 2.5, .accel = 0.2, .axes = {}, .min_T = 2.5 + 1e-6};
  EXPECT_TRUE(rt_problems({seg}).blocks.empty());
  // The next double above the limit already blocks, so the limit itself counts as fitting and the
  // tolerance is no wider than a microsecond.
  seg.min_T = std::nextafter(2.5 + 1e-6, 3.0);
  EXPECT_EQ(rt_problems({seg}).blocks.size(), 1u);
}

TEST(RtStretch, KeyTimesMoveBySumsOfShortfallsAndAreRoundedToHundredths) {
  for (const Json& ex : cases().at("stretch")) {
    MotionKeys keys;
    for (const Json& t : ex.at("times")) keys.push_back(key(t, {{"PAN", 1.0}}));
    RtPlan plan;
    for (const Json& s : ex.at("segments")) {
      // The size is read before the new segment is added, so segment n gets i = n and starts at
      // key n, as rt_plan numbers them.
      plan.push_back(RtSegment{
          .i = static_cast<std::int64_t>(plan.size()), .T = s[0], .accel = 0.2, .axes = {}, .min_T = s[1]});
    }
    const MotionKeys out = rt_stretch(keys, plan);
    ASSERT_EQ(out.size(), keys.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].t, ex.at("new")[i].get<double>(), 1e-12) << ex.at("times") << " key " << i;
      EXPECT_EQ(out[i].v, keys[i].v);
    }
  }
}

TEST(RtStretch, TheGivenKeysStayAsTheyWereAndACopyKeepsEveryMember) {
  MotionKey k0 = key(0, {{"PAN", 0}});
  MotionKey k1 = key(1.234, {{"PAN", 1}});
  k1.interp = "linear";
  // Members that rt_stretch has no use for are filled in as well, so that a result rebuilt from
  // time and values alone would fail the comparison below.
  k1.rt = SlotStamp{.slot = 1, .sess = {{"PAN", "a.1"}}, .at = std::nullopt};
  k1.extra = Json{{"label", "end"}};
  const MotionKeys keys{k0, k1};
  const MotionKeys before = keys;
  const RtPlan plan{RtSegment{.i = 0, .T = 1.234, .accel = 0.2, .axes = {}, .min_T = 2.0}};
  // The least time of 2.0 s is raised by the default margin of a tenth to 2.2 s. The shortfall is
  // 2.2 - 1.234 = 0.966, which moves the second key from 1.234 to 2.2.
  const MotionKeys out = rt_stretch(keys, plan);
  EXPECT_EQ(keys, before);
  MotionKey want = k1;
  want.t = 2.2;
  EXPECT_EQ(out[1], want);
  // A margin of 1.0 adds nothing, so the key lands on the bare least time.
  EXPECT_EQ(rt_stretch(keys, plan, 1.0)[1].t, 2.0);
}

TEST(RtStretch, KeysAtOneTimeReachTheirLeastTimeInTwoStretches) {
  // The slide glides 0.25 cm at 0.5 cm/s at the playback cap: 0.5 s at least.
  Units u;
  // The tuned rate sets the slide's speed at the cap, so the least time is 0.25 / 0.5 = 0.5 s, or
  // 0.55 s with the margin.
  u.add("SLIDE", "slide", Json::object(), Json{{"rates", Json::array({Json::array({PLAY_MAX_SPEED, 0.5})})}});
  MotionKeys keys{key(0, {{"SLIDE", 0}}), key(0, {{"SLIDE", 0.25}})};
  keys = rt_stretch(keys, rt_plan(keys, u.units));
  // Both keys are at 0 but the segment is planned with 0.1 s, so the shortfall is 0.55 - 0.1 =
  // 0.45, added to a key time of 0. The second stretch starts from a true 0.45 s and adds the last
  // 0.1.
  EXPECT_EQ(keys[1].t, 0.45);
  keys = rt_stretch(keys, rt_plan(keys, u.units));
  EXPECT_EQ(keys[1].t, 0.55);
}

TEST(RtStretch, APlanNamingAKeyBeyondTheListIsTheCallersBug) {
  const MotionKeys keys{key(0, {{"PAN", 0}}), key(1, {{"PAN", 1}})};
  // Segment i joins keys i and i + 1, so i = 1 needs a third key where the list has two. A
  // negative index and an empty key list must throw as well, instead of reading outside the list.
  const RtSegment beyond{.i = 1, .T = 1, .accel = 0.2, .axes = {}, .min_T = 0};
  EXPECT_THROW((void)rt_stretch(keys, {beyond}), std::out_of_range);
  const RtSegment before{.i = -1, .T = 1, .accel = 0.2, .axes = {}, .min_T = 0};
  EXPECT_THROW((void)rt_stretch(keys, {before}), std::out_of_range);
  EXPECT_THROW((void)rt_stretch({}, {RtSegment{}}), std::out_of_range);
}

}  // namespace
}  // namespace pivotta

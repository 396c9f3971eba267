// The motion key's record and the feature's tables.
#include "app/keyframes/motion_key.h"

#include <gtest/gtest.h>

#include "app/core/prefs.h"
#include "app/keyframes/motion_tables.h"
#include "daderuvid/json_writer.h"

namespace pivotta {
namespace {

// The text keeps members in the order they were added and shows 4.0 apart from 4, so comparing
// strings also checks order and number form, which comparing Json values might let pass.
std::string compact(const Json& j) {
  return daderuvid::json::dumps(j);
}

TEST(MotionKey, TheRecordListsItsMembersInTheirOrderAndKeepsWhatItDoesNotRead) {
  MotionKey k;
  k.t = 12.5;
  k.v.set("SLIDE", 3.25);
  k.v.set("PAN", -10.0);
  k.v.set("SLIDE", 4.0);  // replaced in its place
  k.interp = "smooth";
  k.w = 0.35;
  k.sess = AxisTexts{{"PAN", "5f3a.2"}, {"SLIDE", "5f3a.3"}};
  // The stamp carries its own session record beside the key's, and its pose is written last, after
  // slot and sess.
  k.rt = SlotStamp{.slot = 2, .sess = {{"PAN", "5f3a.2"}}, .at = AxisValues{{"PAN", -9.98}}};
  // The "t" here clashes with a member the key writes itself: the record keeps 12.5, not 99, and
  // only label and note follow at the end.
  k.extra = Json::parse(R"({"label": "start", "t": 99, "note": [1, 2]})");
  EXPECT_EQ(compact(k.to_json()),
            R"({"t": 12.5, "v": {"SLIDE": 4.0, "PAN": -10.0}, "interp": "smooth", "w": 0.35, )"
            R"("sess": {"PAN": "5f3a.2", "SLIDE": "5f3a.3"}, "rt": {"slot": 2, "sess": {"PAN": "5f3a.2"}, )"
            R"("at": {"PAN": -9.98}}, "label": "start", "note": [1, 2]})");
}

TEST(MotionKey, AbsentMembersAreLeftOutAndAnUnslottedRecordSaysSo) {
  MotionKey k;
  k.t = 0.0;
  // Both names belong to members this key has not set. They are still dropped from the record, and
  // the 0.9 does not reach weight(), which falls back to the default.
  k.extra = Json::parse(R"({"w": 0.9, "rt": {}})");
  EXPECT_EQ(compact(k.to_json()), R"({"t": 0.0, "v": {}})");
  EXPECT_EQ(k.weight(), DEFAULT_W);
  // An empty stamp still writes slot as null and sess as an empty object; only the missing pose is
  // left out.
  EXPECT_EQ(compact(SlotStamp{}.to_json()), R"({"slot": null, "sess": {}})");
}

TEST(AxisMap, KeepsTheOrderEntriesWereFirstSetIn) {
  AxisValues v{{"TILT", 1.0}, {"PAN", 2.0}};
  v.set("TURN", 3.0);
  // Setting TILT again changes its value but not its place, so it stays ahead of PAN and TURN.
  v.set("TILT", 4.0);
  EXPECT_EQ(compact(v.to_json()), R"({"TILT": 4.0, "PAN": 2.0, "TURN": 3.0})");
  EXPECT_TRUE(v.erase("PAN"));
  EXPECT_FALSE(v.erase("PAN"));
  EXPECT_EQ(v.find("PAN"), nullptr);
  // PAN stood between the other two, so TURN must still be found with its own value once PAN is
  // gone.
  EXPECT_EQ(*v.find("TURN"), 3.0);
  EXPECT_EQ(v.size(), 2u);
}

TEST(MotionTables, TheChoiceListsInRowOrder) {
  // ASSERT ends the test here if the size differs, before the rows below are indexed.
  ASSERT_EQ(INTERP.size(), 3u);
  EXPECT_EQ(INTERP[0], (Choice{"ease", "Ease in / out (flat)"}));
  EXPECT_EQ(INTERP[1], (Choice{"smooth", "Smooth (through the keys)"}));
  EXPECT_EQ(INTERP[2], (Choice{"linear", "Linear"}));
  ASSERT_EQ(MOTION_MODES.size(), 4u);
  EXPECT_EQ(MOTION_MODES.index_of("realtime"), 3u);
  EXPECT_EQ(MOTION_MODES.label_of("ctimelapse"), "Continuous timelapse -- smooth move, photo every interval");
  EXPECT_EQ(MOTION_MODES[2].label, "Stop motion -- step, shoot, wait for CONTINUE");
  EXPECT_EQ(MOTION_MODES[0].label, "Timelapse -- step, shoot, keep the interval");
  EXPECT_EQ(MOTION_MODES[3].label, "Real-time move -- one smooth move, for video");
  // The row's position is the setting motion_precise.
  EXPECT_EQ(MOTION_POSITIONING[static_cast<std::size_t>(false)].key, "smooth");
  EXPECT_EQ(MOTION_POSITIONING[static_cast<std::size_t>(true)], (Choice{"precise", "Precise every frame"}));
  EXPECT_EQ(MOTION_PLAN_BY[0], (Choice{"shoot", "Shoot time"}));
  EXPECT_EQ(MOTION_PLAN_BY[1], (Choice{"clip", "Clip length"}));
  EXPECT_EQ(MOTION_PLAN_BY[2], (Choice{"frames", "Frames"}));
  EXPECT_EQ(MOTION_FPS, (std::array<std::int64_t, 5>{24, 25, 30, 50, 60}));
}

// Every stored default of the MOTION tab names a row of its table.
TEST(MotionTables, TheStoredDefaultsAreRowsOfTheirTables) {
  const Json& d = motion_prefs();
  EXPECT_TRUE(MOTION_MODES.contains(d.at("motion_mode").get<std::string>()));
  EXPECT_TRUE(MOTION_PLAN_BY.contains(d.at("motion_plan_by").get<std::string>()));
  const auto fps = d.at("motion_fps").get<std::int64_t>();
  // The frame rates are a plain array of numbers without keys or labels, so the default is
  // searched for by value.
  EXPECT_NE(std::find(MOTION_FPS.begin(), MOTION_FPS.end(), fps), MOTION_FPS.end());
}

TEST(MotionTables, CurveColoursAndLogColumns) {
  EXPECT_EQ(AXIS_COLOURS[0], (std::pair<std::string_view, std::string_view>{"TURN", "#0EABB9"}));
  EXPECT_EQ(AXIS_COLOURS[1], (std::pair<std::string_view, std::string_view>{"PAN", "#0EABB9"}));
  EXPECT_EQ(AXIS_COLOURS[2], (std::pair<std::string_view, std::string_view>{"TILT", "#E0A030"}));
  EXPECT_EQ(AXIS_COLOURS[3], (std::pair<std::string_view, std::string_view>{"SLIDE", "#CDD2D3"}));
  // The array's length is part of its type, so adding a column means changing the 7 here as well
  // as the names.
  EXPECT_EQ(MOTION_CSV, (std::array<std::string_view, 7>{"frame", "time_s", "photo", "targets", "measured",
                                                         "time", "how"}));
  EXPECT_EQ(RT_LOG_CSV, (std::array<std::string_view, 5>{"segment", "axis", "t_s", "pos", "curve"}));
}

}  // namespace
}  // namespace pivotta

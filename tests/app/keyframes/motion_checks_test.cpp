// The tilt-frame check of the keys and the go-to line.
#include "app/keyframes/motion_checks.h"

#include <map>

#include <gtest/gtest.h>

namespace pivotta {
namespace {

MotionKey key_with_tilt_sess(std::optional<std::string> sess) {
  MotionKey k;
  k.v.set("TILT", 0.0);
  if (sess) {
    AxisTexts t;
    t.set("TILT", *sess);
    k.sess = t;
  }
  return k;
}

const std::string OWN = "AA:BB:CC:00:00:02";     // the tilt head
const std::string MASTER = "AA:BB:CC:00:00:01";  // the rig's pan head

std::string own() { return OWN; }

TEST(MotionChecks, TiltUnitMac) {
  const Json units = Json::parse(R"([
    {"mac": "aa:00", "name": "Long slider", "role": "tilt"},
    {"mac": "aa:01", "name": "Pan-tilt head", "role": "tilt"},
    {"mac": "aa:02", "name": "Pan-tilt head", "role": "pan"}
  ])");
  std::map<std::string, Json> store;
  auto entry = [&](const std::string& mac) {
    auto it = store.find(mac);
    return it == store.end() ? Json::object() : it->second;
  };
  // The scan's role counts only with "auto".
  EXPECT_EQ(tilt_unit_mac(units, entry), "");
  store["aa:01"] = {{"use_as", "auto"}};
  EXPECT_EQ(tilt_unit_mac(units, entry), "AA:01");
  // A head set to another use is never taken; an explicit "tilt" wins over the role.
  store["aa:01"] = {{"use_as", "pan"}};
  store["aa:02"] = {{"use_as", "tilt"}};
  EXPECT_EQ(tilt_unit_mac(units, entry), "AA:02");
  // A slider is no tilt head.
  store["aa:00"] = {{"use_as", "tilt"}};
  EXPECT_EQ(tilt_unit_mac(units, entry), "AA:02");
  EXPECT_EQ(tilt_unit_mac(Json(), entry), "");
}

TEST(MotionChecks, FrameChanged) {
  const std::string fresh = "Set the keys again: pose the rig, SET START HERE, then SET END HERE (and ADD KEY).";
  const MotionKeys own_keys = {key_with_tilt_sess(std::nullopt), key_with_tilt_sess(OWN + "@12.5"),
                               key_with_tilt_sess(OWN + "@12.5")};
  // No TILT link, no keys, the same head reconnected, lower-case records: no message.
  EXPECT_EQ(frame_changed(std::nullopt, own_keys, own), "");
  EXPECT_EQ(frame_changed(MASTER, {}, own), "");
  EXPECT_EQ(frame_changed(OWN, {key_with_tilt_sess("aa:bb:cc:00:00:02@99")}, own), "");
  EXPECT_EQ(frame_changed("", own_keys, own), "");
  // Set on its own, now through the rig: the first differing key, skipping one without a record.
  EXPECT_EQ(frame_changed(MASTER, own_keys, own),
            "K2 (P2) was set with the tilt head on its own; it is linked into the rig now, and reads the other way "
            "round. " + fresh);
  // Set through the rig, now on its own.
  const MotionKeys rig_keys = {key_with_tilt_sess(MASTER + "@1"), key_with_tilt_sess(MASTER + "@1")};
  EXPECT_EQ(frame_changed(OWN, rig_keys, own),
            "K1 (P1) was set with the tilt head linked into a rig; it is on its own now, and reads the other way "
            "round. " + fresh);
  // No scanned tilt head: always "linked into the rig" now.
  EXPECT_NE(frame_changed(OWN, rig_keys, [] { return std::string(); }).find("on its own; it is linked into the rig"),
            std::string::npos);
  // The tilt head is asked only once a key differs.
  int asked = 0;
  frame_changed(OWN, {key_with_tilt_sess(OWN)}, [&] {
    ++asked;
    return OWN;
  });
  EXPECT_EQ(asked, 0);
}

MotionKey key_at(AxisValues v, std::optional<AxisValues> at = std::nullopt) {
  MotionKey k;
  k.v = std::move(v);
  if (at) k.rt = SlotStamp{1, {}, at};
  return k;
}

TEST(MotionChecks, GotoLine) {
  std::map<std::string, GotoAxis> links;
  auto axis = [&](const std::string& name) -> std::optional<GotoAxis> {
    auto it = links.find(name);
    return it == links.end() ? std::nullopt : std::optional<GotoAxis>(it->second);
  };
  struct Case {
    const char* name;
    GotoAxis pan;
    double target;
    const char* want;
  };
  const Case cases[] = {
      {"a full turn the long way", {"pan", 10.0, std::nullopt}, 360.0, "Going to K2: PAN +350.0°."},
      {"no turn yet winds", {"pan", 0.0, 0.0}, 31.0, "Going to K2: PAN +31.0° (winding further)."},
      {"unwinding", {"pan", 400.0, 400.0}, 300.0, "Going to K2: PAN -100.0° (unwinding)."},
      {"equal distance winds", {"pan", 400.0, 400.0}, -400.0, "Going to K2: PAN -800.0° (winding further)."},
      {"30° exactly has no note", {"pan", 0.0, 0.0}, 30.0, "Going to K2: PAN +30.0°."},
      {"0.04° is left out", {"pan", 0.0, 0.0}, 0.04, "Going to K2: already there."},
      {"0.08° shows as 0.1", {"pan", 0.0, 0.0}, 0.08, "Going to K2: PAN +0.1°."},
      {"no position yet", {"pan", std::nullopt, 0.0}, 50.0, "Going to K2: already there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    links = {{"PAN", c.pan}};
    EXPECT_EQ(goto_line("Going to K2", {{"PAN", c.target}}, {}, axis), c.want);
  }
  // TILT never gets a winding note; the slide has two decimals and a 0.01 cm threshold.
  links = {{"TILT", {"tilt", 0.0, 0.0}}, {"SLIDE", {"slide", 10.0, std::nullopt}}};
  EXPECT_EQ(goto_line("Going to the start", {{"TILT", 45.0}, {"SLIDE", 10.02}}, {}, axis),
            "Going to the start: TILT +45.0°, SLIDE +0.02cm.");
  EXPECT_EQ(goto_line("Going to the start", {{"SLIDE", 10.005}}, {}, axis), "Going to the start: already there.");
  // An axis the tab does not assign, and a target of none, are left out.
  EXPECT_EQ(goto_line("X", {{"TURN", 90.0}, {"TILT", std::nullopt}}, {}, axis), "X: already there.");
  // Standing where the key's pose was stored: left out.
  links = {{"PAN", {"pan", 100.2, 0.0}}, {"SLIDE", {"slide", 5.0, std::nullopt}}};
  const MotionKeys keys = {key_at({{"PAN", 0.0}}), key_at({{"PAN", 120.0}, {"SLIDE", 8.0}}, AxisValues{{"PAN", 100.0}})};
  EXPECT_EQ(goto_line("Going to K2", {{"PAN", 120.0}, {"SLIDE", 8.0}}, keys, axis), "Going to K2: SLIDE +3.00cm.");
  // The first key within a millionth matches; an empty target value matches every key.
  const MotionKeys near = {key_at({{"PAN", 9.9999996}}, AxisValues{{"PAN", 50.0}}), key_at({{"PAN", 10.0}})};
  links = {{"PAN", {"pan", 50.1, 0.0}}};
  EXPECT_EQ(goto_line("K", {{"PAN", 10.0}}, near, axis), "K: already there.");
  EXPECT_EQ(goto_line("K", {{"PAN", 10.0}, {"TILT", std::nullopt}}, near, axis), "K: already there.");
  links = {{"PAN", {"pan", 100.2, 0.0}}, {"SLIDE", {"slide", 5.0, std::nullopt}}};
  links["PAN"].cur = 100.31;
  EXPECT_EQ(goto_line("Going to K2", {{"PAN", 120.0}}, keys, axis), "Going to K2: PAN +19.7°.");
}

}  // namespace
}  // namespace pivotta

namespace pivotta {
namespace {

MotionKey valued(AxisValues v, std::optional<AxisTexts> sess = std::nullopt) {
  MotionKey k;
  k.v = std::move(v);
  k.sess = std::move(sess);
  return k;
}

const std::string MARK = "AA:01@1700000000.000";

TEST(MotionAdopt, WholeTurnsToTheNearest) {
  struct Case {
    const char* name;
    std::vector<double> pans;
    double now;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"370 with the head at 10", {370.0}, 10.0, {10.0}},
      {"a two-turn move keeps its turns", {0.0, 720.0}, 1085.0, {1080.0, 1800.0}},
      {"half a turn to even: 0", {0.0}, 180.0, {0.0}},
      {"one and a half to even: 2", {0.0}, 540.0, {720.0}},
      {"minus a half to even: 0", {0.0}, -180.0, {0.0}},
      {"minus one and a half: -2", {0.0}, -540.0, {-720.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    for (double p : c.pans) keys.push_back(valued({{"PAN", p}, {"SLIDE", 3.0}}));
    const auto adopted = adopt_keys(keys, {{"PAN", "pan", MARK, "aa:01", c.now}, {"SLIDE", "slide", MARK, "aa:01", 0.0}});
    EXPECT_EQ(adopted, (std::vector<std::string>{"PAN"}));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_DOUBLE_EQ(*keys[i].value("PAN"), c.want[i]);
      EXPECT_DOUBLE_EQ(*keys[i].value("SLIDE"), 3.0);
      ASSERT_TRUE(keys[i].sess);
      EXPECT_EQ(*keys[i].sess->find("PAN"), MARK);
      EXPECT_FALSE(keys[i].sess->contains("SLIDE"));
    }
  }
}

TEST(MotionAdopt, OncePerConnectionAndTheTiltSkips) {
  MotionKeys keys = {valued({{"TURN", 370.0}, {"TILT", 5.0}}), valued({{"TURN", 400.0}, {"TILT", 6.0}})};
  const std::vector<AdoptAxis> axes = {{"TURN", "pan", MARK, "aa:01", 10.0}, {"TILT", "tilt", MARK, "aa:01", 0.0}};
  const auto first = adopt_keys(keys, axes);
  EXPECT_EQ(first, (std::vector<std::string>{"TURN", "TILT"}));
  EXPECT_TRUE(adopt_warning(first).starts_with("TURN, TILT: these keys were set before this connection"));
  EXPECT_DOUBLE_EQ(*keys[1].value("TURN"), 40.0);
  const MotionKeys after = keys;
  EXPECT_TRUE(adopt_keys(keys, axes).empty());
  EXPECT_EQ(keys, after);

  // Some keys marked, some not: all move by the first key's turns.
  keys[1].v.set("TURN", 760.0);
  keys[1].sess->erase("TURN");
  keys[0].v.set("TURN", 370.0);
  adopt_keys(keys, {{"TURN", "pan", MARK, "aa:01", 10.0}});
  EXPECT_DOUBLE_EQ(*keys[0].value("TURN"), 10.0);
  EXPECT_DOUBLE_EQ(*keys[1].value("TURN"), 400.0);

  // A TILT key marked by another unit stops TILT for all; another case of the same address does not.
  MotionKeys tilt = {valued({{"TILT", 365.0}}, AxisTexts{{"TILT", "BB:02@1.000"}}), valued({{"TILT", 370.0}})};
  EXPECT_TRUE(adopt_keys(tilt, {{"TILT", "tilt", MARK, "aa:01", 0.0}}).empty());
  EXPECT_DOUBLE_EQ(*tilt[0].value("TILT"), 365.0);
  tilt[0].sess->set("TILT", "AA:01@1.000");
  EXPECT_EQ(adopt_keys(tilt, {{"TILT", "tilt", MARK, "aa:01", 0.0}}), (std::vector<std::string>{"TILT"}));
  EXPECT_DOUBLE_EQ(*tilt[1].value("TILT"), 10.0);

  // No reading yet: nothing, and a later call adopts.
  MotionKeys later = {valued({{"PAN", 370.0}})};
  EXPECT_TRUE(adopt_keys(later, {{"PAN", "pan", MARK, "aa:01", std::nullopt}}).empty());
  EXPECT_FALSE(later[0].sess);
  EXPECT_EQ(adopt_keys(later, {{"PAN", "pan", MARK, "aa:01", 10.0}}).size(), 1u);
}

}  // namespace
}  // namespace pivotta

namespace pivotta {
namespace {

MotionKey lin_key(double t, AxisValues v) {
  MotionKey k;
  k.t = t;
  k.v = std::move(v);
  k.interp = "linear";
  return k;
}

MotionKeys tilt_keys(std::vector<double> values) {
  MotionKeys out;
  double t = 0;
  for (double v : values) out.push_back(lin_key(t++, {{"TILT", v}}));
  return out;
}

TEST(MotionLimits, TheTiltWithItsTaughtRecord) {
  const LimitAxis own{"TILT", std::make_pair(-40.0, 40.0), 5.0, false, 1.0};
  const MotionKeys keys = tilt_keys({0.0, 42.34, 10.0});
  const std::string high = outside_limits({own}, keys, AxisValues{{"TILT", 42.34}});
  EXPECT_EQ(high,
            "K2 (P2): TILT goes 2.3° closer to the lowest tilt you taught than the tool allows (the tool keeps 5° "
            "clear of it). Store P2 again a little inside it, or SET LIMITS again on CONTROL if they are from an "
            "earlier setup (they are kept per tilt head).");
  const MotionKeys low_keys = tilt_keys({0.0, -42.34});
  EXPECT_NE(outside_limits({own}, low_keys, AxisValues{{"TILT", -42.34}}).find("closer to the highest tilt"),
            std::string::npos);
  // The other down sign turns the sides round.
  LimitAxis up = own;
  up.down = -1.0;
  EXPECT_NE(outside_limits({up}, keys, AxisValues{{"TILT", 42.34}}).find("closer to the highest tilt"),
            std::string::npos);
  // No taught record: down counts as +1 and there is no clearance text.
  LimitAxis untaught = own;
  untaught.down.reset();
  const std::string plain = outside_limits({untaught}, keys, AxisValues{{"TILT", 42.34}});
  EXPECT_NE(plain.find("lowest tilt you taught than the tool allows. Store P2"), std::string::npos) << plain;
  // A playhead target that is no key.
  const std::string between = outside_limits({own}, keys, AxisValues{{"TILT", 45.0}});
  EXPECT_TRUE(between.starts_with("The move between the keys: TILT goes 5.0°")) << between;
  EXPECT_NE(between.find("Store the keys again"), std::string::npos);
  // Tolerance: 0.4° passes, 0.6° fails.
  EXPECT_EQ(outside_limits({own}, tilt_keys({0.0, 40.4}), std::nullopt), "");
  EXPECT_TRUE(outside_limits({own}, tilt_keys({0.0, 40.6}), std::nullopt).starts_with("K2 (P2): TILT goes 0.6°"));
}

TEST(MotionLimits, KeysCurvesRigsAndAxisOrder) {
  const LimitAxis tilt{"TILT", std::make_pair(-40.0, 40.0), 5.0, false, 1.0};
  // No keys, a single key: nothing to test on a run.
  EXPECT_EQ(outside_limits({tilt}, {}, std::nullopt), "");
  EXPECT_EQ(outside_limits({tilt}, tilt_keys({90.0}), std::nullopt), "");
  // No limits, a pose without the axis.
  EXPECT_EQ(outside_limits({{"TILT", std::nullopt, 0.0, false, std::nullopt}}, tilt_keys({0, 90}), std::nullopt),
            "");
  EXPECT_EQ(outside_limits({tilt}, tilt_keys({0, 90}), AxisValues{{"PAN", 1.0}}), "");
  // The worst failing key wins, and a key wins over a worse sample.
  EXPECT_TRUE(outside_limits({tilt}, tilt_keys({0, 41, 0, 43}), std::nullopt).starts_with("K4 (P4): TILT goes 3.0°"));
  // Slider: 0.04 cm passes, 0.06 cm fails.
  const LimitAxis slide{"SLIDE", std::make_pair(0.0, 50.0), 0.0, false, std::nullopt};
  MotionKeys s = {lin_key(0, {{"SLIDE", 10.0}}), lin_key(1, {{"SLIDE", 50.04}})};
  EXPECT_EQ(outside_limits({slide}, s, std::nullopt), "");
  s[1].v.set("SLIDE", 50.06);
  EXPECT_EQ(outside_limits({slide}, s, std::nullopt),
            "K2 (P2): SLIDE goes 0.06 cm closer to the end of its tuned travel than the tool allows. Store it again a "
            "little further in.");
  // A linked rig widens the travel to the keys: only an overshoot of the curve fails.
  LimitAxis rig = tilt;
  rig.numeric_ok = true;
  EXPECT_EQ(outside_limits({rig}, tilt_keys({0, 60, 0}), std::nullopt), "");
  // A go-to target on a rig widens the travel too.
  EXPECT_EQ(outside_limits({rig}, tilt_keys({0, 10}), AxisValues{{"TILT", 70.0}}), "");
  // The first failing axis in the map decides.
  MotionKeys both = {lin_key(0, {{"SLIDE", 10.0}, {"TILT", 0.0}}), lin_key(1, {{"SLIDE", 50.06}, {"TILT", 90.0}})};
  EXPECT_TRUE(outside_limits({slide, tilt}, both, std::nullopt).starts_with("K2 (P2): SLIDE"));
  EXPECT_TRUE(outside_limits({tilt, slide}, both, std::nullopt).starts_with("K2 (P2): TILT goes 50.0°"));
}

}  // namespace
}  // namespace pivotta

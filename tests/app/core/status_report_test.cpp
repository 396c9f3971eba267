// A status report through the hub and back: the link's full report comes back
// equal, and a partial or odd one keeps every entry it cannot read at its default.
#include "app/core/status_report.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

// Checks that StatusReport survives to_json and from_json, that from_json copes with damaged
// input, and how entry_of looks up an axis. The report built here has every field away from its
// default, so an entry lost on the way always shows as a difference. The tests turn it into JSON,
// spoil one key at a time and compare with the same report changed in one field, which also proves
// that the other entries are untouched. An axis without a reading (tilt) and an axis that is
// absent are different things throughout.
StatusReport full() {
  return StatusReport{.battery = 64.0,
                      .pos = {{"pan", 12.5}, {"tilt", std::nullopt}},
                      .upos = {{"pan", 372.5}, {"tilt", std::nullopt}},
                      .wound = {{"pan", 372.5}},
                      .module_battery = {{"slide", 42.0}, {"tilt", 7.0}},
                      .moving = true,
                      .pose_slots = {0, 4},
                      .busy = "tune"};
}

TEST(StatusReport, TheLinksReportComesBackWhole) {
  const StatusReport r = full();
  EXPECT_EQ(StatusReport::from_json(r.to_json()), r);
  // A report of defaults must survive as well, so the battery without a value has to come back as
  // none and not as zero.
  EXPECT_EQ(StatusReport::from_json(StatusReport{}.to_json()), StatusReport{});
  // The hub's form: the eight keys in order, a reading of none as null.
  EXPECT_EQ(r.to_json().dump(),
            R"({"battery":64.0,"pos":{"pan":12.5,"tilt":null},"upos":{"pan":372.5,"tilt":null},)"
            R"("wound":{"pan":372.5},"module_battery":{"slide":42.0,"tilt":7.0},"moving":true,"slots":[0,4],)"
            R"("busy":"tune"})");
}

TEST(StatusReport, AnEntryMissingOrOfTheWrongKindKeepsItsDefault) {
  struct Case {
    const char* what;
    Json value;
    StatusReport want;
  };
  const Json whole = full().to_json();
  // Works on a copy of the whole report, so each case starts intact and the order of the cases
  // does not matter.
  const auto without = [&whole](const char* key) {
    Json j = whole;
    j.erase(key);
    return j;
  };
  const auto with = [&whole](const char* key, Json v) {
    Json j = whole;
    j[key] = std::move(v);
    return j;
  };
  // Builds the wanted report from a fresh full(), so a case states only the field it expects to
  // differ.
  const auto changed = [](auto change) {
    StatusReport r = full();
    change(r);
    return r;
  };
  // Damage is contained at the level where it occurs. A map of the wrong kind comes back empty,
  // but a single bad reading in pos keeps its axis with no value, while a bad value in wound drops
  // the axis: pan null and tilt 3.0 leave tilt alone. In slots, 0, "1", 2.5, 4 keeps 0 and 4,
  // which is why that case expects the full report. So does module_battery given as pairs, a
  // second accepted form.
  const std::vector<Case> cases = {
      {"no battery", without("battery"), changed([](StatusReport& r) { r.battery.reset(); })},
      {"no pos", without("pos"), changed([](StatusReport& r) { r.pos.clear(); })},
      {"no upos", without("upos"), changed([](StatusReport& r) { r.upos.clear(); })},
      {"no wound", without("wound"), changed([](StatusReport& r) { r.wound.clear(); })},
      {"no module_battery", without("module_battery"), changed([](StatusReport& r) { r.module_battery.clear(); })},
      {"no moving", without("moving"), changed([](StatusReport& r) { r.moving = false; })},
      {"no slots", without("slots"), changed([](StatusReport& r) { r.pose_slots.clear(); })},
      {"no busy", without("busy"), changed([](StatusReport& r) { r.busy.clear(); })},
      {"battery a text", with("battery", "64"), changed([](StatusReport& r) { r.battery.reset(); })},
      {"pos not a map", with("pos", 12.5), changed([](StatusReport& r) { r.pos.clear(); })},
      {"a reading not a number", with("pos", {{"pan", "12.5"}}),
       changed([](StatusReport& r) { r.pos = {{"pan", std::nullopt}}; })},
      {"upos null", with("upos", nullptr), changed([](StatusReport& r) { r.upos.clear(); })},
      {"a wound value not a number", with("wound", {{"pan", nullptr}, {"tilt", 3.0}}),
       changed([](StatusReport& r) { r.wound = {{"tilt", 3.0}}; })},
      {"module_battery as pairs", with("module_battery", Json::array({Json::array({"slide", 42}), Json::array({"tilt", 7})})),
       full()},
      {"module_battery pairs of the wrong shape", with("module_battery", Json::array({Json::array({"slide"}), 5})),
       changed([](StatusReport& r) { r.module_battery.clear(); })},
      {"moving a number", with("moving", 1), changed([](StatusReport& r) { r.moving = false; })},
      {"slots not whole numbers", with("slots", Json::array({0, "1", 2.5, 4})), full()},
      {"slots a map", with("slots", Json::object()), changed([](StatusReport& r) { r.pose_slots.clear(); })},
      {"busy a number", with("busy", 3), changed([](StatusReport& r) { r.busy.clear(); })},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusReport::from_json(c.value), c.want) << c.what;
}

TEST(StatusReport, AnythingButAnObjectIsAnEmptyReport) {
  // Json() is null, so a report that is absent altogether reads like one of the wrong kind: no
  // exception, just the defaults.
  for (const Json& v : {Json(), Json::array({1, 2}), Json("battery"), Json(42)}) {
    EXPECT_EQ(StatusReport::from_json(v), StatusReport{}) << v.dump();
  }
  // A partial report, as a scripted link sends one: only what it names.
  EXPECT_EQ(StatusReport::from_json(Json{{"battery", 9.9}, {"pos", {{"slide", 12.3456}}}}),
            (StatusReport{.battery = 9.9, .pos = {{"slide", 12.3456}}}));
}

TEST(StatusReport, EntryOfFindsAReadingOfNoneButNotAMissingAxis) {
  const StatusReport r = full();
  // The lookup answers with a pointer: null means the axis is not in the map, and a pointer to an
  // empty value means the axis is there without a reading. The check has to stop the test, as the
  // next line dereferences the result.
  ASSERT_NE(entry_of(r.pos, "tilt"), nullptr);
  EXPECT_EQ(*entry_of(r.pos, "tilt"), std::nullopt);
  EXPECT_EQ(entry_of(r.pos, "slide"), nullptr);
  // The same lookup serves a map whose values are plain numbers.
  EXPECT_EQ(*entry_of(r.module_battery, "tilt"), 7.0);
}

}  // namespace
}  // namespace pivotta

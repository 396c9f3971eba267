// The rig plan, the unit record and queue of CONNECT, the members of a rig that
// linked unplanned, the master named in a module's connection error, and texts.
#include "app/units/link_events.h"

#include <gtest/gtest.h>

#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

const std::string H = "02:5A:11:00:00:A1";  // pan head
const std::string S = "02:5A:11:00:00:C3";  // slider
const std::string T = "02:5A:11:00:00:B2";  // tilt head

// The id is cut from the last five characters of the MAC, so 02:5A:11:00:00:A1 gets 00:A1.
ScanRow row(const std::string& mac, const std::string& name, const std::string& role, std::int64_t group = 0) {
  ScanRow r;
  r.mac = mac;
  r.name = name;
  r.role = role;
  r.id = mac.substr(mac.size() - 5);
  r.group = group;
  return r;
}

// Three ticked units with no link and no rig yet. Each sits in a scan group of its own, so a plan
// made here can't come from the groups.
struct Fixture {
  UnitTables t;
  std::map<std::string, std::string> use_as;
  Fixture() {
    t.units = {row(H, "ZudaREZ V2", "pan", 0), row(S, "ZuvovaZUV V3", "-", 1), row(T, "ZudaREZ V2", "tilt", 2)};
    t.checked = {H, S, T};
  }
  // Each call builds a new planner, so edits to t and use_as between two checks count. The lambda
  // holds this fixture's address: the planner must not outlive it. A unit with no entry in use_as
  // is "auto".
  RigPlanner planner(bool box = true) const {
    return RigPlanner(t, [this](const std::string& m) { return use_as.contains(m) ? use_as.at(m) : "auto"; }, box);
  }
  void link(const std::string& mac) {
    t.links[mac] = std::make_shared<testing::ScriptedLink>(std::make_shared<testing::VirtualClock>());
  }
};

TEST(RigPlanner, PlansThePanHeadSliderAndTiltHead) {
  Fixture f;
  const auto plan = f.planner().rig_plan();
  ASSERT_TRUE(plan);
  // The plan names the pan head and the slider; the tilt head is asked for on its own, with the
  // head of the plan.
  EXPECT_EQ(*plan, (RigPlanner::HeadPair{H, S}));
  EXPECT_EQ(f.planner().rig_tilt_plan(H), T);
  EXPECT_FALSE(f.planner().separate_pair());
  EXPECT_FALSE(f.planner(false).rig_plan());
}

TEST(RigPlanner, UseAsDecidesWhoJoins) {
  Fixture f;
  f.use_as[H] = "turntable";
  EXPECT_FALSE(f.planner().rig_plan());  // a turntable never joins, the tilted head is no pan candidate
  f.use_as[T] = "pan";                   // detected tilted but used as pan: neither role
  EXPECT_FALSE(f.planner().rig_plan());
  f.use_as[H] = "auto";
  ASSERT_TRUE(f.planner().rig_plan());
  EXPECT_FALSE(f.planner().rig_tilt_plan(H));
  f.use_as[T] = "tilt";
  EXPECT_EQ(f.planner().rig_tilt_plan(H), T);
}

TEST(RigPlanner, AHeadConnectedAloneIsASeparatePairAndATiltHeadAloneJoinsIt) {
  Fixture f;
  f.link(H);
  EXPECT_EQ(f.planner().separate_pair(), (RigPlanner::HeadPair{H, S}));
  // T is ticked but has no link, so it is not yet a tilt head connected alone.
  EXPECT_FALSE(f.planner().tilt_alone(H));
  Fixture g;
  g.t.rig_links[H] = RigMembers{S, std::nullopt};
  g.link(H);
  g.link(T);
  EXPECT_EQ(g.planner().tilt_alone(H), T);
  EXPECT_TRUE(g.planner().separate_pair());
  // T is still connected alone, but the rig now has a tilt member, even though that MAC is in no
  // row, so there is nothing to link again.
  g.t.rig_links[H].tilt = "02:5A:11:00:00:FF";
  EXPECT_FALSE(g.planner().separate_pair());
}

TEST(UnitRecord, ARigHeadCarriesItsMembersSliderFirst) {
  ByKey<RigMembers> rigs;
  rigs[H] = RigMembers{S, T};
  const Json record = unit_record_for(row(H, "ZudaREZ V2", "pan"), rigs);
  EXPECT_EQ(record.at("mac"), H);
  EXPECT_EQ(record.at("link_with"), (Json{S, T}));
  // The slider is a member of H's rig and not a key of the map, so its record gets no link_with at
  // all.
  EXPECT_FALSE(unit_record_for(row(S, "ZuvovaZUV V3", "-"), rigs).contains("link_with"));
}

TEST(ConnectQueue, TickedMastersWithoutALinkThatAreNoRigMembers) {
  Fixture f;
  f.t.units.push_back(row("02:5A:11:00:00:D4", "ZuvovaZUV V3", "-"));
  // Ticked and without a link like the others, but a module: it must stay out of the queue.
  f.t.units.back().is_master = false;
  f.t.checked.insert("02:5A:11:00:00:D4");
  EXPECT_EQ(connect_queue(f.t), (std::vector<std::string>{H, S, T}));
  f.t.rig_links[H] = RigMembers{S, T};
  // S and T are reached through H once they are its rig members, so H alone is left to connect.
  EXPECT_EQ(connect_queue(f.t), (std::vector<std::string>{H}));
  f.link(H);
  EXPECT_TRUE(connect_queue(f.t).empty());
}

TEST(AdoptRig, TheHeadsScanGroupGivesTheMembers) {
  const ScanRows units = {row(H, "ZudaREZ V2", "pan", 4), row(S, "ZuvovaZUV V3", "-", 4), row(T, "ZudaREZ V2", "tilt", 4),
                          row("02:5A:11:00:00:E5", "ZuvovaZUV V3", "-", 5)};
  // Group 4 holds the head, S and T; the slider of group 5 is left out.
  EXPECT_EQ(adopt_rig(H, units), (RigMembers{S, T}));
  // A later row of the same kind replaces the earlier one.
  ScanRows two_sliders = units;
  two_sliders.push_back(row("02:5A:11:00:00:F6", "ZuvovaZUV V3", "-", 4));
  EXPECT_EQ(adopt_rig(H, two_sliders).slide, "02:5A:11:00:00:F6");
  // Alone in its group, or no longer in the list: an empty rig.
  EXPECT_TRUE(rig_member_list(adopt_rig("02:5A:11:00:00:E5", units)).empty());
  // This MAC has no row, so there is no group to look in.
  EXPECT_TRUE(rig_member_list(adopt_rig("02:5A:11:00:00:99", units)).empty());
}

TEST(ModuleMaster, Table) {
  struct Case {
    const char* error;
    std::optional<std::string> want;
  };
  // The address is given in upper case and the first match wins. It must follow "is a module of",
  // stand in round brackets and be 17 characters long: AA:BB:CC:DD:EE has 14 and fails, while
  // AABBCCDDEEFF00112 has 17 and passes, as colons are not asked for.
  const Case cases[] = {
      {"unit is a module of Pan head (d2:4f:86:3a:c1:5b), connect that", "D2:4F:86:3A:C1:5B"},
      {"is a module of x (AA:BB:CC:DD:EE:FF) and is a module of y (11:22:33:44:55:66)", "AA:BB:CC:DD:EE:FF"},
      {"is a module of x [AA:BB:CC:DD:EE:FF]", std::nullopt},
      {"is a module of x (AA:BB:CC:DD:EE)", std::nullopt},
      {"timed out (AA:BB:CC:DD:EE:FF)", std::nullopt},
      {"is a module of x (AABBCCDDEEFF00112)", "AABBCCDDEEFF00112"},
  };
  for (const Case& c : cases) EXPECT_EQ(module_master(c.error), c.want) << c.error;
  EXPECT_EQ(module_master(cases[0].error)->size(), 17U);
}

TEST(LinkTexts, NamesAndNotes) {
  EXPECT_EQ(joined_names({"A", "B", "C"}), "A, B and C");
  EXPECT_EQ(joined_names({"A", "B"}), "A and B");
  EXPECT_EQ(connect_line("Pan", {"Slider", "Tilt"}), "Linking Pan with Slider, Tilt as one rig...");
  EXPECT_EQ(connect_line("Pan", {}), "Connecting to Pan...");
  // Missing facts still give a whole sentence: an empty axes list reads "no axes" and a null
  // firmware "?".
  EXPECT_EQ(unit_linked_line("U", Json::array(), nullptr), "U connected (unit reports no axes, firmware ?).");
  EXPECT_EQ(rig_linked_line("H", {}, Json::array()),
            "H connected as a linked rig (axes ?). Every move of the rig is one move that starts and ends together.");
  // The time is cut to the minute and its T becomes a space; with no "when" the bracket goes too.
  EXPECT_EQ(tilt_limits_note(Json{{"when", "2026-03-01T14:05:33"}}),
            "Tilt limits in use (set 2026-03-01 14:05). If the camera, lens or mount changed since, SET LIMITS again "
            "before tilting.");
  EXPECT_EQ(tilt_limits_note(Json::object()),
            "Tilt limits in use. If the camera, lens or mount changed since, SET LIMITS again before tilting.");
  const std::string two = explain_question("H", "S", std::nullopt);
  EXPECT_TRUE(two.starts_with("H, S will be linked as one rig")) << two;
  EXPECT_NE(two.find("the head drives the slider, and every"), std::string::npos);
  EXPECT_NE(explain_question("H", "S", "T").find("H, S and T will be linked"), std::string::npos);
  // The flag picks the ending: true leads to CONNECT, false to losing power.
  EXPECT_TRUE(rig_end_note("H", {"S", "T"}, true).starts_with("H and S, T are still linked: CONNECT"));
  EXPECT_TRUE(rig_end_note("H", {"S"}, false).starts_with("H and S stay linked until they lose power"));
}

}  // namespace
}  // namespace pivotta

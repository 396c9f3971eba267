// Which unit drives which logical axis, what each link is told, and how the
// pads, lock buttons and readout rows stand for the axes in use.
#include "app/units/axis_assignment.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

// The last five characters of an address become the unit's display name in the tests below, so A
// reads "Unit 00:A1" and B "Unit 00:B2" in the expected warning. Changing an address here changes
// that text too.
const std::string A = "02:5A:11:00:00:A1";  // heads
const std::string B = "02:5A:11:00:00:B2";
const std::string S = "02:5A:11:00:00:C3";  // slider

// Builds the part of a link's record that the assignment reads: axes({{"pan", "HEAD"}}) gives
// {"axes": {"pan": "HEAD"}}, the link's own axis name mapped to its natural axis. "axes" is made
// an object first, so an empty list still gives an empty object and not null.
Json axes(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  Json info = Json::object();
  info["axes"] = Json::object();
  for (const auto& [sdk, natural] : pairs) info["axes"][sdk] = natural;
  return info;
}

// Stands in for the saved choices and the scan. Both maps have the same type and are filled by
// position in the roles table below, use_as first, so swapping the two members would still compile
// but mix up choice and role.
struct Fixture {
  std::map<std::string, std::string> use_as;
  std::map<std::string, std::string> role;
  // The returned functions hold a pointer to this fixture and look in its maps at each call, so
  // the fixture has to outlive them. A unit missing from the maps answers "auto" and "?". The name
  // function needs an address of at least five characters, since a shorter one makes substr throw.
  UnitFacts facts() const {
    return UnitFacts{
        [this](const std::string& m) { return use_as.contains(m) ? use_as.at(m) : std::string("auto"); },
        [this](const std::string& m) { return role.contains(m) ? role.at(m) : std::string("?"); },
        [](const std::string& m) { return "Unit " + m.substr(m.size() - 5); }};
  }
};

TEST(LogicalAxisFor, FollowsUseAsThenTheScanRole) {
  struct Case {
    const char* natural;
    const char* use_as;
    const char* role;
    const char* logical;
  };
  // A HEAD follows an explicit choice over its role: "pan" with role "tilt" gives PAN. On "auto"
  // the role decides, and an unknown role "?" gives PAN. SLIDE stays SLIDE whatever is chosen, and
  // a natural PAN turns into TURN for "turntable" but ignores "tilt".
  const Case cases[] = {
      {"SLIDE", "turntable", "tilt", "SLIDE"}, {"HEAD", "turntable", "tilt", "TURN"},
      {"HEAD", "pan", "tilt", "PAN"},          {"HEAD", "tilt", "pan", "TILT"},
      {"HEAD", "auto", "tilt", "TILT"},        {"HEAD", "auto", "?", "PAN"},
      {"HEAD", "weird", "pan", "PAN"},         {"PAN", "turntable", "?", "TURN"},
      {"PAN", "tilt", "?", "PAN"},             {"TILT", "turntable", "?", "TILT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logical_axis_for(c.natural, c.use_as, c.role), c.logical) << c.natural << " " << c.use_as << " " << c.role;
  }
}

TEST(AssignAxes, NothingLinkedGivesAnEmptyMap) {
  Fixture f;
  ConflictsNoted noted;
  const AxisAssignment a = assign_axes({}, f.facts(), noted);
  EXPECT_TRUE(a.axis_map.empty());
  EXPECT_TRUE(a.warnings.empty());
}

TEST(AssignAxes, TwoLoneAutoHeadsWarnOnceUntilTheNotedSetIsEmptied) {
  Fixture f;
  ByKey<Json> info;
  // With no choice and no role, both heads resolve to PAN. A is entered first and also sorts
  // first, and it keeps the axis.
  info[A] = axes({{"pan", "HEAD"}});
  info[B] = axes({{"pan", "HEAD"}});
  ConflictsNoted noted;
  AxisAssignment a = assign_axes(info, f.facts(), noted);
  EXPECT_EQ(a.axis_map.at("PAN"), (AxisPlace{A, "pan"}));
  // The unit that lost still needs an entry in labels, an empty one: at() throws when the key is
  // missing.
  EXPECT_TRUE(a.labels.at(B).empty());
  ASSERT_EQ(a.warnings.size(), 1U);
  EXPECT_EQ(a.warnings[0], "Unit 00:B2: PAN is already used by Unit 00:A1 -- this unit is not used as PAN. "
                           "Change 'Use as' on its card.");
  // The caller owns the noted set and passes the same one each time, which is how a repeated
  // assignment knows the conflict was already reported.
  EXPECT_TRUE(assign_axes(info, f.facts(), noted).warnings.empty());
  noted.clear();  // a 'Use as' choice
  EXPECT_EQ(assign_axes(info, f.facts(), noted).warnings.size(), 1U);
}

TEST(AssignAxes, RolesAndRigsTable) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> use_as;
    std::map<std::string, std::string> role;
    std::vector<std::pair<std::string, Json>> links;
    std::map<std::string, AxisPlace> want;
  };
  // A place pairs the address with the link's own axis name, not the logical one. Two heads can
  // therefore both be "pan" and serve TURN and TILT, and the head whose "tilt" axis is a HEAD with
  // no role ends up as PAN at {A, "tilt"}.
  const std::vector<Case> cases = {
      {"turntable and a tilted head", {{A, "turntable"}}, {{B, "tilt"}},
       {{A, axes({{"pan", "HEAD"}})}, {B, axes({{"pan", "HEAD"}})}},
       {{"TURN", {A, "pan"}}, {"TILT", {B, "pan"}}}},
      {"turntable and pan", {{A, "turntable"}, {B, "pan"}}, {},
       {{A, axes({{"pan", "HEAD"}})}, {B, axes({{"pan", "HEAD"}})}},
       {{"TURN", {A, "pan"}}, {"PAN", {B, "pan"}}}},
      {"full rig and nothing else", {}, {},
       {{A, axes({{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}})}},
       {{"PAN", {A, "pan"}}, {"TILT", {A, "tilt"}}, {"SLIDE", {A, "slide"}}}},
      {"a head missing from the scan becomes PAN", {}, {}, {{A, axes({{"tilt", "HEAD"}})}}, {{"PAN", {A, "tilt"}}}},
      {"lone slider", {}, {}, {{S, axes({{"slide", "SLIDE"}})}}, {{"SLIDE", {S, "slide"}}}},
      {"a link without axes yet", {}, {}, {{A, Json::object()}}, {}},
  };
  for (const Case& c : cases) {
    Fixture f{c.use_as, c.role};
    ByKey<Json> info;
    for (const auto& [mac, record] : c.links) info[mac] = record;
    ConflictsNoted noted;
    const AxisAssignment a = assign_axes(info, f.facts(), noted);
    // Copied into a std::map so that it compares with the expected map whatever container the
    // assignment uses.
    std::map<std::string, AxisPlace> got(a.axis_map.begin(), a.axis_map.end());
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_TRUE(a.warnings.empty()) << c.what;
  }
}

TEST(LinkRoles, ARigTakesItsMembersTuningsAndTheMirroredLimitsOnlyWhileItHoldsTilt) {
  Fixture f;
  ByKey<Json> info;
  info[A] = axes({{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}});
  info[B] = axes({{"pan", "HEAD"}});
  ConflictsNoted noted;
  const AxisAssignment a = assign_axes(info, f.facts(), noted);
  // The sources overlap on purpose to show which one wins. Tilt is in both, and the profile
  // lookup's "tilt head" beats "own"; pan is missing from the lookup, so the link's own record is
  // used; slide comes from the lookup alone.
  const Json own = {{"pan", {{"k", 1}}}, {"tilt", {{"k", "own"}}}};
  const Json ref = {{"level", -5.0}, {"lowest", 60.0}};
  const auto prof = [](const std::string& sdk) -> std::optional<Json> {
    if (sdk == "slide") return Json{{"k", "slider"}};
    if (sdk == "tilt") return Json{{"k", "tilt head"}};
    return std::nullopt;
  };
  const std::map<std::string, std::string> rig_axes{{"pan", "PAN"}, {"slide", "SLIDE"}, {"tilt", "TILT"}};
  const RolesCall rig = link_roles(A, rig_axes, a, own, prof, "Pan ZudaREZ", [&] { return ref; });
  EXPECT_EQ(rig.labels, (AxisLabels{{"pan", "PAN"}, {"slide", "SLIDE"}, {"tilt", "TILT"}}));
  EXPECT_EQ(rig.profiles.at("pan"), own.at("pan"));
  EXPECT_EQ(rig.profiles.at("tilt").at("k"), "tilt head");
  EXPECT_EQ(rig.profiles.at("slide").at("k"), "slider");
  EXPECT_EQ(rig.taught, (Json{{"tilt", ref}}));
  // The other head lost PAN: no labels, and no limits.
  const RolesCall other = link_roles(B, {{"pan", "HEAD"}}, a, Json::object(), prof, "B", [&] { return ref; });
  EXPECT_TRUE(other.labels.empty());
  EXPECT_TRUE(other.taught.empty());
}

TEST(TraceFolder, TheFieldTrimmedElseTheSetting) {
  EXPECT_EQ(trace_folder("  /out/x \t", "/pref"), "/out/x");
  // A field of blanks trims to nothing and counts as not filled in.
  EXPECT_EQ(trace_folder("   ", "/pref"), "/pref");
  EXPECT_EQ(trace_folder("", ""), "");
}

TEST(PadSetup, Table) {
  struct Case {
    std::set<std::string> has;
    const char* lock;
    bool busy;
    PadSetup want;
  };
  // TURN comes before PAN when both are in use. The lock is cut down to the axes present, so TURN
  // and PAN under "xy" leave only "x". The lock buttons need TILT together with TURN or PAN. Busy
  // disables both pads but leaves their labels, axes and the lock buttons as they were.
  const std::vector<Case> cases = {
      {{}, "xy", false, {"NO\nHEAD", "", false, "NO\nSLIDER", "", false, "PAN ONLY", false}},
      {{"TURN", "TILT"}, "xy", false, {"TURN\nTILT", "xy", true, "NO\nSLIDER", "", false, "TURN ONLY", true}},
      {{"TURN", "PAN"}, "xy", false, {"TURN", "x", true, "NO\nSLIDER", "", false, "TURN ONLY", false}},
      {{"PAN", "TILT", "SLIDE"}, "xy", false, {"PAN\nTILT", "xy", true, "SLIDE", "x", true, "PAN ONLY", true}},
      {{"TURN", "TILT"}, "y", false, {"TURN\nTILT", "y", true, "NO\nSLIDER", "", false, "TURN ONLY", true}},
      {{"TILT"}, "y", false, {"TILT", "y", true, "NO\nSLIDER", "", false, "PAN ONLY", false}},
      {{"PAN"}, "x", false, {"PAN", "x", true, "NO\nSLIDER", "", false, "PAN ONLY", false}},
      {{"PAN", "TILT", "SLIDE"}, "xy", true, {"PAN\nTILT", "xy", false, "SLIDE", "x", false, "PAN ONLY", true}},
  };
  for (const Case& c : cases) {
    const PadSetup got = pad_setup(c.has, c.lock, c.busy);
    const std::string what = std::to_string(c.has.size()) + c.lock + (c.busy ? " busy" : "");
    EXPECT_EQ(got.xy_label, c.want.xy_label) << what;
    EXPECT_EQ(got.xy_axes, c.want.xy_axes) << what;
    EXPECT_EQ(got.xy_enabled, c.want.xy_enabled) << what;
    EXPECT_EQ(got.s_label, c.want.s_label) << what;
    EXPECT_EQ(got.s_axes, c.want.s_axes) << what;
    EXPECT_EQ(got.s_enabled, c.want.s_enabled) << what;
    EXPECT_EQ(got.x_lock_caption, c.want.x_lock_caption) << what;
    EXPECT_EQ(got.locks_enabled, c.want.locks_enabled) << what;
  }
}

TEST(ReadoutRows, NothingConnectedShowsTurnTiltSlideAndPanOnlyWhenInUse) {
  // Rows are read by fixed position: 0 TURN, 1 PAN, 2 TILT, 3 SLIDE. Reordering them breaks the
  // checks below.
  const auto none = readout_rows({});
  EXPECT_TRUE(none[0].visible);   // TURN
  EXPECT_FALSE(none[1].visible);  // PAN
  EXPECT_TRUE(none[2].visible && none[3].visible);
  for (const ReadoutRow& r : none) EXPECT_TRUE(!r.enabled && r.reset) << r.logical;
  const auto rig = readout_rows({"PAN", "TILT", "SLIDE"});
  // With PAN in use and no TURN, the PAN row shows and the TURN row is hidden.
  EXPECT_FALSE(rig[0].visible);
  EXPECT_TRUE(rig[1].visible && rig[1].enabled && !rig[1].reset);
  EXPECT_TRUE(rig[3].enabled);
}

}  // namespace
}  // namespace pivotta

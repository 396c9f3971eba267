// The unit queries: entries and names, tuning owners and tilt frames on a rig,
// the rig plan, the scan merge and the launch scan, the card views, the unit
// buttons, the role rule and the head offer.
#include "app/units/unit_queries.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

// The simulator's models: a head and a slider of the catalogue.
const std::string HEAD_MODEL = "ZudaREZ V2";
const std::string SLIDER_MODEL = "ZuvovaZUV V3";

const std::string H = "02:5A:11:00:00:A1";
const std::string T = "02:5A:11:00:00:B2";
const std::string S = "02:5A:11:00:00:C3";
const std::string X = "02:5A:11:00:00:D4";

// By default a row is a master of unknown role. The signal is not set, which the card tests rely
// on when they fill it in themselves.
ScanRow row(const std::string& mac, const std::string& name, const std::string& role = "?", bool master = true) {
  ScanRow r;
  r.mac = mac;
  r.name = name;
  r.id = mac.substr(mac.size() - 5);
  r.role = role;
  r.is_master = master;
  return r;
}
ScanRow head(const std::string& mac, const std::string& role = "?") { return row(mac, HEAD_MODEL, role); }
ScanRow slider(const std::string& mac) { return row(mac, SLIDER_MODEL, "-"); }

// Tables and store are new for each test, so a test starts with no units, ticks, links or saved
// entries.
class UnitQueries : public ::testing::Test {
 protected:
  // The link comes back with nothing in link_info: a test that puts it in t.links has a link still
  // connecting until it fills link_info too.
  std::shared_ptr<testing::ScriptedLink> link() {
    return std::make_shared<testing::ScriptedLink>(std::make_shared<testing::VirtualClock>());
  }
  void use(const std::string& mac, const std::string& key) { store.entry(mac)["use_as"] = key; }

  UnitTables t;
  UnitStore store;
};

// ---------------------------------------------------------------- lookups

TEST_F(UnitQueries, EntriesAreRepairedInTheStoreItself) {
  // One entry with three bad values: an unknown use_as, a profile that is a list and an alias that
  // is a number. Each falls back to its default, while the unknown key "keep" must survive.
  UnitStore s = UnitStore::from_file_value(
      Json::parse(R"({"AA:BB:CC:DD:EE:FF": {"use_as": "sideways", "profile": [1, 2], "alias": 7, "keep": 1}})"));
  Json& e = s.entry("AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(e["use_as"], "auto");
  EXPECT_EQ(e["profile"], Json::object());
  EXPECT_EQ(e["alias"], "");
  EXPECT_EQ(e["keep"], 1);
  // find reads the same stored entry without repairing it for the caller, so this shows that the
  // repair went into the store and not into a copy.
  EXPECT_EQ(s.find("AA:BB:CC:DD:EE:FF")->at("use_as"), "auto");
}

TEST_F(UnitQueries, DisplayNamesByAliasRoleLabelAndId) {
  t.units = {head(H, "pan"), head(T, "?"), slider(S)};
  store.entry(T)["alias"] = "   ";
  store.entry(S)["alias"] = "  Long rail ";
  struct Case {
    std::string mac;
    std::string want;
  };
  const std::vector<Case> cases = {
      {H, "Pan ZudaREZ 00:A1"},
      {T, "ZudaREZ 00:B2"},   // an alias of blanks is none
      {S, "Long rail"},       // trimmed
      {"AA:BB:CC:DD:EE:FF", "Unit EE:FF"},  // seen in no scan, never stored
  };
  for (const Case& c : cases) EXPECT_EQ(display_name(t, store, c.mac), c.want) << c.mac;
  // unit_row still answers for a MAC in no scan, with an id cut from it, so callers can name the
  // unit; scan_row gives nothing for it.
  EXPECT_EQ(unit_row(t, "AA:BB:CC:DD:EE:FF").id, "EE:FF");
  EXPECT_FALSE(scan_row(t, "AA:BB:CC:DD:EE:FF"));
  EXPECT_EQ(scan_row(t, S)->name, SLIDER_MODEL);
  EXPECT_EQ(display_names(t, store, {}), std::vector<std::string>{});
  EXPECT_EQ(join_and({"A", "B"}), "A and B");
  EXPECT_EQ(join_and({"A", "B", "C"}), "A, B and C");
}

TEST_F(UnitQueries, ARigsAxesAreTunedAsTheirOwnersAndItsTiltIsMirrored) {
  // H heads a full rig. X heads one with a slider and no tilt head, so its tilt axis must stay its
  // own.
  t.rig_links[H] = RigMembers{S, T};
  t.rig_links[X] = RigMembers{"02:5A:11:00:00:E5", std::nullopt};
  struct Case {
    std::string mac, sdk, owner, key;
  };
  // The tilt of a rig is the pan axis of the tilt head turned on its side: H's "tilt" is stored
  // under T as "pan". The slider's axis keeps its key and changes its owner to S. T asked directly
  // is an ordinary head.
  const std::vector<Case> cases = {
      {H, "slide", S, "slide"}, {H, "tilt", T, "pan"}, {H, "pan", H, "pan"},
      {X, "tilt", X, "tilt"},   {T, "pan", T, "pan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prof_owner(t, c.mac, c.sdk), c.owner) << c.mac << " " << c.sdk;
    EXPECT_EQ(prof_key(t, c.mac, c.sdk), c.key) << c.mac << " " << c.sdk;
  }
  // The members of both rigs together, without the heads H and X.
  EXPECT_EQ(rig_members(t), (std::set<std::string>{S, T, "02:5A:11:00:00:E5"}));
  EXPECT_EQ(rig_head_of(t, T), H);
  EXPECT_FALSE(rig_head_of(t, H));

  store.entry(T)["profile"]["pan"] = Json{{"rates", {1.0}}};
  ASSERT_NE(prof(t, store, H, "tilt"), nullptr);
  // The addresses are compared, not the values: prof must point into the store, under the owner's
  // MAC and the owner's key.
  EXPECT_EQ(prof(t, store, H, "tilt"), &store.entry(T)["profile"]["pan"]);
  EXPECT_EQ(prof(t, store, H, "slide"), nullptr);

  // The second value is the sign between the rig's tilt and the owner's own axis: -1 through a
  // tilt member, 1 for a head that tilts by itself or is asked directly.
  EXPECT_EQ(tilt_frame(t, H), std::make_pair(T, -1.0));
  EXPECT_EQ(tilt_frame(t, X), std::make_pair(X, 1.0));
  EXPECT_EQ(tilt_frame(t, T), std::make_pair(T, 1.0));
  const Json taught = {{"level", 2.5}, {"lowest", -60}, {"highest", 80}, {"when", "09:30"}, {"focal", 24}};
  store.entry(T)["tilt_ref"] = taught;
  const Json seen = ref_for(t, store, H);
  // Each angle is multiplied by the sign -1: level 2.5 gives -2.5, lowest -60 gives 60 and highest
  // 80 gives -80. The names are not swapped, so "lowest" is now the larger number. The time and
  // the focal length are no angles and pass unchanged.
  EXPECT_EQ(seen, (Json{{"level", -2.5}, {"lowest", 60.0}, {"highest", -80.0}, {"when", "09:30"}, {"focal", 24}}));
  // Checked on its own because an integer 60 would compare equal to 60.0 above.
  EXPECT_TRUE(seen.at("lowest").is_number_float());
  // The mirrored reference is a copy. Were the stored one turned, the next call would turn it
  // back.
  EXPECT_EQ(store.entry(T)["tilt_ref"], taught);
  EXPECT_EQ(ref_for(t, store, T), taught);
  store.entry(T)["tilt_ref"]["lowest"] = "low";
  // A value that is no number can't be mirrored and is handed on as it is.
  EXPECT_EQ(ref_for(t, store, H)["lowest"], "low");
}

TEST_F(UnitQueries, MotionProfileOfARigTakesOnlyTheTimingLearnedLinked) {
  // Timing learned with the head on its own, and a gain that holds either way.
  store.entry(H)["profile"]["pan"] = Json{{"pose_k3", {{"+", 1.2}}}, {"pose_lat", 0.3}, {"gain", 2}};
  EXPECT_EQ(motion_prof(t, store, H, "pan")["pose_k3"], (Json{{"+", 1.2}}));
  EXPECT_EQ(motion_prof(t, store, H, "pan")["pose_lat"], 0.3);
  t.link_info[H] = Json{{"rig", true}};
  Json p = motion_prof(t, store, H, "pan");
  // In a rig the timing of the single head must not be used. With no rig_k and rig_lat learned
  // yet, the two fall back to an empty object and 0, not to 1.2 and 0.3; the gain stays.
  EXPECT_EQ(p["pose_k3"], Json::object());
  EXPECT_EQ(p["pose_lat"], 0.0);
  EXPECT_EQ(p["gain"], 2);
  store.entry(H)["profile"]["pan"]["rig_k"] = Json{{"-", 0.9}};
  store.entry(H)["profile"]["pan"]["rig_lat"] = 0.4;
  p = motion_prof(t, store, H, "pan");
  // Once learned, rig_k is handed out as pose_k3 and rig_lat as pose_lat, so the caller reads the
  // same keys in both cases.
  EXPECT_EQ(p["pose_k3"], (Json{{"-", 0.9}}));
  EXPECT_EQ(p["pose_lat"], 0.4);
  // The stored profile is not changed.
  EXPECT_EQ(store.entry(H)["profile"]["pan"]["pose_lat"], 0.3);
  EXPECT_EQ(motion_prof(t, store, X, "pan"), Json::object());
}

TEST(LogicalFor, TableInOrder) {
  struct Case {
    const char *natural, *use_as, *role, *want;
  };
  // A slide stays a slide whatever the other columns say. For HEAD, use_as decides first and the
  // detected role counts under "auto", with PAN for an unknown role. A natural PAN changes for
  // "turntable" but not for "tilt", and a natural TILT does not change.
  const std::vector<Case> cases = {
      {"SLIDE", "turntable", "tilt", "SLIDE"}, {"HEAD", "turntable", "pan", "TURN"}, {"HEAD", "pan", "tilt", "PAN"},
      {"HEAD", "tilt", "pan", "TILT"},         {"HEAD", "auto", "tilt", "TILT"},     {"HEAD", "auto", "?", "PAN"},
      {"PAN", "turntable", "?", "TURN"},       {"PAN", "tilt", "?", "PAN"},          {"TILT", "turntable", "?", "TILT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logical_for(c.natural, c.use_as, c.role), c.want) << c.natural << " " << c.use_as << " " << c.role;
  }
}

TEST_F(UnitQueries, PendingAndQuittingLinks) {
  EXPECT_FALSE(any_link_pending(t));
  EXPECT_FALSE(any_link_quitting(t));
  auto a = link();
  t.links[H] = a;
  // A link without link_info is still connecting; even an empty object there, as below, ends that.
  EXPECT_TRUE(any_link_pending(t));
  t.link_info[H] = Json::object();
  EXPECT_FALSE(any_link_pending(t));
  a->quit();
  EXPECT_TRUE(any_link_quitting(t));
}

// ---------------------------------------------------------------- the rig plan

TEST_F(UnitQueries, RigPlanCases) {
  struct Case {
    std::string what;
    ScanRows units;
    std::vector<std::pair<std::string, std::string>> roles;
    RigPair want;
    std::optional<std::string> tilt = std::nullopt;
  };
  // An empty want means no plan. The order of the rows matters: among equal candidates the first
  // wins, but a detected pan head beats an unknown head listed before it.
  const std::vector<Case> cases = {
      {"no slider", {head(H, "pan"), head(T, "tilt")}, {}, {}},
      {"pan head wins though later", {head(X, "?"), slider(S), head(H, "pan")}, {}, {H, S}},
      {"two unknown heads: the first", {head(H, "?"), head(X, "?"), slider(S)}, {}, {H, S}},
      {"a head used as tilt alone", {head(H, "pan"), slider(S)}, {{H, "tilt"}}, {}},
      {"tilt detected joins as tilt", {head(T, "tilt"), head(H, "pan"), slider(S)}, {}, {H, S}, T},
      {"tilt detected used as pan: neither", {head(T, "tilt"), slider(S)}, {{T, "pan"}}, {}},
      {"a turntable never", {head(H, "pan"), slider(S)}, {{H, "turntable"}}, {}},
      {"two sliders: the first", {head(H, "pan"), slider(S), slider(X)}, {}, {H, S}},
  };
  for (const Case& c : cases) {
    // New tables for each case, so no role or tick carries over from the last one. Every unit is
    // ticked, leaving roles and order to decide.
    UnitTables tt;
    UnitStore st;
    tt.units = c.units;
    for (const ScanRow& r : c.units) tt.checked.insert(r.mac);
    for (const auto& [mac, key] : c.roles) st.entry(mac)["use_as"] = key;
    const RigPair plan = rig_plan(tt, st, true);
    EXPECT_EQ(plan, c.want) << c.what;
    // Without a plan there is no head to read, so the tilt head is asked for inside this check.
    if (plan) {
      EXPECT_EQ(rig_tilt_plan(tt, st, *plan.head), c.tilt) << c.what;
    }
    EXPECT_EQ(rig_plan(tt, st, false), RigPair{}) << c.what;
    EXPECT_FALSE(separate_pair(tt, st, true)) << c.what << ": nothing is connected";
  }
}

TEST_F(UnitQueries, ModulesStayOutOfTheTickedLists) {
  t.units = {head(H, "pan"), row(S, SLIDER_MODEL, "-", false)};
  t.checked = {H, S};
  // Both are ticked, but the slider is a module of another unit, so H alone is counted.
  EXPECT_EQ(free_ticked(t).size(), 1u);
  EXPECT_FALSE(rig_plan(t, store, true));
  t.links[H] = link();
  // Even with the head connected there is no free slider to pair it with.
  EXPECT_FALSE(separate_pair(t, store, true));
}

TEST_F(UnitQueries, SeparatePairCases) {
  t.units = {head(H, "pan"), slider(S), head(T, "tilt")};
  t.checked = {H, S, T};
  // The head connected on its own, the slider not.
  t.links[H] = link();
  EXPECT_EQ(separate_pair(t, store, true), (RigPair{H, S}));
  EXPECT_FALSE(separate_pair(t, store, false));
  // The head heads a rig with a tilt head: nothing, even with another tilt head alone.
  t.rig_links[H] = RigMembers{S, X};
  t.links[T] = link();
  EXPECT_EQ(tilt_alone(t, store, H), T);
  // T is connected alone, as checked above, but the rig already has X as its tilt head, so T does
  // not bring up the question.
  EXPECT_FALSE(separate_pair(t, store, true));
  // A rig without a tilt head and a tilt head connected alone: link again.
  t.rig_links[H] = RigMembers{S, std::nullopt};
  EXPECT_EQ(separate_pair(t, store, true), (RigPair{H, S}));
  t.links.erase(T);
  // With T's link gone there is nothing to add, and the rig of H and S stands as it is.
  EXPECT_FALSE(separate_pair(t, store, true));
}

// ---------------------------------------------------------------- scanning

TEST_F(UnitQueries, MergeScanTicksAndCarriesRows) {
  // The phone is a master too, so it is its name that keeps it from being ticked.
  const ScanRows first = {head(H, "pan"), slider(S), row(X, "Phone", "-")};
  // First result: qualifying masters only.
  ScanMerge m = merge_scan({}, first, t, true);
  EXPECT_EQ(m.checked, (std::set<std::string>{H, S}));
  // merge_scan hands back the new list and ticks and leaves the tables alone; the test stores
  // them, as the next merge starts from both.
  t.units = m.units;
  t.checked = m.checked;
  // The launch window adds newcomers and keeps the rows the scan missed.
  m = merge_scan(t.units, {head(T, "tilt")}, t, true);
  // One new row and three carried ones. New rows come first, then the carried ones in their old
  // order.
  ASSERT_EQ(m.units.size(), 4u);
  EXPECT_EQ(m.units[0].mac, T);
  EXPECT_EQ(m.units[1].mac, H);
  EXPECT_EQ(m.checked, (std::set<std::string>{H, S, T}));
  // Outside the window a later SCAN ticks nothing new and carries only linked rows.
  t.checked = {H};
  t.links[S] = link();
  m = merge_scan(first, {head(T, "tilt")}, t, false);
  // T is new and S is carried because it has a link; H and the phone have none and drop out. H
  // keeps its tick all the same, and T gets none.
  ASSERT_EQ(m.units.size(), 2u);
  EXPECT_EQ(m.units[1].mac, S);
  EXPECT_EQ(m.checked, (std::set<std::string>{H}));
  // After an empty list, everything qualifying is ticked again.
  t.checked = {X};
  m = merge_scan({}, first, t, false);
  // The old tick on X is dropped as well, since its row is the phone.
  EXPECT_EQ(m.checked, (std::set<std::string>{H, S}));
  // The count of the found line includes carried rows.
  EXPECT_EQ(found_line({"a", "b"}).first, "Found 2 unit(s): a, b");
  EXPECT_EQ(found_line({"a"}).second, std::string(C_TEAL));
  EXPECT_EQ(found_line({}), std::make_pair(std::string("No units found. Are they switched on, and closed in the phone app?"),
                                           std::string(C_WARN)));
}

TEST(LaunchScanNext, TheNineSecondRule) {
  const std::set<std::string> known = {H, S};
  struct Case {
    std::string what;
    double until, now;
    std::set<std::string> found;
    bool links_empty;
    bool repeat, close;
  };
  // launch_scan_next gets the end of the window and not its start, so the nine seconds are counted
  // from until - 17. Here that is 100: at 109.0 the scan still repeats, at 109.001 the window
  // closes. A window of 0 is already closed and asks for neither.
  const double open_at = 100.0, until = open_at + 17.0;
  const std::vector<Case> cases = {
      {"closed", 0.0, 101.0, {}, true, false, false},
      {"one missing at 9 s", until, open_at + 9.0, {H}, true, true, false},
      {"one missing after 9 s", until, open_at + 9.001, {H}, true, false, true},
      {"all found", until, open_at + 2.0, {H, S}, true, false, true},
      {"a link exists", until, open_at + 2.0, {H}, false, false, true},
  };
  for (const Case& c : cases) {
    const LaunchNext n = launch_scan_next(c.until, c.now, known, c.found, c.links_empty);
    EXPECT_EQ(n.repeat, c.repeat) << c.what;
    EXPECT_EQ(n.close, c.close) << c.what;
  }
  const LaunchNext n = launch_scan_next(until, until, {S, H, X}, {}, true);
  // Known units come from a set, so the missing ones are in MAC order however they were written.
  EXPECT_EQ(n.missing, (std::vector<std::string>{H, S, X}));
  EXPECT_EQ(launch_missing_line({"Pan ZudaREZ 00:A1"}, true),
            "Scan on launch finished: not found this time -- Pan ZudaREZ 00:A1. Switch it on and press SCAN.");
  // No line when the flag is false, and none when nothing is missing.
  EXPECT_FALSE(launch_missing_line({"x"}, false));
  EXPECT_FALSE(launch_missing_line({}, true));
}

// ---------------------------------------------------------------- cards

TEST_F(UnitQueries, CardChipsInTableOrder) {
  // T is ticked below although it is a module: its card must still show neither a tick nor an
  // enabled state.
  ScanRow module = row(T, HEAD_MODEL, "tilt", false);
  module.master_id = "00:A1";
  t.units = {head(H, "pan"), slider(S), module, head(X, "?")};
  t.checked = {H, S, T};
  // The tables are captured by reference, so each call shows the state as changed up to that line.
  const auto chip = [&](const ScanRow& r) {
    const TileView v = tile_view(r, t, store, false);
    return std::make_pair(v.chip, v.colour);
  };
  const std::string dim(C_TEXT_DIM), teal(C_TEAL), warn(C_WARN);
  EXPECT_EQ(chip(module), std::make_pair(std::string("VIA 00:A1"), dim));
  EXPECT_FALSE(tile_view(module, t, store, false).tick);
  EXPECT_FALSE(tile_view(module, t, store, false).enabled);
  EXPECT_EQ(chip(t.units[3]), std::make_pair(std::string("IN RANGE"), dim));
  t.links[X] = link();
  // The same card goes through three states: no link, a link without link_info, and a link with
  // it.
  EXPECT_EQ(chip(t.units[3]), std::make_pair(std::string("CONNECTING"), warn));
  t.link_info[X] = Json{{"rig", false}};
  EXPECT_EQ(chip(t.units[3]), std::make_pair(std::string("CONNECTED"), teal));
  // A member with its head connecting, then linked.
  t.links[H] = link();
  t.rig_links[H] = RigMembers{S, std::nullopt};
  // The member has no link of its own, so its colour follows its head: warning while H connects,
  // teal once H has link_info. The text is the same in both.
  EXPECT_EQ(chip(t.units[1]), std::make_pair(std::string("LINKED VIA 00:A1"), warn));
  t.link_info[H] = Json{{"rig", true}};
  EXPECT_EQ(chip(t.units[1]), std::make_pair(std::string("LINKED VIA 00:A1"), teal));
  // The "rig" flag in the head's link_info makes the difference between LINKED RIG and the plain
  // CONNECTED that X showed.
  EXPECT_EQ(chip(t.units[0]), std::make_pair(std::string("LINKED RIG"), teal));
  // Busy disables every card and keeps the ticks.
  const TileView busy = tile_view(t.units[0], t, store, true);
  EXPECT_FALSE(busy.enabled);
  EXPECT_TRUE(busy.tick);
}

TEST_F(UnitQueries, CardTitleAndDetail) {
  ScanRow r = head(H, "pan");
  r.signal = -48;
  r.firmware = "sim";
  TileView v = tile_view(r, t, store, false);
  EXPECT_EQ(v.title, "Pan ZudaREZ");
  EXPECT_EQ(v.detail, "ID 00:A1  \u00B7  -48 dBm  \u00B7  firmware sim");
  // With an alias the title is the alias, and the role and model move to the front of the detail
  // line.
  store.entry(H)["alias"] = "Left";
  store.entry(H)["profile"]["pan"] = Json{{"rates", {1, 2}}};
  // A profile that is no object must be passed over, not stop the card; the rates of the pan axis
  // are enough for "tuned".
  store.entry(H)["profile"]["tilt"] = "junk";
  // Zero is a reading and is shown as 0 dBm. Only an unset signal, as after the reset below,
  // leaves the part out; an empty firmware text is left out as well.
  r.signal = 0;
  r.firmware = "";
  v = tile_view(r, t, store, false);
  EXPECT_EQ(v.title, "Left");
  EXPECT_EQ(v.detail, "Pan ZudaREZ  \u00B7  ID 00:A1  \u00B7  0 dBm  \u00B7  tuned");
  r.signal.reset();
  // An empty list of rates does not count as tuned.
  store.entry(H)["profile"]["pan"]["rates"] = Json::array();
  EXPECT_EQ(tile_view(r, t, store, false).detail, "Pan ZudaREZ  \u00B7  ID 00:A1");
}

// ---------------------------------------------------------------- buttons

TEST_F(UnitQueries, UnitButtonCases) {
  t.units = {head(H, "pan"), slider(S)};
  // Without a backend there is nothing to scan with. The options left out keep their defaults.
  UnitButtons b = unit_buttons(t, {.has_backend = false});
  EXPECT_FALSE(b.scan);
  b = unit_buttons(t, {});
  EXPECT_TRUE(b.scan);
  EXPECT_FALSE(b.connect);  // nothing ticked, nothing linked
  EXPECT_FALSE(b.disconnect);
  t.checked = {H};
  EXPECT_TRUE(unit_buttons(t, {}).connect);
  // A scan started with SCAN: neither SCAN nor CONNECT.
  t.scanning = true;
  b = unit_buttons(t, {});
  EXPECT_FALSE(b.scan);
  EXPECT_EQ(b.scan_text, "SCANNING...");
  EXPECT_FALSE(b.connect);
  // The launch pass keeps CONNECT, until it was pressed.
  EXPECT_TRUE(unit_buttons(t, {.window_open = true}).connect);
  // During the launch pass CONNECT can be pressed once: the press is remembered for after the
  // scan, and the button goes off.
  EXPECT_FALSE(unit_buttons(t, {.window_open = true, .connect_after_scan = true}).connect);
  EXPECT_FALSE(unit_buttons(t, {.window_open = true, .busy = true}).connect);
  // A disconnecting link is ignored for CONNECT during the launch pass only.
  auto gone = link();
  // X was linked, is ticked, and is now on its way out.
  t.links[X] = gone;
  t.link_info[X] = Json::object();
  t.checked.insert(X);
  gone->quit();
  EXPECT_TRUE(unit_buttons(t, {.window_open = true}).connect);
  t.scanning = false;
  b = unit_buttons(t, {});
  // With the scan over, the quitting link holds back both SCAN and CONNECT until it is gone, while
  // DISCONNECT stays on unless the program is busy.
  EXPECT_FALSE(b.scan);
  EXPECT_FALSE(b.connect);
  EXPECT_TRUE(b.disconnect);
  EXPECT_FALSE(unit_buttons(t, {.busy = true}).disconnect);
  t.links.erase(X);
  // Every ticked unit linked, or reached through a rig: no work for CONNECT.
  t.links[H] = link();
  t.link_info[H] = Json::object();
  t.rig_links[H] = RigMembers{S, std::nullopt};
  t.checked = {H, S};
  // H has its link and S is reached through H's rig, so neither tick leaves work.
  EXPECT_FALSE(unit_buttons(t, {}).connect);
  t.checked = {S};
  EXPECT_TRUE(unit_buttons(t, {}).connect);  // the linked head was unticked
  t.checked = {H, S};
  t.connect_queue = {X};
  // A unit still waiting in the connect queue keeps SCAN off although no scan runs.
  EXPECT_FALSE(unit_buttons(t, {}).scan);
}

// ---------------------------------------------------------------- roles and the offer

TEST_F(UnitQueries, UseAsChanges) {
  // Rows without a detected role, so that the stored keys alone decide.
  const ScanRows units = {head(H), head(T), slider(S)};
  using Changes = std::vector<std::pair<std::string, std::string>>;
  use(H, "tilt");
  use(T, "pan");
  // The last two arguments are the key H had and the key it gets. H goes from tilt to pan, which T
  // holds, so T is handed H's old key, tilt.
  EXPECT_EQ(use_as_changes(units, store, H, "tilt", "pan"), (Changes{{T, "tilt"}}));
  use(H, "auto");
  EXPECT_EQ(use_as_changes(units, store, H, "auto", "pan"), (Changes{{T, "auto"}}));
  // Here the old key is pan as well; handing it over would leave two pan heads, so T goes to auto.
  EXPECT_EQ(use_as_changes(units, store, H, "pan", "pan"), (Changes{{T, "auto"}}));
  // "auto" can be held by several heads, so nobody has to give way.
  EXPECT_EQ(use_as_changes(units, store, H, "pan", "auto"), Changes{});
  use(S, "pan");
  use(T, "tilt");
  EXPECT_EQ(use_as_changes(units, store, H, "auto", "pan"), Changes{});  // a slider keeps its key
}

TEST_F(UnitQueries, OfferOptions) {
  t.units = {head(H, "pan"), head(T, "tilt"), slider(S)};
  t.link_info[H] = Json::object();
  t.links[H] = link();
  t.rig_links[H] = RigMembers{S, T};
  // T has no link of its own and counts as connected through H's rig; the slider is no head and is
  // left out.
  EXPECT_EQ(connected_heads(t), (std::vector<std::string>{H, T}));
  use(T, "turntable");
  std::optional<Offer> o = offer_options(t, store, "turntable", "A turntable capture", std::nullopt);
  ASSERT_TRUE(o);
  // T is used as a turntable already, so H is the one head left to offer.
  EXPECT_EQ(o->heads, std::vector<std::string>{H});
  EXPECT_EQ(o->title, "Use a ZudaREZ as Turntable");
  EXPECT_EQ(o->text,
            "A turntable capture needs a ZudaREZ used as Turntable. Which one?\n\n(The same as 'Use as' on its card "
            "on the CONTROL tab. Check the plan, then press START again.)");
  EXPECT_EQ(o->options, std::vector<std::string>{"Pan ZudaREZ 00:A1  (now: As detected)"});
  // The set narrows the offer to T, whose present use is shown in the option.
  o = offer_options(t, store, "tilt", "A panorama with rows", std::set<std::string>{T});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->options, std::vector<std::string>{"Tilt ZudaREZ 00:B2  (now: Turntable)"});
  // The set holds a slider, which leaves no head to offer, so there is no question at all.
  EXPECT_FALSE(offer_options(t, store, "tilt", "x", std::set<std::string>{S}));
  use(H, "turntable");
  // Both heads are turntables now and there is none left to change.
  EXPECT_FALSE(offer_options(t, store, "turntable", "x", std::nullopt));
  // A head still connecting is not offered.
  t.link_info.clear();
  t.rig_links.clear();
  // H still has its entry in t.links; without link_info it counts as connecting.
  EXPECT_EQ(connected_heads(t), std::vector<std::string>{});
}

TEST(TrimCut, CodePointsNeverSplit) {
  EXPECT_EQ(trim_cut("  Rail  "), "Rail");
  const std::string forty(40, 'a');
  EXPECT_EQ(trim_cut(forty + "b"), forty);
  std::string smileys;
  for (int i = 0; i < 41; ++i) smileys += "\U0001F600";
  const std::string cut = trim_cut(smileys);
  // Each smiley is one code point of four bytes. Of the 41, 40 are kept, which is 160 bytes; a cut
  // at 40 bytes would keep ten.
  EXPECT_EQ(cut.size(), 40u * 4u);
  // The text has 42 characters and the cut at 40 would end it on the blank, so the blank is
  // trimmed after the cut and 39 are left.
  EXPECT_EQ(trim_cut(std::string(39, 'x') + " yz"), std::string(39, 'x'));
}

}  // namespace
}  // namespace pivotta

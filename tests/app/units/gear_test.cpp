// The gear over scripted links, as the program links units: a unit listed by
// a scan, ticked and connected gets its logical axis from the gear's own
// rebuild; its link's reports are kept typed, a linked rig's head passing on
// its members' charges; a listed unit has its store entry, and every read of
// a unit never listed answers as for a new one without making an entry.
#include "tests/support/app/gear_bench.h"

#include <gtest/gtest.h>

namespace pivotta::testing {
namespace {

TEST(Gear, AUnitLinkedThroughTheScanServesItsAxisAndItsReportsAreKeptTyped) {
  GearBench bench;
  const ScanRow pan = GearBench::head_row("A1", "pan");
  EXPECT_FALSE(bench.gear->axis_place("PAN").has_value());
  const auto link = bench.link_unit(pan, GearBench::single("pan", "HEAD", "PAN"));
  ASSERT_EQ(bench.gear->axis_place("PAN"), (AxisPlace{pan.mac, "pan"}));
  const std::optional<AxisLink> drive = bench.gear->axis_link("PAN");
  ASSERT_TRUE(drive.has_value());
  EXPECT_EQ(drive->link, link);
  EXPECT_TRUE(bench.gear->any_linked());
  EXPECT_EQ(bench.gear->shutter_links(), (std::vector<std::shared_ptr<ILink>>{link}));

  EXPECT_FALSE(bench.gear->status(pan.mac).battery.has_value());  // no report yet
  bench.report(pan.mac, Json{{"battery", 80.0}, {"pos", {{"pan", 12.5}}}, {"busy", "jog"}});
  const StatusReport st = bench.gear->status(pan.mac);
  EXPECT_EQ(st.battery, std::optional<double>(80.0));
  ASSERT_NE(entry_of(st.pos, "pan"), nullptr);
  EXPECT_EQ(*entry_of(st.pos, "pan"), std::optional<double>(12.5));
  EXPECT_EQ(st.busy, "jog");
  // A unit that never reported answers an empty report.
  EXPECT_EQ(bench.gear->status("02:5A:11:00:0B:FF").to_json(), StatusReport{}.to_json());
}

TEST(Gear, ALinkedRigsHeadPassesOnItsMembersCharges) {
  GearBench bench;
  bench.prefs.set("link_rig", true);
  bench.prefs.set("link_explained", true);
  const ScanRow head = GearBench::head_row("A1", "pan", 0);
  const ScanRow slider = GearBench::slider_row("C3", 0);
  const ScanRow tilt = GearBench::head_row("B2", "tilt", 0);
  bench.list({head, slider, tilt});
  for (const ScanRow& r : {head, slider, tilt}) bench.gear->tick(r.mac, true);
  bench.gear->connect_units();
  GearBench::deliver();
  ASSERT_EQ(bench.links.size(), 1u) << "one link for the whole rig, through its head";
  const std::string head_mac = bench.links.begin()->first;
  bench.links.at(head_mac)->emit_linked(GearBench::rig_info());
  GearBench::deliver();
  ASSERT_TRUE(bench.gear->rig_linked());
  ASSERT_TRUE(bench.gear->is_rig(head_mac));

  std::vector<std::string> members;
  QObject::connect(bench.gear.get(), &Gear::member_status_changed,
                   [&members](const std::string& mac) { members.push_back(mac); });
  bench.report(head_mac, Json{{"battery", 90.0}, {"module_battery", {{"slide", 40.0}, {"tilt", 30.0}}},
                              {"busy", "pose"}});
  EXPECT_EQ(bench.gear->status(head_mac).battery, std::optional<double>(90.0));
  EXPECT_EQ(bench.gear->status(slider.mac).battery, std::optional<double>(40.0));
  EXPECT_EQ(bench.gear->status(slider.mac).busy, "pose");
  EXPECT_EQ(bench.gear->status(tilt.mac).battery, std::optional<double>(30.0));
  EXPECT_EQ(members, (std::vector<std::string>{slider.mac, tilt.mac}));

  // A report without the modules' charges leaves the members' last ones.
  members.clear();
  bench.report(head_mac, Json{{"battery", 89.0}});
  EXPECT_EQ(bench.gear->status(slider.mac).battery, std::optional<double>(40.0));
  EXPECT_TRUE(members.empty());
}

TEST(Gear, AListedUnitHasItsEntryAndAnUnlistedOneIsReadWithoutOne) {
  GearBench bench;
  const ScanRow pan = GearBench::head_row("A1", "pan");
  const std::string never = "02:5A:11:00:0B:EE";
  struct Read {
    const char* what;
    std::function<void()> read;
  };
  const std::vector<Read> reads = {
      {"display", [&] { (void)bench.gear->display(never); }},
      {"use_as", [&] { EXPECT_EQ(bench.gear->use_as(never), "auto"); }},
      {"axis_profile", [&] { EXPECT_EQ(bench.gear->axis_profile(never, "pan"), Json::object()); }},
      {"motion_profile", [&] { EXPECT_TRUE(bench.gear->motion_profile(never, "pan").is_object()); }},
      {"status", [&] { (void)bench.gear->status(never); }},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.what);
    r.read();
    EXPECT_EQ(bench.gear->store().find(never), nullptr);
  }
  EXPECT_EQ(bench.gear->store().find(pan.mac), nullptr);
  bench.list({pan});
  EXPECT_NE(bench.gear->store().find(pan.mac), nullptr);
  EXPECT_EQ(bench.gear->store().find(never), nullptr);
}

}  // namespace
}  // namespace pivotta::testing

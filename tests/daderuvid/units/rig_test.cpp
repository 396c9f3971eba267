// Forming rigs: grouping everything in range by group id and advertised setup,
// building one rig from a selection, the order of the lists, and the text form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/devices/rig.h"
#include "daderuvid/failures.h"
#include "tests/daderuvid/units/units_fixture.h"

namespace daderuvid {
namespace {

using testing::Adv;

// Every unit gets a MAC of its own (the selection compares MACs).
DeviceRef u(const std::string& id, const DaderuvidDeviceModel& model, DdvSetup setup, std::int64_t group, std::int64_t rssi,
            Adv adv = {}) {
  // The counter lives as long as the program, so addresses stay distinct across all tests and not
  // only within one.
  static std::int64_t next = 0;
  ++next;
  // The last two bytes hold the counter, high byte first: unit 258 is 0x0102 and gets 1 and 2.
  // Address, set-up and group overwrite whatever the caller put in adv; flags such as is_tilted
  // and canbus_pairing_active pass through.
  adv.mac = {0, 0, 0, 0, (next >> 8) & 0xFF, next & 0xFF};
  adv.setup = setup;
  adv.group_id = group;
  return testing::unit(id, model, adv, rssi);
}

// "master[modules in ordered_slaves order] SETUP" per rig, "?" marking an
// unrecognised rig.
std::string shape(const Rig& rig) {
  // Turns a rig into one short string, so that a wrong master, module order, set-up or recognition
  // shows in a single comparison. For example, H[S1 S2] PAN_TILT? is a rig headed by H with two
  // modules and no matching layout.
  std::string out = rig.master()->ble_device()->id() + "[";
  for (std::size_t i = 0; i < rig.ordered_slaves().size(); ++i) {
    if (i) out += " ";
    out += rig.ordered_slaves()[i]->ble_device()->id();
  }
  out += "] " + std::string(rig.setup().name());
  if (!rig.is_recognised()) out += "?";
  return out;
}

// Keeps the order of the rigs, so comparing the result also checks how the list was sorted.
std::vector<std::string> shapes(const std::vector<Rig>& rigs) {
  std::vector<std::string> out;
  for (const Rig& r : rigs) out.push_back(shape(r));
  return out;
}

using S = DdvSetup;
using Shapes = std::vector<std::string>;

TEST(Grouping, Cases) {
  // The layout defaults to PAN_TILT, the one most cases need from a master.
  const auto head = [](std::string id, std::int64_t group, std::int64_t rssi, DdvSetup setup = S::PAN_TILT) {
    return u(id, RIRE_VEDO_V3(), setup, group, rssi);
  };
  const auto member = [](std::string id, const DaderuvidDeviceModel& m, std::int64_t group, std::int64_t rssi,
                         bool pairing = false) {
    // All members are marked as tilted. That is why a ZudaREZ standing alone comes out as
    // TILT_ONLY here, while an untilted one elsewhere in this file is PAN_ONLY.
    return u(id, m, S::GROUP_MEMBER, group, rssi, Adv{.is_tilted = true, .canbus_pairing_active = pairing});
  };
  struct Case {
    const char* what;
    std::vector<DeviceRef> units;
    Shapes rigs;
  };
  // Rigs are listed from the strongest signal to the weakest. In the case of two masters, STRONG
  // at -40 takes Z and comes first, and WEAK at -70 is left without modules although it shares
  // group 5. Ties keep the order of the input, so the position of units in these lists matters.
  const Case cases[] = {
      {"nothing in range", {}, {}},
      {"a lone head keeps its advertised layout", {head("H", 1, -50, S::PAN_TILT_AND_SLIDE)}, {"H[] PAN_TILT_AND_SLIDE"}},
      {"a lone head advertising no layout takes the matched one", {head("H", 1, -50, S::NONE)}, {"H[] PAN_TILT"}},
      {"a unit that heads no layout", {u("VM", VISION_MODULE(), S::NONE, 0, -50)}, {"VM[] NONE?"}},
      {"the stronger of two masters takes the group members",
       {head("WEAK", 5, -70), member("Z", ZUDA_REZ(), 5, -80), head("STRONG", 5, -40)},
       {"STRONG[Z] PAN_TILT", "WEAK[] PAN_TILT"}},
      {"group members without a master stand alone",
       {member("Z1", ZUDA_REZ(), 9, -80), member("Z2", ZUDA_REZ(), 9, -60)},
       {"Z2[] TILT_ONLY", "Z1[] TILT_ONLY"}},
      {"a tripod never joins a group",
       {head("H", 3, -50), u("TR", DORIRO_Z(), S::GROUP_MEMBER, 3, -40)},
       {"TR[] NONE", "H[] PAN_TILT"}},
      {"a group member in pairing is left out",
       {head("H", 3, -50), member("Z", ZUDA_REZ(), 3, -60, true)},
       {"H[] PAN_TILT"}},
      {"group 0 is a group like any other",
       {head("A", 0, -50), member("Z", ZUDA_REZ(), 0, -60), head("B", 1, -55)},
       {"A[Z] PAN_TILT", "B[] PAN_TILT"}},
      {"modules that match no layout leave the rig unrecognised",
       {head("H", 2, -50), member("S1", SLIDE_MODULE_V3(), 2, -60), member("S2", SLIDE_MODULE_V3(), 2, -60)},
       {"H[S1 S2] PAN_TILT?"}},
      {"equal signals keep the input order, within a group and across rigs",
       {head("A", 1, -60), head("B", 1, -60), head("C", 2, -60), u("T", DORIRO_Z(), S::NONE, 0, -60),
        head("D", 3, -50)},
       {"D[] PAN_TILT", "A[] PAN_TILT", "B[] PAN_TILT", "C[] PAN_TILT", "T[] NONE"}},
      {"buckets in order of first appearance",
       {member("Z", ZUDA_REZ(), 7, -90), head("X", 8, -60), head("Y", 7, -60)},
       {"Y[Z] PAN_TILT", "X[] PAN_TILT"}},  // group 7 was met first, through Z
  };
  for (const Case& c : cases) EXPECT_EQ(shapes(group_into_rigs(c.units)), c.rigs) << c.what;
}

TEST(Grouping, PairingMembersJoinWhenNotHidden) {
  // The same kind of head and pairing member as in the case above where the member is left out;
  // only the option changes the outcome.
  const DeviceRef h = u("H", RIRE_VEDO_V3(), S::PAN_TILT, 3, -50);
  const DeviceRef z = u("Z", ZUDA_REZ(), S::GROUP_MEMBER, 3, -60, Adv{.is_tilted = true, .canbus_pairing_active = true});
  EXPECT_EQ(shapes(group_into_rigs({h, z}, {.hide_unpaired_group_members = false})), Shapes{"H[Z] PAN_TILT"});
}

TEST(Grouping, EveryUnitIsInExactlyOneRigAndRecordsAreShared) {
  // One list with the awkward kinds together: two masters in one group, a module for them to
  // share, a tripod in the same group, and a group member without a master.
  const std::vector<DeviceRef> units{
      u("A", RIRE_VEDO_V3(), S::PAN_TILT, 1, -50), u("Z", ZUDA_REZ(), S::GROUP_MEMBER, 1, -70, Adv{.is_tilted = true}),
      u("B", RIRE_VEDO_V3(), S::PAN_TILT, 1, -40), u("T", DORIRO_Z(), S::NONE, 1, -90),
      u("M", ZUDA_REZ(), S::GROUP_MEMBER, 4, -20)};
  const std::vector<Rig> rigs = group_into_rigs(units);
  // Collects addresses rather than ids, so a rig holding a copy of a unit instead of the same
  // record would fail.
  std::vector<const DaderuvidDevice*> seen;
  for (const Rig& r : rigs) {
    for (const DeviceRef& d : r.devices()) seen.push_back(d.get());
  }
  std::vector<const DaderuvidDevice*> given;
  for (const DeviceRef& d : units) given.push_back(d.get());
  // Grouping reorders the units, so both lists are sorted before they are compared. They are equal
  // only if no unit is lost and none appears twice.
  std::sort(seen.begin(), seen.end());
  std::sort(given.begin(), given.end());
  EXPECT_EQ(seen, given);
  // Ordered by signal: -20, -40, -50 and -90. Z goes to B, whose -40 beats the -50 of A, although
  // A comes first in the input.
  EXPECT_EQ(shapes(rigs), (Shapes{"M[] PAN_ONLY", "B[Z] PAN_TILT", "A[] PAN_TILT", "T[] NONE"}));
}

TEST(Grouping, RefusesEmptyReferences) {
  // An empty reference is refused outright and not skipped, both when grouping and when forming a
  // rig from a selection.
  EXPECT_THROW((void)group_into_rigs({nullptr}), ArgumentError);
  EXPECT_THROW((void)rig_from_selection({nullptr}), ArgumentError);
  // The constructor makes the same check on its master, so a rig without one cannot be built
  // directly either.
  EXPECT_THROW(Rig(nullptr, {}, S::NONE, std::nullopt), ArgumentError);
}

// ------------------------------------------------------------ selection

TEST(Selection, Cases) {
  const DeviceRef head = u("H", RIRE_VEDO_V3(), S::PAN_TILT, 1, -60);
  const DeviceRef tilt = u("Z", ZUDA_REZ(), S::GROUP_MEMBER, 1, -50, Adv{.is_tilted = true});
  const DeviceRef slider = u("SL", ZUVOVA_ZUV(), S::GROUP_MEMBER, 1, -55);
  // Counts as a CAN-bus master through the set-up it advertises.
  const DeviceRef cm1 = u("C1", RIRE_VEDO_V3(), S::POSSIBLE_CANBUS_MASTER, 1, -70);
  // Counts as a CAN-bus master through its pairing flag although it advertises a normal layout.
  // Its signal of -40 is stronger than the -70 of the other one, so a choice made by signal
  // instead of selection order would show.
  const DeviceRef cm2 = u("C2", RIRE_VEDO_V3(), S::PAN_TILT, 1, -40, Adv{.canbus_pairing_active = true});
  const DeviceRef tripod = u("T", DORIRO_Z(), S::NONE, 0, -50);
  const DeviceRef vision = u("VM", VISION_MODULE(), S::NONE, 0, -50);

  struct Case {
    const char* what;
    std::vector<DeviceRef> selected;
    const char* rig;  // "none" for no rig
  };
  // A matching layout is tried first, and its master heads the rig wherever it stands in the
  // selection: tilt, slider, head gives H with the slider before the tilt unit. Only without a
  // match does the first CAN-bus master head, keeping its own advertised type, and the rig is
  // unrecognised. Without either there is no rig.
  const Case cases[] = {
      {"an empty selection", {}, "none"},
      {"the matched layout's master heads, modules in layout order", {tilt, slider, head}, "H[SL Z] PAN_TILT_AND_SLIDE"},
      {"nothing matches and no CAN-bus master", {head, tripod}, "none"},
      {"a layout of NONE counts as no match", {tripod}, "none"},
      {"a unit that heads no layout", {vision}, "none"},
      {"the first CAN-bus master heads, by selection order", {cm2, cm1}, "C2[C1] PAN_TILT?"},
      {"the first CAN-bus master heads, the other joins", {cm1, cm2}, "C1[C2] POSSIBLE_CANBUS_MASTER?"},
      {"a CAN-bus master takes the matched layout's type", {tilt, cm1}, "C1[Z] PAN_TILT"},
      {"a CAN-bus master that advertises a layout", {cm2}, "C2[] PAN_TILT"},
  };
  for (const Case& c : cases) {
    const std::optional<Rig> rig = rig_from_selection(c.selected);
    EXPECT_EQ(rig ? shape(*rig) : "none", c.rig) << c.what;
  }
}

TEST(Selection, NoneFromSelectionButARigFromGrouping) {
  const DeviceRef tripod = u("T", DORIRO_Z(), S::NONE, 0, -50);
  // A selection whose layout is NONE counts as unmatched and gives nothing, while grouping must
  // still place every such unit somewhere.
  EXPECT_FALSE(rig_from_selection({tripod}).has_value());
  const std::vector<Rig> rigs = group_into_rigs({tripod});
  ASSERT_EQ(rigs.size(), 1u);
  EXPECT_TRUE(rigs[0].is_recognised());
  // Recognised means that a layout entry was found, even one whose type is NONE, so the set-up
  // type alone does not tell whether a rig is recognised.
  EXPECT_EQ(rigs[0].resolved()->setup_type, S::NONE);
  EXPECT_EQ(rigs[0].text(), "Rig(0x0000 NONE: Rerizi R AZA)");
}

TEST(Selection, AnEarlierUnitWithTheMastersAddressHeads) {
  // Built directly, because u() would give each unit an address of its own and this case needs two
  // units with the same one.
  const DeviceRef head = testing::unit("H", RIRE_VEDO_V3(), Adv{.mac = {1, 2, 3, 4, 5, 6}, .setup = S::PAN_TILT});
  const DeviceRef tilt = testing::unit("Z", ZUDA_REZ(), Adv{.mac = {1, 2, 3, 4, 5, 6}, .is_tilted = true});
  // The unit sharing the address stands before the real master, since the first unit with the
  // master's address is the one that heads.
  const std::optional<Rig> rig = rig_from_selection({tilt, head});
  ASSERT_TRUE(rig.has_value());
  EXPECT_EQ(rig->master().get(), tilt.get());
  ASSERT_EQ(rig->slaves().size(), 1u);
  EXPECT_EQ(rig->slaves()[0].get(), head.get());
  // The matched layout still refers to the head, so the rig's master and the master of its layout
  // can be different units.
  EXPECT_EQ(rig->resolved()->master_device.get(), head.get());

  // Addresses of different lengths never match.
  const DeviceRef short_mac = testing::unit("Z", ZUDA_REZ(), Adv{.mac = {1, 2, 3, 4, 5}, .is_tilted = true});
  // The five bytes equal the start of the head's address. A comparison that stopped at the shorter
  // length would wrongly pick the tilt unit.
  EXPECT_EQ(rig_from_selection({short_mac, head})->master().get(), head.get());
}

// ------------------------------------------------------------ the record itself

TEST(RigRecord, DerivedPropertiesAndText) {
  const DeviceRef pro = u("P", RIRE_VEDO_PRO_V3(), S::PAN_TILT_AND_SLIDE, 47, -50);
  const DeviceRef slider = u("S", ZUVOVA_ZUV_FM(), S::GROUP_MEMBER, 47, -60);
  const std::vector<Rig> rigs = group_into_rigs({pro, slider});
  ASSERT_EQ(rigs.size(), 1u);
  const Rig& r = rigs[0];
  // The group id is printed as four lower-case hex digits: 47 is 0x002f.
  EXPECT_EQ(r.text(), "Rig(0x002f PAN_TILT_AND_SLIDE: RireVEDO V3 PRO + ZuvovaZUV V3)");
  EXPECT_EQ(r.group_id(), 47);
  ASSERT_EQ(r.devices().size(), 2u);
  EXPECT_EQ(r.devices()[0].get(), pro.get());
  EXPECT_EQ(r.devices()[1].get(), slider.get());

  const DeviceRef head = u("H", RIRE_VEDO_V3(), S::POSSIBLE_CANBUS_MASTER, 7, -50);
  const DeviceRef focus = u("F", FOCUS_MODULE_V3(), S::GROUP_MEMBER, 7, -60);
  const DeviceRef pan = u("PM", PAN_MODULE_V3(), S::GROUP_MEMBER, 7, -60);
  // These three match no layout, so the head leads only through its advertised CAN-bus set-up, and
  // the text says that no set-up was found.
  const std::optional<Rig> canbus = rig_from_selection({head, focus, pan});
  ASSERT_TRUE(canbus.has_value());
  EXPECT_EQ(canbus->text(),
            "Rig(0x0007 POSSIBLE_CANBUS_MASTER: RireVEDO V3 + Dezaz Ivered V3, Der Ozeviv V3 \u2014 no matching setup "
            "in the registry)");
  // Without a matched layout there is no layout order to apply, so the modules keep the order in
  // which they were selected.
  EXPECT_EQ(canbus->ordered_slaves(), canbus->slaves());

  // The constructor takes no group id. The one in the text comes from the master's advertisement,
  // and the missing layout alone marks the rig as unrecognised.
  const Rig big(u("X", ZUDA_REZ(), S::PAN_ONLY, 0xBEEF, -1), {}, S::PAN_ONLY, std::nullopt);
  EXPECT_EQ(big.text(), "Rig(0xbeef PAN_ONLY: ZudaREZ V1 \u2014 no matching setup in the registry)");
}

TEST(RigRecord, CopiesTheModuleList) {
  std::vector<DeviceRef> modules{u("Z", ZUDA_REZ(), S::GROUP_MEMBER, 1, -50)};
  const Rig r(u("H", RIRE_VEDO_V3(), S::PAN_TILT, 1, -50), modules, S::PAN_TILT, std::nullopt);
  // Emptying the caller's list must not reach the rig, which would lose its module if it only
  // referred to that list.
  modules.clear();
  EXPECT_EQ(r.slaves().size(), 1u);
}

}  // namespace
}  // namespace daderuvid

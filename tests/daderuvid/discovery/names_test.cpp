/*
 * Tests the rules behind choosing a unit without scanning or connecting: arguments are checked,
 * addresses and names normalised, units grouped into rigs, described in messages and joined with
 * modules. Units come from unit(), which sends a made-up advertisement through the library's own
 * parser, so the rules work on parsed data. The last test covers the public surface of the package
 * instead, meaning its version, exported names and aliases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "daderuvid/daderuvid.h"
#include "tests/daderuvid/discovery/discovery_fixture.h"

namespace daderuvid::connecting {
namespace {

using testing::reason_of;

TEST(UnitAddresses, NormaliseAndAccept) {
  struct Case {
    std::string text;
    std::string normal;
    bool accepted;
  };
  // The two results are independent. Normalising drops whatever is not a hexadecimal digit, so
  // D2_4F_86_3A_C1_5B still gives twelve digits, and G2:4F:86:3A:C1:5B:0 loses its G and gives
  // twelve as well, yet both are refused. Acceptance must therefore be decided on the text as
  // given and not on the length of the normalised form.
  const std::vector<Case> cases{
      {"D2:4F:86:3A:C1:5B", "D24F863AC15B", true}, {"d24f863ac15b", "D24F863AC15B", true},
      {"D2-4F-86-3A-C1-5B", "D24F863AC15B", true}, {"D24F.863A.C15B", "D24F863AC15B", true},
      {"d2 4f 86 3a c1 5b", "D24F863AC15B", true}, {"d2:4f-86.3A c15b", "D24F863AC15B", true},
      {"D2:4F:86:3A:C1", "D24F863AC1", false},     {"D2:4F:86:3A:C1:5B:00", "D24F863AC15B00", false},
      {"D2_4F_86_3A_C1_5B", "D24F863AC15B", false}, {"G2:4F:86:3A:C1:5B:0", "24F863AC15B0", false},
      {"D2:4F:86:3A:C1:5BG", "D24F863AC15B", false}, {"ZZ", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalise_mac(c.text), c.normal) << c.text;
    EXPECT_EQ(is_a_mac(c.text), c.accepted) << c.text;
  }
}

TEST(UnitNames, ANameSelectsAModelNotAUnit) {
  EXPECT_EQ(normalise_name("RireVEDO V2"), "rirevedov2");
  EXPECT_EQ(normalise_name("rirevedo-v2"), "rirevedov2");
  const auto& v2 = RIRE_VEDO_V2();
  EXPECT_TRUE(answers_to("rirevedo-v2", v2));
  EXPECT_TRUE(answers_to(v2.ble_adv_name(), v2));
  // The whole normalised name has to match; the beginning of a name, which could fit several
  // models, selects nothing.
  EXPECT_FALSE(answers_to("RireVEDO", v2));
  EXPECT_FALSE(answers_to("", v2));
  // Separators are dropped, so this text normalises to an empty string. It must match nothing,
  // just like the empty name above, or a blank argument would select a unit.
  EXPECT_FALSE(answers_to(" - . ", v2));
}

TEST(Durations, OnlyPositiveRealNumbersPass) {
  // Whole numbers are accepted and come back as double.
  EXPECT_EQ(positive_seconds("discover", "seconds", std::int64_t{5}), 5.0);
  EXPECT_EQ(positive_seconds("discover", "seconds", 0.5), 0.5);
  // The boolean is refused although it could convert to 1, and the text '5' is not parsed as a
  // number. The second member is how the value appears in the message: text in quotes, an empty
  // value as None.
  const std::vector<std::pair<ArgValue, std::string>> refused{
      {true, "True"},
      {std::int64_t{0}, "0"},
      {-1.5, "-1.5"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::string("5"), "'5'"},
      {ArgValue{}, "None"},
  };
  for (const auto& [value, shown] : refused) {
    std::string message;
    EXPECT_EQ(reason_of([&] { positive_seconds("connect", "timeout", value); }, &message), "bad_argument") << shown;
    EXPECT_EQ(message, "connect: timeout must be a positive number of seconds, got " + shown);
  }
}

TEST(ConnectArguments, FirstBadArgumentWins) {
  struct Case {
    ArgValue name;
    ArgValue mac;
    std::optional<ModuleArg> modules;
    std::string message;  // empty: accepted
  };
  const std::string example = "\"D2:4F:86:3A:C1:5B\"";
  // The rows follow the order of checking: name, then mac, then with_modules. In the first row
  // name and mac are both wrong and only the name is reported. The row with D2-4F-86-3A-C1-5B
  // shows that a module is compared with the unit in normalised form, while the message repeats
  // the mac as it was typed. The row with "not an address" is accepted, so strings in the list are
  // not checked for being addresses at this stage.
  const std::vector<Case> cases{
      {std::int64_t{7}, std::int64_t{12}, std::nullopt, "connect: name must be a string, got 7"},
      {ArgValue{}, std::int64_t{12}, std::nullopt, "connect: mac must be a string, got 12"},
      {ArgValue{}, std::string("D2:4F:86:3A:C1:5"), std::nullopt,
       "connect: mac must be a Bluetooth address of 12 hexadecimal digits, such as " + example +
           ", got 'D2:4F:86:3A:C1:5'"},
      {ArgValue{}, ArgValue{}, ModuleArg{ArgValue{std::string("AA:BB:CC:DD:EE:FF")}},
       "connect: with_modules must be a list of addresses, such as [" + example + "], got 'AA:BB:CC:DD:EE:FF'"},
      {ArgValue{}, ArgValue{}, ModuleArg{std::vector<ArgValue>{std::string("AA"), std::int64_t{3}}},
       "connect: with_modules must be a list of addresses, such as [" + example + "], got ['AA', 3]"},
      {ArgValue{}, std::string("d2:4f:86:3a:c1:5b"),
       ModuleArg{std::vector<std::string>{"11:22:33:44:55:66", "D2-4F-86-3A-C1-5B"}},
       "connect: with_modules lists d2:4f:86:3a:c1:5b, the unit being connected to; it names only the modules to "
       "join to it"},
      {std::string("RireVEDO V2"), ArgValue{}, ModuleArg{std::vector<std::string>{"not an address"}}, ""},
      {ArgValue{}, ArgValue{}, ModuleArg{std::vector<std::string>{}}, ""},
  };
  for (const auto& c : cases) {
    std::string message;
    const std::string reason = reason_of([&] { check_selection(c.name, c.mac, c.modules); }, &message);
    EXPECT_EQ(reason, c.message.empty() ? "" : "bad_argument") << c.message;
    // An accepted row leaves message empty, because reason_of writes to it only when an error is
    // caught.
    EXPECT_EQ(message, c.message);
  }
  const Selection s = check_selection(std::string("x"), ArgValue{}, ModuleArg{std::vector<std::string>{}});
  ASSERT_TRUE(s.with_modules.has_value());  // an empty list stays a list, not none
  EXPECT_TRUE(s.with_modules->empty());
}

TEST(LayoutBodies, FromTheMemberName) {
  using B = std::set<std::string>;
  EXPECT_EQ(layout_bodies(std::nullopt), B{});
  // The pan and tilt part adds no body, so this layout gives the same empty set as having no
  // layout.
  EXPECT_EQ(layout_bodies(DdvSetup::PAN_TILT), B{});
  // SLIDER in the member name comes out as SLIDE, so one word stands for that body whichever way a
  // layout spells it.
  EXPECT_EQ(layout_bodies(DdvSetup::PAN_TILT_DOLLY_AND_SLIDER), (B{"DOLLY", "SLIDE"}));
  EXPECT_EQ(layout_bodies(DdvSetup::PAN_TILT_AND_JIB_DARUVUZ), B{"JIBDARUVUZ"});
  EXPECT_EQ(layout_bodies(DdvSetup::JIB_DARUVUZ_ONLY), B{"JIBDARUVUZ"});
  // The words are taken from the name without asking whether they are bodies: GROUP_MEMBER gives
  // two of them and NONE gives one, unlike an absent layout.
  EXPECT_EQ(layout_bodies(DdvSetup::GROUP_MEMBER), (B{"GROUP", "MEMBER"}));
  EXPECT_EQ(layout_bodies(DdvSetup::NONE), B{"NONE"});
}

DeviceRef unit(const DaderuvidDeviceModel& model, std::vector<std::uint8_t> mac, DdvSetup setup, std::int64_t rssi = -50,
               std::uint16_t group = 0) {
  // The address and layout are encoded into a payload and parsed back, so a mistake in either
  // direction shows up in the tests that use the unit. The model is passed in separately and is
  // not deduced from the advertisement, so the caller must pair the two sensibly.
  auto a = testing::adv(std::move(mac), setup, group);
  auto parsed = DaderuvidDore::adv_parse(std::span<const std::uint8_t>(a.payload()));
  return DaderuvidDevice::create({.ble_device = std::make_shared<testing::FakeRadioHandle>(
                                      mac_text(parsed.mac), ""),
                                  .model = model,
                                  .adv_data = parsed,
                                  .rssi = rssi});
}

TEST(LayoutBodies, WhichLayoutHoldsWhichModule) {
  const auto slide = unit(SLIDE_MODULE_V3(), {1, 1, 1, 1, 1, 1}, DdvSetup::GROUP_MEMBER);
  const auto head = unit(RIRE_VEDO_V3(), {2, 2, 2, 2, 2, 2}, DdvSetup::PAN_TILT);
  const auto focus = unit(DORAZ_OVIR_PRO(), {3, 3, 3, 3, 3, 3}, DdvSetup::NONE);
  const auto jib = unit(VEV_ADA_V3(), {4, 4, 4, 4, 4, 4}, DdvSetup::GROUP_MEMBER);
  // Without a layout the head and the focus unit still count as held, but the slide does not. For
  // the slide the layout must name its body: PAN_TILT_AND_DOLLY lacks SLIDE, while
  // PAN_TILT_DOLLY_AND_SLIDER has it.
  EXPECT_TRUE(layout_holds(std::nullopt, *head));
  EXPECT_TRUE(layout_holds(std::nullopt, *focus));
  EXPECT_FALSE(layout_holds(std::nullopt, *slide));
  EXPECT_FALSE(layout_holds(DdvSetup::PAN_TILT_AND_DOLLY, *slide));
  EXPECT_TRUE(layout_holds(DdvSetup::PAN_TILT_DOLLY_AND_SLIDER, *slide));
  EXPECT_TRUE(layout_holds(DdvSetup::PAN_TILT_AND_JIB_DARUVUZ, *jib));
}

TEST(DoorRules, VisionModuleAndFocusMotorAreTurnedAway) {
  EXPECT_TRUE(refused_at_the_door(*unit(VISION_MODULE(), {5, 5, 5, 5, 5, 5}, DdvSetup::NONE)));
  EXPECT_TRUE(refused_at_the_door(*unit(DORAZ_OVIR_PRO(), {6, 6, 6, 6, 6, 6}, DdvSetup::NONE)));
  EXPECT_TRUE(works_only_through_a_head(*unit(DORAZ_OVIR_PRO(), {6, 6, 6, 6, 6, 6}, DdvSetup::NONE)));
  EXPECT_FALSE(refused_at_the_door(*unit(RIRE_VEDO_V3(), {7, 7, 7, 7, 7, 7}, DdvSetup::PAN_TILT)));
}

TEST(SeenRecords, TextAndRecognition) {
  // Both units carry group 9, which makes them one rig; the size is asserted before rigs[0] is
  // used.
  const auto head = unit(RIRE_VEDO_V3(), {0xD2, 0x4F, 0x86, 0x3A, 0xC1, 0x5B}, DdvSetup::PAN_TILT_AND_SLIDE, -61, 9);
  const auto slide = unit(SLIDE_MODULE_V3(), {1, 2, 3, 4, 5, 6}, DdvSetup::GROUP_MEMBER, -70, 9);
  const auto rigs = group_into_rigs({head, slide});
  ASSERT_EQ(rigs.size(), 1u);
  const Seen seen = seen_of(rigs[0]);
  // The signal and the layout shown are those of the head. The slide adds only its name after the
  // plus sign, and its own -70 dBm does not appear.
  EXPECT_EQ(seen.text(), head->display_name() + " D2:4F:86:3A:C1:5B (-61 dBm) \u00b7 pan_tilt_and_slide + " +
                             slide->display_name());
  EXPECT_EQ(seen.modules, std::vector<std::string>{slide->display_name()});

  // With no layout set the text says none, and with no modules the plus sign is left out.
  const Seen lone{.name = "X", .mac = "01:02:03:04:05:06", .signal = -40};
  EXPECT_EQ(lone.text(), "X 01:02:03:04:05:06 (-40 dBm) \u00b7 none");
  EXPECT_EQ(describe({}), "nothing");

  const auto broken = unit(RIRE_VEDO_V3(), {8, 8, 8, 8, 8, 8}, DdvSetup::FIRMWARE_ERROR);
  const auto vision = unit(VISION_MODULE(), {9, 9, 9, 9, 9, 9}, DdvSetup::NONE);
  // One unit is unrecognised because of the layout it advertises, the other because of its model,
  // so both grounds are covered in one loop.
  for (const Rig& rig : group_into_rigs({broken, vision})) EXPECT_FALSE(seen_of(rig).recognised) << rig.text();
  EXPECT_NE(seen.to_json().find("\"layout\": \"pan_tilt_and_slide\""), std::string::npos) << seen.to_json();
}

TEST(JoiningModules, RulesOfTheSelection) {
  const auto head = unit(RIRE_VEDO_V3(), {0xA0, 1, 1, 1, 1, 1}, DdvSetup::PAN_TILT, -40);
  const auto slide = unit(SLIDE_MODULE_V3(), {0xB0, 2, 2, 2, 2, 2}, DdvSetup::SLIDE_ONLY, -50);
  const auto rigs = group_into_rigs({head, slide});
  // The test relies on the head's rig being at index 0 and the slide's at index 1. The reference
  // points into rigs, which must stay unchanged while it is used.
  const Rig& head_rig = rigs[0];

  // Two forms of one module address join it once.
  const Rig joined = with_modules(head_rig, rigs, {"b0:02:02:02:02:02", "B0-02-02-02-02-02"});
  EXPECT_EQ(joined.master().get(), head.get());
  ASSERT_EQ(joined.slaves().size(), 1u);
  // Pointers are compared, so joining has to reuse the units that were found and not build new
  // ones.
  EXPECT_EQ(joined.slaves()[0].get(), slide.get());

  std::string message;
  EXPECT_EQ(reason_of([&] { with_modules(head_rig, rigs, {"A0:01:01:01:01:01"}); }, &message), "bad_argument");
  EXPECT_EQ(message, "connect: with_modules lists A0:01:01:01:01:01, " + head->display_name() +
                         " itself; it names only the modules to join to it");
  // The two spellings are one missing module. The message names it once, in normalised form, which
  // shows that duplicates are merged before the search for it.
  EXPECT_EQ(reason_of([&] { with_modules(head_rig, rigs, {"C0:00:00:00:00:01", "c0-00-00-00-00-01"}); }, &message), "not_found");
  EXPECT_EQ(message, "these modules were not seen: C00000000001. Seen: " + describe(rigs));

  // The layout's own leader takes over when the selection began with a module.
  const Rig led = with_modules(rigs[1], rigs, {"A0:01:01:01:01:01"});
  EXPECT_EQ(led.master().get(), head.get());
  ASSERT_EQ(led.slaves().size(), 1u);
  EXPECT_EQ(led.slaves()[0].get(), slide.get());
}

TEST(PackageSurface, VersionNamesAndOneEntityPerName) {
  EXPECT_EQ(VERSION, "0.1.4");
  // VERSION is fixed when this test is compiled, whereas version() is answered by the linked
  // library, so headers and library from different builds would disagree here.
  EXPECT_EQ(version(), VERSION) << "the library linked is the one of these headers";
  static_assert(DADERUVID_VERSION_MAJOR == 0 && DADERUVID_VERSION_MINOR == 1 && DADERUVID_VERSION_PATCH == 4);
  // Every component has to match in full: 0.10.4 must not pass for 0.1.4 because it starts alike,
  // and 0.1 lacks the third number. The last case checks components of more than one digit.
  static_assert(!detail::version_reads("0.1.4", 0, 1, 5) && !detail::version_reads("0.1", 0, 1, 4) &&
                !detail::version_reads("0.10.4", 0, 1, 4) && detail::version_reads("1.20.305", 1, 20, 305));
  // Plain character order puts capitals before small letters, which is why ActivityState comes
  // first and open_radio last.
  EXPECT_TRUE(std::is_sorted(EXPORTED_NAMES.begin(), EXPORTED_NAMES.end()));
  EXPECT_EQ(EXPORTED_NAMES.front(), "ActivityState");
  EXPECT_EQ(EXPORTED_NAMES.back(), "open_radio");
  // The constant is reachable through api but is deliberately absent from the exported names, so
  // both halves are checked.
  EXPECT_EQ(std::count(EXPORTED_NAMES.begin(), EXPORTED_NAMES.end(), "DEFAULT_SCAN_SECONDS"), 0);
  EXPECT_EQ(api::DEFAULT_SCAN_SECONDS, 8.0);
  // The names in api must be aliases of the same types. A separate type of equal shape would
  // compile in many places but would not be caught by a handler written for the other.
  static_assert(std::is_same_v<api::Device, Device>);
  static_assert(std::is_same_v<api::Error, Error>);
  static_assert(std::is_same_v<api::Seen, Seen>);
  static_assert(std::is_same_v<api::FocusControl, FocusControl>);
  static_assert(std::is_same_v<api::PointCalibration, PointCalibration>);
  static_assert(std::is_same_v<api::VisionStream, VisionStream>);
  // Equal addresses show that both names refer to one function and that neither is a wrapper
  // around the other.
  EXPECT_EQ(&api::find_vision_modules, &find_vision_modules);
  EXPECT_EQ(EXPORTED_NAMES.size(), 42u);
  try {
    // Thrown under its api name and caught as the plain base class. If the two hierarchies were
    // separate, the exception would escape this handler and fail the test.
    throw api::CommandError("bad_argument", "x");
  } catch (const Error& e) {
    EXPECT_EQ(e.reason, "bad_argument");
  }
}

}  // namespace
}  // namespace daderuvid::connecting

// The rig set-up's decisions and records, without a unit: the route rules, the
// layout body words and covering test, the multi-module layouts and the text forms.

#include <gtest/gtest.h>

#include <unordered_set>

#include "tests/daderuvid/rigsetup/rig_fixture.h"

namespace daderuvid::testing {
namespace {

DeviceRef master(DdvSetup setup = DdvSetup::PAN_TILT, bool pairing = false, std::int64_t group = 0x0042) {
  return unit_record(RIRE_VEDO_V3(), adv_record(0x01, group, setup, pairing));
}
DeviceRef slider(bool pairing = false) {
  return unit_record(SLIDE_MODULE_V3(), adv_record(0x02, 0x0042, DdvSetup::GROUP_MEMBER, pairing));
}

TEST(RigRules, WiredPairingAndDeferredConfiguration) {
  struct Case {
    const char* what;
    DdvSetup master_setup;
    bool master_flag;
    bool with_rig;
    bool slave_flag;
    bool recognised;
    bool no_slaves;
    bool wired;
    bool defer;
  };
  const DdvSetup P = DdvSetup::PAN_TILT, C = DdvSetup::POSSIBLE_CANBUS_MASTER;
  const Case cases[] = {
      {"no rig, plain master", P, false, false, false, false, false, false, false},
      {"no rig, master's flag set", P, true, false, false, false, false, true, true},
      {"no rig, canbus master layout", C, false, false, false, false, false, true, true},
      {"canbus master layout beats a recognised rig", C, false, true, false, true, false, true, true},
      {"recognised rig, master's flag set", P, true, true, false, true, false, false, true},
      {"unrecognised rig, master's flag set", P, true, true, false, false, false, true, true},
      {"unrecognised rig, a module's flag set", P, false, true, true, false, false, true, true},
      {"unrecognised rig, no flag", P, false, true, false, false, false, false, false},
      {"recognised rig, a module's flag set", P, false, true, true, true, false, false, false},
      {"recognised rig without modules goes on to the flags", P, true, true, false, true, true, true, true},
      {"recognised rig without modules, plain master", P, false, true, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DeviceRef m = master(c.master_setup, c.master_flag);
    std::vector<DeviceRef> slaves;
    if (!c.no_slaves) slaves = {unit_record(DUDER_UZED(), adv_record(0x03)), slider(c.slave_flag)};
    std::optional<DeviceSetup> resolved;
    if (c.recognised) resolved = DeviceSetup{.master_device = m, .setup_type = DdvSetup::PAN_TILT_AND_SLIDE};
    const Rig rig(m, slaves, DdvSetup::PAN_TILT_AND_SLIDE, resolved);
    const Rig* r = c.with_rig ? &rig : nullptr;
    EXPECT_EQ(RigSetupRules::needs_wired_pairing(*m, r), c.wired);
    EXPECT_EQ(RigSetupRules::defer_configuration(*m, r), c.defer);
  }
}

TEST(RigRules, FixedLayoutsNamedModulesAndPeerGroup) {
  EXPECT_EQ(RigSetupRules::fixed_setup_for(DeviceFamily::SLIDE_MODULE), DdvSetup::SLIDE_ONLY);
  EXPECT_EQ(RigSetupRules::fixed_setup_for(DeviceFamily::DOLLY), DdvSetup::DOLLY_ONLY);
  for (DeviceFamily f : {DeviceFamily::HEAD_MODULE, DeviceFamily::JIB, DeviceFamily::TRIPOD, DeviceFamily::DORAZ_OVIR}) {
    EXPECT_FALSE(RigSetupRules::fixed_setup_for(f)) << family_name(f);
  }
  for (DdvDevice d : DdvDevice::members()) {
    EXPECT_EQ(RigSetupRules::is_named_separately(d), d == DdvDevice::PAN_MODULE_FOR_VEV_ADA) << d.name();
  }
  EXPECT_EQ(RigSetupRules::peer_group_id(*master(DdvSetup::PAN_TILT, false, 0x1234)), 0x1234);
}

TEST(RigLayouts, BodyWordsAndCovering) {
  using S = DdvSetup;
  using Words = std::set<std::string>;
  struct Body {
    DdvSetup setup;
    Words words;
  };
  const Body bodies[] = {
      {S::SLIDE_ONLY, {"SLIDE"}},
      {S::PAN_TILT, {"PAN", "TILT"}},
      {S::PAN_TILT_AND_SLIDE, {"PAN", "TILT", "SLIDE"}},
      {S::PAN_TILT_AND_JIB, {"PAN", "TILT", "JIB"}},
      {S::PAN_TILT_AND_JIB_DARUVUZ, {"PAN", "TILT", "JIBDARUVUZ"}},
      {S::JIB_DARUVUZ_ONLY, {"JIBDARUVUZ"}},
      {S::PAN_TILT_DOLLY_AND_SLIDER, {"PAN", "TILT", "DOLLY", "SLIDE"}},
      {S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {"PAN", "TILT", "DOLLY", "JIBDARUVUZ"}},
      {S::NONE, {"NONE"}},
      {S::GROUP_MEMBER, {"GROUP", "MEMBER"}},
      {S::POSSIBLE_CANBUS_MASTER, {"POSSIBLE", "CANBUS", "MASTER"}},
      {S::BOOTING_UP, {"BOOTING", "UP"}},
  };
  for (const Body& b : bodies) EXPECT_EQ(detail::bodies(b.setup), b.words) << b.setup.name();

  struct Cover {
    DdvSetup reported, expected;
    bool covers;
  };
  const Cover covers[] = {
      {S::PAN_TILT_AND_SLIDE, S::PAN_AND_SLIDE, true},
      {S::PAN_AND_SLIDE, S::PAN_TILT_AND_SLIDE, false},
      {S::PAN_TILT_DOLLY_AND_SLIDER, S::PAN_TILT_AND_SLIDE, true},
      {S::PAN_TILT_AND_JIB_DARUVUZ, S::PAN_TILT_AND_JIB, false},
      {S::PAN_TILT_AND_JIB, S::PAN_TILT_AND_JIB_DARUVUZ, false},
      {S::PAN_TILT, S::PAN_TILT_AND_SLIDE, false},
      {S::PAN_TILT_AND_DOLLY, S::DOLLY_ONLY, true},
  };
  for (const Cover& c : covers) {
    EXPECT_EQ(detail::layout_covers(c.reported, c.expected), c.covers) << c.reported.name() << " / " << c.expected.name();
  }
  for (DdvSetup s : DdvSetup::members()) EXPECT_TRUE(detail::layout_covers(s, s)) << s.name();
}

TEST(RigLayouts, MultiModuleLayouts) {
  using S = DdvSetup;
  const std::set<std::int64_t> multi{6, 7, 10, 8, 9, 11, 13, 14, 15, 17, 18, 19, 28, 29};
  for (DdvSetup s : DdvSetup::members()) {
    EXPECT_EQ(is_multi_module(s), multi.count(s.value()) == 1) << s.name();
  }
  EXPECT_FALSE(is_multi_module(S::GROUP_MEMBER));
  EXPECT_FALSE(is_multi_module(S::POSSIBLE_CANBUS_MASTER));
}

TEST(RigLayouts, SlideModuleLayoutOfTheSameName) {
  EXPECT_EQ(detail::slide_setup_for(DdvSetup::PAN_TILT_AND_SLIDE), LibSlideModuleDdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(detail::slide_setup_for(DdvSetup::GROUP_MEMBER), LibSlideModuleDdvSetup::GROUP_MEMBER);
  EXPECT_EQ(detail::slide_setup_for(DdvSetup::NONE), LibSlideModuleDdvSetup::NONE);
  for (DdvSetup s : {DdvSetup::PAN_TILT_AND_JIB, DdvSetup::JIB_DARUVUZ_ONLY, DdvSetup::FOLLOW_FOCUS_ONLY,
                     DdvSetup::POSSIBLE_CANBUS_MASTER, DdvSetup::BOOTING_UP}) {
    EXPECT_EQ(detail::slide_setup_for(s), LibSlideModuleDdvSetup::SLIDE_ONLY) << s.name();
  }
}

TEST(RigSetupRecord, TextFormsAndHashing) {
  using R = RigSetupRoute;
  const CanbusPairResult connected{.outcome = CanbusPairOutcome::CONNECTED, .group_id = 5, .polls = 2, .elapsed = 0.5};
  struct Case {
    RigSetupResult result;
    const char* text;
  };
  const Case cases[] = {
      {{.route = R::WIRELESS, .group_id = 0x3f, .setup = DdvSetup::PAN_TILT_AND_SLIDE, .peers_added = 2},
       "RigSetup(wireless, PAN_TILT_AND_SLIDE, group 0x003f, 2 peers)"},
      {{.route = R::WIRELESS, .group_id = 7, .setup = DdvSetup::PAN_TILT}, "RigSetup(wireless, PAN_TILT, group 0x0007, 0 peers)"},
      {{.route = R::WIRED, .group_id = 0x3f, .setup = DdvSetup::PAN_TILT_AND_SLIDE, .pairing = connected},
       "RigSetup(wired, PAN_TILT_AND_SLIDE, group 0x003f, connected)"},
      {{.route = R::STANDALONE, .group_id = 0xffff, .setup = DdvSetup::NONE, .reported_setup = DdvSetup::PAN_TILT},
       "RigSetup(standalone, NONE, group 0xffff)"},
  };
  std::unordered_set<RigSetupResult> keys;
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.text(), c.text);
    keys.insert(c.result);
    keys.insert(c.result);
  }
  EXPECT_EQ(keys.size(), std::size(cases));
}

TEST(RigSetupRecord, RouteLine) {
  LogCapture log;
  log_route(*unit_record(RIRE_VEDO_V2(), adv_record(1)), RigSetupRoute::WIRED, 2);
  log_route(*unit_record(RIRE_VEDO_V2(), adv_record(1)), RigSetupRoute::STANDALONE, 1);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"setup: RireVEDO V2, wired, 2 modules",
                                                   "setup: RireVEDO V2, standalone, 1 modules"}));
}

}  // namespace
}  // namespace daderuvid::testing

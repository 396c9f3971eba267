// Matching a master and its modules to a catalogue layout: the order in which
// masters and rows are tried, the ZudaREZ tilt rules, a unit given twice, and
// the log lines that explain each decision.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/devices/registry.h"
#include "daderuvid/failures.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/units/units_fixture.h"

namespace daderuvid {
namespace {

using testing::Adv;
using testing::LogCapture;
using testing::unit;
using Texts = std::vector<std::string>;

DeviceRef zuda(std::string id, bool tilted) { return unit(std::move(id), ZUDA_REZ(), Adv{.is_tilted = tilted}); }

// The ids of a layout's units, "master: module, module" - readable in failures.
std::string shape(const std::optional<DeviceSetup>& s) {
  if (!s) return "none";
  std::string out = s->master_device->ble_device()->id() + " " + std::string(s->setup_type.name()) + ":";
  for (const DeviceRef& m : s->slave_devices) out += " " + m->ble_device()->id();
  return out;
}

TEST(LayoutMatching, Cases) {
  const DeviceRef head = unit("V3", RIRE_VEDO_V3());
  const DeviceRef slider = unit("SL", ZUVOVA_ZUV());
  const DeviceRef slider_v3 = unit("S3", SLIDE_MODULE_V3());
  const DeviceRef tripod = unit("TR", DORIRO_Z());
  const DeviceRef vision = unit("VM", VISION_MODULE());
  const DeviceRef up = zuda("UP", false);
  const DeviceRef up2 = zuda("UP2", false);
  const DeviceRef tilt = zuda("TI", true);
  const DeviceRef tilt2 = zuda("TI2", true);

  struct Case {
    const char* what;
    std::vector<DeviceRef> units;
    const char* result;
    Texts log;
  };
  const Case cases[] = {
      {"no units", {}, "none", {}},
      {"a unit that heads no layout", {vision}, "none", {"no device with a predefined setup"}},
      {"a head alone", {head}, "V3 PAN_TILT:", {"device types at hand: ['RIRE_VEDO_V3']", "matching setup: PAN_TILT"}},
      {"an upright ZudaREZ alone", {up}, "UP PAN_ONLY:", {"device types at hand: ['ZUDA_REZ']", "matching setup: PAN_ONLY"}},
      {"a tilted ZudaREZ alone",
       {tilt},
       "TI TILT_ONLY:",
       {"device types at hand: ['ZUDA_REZ']", "ZudaREZ tilted, skipping the pan setup", "matching setup: TILT_ONLY"}},
      {"a tripod alone", {tripod}, "TR NONE:", {"device types at hand: ['TRIPOD']", "matching setup: NONE"}},
      {"tilted then upright ZudaREZ",
       {tilt, up},
       "UP PAN_TILT: TI",
       {"device types at hand: ['ZUDA_REZ', 'ZUDA_REZ']", "ZudaREZ tilted, skipping the pan setup",
        "matching setup: PAN_TILT"}},
      {"upright then tilted ZudaREZ",
       {up, tilt},
       "UP PAN_TILT: TI",
       {"device types at hand: ['ZUDA_REZ', 'ZUDA_REZ']", "matching setup: PAN_TILT"}},
      {"two upright ZudaREZs",
       {up, up2},
       "none",
       {"device types at hand: ['ZUDA_REZ', 'ZUDA_REZ']", "two ZudaREZs claim the same axis",
        "two ZudaREZs claim the same axis", "no setup matches the given devices"}},
      {"two tilted ZudaREZs",
       {tilt, tilt2},
       "none",
       {"device types at hand: ['ZUDA_REZ', 'ZUDA_REZ']", "ZudaREZ tilted, skipping the pan setup",
        "ZudaREZ tilted, skipping the pan setup", "no setup matches the given devices"}},
      {"a head with an upright ZudaREZ",
       {head, up},
       "none",
       {"device types at hand: ['RIRE_VEDO_V3', 'ZUDA_REZ']", "the lone ZudaREZ's tilt does not fit this setup",
        "no setup matches the given devices"}},
      {"a head with a tilted ZudaREZ",
       {head, tilt},
       "V3 PAN_TILT: TI",
       {"device types at hand: ['RIRE_VEDO_V3', 'ZUDA_REZ']", "matching setup: PAN_TILT"}},
      {"modules come in row order, not input order",
       {up, head, slider},
       "V3 PAN_TILT_AND_SLIDE: SL UP",
       {"device types at hand: ['ZUDA_REZ', 'RIRE_VEDO_V3', 'ZUVOVA_ZUV']", "matching setup: PAN_TILT_AND_SLIDE"}},
      {"a slide module makes the lone ZudaREZ's tilt count",
       {head, slider_v3, up},
       "none",
       {"device types at hand: ['RIRE_VEDO_V3', 'SLIDE_MODULE_V3', 'ZUDA_REZ']",
        "the lone ZudaREZ's tilt does not fit this setup", "no setup matches the given devices"}},
      {"a slide module with a tilted ZudaREZ", {head, slider_v3, tilt}, "V3 PAN_TILT_AND_SLIDE: S3 TI", {}},
      {"two ZudaREZs on a slider, one of each", {head, slider, up, tilt}, "V3 PAN_TILT_AND_SLIDE: SL UP TI", {}},
      {"two upright ZudaREZs on a slider", {head, slider, up, up2}, "none", {}},
      {"one unit too many", {head, slider, tripod}, "none", {}},
      {"a tilted ZudaREZ given twice",
       {tilt, tilt},
       "none",
       {"device types at hand: ['ZUDA_REZ', 'ZUDA_REZ']", "ZudaREZ tilted, skipping the pan setup",
        "ZudaREZ tilted, skipping the pan setup", "no setup matches the given devices"}},
      // The repeat fills the second ZudaREZ slot, so both slots hold one unit
      // with one tilt.
      {"a module given twice fills two slots",
       {head, slider, tilt, tilt},
       "none",
       {"device types at hand: ['RIRE_VEDO_V3', 'ZUVOVA_ZUV', 'ZUDA_REZ', 'ZUDA_REZ']",
        "two ZudaREZs claim the same axis", "no setup matches the given devices"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(shape(prepare_setup(c.units)), c.result) << c.what;
    if (!c.log.empty() || c.units.empty()) {
      EXPECT_EQ(log.texts(), c.log) << c.what;
    }
    for (const auto& [level, text] : log.entries()) EXPECT_EQ(level, DaderuvidLogLevel::DEBUG) << text;
  }
}

TEST(LayoutMatching, MasterGivenTwiceCannotFillItsOwnSlot) {
  const DeviceRef up = zuda("UP", false);
  LogCapture log;
  try {
    (void)prepare_setup({up, up});
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "the layout has no module of type ZUDA_REZ");
  }
  // The error ends matching at once: no later row or unit is tried.
  EXPECT_EQ(log.texts(), Texts{"device types at hand: ['ZUDA_REZ', 'ZUDA_REZ']"});

  // An equal record (same handle id) counts as the same unit.
  const DeviceRef copy = up->copy_with_new_adv_data(Adv{}.build(), -50);
  EXPECT_THROW((void)prepare_setup({up, copy}), StateError);
}

TEST(LayoutMatching, ResultHoldsTheGivenRecords) {
  const DeviceRef head = unit("V3", RIRE_VEDO_V3());
  const DeviceRef tilt = zuda("TI", true);
  const std::vector<DeviceRef> given{tilt, head};
  const auto s = prepare_setup(given);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->master_device.get(), head.get());
  ASSERT_EQ(s->slave_devices.size(), 1u);
  EXPECT_EQ(s->slave_devices[0].get(), tilt.get());
  EXPECT_EQ(given[0].get(), tilt.get());  // the input is untouched
}

TEST(LayoutMatching, EmptyReferenceIsRefused) {
  EXPECT_THROW((void)prepare_setup({unit("V3", RIRE_VEDO_V3()), nullptr}), ArgumentError);
}

TEST(LayoutMatching, LogTextIsBuiltOnlyWhenDebugIsWritten) {
  DaderuvidLog::reset();
  int built = 0;
  DaderuvidLog::set_sink([&](DaderuvidLogLevel, const std::string&) { ++built; });
  DaderuvidLog::set_minimum_level(DaderuvidLogLevel::INFO);
  (void)prepare_setup({zuda("UP", false), zuda("UP2", false)});
  EXPECT_EQ(built, 0);
  DaderuvidLog::reset();
}

// ------------------------------------------------------------ the ZudaREZ rules on their own

TEST(ZudaRezRules, DualAxis) {
  struct Case {
    const DaderuvidDeviceModel* master_model;
    bool master_tilted;
    std::vector<bool> zuda_modules;  // tilt of each ZudaREZ module
    bool fits;
  };
  const Case cases[] = {
      {&ZUDA_REZ(), true, {false}, true},      {&ZUDA_REZ(), true, {true}, false},
      {&ZUDA_REZ(), false, {false}, false},    {&ZUDA_REZ_FM(), false, {true}, true},
      {&ZUDA_REZ(), false, {}, true},          {&RIRE_VEDO_V3(), false, {true}, true},
      {&RIRE_VEDO_V3(), false, {true, false}, true}, {&RIRE_VEDO_V3(), false, {true, true}, false},
  };
  for (const Case& c : cases) {
    DeviceSetup s{.master_device = unit("M", *c.master_model, Adv{.is_tilted = c.master_tilted}),
                  .setup_type = DdvSetup::PAN_TILT};
    int n = 0;
    for (bool t : c.zuda_modules) s.slave_devices.push_back(zuda("Z" + std::to_string(n++), t));
    s.slave_devices.push_back(unit("SL", ZUVOVA_ZUV()));
    EXPECT_EQ(check_dual_zuda_rez_axis(s), c.fits) << c.master_model->display_name() << " " << c.zuda_modules.size();
  }
}

TEST(ZudaRezRules, SingleLeg) {
  struct Case {
    const DaderuvidDeviceModel* master;
    DdvSetup setup;
    std::vector<const DaderuvidDeviceModel*> others;
    int zudas;  // ZudaREZ modules
    bool fits_upright;
    bool fits_tilted;
  };
  const Case cases[] = {
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT, {}, 1, false, true},
      {&RIRE_VEDO_PRO_V3(), DdvSetup::PAN_TILT, {}, 1, false, true},
      {&RIRE_VEDO_PRO_V3_NEW_BLE(), DdvSetup::PAN_TILT, {}, 1, false, true},
      {&RIRE_VEDO_V2(), DdvSetup::PAN_TILT, {}, 1, true, true},  // not a V3 head
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT, {}, 2, true, true},  // not exactly one
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, {&ZUVOVA_ZUV_PRO()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, {&SLIDE_MODULE()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, {&SLIDE_MODULE_V3()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, {&ZUVOVA_ZUV()}, 1, true, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_SLIDE, {&RADIZA_ZEZI_V1()}, 1, true, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_DOLLY, {&RUDOD_IDA_V2()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_DOLLY, {&DUDER_UZED_V2()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_DOLLY, {&RUDOD_IDA()}, 1, true, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_JIB_DARUVUZ, {&JIB_DARUVUZ_V3()}, 1, true, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {&DUDER_UZED_V2(), &JIB_DARUVUZ_V3()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_DOLLY_AND_SLIDER, {&DUDER_UZED_V2(), &RADIZA_ZEZI_V1()}, 1, false, true},
      {&RIRE_VEDO_V3(), DdvSetup::PAN_TILT_AND_JIB, {&VEV_ADA()}, 1, true, true},
  };
  for (const Case& c : cases) {
    for (const bool tilted : {false, true}) {
      DeviceSetup s{.master_device = unit("M", *c.master), .setup_type = c.setup};
      for (const DaderuvidDeviceModel* m : c.others) s.slave_devices.push_back(unit("O" + m->ble_adv_name(), *m));
      for (int i = 0; i < c.zudas; ++i) s.slave_devices.push_back(zuda("Z" + std::to_string(i), tilted));
      EXPECT_EQ(is_single_zuda_rez_leg(s), tilted ? c.fits_tilted : c.fits_upright)
          << c.master->ble_adv_name() << " " << c.setup.name() << " tilted=" << tilted;
    }
  }
}

TEST(LiveMode, GrantedByCatalogueEntry) {
  const std::pair<const DaderuvidDeviceModel*, bool> cases[] = {
      {&RIRE_VEDO_V3(), true},     {&RIRE_VEDO_PRO_V3(), true}, {&ZUDA_REZ_FM(), true},
      {&RUDOD_IDA_V2(), true},     {&DUZAZ_IZ(), true},         {&DUDER_UZED_V2(), true},
      {&RADIZA_ZEZI_V1(), true},   {&ZUVOVA_ZUV_FM(), true},    {&RIRE_VEDO_PRO_V3_NEW_BLE(), false},
      {&ZUDA_REZ(), false},        {&ZUVOVA_ZUV(), false},      {&VISION_MODULE(), false},
  };
  for (const auto& [model, live] : cases) {
    // Only the master counts.
    const DeviceSetup s{.master_device = unit("M", *model),
                        .setup_type = DdvSetup::NONE,
                        .slave_devices = {unit("X", RIRE_VEDO_V3())}};
    EXPECT_EQ(has_live_mode(s), live) << model->ble_adv_name();
  }
}

}  // namespace
}  // namespace daderuvid

// The unit scan: the real backend on the library's scripted radio (every unit
// of every rig on the main road, one row per rig on the fallback, no radio at
// all), the simulator's rows, and the scan job's one answer.

#include "tests/daderuvid/discovery/discovery_fixture.h"
#include "tests/support/app/scripted_backend.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/errors.h"
#include "app/link/real_backend.h"
#include "app/link/unit_scan.h"
#include "app/sim/sim_world.h"
#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/devices/models.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::testing {
namespace {

using daderuvid::DdvSetup;
using daderuvid::testing::adv;
using daderuvid::testing::ScriptedRadio;
using daderuvid::testing::ScriptedUnit;
using Names = std::vector<std::string>;

// The model's display name as the catalogue has it.
const std::string slide_name = daderuvid::SLIDE_MODULE_V3().display_name();

// Puts the catalogue's display name into the expected row before parsing, so the expectation
// follows the catalogue. The 12 is the length of the searched text and has to change with it.
Json rec(std::string text, const std::string& name) {
  for (auto at = text.find("ZuvovaZUV V3"); at != std::string::npos; at = text.find("ZuvovaZUV V3")) {
    text.replace(at, 12, name);
  }
  return Json::parse(text);
}

// Builds one unit for the scripted radio. The model is held by address, so it has to outlive the
// unit; the tilted flag is set afterwards because adv() is not given it.
ScriptedUnit unit(std::string id, const daderuvid::DaderuvidDeviceModel& model, std::vector<std::uint8_t> mac,
                  DdvSetup setup, std::uint16_t group, std::int64_t rssi, bool tilted = false) {
  ScriptedUnit u{.id = std::move(id), .model = &model, .adv = adv(std::move(mac), setup, group), .rssi = rssi};
  u.adv.is_tilted = tilted;
  return u;
}

class UnitScan : public ::testing::Test {
 protected:
  // The record of open units is kept outside the fixture, so it is cleared before each test to
  // keep one test from affecting the next.
  void SetUp() override { daderuvid::connecting::forget_open_units(); }
  // A backend whose every radio is a new scripted radio of these units;
  // `prepare` may set up the n-th one (from 1).
  RealBackend backend_of(std::vector<ScriptedUnit> units,
                         std::function<void(ScriptedRadio&, int)> prepare = {}) {
    // The units and the preparation are copied into the function, since the backend calls it long
    // after backend_of has returned. The fixture is captured by pointer, so a backend must not
    // outlive its test.
    return RealBackend({.clock = clock, .make_radio = [this, units, prepare] {
                          radio = std::make_shared<ScriptedRadio>(units);
                          // The count goes up on both paths, and before the call, so the first
                          // radio is number 1 for the preparation.
                          if (prepare) prepare(*radio, ++radios);
                          else ++radios;
                          return std::static_pointer_cast<daderuvid::Transport>(radio);
                        }});
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  // The radio made last. A test can look at it after the scan because the fixture shares its
  // ownership with the backend.
  std::shared_ptr<ScriptedRadio> radio;
  int radios = 0;
};

TEST_F(UnitScan, AHeadRigOfThreeIsThreeRowsMasterFirst) {
  RealBackend backend = backend_of({
      unit("H", daderuvid::RIRE_VEDO_V3(), {0xA0, 1, 1, 1, 1, 1}, DdvSetup::PAN_TILT_AND_SLIDE, 7, -40),
      unit("S", daderuvid::SLIDE_MODULE_V3(), {0xB0, 2, 2, 2, 0x2B, 0x3C}, DdvSetup::GROUP_MEMBER, 7, -45),
  });
  const ScanRows rows = backend.scan(2.0);
  ASSERT_EQ(rows.size(), 2u);
  // The group is the rig's place in the result, counted from 0, and not the 7 that both units
  // advertise. The id is made of the last two bytes of the address.
  EXPECT_EQ(rows[0].to_json(), rec(R"({"name": "RireVEDO V3", "mac": "A0:01:01:01:01:01", "id": "01:01",
      "signal": -40, "firmware": "0.116", "role": "pan", "group": 0, "is_master": true, "master_id": "01:01",
      "joined_with": ["ZuvovaZUV V3"]})", slide_name));
  EXPECT_EQ(rows[1].name, slide_name);
  EXPECT_EQ(rows[1].mac, "B0:02:02:02:2B:3C");
  EXPECT_EQ(rows[1].id, "2B:3C");
  // The slide module is a mere member of the rig, so its role is a dash. It names its master by id
  // and lists the head among the units it is joined with.
  EXPECT_EQ(rows[1].role, "-");
  EXPECT_EQ(rows[1].group, 0);
  EXPECT_FALSE(rows[1].is_master);
  EXPECT_EQ(rows[1].master_id, "01:01");
  EXPECT_EQ(rows[1].joined_with, Names{"RireVEDO V3"});
  EXPECT_TRUE(radio->is_disposed()) << "every scan closes its own radio";
}

// The units are handed over weakest first, so the order of the rows comes from sorting: -50 is
// stronger than -70. The group numbers follow that order. Both heads advertise group 0 and still
// form two rigs.
TEST_F(UnitScan, TwoRigsComeStrongestFirstAndATiltedHeadSaysSo) {
  RealBackend backend = backend_of({
      unit("A", daderuvid::ZUDA_REZ(), {0xA1, 0, 0, 0, 0, 1}, DdvSetup::PAN_ONLY, 0, -70),
      unit("B", daderuvid::ZUDA_REZ(), {0xA2, 0, 0, 0, 0, 2}, DdvSetup::TILT_ONLY, 0, -50, true),
  });
  const ScanRows rows = backend.scan(2.0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].mac, "A2:00:00:00:00:02");
  EXPECT_EQ(rows[0].group, 0);
  EXPECT_EQ(rows[0].role, "tilt");
  EXPECT_EQ(rows[1].group, 1);
  EXPECT_EQ(rows[1].role, "pan");
  EXPECT_TRUE(rows[1].joined_with.empty());
}

TEST_F(UnitScan, RowsOfRigsWithOneNameAndAnUnreadableAddress) {
  // Records as a scan makes them, the second with its address taken away.
  auto radio = std::make_shared<ScriptedRadio>(std::vector<ScriptedUnit>{
      unit("H", daderuvid::RIRE_VEDO_V3(), {0xA0, 1, 1, 1, 1, 1}, DdvSetup::PAN_TILT, 0, -40),
      unit("T", daderuvid::RIRE_VEDO_V3(), {0xA0, 2, 2, 2, 2, 2}, DdvSetup::PAN_TILT, 0, -50),
  });
  // The stop condition is never met, so the scan uses its full second and sees both heads. That
  // second passes on the virtual clock only, as both the time and the sleep come from it.
  const auto seen = daderuvid::connecting::scan(
      *radio, {.until = [](const auto&) { return false; }, .timeout = 1.0,
               .clock = [this] { return clock->now(); }, .sleep = [this](double s) { clock->sleep(s); }});
  radio->dispose();
  ASSERT_EQ(seen.size(), 2u);
  // Copies a scanned unit with its signal strength and, on request, without its address. Working
  // on the copied advertisement leaves the scanned record as it was.
  const auto record = [&](std::size_t i, bool with_address) {
    auto adv_data = seen[i].master()->adv_data();
    if (!with_address) adv_data.mac.clear();
    return seen[i].master()->copy_with_new_adv_data(adv_data, seen[i].master()->rssi());
  };
  // Two units of one name in one rig each list the other once; a unit whose
  // advertisement carries no address is still listed.
  const daderuvid::Rig rig(record(0, true), {record(1, false)}, DdvSetup::PAN_TILT, std::nullopt);
  const ScanRows rows = rows_of_rigs({rig});
  ASSERT_EQ(rows.size(), 2u);
  // Each unit leaves out itself, not its name. Leaving out by name would empty both lists here,
  // because the two heads are called the same.
  EXPECT_EQ(rows[0].joined_with, Names{"RireVEDO V3"});
  EXPECT_EQ(rows[1].joined_with, Names{"RireVEDO V3"});
  EXPECT_EQ(rows[1].mac, "?");
  EXPECT_EQ(rows[1].id, "?");
  // The master's id is taken from the master's own address, so it stays readable on the row of a
  // unit that has none.
  EXPECT_EQ(rows[1].master_id, "01:01");
  EXPECT_FALSE(rows[1].is_master);
}

TEST_F(UnitScan, TheFallbackGivesOneRowPerRigWhenTheMainRoadFails) {
  RealBackend backend = backend_of(
      {
          unit("H", daderuvid::RIRE_VEDO_V3(), {0xA0, 1, 1, 1, 1, 1}, DdvSetup::PAN_TILT_AND_SLIDE, 7, -40),
          unit("S", daderuvid::SLIDE_MODULE_V3(), {0xB0, 2, 2, 2, 2, 2}, DdvSetup::GROUP_MEMBER, 7, -45),
      },
      [](ScriptedRadio& r, int n) {
        // Only the first radio refuses to scan. The fallback makes a second one through the same
        // function, and that one works.
        if (n == 1) {
          r.fake().fail_next(daderuvid::testing::FakeOperation::START_SCAN,
                             std::make_exception_ptr(std::runtime_error("the radio refused to scan")));
        }
      });
  const ScanRows rows = backend.scan(0.05);
  EXPECT_EQ(radios, 2) << "the fallback opens its own";
  // The slide module has no row of its own on this path and appears only among the units joined
  // with the head. The firmware is null and the role "?" in the head's row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].to_json(), rec(R"({"name": "RireVEDO V3", "mac": "A0:01:01:01:01:01", "id": "01:01",
      "signal": -40, "firmware": null, "role": "?", "group": 0, "is_master": true, "master_id": "01:01",
      "joined_with": ["ZuvovaZUV V3"]})", slide_name));
}

TEST_F(UnitScan, WithoutARadioTheJobAnswersNoRowsAndTheError) {
  RealBackend backend({.clock = clock, .make_radio = []() -> std::shared_ptr<daderuvid::Transport> {
                         throw daderuvid::ConnectionError("no_radio", "no Bluetooth radio on this computer");
                       }});
  RecordingBridge bridge;
  // The job catches the error of the radio and passes it on as text, the kind of error first.
  // Whoever waits for scan_done therefore gets an answer even when no scan could start.
  scan_job(backend, bridge);
  ASSERT_EQ(bridge.count("scan_done"), 1u);
  const Json args = bridge.calls("scan_done")[0].args;
  EXPECT_EQ(args[0], Json::array());
  EXPECT_EQ(args[1], "ConnectionError: no_radio: no Bluetooth radio on this computer");
}

TEST_F(UnitScan, TheJobAnswersOnceWhateverTheBackendDoes) {
  ScriptedBackend backend;
  ScanRow row;
  row.name = "ZudaREZ V2";
  // The scripted answers are used up in order, one per scan: a single row, no row, then a failure.
  backend.scan_gives({row});
  backend.scan_gives({});
  backend.scan_fails(std::make_exception_ptr(std::runtime_error("odd")));
  RecordingBridge bridge;
  scan_job(backend, bridge);
  scan_job(backend, bridge);
  scan_job(backend, bridge);
  // The job itself chooses the scan time and asks for 8 seconds each time, whatever the scan
  // before it brought.
  EXPECT_EQ(backend.scans(), (std::vector<double>{8.0, 8.0, 8.0}));
  const auto calls = bridge.calls("scan_done");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args[0].size(), 1u);
  EXPECT_EQ(calls[0].args[1], "");
  EXPECT_EQ(calls[1].args, Json::array({Json::array(), ""}));
  EXPECT_EQ(calls[2].args[0], Json::array());
  // The exact text is left open for an ordinary exception; what counts is that a failure can be
  // told from a scan that found no units.
  EXPECT_FALSE(calls[2].args[1].get<std::string>().empty());
}

TEST_F(UnitScan, TheSimulatorGivesItsRowsAfterItsOwnWait) {
  SimBackend sim({.clock = clock, .seed = 1, .drive = SimDrive::Stepped});
  const double t0 = clock->now();
  const ScanRows rows = scan_units(sim, 8.0);
  EXPECT_EQ(rows, sim.world().scan());
  EXPECT_EQ(rows.size(), 3u);
  // The simulator waits its own 1.2 s on the given clock and not the 8.0 s asked for. The stepped
  // drive and the virtual clock make that time exact.
  EXPECT_NEAR(clock->now() - t0, 1.2, 1e-9);
}

}  // namespace
}  // namespace pivotta::testing

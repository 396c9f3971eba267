/*
 * Exercises scan and discover against radios held in memory. The ScanTest cases run on a virtual
 * clock whose sleep hook plays the outside world: while scan pauses between passes, the hook
 * advertises a unit, drops it or requests a stop, and scan meets the change when it goes on. The
 * clock handed to scan is a copy, yet the test's own object reports the sleeps, so copies share
 * one state. The Discover cases cover argument checks, the lack of an event loop, and a transport
 * given by the caller, which must stay open and usable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/discovery/discovery_fixture.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid::connecting {
namespace {

using namespace daderuvid::testing;

const std::vector<std::uint8_t> HEAD_MAC{0xA0, 1, 1, 1, 1, 1};
const std::vector<std::uint8_t> SLIDE_MAC{0xB0, 2, 2, 2, 2, 2};

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override { forget_open_units(); }
  void TearDown() override { fake_->dispose(); }

  void advertise(const std::string& id, const DaderuvidDeviceModel& model, const FakeAdvertisement& a, int rssi) {
    fake_->push_advertisement(std::make_shared<FakeRadioHandle>(id, ""), model.ble_adv_name(), a.service_data(model),
                              rssi);
    // An ASSERT in a helper returns from the helper alone: a failed flush marks the test as
    // failed, but the calling test runs on.
    ASSERT_TRUE(fake_->flush());
  }
  // Both lambdas own a copy of the clock, so the options do not point back into the fixture.
  ScanOptions on_clock(std::function<bool(const std::vector<Rig>&)> until, double timeout) {
    return {.until = std::move(until),
            .timeout = timeout,
            .clock = [c = clock_] { return c.now(); },
            .sleep = [c = clock_](double s) { c.sleep(s); }};
  }

  std::shared_ptr<FakeTransport> fake_ = FakeTransport::create();
  VirtualClock clock_;
};

TEST_F(ScanTest, ATestThatNeverHoldsRunsTheFullTimeInPasses) {
  int passes = 0;
  clock_.on_sleep([&](double) {
    // The increment sits in this condition, so the two checks below read the updated count. The
    // head is heard during pause 2, the slide during pause 3, and both are dropped during pause 4,
    // one pause before the end.
    if (++passes == 2) advertise("H", RIRE_VEDO_V3(), adv(HEAD_MAC, DdvSetup::PAN_TILT), -40);
    if (passes == 3) advertise("S", SLIDE_MODULE_V3(), adv(SLIDE_MAC, DdvSetup::SLIDE_ONLY), -30);
    if (passes == 4) fake_->clear_devices();  // both stop advertising: they stay in this scan's result
  });
  const double start = clock_.now();
  const auto rigs = scan(*fake_, on_clock([](const auto&) { return false; }, 1.1));
  EXPECT_NEAR(clock_.now() - start, 1.1, 1e-9);
  // The 1.1 s split into four full pauses of 0.25 s, 1.0 s together, and a last one cut to the 0.1
  // s that remain. Only that last one comes from a subtraction with a rounding error, so it is
  // compared with a tolerance.
  const std::vector<double> pauses{0.25, 0.25, 0.25, 0.25};
  auto sleeps = clock_.sleeps();
  ASSERT_EQ(sleeps.size(), 5u);
  EXPECT_NEAR(sleeps.back(), 0.1, 1e-9);  // never past the deadline
  sleeps.pop_back();
  EXPECT_EQ(sleeps, pauses);
  ASSERT_EQ(rigs.size(), 2u);
  // The slide at -30 dBm leads the head at -40 dBm although it was heard later.
  EXPECT_EQ(&rigs[0].master()->model(), &SLIDE_MODULE_V3());  // strongest first
  EXPECT_FALSE(fake_->is_scanning());
}

TEST_F(ScanTest, ATestThatHoldsAtOnceGroupsOnce) {
  int asked = 0;
  // The condition is asked before the first pause, on an empty list, so a yes ends the scan with
  // none of the 5 s spent.
  const auto rigs = scan(*fake_, on_clock([&](const auto&) { return ++asked > 0; }, 5.0));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(rigs.empty());
  EXPECT_EQ(clock_.sleep_count(), 0u);
}

TEST_F(ScanTest, ARefusedStartIsTranslatedAndLeavesTheRadioClean) {
  // The prepared failure is used up by one start, which lets the second scan below begin normally.
  fake_->fail_next(FakeOperation::START_SCAN,
                   TransportError(TransportFailure::PERMISSION_DENIED, "bluetooth permission denied"));
  std::string message;
  EXPECT_EQ(reason_of([&] { scan(*fake_, on_clock({}, 1.0)); }, &message), "no_permission");
  EXPECT_EQ(message, "bluetooth permission denied");
  EXPECT_FALSE(fake_->is_scanning());
  // The radio is usable for the next scan.
  clock_.on_sleep([&](double) { advertise("H", RIRE_VEDO_V3(), adv(HEAD_MAC, DdvSetup::PAN_TILT), -40); });
  // The first pass finds nothing, its pause brings the head, and the next check then holds with
  // one rig.
  EXPECT_EQ(scan(*fake_, on_clock([](const auto& r) { return !r.empty(); }, 1.0)).size(), 1u);
}

TEST_F(ScanTest, AStopThatFailsWithAnyOtherErrorIsLoggedAndTheTapStillGoes) {
  // Taken before any scan, as the baseline that shows whether scan removed its own listener.
  const std::size_t listeners = fake_->devices()->listener_count();
  for (const bool transport_failure : {true, false}) {
    SCOPED_TRACE(transport_failure ? "the radio's own failure" : "another failure");
    testing::LogCapture log;
    if (transport_failure) {
      fake_->fail_next(FakeOperation::STOP_SCAN, TransportError(TransportFailure::TIMEOUT, "no answer"));
    } else {
      fake_->fail_next(FakeOperation::STOP_SCAN, std::make_exception_ptr(std::runtime_error("the stack is gone")));
    }
    EXPECT_TRUE(scan(*fake_, on_clock([](const auto&) { return true; }, 1.0)).empty());
    EXPECT_EQ(fake_->devices()->listener_count(), listeners);
    // A transport failure on stopping is dropped silently, while another exception leaves one log
    // line. Neither reaches the caller, and the scan still returns its result.
    const std::vector<std::string> expected =
        transport_failure ? std::vector<std::string>{} : std::vector<std::string>{"could not stop the scan: the stack is gone"};
    EXPECT_EQ(log.texts(), expected);
  }
}

TEST_F(ScanTest, AStopRequestEndsTheScan) {
  std::stop_source stop;
  clock_.on_sleep([&](double) { stop.request_stop(); });
  auto options = on_clock({}, 10.0);
  options.stop = stop.get_token();
  // With no condition set and 10 s allowed, the request made during the first pause is what ends
  // the scan, hence exactly one sleep.
  EXPECT_EQ(reason_of([&] { scan(*fake_, options); }), "cancelled");
  EXPECT_EQ(clock_.sleep_count(), 1u);
  EXPECT_FALSE(fake_->is_scanning());
}

TEST(Discover, RefusesABadDurationBeforeOpeningAnyRadio) {
  // No QCoreApplication in this program: a radio that were opened would fail
  // with another reason.
  EXPECT_EQ(reason_of([] { discover({.seconds = std::int64_t{0}}); }), "bad_argument");
  // A bool is refused for its type: read as a number, true would pass as a valid 1 s.
  EXPECT_EQ(reason_of([] { discover({.seconds = true}); }), "bad_argument");
}

TEST(Discover, WithoutAQCoreApplicationThereIsNoRadio) {
  // No QCoreApplication in this program: the desktop radio has no event loop.
  const std::vector<std::pair<const char*, std::function<void()>>> calls{
      {"discover", [] { discover({.seconds = 0.05}); }},
      {"connect", [] { connect({.timeout = 0.05}); }},
  };
  for (const auto& [name, call] : calls) {
    try {
      call();
      ADD_FAILURE() << name << " raised nothing";
    } catch (const ConnectionError& e) {
      EXPECT_EQ(e.reason, "no_radio") << name << ": " << e.what();
      EXPECT_NE(e.message.find("needs a QCoreApplication"), std::string::npos) << name << ": " << e.what();
    }
  }
}

TEST(Discover, ListsRigsOnAGivenTransportAndLeavesItOpen) {
  forget_open_units();
  auto radio = std::make_shared<ScriptedRadio>(std::vector<ScriptedUnit>{
      {.id = "H", .model = &RIRE_VEDO_V3(), .adv = adv(HEAD_MAC, DdvSetup::PAN_TILT_AND_SLIDE, 7), .rssi = -40},
      {.id = "S", .model = &SLIDE_MODULE_V3(), .adv = adv(SLIDE_MAC, DdvSetup::GROUP_MEMBER, 7), .rssi = -45},
      {.id = "V", .model = &VISION_MODULE(), .adv = adv({0xC0, 3, 3, 3, 3, 3}, DdvSetup::NONE), .rssi = -60},
  });
  const auto seen = discover({.seconds = 0.05, .transport = radio});
  // Three units give two entries: the head and the slide, both advertised with 7, merge into one
  // rig under the head's address, and the Vision Module stands alone.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].mac, "A0:01:01:01:01:01");
  EXPECT_EQ(seen[0].modules, std::vector<std::string>{SLIDE_MODULE_V3().display_name()});
  EXPECT_FALSE(seen[1].recognised);  // the Vision Module
  EXPECT_FALSE(radio->is_disposed());
  EXPECT_FALSE(radio->is_scanning());
  // A second call on the same transport shows that the first left it usable, not merely
  // undisposed.
  EXPECT_EQ(discover({.seconds = 0.05, .transport = radio}).size(), 2u);
}

}  // namespace
}  // namespace daderuvid::connecting

/*
 * Drives connecting from search to open device over a scripted radio, with virtual units answering
 * and a clock whose pauses take no real time. A test fills radio_ through radio(), then goes
 * through open() or refused(), or calls connect_with directly when it needs its own clock or stop
 * source. The radio is handed over by a factory, so the connection owns it and the test can check
 * its disposal afterwards. The record of open units lives outside the fixture and is therefore
 * emptied before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "daderuvid/api/caller_warnings.h"
#include "tests/daderuvid/discovery/discovery_fixture.h"

namespace daderuvid::connecting {
namespace {

using namespace daderuvid::testing;

// Expected texts derive from these bytes: {0xA0, 1, 1, 1, 1, 1} reads A0:01:01:01:01:01 in
// messages and A00101010101 in open_macs().
const std::vector<std::uint8_t> HEAD_MAC{0xA0, 1, 1, 1, 1, 1};
const std::vector<std::uint8_t> HEAD2_MAC{0xA1, 1, 1, 1, 1, 2};
const std::vector<std::uint8_t> SLIDE_MAC{0xB0, 2, 2, 2, 2, 2};

// The first argument is what a search sees, the second what the status carries once connected.
// They are separate so that a test can make them disagree, for instance a head that advertises
// PAN_TILT but reports NONE. An empty second argument leaves the virtual unit's own layout in
// place.
ScriptedUnit head(DdvSetup advertises = DdvSetup::PAN_TILT, std::optional<DdvSetup> reports = DdvSetup::PAN_TILT,
                  std::vector<std::uint8_t> mac = HEAD_MAC, std::string id = "H", std::uint16_t group = 0) {
  return {.id = std::move(id), .model = &RIRE_VEDO_V3(), .adv = adv(std::move(mac), advertises, group), .rssi = -40,
          .answers = VirtualFamily::HEAD, .reports = reports};
}
// Whatever it advertises, the slide reports SLIDE_ONLY. Giving it the same nonzero group as a
// head, as with 7 below, makes the two one rig.
ScriptedUnit slide(DdvSetup advertises = DdvSetup::SLIDE_ONLY, std::uint16_t group = 0) {
  return {.id = "S", .model = &SLIDE_MODULE_V3(), .adv = adv(SLIDE_MAC, advertises, group), .rssi = -55,
          .answers = VirtualFamily::SLIDE_MODULE, .reports = DdvSetup::SLIDE_ONLY};
}

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_open_units();
    set_caller_warning_sink([this](const CallerWarning& w) {
      // The lock protects warnings_ in case a warning is delivered on a thread other than the
      // test's.
      std::lock_guard lock(mutex_);
      warnings_.push_back(w);
    });
  }
  void TearDown() override {
    // Devices are disconnected first, while the sink and the radio still exist. The sink is
    // removed next because it captured this, and a warning arriving after the fixture is gone
    // would write into freed memory.
    for (auto& d : devices_) d->disconnect();
    devices_.clear();
    set_caller_warning_sink({});
    forget_open_units();
  }

  // Replaces the previous radio, so later checks on radio_ concern the newest one only.
  std::shared_ptr<ScriptedRadio> radio(std::vector<ScriptedUnit> units) {
    radio_ = std::make_shared<ScriptedRadio>(std::move(units));
    return radio_;
  }
  // connect() owning the scripted radio, on a clock whose pauses pass at once.
  std::shared_ptr<Device> open(ConnectOptions options) {
    if (!options.config) options.config = fast_config();
    // Captured by value so the factory hands out the radio of this call even if radio_ is replaced
    // later.
    auto made = radio_;
    auto device = connect_with(options, std::source_location::current(),
                               {.clock = clock_.timebase(), .make_radio = [this, made] {
                                  // Counts factory calls, which lets a test tell a refusal made
                                  // before a radio was needed from one made after.
                                  ++radios_made_;
                                  return std::static_pointer_cast<Transport>(made);
                                }});
    // Reached only on success: when connect_with throws, devices_ stays as it was and TearDown has
    // nothing extra to close.
    devices_.push_back(device);
    return device;
  }
  // Gives back the public reason, or an empty string if the connection unexpectedly succeeded, so
  // a comparison with a reason fails in that case.
  std::string refused(ConnectOptions options, std::string* message = nullptr) {
    return reason_of([&] { open(std::move(options)); }, message);
  }
  // Nothing left open: the owned radio is disposed and no link is connected.
  void expect_nothing_open() {
    EXPECT_TRUE(radio_->is_disposed());
    // Counts links that are still connected, so one that was opened and closed again passes. Tests
    // that must prove no connection was even attempted also check that links() is empty.
    EXPECT_EQ(radio_->open_links(), 0u);
    EXPECT_TRUE(open_devices().empty());
  }
  std::vector<CallerWarning> warnings() const {
    std::lock_guard lock(mutex_);
    return warnings_;
  }

  VirtualClock clock_;
  std::shared_ptr<ScriptedRadio> radio_;
  std::vector<std::shared_ptr<Device>> devices_;
  int radios_made_ = 0;
  mutable std::mutex mutex_;
  std::vector<CallerWarning> warnings_;
};

TEST_F(ConnectTest, ALoneHeadConnectsRegisteredAndOwningTheRadio) {
  radio({head()});
  auto device = open({.name = std::string("rirevedo-v3")});
  ASSERT_TRUE(device->is_connected());
  EXPECT_EQ(device->info().mac, "A0:01:01:01:01:01");
  ASSERT_EQ(open_devices().size(), 1u);
  EXPECT_EQ(open_devices()[0].get(), device.get());
  EXPECT_EQ(open_macs(), std::set<std::string>{"A00101010101"});
  EXPECT_FALSE(radio_->is_disposed());

  // Refused before any radio is opened: by address in another form, and by name.
  std::string message;
  EXPECT_EQ(refused({.mac = std::string("a0-01-01-01-01-01")}, &message), "already_connected");
  EXPECT_EQ(radios_made_, 1);
  // The hint about passing mac= belongs to selection by name only; whoever gave an address has
  // already said which unit is meant.
  EXPECT_EQ(message.find("To reach another unit"), std::string::npos);
  EXPECT_EQ(refused({.name = std::string("RireVEDO V3")}, &message), "already_connected");
  EXPECT_TRUE(message.ends_with(" To reach another unit of the same name, pass its mac=.")) << message;
  refuse_if_already_open(std::string("RireVEDO V3"), std::string("A1:01:01:01:01:02"));  // another unit: fine

  device->disconnect();
  EXPECT_TRUE(radio_->is_disposed());  // the device owned it
  EXPECT_TRUE(open_devices().empty());  // the entry stays but no longer counts
  EXPECT_TRUE(open_macs().empty());
}

// Ownership follows the source of the radio: one passed in as transport stays the caller's, so the
// factory is not called and disconnecting leaves the radio usable.
TEST_F(ConnectTest, AGivenTransportIsNeverDisposed) {
  radio({head()});
  auto device = open({.transport = radio_});
  EXPECT_EQ(radios_made_, 0);
  device->disconnect();
  EXPECT_FALSE(radio_->is_disposed());
}

TEST_F(ConnectTest, AllowNarrowingWarnsTheCallerOnce) {
  radio({head()});
  open({.allow_narrowing = true});
  std::vector<CallerWarning> deprecations, notices;
  // The conditional yields a reference to one of the two vectors, so each warning lands in exactly
  // one; whatever is not a deprecation counts as a notice.
  for (const auto& w : warnings()) (w.category == WarningCategory::DEPRECATION ? deprecations : notices).push_back(w);
  ASSERT_EQ(deprecations.size(), 1u);
  EXPECT_TRUE(deprecations[0].text.starts_with("allow_narrowing has no effect")) << deprecations[0].text;
  // The source location is taken inside open(), so the warning points at this file, where the call
  // was made, and not into the library.
  EXPECT_NE(deprecations[0].file.find("connect_test.cpp"), std::string::npos);
  // The virtual head's status carries no accelerometer: the firmware notice follows.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, RIRE_VEDO_V3().display_name() + " (firmware 0.116) does not report the accelerometer "
                             "(accel_x_ms2, accel_y_ms2, accel_z_ms2): those readings stay None. Update its firmware "
                             "to the latest with the daderuvid application; the firmware released in October 2026 "
                             "and later reports them.");
}

// A fitted focus motor that has not learned the lens ends is announced once,
// before the firmware notice; once the lens ends are known nothing is said.
TEST_F(ConnectTest, AFocusMotorWithoutItsLensEndsIsAnnounced) {
  for (const bool learned : {false, true}) {
    SCOPED_TRACE(learned ? "lens ends learned" : "lens ends not learned");
    ScriptedUnit unit = head();
    // The flag is captured by value because the function is stored in the unit and runs later,
    // when the radio makes the connection.
    unit.prepare = [learned](VirtualModel& m) {
      m.focus_motor = true;
      m.lens_ends_learned = learned;
    };
    radio({unit});
    {
      std::lock_guard lock(mutex_);
      // warnings_ collects over the whole test, so without clearing it the second round would
      // count the notices of the first.
      warnings_.clear();
    }
    auto device = open({});
    std::vector<std::string> notices;
    for (const auto& w : warnings()) {
      if (w.category != WarningCategory::DEPRECATION) notices.push_back(w.text);
    }
    // The accelerometer notice comes in both rounds, hence 1 when the ends are known and 2 when
    // they are not.
    ASSERT_EQ(notices.size(), learned ? 1u : 2u);
    if (!learned) {
      EXPECT_EQ(notices[0], RIRE_VEDO_V3().display_name() +
                                " has a focus motor fitted: call device.focus.setup() before storing or recalling a "
                                "pose. Until the device has learned the lens ends, those calls raise "
                                "CommandError(needs_focus_setup), because a stored pose includes the focus position. "
                                "setup() turns the lens only the first time after the unit is switched on.");
    }
    // Both rounds use the same address, so the first device has to be closed or its unit would
    // still count as open in the second round.
    device->disconnect();
    forget_open_units();
  }
}

TEST_F(ConnectTest, ALoneHeadWithoutALayoutIsSetUpAsARigOfItsOwn) {
  // The advertisement claims PAN_TILT while the status says NONE, so the need for a layout shows
  // only after connecting.
  radio({head(DdvSetup::PAN_TILT, DdvSetup::NONE)});
  auto device = open({.mac = std::string("A0:01:01:01:01:01")});
  EXPECT_TRUE(device->is_connected());
  // at(0) throws if no connection ever reached a virtual unit, so the line also proves that the
  // head was contacted.
  EXPECT_GT(radio_->virtual_units().at(0)->received().size(), 4u);
}

TEST_F(ConnectTest, TwoUnitsAndNoNameIsAmbiguous) {
  // The second head needs its own id as well as its own address: the scripted radio picks the
  // answering unit by id, and a shared id would put two virtual units behind one link.
  radio({head(), head(DdvSetup::PAN_TILT, DdvSetup::PAN_TILT, HEAD2_MAC, "H2")});
  std::string message;
  EXPECT_EQ(refused({}, &message), "ambiguous");
  EXPECT_TRUE(message.starts_with("more than one unit matches; say which with name= or mac=: ")) << message;
  EXPECT_NE(message.find("A0:01:01:01:01:01"), std::string::npos);
  EXPECT_NE(message.find("A1:01:01:01:01:02"), std::string::npos);
  expect_nothing_open();
  EXPECT_TRUE(radio_->fake().links().empty());
}

TEST_F(ConnectTest, NothingInRangeIsNotFound) {
  radio({});
  std::string message;
  EXPECT_EQ(refused({.timeout = 1.0}, &message), "not_found");
  EXPECT_EQ(message,
            "a unit was not seen in 1.0 s. Seen: nothing. Is it powered, in range, and not connected to something "
            "else? A unit stops advertising while connected.");
  expect_nothing_open();
}

TEST_F(ConnectTest, TheAddressOfAModuleIsTurnedToItsHead) {
  // Head and slide share group 7, and the head's layout includes a slide, so the search sees one
  // rig. Asking for the slide's address must then lead to advice about the head, not to a
  // connection.
  radio({head(DdvSetup::PAN_TILT_AND_SLIDE, DdvSetup::PAN_TILT_AND_SLIDE, HEAD_MAC, "H", 7),
         slide(DdvSetup::GROUP_MEMBER, 7)});
  std::string message;
  EXPECT_EQ(refused({.mac = std::string("b0:02:02:02:02:02")}, &message), "not_found");
  const std::string h = RIRE_VEDO_V3().display_name();
  EXPECT_EQ(message, SLIDE_MODULE_V3().display_name() + " (B0:02:02:02:02:02) is a module of " + h +
                         " (A0:01:01:01:01:01) in the pan_tilt_and_slide layout and is driven through it: connect to " +
                         h + " instead. To use the module on its own, power the units off and on; the layout does not "
                             "survive a restart.");
  expect_nothing_open();
  EXPECT_TRUE(radio_->fake().links().empty());
}

TEST_F(ConnectTest, AFirmwareErrorIsRefusedBeforeConnecting) {
  // Only the advertised layout is the error; the status would still report PAN_TILT. The refusal
  // therefore has to come from the advertisement, which the empty list of links confirms.
  radio({head(DdvSetup::FIRMWARE_ERROR)});
  std::string message;
  EXPECT_EQ(refused({}, &message), "wrong_device");
  // Version 0.116 comes from the advertisement as well, which adv() fills with major 0 and minor
  // 116.
  EXPECT_EQ(message, RIRE_VEDO_V3().display_name() +
                         " (A0:01:01:01:01:01) reports a firmware error: its main firmware is not running (version "
                         "0.116). Update its firmware with the daderuvid application, then switch it off and on.");
  expect_nothing_open();
  EXPECT_TRUE(radio_->fake().links().empty());
}

TEST_F(ConnectTest, AHeadAlreadyDrivingAnotherLayoutIsNotReformed) {
  // The two units keep group 0, so the slide is not part of the head's rig and comes in only
  // through with_modules, where it clashes with the dolly layout that the head already drives.
  radio({head(DdvSetup::PAN_TILT_AND_DOLLY, DdvSetup::PAN_TILT_AND_DOLLY), slide()});
  std::string message;
  EXPECT_EQ(refused({.mac = std::string("A0:01:01:01:01:01"),
                     .with_modules = ModuleArg{std::vector<std::string>{"B0:02:02:02:02:02"}}},
                    &message),
            "layout_refused");
  EXPECT_TRUE(message.starts_with(RIRE_VEDO_V3().display_name() +
                                  " is already driving pan_tilt_and_dolly and a connected unit cannot be re-formed: "
                                  "the " + SLIDE_MODULE_V3().display_name() + " named in with_modules was not joined."))
      << message;
  expect_nothing_open();
}

TEST_F(ConnectTest, AReplyOfTheWrongKindIsAWrongDevice) {
  auto unit = head();
  // Each command is answered with the first eight cells of a real status, closed with a valid
  // checksum. The refusal must therefore come from the contents, not from a damaged frame.
  unit.garbled = true;
  radio({unit});
  std::string message;
  const std::string reason = refused({}, &message);
  EXPECT_EQ(reason, "wrong_device") << message;
  expect_nothing_open();
}

TEST_F(ConnectTest, AFormedRigWhoseModulesStaySilentConnectsWithAWarning) {
  // Only the unit being connected to gets a virtual counterpart, so nothing answers for the slide.
  // That is tolerated here because the rig was already formed when it was found.
  radio({head(DdvSetup::PAN_TILT_AND_SLIDE, DdvSetup::PAN_TILT_AND_SLIDE, HEAD_MAC, "H", 7),
         slide(DdvSetup::GROUP_MEMBER, 7)});
  auto device = open({.mac = std::string("A0:01:01:01:01:01")});
  EXPECT_TRUE(device->is_connected());
  EXPECT_EQ(device->info().modules, std::vector<std::string>{SLIDE_MODULE_V3().display_name()});
  // The module is now held: its address is refused, and scans leave it out.
  std::string message;
  // The reason is not_found, not already_connected, because the address belongs to a module held
  // by an open device and not to the device itself.
  EXPECT_EQ(refused({.mac = std::string("B0:02:02:02:02:02")}, &message), "not_found");
  EXPECT_TRUE(message.find("which this program has open") != std::string::npos) << message;
  EXPECT_TRUE(open_macs().contains("B00202020202"));
}

TEST_F(ConnectTest, ARigThatTheConnectFormsMustAnswer) {
  // The slide is as silent as in the previous test, but here both units stand alone and
  // with_modules asks the connection to form the rig. Without the module's answer the layout
  // cannot be confirmed, so the connection is refused and the link to the head closed.
  radio({head(), slide()});
  std::string message;
  EXPECT_EQ(refused({.mac = std::string("A0:01:01:01:01:01"),
                     .with_modules = ModuleArg{std::vector<std::string>{"B0:02:02:02:02:02"}}},
                    &message),
            "layout_refused");
  expect_nothing_open();
}

TEST_F(ConnectTest, AStopRequestEndsTheSearch) {
  radio({});
  // The stop comes while the search pauses between two looks at what was heard.
  std::stop_source stop;
  clock_.on_sleep([&](double) { stop.request_stop(); });
  const std::string reason = reason_of([&] {
    connect_with({.timeout = 600.0, .stop = stop.get_token()}, std::source_location::current(),
                 {.clock = clock_.timebase(),
                  .make_radio = [this] { return std::static_pointer_cast<Transport>(radio_); }});
  });
  EXPECT_EQ(reason, "cancelled");
  // With a limit of 600 seconds the search would pause many times; a single pause shows that the
  // stop was noticed right after the first one.
  EXPECT_EQ(clock_.sleep_count(), 1u);
  expect_nothing_open();
}

TEST_F(ConnectTest, AStopRequestEndsTheConnectionAttempts) {
  radio({head()});
  // The three queued failures match the three attempts allowed. Without the stop all of them would
  // be used up and the reason would be timed_out, so cancelled proves the early end.
  for (int i = 0; i < 3; ++i) {
    radio_->fake().fail_next(FakeOperation::CONNECT, TransportError(TransportFailure::CONNECTION_FAILED, "refused"));
  }
  SessionConfig config = fast_config();
  config.connect_attempts = 3;
  // This length serves as a marker: the sleep function below recognises the back-off by comparing
  // with it exactly, and the count at the end looks for the same value.
  config.connect_backoff = 0.77;
  // A pause of the connection back-off asks the caller's stop source
  // to stop instead of waiting.
  std::stop_source stop;
  const VirtualClock inner;
  const auto clock = std::make_shared<const Timebase>(Timebase::Options{
      .now = [inner] { return inner.now(); },
      .sleep = [inner, stop, backoff = config.connect_backoff](double seconds) mutable {
        if (seconds == backoff) stop.request_stop();
        inner.sleep(seconds);
      }});
  const std::string reason = reason_of([&] {
    connect_with({.config = config, .stop = stop.get_token()}, std::source_location::current(),
                 {.clock = clock, .make_radio = [this] { return std::static_pointer_cast<Transport>(radio_); }});
  });
  EXPECT_EQ(reason, "cancelled");
  const auto sleeps = inner.sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 0.77), 1);  // the second attempt was never made
  expect_nothing_open();
}

TEST_F(ConnectTest, TheSessionWaitsForRepliesThroughTheGivenClock) {
  // A clock that records each reply wait; a unit that never answers gives up
  // at once, without waiting for real.
  const auto recording = [this](std::vector<double>& asked, bool answers) {
    return std::make_shared<const Timebase>(Timebase::Options{
        .now = [c = clock_] { return c.now(); },
        .sleep = [c = clock_](double seconds) { c.sleep(seconds); },
        .wait = [&asked, answers](double seconds, const BlockFn& block) {
          asked.push_back(seconds);
          return answers && block(seconds);
        }});
  };
  const auto connect_on = [this](const TimebaseRef& clock) {
    return connect_with(
        {.config = fast_config()}, std::source_location::current(),
        {.clock = clock, .make_radio = [this] { return std::static_pointer_cast<Transport>(radio_); }});
  };

  radio({head()});
  std::vector<double> answered;
  const auto device = connect_on(recording(answered, true));
  devices_.push_back(device);
  EXPECT_FALSE(answered.empty());  // the connect's own exchanges
  const std::size_t after_connect = answered.size();
  device->refresh();  // and a call once connected
  EXPECT_GT(answered.size(), after_connect);
  device->disconnect();
  // The device's clock writes into the local vector answered. Were the device left for TearDown,
  // which runs after the vector is destroyed, a reply wait there would write through a dangling
  // reference.
  devices_.clear();

  // A new radio is needed because the first device owned the old one and disposed of it on
  // disconnecting.
  radio({head()});
  std::vector<double> unanswered;
  EXPECT_NE(reason_of([&] { connect_on(recording(unanswered, false)); }), "");
  EXPECT_FALSE(unanswered.empty());
  expect_nothing_open();
}

TEST_F(ConnectTest, EveryAttemptRefusedIsATimeOutNamingTheUnit) {
  radio({head()});
  // As many failures are queued as attempts are allowed; with one fewer, the last attempt would
  // succeed.
  for (int i = 0; i < 2; ++i) {
    radio_->fake().fail_next(FakeOperation::CONNECT, TransportError(TransportFailure::CONNECTION_FAILED, "refused"));
  }
  SessionConfig config = fast_config();
  config.connect_attempts = 2;
  std::string message;
  EXPECT_EQ(refused({.config = config}, &message), "timed_out");
  EXPECT_TRUE(message.starts_with(RIRE_VEDO_V3().display_name() +
                                  " (A0:01:01:01:01:01) was found but did not accept the connection: "))
      << message;
  expect_nothing_open();
}

}  // namespace
}  // namespace daderuvid::connecting

// The Device on virtual units: layout axes, drive dispatch, dolly drive, motor
// power, refresh, position polling, readings and disconnecting.

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "tests/daderuvid/facade/facade_fixture.h"
#include "tests/support/case_names.h"

namespace daderuvid::testing {
namespace {

using Names = std::vector<std::string>;
using Axes = std::vector<RigAxis>;

// ---------------------------------------------------------------- layout axes

struct AxesCase {
  const char* label;
  UnitSpec unit;
  bool status;  // whether a status has been decoded before asking
  Axes expected;
};

class AxesTest : public DeviceTest, public ::testing::WithParamInterface<AxesCase> {};

TEST_P(AxesTest, FollowTheLayoutElseWhatTheCatalogueLayoutsShare) {
  const AxesCase& c = GetParam();
  open_unit(c.unit);
  if (c.status) session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::drivable(*dev_), c.expected) << c.label;
}

const DaderuvidDeviceModel* const V3 = &RIRE_VEDO_V3();

INSTANTIATE_TEST_SUITE_P(
    Layouts, AxesTest,
    ::testing::Values(
        AxesCase{"head with slide", {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_AND_SLIDE}, true,
                 {RigAxis::PAN, RigAxis::TILT, RigAxis::SLIDE}},
        AxesCase{"head alone, although it offers five axes", {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT}, true,
                 {RigAxis::PAN, RigAxis::TILT}},
        AxesCase{"an empty row is an answer", {V3, VirtualFamily::HEAD, DdvSetup::DOLLY_ONLY}, true, {}},
        AxesCase{"NONE: the intersection of the catalogue rows", {V3, VirtualFamily::HEAD, DdvSetup::NONE}, true,
                 {RigAxis::PAN, RigAxis::TILT}},
        AxesCase{"no status: likewise", {V3, VirtualFamily::HEAD}, false, {RigAxis::PAN, RigAxis::TILT}},
        AxesCase{"BOOTING_UP has no row", {V3, VirtualFamily::HEAD, DdvSetup::BOOTING_UP}, true,
                 {RigAxis::PAN, RigAxis::TILT}},
        AxesCase{"pan-only catalogue", {&DED_IRI(), VirtualFamily::HEAD, DdvSetup::NONE}, true, {RigAxis::PAN}},
        AxesCase{"pan or tilt by the advertisement: tilted",
                 {&ZUDA_REZ(), VirtualFamily::HEAD, DdvSetup::NONE, DdvSetup::PAN_TILT, true}, true, {RigAxis::TILT}},
        AxesCase{"pan or tilt by the advertisement: upright",
                 {&ZUDA_REZ(), VirtualFamily::HEAD, DdvSetup::NONE, DdvSetup::PAN_TILT, false}, false,
                 {RigAxis::PAN}},
        AxesCase{"a jib never offers pan and tilt",
                 {&VEV_ADA_V3(), VirtualFamily::JIB, DdvSetup::PAN_TILT_AND_JIB_DARUVUZ}, true,
                 {RigAxis::JIB_PAN, RigAxis::JIB_TILT}},
        AxesCase{"disjoint catalogue rows: their union", {&VEV_ADA(), VirtualFamily::JIB, DdvSetup::NONE}, true,
                 {RigAxis::SLIDE, RigAxis::JIB_PAN, RigAxis::JIB_TILT}},
        AxesCase{"slide module", {&SLIDE_MODULE_V3(), VirtualFamily::SLIDE_MODULE}, true, {RigAxis::SLIDE}},
        AxesCase{"tripod", {&DORIRO_Z(), VirtualFamily::TRIPOD}, true, {}},
        AxesCase{"focus motor", {&DORAZ_OVIR_PRO(), VirtualFamily::FOCUS_MOTOR}, true, {}}),
    testsupport::named_by([](const AxesCase& c) { return c.label; }));

TEST_F(DeviceTest, TheLayoutOfAOneLayoutModelStandsInForNONEOrNoReport) {
  open_unit({.model = &SLIDE_MODULE_V3(), .family = VirtualFamily::SLIDE_MODULE, .reports = DdvSetup::NONE});
  EXPECT_EQ(DeviceTestPeer::layout(*dev_), DdvSetup::SLIDE_ONLY);  // nothing reported yet
  session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::layout(*dev_), DdvSetup::SLIDE_ONLY);  // NONE reported
  EXPECT_EQ(dev_->text(), "Device(Raved Adezaz V3, slideModule, SLIDE_ONLY)");
}

TEST_F(DeviceTest, AModelWithSeveralLayoutsKeepsWhatTheUnitReports) {
  open_head(DdvSetup::NONE);
  EXPECT_EQ(DeviceTestPeer::layout(*dev_), std::nullopt);
  EXPECT_EQ(dev_->text(), "Device(RireVEDO V3, headModule)");
  session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::layout(*dev_), DdvSetup::NONE);
  EXPECT_EQ(dev_->text(), "Device(RireVEDO V3, headModule, NONE)");
}

TEST_F(DeviceTest, AnIgnoredAxisWarnsOncePerKeyAndAZeroNeverWarns) {
  LogCapture log;
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  const auto warnings_now = [&] {
    std::vector<std::string> out;
    for (const auto& [level, text] : log.entries()) {
      if (level == DaderuvidLogLevel::WARNING) out.push_back(text);
    }
    return out;
  };
  EXPECT_EQ(DeviceTestPeer::ignored(*dev_, "slide", 0.0), 0.0);
  EXPECT_TRUE(warnings_now().empty());
  EXPECT_EQ(DeviceTestPeer::ignored(*dev_, "slide", 0.3), 0.0);
  EXPECT_EQ(DeviceTestPeer::ignored(*dev_, "slide", -0.7), 0.0);
  EXPECT_EQ(DeviceTestPeer::ignored(*dev_, "linear", -0.5), 0.0);
  EXPECT_EQ(warnings_now(),
            (std::vector<std::string>{
                "joystick(slide=...) was ignored: the pan_tilt layout of RireVEDO V3 has no slide axis (its axes: "
                "pan, tilt)",
                "joystick(linear=...) was ignored: the pan_tilt layout of RireVEDO V3 has no linear axis (its axes: "
                "pan, tilt)"}));
}

TEST_F(DeviceTest, ALayoutThatFellApartSinceConnectingIsNoted) {
  open_head(DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(DeviceTestPeer::layout_dissolved(*dev_), std::nullopt);  // no identity read yet
  session_->refresh_status();
  EXPECT_EQ(dev_->info().layout, DdvSetup::PAN_TILT_AND_SLIDE);
  EXPECT_EQ(DeviceTestPeer::layout_dissolved(*dev_), std::nullopt);
  unit_->update_model([](VirtualModel& m) { m.setup = DdvSetup::PAN_TILT; });
  session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::layout_dissolved(*dev_),
            "the layout changed from pan_tilt_and_slide to pan_tilt since connecting. A module of the layout was "
            "switched off: the device dissolved the layout and deleted its stored poses. Switch the module on and "
            "connect again with with_modules");
  // The identity stays as connected until the modules are recorded again.
  EXPECT_EQ(dev_->info().layout, DdvSetup::PAN_TILT_AND_SLIDE);
  dev_->set_modules({});
  EXPECT_EQ(dev_->info().layout, DdvSetup::PAN_TILT);
  EXPECT_EQ(DeviceTestPeer::layout_dissolved(*dev_), std::nullopt);
}

TEST_F(DeviceTest, ASingleModuleLayoutGivesNoNoteWhenItChanges) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  (void)dev_->info();
  unit_->update_model([](VirtualModel& m) { m.setup = DdvSetup::PAN_TILT_AND_SLIDE; });
  session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::layout_dissolved(*dev_), std::nullopt);
}

// ---------------------------------------------------------------- drive dispatch

class DriveTest : public DeviceTest {
 protected:
  void SetUp() override {
    name("pan_tilt(0.5,0)", [&] { return session_->commands().manual_pan_tilt(0.5, 0); });
    name("slide(0.2)", [&] { return session_->commands().manual_slide(0.2); });
    name("pan_tilt(1,0)", [&] { return session_->commands().manual_pan_tilt(1.0, 0); });
  }
};

TEST_F(DriveTest, EachCallZeroesTheGroupsItReleasedThenDrivesTheMovingOnes) {
  open_head(DdvSetup::PAN_TILT_AND_SLIDE);
  session_->refresh_status();
  std::size_t from = mark();
  dev_->move.joystick({.pan = 0.5});
  EXPECT_EQ(frames(from, false), (Names{"pan_tilt(0.5,0)"}));
  EXPECT_EQ(DeviceTestPeer::held(*dev_), (Names{"pan_tilt"}));
  EXPECT_TRUE(session_->is_manual_control_active());

  from = mark();
  dev_->move.joystick({.slide = 0.2});
  EXPECT_EQ(frames(from, false), (Names{"pan_tilt(0,0)", "slide(0.2)"}));
  EXPECT_EQ(DeviceTestPeer::held(*dev_), (Names{"slide"}));

  from = mark();
  dev_->move.joystick();
  EXPECT_EQ(frames(from, false), (Names{"slide(0)", "abort"}));
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  EXPECT_FALSE(session_->is_manual_control_active());

  // Nothing at all, reads included: the reads the drives above asked for are done.
  ASSERT_TRUE(SessionTestPeer::stop_drive_reader(*session_));
  from = mark();
  dev_->move.joystick();
  EXPECT_EQ(frames(from), Names{});
}

TEST_F(DriveTest, AnAxisTheLayoutLacksIsDroppedAndTheCallActsAsAllZero) {
  LogCapture log;
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  const std::size_t from = mark();
  dev_->move.joystick({.slide = 0.5});
  dev_->move.joystick({.linear = 0.3});
  EXPECT_TRUE(frames(from).empty());
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  std::size_t warnings = 0;
  for (const auto& [level, text] : log.entries()) warnings += level == DaderuvidLogLevel::WARNING ? 1 : 0;
  EXPECT_EQ(warnings, 2u);
}

TEST_F(DriveTest, AnOutOfRangeSpeedIsHeldByTheBuilderNotRefused) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  const std::size_t from = mark();
  dev_->move.joystick({.pan = 1.5});
  EXPECT_EQ(frames(from, false), (Names{"pan_tilt(1,0)"}));
}

TEST_F(DriveTest, ANonFiniteSpeedIsRefusedBeforeTheGimbalGateAndBeforeSending) {
  open_unit({.model = &GIMBAL_MODULE_V1(), .family = VirtualFamily::HEAD, .reports = DdvSetup::PAN_TILT});
  unit_->update_model([](VirtualModel& m) { m.head_flags = 0x20 | 0x40; });  // answering, locked
  session_->refresh_status();
  const std::size_t from = mark();
  const auto e = error_of<CommandError>([&] { dev_->move.joystick({.pan = std::nan("")}); });
  EXPECT_EQ(e.reason, "bad_argument");
  EXPECT_EQ(e.message,
            "pan must be a finite number, got nan. A non-finite value would drive the axis at full speed (drive)");
  const auto inf = error_of<CommandError>(
      [&] { dev_->move.joystick({.angular = -std::numeric_limits<double>::infinity()}); });
  EXPECT_EQ(inf.message,
            "angular must be a finite number, got -inf. A non-finite value would drive the axis at full speed "
            "(drive)");
  EXPECT_TRUE(frames(from).empty());
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
}

TEST_F(DriveTest, TheGimbalGateStopsPanAndTiltOnly) {
  open_unit({.model = &GIMBAL_MODULE_V1(), .family = VirtualFamily::HEAD, .reports = DdvSetup::PAN_TILT_AND_SLIDE});
  unit_->update_model([](VirtualModel& m) { m.head_flags = 0x20 | 0x40; });
  session_->refresh_status();
  const std::size_t from = mark();
  const auto locked = error_of<CommandError>([&] { dev_->move.joystick({.tilt = 0.3}); });
  EXPECT_EQ(locked.reason, "gimbal_locked");
  EXPECT_EQ(locked.message, "move.joystick: the gimbal is locked. Call device.gimbal.unlock() first.");
  EXPECT_TRUE(frames(from).empty());
  dev_->move.joystick({.slide = 0.2});
  EXPECT_EQ(frames(from, false), (Names{"slide(0.2)"}));
  dev_->move.stop(0.0);

  // Not answering and locked at once: not answering is reported.
  unit_->update_model([](VirtualModel& m) { m.head_flags = 0x40; });
  session_->refresh_status();
  EXPECT_EQ(error_of<CommandError>([&] { dev_->move.joystick({.pan = 0.1}); }).reason, "gimbal_not_connected");
  unit_->update_model([](VirtualModel& m) { m.head_flags = 0x20; });
  session_->refresh_status();
  EXPECT_NO_THROW(dev_->move.joystick({.pan = 0.1}));
}

TEST_F(DriveTest, AModelWithoutManualDriveIsRefused) {
  open_unit({.model = &DORAZ_OVIR_PRO(), .family = VirtualFamily::FOCUS_MOTOR});
  const auto e = error_of<NotSupported>([&] { dev_->move.joystick({.slide = 0.2}); });
  EXPECT_EQ(e.reason, "unsupported");
  EXPECT_EQ(e.message, "Vaziz Azed Uvuved does not support drive (manualDrive missing) (drive)");
}

TEST_F(DriveTest, AnAllZeroCallAfterTheLinkDroppedIsNotConnectedAndOnAClosedDeviceClosed) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  dev_->move.joystick({.pan = 0.2});
  link_->drop_connection();
  ASSERT_TRUE(eventually([&] { return !session_->is_connected(); }));
  const auto dropped = error_of<CommandError>([&] { dev_->move.joystick(); });
  EXPECT_EQ(dropped.reason, "not_connected");
  EXPECT_EQ(dropped.message, "RireVEDO V3 is not connected (drive)");
  EXPECT_TRUE(DeviceTestPeer::held(*dev_).empty());
  EXPECT_FALSE(session_->is_manual_control_active());
  dev_->disconnect();
  EXPECT_EQ(error_of<CommandError>([&] { dev_->move.joystick(); }).reason, "closed");
}

// ---------------------------------------------------------------- dolly drive and motor power

TEST_F(DeviceTest, ADollyOnItsOwnWithoutAPathDrivesFreelyAfterPoweringItsMotorsOnce) {
  open_unit({.model = &DUZAZ_IZ(), .family = VirtualFamily::DOLLY, .advertises = DdvSetup::DOLLY_ONLY});
  unit_->update_model([](VirtualModel& m) { m.power_mode_enabled = true; });
  name("free(0.5,-0.2)", [&] { return session_->commands().manual_free_move({.linear = 0.5, .angular = -0.2}); });
  const std::size_t from = mark();
  dev_->move.joystick({.linear = 0.5, .angular = -0.2});
  Names expected{"power_on"};
  if (session_->supports_live_mode()) expected.push_back("live_on");
  expected.insert(expected.end(), {"status", "free(0.5,-0.2)"});
  // The status request of the power-up is the first one: no general status had arrived.
  EXPECT_EQ(frames(from, false), expected);
  EXPECT_TRUE(DeviceTestPeer::motors_powered(*dev_));

  const std::size_t again = mark();
  dev_->move.joystick({.linear = 0.5, .angular = -0.2});
  EXPECT_EQ(frames(again, false), (Names{"free(0.5,-0.2)"}));
}

TEST_F(DeviceTest, ADollyThatNeverReportsPowerCostsTheSpinUpOnceAndGoesOn) {
  open_unit({.model = &DUZAZ_IZ(), .family = VirtualFamily::DOLLY, .advertises = DdvSetup::DOLLY_ONLY});
  const double before = clock_.now();
  DeviceTestPeer::ensure_motors_powered(*dev_);
  EXPECT_GE(clock_.now() - before, Device::MOTOR_SPINUP);
  const std::size_t polls = count_named("status");
  EXPECT_GE(polls, 19u);
  EXPECT_LE(polls, 21u);
  EXPECT_TRUE(DeviceTestPeer::motors_powered(*dev_));
  const std::size_t from = mark();
  DeviceTestPeer::ensure_motors_powered(*dev_);
  EXPECT_TRUE(frames(from).empty());
}

TEST_F(DeviceTest, MotorPowerOnAnyOtherUnitSendsNothing) {
  open_head(DdvSetup::PAN_TILT_AND_DOLLY);
  const std::size_t from = mark();
  DeviceTestPeer::ensure_motors_powered(*dev_);
  EXPECT_TRUE(frames(from).empty());
  EXPECT_TRUE(DeviceTestPeer::motors_powered(*dev_));
}

TEST_F(DeviceTest, AHeadsDollyWithoutAPathIsRefused) {
  open_head(DdvSetup::PAN_TILT_AND_DOLLY);
  session_->refresh_status();
  ASSERT_TRUE(DeviceTestPeer::rig_has_dolly(*dev_));
  const std::size_t from = mark();
  const auto e = error_of<NotSupported>([&] { dev_->move.joystick({.linear = 0.4}); });
  EXPECT_EQ(e.reason, "unsupported");
  EXPECT_EQ(e.message,
            "the dolly in this layout has no path and cannot be driven. Make one with device.path.make_line(), "
            "make_arc() or make_instant(); the dolly then moves along it (drive)");
  EXPECT_TRUE(frames(from, false).empty());
  // The stop's zero of the held dolly meets the same refusal and swallows it.
  EXPECT_NO_THROW(dev_->move.stop(0.0));
}

struct DollyPathCase {
  const char* label;
  UnitSpec unit;
  std::function<void(VirtualModel&)> path;
  JoystickSpeeds speeds;
  std::function<DaderuvidCommand(const CommandSet&)> sent;  // none: refused
  const char* refusal;                                      // the public message when refused
};

class DollyPathTest : public DeviceTest, public ::testing::WithParamInterface<DollyPathCase> {};

TEST_P(DollyPathTest, ThePathDecidesBetweenFreeMoveMoveAlongAndRefusal) {
  const DollyPathCase& c = GetParam();
  LogCapture log;
  open_unit(c.unit);
  unit_->update_model([&](VirtualModel& m) {
    m.power_mode_enabled = true;
    c.path(m);
  });
  session_->refresh_status();
  DeviceTestPeer::ensure_motors_powered(*dev_);
  if (c.sent) name("sent", [&] { return c.sent(session_->commands()); });
  const std::size_t from = mark();
  if (c.sent) {
    dev_->move.joystick(c.speeds);
    EXPECT_EQ(frames(from, false), (Names{"sent"})) << c.label;
  } else {
    try {
      dev_->move.joystick(c.speeds);
      ADD_FAILURE() << c.label << ": not refused";
    } catch (const Error& e) {
      EXPECT_EQ(e.message, c.refusal) << c.label;
    }
    EXPECT_TRUE(frames(from, false).empty()) << c.label;
    EXPECT_NO_THROW(dev_->move.stop(0.0));  // the stop swallows the same refusal
  }
}

const UnitSpec DOLLY_ALONE{&DUZAZ_IZ(), VirtualFamily::DOLLY, {}, DdvSetup::DOLLY_ONLY};

INSTANTIATE_TEST_SUITE_P(
    Paths, DollyPathTest,
    ::testing::Values(
        DollyPathCase{"a dolly on a line drives along it", DOLLY_ALONE,
                      [](VirtualModel& m) {
                        m.path_type = 0;
                        m.path_valid = true;
                      },
                      {.linear = 0.4, .angular = -0.2},
                      [](const CommandSet& c) { return c.manual_slide(0.4); }, ""},
        DollyPathCase{"an instant path drives freely",
                      {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_AND_DOLLY},
                      [](VirtualModel& m) { m.path_type = 5; },
                      {.linear = 0.3, .angular = 0.1},
                      [](const CommandSet& c) { return c.manual_free_move({.linear = 0.3, .angular = 0.1}); }, ""},
        DollyPathCase{"an arc of a three-module rig goes through the head",
                      {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_DOLLY_AND_SLIDER},
                      [](VirtualModel& m) { m.path_type = 2; },
                      {.linear = -0.5},
                      [](const CommandSet& c) { return c.remote_dolly_manual_slide(-0.5); }, ""},
        DollyPathCase{"while a path is made the dolly drives freely", DOLLY_ALONE,
                      [](VirtualModel& m) {
                        m.path_type = 2;
                        m.path_valid = true;
                        m.path_create_state = 1;  // waiting for the first aim
                      },
                      {.linear = 0.2, .angular = 0.3},
                      [](const CommandSet& c) { return c.manual_free_move({.linear = 0.2, .angular = 0.3}); }, ""},
        DollyPathCase{"while it moves into place it is refused", DOLLY_ALONE,
                      [](VirtualModel& m) { m.path_create_state = 4; }, {.linear = 0.2}, {},
                      "the dolly of DuzazIZ is moving into place while its path is made; wait until "
                      "device.path.step is no longer POSITIONING"},
        DollyPathCase{"off its path it is refused",
                      {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_AND_DOLLY},
                      [](VirtualModel& m) {
                        m.path_type = 0;
                        m.path_disturbed = true;
                      },
                      {.linear = 0.2}, {},
                      "the dolly has been moved off its path and cannot be driven until it is returned to it. Return "
                      "it with device.path.recover() (drive)"}),
    testsupport::named_by([](const auto& c) { return c.label; }));

TEST_F(DeviceTest, TheDollyPathIsOkWhenThereIsOneAndTheDollyIsOnIt) {
  open_unit(DOLLY_ALONE);
  session_->refresh_status();
  EXPECT_FALSE(DeviceTestPeer::dolly_path_ok(*dev_));  // no path
  unit_->update_model([](VirtualModel& m) {
    m.path_type = 0;
    m.path_valid = true;
  });
  session_->refresh_status();
  EXPECT_TRUE(DeviceTestPeer::dolly_path_ok(*dev_));
  unit_->update_model([](VirtualModel& m) { m.path_disturbed = true; });
  session_->refresh_status();
  EXPECT_FALSE(DeviceTestPeer::dolly_path_ok(*dev_));
}

TEST_F(DeviceTest, AngularOnAPathIsDroppedWithOneWarning) {
  LogCapture log;
  open_unit(DOLLY_ALONE);
  unit_->update_model([](VirtualModel& m) {
    m.power_mode_enabled = true;
    m.path_type = 0;
    m.path_valid = true;
  });
  session_->refresh_status();
  name("along(0)", [&] { return session_->commands().manual_slide(0.0); });
  const std::size_t from = mark();
  dev_->move.joystick({.angular = -0.2});
  dev_->move.joystick({.angular = 0.4});
  const Names sent = frames(from, false);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "slide(0)") + std::count(sent.begin(), sent.end(), "along(0)"), 2)
      << ::testing::PrintToString(sent);
  std::size_t warnings = 0;
  for (const auto& [level, text] : log.entries()) {
    warnings += level == DaderuvidLogLevel::WARNING &&
                text == "joystick(angular=...) was ignored: the dolly of DuzazIZ moves along its path, where only "
                        "linear applies";
  }
  EXPECT_EQ(warnings, 1u);
}

struct DollyCommandCase {
  const char* label;
  UnitSpec unit;
  const char* free_move;    // empty: the builder refuses
  const char* drive_along;
};

class DollyCommandTest : public DeviceTest, public ::testing::WithParamInterface<DollyCommandCase> {};

TEST_P(DollyCommandTest, TheCommandFollowsTheConnectedUnitAndItsLayoutNumber) {
  const DollyCommandCase& c = GetParam();
  open_unit(c.unit);
  session_->refresh_status();
  const auto name_or_refusal = [](const std::function<DaderuvidCommand()>& make) -> std::string {
    try {
      return make().name;
    } catch (const SessionError& e) {
      EXPECT_EQ(e.failure(), SessionFailure::UNSUPPORTED);
      return "";
    }
  };
  EXPECT_EQ(name_or_refusal([&] { return DeviceTestPeer::free_move(*dev_, 0.1, 0.2); }), c.free_move) << c.label;
  EXPECT_EQ(name_or_refusal([&] { return DeviceTestPeer::drive_along(*dev_, 0.1); }), c.drive_along) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Rigs, DollyCommandTest,
    ::testing::Values(
        DollyCommandCase{"the dolly itself", {&DUZAZ_IZ(), VirtualFamily::DOLLY, {}, DdvSetup::DOLLY_ONLY},
                         "dolly.freeMove", "dolly.manualSlideFixedReflex"},
        DollyCommandCase{"a head on a dolly", {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_AND_DOLLY},
                         "headModule.dollyFreeMove", "headModule.manualSlide"},
        DollyCommandCase{"a head with dolly and slider",
                         {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_DOLLY_AND_SLIDER},
                         "headModule.remoteDollyFreeMove", "headModule.remoteDollyManualSlide"},
        DollyCommandCase{"a head with dolly and arm",
                         {V3, VirtualFamily::HEAD, DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ},
                         "headModule.remoteDollyFreeMove", "headModule.remoteDollyManualSlide"},
        DollyCommandCase{"a dolly advertising a three-module layout",
                         {&DUZAZ_IZ(), VirtualFamily::DOLLY, {}, DdvSetup::PAN_TILT_DOLLY_AND_SLIDER}, "", ""}),
    testsupport::named_by([](const auto& c) { return c.label; }));

TEST_F(DeviceTest, TheLayoutNumberFallsBackOnTheAdvertisement) {
  open_unit({.model = V3, .family = VirtualFamily::HEAD, .reports = DdvSetup::NONE,
             .advertises = DdvSetup::PAN_AND_DOLLY});
  session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::setup_value(*dev_), 8);
  EXPECT_TRUE(DeviceTestPeer::rig_has_dolly(*dev_));
}

TEST_F(DeviceTest, OnlyAHeadOrADollyCanHaveADolly) {
  open_unit({.model = &SLIDE_MODULE_V3(), .family = VirtualFamily::SLIDE_MODULE, .reports = DdvSetup::NONE,
             .advertises = DdvSetup::PAN_TILT_AND_DOLLY});
  session_->refresh_status();
  EXPECT_EQ(DeviceTestPeer::setup_value(*dev_), 11);
  EXPECT_FALSE(DeviceTestPeer::rig_has_dolly(*dev_));
}

// ---------------------------------------------------------------- refresh and position polling

TEST_F(DeviceTest, RefreshDuringJoystickControlReadsThePositionOnly) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  const std::size_t reads = count_named("read");
  dev_->move.joystick({.pan = 0.2});
  settle_background_read(reads);
  const std::size_t from = mark();
  dev_->refresh();
  EXPECT_EQ(frames(from), (Names{"read"}));
}

TEST_F(DeviceTest, RefreshOfAnIdleUnitAsksForItsIdentityBetweenTwoStatusRequests) {
  open_head(DdvSetup::PAN_TILT);
  dev_->refresh();
  EXPECT_EQ(frames(), (Names{"status", "version", "settings", "remote_version", "read", "status"}));
}

TEST_F(DeviceTest, RefreshOfAMovingUnitSkipsTheIdentity) {
  open_head(DdvSetup::PAN_TILT);
  unit_->update_model([](VirtualModel& m) { m.moving = true; });
  dev_->refresh();
  EXPECT_EQ(frames(), (Names{"status", "read", "status"}));
}

TEST_F(DeviceTest, RefreshOfATripodIgnoresTheReadItCannotMake) {
  open_unit({.model = &DORIRO_Z(), .family = VirtualFamily::TRIPOD});
  EXPECT_NO_THROW(dev_->refresh());
  EXPECT_EQ(frames(), (Names{"status", "version", "settings", "status"}));
}

TEST_F(DeviceTest, PollPositionRefusalsLeaveARunningPollerRunning) {
  open_head(DdvSetup::PAN_TILT);
  dev_->poll_position(ArgValue(0.5));
  ASSERT_TRUE(SessionTestPeer::has_position_worker(*session_));
  struct Refusal {
    ArgValue every;
    const char* message;
  };
  for (const Refusal& r : {
           Refusal{true, "every must be a number, got True (poll_position)"},
           Refusal{std::string("fast"), "every must be a number, got 'fast' (poll_position)"},
           Refusal{std::monostate{}, "every must be a number, got None (poll_position)"},
           Refusal{std::numeric_limits<double>::infinity(),
                   "every must be a finite number, got inf. A non-finite value would drive the axis at full speed "
                   "(poll_position)"},
           Refusal{std::int64_t{0}, "poll_position(every=0): the interval must be positive"},
           Refusal{-1.5, "poll_position(every=-1.5): the interval must be positive"},
       }) {
    const auto e = error_of<CommandError>([&] { dev_->poll_position(r.every); });
    EXPECT_EQ(e.reason, "bad_argument");
    EXPECT_EQ(e.message, r.message);
    EXPECT_TRUE(SessionTestPeer::has_position_worker(*session_)) << r.message;
  }
  dev_->poll_position(std::nullopt);
  EXPECT_FALSE(SessionTestPeer::has_position_worker(*session_));
}

TEST_F(DeviceTest, PollingAfterDisconnectIsClosedUnlessItOnlyStops) {
  open_head(DdvSetup::PAN_TILT);
  dev_->disconnect();
  for (const auto& [what, start] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"poll_position", [&] { dev_->poll_position(); }},
           {"start_polling", [&] { dev_->start_polling(); }}}) {
    const auto e = error_of<CommandError>(start);
    EXPECT_EQ(e.reason, "closed") << what;
    EXPECT_EQ(e.message, "the RireVEDO V3 session is closed") << what;
  }
  EXPECT_NO_THROW(dev_->poll_position(std::nullopt));
  EXPECT_NO_THROW(dev_->stop_polling());
}

// ---------------------------------------------------------------- readings

TEST_F(DeviceTest, TheReadingKeepsOnlyTheDrivableAxesAndFocus) {
  open_head(DdvSetup::PAN_TILT);
  unit_->update_model([](VirtualModel& m) {
    m.pose = VirtualPose{.pan_deg = 10.0, .tilt_deg = -5.0, .slide_cm = 30.0, .focus_cm = 120.0};
  });
  session_->refresh_status();
  session_->read_position();
  const DeviceStatus s = dev_->status();
  EXPECT_TRUE(s.pose.pan_deg.has_value());
  EXPECT_TRUE(s.pose.tilt_deg.has_value());
  EXPECT_FALSE(s.pose.slide_cm.has_value());
  EXPECT_FALSE(s.pose.jib_pan_deg.has_value());
  EXPECT_EQ(s.layout, DdvSetup::PAN_TILT);
  // The unfiltered reading does hold the slide.
  EXPECT_TRUE(DeviceStatus::from_state(session_->state()).pose.slide_cm.has_value());
}

TEST_F(DeviceTest, BeforeAnyStatusAReadingIsUnknownAndWhileDrivingItIsMoving) {
  open_head(DdvSetup::PAN_TILT);
  EXPECT_FALSE(dev_->status().is_known());
  EXPECT_EQ(dev_->status().activity, std::nullopt);
  session_->refresh_status();
  EXPECT_EQ(dev_->status().activity, ActivityState::IDLE);
  dev_->move.joystick({.pan = 0.1});
  EXPECT_EQ(dev_->status().activity, ActivityState::MOVING);
}

TEST_F(DeviceTest, StatusUpdatesPublishOneReadingPerStateUntilDisconnect) {
  open_head(DdvSetup::PAN_TILT);
  auto subscription = dev_->status_updates().subscribe();
  session_->refresh_status();
  const std::optional<DeviceStatus> first = subscription->next_event(2.0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->model, "RireVEDO V3");
  EXPECT_TRUE(first->has_status_frame);
  dev_->disconnect();
  EXPECT_TRUE(dev_->status_updates().is_closed());
  subscription->drain();
  EXPECT_TRUE(subscription->is_done());
}

TEST_F(DeviceTest, DisconnectIsIdempotentAndDisposesAnOwnedRadioOnce) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  auto radio = FakeTransport::create();
  dev_->owns_radio(radio);
  dev_->disconnect();
  EXPECT_TRUE(radio->is_disposed());
  EXPECT_FALSE(dev_->is_connected());
  const std::size_t from = mark();
  EXPECT_NO_THROW(dev_->disconnect());
  EXPECT_TRUE(frames(from).empty());
  // Readings and identity still answer from memory.
  EXPECT_TRUE(dev_->status().is_known());
  EXPECT_EQ(dev_->info().name, "RireVEDO V3");
}

// A radio whose disposal holds until the test lets it go on, and says when it is over.
class HeldRadio final : public Transport {
 public:
  explicit HeldRadio(std::shared_ptr<Transport> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<EventStream<DeviceList>> devices() override { return inner_->devices(); }
  std::shared_ptr<EventStream<DeviceRef>> device_updates() override { return inner_->device_updates(); }
  bool is_scanning() const override { return inner_->is_scanning(); }
  void start_scan() override { inner_->start_scan(); }
  void stop_scan() override { inner_->stop_scan(); }
  void clear_devices() override { inner_->clear_devices(); }
  std::shared_ptr<DeviceLink> connect(const DeviceRef& device) override { return inner_->connect(device); }
  void dispose() override {
    started_.set_value();
    release_.get_future().wait();
    inner_->dispose();
    over_ = true;
  }

  std::promise<void> started_;
  std::promise<void> release_;
  std::atomic<bool> over_{false};

 private:
  std::shared_ptr<Transport> inner_;
};

// Two places disconnect one device: the second returns only once the first has
// disposed the radio, so that a program leaving main after both cannot pull its
// event loop from under the radio's threads.
TEST_F(DeviceTest, ASecondDisconnectWaitsForTheFirstToDisposeTheRadio) {
  open_head(DdvSetup::PAN_TILT);
  auto radio = std::make_shared<HeldRadio>(FakeTransport::create());
  dev_->owns_radio(radio);
  std::future<void> disposing = radio->started_.get_future();
  std::thread first([&] { dev_->disconnect(); });
  disposing.wait();
  std::promise<bool> second_saw;
  std::future<bool> seen = second_saw.get_future();
  std::thread second([&] {
    dev_->disconnect();
    second_saw.set_value(radio->over_.load());
  });
  // The second call must not be back while the radio is still being disposed.
  const bool back_early = seen.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
  radio->release_.set_value();
  first.join();
  second.join();
  EXPECT_FALSE(back_early);
  EXPECT_TRUE(seen.get()) << "the second disconnect() returned before the radio was disposed";
}

TEST_F(DeviceTest, LeavingAScopeByAnExceptionDisconnectsAndLetsItGoOn) {
  open_head(DdvSetup::PAN_TILT);
  EXPECT_THROW(
      {
        Device::Scope scope(dev_);
        throw std::runtime_error("caller's fault");
      },
      std::runtime_error);
  EXPECT_FALSE(dev_->is_connected());
}

// The focus group's gate guards both the stored poses and point mode: a head
// whose fitted focus motor has not learned the lens ends refuses them, and
// lets them go ahead once it has.
TEST_F(DeviceTest, TheFocusGroupsGateGuardsStoredPosesAndPointMode) {
  open_head(DdvSetup::PAN_TILT);
  unit_->update_model([](VirtualModel& m) { m.focus_motor = true; });
  session_->refresh_status();
  struct Gated {
    const char* command;
    std::function<void()> call;
  };
  const std::vector<Gated> gated{{"poses.store", [&] { (void)dev_->poses.store(1); }},
                                 {"point.mark_first_aim", [&] { dev_->point.mark_first_aim(); }}};
  for (const auto& g : gated) {
    const std::size_t from = mark();
    const auto e = error_of<CommandError>(g.call);
    EXPECT_EQ(e.reason, "needs_focus_setup") << g.command;
    EXPECT_NE(e.message.find(std::string("Call device.focus.setup() before ") + g.command), std::string::npos)
        << e.message;
    EXPECT_TRUE(frames(from, false).empty()) << g.command;
  }
  EXPECT_FALSE(dev_->focus.are_limits_discovered());

  unit_->update_model([](VirtualModel& m) { m.lens_ends_learned = true; });
  session_->refresh_status();
  EXPECT_TRUE(dev_->focus.are_limits_discovered());
  EXPECT_NO_THROW((void)dev_->poses.store(1));
}

TEST_F(DeviceTest, EveryUnitHasItsFocusPointAndVisionGroups) {
  open_unit({&SLIDE_MODULE_V3(), VirtualFamily::SLIDE_MODULE});
  // A unit without a focus surface or point mode refuses them with NotSupported.
  EXPECT_THROW(dev_->focus.percent(), NotSupported);
  EXPECT_THROW(dev_->point.open(), NotSupported);
  EXPECT_FALSE(dev_->point.is_open());
  EXPECT_EQ(dev_->point.text(), "PointControl(closed)");
}

}  // namespace
}  // namespace daderuvid::testing

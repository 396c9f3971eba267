// The settings, gimbal and move groups on virtual units.

#include <cmath>
#include <limits>

#include "tests/daderuvid/facade/facade_fixture.h"
#include "tests/support/case_names.h"

namespace daderuvid::testing {
namespace {

using Names = std::vector<std::string>;

// Collects the text of the WARNING entries in the order they were logged and drops the other
// levels. Tests compare the whole list, so an extra warning fails them just as a missing one does.
std::vector<std::string> warnings(const LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& [level, text] : log.entries()) {
    if (level == DaderuvidLogLevel::WARNING) out.push_back(text);
  }
  return out;
}

// ---------------------------------------------------------------- settings

struct ShutterCase {
  // An ArgValue rather than a double, so that a case can pass a whole number as an integer and
  // check that both forms take the same path.
  ArgValue seconds;
  std::optional<std::int64_t> sent_ms;  // none: refused with the range message
  const char* shown;                    // the value as the refusal shows it
};

class ShutterTest : public DeviceTest, public ::testing::WithParamInterface<ShutterCase> {};

// A length is judged by the milliseconds it rounds to, not by the seconds given. Accepted cases
// are checked by what the virtual unit ends up holding, refused ones by the error and by silence
// on the link.
TEST_P(ShutterTest, SecondsRoundToWholeMillisecondsTiesToEven) {
  const ShutterCase& c = GetParam();
  open_head(DdvSetup::PAN_TILT);
  // Taken after the unit is open, so that only frames caused by the call under test are counted.
  const std::size_t from = mark();
  if (c.sent_ms) {
    dev_->settings.shutter_duration(c.seconds);
    EXPECT_EQ(unit_->model().trigger_duration_ms, *c.sent_ms);
  } else {
    const auto e = error_of<CommandError>([&] { dev_->settings.shutter_duration(c.seconds); });
    EXPECT_EQ(e.reason, "bad_argument");
    EXPECT_EQ(e.message, std::string("seconds must be from 0.01 to 9.999, got ") + c.shown +
                             " (settings.shutter_duration)");
    // The refusal comes before any traffic: not even a settings read goes out for a bad length.
    EXPECT_TRUE(frames(from).empty());
  }
}

// The ties show the rule: 0.0095 s is 9.5 ms and goes up to 10, while 0.0105 s is 10.5 ms and goes
// down to 10, where rounding half up would give 11. 0.0095 therefore passes although it is below
// the 0.01 in the message, and 9.9995 fails because 9999.5 ms becomes 10000. 1e300 is still finite
// after multiplying by 1000 but fits no 64-bit integer; 1e308 overflows a double to infinity. Both
// must be refused before a conversion to an integer.
INSTANTIATE_TEST_SUITE_P(Lengths, ShutterTest,
                         ::testing::Values(ShutterCase{0.0095, 10, ""}, ShutterCase{0.0105, 10, ""},
                                           ShutterCase{9.9994, 9999, ""}, ShutterCase{0.25, 250, ""},
                                           ShutterCase{std::int64_t{2}, 2000, ""},
                                           ShutterCase{0.0094, std::nullopt, "0.0094"},
                                           ShutterCase{0.005, std::nullopt, "0.005"},
                                           ShutterCase{9.9995, std::nullopt, "9.9995"},
                                           ShutterCase{std::int64_t{10}, std::nullopt, "10"},
                                           ShutterCase{1e300, std::nullopt, "1e+300"},
                                           ShutterCase{1e308, std::nullopt, "1e+308"},
                                           ShutterCase{-0.5, std::nullopt, "-0.5"}),
                         testsupport::named_by([](const ShutterCase& c) {
                           return debug_form(c.seconds) +
                                  (c.sent_ms ? " s sends " + std::to_string(*c.sent_ms) + " ms" : " s is refused");
                         }));

// Fixes the order of the two checks on a unit that fails the second one: 0.005 is reported as a
// bad argument, and just the valid 0.5 gets as far as the complaint about the unit.
TEST_F(DeviceTest, ShutterRefusalsCheckTheArgumentBeforeTheUnit) {
  open_unit({.model = &DORAZ_OVIR_PRO(), .family = VirtualFamily::FOCUS_MOTOR});
  // Out of range on a focus motor: the range, not the missing settings.
  EXPECT_EQ(error_of<CommandError>([&] { dev_->settings.shutter_duration(0.005); }).reason, "bad_argument");
  const auto e = error_of<NotSupported>([&] { dev_->settings.shutter_duration(0.5); });
  EXPECT_EQ(e.message, "Vaziz Azed Uvuved carries no settings surface (settings.shutter_duration)");
  // A truth value is not taken as the number 1; it is refused for its type, before the range is
  // looked at.
  EXPECT_EQ(error_of<CommandError>([&] { dev_->settings.shutter_duration(true); }).message,
            "seconds must be a number, got True (settings.shutter_duration)");
}

// The reverse of the shutter's type check: here the integer 1 does not pass for true. The argument
// is again checked before the unit, so the two bad values get their own message on a focus motor,
// which would refuse a good one too.
TEST_F(DeviceTest, TheBuzzerTakesOnlyATruthValueAndIsConfirmed) {
  open_unit({.model = &DORAZ_OVIR_PRO(), .family = VirtualFamily::FOCUS_MOTOR});
  const auto one = error_of<CommandError>([&] { dev_->settings.buzzer(std::int64_t{1}); });
  EXPECT_EQ(one.message, "muted must be True or False, got 1 (settings.buzzer)");
  const auto text = error_of<CommandError>([&] { dev_->settings.buzzer(std::string("yes")); });
  EXPECT_EQ(text.message, "muted must be True or False, got 'yes' (settings.buzzer)");
  const auto none = error_of<NotSupported>([&] { dev_->settings.buzzer(true); });
  EXPECT_EQ(none.message, "Vaziz Azed Uvuved carries no settings surface (settings.buzzer)");
  // Counted from the very first frame, so none of the three refusals sent anything.
  EXPECT_TRUE(frames().empty());
}

// Writes true and then false, so that at least one of the two differs from whatever the unit
// started with. The log capture starts before the unit is opened and covers both writes.
TEST_F(DeviceTest, ABuzzerWriteTheUnitReportsBackLeavesNoWarning) {
  LogCapture log;
  open_head(DdvSetup::PAN_TILT);
  dev_->settings.buzzer(true);
  EXPECT_TRUE(unit_->model().buzzer_muted);
  dev_->settings.buzzer(false);
  EXPECT_FALSE(unit_->model().buzzer_muted);
  EXPECT_TRUE(warnings(log).empty());
}

// The refusal hangs on the model, not on the kind of unit: the far side is the same HEAD family
// that accepts shutter lengths when opened as another model. The buzzer call shows that the rest
// of the settings group still works here.
TEST_F(DeviceTest, TheGimbalHeadHasNoShutterButABuzzer) {
  open_unit({.model = &GIMBAL_MODULE_V1(), .family = VirtualFamily::HEAD, .reports = DdvSetup::PAN_TILT});
  const auto e = error_of<NotSupported>([&] { dev_->settings.fire_shutter(); });
  EXPECT_EQ(e.message,
            "the shutter signal is not offered on the Vizura Redazu V1 in this release: it has no camera port and works "
            "the camera through the gimbal (settings.fire_shutter)");
  EXPECT_EQ(error_of<NotSupported>([&] { dev_->settings.shutter_duration(0.2); }).reason, "unsupported");
  EXPECT_NO_THROW(dev_->settings.buzzer(false));
}

// The trigger frame of a dolly carries a length, taken from the settings the session last read.
// With none read yet the Device reads them first; with a kept length outside 10 to 9999 ms it
// sends 250 instead.
TEST_F(DeviceTest, FiringADollyCarriesTheLengthItKeepsOrTheDefault) {
  open_unit({.model = &DUZAZ_IZ(), .family = VirtualFamily::DOLLY, .advertises = DdvSetup::DOLLY_ONLY});
  // Without these names the trigger frames would come out as "?" and a code, which could not tell
  // one length from another.
  name("trigger(100)", [&] { return session_->commands().settings().trigger_test(100); });
  name("trigger(250)", [&] { return session_->commands().settings().trigger_test(250); });
  // No settings known yet: one read, which reports the unit's 100 ms.
  std::size_t from = mark();
  dev_->settings.fire_shutter();
  EXPECT_EQ(frames(from), (Names{"settings", "trigger(100)"}));
  // A kept length out of range: the default, without reading.
  unit_->update_model([](VirtualModel& m) { m.trigger_duration_ms = 5; });
  // Changing the virtual unit does not change what the session keeps. This read brings the 5 ms
  // over, and the mark is taken after it so that the read is not counted as one made by
  // fire_shutter.
  session_->send(session_->commands().settings_get());
  from = mark();
  dev_->settings.fire_shutter();
  EXPECT_EQ(frames(from), (Names{"trigger(250)"}));
  // The kept lengths at the ends of 10..9999 ms and just beyond them.
  for (const auto& [kept, sent] : {std::pair{9, 250}, {10, 10}, {11, 11}, {9998, 9998}, {9999, 9999}, {10000, 250}}) {
    SCOPED_TRACE(kept);
    // Names stay registered between rounds, so 250 is named more than once. That is harmless,
    // since name_of returns the first match and the repeated entries carry the same label and
    // command. The length is copied into the lambda because the lambda is kept after this round's
    // variables are gone.
    name("trigger(" + std::to_string(sent) + ")",
         [&, sent = sent] { return session_->commands().settings().trigger_test(sent); });
    unit_->update_model([kept = kept](VirtualModel& m) { m.trigger_duration_ms = kept; });
    session_->send(session_->commands().settings_get());
    from = mark();
    dev_->settings.fire_shutter();
    EXPECT_EQ(frames(from), (Names{"trigger(" + std::to_string(sent) + ")"}));
  }
}

// Unlike the dolly, a head needs no length, so the trigger is the sole frame since opening: no
// settings read comes before it, even though no settings are known yet.
TEST_F(DeviceTest, FiringAHeadSendsItsTriggerWithoutALength) {
  open_head(DdvSetup::PAN_TILT);
  name("trigger", [&] { return session_->commands().settings().trigger_test(); });
  dev_->settings.fire_shutter();
  EXPECT_EQ(frames(), (Names{"trigger"}));
}

struct TripodCase {
  ArgValue speed;
  std::int64_t sent;
  const char* warning;  // empty: none
};

class TripodDriveTest : public DeviceTest, public ::testing::WithParamInterface<TripodCase> {};

// Rounding comes before the limit, and the warning depends on the rounded value: 100.5 becomes 100
// and passes silently, while 101.5 becomes 102, is held at 100 and is reported as 102.
TEST_P(TripodDriveTest, TheColumnSpeedRoundsTiesToEvenAndIsHeldAtTheLimit) {
  const TripodCase& c = GetParam();
  LogCapture log;
  open_unit({.model = &DORIRO_Z(), .family = VirtualFamily::TRIPOD});
  name("move", [&] { return session_->commands().settings().tripod_move(c.sent); });
  dev_->settings.drive_tripod(c.speed);
  // For a speed of 0 the name registered above matches too, but name_of tries its built-in table
  // first and returns "tripod_move(0)".
  EXPECT_EQ(frames(), (Names{c.sent == 0 ? "tripod_move(0)" : "move"}));
  // Looks at the first character, so an empty string means that no warning is expected.
  if (*c.warning) {
    EXPECT_EQ(warnings(log), (std::vector<std::string>{c.warning}));
  } else {
    EXPECT_TRUE(warnings(log).empty());
  }
}

// The two huge values guard how the number is shown. 1000000000000000001 has no exact double, so
// its last digit survives only if the integer is never converted to one. -1e20 lies beyond the
// 64-bit integers, so it has to be held at the limit and printed without passing through one.
INSTANTIATE_TEST_SUITE_P(
    Speeds, TripodDriveTest,
    ::testing::Values(
        TripodCase{101.5, 100,
                   "drive_tripod(102) is outside the documented \u00b1100 and was held at 100: the device obeys a "
                   "larger number and drives the column faster than any application can ask for."},
        TripodCase{std::int64_t{-150}, -100,
                   "drive_tripod(-150) is outside the documented \u00b1100 and was held at -100: the device obeys a "
                   "larger number and drives the column faster than any application can ask for."},
        // A whole number is shown whole, however large; a double as the whole value it rounds to.
        TripodCase{std::int64_t{1'000'000'000'000'000'001}, 100,
                   "drive_tripod(1000000000000000001) is outside the documented \u00b1100 and was held at 100: the "
                   "device obeys a larger number and drives the column faster than any application can ask for."},
        TripodCase{-1e20, -100,
                   "drive_tripod(-100000000000000000000) is outside the documented \u00b1100 and was held at -100: "
                   "the device obeys a larger number and drives the column faster than any application can ask for."},
        TripodCase{100.5, 100, ""}, TripodCase{0.5, 0, ""}, TripodCase{-0.5, 0, ""}, TripodCase{-42.0, -42, ""},
        // whole numbers at the limits and just beyond
        TripodCase{std::int64_t{100}, 100, ""}, TripodCase{std::int64_t{-100}, -100, ""},
        TripodCase{std::int64_t{101}, 100,
                   "drive_tripod(101) is outside the documented \u00b1100 and was held at 100: the device obeys a "
                   "larger number and drives the column faster than any application can ask for."},
        TripodCase{std::int64_t{-101}, -100,
                   "drive_tripod(-101) is outside the documented \u00b1100 and was held at -100: the device obeys a "
                   "larger number and drives the column faster than any application can ask for."},
        TripodCase{-100.0, -100, ""},
        TripodCase{-101.0, -100,
                   "drive_tripod(-101) is outside the documented \u00b1100 and was held at -100: the device obeys a "
                   "larger number and drives the column faster than any application can ask for."}),
    testsupport::named_by(
        [](const TripodCase& c) { return debug_form(c.speed) + " sends " + std::to_string(c.sent); }));

// On a tripod a speed of 500 would be held at 100 with a warning. Here the model is refused first,
// so nothing is logged about a limit that was never applied. NaN still fails as an argument, ahead
// of the model check.
TEST_F(DeviceTest, TripodOperationsOnAnotherUnitAreRefusedWithoutAWarning) {
  LogCapture log;
  open_head(DdvSetup::PAN_TILT);
  EXPECT_EQ(error_of<NotSupported>([&] { dev_->settings.level_tripod(); }).message,
            "RireVEDO V3 is not a tripod (settings.level_tripod)");
  EXPECT_EQ(error_of<NotSupported>([&] { dev_->settings.drive_tripod(500.0); }).message,
            "RireVEDO V3 is not a tripod (settings.drive_tripod)");
  EXPECT_EQ(error_of<CommandError>([&] { dev_->settings.drive_tripod(std::nan("")); }).reason, "bad_argument");
  EXPECT_TRUE(warnings(log).empty());
  EXPECT_TRUE(frames().empty());
}

// ---------------------------------------------------------------- gimbal

TEST_F(DeviceTest, AnotherHeadHasNoGimbal) {
  open_head(DdvSetup::PAN_TILT);
  // With a status already received, the empty answers below come from the model and not from a
  // lack of data.
  session_->refresh_status();
  const std::size_t from = mark();
  const auto e = error_of<NotSupported>([&] { dev_->gimbal.lock(); });
  EXPECT_EQ(e.reason, "unsupported");
  EXPECT_EQ(e.message, "gimbal.lock: a RireVEDO V3 has no gimbal; this is the Divaro Dovozo's");
  EXPECT_TRUE(frames(from).empty());
  EXPECT_EQ(dev_->gimbal.is_connected(), std::nullopt);
  EXPECT_EQ(dev_->gimbal.is_locked(), std::nullopt);
  // The readiness check passes on a head without a gimbal, so code shared by several models can
  // call it unconditionally. Its argument is the operation that an error message would name.
  EXPECT_NO_THROW(dev_->gimbal.check_ready("poses.move_to"));
  EXPECT_EQ(dev_->gimbal.text(), "GimbalControl(RireVEDO V3)");
  // Its reading carries no gimbal flags although its status frames do.
  EXPECT_EQ(dev_->status().gimbal_connected, std::nullopt);
}

// Follows the gimbal flags from unknown through locked and unlocked to not answering. An unknown
// state blocks nothing; a pan is refused once the lock is known, and the readiness check throws
// once the gimbal is known not to answer.
TEST_F(DeviceTest, TheGimbalHeadLocksAndReportsItsFlags) {
  open_unit({.model = &GIMBAL_MODULE_V1(), .family = VirtualFamily::HEAD, .reports = DdvSetup::PAN_TILT});
  EXPECT_EQ(dev_->gimbal.is_connected(), std::nullopt);  // before the first status
  EXPECT_NO_THROW(dev_->gimbal.check_ready("poses.move_to"));
  name("lock(True)", [&] { return session_->commands().gimbal_lock(true); });
  unit_->update_model([](VirtualModel& m) { m.head_flags = 0x20; });
  dev_->gimbal.lock();
  // Locking takes one frame, and the flags read next are known without the test asking for a
  // status.
  EXPECT_EQ(frames(), (Names{"lock(True)"}));
  EXPECT_EQ(dev_->gimbal.is_connected(), true);
  EXPECT_EQ(dev_->gimbal.is_locked(), true);
  EXPECT_EQ(error_of<CommandError>([&] { dev_->move.joystick({.pan = 0.2}); }).reason, "gimbal_locked");
  dev_->gimbal.unlock();
  EXPECT_EQ(dev_->gimbal.is_locked(), false);
  EXPECT_NO_THROW(dev_->move.joystick({.pan = 0.2}));
  // Ends the joystick motion just started, with no settle time, before the status is examined.
  dev_->move.stop(0.0);
  EXPECT_EQ(dev_->status().gimbal_connected, true);
  unit_->update_model([](VirtualModel& m) { m.head_flags = 0x00; });
  // The cleared flags are so far known to the virtual unit alone; the session sees them after this
  // refresh.
  session_->refresh_status();
  const auto e = error_of<CommandError>([&] { dev_->gimbal.check_ready("poses.move_to"); });
  EXPECT_EQ(e.message,
            "poses.move_to: the Divaro Dovozo reports the gimbal is not answering, and it drops every pan and tilt "
            "move until it does. Check that the gimbal is switched on and its cable is in.");
}

// The unit is silenced for this one command code on the data channel, so the error must come from
// the wait for its reply. Only the end of the message is compared, where the command's name
// stands.
TEST_F(DeviceTest, ARecenterWithoutReplyIsNoReplyNamingTheCommand) {
  open_unit({.model = &GIMBAL_MODULE_V1(), .family = VirtualFamily::HEAD, .reports = DdvSetup::PAN_TILT});
  unit_->silence(Channel::DATA, code(session_->commands().gimbal_recenter()));
  const auto e = error_of<CommandError>([&] { dev_->gimbal.recenter(); });
  EXPECT_EQ(e.reason, "no_reply");
  EXPECT_TRUE(e.message.ends_with("(headModule.gimbalRecenter)")) << e.message;
}

// ---------------------------------------------------------------- move group

TEST_F(DeviceTest, ARefusedSettleStillStopsThenRaises) {
  open_head(DdvSetup::PAN_TILT);
  session_->refresh_status();
  struct Refusal {
    ArgValue settle;
    const char* shown;
  };
  // Covers each way a value can fail: negative, not finite, or not a number at all. A truth value
  // counts as the last, as it does for the shutter length.
  for (const Refusal& r : {Refusal{std::int64_t{-1}, "-1"}, Refusal{-0.5, "-0.5"}, Refusal{true, "True"},
                           Refusal{std::nan(""), "nan"}, Refusal{std::numeric_limits<double>::infinity(), "inf"},
                           Refusal{std::string("soon"), "'soon'"}, Refusal{std::monostate{}, "None"}}) {
    const std::size_t from = mark();
    const auto e = error_of<CommandError>([&] { dev_->move.stop(r.settle); });
    EXPECT_EQ(e.reason, "bad_argument");
    EXPECT_EQ(e.message,
              std::string("settle must be a finite number of seconds, zero or more, got ") + r.shown + " (move.stop)");
    EXPECT_EQ(frames(from).back(), "read") << r.shown;  // the stop went out in full
  }
  // Negative zero compares equal to zero, so a test for values below zero lets it through, and it
  // is accepted like 0.0.
  for (const ArgValue& ok : {ArgValue(0.0), ArgValue(std::int64_t{3}), ArgValue(-0.0)}) {
    EXPECT_NO_THROW(dev_->move.stop(ok));
  }
}

// Waiting has nothing urgent to do first, so unlike stop it checks its argument before sending
// anything.
TEST_F(DeviceTest, ARefusedTimeoutWaitsForNothing) {
  open_head(DdvSetup::PAN_TILT);
  const std::size_t from = mark();
  const auto e = error_of<CommandError>([&] { dev_->move.wait_until_idle(-0.5); });
  EXPECT_EQ(e.message, "timeout must be a finite number of seconds, zero or more, got -0.5 (move.wait_until_idle)");
  EXPECT_TRUE(frames(from).empty());
}

// The flag has three sources in turn: nothing before the first status, then the unit's report,
// then the Device's own joystick command, which shows as moving without a new status being
// requested.
TEST_F(DeviceTest, TheMovingFlagIsUnknownThenFollowsTheJoystickThenTheUnit) {
  open_head(DdvSetup::PAN_TILT);
  EXPECT_EQ(dev_->move.is_moving(), std::nullopt);
  EXPECT_EQ(dev_->move.text(), "MoveControl(unknown)");
  session_->refresh_status();
  EXPECT_EQ(dev_->move.text(), "MoveControl(idle)");
  dev_->move.joystick({.pan = 0.2});
  EXPECT_EQ(dev_->move.text(), "MoveControl(moving)");
  dev_->move.stop(0.0);
  unit_->update_model([](VirtualModel& m) {
    m.moving = true;
    m.moving_state = 3;  // locked on a point counts as moving
  });
  session_->refresh_status();
  EXPECT_EQ(dev_->move.is_moving(), true);
}

// A status has been received here, so the empty flag means that this model reports no motion, not
// that its state is still to come.
TEST_F(DeviceTest, AFocusMotorHasNoMovingFlag) {
  open_unit({.model = &DORAZ_OVIR_PRO(), .family = VirtualFamily::FOCUS_MOTOR});
  session_->refresh_status();
  EXPECT_EQ(dev_->move.is_moving(), std::nullopt);
}

}  // namespace
}  // namespace daderuvid::testing

// The focus group on scripted head sessions: the gate, the status reads, the
// set-up's procedures on virtual time and the percentage moves.

#include "daderuvid/api/focus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "daderuvid/pyfmt.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/focuspoint/scripted_head.h"
#include "tests/support/hex.h"

namespace daderuvid {

// Reaches the status read and the readiness checks of FocusControl directly, so a case can hand in
// any count of missed reads. The activity and command names are fixed here; both come back in the
// expected messages and log lines.
struct FocusTestPeer {
  // `missed` is the number of unanswered reads so far, and the result is the count to pass in next
  // time: one more after a miss, 0 after an answer. The caller carries the count between calls.
  // `if_silent` is the advice added to the error when the limit is reached.
  static std::int64_t read_status(const FocusControl& f, std::int64_t missed, std::string_view if_silent) {
    return f.read_status(missed, "the end scan", "focus.discoverLimits", if_silent);
  }
  static bool takes_motor_reference(const FocusControl& f) { return f.takes_motor_reference(); }
  static bool is_fitted(const FocusControl& f) { return f.is_fitted(); }
  static bool is_pro(const FocusControl& f) { return f.is_pro(); }
};

namespace testing {
namespace {

// Compared word for word in two places: as advice handed to read_status and as part of the error
// that a whole setup() raises. A change to the wording must be made here too.
constexpr std::string_view SWEEP_SILENT =
    "The sweep may still be running on the device. Call setup() again: it waits for a sweep that is running, and "
    "returns at once if the lens ends were learned.";

// The log lines that hold `part` (the session logs lines of its own).
std::vector<std::string> lines_with(const LogCapture& log, std::string_view part) {
  std::vector<std::string> out;
  for (const std::string& text : log.texts()) {
    if (text.find(part) != std::string::npos) out.push_back(text);
  }
  return out;
}
constexpr std::string_view UNANSWERED = "a status read went unanswered";
// The leading colon and space tie the match to lines of the form "<device>: focus setup: ...", so
// other lines that merely mention the set-up are not counted.
constexpr std::string_view SETUP = ": focus setup: ";

// A head with a motor that is already referenced, so setup() goes straight to the question of the
// lens ends. Only the value 1 means learned; 0 and, as the gate's table shows, 2 mean not learned.
HeadScript fitted(std::int64_t lens_ends = 0) {
  HeadScript s;
  s.have_focus_module = true;
  s.brushless_calibrated = true;
  s.lens_ends = lens_ends;
  return s;
}

class FocusTest : public ::testing::Test {
 protected:
  // Builds a fresh head, session and focus group, so one case can call it repeatedly without
  // carrying over device state. Passing nullopt as the script leaves the session with no status at
  // all, which is different from a default HeadScript: that one is a head that has reported and
  // has no motor. found_at_ and counting_ are not reset here.
  void make(const DaderuvidDeviceModel& model = RIRE_VEDO_V3(), std::optional<HeadScript> script = fitted()) {
    rig_ = std::make_unique<Rig>(model);
    if (script) {
      rig_->head.script([&](HeadScript& s) { s = *script; });
      // The session has to take in the scripted state now. The gate decides on the status already
      // held and sends no request, so without this refresh it would see a head that has not
      // reported.
      if (rig_->session->family() == DeviceFamily::HEAD_MODULE) rig_->session->refresh_status();
    }
    focus_ = std::make_unique<FocusControl>(rig_->session, rig_->capabilities(), rig_->clock.timebase());
    // Drops the traffic of the refresh above, so the counts and command lists in a case start from
    // nothing.
    rig_->head.clear();
  }
  Bytes sweep_frame() const {
    return rig_->commands().focus().simple_calibration(LibHeadModuleMk2SimpleLensCalibrationCmd::FULL).encode();
  }
  Bytes abort_frame() const { return rig_->commands().focus().simple_calibration_abort().encode(); }
  Bytes reference_frame() const { return rig_->commands().focus().brushless_calibration().encode(); }

  // The head sweeps when told to: lens ends unknown at once, found `polls` status requests later.
  void sweeps_in(std::size_t polls) {
    // The hook compares whole encoded frames, so only the full sweep command starts the countdown.
    // Setting lens_ends to 0 matters when the script held 1 before: it gives setup() a visible
    // sign that a new sweep has begun.
    rig_->head.on_command([this, polls](const Bytes& frame, HeadScript& s) {
      if (frame == sweep_frame()) {
        s.lens_ends = 0;
        s.state = 10;
        found_at_ = polls;
        counting_ = true;
      }
    });
    rig_->head.on_status([this](std::size_t, HeadScript& s) {
      // The test comes before the decrement: with found_at_ at 2, two requests still see the sweep
      // running and the third finds the ends. The counter is unsigned and wraps once it passes 0,
      // so counting_ must be cleared in the same step to keep it from being consulted again.
      if (counting_ && found_at_-- == 0) {
        s.lens_ends = 1;
        s.state = 0;
        counting_ = false;
      }
    });
  }

  std::unique_ptr<Rig> rig_;
  std::unique_ptr<FocusControl> focus_;
  std::size_t found_at_ = 0;
  bool counting_ = false;
};

// ---------------------------------------------------------------- the gate

TEST_F(FocusTest, GatePassesExactlyWhenNoFittedHeadMotorLacksItsLensEnds) {
  // The model is held by reference, so the table relies on the model functions returning objects
  // that outlive it.
  struct Row {
    const char* what;
    const DaderuvidDeviceModel& model;
    std::optional<HeadScript> script;
    bool refused;
  };
  // have_focus_module keeps its default here; the pro flag alone has to make the motor count as
  // fitted.
  HeadScript pro_only;
  pro_only.pro = true;
  HeadScript no_motor;
  const std::vector<Row> rows{
      {"slider", SLIDE_MODULE_V3(), std::nullopt, false},
      {"stand-alone focus motor", DORAZ_OVIR_PRO(), std::nullopt, false},
      {"head without a status yet", RIRE_VEDO_V3(), std::nullopt, false},
      {"head without a focus motor", RIRE_VEDO_V3(), no_motor, false},
      {"lens ends learned", RIRE_VEDO_V3(), fitted(1), false},
      {"lens ends not learned", RIRE_VEDO_V3(), fitted(0), true},
      {"lens byte 2 is not learned", RIRE_VEDO_V3(), fitted(2), true},
      {"a DorazOVIR PRO counts as fitted", RIRE_VEDO_V3(), pro_only, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    make(row.model, row.script);
    if (row.refused) {
      // The command name passed in is quoted in the advice, so callers must hand over the public
      // name the user knows.
      const Thrown t = thrown_by([&] { focus_->require_setup_first("poses.move_to"); });
      EXPECT_EQ(t.kind, "CommandError");
      EXPECT_EQ(t.reason, "needs_focus_setup");
      EXPECT_EQ(t.message,
                "a focus motor is fitted and the device has not learned the lens ends since it was switched on. Call "
                "device.focus.setup() before poses.move_to. It turns the lens only the first time after the unit is "
                "switched on.");
    } else {
      // gate() returns a callable form of the same check, for handing to other groups. Using it
      // here and require_setup_first in the refused rows covers both ways in.
      EXPECT_NO_THROW(focus_->gate()("poses.move_to"));
    }
    EXPECT_EQ(rig_->head.status_requests(), 0U) << "the gate asks the head nothing";
    EXPECT_EQ(rig_->clock.sleep_count(), 0U);
  }
}

TEST_F(FocusTest, GateOnAClosedSessionRefusesBeforeLookingAtTheFocus) {
  // This head has no focus motor, so on an open session the gate would let the call pass. The
  // error can therefore come only from the closed session.
  make(RIRE_VEDO_V3(), HeadScript{});
  rig_->session->close();
  try {
    focus_->require_setup_first("poses.store");
    FAIL() << "no error";
  } catch (const SessionError& e) {
    EXPECT_EQ(e.failure(), SessionFailure::DISPOSED);
  }
}

TEST_F(FocusTest, ReadinessWithoutAStatus) {
  make(RIRE_VEDO_PRO_V3(), std::nullopt);
  // With no status a motor counts as not fitted, yet takes_motor_reference is already true. The
  // two answers are independent, so neither may be derived from the other.
  EXPECT_FALSE(FocusTestPeer::is_fitted(*focus_));
  EXPECT_TRUE(FocusTestPeer::takes_motor_reference(*focus_));
  HeadScript pro;
  pro.pro = true;
  make(RIRE_VEDO_V3(), pro);
  EXPECT_TRUE(FocusTestPeer::is_fitted(*focus_));
  EXPECT_TRUE(FocusTestPeer::is_pro(*focus_));
  EXPECT_FALSE(FocusTestPeer::takes_motor_reference(*focus_)) << "a DorazOVIR PRO takes no reference";
}

// ---------------------------------------------------------------- status reads

TEST_F(FocusTest, StatusReadsCountUnansweredRequestsInARow) {
  make();
  LogCapture log;
  // Silences the next two requests only; the third is answered and brings the count back to 0.
  // That is why the sequence of results is 1, 2, 0.
  rig_->head.silence_status(2);
  EXPECT_EQ(FocusTestPeer::read_status(*focus_, 0, ""), 1);
  EXPECT_EQ(FocusTestPeer::read_status(*focus_, 1, ""), 2);
  EXPECT_EQ(FocusTestPeer::read_status(*focus_, 2, ""), 0);
  rig_->head.silence_status(1);
  EXPECT_EQ(FocusTestPeer::read_status(*focus_, 0, ""), 1);
  // Two misses in the first run and one in the second make three lines. The answered read logs
  // nothing.
  EXPECT_EQ(lines_with(log, UNANSWERED).size(), 3U);
  EXPECT_EQ(lines_with(log, UNANSWERED).at(0),
            "RireVEDO V3: focus.discoverLimits: a status read went unanswered; reading again");
}

TEST_F(FocusTest, TheThirdUnansweredReadGivesUp) {
  make();
  LogCapture log;
  // A count of -1 keeps the head silent for good, so each of the reads below is a miss.
  rig_->head.silence_status(-1);
  std::int64_t missed = 0;
  missed = FocusTestPeer::read_status(*focus_, missed, SWEEP_SILENT);
  missed = FocusTestPeer::read_status(*focus_, missed, SWEEP_SILENT);
  EXPECT_EQ(missed, 2);
  // Runs the final read once with advice and once without. The empty case checks that no stray
  // space is left at the end of the message.
  for (const std::string_view advice : {SWEEP_SILENT, std::string_view()}) {
    try {
      // Two misses are already counted, so this one is the third and raises the error instead of
      // returning 3.
      FocusTestPeer::read_status(*focus_, 2, advice);
      FAIL() << "no error";
    } catch (const SessionError& e) {
      EXPECT_EQ(e.failure(), SessionFailure::TIMEOUT);
      EXPECT_EQ(e.command(), "focus.discoverLimits");
      EXPECT_TRUE(e.cause());
      const std::string head = "the device stopped answering during the end scan: 3 status reads in a row went unanswered.";
      EXPECT_EQ(e.message(), advice.empty() ? head : head + " " + std::string(advice));
    }
  }
  // Only the first two reads announce another try. The reads that give up log nothing, as there is
  // no further read to announce.
  EXPECT_EQ(lines_with(log, UNANSWERED).size(), 2U);
}

TEST_F(FocusTest, OtherStatusFailuresLeaveTheReadUncounted) {
  make();
  LogCapture log;
  // A closed session is not a missed answer. read_status must pass the error on as it is, with no
  // log line and no new count.
  rig_->session->close();
  try {
    FocusTestPeer::read_status(*focus_, 0, "");
    FAIL() << "no error";
  } catch (const SessionError& e) {
    EXPECT_EQ(e.failure(), SessionFailure::DISPOSED);
  }
  EXPECT_TRUE(lines_with(log, UNANSWERED).empty());
}

// ---------------------------------------------------------------- set-up

TEST_F(FocusTest, SetupArgumentsAreCheckedBeforeAnythingElse) {
  struct Row {
    const DaderuvidDeviceModel& model;
    double timeout;
    std::string kind, reason, message;
  };
  // The two slider rows fix the order of the checks: NaN on a slider is reported as a bad
  // argument, and only a valid timeout gets as far as the refusal for having no focus surface.
  const std::vector<Row> rows{
      {RIRE_VEDO_V3(), 0.0, "CommandError", "bad_argument",
       "timeout must be a positive number of seconds, got 0.0 (focus.setup)"},
      {RIRE_VEDO_V3(), -5.0, "CommandError", "bad_argument",
       "timeout must be a positive number of seconds, got -5.0 (focus.setup)"},
      {SLIDE_MODULE_V3(), std::nan(""), "CommandError", "bad_argument",
       "timeout must be a finite number, got nan. A non-finite value would drive the axis at full speed (focus.setup)"},
      {SLIDE_MODULE_V3(), 10.0, "NotSupported", "unsupported", " does not carry a focus surface (focus.setup)"},
  };
  for (const Row& row : rows) {
    make(row.model, std::nullopt);
    const Thrown t = thrown_by([&] { focus_->setup({.timeout = row.timeout}); });
    EXPECT_EQ(t.kind, row.kind);
    EXPECT_EQ(t.reason, row.reason);
    // The name of the unit is known only once the rig exists, so a message that begins with a
    // space is stored without it and completed here.
    EXPECT_EQ(t.message, row.message.starts_with(" ") ? rig_->name() + row.message : row.message);
    EXPECT_TRUE(rig_->head.commands().empty());
  }
}

TEST_F(FocusTest, SetupOnAHeadWithoutAFocusMotorSendsNothing) {
  // make() has already given the session this status, so setup() can refuse from what it holds.
  // That is why the request count stays at 0, unlike for a head that has not reported yet.
  make(RIRE_VEDO_V3(), HeadScript{});
  const Thrown t = thrown_by([&] { focus_->setup(); });
  EXPECT_EQ(t.kind, "NotSupported");
  EXPECT_EQ(t.message,
            "the head reports no focus motor fitted. Check the cable between the head and the focus motor (focus.setup)");
  EXPECT_TRUE(rig_->head.commands().empty());
  EXPECT_EQ(rig_->head.status_requests(), 0U);
}

TEST_F(FocusTest, SetupOnAHeadThatHasNotReportedYetAsksItFirst) {
  make(RIRE_VEDO_V3(), std::nullopt);
  // The script changes after make() and without a refresh, so the session still knows nothing. The
  // single request made by setup() has to supply both facts: that a motor is fitted and that the
  // ends are learned.
  rig_->head.script([](HeadScript& s) { s = fitted(1); });
  LogCapture log;
  focus_->setup();
  EXPECT_TRUE(rig_->head.commands().empty());
  EXPECT_EQ(rig_->head.status_requests(), 1U);
  EXPECT_NO_THROW(focus_->require_setup_first("poses.store"));
}

TEST_F(FocusTest, SetupOnAHeadThatKnowsTheEndsMovesNothing) {
  make(RIRE_VEDO_V3(), fitted(1));
  LogCapture log;
  focus_->setup();
  EXPECT_TRUE(rig_->head.commands().empty());
  // The session already held a status saying the ends are learned, but setup() asks again before
  // it relies on that. Each call costs one request.
  EXPECT_EQ(rig_->head.status_requests(), 1U);
  EXPECT_EQ(lines_with(log, SETUP), (std::vector<std::string>{
                             "RireVEDO V3: focus setup: the device already knows the lens ends; the lens is not moved",
                             "RireVEDO V3: focus setup: ready in 0.0 s"}));
  // A second set-up on the same connection: one status request, nothing logged.
  focus_->setup();
  EXPECT_EQ(rig_->head.status_requests(), 2U);
  EXPECT_EQ(lines_with(log, SETUP).size(), 2U);
}

TEST_F(FocusTest, SetupReferencesTheMotorThenSweepsTheLens) {
  HeadScript s = fitted(0);
  s.brushless_calibrated = false;
  make(RIRE_VEDO_V3(), s);
  std::size_t reference_polls = 0;
  rig_->head.on_command([&](const Bytes& frame, HeadScript& script) {
    // Counted down before the comparison below, so 4 means that the fourth status request after
    // the reference command reports the motor referenced.
    if (frame == reference_frame()) reference_polls = 4;
    if (frame == sweep_frame()) {
      script.state = 10;
      found_at_ = 39;  // found at the fortieth read: ten seconds
      counting_ = true;
    }
  });
  rig_->head.on_status([&](std::size_t, HeadScript& script) {
    // The first condition keeps the unsigned counter from wrapping on requests made before the
    // reference command. Both countdowns share this hook because setup() watches both steps
    // through the same status reads.
    if (reference_polls > 0 && --reference_polls == 0) script.brushless_calibrated = true;
    if (counting_ && found_at_-- == 0) {
      script.lens_ends = 1;
      script.state = 0;
      counting_ = false;
    }
  });
  LogCapture log;
  const Thrown refused = thrown_by([&] { focus_->require_setup_first("point.open"); });
  EXPECT_EQ(refused.reason, "needs_focus_setup");
  // The sweep alone takes 10 s here, twice this timeout, and still succeeds. A short timeout does
  // not cut the sweep off at that value.
  focus_->setup({.timeout = 5.0});
  // The order is a rule of the set-up: the motor is referenced first, and the sweep goes out only
  // after the head has reported that as done.
  EXPECT_EQ(rig_->head.commands(), (std::vector<Bytes>{reference_frame(), sweep_frame()}));
  EXPECT_EQ(reference_frame(), testsupport::hex_bytes("02 CC 00 CE"));
  EXPECT_EQ(sweep_frame(), testsupport::hex_bytes("03 71 00 00 74"));
  const auto texts = lines_with(log, SETUP);
  ASSERT_EQ(texts.size(), 3U);
  EXPECT_EQ(texts[0], "RireVEDO V3: focus setup: referencing the motor");
  EXPECT_EQ(texts[1], "RireVEDO V3: focus setup: sweeping the lens end to end");
  EXPECT_EQ(texts[2], "RireVEDO V3: focus setup: ready in 11.0 s");  // 4 + 40 polls of 0.25 s
  EXPECT_NO_THROW(focus_->require_setup_first("point.open"));
}

TEST_F(FocusTest, ARunningSweepIsWaitedForNotStartedAgain) {
  HeadScript s = fitted(0);
  // State 11 counts as a sweep in progress, just as the state 10 of the other scripts does.
  s.state = 11;
  make(RIRE_VEDO_V3(), s);
  found_at_ = 8;
  // Set by hand because no sweep command is sent in this case, and such a command is what normally
  // starts the countdown. With found_at_ at 8 the ninth request reports the ends, and the request
  // setup() begins with is one of the nine.
  counting_ = true;
  rig_->head.on_status([&](std::size_t, HeadScript& script) {
    if (counting_ && found_at_-- == 0) {
      script.lens_ends = 1;
      script.state = 0;
      counting_ = false;
    }
  });
  LogCapture log;
  focus_->setup();
  EXPECT_TRUE(rig_->head.commands().empty());
  const auto texts = lines_with(log, SETUP);
  ASSERT_EQ(texts.size(), 3U);
  EXPECT_EQ(texts[1], "RireVEDO V3: focus setup: a sweep is running; waiting for it");
}

TEST_F(FocusTest, TheSweepHoldsPositionReads) {
  make(RIRE_VEDO_V3(), fitted(0));
  sweeps_in(4);
  // Tries a position read in every pause of the set-up, as another user of the session might. None
  // may reach the head while the sweep is on, so the count after setup() is still 0.
  rig_->clock.on_sleep([&](double) { rig_->session->read_position(); });
  focus_->setup();
  EXPECT_EQ(rig_->head.position_reads(), 0U);
  rig_->session->read_position();
  EXPECT_EQ(rig_->head.position_reads(), 1U) << "the hold ends with the sweep";
}

TEST_F(FocusTest, ASweepThatFindsNoEndIsStoppedAndTheEndsCountAsUnlearned) {
  make(RIRE_VEDO_V3(), fitted(0));
  const double started = rig_->clock.now();
  // The script never reacts to the sweep command, so lens_ends stays 0. The 5 s timeout is below
  // the limit for a sweep: the message and the clock both show 45 s.
  const Thrown t = thrown_by([&] { focus_->setup({.timeout = 5.0}); });
  EXPECT_EQ(t.reason, "focus_ends_not_found");
  EXPECT_EQ(t.message,
            "the lens sweep found no end in 45 seconds and was stopped. Is a lens fitted, with the focus gear engaged? A "
            "ring that turns freely has no end to find.");
  EXPECT_GE(rig_->clock.now() - started, 45.0);
  // The abort has to follow the sweep, because a sweep that found nothing would otherwise go on
  // turning the ring after setup() had failed.
  EXPECT_EQ(rig_->head.commands(), (std::vector<Bytes>{sweep_frame(), abort_frame()}));
  EXPECT_EQ(abort_frame(), testsupport::hex_bytes("02 89 00 8B"));

  // The head reports the ends later, but the group dropped them.
  rig_->head.script([](HeadScript& s) { s.lens_ends = 1; });
  rig_->session->refresh_status();
  // The fresh status says the ends are learned and the gate still refuses. After an aborted sweep
  // the group trusts only a new sweep of its own, not what the head reports.
  EXPECT_EQ(thrown_by([&] { focus_->require_setup_first("poses.clear"); }).reason, "needs_focus_setup");

  // A new sweep that never shows it began: aborted after 3 s of reads.
  rig_->head.clear();
  const double again = rig_->clock.now();
  // The script still reports lens_ends 1, so nothing shows that a new sweep has begun. In the
  // first half the ends read 0 from the outset, and that sweep got the full 45 s instead of 3 s.
  const Thrown late = thrown_by([&] { focus_->setup(); });
  EXPECT_EQ(late.reason, "no_reply");
  EXPECT_EQ(late.message, "the device did not start searching for the focus ends within 3 seconds. (focus.discoverLimits)");
  EXPECT_EQ(rig_->head.commands(), (std::vector<Bytes>{sweep_frame(), abort_frame()}));
  // Twelve reads at 0.25 s make up the 3 s checked below.
  EXPECT_EQ(rig_->head.status_requests(), 13U);  // the set-up's own and twelve of the wait
  EXPECT_NEAR(rig_->clock.now() - again, 3.0, 1e-9);

  // A sweep that goes as it should opens the gate again.
  sweeps_in(2);
  focus_->setup();
  EXPECT_NO_THROW(focus_->require_setup_first("poses.clear"));
}

TEST_F(FocusTest, AMotorReferenceThatDoesNotEndFailsWithoutAStop) {
  HeadScript s = fitted(0);
  s.brushless_calibrated = false;
  // The timeout does bound the motor reference, unlike the sweep. The message prints it in whole
  // seconds, so 0.4 appears as "0".
  for (const auto& [timeout, seconds] : {std::pair{120.0, "120"}, std::pair{0.4, "0"}}) {
    make(RIRE_VEDO_V3(), s);
    const Thrown t = thrown_by([&] { focus_->setup({.timeout = timeout}); });
    EXPECT_EQ(t.reason, "focus_motor_not_referenced");
    EXPECT_EQ(t.message, std::string("the focus motor did not find its reference in ") + seconds +
                             " seconds. There is no command to cancel it: switch the head off and on before trying "
                             "again, and check the cable between the head and the focus motor.");
    // One command only: no sweep may follow a failed reference, and no abort goes out, since the
    // abort frame belongs to the sweep.
    EXPECT_EQ(rig_->head.commands(), std::vector<Bytes>{reference_frame()});
    EXPECT_GE(rig_->clock.sleep_count(), 1U);
  }
}

TEST_F(FocusTest, ThreeUnansweredReadsDuringTheSweepEndTheSetupWithoutAnAbort) {
  make(RIRE_VEDO_V3(), fitted(0));
  // Silence begins with the first pause, so the opening status request is still answered and the
  // set-up gets as far as sending the sweep.
  rig_->clock.on_sleep([&](double) { rig_->head.silence_status(-1); });
  const Thrown t = thrown_by([&] { focus_->setup(); });
  EXPECT_EQ(t.reason, "no_reply");
  EXPECT_EQ(t.message, "the device stopped answering during the end scan: 3 status reads in a row went unanswered. " +
                           std::string(SWEEP_SILENT) + " (focus.discoverLimits)");
  // No abort follows: with the head silent the sweep may still be running, and the advice in the
  // message tells the caller to call setup() again and wait for it.
  EXPECT_EQ(rig_->head.commands(), std::vector<Bytes>{sweep_frame()});
}

// ---------------------------------------------------------------- moves

TEST_F(FocusTest, MoveArgumentsAreRefusedBeforeAnythingIsSent) {
  struct Row {
    double percent, tolerance;
    std::string message;
  };
  // Infinity gets the message about finite numbers rather than the one about 0..100, so that check
  // comes before the range check.
  const std::vector<Row> rows{
      {-0.01, 1.0, "the focus percentage must be 0..100, -0.01 arrived (focus.move_to_percent)"},
      {100.5, 1.0, "the focus percentage must be 0..100, 100.5 arrived (focus.move_to_percent)"},
      {INFINITY, 1.0,
       "percent must be a finite number, got inf. A non-finite value would drive the axis at full speed "
       "(focus.move_to_percent)"},
      {50.0, 0.0, "tolerance must be above 0 percentage points, 0.0 arrived (focus.move_to_percent)"},
  };
  make(RIRE_VEDO_V3(), fitted(1));
  for (const Row& row : rows) {
    const Thrown t = thrown_by([&] { focus_->move_to_percent(row.percent, {.tolerance = row.tolerance}); });
    EXPECT_EQ(t.reason, "bad_argument");
    EXPECT_EQ(t.message, row.message);
  }
  EXPECT_EQ(rig_->head.status_requests() + rig_->head.position_reads() + rig_->head.commands().size(), 0U);
  // Here the missing focus surface wins over the NaN. This is the reverse of setup(), which
  // reports a NaN on a slider as a bad argument.
  make(SLIDE_MODULE_V3(), std::nullopt);
  EXPECT_EQ(thrown_by([&] { focus_->move_to_percent(NAN); }).reason, "unsupported");
}

TEST_F(FocusTest, BothEndsOfTheRangeAreTargetsAndJustBeyondThemIsRefused) {
  struct Row {
    double target;
    bool moves;
  };
  const std::vector<Row> rows{{-0.001, false}, {0.0, true}, {0.001, true}, {99.999, true}, {100.0, true}, {100.001, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(pyfmt::repr(row.target));
    HeadScript s = fitted(1);
    // Starting in the middle keeps every target well away from the ring. Otherwise the move could
    // end without a command, and the count of one command would fail.
    s.focus_percent = 50.0;
    make(RIRE_VEDO_V3(), s);
    // The ring jumps to the target as soon as the command arrives, so the result depends on the
    // range check and not on settling.
    rig_->head.on_command([&](const Bytes&, HeadScript& script) { script.focus_percent = row.target; });
    if (row.moves) {
      EXPECT_DOUBLE_EQ(focus_->move_to_percent(row.target), row.target);
      EXPECT_EQ(rig_->head.commands().size(), 1U);
    } else {
      const Thrown t = thrown_by([&] { focus_->move_to_percent(row.target); });
      EXPECT_EQ(t.reason, "bad_argument");
      EXPECT_EQ(t.message, "the focus percentage must be 0..100, " + pyfmt::repr(row.target) +
                               " arrived (focus.move_to_percent)");
      EXPECT_TRUE(rig_->head.commands().empty());
    }
  }
}

TEST_F(FocusTest, MovesAndReadingsNeedTheLensEnds) {
  make(RIRE_VEDO_V3(), fitted(0));
  // 0.0 is a valid target, so the refusal can come only from the lens ends. Both calls go through
  // the gate under their own names.
  const Thrown t = thrown_by([&] { focus_->move_to_percent(0.0); });
  EXPECT_EQ(t.reason, "needs_focus_setup");
  EXPECT_NE(t.message.find("before focus.move_to_percent."), std::string::npos);
  EXPECT_NE(thrown_by([&] { focus_->percent(); }).message.find("before focus.percent."), std::string::npos);
}

TEST_F(FocusTest, AMoveDuringAStoredPoseMoveIsRefused) {
  HeadScript s = fitted(1);
  // The head is busy in state 5, so the move has to be refused before the ring is even read, as
  // the count of 0 below shows.
  s.state = 5;
  make(RIRE_VEDO_V3(), s);
  const Thrown t = thrown_by([&] { focus_->move_to_percent(40.0); });
  EXPECT_EQ(t.reason, "focus_busy");
  EXPECT_EQ(t.message.substr(0, 40), "the focus was not moved to 40.0%: the eq");
  EXPECT_EQ(rig_->head.position_reads(), 0U);
}

TEST_F(FocusTest, ATargetBesideTheRingIsLeftAlone) {
  HeadScript s = fitted(1);
  s.focus_percent = 50.02;
  make(RIRE_VEDO_V3(), s);
  // The ring is 0.02 points away, near enough to send nothing. The result is the position that was
  // read, 50.02, and not the target.
  EXPECT_DOUBLE_EQ(focus_->move_to_percent(50.0), 50.02);
  EXPECT_TRUE(rig_->head.commands().empty());
  EXPECT_EQ(rig_->head.position_reads(), 1U);
  EXPECT_EQ(thrown_by([&] { focus_->move_to_percent(50.0, {.tolerance = 0.01}); }).reason, "no_reply")
      << "a tolerance of 0.01 shrinks the shortcut, and the ring never moves";
}

TEST_F(FocusTest, TheMoveFrameCarriesThousandthsOfAPoint) {
  HeadScript s = fitted(1);
  s.focus_percent = 20.0;
  make(RIRE_VEDO_V3(), s);
  rig_->head.on_command([](const Bytes&, HeadScript& script) { script.focus_percent = 50.0; });
  EXPECT_DOUBLE_EQ(focus_->move_to_percent(50.0), 50.0);
  // 50.0 times 1000 is 50000, which is C3 50 in hex; it stands high byte first in the frame.
  EXPECT_EQ(rig_->head.commands(), std::vector<Bytes>{testsupport::hex_bytes("07 55 07 00 00 C3 50 01 76")});
}

TEST_F(FocusTest, TheSettleLoop) {
  struct Row {
    const char* what;
    double start, target;
    std::function<double(double elapsed)> ring;  // where the ring stands after `elapsed` seconds
    double result;
    std::size_t reads;  // readings after the start reading
  };
  // The ring gets to 40 after 2 s and to 38 after 1.8 s, yet the shorter way takes one reading
  // more: a ring that stops short is watched longer before it counts as at rest. It is then a
  // result, not an error. In the last row the gap of 0.5 is too wide to skip the move, and one
  // more reading settles it.
  const std::vector<Row> rows{
      {"reaches the target", 20.0, 40.0, [](double t) { return std::min(40.0, 20.0 + 10.0 * t); }, 40.0, 8},
      {"stops two points short", 20.0, 40.0, [](double t) { return std::min(38.0, 20.0 + 10.0 * t); }, 38.0, 9},
      {"at rest beside the start, within the tolerance", 50.5, 50.0, [](double) { return 50.5; }, 50.5, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HeadScript s = fitted(1);
    s.focus_percent = row.start;
    make(RIRE_VEDO_V3(), s);
    double sent_at = 0.0;
    // Time for the ring curve runs from the moment the command arrives, not from the start of the
    // case.
    rig_->head.on_command([&](const Bytes&, HeadScript&) { sent_at = rig_->clock.now(); });
    // Moves the ring whenever virtual time moves on, so each reading after a pause finds it where
    // the curve puts it.
    rig_->clock.on_sleep([&](double now) {
      rig_->head.script([&](HeadScript& h) { h.focus_percent = row.ring(now - sent_at); });
    });
    EXPECT_NEAR(focus_->move_to_percent(row.target), row.result, 1e-9);
    EXPECT_EQ(rig_->head.position_reads(), 1 + row.reads);
  }
}

TEST_F(FocusTest, ARingThatDoesNotStartOrDoesNotRest) {
  HeadScript s = fitted(1);
  s.focus_percent = 12.3;
  make(RIRE_VEDO_V3(), s);
  Thrown t = thrown_by([&] { focus_->move_to_percent(40.0); });
  EXPECT_EQ(t.reason, "no_reply");
  EXPECT_EQ(t.message, "the device did not start moving the ring in 3 s of being sent to 40.0%: it is at 12.3% "
                       "(focus.moveToPercent)");

  s.pro = true;
  make(RIRE_VEDO_V3(), s);
  t = thrown_by([&] { focus_->move_to_percent(40.0); });
  EXPECT_EQ(t.message, "the device did not start moving the ring in 3 s of being sent to 40.0%: it is at 12.3%. An "
                       "older DorazOVIR PRO may not drive its ring by percentage; update its firmware with the "
                       "daderuvid app (focus.moveToPercent)");

  // A stored-pose move that took the focus over shows in the status read at that moment.
  s.pro = false;
  make(RIRE_VEDO_V3(), s);
  // The ring does not move in this case either, but the status now explains why, so the error is
  // focus_busy and not no_reply.
  rig_->head.on_command([](const Bytes&, HeadScript& script) { script.state = 13; });
  EXPECT_EQ(thrown_by([&] { focus_->move_to_percent(40.0); }).reason, "focus_busy");

  make(RIRE_VEDO_V3(), s);
  rig_->clock.on_sleep([&](double now) {
    // A sawtooth between 10 and 30 that repeats every 2 s: at 3.5 s the ring stands at 25. It
    // keeps moving and never touches 40, so only the 120 s limit can end the call.
    rig_->head.script([&](HeadScript& h) { h.focus_percent = 10.0 + std::fmod(now, 2.0) * 10.0; });
  });
  const double started = rig_->clock.now();
  t = thrown_by([&] { focus_->move_to_percent(40.0); });
  EXPECT_EQ(t.message, "the focus did not come to rest within 120 s of being sent to 40.0% (focus.moveToPercent)");
  EXPECT_GE(rig_->clock.now() - started, 120.0);
}

TEST_F(FocusTest, TimedOutReadingsWhileSettling) {
  HeadScript s = fitted(1);
  s.focus_percent = 20.0;
  make(RIRE_VEDO_V3(), s);
  rig_->head.on_command([&](const Bytes&, HeadScript& script) { script.focus_percent = 40.0; });
  bool first = true;
  // The hook waits for the first pause so that the reading taken before the move is still
  // answered. Two lost readings in a row must not end the move.
  rig_->clock.on_sleep([&](double) {
    if (first) rig_->head.silence_position(2);
    first = false;
  });
  EXPECT_DOUBLE_EQ(focus_->move_to_percent(40.0), 40.0);
  EXPECT_EQ(rig_->head.position_reads(), 5U) << "the start, two timed out, the first at 40 and the one at rest";

  make(RIRE_VEDO_V3(), s);
  // With no answer after the first pause, the third lost reading ends the call. This is the same
  // limit of three as for status reads.
  rig_->clock.on_sleep([&](double) { rig_->head.silence_position(-1); });
  const Thrown t = thrown_by([&] { focus_->move_to_percent(40.0); });
  EXPECT_EQ(t.reason, "no_reply");
  EXPECT_EQ(rig_->head.position_reads(), 4U) << "the start reading and three that timed out";
}

TEST_F(FocusTest, PercentReadsTheRing) {
  HeadScript s = fitted(1);
  s.focus_percent = 33.25;
  make(RIRE_VEDO_V3(), s);
  EXPECT_DOUBLE_EQ(focus_->percent(), 33.25);
  // The gate uses the status already held, so reading the ring costs one position request and no
  // status request.
  EXPECT_EQ(rig_->head.status_requests(), 0U);

  make(RIRE_VEDO_V3(), s);
  rig_->head.set_position_index(3);  // the reply fills a slot readout, not the live one
  const Thrown t = thrown_by([&] { focus_->percent(); });
  EXPECT_EQ(t.reason, "no_reply");
  EXPECT_EQ(t.message, "the focus position could not be read: the device did not report it (focus.percent)");
}

}  // namespace
}  // namespace testing
}  // namespace daderuvid

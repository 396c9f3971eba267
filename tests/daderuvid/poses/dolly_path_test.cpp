// The dolly path group: its tables and readings, cancel, recover and path
// making, on a fake session whose status follows a script, one entry per
// status refresh.

#include <deque>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "daderuvid/api/dolly_path.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/logging.h"
#include "tests/support/fake_pose_session.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid {
namespace {

using ::testing::ElementsAre;
using testing::FakePoseSession;
using testing::VirtualClock;

// What a dolly reports: its path (type number, valid) and its path-making state.
struct Status {
  // 6 is a number that path_kind_of maps to no kind, so a default Status stands for a unit without
  // a path.
  std::int64_t type = 6;
  bool valid = false;
  // Raw number as path_step_of takes it; 0 maps to no step, which means no path is being made.
  std::int64_t making = 0;
  bool off = false;
  bool recovering = false;
};

// Joins a PathControl to a fake session and a virtual clock. A test sets the reported status,
// calls the path group, then reads the session's log or sent commands and the clock's sleeps. The
// callbacks capture `this`, so a rig has to stay at the address where it was built.
struct PathRig {
  explicit PathRig(DeviceFamily family = DeviceFamily::DOLLY, bool dolly = true)
      : session(std::make_shared<FakePoseSession>(family)), has_dolly(dolly) {
    // The power callback writes into the session's own log, so a test can check its order against
    // refreshes and sent commands. has_dolly goes through a callback too, so the group sees the
    // member's current value and not a copy.
    path = std::make_unique<PathControl>(
        session, PathControlOptions{.has_dolly = [this] { return has_dolly; },
                                    .power = [this] { session->log.emplace_back("power"); },
                                    .time = clock.timebase()});
    // Each refresh shows the front entry and then drops it, unless it is the last one. With {A, B}
    // the first refresh shows A, and the second and every later one show B, so a wait can poll any
    // number of times without running out of script.
    session->on_refresh = [this] {
      // With no script the refresh leaves the reported status alone, so status(now) without a list
      // holds `now` for good.
      if (script.empty()) return;
      show(script.front());
      if (script.size() > 1) script.pop_front();
    };
  }

  // Writes the same five values into whichever fields the family uses. Head and dolly have
  // separate enum types for the path type and the making state, so the raw numbers go through each
  // family's own from_value.
  void show(const Status& s) {
    if (session->family() == DeviceFamily::HEAD_MODULE) {
      session->head([&](LibHeadModuleMk2Status& h) {
        h.dolly_path_type = LibHeadModuleMk2StandardCircleType::from_value(s.type);
        h.dolly_have_valid_path = s.valid;
        h.dolly_path_create_state = LibHeadModuleMk2PathCreateState::from_value(s.making);
        h.dolly_path_disturbed = s.off;
        h.dolly_path_recovery_running = s.recovering;
      });
    } else {
      session->dolly([&](LibDollyStatus& d) {
        d.path_type = LibDollyStandardCircleType::from_value(s.type);
        d.have_valid_path = s.valid;
        d.path_create_state = LibDollyPathCreateState::from_value(s.making);
        d.path_disturbed = s.off;
        d.path_recovery_is_running = s.recovering;
      });
    }
  }
  // The status now and, one per refresh, the ones that follow; the last stays.
  void status(Status now, std::deque<Status> next = {}) {
    // Shown at once, without a refresh, so readings such as kind() and step() see it directly. A
    // call that refreshes first moves on to next[0], which is why many scripts below repeat the
    // current status as their first entry.
    show(now);
    script = std::move(next);
  }

  // Members are destroyed in reverse order, so `path`, declared last, goes first, while the clock,
  // session and script its callbacks reach still exist.
  VirtualClock clock;
  std::shared_ptr<FakePoseSession> session;
  bool has_dolly;
  std::deque<Status> script;
  std::unique_ptr<PathControl> path;
};

// Finished paths: valid, with the making state left at 0. The type numbers are those path_kind_of
// reads: 0 line, 2 arc, 5 instant.
const Status LINE{.type = 0, .valid = true};
const Status ARC{.type = 2, .valid = true};
const Status INSTANT{.type = 5, .valid = true};
const Status NOTHING{};
// Raw making states, one for each step the tests need. Some steps have a second number that the
// table test covers: 2 is also first aim, 6 also positioning, 9 also points.
constexpr std::int64_t FIRST_AIM = 1, POSITIONING = 4, SECOND_AIM = 5, ALIGN = 7, POINTS = 8;

// Takes the path by value, so the shared constants stay unchanged. The valid flag is kept:
// making(ARC, FIRST_AIM) reports a valid arc with a step still open.
Status making(Status path, std::int64_t state) {
  path.making = state;
  return path;
}

struct Failure {
  std::string reason;
  std::string message;
};

// Catches only E; an exception of another type leaves the helper and fails the test by itself.
// When nothing is thrown it records a failure and returns empty strings, so the test goes on and
// its comparisons fail too.
template <class E, class Call>
Failure raised(Call&& call) {
  try {
    call();
  } catch (const E& e) {
    return {e.reason, e.message};
  }
  ADD_FAILURE() << "no error of the expected kind";
  return {};
}

// Several numbers share one meaning: 0, 1 and 4 are all lines. Numbers without a meaning give
// nullopt: 6 and 7 among the kinds, 0, 3 and 10 among the steps.
TEST(PathTables, NumbersToKindsAndSteps) {
  const std::vector<std::optional<PathKind>> kinds{PathKind::LINE,   PathKind::LINE, PathKind::ARC, PathKind::CIRCLE,
                                                   PathKind::LINE,   PathKind::INSTANT, std::nullopt, std::nullopt};
  for (std::int64_t n = 0; n < 8; ++n) EXPECT_EQ(path_kind_of(n), kinds[n]) << n;
  const std::vector<std::optional<PathStep>> steps{
      std::nullopt,          PathStep::FIRST_AIM,  PathStep::FIRST_AIM, std::nullopt,    PathStep::POSITIONING,
      PathStep::SECOND_AIM,  PathStep::POSITIONING, PathStep::ALIGN_HEAD, PathStep::POINTS, PathStep::POINTS,
      std::nullopt};
  for (std::int64_t n = 0; n < 11; ++n) EXPECT_EQ(path_step_of(n), steps[n]) << n;
  EXPECT_EQ(path_step_text(PathStep::SECOND_AIM), "second aim");
  EXPECT_EQ(path_kind_value(PathKind::INSTANT), "instant");
}

// The same report reads differently by family: a dolly with type 2 and valid false has no kind,
// while a head with type 4 and valid false still reads as a line.
TEST(PathReadings, FollowTheFamilysFields) {
  PathRig head(DeviceFamily::HEAD_MODULE);
  head.status({.type = 6, .valid = true});
  EXPECT_EQ(head.path->kind(), std::nullopt);
  head.status({.type = 4, .valid = false});  // a head's valid flag is not consulted
  EXPECT_EQ(head.path->kind(), PathKind::LINE);
  head.status({.type = 3, .making = 6});
  EXPECT_EQ(head.path->kind(), PathKind::CIRCLE);
  EXPECT_EQ(head.path->step(), PathStep::POSITIONING);
  EXPECT_EQ(head.path->text(), "PathControl(ZudaREZ V1, circle)");

  PathRig dolly;
  dolly.status({.type = 2, .valid = false});
  EXPECT_EQ(dolly.path->kind(), std::nullopt);
  dolly.status({.type = 2, .valid = true, .off = true});
  EXPECT_EQ(dolly.path->kind(), PathKind::ARC);
  EXPECT_TRUE(dolly.path->is_off_path());
  EXPECT_FALSE(dolly.path->is_recovering());
}

// Without a dolly in the layout kind() and step() give nothing even though the status carries an
// arc and a step, and the commands are refused by name.
TEST(PathReadings, WithoutADollyOrAStatus) {
  PathRig head(DeviceFamily::HEAD_MODULE, false);
  head.status({.type = 2, .making = 1, .off = true});
  EXPECT_EQ(head.path->kind(), std::nullopt);
  EXPECT_EQ(head.path->step(), std::nullopt);
  EXPECT_TRUE(head.path->is_off_path());  // the flags are shown as reported
  const auto e = raised<NotSupported>([&] { head.path->cancel(); });
  EXPECT_EQ(e.message, "path.cancel: ZudaREZ V1 has no dolly in its layout");
  EXPECT_EQ(raised<NotSupported>([&] { head.path->recover(); }).message,
            "path.recover: ZudaREZ V1 has no dolly in its layout");

  PathRig fresh;
  // Empties the stored status to stand for a unit that has not reported yet: readings then fall
  // back to nullopt and false. The reference cast throws if the state is not a dolly's, so the rig
  // must be of the dolly family.
  dynamic_cast<DollyState&>(*fresh.session->state_ptr()).general_status.clear();
  EXPECT_EQ(fresh.path->kind(), std::nullopt);
  EXPECT_EQ(fresh.path->step(), std::nullopt);
  EXPECT_FALSE(fresh.path->is_off_path());
  EXPECT_FALSE(fresh.path->is_recovering());
}

TEST(PathCancel, SendsNothingWhenNothingIsBeingMade) {
  std::vector<std::string> lines;
  // The lowest threshold, so the line reaches the sink whatever level it is logged at.
  DaderuvidLog::set_minimum_level(DaderuvidLogLevel::TRACE);
  DaderuvidLog::set_sink([&](DaderuvidLogLevel, const std::string& text) { lines.push_back(text); });
  PathRig rig;
  rig.status(LINE);
  rig.path->cancel();
  // Log settings are global and the sink holds a reference to the local `lines`, so they are put
  // back before the checks and before `lines` goes out of scope.
  DaderuvidLog::reset();
  EXPECT_THAT(rig.session->log, ElementsAre("refresh"));
  EXPECT_THAT(lines, ElementsAre("DuzazIZ: no path is being made, so path.cancel() sent nothing"));
}

// The abort goes out once, however many refreshes still show the step. In the first rig the third
// refresh clears it, after two pauses of 0.15 s. In the second it never clears, and cancel() gives
// up after QUICK without throwing; the 0.2 s margin leaves room for one last pause.
TEST(PathCancel, AbortsOnceAndReturnsWhetherOrNotTheStepClears) {
  PathRig rig;
  rig.status(making(ARC, FIRST_AIM), {making(ARC, FIRST_AIM), making(ARC, FIRST_AIM), ARC});
  rig.path->cancel();
  EXPECT_THAT(rig.session->sent(), ElementsAre("dolly.dollyPathAbort"));
  EXPECT_THAT(rig.clock.sleeps(), ElementsAre(0.15, 0.15));

  PathRig stuck;
  stuck.status(making(ARC, FIRST_AIM));
  const double t0 = stuck.clock.now();
  stuck.path->cancel();
  EXPECT_THAT(stuck.session->sent(), ElementsAre("dolly.dollyPathAbort"));
  EXPECT_GE(stuck.clock.now() - t0, PathControl::QUICK);
  EXPECT_LT(stuck.clock.now() - t0, PathControl::QUICK + 0.2);
}

// An open step is refused before the kind of path is looked at: the first status is a valid arc,
// yet the reason is out_of_sequence.
TEST(PathRecover, RefusesWhileMakingAndWithoutALineOrArc) {
  PathRig rig;
  rig.status(making(ARC, FIRST_AIM));
  auto e = raised<CommandError>([&] { rig.path->recover(); });
  EXPECT_EQ(e.reason, "out_of_sequence");
  EXPECT_EQ(e.message, "a path is being made (first aim): finish it, or call device.path.cancel() before recover()");
  rig.status(INSTANT);
  e = raised<CommandError>([&] { rig.path->recover(); });
  EXPECT_EQ(e.reason, "no_path");
  EXPECT_EQ(e.message, "the dolly of DuzazIZ has an instant path: recover() returns a dolly to a line or an arc");
  rig.status(NOTHING);
  EXPECT_EQ(raised<CommandError>([&] { rig.path->recover(); }).message,
            "the dolly of DuzazIZ has no path: recover() returns a dolly to a line or an arc");
  // The status still reports no path, so getting bad_argument here shows that the timeout is
  // checked before the path.
  e = raised<CommandError>([&] { rig.path->recover({.timeout = std::nan("")}); });
  EXPECT_EQ(e.reason, "bad_argument");
  EXPECT_EQ(e.message, "path.recover: timeout must be a finite number of seconds, got nan");
  EXPECT_TRUE(rig.session->sent().empty());
}

// One refresh that fails during the drive must not end recover() or make it send the command
// again. The refreshes give off, back, a timeout, back, and then the arc with both flags clear.
TEST(PathRecover, DrivesBackThroughAFailingRefresh) {
  PathRig rig;
  Status off = ARC;
  off.off = true;
  Status back = off;
  back.recovering = true;
  rig.status(off, {off, back, back, ARC});
  int refreshes = 0;
  // A copy, because on_refresh is replaced next and the new hook still has to run the scripted
  // one. The throw comes before that call, so the failing refresh uses up no script entry.
  auto scripted = rig.session->on_refresh;
  rig.session->on_refresh = [&] {
    if (++refreshes == 3) throw SessionError(SessionFailure::TIMEOUT, "no status");
    scripted();
  };
  rig.path->recover();
  EXPECT_THAT(rig.session->sent(), ElementsAre("dolly.dollyPathRecover"));
  EXPECT_EQ(std::count(rig.session->log.begin(), rig.session->log.end(), "power"), 1);
  EXPECT_FALSE(rig.path->is_recovering());
}

// Two separate limits: 10 s for the recovery to start, and the caller's timeout for the dolly to
// be back. The second rig reports a recovery that runs forever, so only the 2.5 s limit can end
// it.
TEST(PathRecover, TimesOut) {
  PathRig never;
  never.status(LINE);
  auto e = raised<CommandError>([&] { never.path->recover(); });
  EXPECT_EQ(e.reason, "no_reply");
  EXPECT_EQ(e.message, "path.recover: the dolly did not start a recovery within 10 s");

  PathRig slow;
  Status running = LINE;
  running.recovering = true;
  slow.status(LINE, {running});
  e = raised<CommandError>([&] { slow.path->recover({.timeout = 2.5}); });
  EXPECT_EQ(e.message, "the dolly did not report itself back on its path within 2.5 s");
}

// Each refusal comes before power and before any command. `replace` only gives leave to overwrite
// a finished path; it does not override a path still being made. The step calls name the step they
// belong to and the one the dolly is at.
TEST(PathMaking, RefusalsSendNothing) {
  PathRig rig;
  rig.status(ARC);
  auto e = raised<CommandError>([&] { rig.path->make_line(); });
  EXPECT_EQ(e.reason, "path_exists");
  EXPECT_EQ(e.message,
            "the dolly of DuzazIZ has an arc path. A new path replaces it and deletes the stored poses (and in "
            "point mode the points); pass replace=True to make it");
  rig.status(making(ARC, FIRST_AIM));
  e = raised<CommandError>([&] { rig.path->make_line({.replace = true}); });
  EXPECT_EQ(e.reason, "out_of_sequence");
  EXPECT_EQ(e.message, "a path is being made (first aim): finish it, or call device.path.cancel() before make_line()");
  e = raised<CommandError>([&] { rig.path->head_aligned(); });
  EXPECT_EQ(e.message, "path.head_aligned() comes at align head; the dolly waits for first aim");
  rig.status(ARC);
  e = raised<CommandError>([&] { rig.path->mark_second_aim(); });
  EXPECT_EQ(e.message,
            "path.mark_second_aim() comes at second aim; no path is being made: start one with "
            "device.path.make_arc()");
  EXPECT_TRUE(rig.session->sent().empty());
  EXPECT_EQ(std::count(rig.session->log.begin(), rig.session->log.end(), "power"), 0);
}

// The old line and the new one look the same in the status, so the first refresh after the command
// already satisfies the wait, with no sleep. Note the command's argument: make_line() sends
// `instant`, while make_instant() sends `free_path`.
TEST(PathMaking, ALineReplacingALineReturnsAtTheFirstReading) {
  PathRig rig;
  rig.status(LINE);
  rig.path->make_line({.replace = true});
  EXPECT_THAT(rig.session->log,
              ElementsAre("refresh", "power", "dolly.pathCreateStartProcedure(instant)", "refresh"));
  EXPECT_TRUE(rig.clock.sleeps().empty());
}

// The first refresh still shows no path, the next shows the points step. That step ends the call
// with an error, but only after an abort, so the unit is not left in the middle of making a path.
TEST(PathMaking, AnInstantPathThatAsksForPointsIsCancelled) {
  PathRig rig;
  rig.status(NOTHING, {NOTHING, making(NOTHING, POINTS), making(NOTHING, POINTS), NOTHING});
  auto e = raised<CommandError>([&] { rig.path->make_instant(); });
  EXPECT_EQ(e.reason, "path_not_made");
  EXPECT_EQ(e.message,
            "path.make_instant: this firmware asks for the free path's points, which the SDK does not collect. The "
            "path being made was cancelled");
  EXPECT_THAT(rig.session->sent(), ElementsAre("dolly.pathCreateStartProcedure(free_path)", "dolly.dollyPathAbort"));
}

// Here the dolly has finished, only with the wrong kind. No step is open, so no abort is sent.
TEST(PathMaking, AnInstantPathThatComesOutALine) {
  PathRig rig;
  rig.status(NOTHING, {NOTHING, LINE});
  auto e = raised<CommandError>([&] { rig.path->make_instant(); });
  EXPECT_EQ(e.reason, "path_not_made");
  EXPECT_EQ(e.message, "path.make_instant: the dolly reports a line path, not the instant path asked for");
  EXPECT_THAT(rig.session->sent(), ElementsAre("dolly.pathCreateStartProcedure(free_path)"));
}

// make_arc() returns the first step that needs the user: first aim or align head. Second aim is
// neither, so the path is aborted; when nothing starts within 10 s there is nothing to abort and
// only the start command is sent.
TEST(PathMaking, MakeArcEndings) {
  PathRig silent;
  silent.status(NOTHING);
  auto e = raised<CommandError>([&] { silent.path->make_arc(); });
  EXPECT_EQ(e.reason, "no_reply");
  EXPECT_EQ(e.message, "path.make_arc: the dolly did not start the arc within 10 s");
  EXPECT_THAT(silent.session->sent(), ElementsAre("dolly.pathCreateStartProcedure(curve)"));

  PathRig odd;
  odd.status(NOTHING, {NOTHING, making(ARC, SECOND_AIM)});
  e = raised<CommandError>([&] { odd.path->make_arc(); });
  EXPECT_EQ(e.reason, "path_not_made");
  EXPECT_EQ(e.message,
            "path.make_arc: the dolly asked for second aim, a step this call does not take. The path being made was "
            "cancelled");
  EXPECT_THAT(odd.session->sent(), ElementsAre("dolly.pathCreateStartProcedure(curve)", "dolly.dollyPathAbort"));

  PathRig dolly;
  dolly.status(NOTHING, {NOTHING, making(ARC, FIRST_AIM)});
  EXPECT_EQ(dolly.path->make_arc(), PathStep::FIRST_AIM);
  PathRig head(DeviceFamily::HEAD_MODULE);
  head.status(NOTHING, {NOTHING, making(ARC, ALIGN)});
  EXPECT_EQ(head.path->make_arc(), PathStep::ALIGN_HEAD);
  EXPECT_THAT(head.session->sent(), ElementsAre("headModule.dollyPathCreateStartProcedure(curve)"));
}

TEST(PathMaking, AnArcClosedRightAfterItOpenedIsNotASuccess) {
  PathRig rig;
  rig.status(NOTHING);
  // -1 keeps the count off, so state reads made before the start command do not use it up.
  int reads = -1;
  // The script is empty in this test, so refreshes change nothing and the status moves only
  // through these hooks: the send opens first aim, and the second state read after it closes the
  // path.
  rig.session->on_send = [&](const DaderuvidCommand&) {
    rig.show(making(ARC, FIRST_AIM));
    reads = 0;
  };
  rig.session->on_state_read = [&] {
    if (reads >= 0 && ++reads == 2) rig.show(NOTHING);  // between the wait and the re-read
  };
  auto e = raised<CommandError>([&] { rig.path->make_arc(); });
  EXPECT_EQ(e.reason, "path_not_made");
  EXPECT_EQ(e.message,
            "path.make_arc: the dolly closed the path it was making. Start again with device.path.make_arc()");
}

// Walks the arc on a head: align head, first aim, second aim, finished. Each script begins with
// the step the call expects. Positioning is passed over while mark_first_aim() waits, and the last
// call succeeds once no step is open and the kind is an arc.
TEST(PathMaking, TheArcsSteps) {
  PathRig rig(DeviceFamily::HEAD_MODULE);
  rig.status(making(ARC, ALIGN), {making(ARC, ALIGN), making(ARC, FIRST_AIM)});
  EXPECT_EQ(rig.path->head_aligned(), PathStep::FIRST_AIM);
  rig.status(making(ARC, FIRST_AIM),
             {making(ARC, FIRST_AIM), making(ARC, POSITIONING), making(ARC, POSITIONING), making(ARC, SECOND_AIM)});
  EXPECT_EQ(rig.path->mark_first_aim(), PathStep::SECOND_AIM);
  rig.status(making(ARC, SECOND_AIM), {making(ARC, SECOND_AIM), ARC});
  rig.path->mark_second_aim();
  // The log is not cleared between calls, so this also shows that each step sent exactly one
  // command.
  EXPECT_THAT(rig.session->sent(),
              ElementsAre("headModule.dollyPathOrientationOk", "headModule.dollyPathInitialRotationOk",
                          "headModule.dollyPathCurveFinalise"));
}

// The same closing status means different things by step: a valid arc with no step open is a
// failure after mark_first_aim(), since second aim was still due, but it is what mark_second_aim()
// waits for. After second aim a closed path must still be an arc, so type 6 fails.
TEST(PathMaking, StepEndings) {
  PathRig closed;
  closed.status(making(ARC, FIRST_AIM), {making(ARC, FIRST_AIM), ARC});
  auto e = raised<CommandError>([&] { closed.path->mark_first_aim(); });
  EXPECT_EQ(e.reason, "path_not_made");
  EXPECT_EQ(e.message,
            "path.mark_first_aim: the dolly closed the path it was making. Start again with device.path.make_arc()");

  PathRig stuck;
  stuck.status(making(ARC, SECOND_AIM));
  e = raised<CommandError>([&] { stuck.path->mark_second_aim(); });
  EXPECT_EQ(e.reason, "no_reply");
  EXPECT_EQ(e.message, "path.mark_second_aim: the dolly was still at second aim after 60 s");
  EXPECT_THAT(stuck.session->sent(), ElementsAre("dolly.dollyPathCurveFinalise"));  // nothing cancelled

  PathRig lost;
  lost.status(making(NOTHING, SECOND_AIM), {making(NOTHING, SECOND_AIM), NOTHING});
  e = raised<CommandError>([&] { lost.path->mark_second_aim(); });
  EXPECT_EQ(e.reason, "path_not_made");
  EXPECT_EQ(e.message, "path.mark_second_aim: the dolly reports no path, not the arc path asked for");
}

// With a timeout of 0 the command is still sent and the result looked at without a pause. An
// infinite one is refused before sending, so the count of sent commands stays at 1.
TEST(PathMaking, AZeroTimeOutTriesOnceAndANonFiniteOneIsRefused) {
  PathRig rig;
  rig.status(making(ARC, FIRST_AIM));
  auto e = raised<CommandError>([&] { rig.path->mark_first_aim({.timeout = 0.0}); });
  EXPECT_EQ(e.message, "path.mark_first_aim: the dolly was still at first aim after 0 s");
  EXPECT_TRUE(rig.clock.sleeps().empty());
  EXPECT_THAT(rig.session->sent(), ElementsAre("dolly.dollyPathInitialRotationOk"));
  e = raised<CommandError>([&] { rig.path->mark_first_aim({.timeout = INFINITY}); });
  EXPECT_EQ(e.reason, "bad_argument");
  EXPECT_EQ(e.message, "path.mark_first_aim: timeout must be a finite number of seconds, got inf");
  EXPECT_EQ(rig.session->sent().size(), 1u);
}

}  // namespace
}  // namespace daderuvid

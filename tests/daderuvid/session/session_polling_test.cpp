// Status and position polling, held reads, one-shot reads and manual drive.

#include <gtest/gtest.h>

#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid::testing {
namespace {

// Exercises the background pollers, position reads and hand driving against a virtual unit that
// counts what it receives. Some tests start the real worker threads and wait with eventually();
// others run a single tick through SessionTestPeer, so that the virtual clock and the session's
// state decide whether a frame goes out. Time for spacing and lapses moves only when a test
// advances clock_, while reply time-outs cost real time. Earlier reads, holds and answered drives
// influence the next tick, so the order of calls within a test matters.
class SessionPolling : public SessionTest {
 protected:
  // A running total since the unit was created, so expectations grow from step to step within a
  // test.
  std::size_t position_reads() const { return unit_->count(Channel::DATA, code(session_->commands().numeric_position_read(255))); }
  LogCapture log_;
};

TEST_F(SessionPolling, StatusPollerRunsAndRestarts) {
  open();
  session_->start_status_polling();
  // Two polls show a worker that repeats, not a single send.
  ASSERT_TRUE(eventually([&] { return unit_->status_polls() >= 2; }));
  // Starting again while a poller runs is allowed, and one stop afterwards is enough to leave no
  // worker.
  session_->start_status_polling();
  EXPECT_TRUE(SessionTestPeer::has_status_worker(*session_));
  session_->stop_status_polling();
  EXPECT_FALSE(SessionTestPeer::has_status_worker(*session_));
  session_->stop_status_polling();  // nothing running: nothing happens
  const auto texts = log_.texts();
  // The 20 ms comes from the configuration, as start_status_polling() takes no interval.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "status polling every 20 ms"), texts.end());
}

TEST_F(SessionPolling, StatusTickSkipRules) {
  SessionConfig config = fast_config();
  config.drive_reply_timeout = 5.0;  // the unit answers drives: no load makes one a miss
  open(VirtualFamily::HEAD, config);
  // Another caller's command in flight: the tick sends nothing.
  unit_->silence(Channel::DATA, code(session_->commands().version_get()));
  // The silenced command keeps its waiter for the full 0.2 budget, which is the window the tick
  // below has to fall into. The resulting time-out is caught inside this thread by
  // session_error_of.
  Caller other([&] { session_error_of([&] { session_->send(session_->commands().version_get(), 0.2); }); });
  // Without this wait the tick could run before the other thread has registered its waiter, find
  // the session idle and send.
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  SessionTestPeer::poll(*session_);
  EXPECT_EQ(unit_->status_polls(), 0U);
  // Once joined, the other thread has finished its send, so no waiter holds back the next tick.
  EXPECT_FALSE(other.join());
  SessionTestPeer::poll(*session_);
  EXPECT_EQ(unit_->status_polls(), 1U);

  // An answered drive packet brings the status for one status interval.
  session_->drive_pan_tilt(0.5, 0.0);
  const std::size_t after_drive = unit_->status_polls();
  EXPECT_TRUE(SessionTestPeer::stick_brings_status(*session_));
  SessionTestPeer::poll(*session_);
  EXPECT_EQ(unit_->status_polls(), after_drive);
  clock_.advance(session_->config().status_interval + 0.001);  // just past it
  EXPECT_FALSE(SessionTestPeer::stick_brings_status(*session_));
  SessionTestPeer::poll(*session_);
  EXPECT_EQ(unit_->status_polls(), after_drive + 1);
}

TEST_F(SessionPolling, PollersStopThemselvesOnALostLink) {
  open();
  session_->start_status_polling();
  session_->start_position_polling(0.02);
  // Makes sure that the link is lost under a poller already at work, not before its first tick.
  ASSERT_TRUE(eventually([&] { return unit_->status_polls() >= 1; }));
  link_->drop_connection();
  // Nobody calls stop here, so both workers have to go by themselves.
  ASSERT_TRUE(eventually([&] {
    return !SessionTestPeer::has_status_worker(*session_) && !SessionTestPeer::has_position_worker(*session_);
  }));
  // A tick on a disconnected session stops its poller too.
  session_->start_status_polling();
  ASSERT_TRUE(eventually([&] { return !SessionTestPeer::has_status_worker(*session_); }));
}

TEST_F(SessionPolling, PollersTellWhetherTheyRun) {
  open();
  EXPECT_FALSE(session_->position_polling());
  EXPECT_FALSE(session_->status_polling());
  session_->start_status_polling();
  session_->start_position_polling(0.02);
  EXPECT_TRUE(session_->position_polling());
  EXPECT_TRUE(session_->status_polling());
  // Each poller has its own worker, so stopping one must leave the other running.
  session_->stop_position_polling();
  EXPECT_FALSE(session_->position_polling());
  EXPECT_TRUE(session_->status_polling());
  // A lost link stops them by themselves.
  session_->start_position_polling(0.02);
  link_->drop_connection();
  EXPECT_TRUE(eventually([&] { return !session_->status_polling() && !session_->position_polling(); }));
}

TEST_F(SessionPolling, PollTimeOutKeepsThePollerRunning) {
  open();
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  session_->start_status_polling();
  // The second request can only follow the first one's unanswered wait, so it shows that the
  // worker outlived a time-out.
  ASSERT_TRUE(eventually([&] { return unit_->count(Channel::DATA, code(session_->commands().status_get())) >= 2; }));
  EXPECT_TRUE(SessionTestPeer::has_status_worker(*session_));
}

TEST_F(SessionPolling, PositionTickSpacingAndHolds) {
  open();
  SessionTestPeer::poll_position(*session_);  // the first read of a session goes out
  EXPECT_EQ(position_reads(), 1U);
  // Ticks are spaced by half of drive_position_interval. Each step below is 0.6 of that half:
  // after one step 0.6 has passed and nothing is sent, after two it is 1.2 and the second read
  // goes out.
  const double half = session_->config().drive_position_interval / 2.0;
  clock_.advance(half * 0.6);
  SessionTestPeer::poll_position(*session_);
  EXPECT_EQ(position_reads(), 1U);
  clock_.advance(half * 0.6);
  SessionTestPeer::poll_position(*session_);
  EXPECT_EQ(position_reads(), 2U);

  // Time moves on first, so that the hold and not the spacing is what keeps the next tick quiet.
  clock_.advance(1.0);
  {
    auto outer = session_->position_reads_held();
    {
      auto inner = session_->position_reads_held();
    }
    // Holds nest: the inner one has ended, yet the outer one still blocks reads. It silences the
    // direct read_position() as well as the tick.
    SessionTestPeer::poll_position(*session_);
    session_->read_position();
    EXPECT_EQ(position_reads(), 2U);
  }
  // The same call that was silent under the hold sends again once the outer hold is gone.
  session_->read_position();
  EXPECT_EQ(position_reads(), 3U);
  EXPECT_TRUE(session_->state_ptr());
}

TEST_F(SessionPolling, HoldEndsWhenItsBodyThrows) {
  open();
  try {
    // The hold is a scoped object, so unwinding releases it before the handler runs. If it stayed
    // behind, the read below would be dropped and the count would be 0.
    auto hold = session_->position_reads_held();
    throw std::runtime_error("sweep failed");
  } catch (const std::runtime_error&) {
  }
  session_->read_position();
  EXPECT_EQ(position_reads(), 1U);
}

TEST_F(SessionPolling, TripodPositionReadsAreDisabledOnce) {
  open(VirtualFamily::TRIPOD);
  SessionTestPeer::poll_position(*session_);  // quiet
  // A tick leaves this flag alone; the direct read below is what clears it.
  EXPECT_TRUE(SessionTestPeer::position_readable(*session_));
  session_->read_position();
  EXPECT_FALSE(SessionTestPeer::position_readable(*session_));
  // With the flag cleared, no drive reader is even created.
  session_->read_position_while_driving();
  EXPECT_FALSE(SessionTestPeer::has_drive_reader(*session_));
}

TEST_F(SessionPolling, ReadPositionIsQuietOnALostLink) {
  open();
  link_->drop_connection();
  // The session may notice the drop later than the call returns, so the test waits for it to count
  // as disconnected.
  ASSERT_TRUE(eventually([&] { return !session_->is_connected(); }));
  EXPECT_NO_THROW(session_->read_position());
}

TEST_F(SessionPolling, RefreshIdentity) {
  open(VirtualFamily::SLIDE_MODULE);
  session_->refresh_identity();
  EXPECT_EQ(unit_->count(Channel::DATA, code(session_->commands().version_get())), 1U);
  EXPECT_EQ(unit_->count(Channel::DATA, code(session_->commands().settings_get())), 1U);
  // The total rules out anything beyond the two requests above; a slide module, unlike a head, is
  // not asked for a remote version.
  EXPECT_EQ(unit_->received().size(), 2U);
}

TEST_F(SessionPolling, RefreshIdentityToleratesSilentRemotes) {
  open();
  unit_->silence(Channel::DATA, code(session_->commands().remote_version_get()));
  // The missing remote answer must end up in the log and not as an exception.
  session_->refresh_identity();
  const auto texts = log_.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    // rfind from position 0 is a prefix test; the rest of the line is left unchecked.
    return t.rfind("remoteVersionGet: data: no reply within ", 0) == 0;
  }));
}

// ---------------------------------------------------------------- manual drive

TEST_F(SessionPolling, DriveMissFallback) {
  VirtualUnit::Options quiet;
  quiet.answer_drives = false;
  // Long enough that the answered drive below is never a miss on a loaded machine;
  // each unanswered one costs this much real time.
  SessionConfig config = fast_config();
  config.drive_reply_timeout = 0.3;
  open(VirtualFamily::HEAD, config, true, quiet);
  // Replaces the whole option set, so options other than answer_drives go back to their defaults.
  const auto set_answering = [&](bool answer) {
    VirtualUnit::Options o;
    o.answer_drives = answer;
    unit_->set_options(o);
  };
  const auto unanswered_lines = [&] {
    const auto texts = log_.texts();
    return std::count(texts.begin(), texts.end(),
                      "3 drive packets in a row went unanswered; they are sent without waiting from now on");
  };
  // The miss count runs 2, 0, 2, 3 through the steps below. Misses must be consecutive, so the
  // answered drive sets the count back to 0, and two more are not yet enough to give up waiting.
  session_->drive_pan_tilt(0.1, 0.0);
  session_->drive_pan_tilt(0.1, 0.0);
  EXPECT_EQ(SessionTestPeer::drive_misses(*session_), 2);
  set_answering(true);
  session_->drive_pan_tilt(0.1, 0.0);
  EXPECT_EQ(SessionTestPeer::drive_misses(*session_), 0);
  set_answering(false);
  session_->drive_pan_tilt(0.1, 0.0);
  session_->drive_pan_tilt(0.1, 0.0);
  EXPECT_EQ(SessionTestPeer::drive_misses(*session_), 2);
  EXPECT_EQ(unanswered_lines(), 0);
  // Slide and pan/tilt drives share one count, so this is the third miss in a row and triggers the
  // one log line.
  session_->drive_slide(0.2);
  EXPECT_EQ(SessionTestPeer::drive_misses(*session_), 3);
  EXPECT_EQ(unanswered_lines(), 1);
  // From now on nothing waits, even for a unit that answers again.
  set_answering(true);
  // An unchanged sequence is the evidence that neither the drive nor the abort below waited for an
  // answer.
  const auto sequence = SessionTestPeer::sequence(*session_);
  session_->drive_pan_tilt(0.0, 0.0);
  session_->motion_abort();
  EXPECT_EQ(SessionTestPeer::sequence(*session_), sequence);
  EXPECT_EQ(unanswered_lines(), 1);
  // While driving by hand the stick stands in for the status poller, also once the
  // last answered drive is more than a status interval ago.
  clock_.advance(session_->config().status_interval + 0.001);
  session_->set_manual_control_active(true);
  EXPECT_TRUE(SessionTestPeer::stick_brings_status(*session_));
  // The last answered drive is too old by now, so without the flag nothing stands in for the
  // poller.
  session_->set_manual_control_active(false);
  EXPECT_FALSE(SessionTestPeer::stick_brings_status(*session_));
}

TEST_F(SessionPolling, NoDriveAnswersAwaitedWithZeroMisses) {
  SessionConfig config = fast_config();
  // Zero turns off waiting from the first drive on, instead of after a run of misses.
  config.drive_reply_misses = 0;
  open(VirtualFamily::HEAD, config);
  session_->drive_pan_tilt(0.3, 0.3);
  EXPECT_EQ(SessionTestPeer::sequence(*session_), 0);
}

TEST_F(SessionPolling, DriveFailuresThatAreNotMissesPropagate) {
  open();
  // The failure's kind is TIMEOUT, but it comes from the write and not from a missing answer. It
  // therefore has to reach the caller and must not count as a miss.
  transport_->fail_next(FakeOperation::WRITE, TransportError(TransportFailure::TIMEOUT, "write timed out"));
  const SessionError e = session_error_of([&] { session_->drive_pan_tilt(0.1, 0.1); });
  EXPECT_EQ(e.failure(), SessionFailure::TIMEOUT);
  EXPECT_TRUE(e.cause());
  EXPECT_EQ(SessionTestPeer::drive_misses(*session_), 0);
  // A command with a reply of its own keeps its ordinary budget and its time-out.
  unit_->silence(Channel::DATA, code(session_->commands().version_get()));
  EXPECT_EQ(session_error_of([&] { session_->send_drive(session_->commands().version_get()); }).failure(),
            SessionFailure::TIMEOUT);
  EXPECT_EQ(SessionTestPeer::drive_misses(*session_), 0);
}

TEST_F(SessionPolling, ManualControlLapses) {
  open();
  EXPECT_FALSE(session_->is_manual_control_active());
  session_->set_manual_control_active(true);
  EXPECT_TRUE(session_->is_manual_control_active());
  // Exactly manual_hold with nothing added: the hold has already lapsed at the boundary itself.
  clock_.advance(session_->config().manual_hold);
  EXPECT_FALSE(session_->is_manual_control_active());
  // Setting the flag again begins a new hold after a lapse, and clearing it ends the hold without
  // waiting for the clock.
  session_->set_manual_control_active(true);
  EXPECT_TRUE(session_->is_manual_control_active());
  session_->set_manual_control_active(false);
  EXPECT_FALSE(session_->is_manual_control_active());
}

TEST_F(SessionPolling, PositionReadsWhileDrivingAreSpaced) {
  open();
  session_->read_position_while_driving();
  // Falls within drive_position_interval of the first call, so it must not add a second read.
  session_->read_position_while_driving();
  ASSERT_TRUE(eventually([&] { return position_reads() == 1; }));
  clock_.advance(session_->config().drive_position_interval + 0.001);  // just past it
  session_->read_position_while_driving();
  ASSERT_TRUE(eventually([&] { return position_reads() == 2; }));
  // The reader's stamp keeps the position poller out of its way.
  SessionTestPeer::poll_position(*session_);
  EXPECT_EQ(position_reads(), 2U);
}

TEST_F(SessionPolling, MotionAbortGoesToTheFront) {
  open();
  session_->motion_abort();
  const auto texts = log_.texts();
  // The log line shows that the abort was put ahead of other commands; the count below shows that
  // it went out once.
  EXPECT_NE(std::find(texts.begin(), texts.end(), session_->commands().motion_abort().name + ": to the front of the queue"),
            texts.end());
  EXPECT_EQ(unit_->count(Channel::DATA, code(session_->commands().motion_abort())), 1U);
}

}  // namespace
}  // namespace daderuvid::testing

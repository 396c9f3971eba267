// Frame intake: checksum, decoding under the state lock, publishing, and the
// hand-over to the waiting exchange.

#include <gtest/gtest.h>

#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid::testing {
namespace {

// Drives raw notification frames through a session opened on a virtual head and checks what each
// leaves behind: the decoded state, the published events, the log lines and the fate of an
// exchange still waiting. Frames enter through the fake link, or straight through the frame
// handler in the callback test, and a tap on the update stream counts what is published. Tests
// that need a waiter silence the unit for that command first, so only the frames they push can
// settle it.
class SessionIntake : public SessionTest {
 protected:
  void SetUp() override {
    open();
    session_->state_updates()->tap([this](const StateEvent& state) {
      events_.fetch_add(1);
      // Compares addresses: an event must carry the session's own state object, not a copy of it.
      if (state.get() != &session_->state()) foreign_.store(true);
    });
  }
  // The flush lets the pushed frame be handled before the caller's next check, so tests can assert
  // right after a push.
  void push(Channel channel, const Bytes& frame) {
    link_->push_notification(channel, frame);
    ASSERT_TRUE(transport_->flush());
  }
  std::vector<std::pair<DaderuvidLogLevel, std::string>> lines_at(DaderuvidLogLevel level) const {
    std::vector<std::pair<DaderuvidLogLevel, std::string>> out;
    for (const auto& e : log_.entries()) {
      if (e.first == level) out.push_back(e);
    }
    return out;
  }
  DaderuvidCommand status() const { return session_->commands().status_get(); }
  // The reply type the status command waits for, used to build a frame that the waiter will take
  // for its own.
  std::int64_t status_type() const { return *status().expects; }

  LogCapture log_;
  // Atomic because the tap runs on the thread that publishes while the test reads from its own.
  std::atomic<int> events_{0};
  std::atomic<bool> foreign_{false};
};

TEST_F(SessionIntake, AppliedFrameIsStampedAndPublishedOnce) {
  push(Channel::DATA, unit_->status_reply(unit_->model()));
  EXPECT_EQ(events_.load(), 1);
  EXPECT_FALSE(foreign_.load());
  ASSERT_TRUE(session_->state().last_update.has_value());
  EXPECT_NEAR(*session_->state().last_update.load(), clock_.now(), 1.0);
  EXPECT_TRUE(session_->state().received_at.has_value());
  EXPECT_TRUE(session_->motion_state().has_value());
}

TEST_F(SessionIntake, RejectedFramesTouchNothing) {
  Bytes bad = unit_->status_reply(unit_->model());
  // Flipping the lowest bit of the last byte is enough to make the frame and its checksum
  // disagree.
  bad.back() ^= 1;
  // The checksum here is valid, so the frame gets past that check and is refused for its type. The
  // four values close to 6 bytes, the length the log line reports.
  const Bytes unknown = VirtualUnit::close_reply({250, 1, 2, 3});
  struct Case {
    const char* what;
    Bytes frame;
    DaderuvidLogLevel level;
    std::string line;
  };
  const Case cases[] = {
      {"bad checksum", bad, DaderuvidLogLevel::WARNING, "data: bad checksum: " + detail::hex(bad)},
      {"empty", {}, DaderuvidLogLevel::WARNING, "data: bad checksum: "},
      {"unrecognised", unknown, DaderuvidLogLevel::WARNING,
       "headModule device: unrecognised data frame: type=250, 6 bytes; ignored rather than guessed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture keeps lines from earlier cases, so each case checks for exactly one more than
    // before.
    const std::size_t before = lines_at(c.level).size();
    push(Channel::DATA, c.frame);
    ASSERT_EQ(lines_at(c.level).size(), before + 1);
    EXPECT_EQ(lines_at(c.level).back().second, c.line);
  }
  EXPECT_EQ(events_.load(), 0);
  EXPECT_FALSE(session_->state().last_update.has_value());
}

TEST_F(SessionIntake, AWaiterIsNotSettledByABadOrUnknownFrame) {
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  // The expectation runs on the caller's thread and session_error_of catches the error, so join
  // has nothing to return when the wait ends as expected.
  Caller waiting([&] {
    const SessionError e = session_error_of([&] { session_->send(status(), 0.15); });
    EXPECT_EQ(e.failure(), SessionFailure::TIMEOUT);
  });
  // Without this wait the frames could arrive before the exchange is registered, and the check
  // would prove nothing about a waiter.
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  Bytes bad = unit_->status_reply(unit_->model());
  bad.back() ^= 1;
  push(Channel::DATA, bad);
  // The awaited type on the other channel does not complete it either.
  push(Channel::IO_CTRL, unit_->status_reply(unit_->model()));
  EXPECT_FALSE(SessionTestPeer::waiter_settled(*session_));
  EXPECT_FALSE(waiting.join());
}

TEST_F(SessionIntake, UnreadableAwaitedReplyFailsTheWaiterAtOnce) {
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  // Two values close to a 4-byte frame: the checksum and the awaited type are right, but the body
  // is too short to decode.
  const Bytes unreadable = VirtualUnit::close_reply({status_type(), 1});
  std::exception_ptr error;
  // The error is left to escape so that join can hand it over. The long time-out keeps a plain
  // expiry from being mistaken for the immediate failure.
  Caller waiting([&] { session_->send(status(), 5.0); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  push(Channel::DATA, unreadable);
  const SessionError e = session_error_of(waiting.join());
  EXPECT_EQ(e.failure(), SessionFailure::UNEXPECTED_RESPONSE);
  EXPECT_FALSE(e.command());
  EXPECT_TRUE(e.cause());
  // rfind with position 0 matches only at the start, so this pins the opening of the message; the
  // text inside the parentheses is left open.
  EXPECT_EQ(e.message().rfind(device_->display_name() + " answered with a 4-byte type-" +
                                  std::to_string(status_type()) + " frame this SDK cannot read (",
                              0),
            0U)
      << e.message();
  EXPECT_NE(e.message().find("): its firmware is likely one this release does not read. Update it with the "
                             "daderuvid application and try again"),
            std::string::npos);
  EXPECT_EQ(events_.load(), 0);
  const auto errors = lines_at(DaderuvidLogLevel::ERROR);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].second.rfind("the parser threw on a frame with a valid checksum: ", 0), 0U);
  // Without a waiter the same frame only logs.
  push(Channel::DATA, unreadable);
  EXPECT_EQ(lines_at(DaderuvidLogLevel::ERROR).size(), 2U);
}

TEST_F(SessionIntake, StateIsPublishedBeforeTheWaiterCompletes) {
  std::atomic<bool> waiter_open_at_publish{false};
  session_->state_updates()->tap([&](const StateEvent&) {
    // Sampled during publishing: the exchange must still be registered and unsettled, so a caller
    // that resumes finds the state already updated and announced.
    waiter_open_at_publish.store(SessionTestPeer::has_waiter(*session_) && !SessionTestPeer::waiter_settled(*session_));
  });
  session_->refresh_status();
  EXPECT_TRUE(waiter_open_at_publish.load());
  EXPECT_TRUE(session_->state().last_update.has_value());
}

TEST_F(SessionIntake, AnotherAppliedTypeLeavesTheWaiterWaiting) {
  unit_->silence(Channel::DATA, code(session_->commands().settings_get()));
  Caller waiting([&] {
    EXPECT_EQ(session_error_of([&] { session_->send(session_->commands().settings_get(), 0.15); }).failure(),
              SessionFailure::TIMEOUT);
  });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  push(Channel::DATA, unit_->status_reply(unit_->model()));
  // The status frame is applied and published as usual, yet its type is not the one the settings
  // exchange awaits.
  EXPECT_EQ(events_.load(), 1);
  EXPECT_FALSE(SessionTestPeer::waiter_settled(*session_));
  EXPECT_FALSE(waiting.join());
}

TEST_F(SessionIntake, DuplicateReplyIsAppliedTwiceAnsweredOnce) {
  unit_->fault_next(ReplyFault::DUPLICATE);
  EXPECT_TRUE(session_->send(status()));
  // The send returns on the first copy; the flush lets the second be handled before the events are
  // counted.
  ASSERT_TRUE(transport_->flush());
  EXPECT_EQ(events_.load(), 2);
}

TEST_F(SessionIntake, FrameAfterTheStreamClosedIsAppliedNotPublished) {
  session_->state_updates()->close();
  push(Channel::DATA, unit_->status_reply(unit_->model()));
  EXPECT_TRUE(session_->state().last_update.has_value());
  EXPECT_EQ(events_.load(), 0);
}

TEST_F(SessionIntake, CallbackFlagIsRestored) {
  EXPECT_FALSE(detail::inside_a_callback());
  SessionTestPeer::handle_frame(*session_, Channel::DATA, unit_->status_reply(unit_->model()));
  EXPECT_FALSE(detail::inside_a_callback());
  bool inner_seen = false;
  session_->state_updates()->tap([&](const StateEvent&) {
    // The nested frame can reach this same tap again, and the guard stops it from nesting without
    // end.
    if (inner_seen) return;
    inner_seen = true;
    // A frame handled inside another callback leaves the flag set.
    SessionTestPeer::handle_frame(*session_, Channel::DATA, unit_->status_reply(unit_->model()));
    // The flag must go back to its previous value, not simply to false: the inner frame ends while
    // the outer callback is still running.
    EXPECT_TRUE(detail::inside_a_callback());
  });
  push(Channel::DATA, unit_->status_reply(unit_->model()));
  EXPECT_TRUE(inner_seen);
}

TEST_F(SessionIntake, HexAndLiveMode) {
  EXPECT_EQ(detail::hex({}), "");
  // Bytes come out as two lower-case digits with single spaces between them, so 0x01 keeps its
  // leading zero.
  EXPECT_EQ(detail::hex({0x01, 0xAB, 0x10}), "01 ab 10");
  // No matched layout: the unit's own advertised layout decides.
  EXPECT_EQ(session_->supports_live_mode(), has_live_mode(DeviceSetup{device_, device_->adv_data().setup, {}}));
}

}  // namespace
}  // namespace daderuvid::testing

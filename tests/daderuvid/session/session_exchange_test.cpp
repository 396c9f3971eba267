// The command exchange: budgets, order at the gate, refusals, time-outs and the
// link's failures.

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid::testing {
namespace {

// Sends commands through a session to a virtual unit, or to a bare link that answers nothing, and
// checks what comes back, what is counted and which error is raised. A command passes the gate, is
// written, and then waits for a reply of its expected type if it has one. The tests hold, silence
// or drop replies to stop an exchange at a chosen point, and read the session's inner counters
// through SessionTestPeer. Other callers run on threads of their own, and a test waits until such
// a thread has visibly reached its place before going on, since thread timing would otherwise
// decide the result.
class SessionExchange : public SessionTest {
 protected:
  // Built from the session's own command set, so open() has to come first.
  DaderuvidCommand status() const { return session_->commands().status_get(); }
  std::int64_t status_type() const { return *status().expects; }
  LogCapture log_;
};

TEST_F(SessionExchange, ReplyIsReturnedAndApplied) {
  open();
  const auto reply = session_->send(status());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, unit_->status_reply(unit_->model()));
  EXPECT_TRUE(session_->state().last_update.has_value());
  // The sequence counts exchanges that await a reply. The next test shows it still at 0 after a
  // command without one.
  EXPECT_EQ(SessionTestPeer::sequence(*session_), 1);
  EXPECT_FALSE(SessionTestPeer::has_waiter(*session_));
  EXPECT_EQ(SessionTestPeer::round_trips(*session_), 1U);
  const auto texts = log_.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-> data " + status().name + ": " + detail::hex(status().encode())),
            texts.end());
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [&](const std::string& t) { return t.rfind("<- " + status().name + " ", 0) == 0; }));
}

TEST_F(SessionExchange, CommandWithoutReplyReturnsOnWrite) {
  open();
  const double before = clock_.now();
  EXPECT_FALSE(session_->send(session_->commands().motion_abort()));
  EXPECT_EQ(SessionTestPeer::sequence(*session_), 0);
  EXPECT_EQ(SessionTestPeer::round_trips(*session_), 0U);
  // A command without a reply still marks the time of the last exchange, from which the next
  // command is judged warm or cold. It adds no round-trip sample, because nothing was measured.
  EXPECT_GE(SessionTestPeer::last_exchange(*session_), before);
}

TEST_F(SessionExchange, ColdWarmAndAdaptiveBudgets) {
  SessionConfig config = fast_config();
  config.command_timeout = 0.06;
  config.cold_command_timeout = 0.09;
  config.adaptive_min_samples = 2;
  config.adaptive_factor = 1000.0;  // any measured round trip lengthens the budget
  config.adaptive_ceiling = 0.12;
  open(VirtualFamily::HEAD, config);
  // The version request is never answered, so each attempt runs out of time and its message states
  // the budget that was applied. That makes the budget readable from outside.
  unit_->silence(Channel::DATA, code(session_->commands().version_get()));
  const auto budget_message = [&] {
    return session_error_of([&] { session_->send(session_->commands().version_get()); }).message();
  };
  const std::string version_type = std::to_string(*session_->commands().version_get().expects);
  // The first exchange of a session is cold.
  EXPECT_EQ(budget_message(), "data: no reply within 90 ms to type-" + version_type);
  // Right after another it is warm.
  EXPECT_EQ(budget_message(), "data: no reply within 60 ms to type-" + version_type);
  // Idle longer than cold_after: cold again.
  clock_.advance(config.cold_after + 0.1);
  EXPECT_EQ(budget_message(), "data: no reply within 90 ms to type-" + version_type);
  // Time-outs add no sample; two answered commands make the budget adaptive. Each
  // answer is held while the clock moves on a millisecond, so every exchange takes
  // that long (and the generous time-out of each keeps load from making it a miss).
  EXPECT_EQ(SessionTestPeer::round_trips(*session_), 0U);
  for (int i = 0; i < 2; ++i) {
    unit_->fault_next(ReplyFault::HOLD);
    Caller answered([&] { session_->send(status(), 5.0); });
    // The reply must be held before the clock moves. Advancing earlier could fall before the
    // exchange began, and the measured time would then not be the millisecond intended.
    ASSERT_TRUE(eventually([&] { return unit_->held_replies() == 1; }));
    clock_.advance(0.001);
    unit_->release_held();
    EXPECT_FALSE(answered.join());
  }
  // The two samples of 1 ms times 1000 would give a full second, which the ceiling of 0.12 s cuts
  // to 120 ms. Two samples are also exactly the minimum configured above.
  EXPECT_EQ(budget_message(), "data: no reply within 120 ms to type-" + version_type);
  // A caller's own time-out bypasses every budget.
  EXPECT_EQ(session_error_of([&] { session_->send(session_->commands().version_get(), 0.025); }).message(),
            "data: no reply within 25 ms to type-" + version_type);
}

TEST_F(SessionExchange, TimeOutStampsTheExchangeAndHasNoCause) {
  open();
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  const double before = clock_.now();
  const SessionError e = session_error_of([&] { session_->send(status(), 0.02); });
  EXPECT_EQ(e.failure(), SessionFailure::TIMEOUT);
  EXPECT_EQ(e.command(), status().name);
  EXPECT_FALSE(e.cause());
  // A time-out counts as an exchange, since the packet did go out. A failed write does not, as
  // TransportFailuresBecomeSessionFailures shows.
  EXPECT_GE(SessionTestPeer::last_exchange(*session_), before);
  EXPECT_FALSE(SessionTestPeer::has_waiter(*session_));
}

TEST_F(SessionExchange, TheReplyWaitIsTheClocksWait) {
  // A clock that records each reply wait and lets it block only when told to.
  std::vector<double> asked;
  bool blocks = true;
  // The wait notes the seconds it was asked for, then blocks for up to 5 real seconds for the
  // reply. When blocks is false, the && skips the blocking call and the wait reports at once that
  // time ran out.
  const auto time = std::make_shared<const Timebase>(Timebase::Options{
      .now = [c = clock_] { return c.now(); },
      .sleep = [c = clock_](double s) { c.sleep(s); },
      .wait = [&](double seconds, const BlockFn& block) {
        asked.push_back(seconds);
        return blocks && block(5.0);
      }});
  device_ = advertise(RIRE_VEDO_V3());
  // Opened by hand instead of through open(), so that the session gets this clock. The unit is
  // attached afterwards, because the link exists only once the session is open.
  session_ = DaderuvidSession::open(*transport_, device_, fast_config(), time);
  link_ = transport_->links().at(0);
  unit_ = VirtualUnit::create(VirtualFamily::HEAD);
  unit_->attach(link_);
  // Answered: the wait had the budget, and blocked until the reply came.
  EXPECT_TRUE(session_->send(status(), 0.25));
  // The clock says the time ran out: a time-out, with the time the wait was given.
  blocks = false;
  const SessionError e = session_error_of([&] { session_->send(status(), 0.123); });
  EXPECT_EQ(e.failure(), SessionFailure::TIMEOUT);
  EXPECT_EQ(e.message(), "data: no reply within 123 ms to type-" + std::to_string(*status().expects));
  // The caller's time-outs reach the clock unchanged and once per awaited reply, with no slicing
  // into shorter waits.
  EXPECT_EQ(asked, (std::vector<double>{0.25, 0.123}));
  // A command that awaits nothing does not wait at all.
  session_->send(session_->commands().motion_abort());
  EXPECT_EQ(asked.size(), 2u);
}

// A bare link whose first write blocks until released, recording the order.
class GateOrder : public SessionExchange {
 protected:
  // The first write stays inside the handler and so keeps the gate occupied, while later writes
  // pass straight through. The wait gives up the mutex while it blocks, which is what lets
  // release() get in.
  void SetUp() override {
    open(VirtualFamily::HEAD, fast_config(), false);
    link_->set_write_handler([this](Channel, const Bytes&) {
      std::unique_lock lock(mutex_);
      if (!blocked_once_) {
        blocked_once_ = true;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
      }
    });
  }
  // Releases first, since a test that stopped early may have left a write blocked and the base
  // teardown would then meet a busy session. Releasing twice does no harm.
  void TearDown() override {
    release();
    SessionExchange::TearDown();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Returns once the first write is inside the handler. The limit of 5 s turns a write that never
  // comes into a failed assertion instead of a hang.
  void wait_entered() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_; }));
  }
  // The index serves as a label that can be read back from the packet. The command awaits no
  // reply, so it completes on a bare link.
  DaderuvidCommand named(std::int64_t index) const { return session_->commands().keypose_delete(index); }
  // Which deletes reached the unit, in order.
  std::vector<std::int64_t> order() const {
    std::vector<std::int64_t> out;
    // The third byte of a delete packet is the index that named() was given.
    for (const auto& w : link_->writes()) out.push_back(w.packet.at(2));
    return out;
  }

  // The mutex guards the three flags, because the writing thread and the test thread both touch
  // them.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_once_ = false, entered_ = false, released_ = false;
};

// Caller 0 holds the gate while five others line up behind it. Ordinary senders keep their order
// of arrival, and each immediate sender goes ahead of all that are waiting, including an earlier
// immediate one.
TEST_F(GateOrder, FifoWithFrontOfQueueSends) {
  Caller under_way([&] { session_->send(named(0)); });
  wait_entered();
  std::vector<std::unique_ptr<Caller>> callers;
  const auto queue = [&](std::int64_t index, bool first) {
    callers.push_back(std::make_unique<Caller>([this, index, first] {
      if (first) {
        session_->send_immediate(named(index));
      } else {
        session_->send(named(index));
      }
    }));
    const std::size_t expected = callers.size();
    // Waits until this caller is counted in the queue before the next one starts. Otherwise the
    // threads could arrive in any order and the expected sequence would mean nothing.
    ASSERT_TRUE(eventually([&] { return SessionTestPeer::queued(*session_) == expected; }));
  };
  queue(1, false);
  queue(2, false);
  queue(3, false);
  queue(4, true);
  queue(5, true);  // the later front-of-queue caller goes first
  EXPECT_TRUE(session_->is_busy());
  EXPECT_TRUE(SessionTestPeer::busy_with_others(*session_));
  release();
  EXPECT_FALSE(under_way.join());
  for (auto& c : callers) EXPECT_FALSE(c->join());
  // 0 was already under way and 5 came last to the front, ahead of 4. Then 1, 2 and 3 follow as
  // they arrived.
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 5, 4, 1, 2, 3}));
  EXPECT_EQ(link_->max_writes_in_flight(), 1U);
  EXPECT_FALSE(session_->is_busy());
}

TEST_F(GateOrder, PollsAloneAreNotOtherWork) {
  session_->start_status_polling();
  wait_entered();  // the first poll is blocked in its write
  EXPECT_TRUE(session_->is_busy());
  // The session is busy with its own status poll, but a poll does not count as other work. The
  // delete queued below does, even before its turn comes.
  EXPECT_FALSE(SessionTestPeer::busy_with_others(*session_));
  Caller other([&] { session_->send(named(1)); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::queued(*session_) == 1; }));
  EXPECT_TRUE(SessionTestPeer::busy_with_others(*session_));
  // Stopped before the write is released, so that polling does not simply carry on once the gate
  // opens.
  session_->stop_status_polling();
  release();
  // The poll awaited a status reply that never comes on a bare link.
  EXPECT_FALSE(other.join());
}

TEST_F(SessionExchange, RefusedFromACallback) {
  open();
  std::mutex mutex;
  std::vector<SessionError> refusals;
  // The callback may run on a thread other than the test's, so what it leaves behind is guarded by
  // the mutex or atomic.
  std::atomic<bool> busy_seen{false};
  // The exception is caught within the callback so that it can be examined later and does not
  // reach the code that delivers notifications.
  session_->state_updates()->tap([&](const StateEvent&) {
    try {
      session_->send(session_->commands().motion_abort());
    } catch (const SessionError& e) {
      std::lock_guard lock(mutex);
      refusals.push_back(e);
    }
    if (session_->is_busy()) busy_seen.store(true);
  });
  link_->push_notification(Channel::DATA, unit_->status_reply(unit_->model()));
  // Waits for the notification to be delivered; before that there would be nothing to inspect.
  ASSERT_TRUE(transport_->flush());
  std::lock_guard lock(mutex);
  ASSERT_EQ(refusals.size(), 1U);
  const auto abort_name = session_->commands().motion_abort().name;
  EXPECT_EQ(refusals[0].failure(), SessionFailure::FROM_CALLBACK);
  EXPECT_EQ(refusals[0].command(), abort_name);
  EXPECT_EQ(refusals[0].message(),
            abort_name +
                " was sent from inside a notification callback, where its reply could never arrive. Hand the work to "
                "a thread of your own, or read `device.status` instead of asking the device again.");
  // The refusal comes before the command is counted as in flight, so an observer never sees the
  // session as busy because of it.
  EXPECT_FALSE(busy_seen.load());
  EXPECT_FALSE(detail::inside_a_callback());
}

TEST_F(SessionExchange, SendingAgainFromTheSameThreadIsRefused) {
  open(VirtualFamily::HEAD, fast_config(), false);
  std::string refusal;
  std::int64_t in_flight_inside = -1;
  // The handler runs within the outer send, on the same thread and with the gate taken. A second
  // send from here would wait for a gate that its own thread holds.
  link_->set_write_handler([&](Channel, const Bytes&) {
    if (!refusal.empty()) return;
    in_flight_inside = SessionTestPeer::in_flight(*session_);
    try {
      session_->send(session_->commands().motion_abort());
      // A send that went through leaves "none", which cannot be mistaken for the refusal text or
      // for a handler that never ran.
      refusal = "none";
    } catch (const std::exception& e) {
      refusal = e.what();
    }
  });
  session_->send(session_->commands().motion_abort());
  EXPECT_EQ(refusal,
            "A command cannot be sent while the same thread is sending another one (the lock is not re-entrant); it "
            "would never complete.");
  EXPECT_EQ(in_flight_inside, 1);
  // Both counters are back at zero, so the refused inner command left nothing behind that would
  // make the session look busy.
  EXPECT_EQ(SessionTestPeer::in_flight(*session_), 0);
  EXPECT_EQ(SessionTestPeer::polls_in_flight(*session_), 0);
}

TEST_F(SessionExchange, TransportFailuresBecomeSessionFailures) {
  open();
  const std::pair<TransportFailure, SessionFailure> cases[] = {
      {TransportFailure::TIMEOUT, SessionFailure::TIMEOUT},
      {TransportFailure::NOT_CONNECTED, SessionFailure::NOT_CONNECTED},
      {TransportFailure::CONNECTION_FAILED, SessionFailure::NOT_CONNECTED},
      {TransportFailure::PERMISSION_DENIED, SessionFailure::NOT_CONNECTED},
      {TransportFailure::ADAPTER_UNAVAILABLE, SessionFailure::NOT_CONNECTED},
      {TransportFailure::CHARACTERISTIC_NOT_FOUND, SessionFailure::NOT_CONNECTED},
  };
  // A transport time-out stays a time-out and every other failure here becomes NOT_CONNECTED. The
  // message is carried over and the original error stays available as the cause.
  for (const auto& [transport_failure, session_failure] : cases) {
    const double stamp = SessionTestPeer::last_exchange(*session_);
    // Set again for each case, because it makes just the next write fail. That is also why the
    // send after the loop succeeds.
    transport_->fail_next(FakeOperation::WRITE, TransportError(transport_failure, "write went wrong"));
    const SessionError e = session_error_of([&] { session_->send(status()); });
    EXPECT_EQ(e.failure(), session_failure) << failure_name(transport_failure);
    EXPECT_EQ(e.message(), "write went wrong");
    EXPECT_EQ(e.command(), status().name);
    ASSERT_TRUE(e.cause());
    EXPECT_THROW(std::rethrow_exception(e.cause()), TransportError);
    // The write did not happen, so the time of the last exchange stays as it was and no waiter is
    // left behind to catch a later reply.
    EXPECT_EQ(SessionTestPeer::last_exchange(*session_), stamp);
    EXPECT_FALSE(SessionTestPeer::has_waiter(*session_));
  }
  EXPECT_TRUE(session_->send(status()));  // the session stays usable
}

TEST_F(SessionExchange, MalformedPacketPassesUnchanged) {
  open();
  // The builder puts 0 in the first cell, and encoding then fails. It fails before anything is
  // written or numbered, hence the unchanged sequence and the empty list of writes.
  DaderuvidCommand broken{.name = "broken", .channel = Channel::DATA,
                          .build = PacketBuilder([](Cells& p, Cells&) { p[0] = 0; }), .expects = 2};
  const SessionError e = session_error_of([&] { session_->send(broken); });
  EXPECT_EQ(e.failure(), SessionFailure::MALFORMED_PACKET);
  EXPECT_EQ(SessionTestPeer::sequence(*session_), 0);
  EXPECT_TRUE(link_->writes().empty());
}

TEST_F(SessionExchange, DropWhileWaitingAndQueuedBehind) {
  open();
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  std::unique_ptr<Caller> waiting = std::make_unique<Caller>([&] { session_->send(status(), 5.0); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  Caller queued([&] { session_->send(session_->commands().version_get(), 5.0); });
  // The second caller must already be queued when the link drops, or it would fail on arrival and
  // the queued case would go untested.
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::queued(*session_) == 1; }));
  link_->drop_connection();
  // The drop ends the wait: a wait that ran its 5 s would be a time-out instead.
  const SessionError first = session_error_of(waiting->join());
  EXPECT_EQ(first.failure(), SessionFailure::NOT_CONNECTED);
  EXPECT_EQ(first.message(), "the connection dropped while waiting for a reply");
  // The drop itself ends this wait and knows no command. The queued caller fails differently: its
  // turn comes, it finds the link down, and the error names its command.
  EXPECT_FALSE(first.command());
  const SessionError second = session_error_of(queued.join());
  EXPECT_EQ(second.failure(), SessionFailure::NOT_CONNECTED);
  EXPECT_EQ(second.message(), device_->display_name() + " is not connected");
  EXPECT_EQ(second.command(), session_->commands().version_get().name);
  const auto texts = log_.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), device_->display_name() + " dropped"), texts.end());
}

TEST_F(SessionExchange, CloseWhileWaiting) {
  open();
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  Caller waiting([&] { session_->send(status(), 5.0); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  Caller queued([&] { session_->send(session_->commands().version_get(), 5.0); });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::queued(*session_) == 1; }));
  session_->close();
  const SessionError first = session_error_of(waiting.join());
  // Closing ends the running wait as DISPOSED, while the caller still in the queue gets
  // NOT_CONNECTED, the same as after a drop.
  EXPECT_EQ(first.failure(), SessionFailure::DISPOSED);
  EXPECT_EQ(first.message(), "session closed");
  EXPECT_EQ(session_error_of(queued.join()).failure(), SessionFailure::NOT_CONNECTED);
}

TEST_F(SessionExchange, LateReplyGoesToTheNextWaiterOfItsType) {
  open();
  // Keeps the first reply back until after its command has timed out, which makes it a late one.
  unit_->fault_next(ReplyFault::HOLD);
  EXPECT_EQ(session_error_of([&] { session_->send(status(), 0.02); }).failure(), SessionFailure::TIMEOUT);
  // The second request is never answered, so the held reply to the first is the one thing that can
  // satisfy it. Replies are matched by type and not by the request they belong to.
  unit_->silence(Channel::DATA, code(session_->commands().status_get()));
  Caller next([&] {
    const auto reply = session_->send(status(), 5.0);
    ASSERT_TRUE(reply);
  });
  ASSERT_TRUE(eventually([&] { return SessionTestPeer::has_waiter(*session_); }));
  unit_->release_held();
  EXPECT_FALSE(next.join());
}

}  // namespace
}  // namespace daderuvid::testing

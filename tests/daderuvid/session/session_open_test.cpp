// Opening with connection attempts, and closing.

#include <gtest/gtest.h>

#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid::testing {
namespace {

// Opens and closes sessions against a fake transport and a virtual clock, then judges them by the
// recorded pauses, the captured log and the transport's list of links. Tests that go through
// try_open set device_ first, since it is handed straight to DaderuvidSession::open; the others
// call the fixture's open() and work on session_. The log capture lasts for the whole test, so
// lines from several opens pile up and have to be told apart by position.
class SessionOpen : public SessionTest {
 protected:
  // Takes its time from clock_, which is why the pauses between attempts can be read back from
  // clock_.sleeps().
  std::shared_ptr<DaderuvidSession> try_open(SessionConfig config) {
    return DaderuvidSession::open(*transport_, device_, config, clock_.timebase());
  }
  // Queues one failure for each of the next n connects: with n = 2 the first two attempts are
  // refused and the third gets through.
  void fail_connects(int n) {
    for (int i = 0; i < n; ++i) {
      transport_->fail_next(FakeOperation::CONNECT,
                            TransportError(TransportFailure::CONNECTION_FAILED, "refused " + std::to_string(i + 1)));
    }
  }
  // Keeps log order, so the size taken before an action is the index of the first warning that
  // action writes.
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& [level, text] : log_.entries()) {
      if (level == DaderuvidLogLevel::WARNING) out.push_back(text);
    }
    return out;
  }
  LogCapture log_;
};

TEST_F(SessionOpen, AttemptsAndBackOff) {
  struct Case {
    std::int64_t attempts;
    int failures;
    bool opens;
    std::size_t pauses;
  };
  // Pauses fall between attempts, not after the last one: three failures in three attempts give 2
  // pauses, one in one gives 0. No row queues more failures than it has attempts, because a
  // leftover would hit the first connect of the next row.
  const Case cases[] = {
      {3, 0, true, 0}, {3, 2, true, 2}, {3, 3, false, 2}, {1, 1, false, 0}, {0, 0, false, 0}, {-2, 0, false, 0},
  };
  device_ = advertise(RIRE_VEDO_V3());
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.attempts << " attempts, " << c.failures << " failures");
    clock_ = VirtualClock();  // a fresh record of pauses per case
    const std::size_t warned_before = warnings().size();
    fail_connects(c.failures);
    SessionConfig config = fast_config();
    config.connect_attempts = c.attempts;
    if (c.opens) {
      auto session = try_open(config);
      EXPECT_TRUE(session->is_connected());
      session->close();
    } else {
      const SessionError e = session_error_of([&] { try_open(config); });
      EXPECT_EQ(e.failure(), SessionFailure::NOT_CONNECTED);
      // The configured number is quoted unchanged, so the last row expects "in -2 attempts".
      EXPECT_EQ(e.message(), device_->display_name() + ": could not connect in " + std::to_string(c.attempts) +
                                 " attempts");
      // With zero or negative attempts no connect has failed, so there is no cause to attach.
      EXPECT_EQ(static_cast<bool>(e.cause()), c.failures > 0);
    }
    // The pause does not grow: two pauses are expected as {0.5, 0.5}.
    EXPECT_EQ(clock_.sleeps(), std::vector<double>(c.pauses, 0.5));
    // An ASSERT, because the index below would run past the end if the warning were missing.
    ASSERT_EQ(warnings().size() - warned_before, static_cast<std::size_t>(c.failures));
    if (c.failures > 0) {
      EXPECT_EQ(warnings()[warned_before], device_->display_name() + ": connection attempt 1/" +
                                               std::to_string(c.attempts) +
                                               " failed: TransportError(CONNECTION_FAILED): refused 1");
    }
  }
}

TEST_F(SessionOpen, LowLatencyOnlyWhenAsked) {
  device_ = advertise(RIRE_VEDO_V3());
  SessionConfig config = fast_config();
  // Relies on fast_config() leaving request_low_latency switched on.
  auto asked = try_open(config);
  EXPECT_EQ(transport_->links().at(0)->low_latency_requests(), 1U);
  asked->close();
  config.request_low_latency = false;
  auto quiet = try_open(config);
  // Closing the first session removed its link from the list, so index 0 is now the second
  // session's link.
  EXPECT_EQ(transport_->links().at(0)->low_latency_requests(), 0U);
  quiet->close();
}

TEST_F(SessionOpen, DefaultConfigAndNothingSent) {
  device_ = advertise(RIRE_VEDO_V3());
  auto session = DaderuvidSession::open(*transport_, device_, std::nullopt, clock_.timebase());
  EXPECT_EQ(session->config(), SessionConfig{});
  // Opening by itself writes nothing and starts no worker; polling begins with an explicit start
  // call.
  EXPECT_TRUE(transport_->links().at(0)->writes().empty());
  EXPECT_FALSE(SessionTestPeer::has_status_worker(*session));
  EXPECT_FALSE(SessionTestPeer::has_position_worker(*session));
  EXPECT_EQ(session->text(), "DaderuvidSession(" + pyfmt::repr(device_->display_name()) + ", HEAD_MODULE, connected)");
  const auto texts = log_.texts();  // a copy each call: search one
  EXPECT_NE(std::find(texts.begin(), texts.end(), "session opened: " + device_->display_name() + " (headModule)"),
            texts.end());
  session->close();
}

TEST_F(SessionOpen, CloseIsFinalAndHappensOnce) {
  open();
  // The address is kept, not the value: after close() state() must still return this same object.
  const DeviceState* state = &session_->state();
  auto states = session_->state_updates()->subscribe();
  session_->close();
  EXPECT_FALSE(session_->is_connected());
  EXPECT_TRUE(transport_->links().empty());  // the link was disconnected
  EXPECT_TRUE(session_->state_updates()->is_closed());
  EXPECT_EQ(&session_->state(), state);
  EXPECT_EQ(session_->text(), "DaderuvidSession(" + pyfmt::repr(device_->display_name()) + ", HEAD_MODULE, disconnected)");
  const SessionError e = session_error_of([&] { session_->assert_open(); });
  EXPECT_EQ(e.failure(), SessionFailure::DISPOSED);
  EXPECT_EQ(e.message(), "the " + device_->display_name() + " session is closed");
  EXPECT_EQ(session_error_of([&] { session_->refresh_status(); }).failure(), SessionFailure::DISPOSED);
  EXPECT_EQ(session_error_of([&] { session_->start_status_polling(); }).failure(), SessionFailure::DISPOSED);

  const std::size_t lines = log_.texts().size();
  session_->close();
  EXPECT_EQ(log_.texts().size(), lines);
  // Frames after close reach nobody.
  link_->push_notification(Channel::DATA, unit_->status_reply(unit_->model()));
  // The flush comes before the last check, so that the pushed frame has had its chance to arrive.
  EXPECT_TRUE(transport_->flush());
  EXPECT_FALSE(session_->state().last_update.has_value());
}

TEST_F(SessionOpen, CloseStopsTheWorkers) {
  open();
  session_->start_status_polling();
  session_->start_position_polling(0.02);
  session_->read_position_while_driving();
  ASSERT_TRUE(SessionTestPeer::has_drive_reader(*session_));
  // Taken before close(), since the session lets go of its workers there and they could no longer
  // be asked about their threads.
  const SessionTestPeer::Workers workers = SessionTestPeer::workers(*session_);
  ASSERT_TRUE(workers.status && workers.position && workers.reader);
  session_->close();
  EXPECT_FALSE(SessionTestPeer::has_status_worker(*session_));
  EXPECT_FALSE(SessionTestPeer::has_position_worker(*session_));
  EXPECT_FALSE(SessionTestPeer::has_drive_reader(*session_));
  // No poll goes out once close() has returned: every worker's thread has ended by
  // then (a stop that does not wait says so only for a thread that is gone).
  EXPECT_TRUE(workers.status->stop(0.0));
  EXPECT_TRUE(workers.position->stop(0.0));
  EXPECT_TRUE(workers.reader->stop(0.0));
}

TEST_F(SessionOpen, ScopeClosesOnTheWayOutOfAnError) {
  open();
  EXPECT_THROW(
      {
        DaderuvidSession::Scope scope(session_);
        throw std::runtime_error("boom");
      },
      std::runtime_error);
  EXPECT_FALSE(session_->is_connected());
}

TEST_F(SessionOpen, DroppingTheLastReferenceCloses) {
  open();
  // A weak pointer can watch the session without keeping it alive.
  std::weak_ptr<DaderuvidSession> weak = session_;
  // The running poller is the point of the case: its thread must not keep the session alive.
  session_->start_status_polling();
  session_.reset();
  EXPECT_TRUE(eventually([&] { return weak.expired(); }));
  EXPECT_TRUE(eventually([&] { return transport_->links().empty(); }));
}

}  // namespace
}  // namespace daderuvid::testing

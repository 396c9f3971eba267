// CAN-bus pairing against the virtual units: every ending, the commands and their
// order, the poll-miss counting, the log lines and the fresh group ids.

#include <gtest/gtest.h>

#include "tests/daderuvid/rigsetup/rig_fixture.h"

namespace daderuvid::testing {
namespace {

using State = LibDaderuvidDoreCanbusPairState;
using PairError = LibDaderuvidDoreCanbusPairError;

class Pairing : public RigTest {
 protected:
  void open_paired(std::vector<LibDaderuvidDoreCanbusPairState> script, SessionConfig config = rig_config(),
                   VirtualFamily family = VirtualFamily::HEAD) {
    VirtualUnit::Options o;
    o.pairing_script = std::move(script);
    open(family, master_adv(), o, config);
  }
  void silence_info() { unit_->silence(unit_->universal_channel(), commands().canbus_info_get().encode().at(1)); }
  void unsilence_info() { unit_->unsilence(unit_->universal_channel(), commands().canbus_info_get().encode().at(1)); }
  std::size_t info_polls() const { return writes_of(commands().canbus_info_get()); }
};

TEST_F(Pairing, ConnectsAfterTheScriptedPolls) {
  open_paired({State::PING_RECEIVED, State::CONNECTING, State::CONNECTING, State::CONNECTED});
  const CanbusPairResult r = pair(*session_, time_.get());
  EXPECT_EQ(r, (CanbusPairResult{.outcome = CanbusPairOutcome::CONNECTED,
                                 .group_id = r.group_id,
                                 .polls = 4,
                                 .elapsed = 0.75,
                                 .state = State::CONNECTED,
                                 .error = PairError::NONE}));
  EXPECT_NE(r.group_id, DaderuvidSession::NO_GROUP);
  // The unit took the group id the result reports; the first poll follows the auto-pair at once.
  EXPECT_EQ(unit_->model().group_id, r.group_id);
  EXPECT_EQ(commands_sent(), (std::vector<Bytes>{commands().group_id_self_set(r.group_id).encode(),
                                                 commands().canbus_auto_pair().encode()}));
  EXPECT_EQ(info_polls(), 4U);
  EXPECT_EQ(clock_.sleeps(), (std::vector<double>{0.25, 0.25, 0.25}));
  EXPECT_TRUE(logged(fmt::format("RireVEDO V3 pairing, group 0x{:04x}, universal channel = data", r.group_id)));
  EXPECT_TRUE(logged("CanbusPairResult(connected: in 4 polls, 750 ms)"));
}

TEST_F(Pairing, UniversalChannelFollowsTheFamily) {
  struct Case {
    VirtualFamily family;
    const char* channel;
  };
  for (const Case& c : {Case{VirtualFamily::SLIDE_MODULE, "data"}, Case{VirtualFamily::JIB, "ioCtrl"},
                        Case{VirtualFamily::DOLLY, "ioCtrl"}}) {
    SCOPED_TRACE(c.channel);
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    open_paired({State::CONNECTED}, rig_config(), c.family);
    const CanbusPairResult r = pair(*session_, time_.get());
    EXPECT_EQ(r.outcome, CanbusPairOutcome::CONNECTED);
    EXPECT_EQ(r.polls, 1);
    EXPECT_FALSE(lines_starting(session_->device()->display_name() + " pairing, group ").empty());
    EXPECT_TRUE(logged(fmt::format("{} pairing, group 0x{:04x}, universal channel = {}",
                                   session_->device()->display_name(), r.group_id, c.channel)));
    EXPECT_TRUE(unit_->rejected().empty());
  }
}

TEST_F(Pairing, AnErrorEndsPairingEvenWithAConnectedState) {
  struct Case {
    State state;
    PairError error;
  };
  for (const Case& c : {Case{State::CONNECTING, PairError::CANT_APPEND_DEVICE},
                        Case{State::CONNECTED, PairError::DEVICE_FIRMWARE_UPDATE_REQUIRED}}) {
    SCOPED_TRACE(std::string(c.error.name()));
    RigTest::TearDown();
    transport_ = FakeTransport::create();
    open_paired({c.state});
    unit_->update_model([&](VirtualModel& m) { m.pair_error = c.error; });
    const CanbusPairResult r = pair(*session_, time_.get());
    EXPECT_EQ(r.outcome, CanbusPairOutcome::FAILED);
    EXPECT_EQ(r.polls, 1);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.text(), "CanbusPairResult(failed: error=" + std::string(c.error.name()) + ")");
    // Only the start line comes from pairing itself.
    EXPECT_EQ(lines_starting("CanbusPairResult").size(), 0U);
  }
}

TEST_F(Pairing, TimesOutWhileTheReadoutStaysConnecting) {
  SessionConfig config = rig_config();
  config.pair_timeout = 1.0;
  open_paired({State::CONNECTING}, config);
  const CanbusPairResult r = pair(*session_, time_.get());
  EXPECT_EQ(r.outcome, CanbusPairOutcome::TIMED_OUT);
  EXPECT_EQ(r.polls, 4);  // passes at 0, 0.25, 0.5 and 0.75 s
  EXPECT_EQ(r.state, State::CONNECTING);
  EXPECT_EQ(r.error, PairError::NONE);
  EXPECT_EQ(r.text(), "CanbusPairResult(timedOut: state=CONNECTING, 4 polls later)");
  EXPECT_DOUBLE_EQ(r.elapsed, 1.0);
}

TEST_F(Pairing, ZeroTimeoutSendsTheSetUpButPollsNothing) {
  SessionConfig config = rig_config();
  config.pair_timeout = 0.0;
  open_paired({State::CONNECTED}, config);
  const CanbusPairResult r = pair(*session_, time_.get());
  EXPECT_EQ(r, (CanbusPairResult{
                   .outcome = CanbusPairOutcome::TIMED_OUT, .group_id = r.group_id, .polls = 0, .elapsed = 0.0}));
  EXPECT_EQ(r.text(), "CanbusPairResult(timedOut: state=None, 0 polls later)");
  EXPECT_EQ(commands_sent().size(), 2U);
  EXPECT_EQ(info_polls(), 0U);
}

TEST_F(Pairing, AUnitThatNeverAnswersTheQueryIsGivenUp) {
  open_paired({State::CONNECTED});
  silence_info();
  const CanbusPairResult r = pair(*session_, time_.get());
  EXPECT_EQ(r.outcome, CanbusPairOutcome::NOT_ANSWERED);
  EXPECT_EQ(r.polls, 3);
  EXPECT_EQ(r.unrecognised_replies, 3);
  EXPECT_FALSE(r.state);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.text(), "CanbusPairResult(notAnswered: 3 replies, none of them canbusInfo)");
  EXPECT_EQ(lines_starting("poll "), (std::vector<std::string>{"poll 1: no canbusInfo frame (consecutively 1)",
                                                                 "poll 2: no canbusInfo frame (consecutively 2)",
                                                                 "poll 3: no canbusInfo frame (consecutively 3)"}));
  EXPECT_TRUE(logged(
      "RireVEDO V3 does not answer the module query on the universal channel; modules are not joined to it"));
}

TEST_F(Pairing, AnAnsweredPollResetsTheMissCount) {
  open_paired({State::CONNECTING});
  silence_info();
  // Passes 1 and 2 go unanswered, pass 3 is answered, pass 4 is not, pass 5 reads an error.
  on_pause([&](std::size_t n) {
    if (n == 2) unsilence_info();
    if (n == 3) silence_info();
    if (n == 4) {
      unsilence_info();
      unit_->update_model([](VirtualModel& m) { m.pair_error = PairError::UNKNOWN; });
    }
  });
  const CanbusPairResult r = pair(*session_, time_.get());
  EXPECT_EQ(r.outcome, CanbusPairOutcome::FAILED);
  EXPECT_EQ(r.polls, 5);
  EXPECT_EQ(r.unrecognised_replies, 0);
  const auto misses = lines_starting("poll ");
  ASSERT_EQ(misses.size(), 3U);
  EXPECT_EQ(misses.back(), "poll 4: no canbusInfo frame (consecutively 1)");
}

TEST_F(Pairing, ALinkFoundDownEndsPairingWithTheLastReadout) {
  open_paired({State::CONNECTING});
  on_pause([&](std::size_t n) {
    if (n != 2) return;
    link_->drop_connection();
    ASSERT_TRUE(eventually([&] { return !session_->is_connected(); }));
  });
  const CanbusPairResult r = pair(*session_, time_.get());
  EXPECT_EQ(r.outcome, CanbusPairOutcome::DISCONNECTED);
  EXPECT_EQ(r.polls, 2);
  EXPECT_EQ(r.state, State::CONNECTING);
  EXPECT_EQ(r.error, PairError::NONE);
  EXPECT_EQ(r.text(), "CanbusPairResult(disconnected: the connection dropped)");
}

TEST_F(Pairing, FailuresOtherThanAPollTimeOutPropagate) {
  open_paired({State::CONNECTING});
  // The unit drops the link instead of answering the first poll.
  on_pause([](std::size_t) {});
  unit_->fault_next(ReplyFault::DROP_CONNECTION);
  EXPECT_EQ(session_error_of([&] { pair(*session_, time_.get()); }).failure(), SessionFailure::NOT_CONNECTED);

  session_->close();
  const std::size_t written = link_->writes().size();
  EXPECT_EQ(session_error_of([&] { pair(*session_, time_.get()); }).failure(), SessionFailure::DISPOSED);
  EXPECT_EQ(link_->writes().size(), written);
}

TEST(PairingResult, TextForms) {
  using O = CanbusPairOutcome;
  struct Case {
    CanbusPairResult result;
    const char* text;
  };
  const Case cases[] = {
      {{.outcome = O::CONNECTED, .group_id = 1, .polls = 1, .elapsed = 0.8}, "CanbusPairResult(connected: in 1 polls, 800 ms)"},
      {{.outcome = O::CONNECTED, .group_id = 1, .polls = 2, .elapsed = 0.0004}, "CanbusPairResult(connected: in 2 polls, 0 ms)"},
      {{.outcome = O::FAILED, .group_id = 1, .polls = 1, .elapsed = 0.0}, "CanbusPairResult(failed: error=None)"},
      {{.outcome = O::TIMED_OUT, .group_id = 1, .polls = 9, .elapsed = 3.0, .state = State::PING_RECEIVED},
       "CanbusPairResult(timedOut: state=PING_RECEIVED, 9 polls later)"},
      {{.outcome = O::NOT_ANSWERED, .group_id = 1, .polls = 7, .elapsed = 1.0, .unrecognised_replies = 5},
       "CanbusPairResult(notAnswered: 5 replies, none of them canbusInfo)"},
      {{.outcome = O::DISCONNECTED, .group_id = 1, .polls = 0, .elapsed = 0.0},
       "CanbusPairResult(disconnected: the connection dropped)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result.text(), c.text);
  EXPECT_EQ(canbus_pair_outcome_value(O::TIMED_OUT), "timedOut");
  EXPECT_EQ(canbus_pair_outcome_value(O::NOT_ANSWERED), "notAnswered");
  // Equal records hash alike; a record can key a set.
  EXPECT_EQ(std::hash<CanbusPairResult>{}(cases[0].result), std::hash<CanbusPairResult>{}(CanbusPairResult(cases[0].result)));
}

TEST(PairingGroupId, LowSixteenBitsOfTheMillisecondsButNeverNoGroup) {
  struct Case {
    std::int64_t millis;
    std::int64_t group;
  };
  for (const Case& c : {Case{70123, 4587}, Case{0, 0}, Case{171, 0xAB}, Case{65534, 65534}, Case{65535, 0},
                        Case{65536, 0}, Case{0x1FFFF, 0}, Case{1'700'000'000'123, 1'700'000'000'123 & 0xFFFF}}) {
    EXPECT_EQ(group_id_for_millis(c.millis), c.group) << c.millis;
  }
  EXPECT_NE(new_group_id(), DaderuvidSession::NO_GROUP);
}

}  // namespace
}  // namespace daderuvid::testing

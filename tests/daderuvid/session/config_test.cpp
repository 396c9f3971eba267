// Session configuration, the round-trip monitor and the session error's text forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "daderuvid/failures.h"
#include "daderuvid/session/config.h"
#include "daderuvid/session/errors.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {
namespace {

// Checks the value types the session relies on: its configuration record, the monitor that turns
// measured round trips into reply time-outs, and the text of its errors. The configuration feeds
// the monitor, which takes its base time-outs, factor, ceiling, minimum sample count and window
// from it. Samples go in through record(), and budget() then gives the time to wait for a warm or
// a cold exchange. No unit or link is needed, so each test builds its objects directly.
TEST(SessionConfig, DefaultsInDeclarationOrder) {
  const SessionConfig c;
  EXPECT_EQ(c.status_interval, 0.25);
  EXPECT_EQ(c.command_timeout, 0.8);
  EXPECT_EQ(c.cold_command_timeout, 2.0);
  EXPECT_EQ(c.cold_after, 2.0);
  EXPECT_EQ(c.drive_reply_timeout, 0.4);
  EXPECT_EQ(c.drive_reply_misses, 3);
  EXPECT_EQ(c.drive_position_interval, 0.15);
  EXPECT_EQ(c.manual_hold, 1.6);
  EXPECT_EQ(c.pair_poll_interval, 0.3);
  EXPECT_EQ(c.pair_timeout, 30.0);
  EXPECT_EQ(c.pair_poll_timeout, 1.5);
  EXPECT_EQ(c.unrecognised_poll_limit, 3);
  EXPECT_EQ(c.connect_attempts, 3);
  EXPECT_EQ(c.connect_backoff, 3.0);
  EXPECT_TRUE(c.request_low_latency);
  EXPECT_TRUE(c.adaptive_timeout);
  EXPECT_EQ(c.adaptive_factor, 4.0);
  EXPECT_EQ(c.adaptive_min_samples, 8);
  EXPECT_EQ(c.adaptive_window, 32);
  EXPECT_EQ(c.adaptive_ceiling, 5.0);
  const auto& names = SessionConfig::field_names();
  EXPECT_EQ(names.front(), "status_interval");
  // Counted from zero, so this is the thirteenth field. A field inserted before it, or moved
  // across it, breaks this line even if every default is still right.
  EXPECT_EQ(names[12], "connect_attempts");
  EXPECT_EQ(names.back(), "adaptive_ceiling");
}

TEST(SessionConfig, CopyWithChangesOnlyTheNamedFields) {
  const SessionConfig base;
  const SessionConfig changed = base.copy_with({{"status_interval", 0.5}, {"connect_attempts", std::int64_t{1}}});
  EXPECT_EQ(base.status_interval, 0.25);
  EXPECT_EQ(changed.status_interval, 0.5);
  EXPECT_EQ(changed.connect_attempts, 1);
  // Comparing whole records shows that no other field changed along with the two that were named.
  SessionConfig expected = base;
  expected.status_interval = 0.5;
  expected.connect_attempts = 1;
  EXPECT_EQ(changed, expected);
  // An integer stands for seconds.
  EXPECT_EQ(base.copy_with({{"pair_timeout", std::int64_t{5}}}).pair_timeout, 5.0);
  EXPECT_EQ(base.copy_with({{"request_low_latency", false}}).request_low_latency, false);
}

TEST(SessionConfig, CopyWithRefusesUnknownNamesAndWrongKinds) {
  const SessionConfig base;
  // A name must match exactly and a value must be of the field's kind. The one conversion allowed
  // is an integer for seconds; a fraction for a count, a number for a switch and a switch for
  // seconds are all refused, although C++ itself would convert them silently.
  EXPECT_THROW(base.copy_with({{"status_intervall", 0.5}}), ArgumentError);
  EXPECT_THROW(base.copy_with({{"connect_attempts", 2.5}}), ArgumentError);
  EXPECT_THROW(base.copy_with({{"adaptive_timeout", 1.0}}), ArgumentError);
  EXPECT_THROW(base.copy_with({{"status_interval", true}}), ArgumentError);
}

TEST(SessionConfig, EqualRecordsHashAlike) {
  // Two equal records and a different one leave two entries. Equal records with different hashes
  // could both stay in the set.
  std::unordered_set<SessionConfig> set{SessionConfig{}, SessionConfig{}, SessionConfig{}.copy_with({{"cold_after", 1.0}})};
  EXPECT_EQ(set.size(), 2U);
}

// Records in the given order, which matters once there are more samples than the window holds,
// because the oldest are dropped first.
RoundTripMonitor filled(const std::vector<double>& samples, SessionConfig config = {}) {
  RoundTripMonitor m(config);
  for (double s : samples) m.record(s);
  return m;
}

// The budget is the percentile times adaptive_factor, held at or below the ceiling, but never less
// than the configured base. It applies once there are eight samples, so seven samples of 1.0 s
// change nothing.
TEST(RoundTripMonitor, Budgets) {
  SessionConfig high_cold;
  high_cold.cold_command_timeout = 6.0;
  SessionConfig fixed;
  fixed.adaptive_timeout = false;
  // 0.05 s times 4 is 0.2 s, below both bases, so a fast unit does not shorten the time-outs.
  const std::vector<double> eight_of(8, 0.05);
  // Eight samples are few enough for the percentile to be the largest one: 0.25 s times 4 is 1.0
  // s. That lengthens the warm 0.8 s and leaves the cold 2.0 s alone.
  std::vector<double> up_to_quarter(7, 0.01);
  up_to_quarter.push_back(0.25);
  // 2.0 s times 4 would be 8 s, so the ceiling of 5 s applies. A cold base of 6 s is still kept in
  // full, because the ceiling limits the lengthening and not the base.
  std::vector<double> slow(7, 0.01);
  slow.push_back(2.0);
  struct Case {
    const char* what;
    RoundTripMonitor monitor;
    double warm, cold;
  };
  const Case cases[] = {
      {"too few samples", filled(std::vector<double>(7, 1.0)), 0.8, 2.0},
      {"fast unit", filled(eight_of), 0.8, 2.0},
      {"largest 0.25 s", filled(up_to_quarter), 1.0, 2.0},
      {"capped at the ceiling", filled(slow), 5.0, 5.0},
      {"base above the ceiling", filled(slow, high_cold), 5.0, 6.0},
      {"adaptive off", filled(slow, fixed), 0.8, 2.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.monitor.budget(false), c.warm) << c.what;
    EXPECT_DOUBLE_EQ(c.monitor.budget(true), c.cold) << c.what;
  }
}

// A minimum of zero does not make an empty monitor adaptive: without a sample there is no
// percentile, and the budget stays at its base.
TEST(RoundTripMonitor, NoSamplesNeededStillWantsOne) {
  SessionConfig c;
  c.adaptive_min_samples = 0;
  const RoundTripMonitor m(c);
  EXPECT_FALSE(m.p95());
  EXPECT_EQ(m.budget(false), 0.8);
}

TEST(RoundTripMonitor, WindowAndPercentile) {
  RoundTripMonitor m{SessionConfig{}};
  // Negative times and NaN are dropped. A NaN among the samples would also spoil any ordering,
  // since it compares false with everything.
  m.record(-0.1);
  m.record(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(m.size(), 0U);
  for (int i = 1; i <= 33; ++i) m.record(i / 1000.0);
  EXPECT_EQ(m.size(), 32U);  // the first sample went
  EXPECT_DOUBLE_EQ(*m.p95(), 0.032);  // 32 samples: the second largest of 2..33 ms

  // The rank moves here: of 20 samples the largest is taken, of 21 the second largest, so both
  // give 20. This agrees with a zero-based index of 0.95 times the count, rounded down: 19 in both
  // cases.
  std::vector<double> twenty, twenty_one;
  for (int i = 1; i <= 20; ++i) twenty.push_back(i);
  for (int i = 1; i <= 21; ++i) twenty_one.push_back(i);
  EXPECT_EQ(*filled(twenty).p95(), 20.0);
  EXPECT_EQ(*filled(twenty_one).p95(), 20.0);

  SessionConfig tiny;
  // A window of zero still keeps one sample, the newest.
  tiny.adaptive_window = 0;
  RoundTripMonitor one(tiny);
  one.record(1.0);
  one.record(2.0);
  EXPECT_EQ(one.size(), 1U);
  EXPECT_EQ(*one.p95(), 2.0);
}

TEST(RoundTripMonitor, TextForm) {
  EXPECT_EQ(RoundTripMonitor(SessionConfig{}).text(), "RoundTripMonitor(n=0, p95=-)");
  // Twelve samples give index 11, the largest, so the text shows 85 ms and not the usual 10.
  std::vector<double> twelve(11, 0.01);
  twelve.push_back(0.085);
  EXPECT_EQ(filled(twelve).text(), "RoundTripMonitor(n=12, p95=85 ms)");
}

TEST(SessionError, TextForms) {
  // The text ends with the cause's own message when there is one. An empty command still prints
  // its brackets, which tells it apart from no command at all.
  const auto cause = std::make_exception_ptr(std::runtime_error("x"));
  struct Case {
    SessionError error;
    const char* text;
  };
  const Case cases[] = {
      {SessionError(SessionFailure::TIMEOUT, "m"), "SessionError(TIMEOUT): m"},
      {SessionError(SessionFailure::TIMEOUT, "m", "c"), "SessionError(TIMEOUT) [c]: m"},
      {SessionError(SessionFailure::TIMEOUT, "m", ""), "SessionError(TIMEOUT) []: m"},
      {SessionError(SessionFailure::NOT_CONNECTED, "m", std::nullopt, cause), "SessionError(NOT_CONNECTED): m -- x"},
      {SessionError(SessionFailure::NOT_CONNECTED, "m", "c", cause), "SessionError(NOT_CONNECTED) [c]: m -- x"},
      {SessionError(SessionFailure::NOT_CONNECTED, "m", std::nullopt,
                    std::make_exception_ptr(TransportError(TransportFailure::TIMEOUT, "slow"))),
       "SessionError(NOT_CONNECTED): m -- TransportError(TIMEOUT): slow"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.error.what(), c.text);
  EXPECT_EQ(SessionError(SessionFailure::NOT_CONNECTED, "m").debug_text(), "SessionError(NOT_CONNECTED, 'm')");
  // The debug form quotes the message and switches to double quotes when the message contains an
  // apostrophe.
  EXPECT_EQ(SessionError(SessionFailure::DISPOSED, "it's").debug_text(), "SessionError(DISPOSED, \"it's\")");
  EXPECT_FALSE(SessionError(SessionFailure::TIMEOUT, "m").cause());
}

// Each failure has two texts: the value in camel case and the name as spelled in the enumeration.
TEST(SessionFailure, ValuesAndNames) {
  const std::pair<SessionFailure, const char*> values[] = {
      {SessionFailure::NOT_CONNECTED, "notConnected"},       {SessionFailure::DISPOSED, "disposed"},
      {SessionFailure::TIMEOUT, "timeout"},                  {SessionFailure::UNSUPPORTED, "unsupported"},
      {SessionFailure::MALFORMED_PACKET, "malformedPacket"}, {SessionFailure::UNEXPECTED_RESPONSE, "unexpectedResponse"},
      {SessionFailure::PAIRING_FAILED, "pairingFailed"},     {SessionFailure::INVALID_ARGUMENT, "invalidArgument"},
      {SessionFailure::FROM_CALLBACK, "fromCallback"},
  };
  for (const auto& [failure, value] : values) EXPECT_EQ(session_failure_value(failure), value);
  EXPECT_EQ(session_failure_name(SessionFailure::FROM_CALLBACK), "FROM_CALLBACK");
}

}  // namespace
}  // namespace daderuvid

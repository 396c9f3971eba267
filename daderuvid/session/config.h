#pragma once
// The timing of a device session: SessionConfig, every interval, time-out and
// retry count the session uses ("Timeouts and polling intervals for a connection,
// in seconds."), and RoundTripMonitor, which keeps the latest measured command
// round trips and turns them into the reply budget of the next exchange.
//
//   SessionConfig config{.status_interval = 0.5};
//   SessionConfig quick = config.copy_with({{"connect_backoff", 0.01}});

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace daderuvid {

// Immutable once made; nothing is validated. All times in seconds.
struct SessionConfig {
  double status_interval = 0.25;        // status poller period; age limit of a drive answer
  double command_timeout = 0.8;         // reply budget of a warm exchange
  double cold_command_timeout = 2.0;    // reply budget of a cold exchange
  double cold_after = 2.0;              // idle time after which an exchange is cold
  double drive_reply_timeout = 0.4;     // reply time of a drive packet that awaits an answer
  std::int64_t drive_reply_misses = 3;  // unanswered drive packets in a row before they go unawaited
  double drive_position_interval = 0.15;  // least spacing of position reads while driving
  double manual_hold = 1.6;             // manual control lapses this long after it was last set
  double pair_poll_interval = 0.3;      // pause between CAN-bus info polls while pairing
  double pair_timeout = 30.0;           // deadline of a whole pairing
  double pair_poll_timeout = 1.5;       // reply time of each CAN-bus info poll
  std::int64_t unrecognised_poll_limit = 3;  // unanswered info polls before pairing gives up
  std::int64_t connect_attempts = 3;    // connection attempts when a session is opened
  double connect_backoff = 3.0;         // pause after a failed attempt (none after the last)
  bool request_low_latency = true;      // ask the link for its low-latency mode after connecting
  bool adaptive_timeout = true;         // derive reply budgets from measured round trips
  double adaptive_factor = 4.0;         // multiplier of the 95th-percentile round trip
  std::int64_t adaptive_min_samples = 8;  // samples needed before the adaptive budget applies
  std::int64_t adaptive_window = 32;    // most recent round trips kept (at least 1)
  double adaptive_ceiling = 5.0;        // upper limit of the adaptive value (not of the base)

  // A value for copy_with: a number of seconds, a count or a switch.
  using Value = std::variant<double, std::int64_t, bool>;

  // A copy with the named fields changed; the receiver is untouched. A name that
  // is no field, or a value of the wrong kind (an integer may stand for seconds),
  // is refused with ArgumentError and makes no record.
  SessionConfig copy_with(std::initializer_list<std::pair<std::string_view, Value>> changes) const;

  // The field names in declaration order.
  static const std::array<std::string_view, 20>& field_names();

  bool operator==(const SessionConfig&) const = default;
};

// Keeps the most recent round trips of one session. Not thread-safe: the session
// uses it only while it holds its command gate.
class RoundTripMonitor {
 public:
  explicit RoundTripMonitor(SessionConfig config);

  // Adds a sample of 0.0 s or more; a negative or not-a-number sample is ignored.
  void record(double seconds);
  void clear();
  std::size_t size() const noexcept { return samples_.size(); }
  std::size_t capacity() const noexcept { return capacity_; }

  // The 95th percentile of the window; none when it is empty.
  std::optional<double> p95() const;
  // The reply time allowed to the next exchange: the cold or warm base, lengthened
  // (never shortened) by factor x p95 capped at the ceiling once enough samples exist.
  double budget(bool cold) const;

  // RoundTripMonitor(n=0, p95=-) / RoundTripMonitor(n=12, p95=85 ms)
  std::string text() const;

 private:
  SessionConfig config_;
  std::size_t capacity_;
  std::deque<double> samples_;
};

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::SessionConfig> {
  std::size_t operator()(const daderuvid::SessionConfig& config) const noexcept;
};

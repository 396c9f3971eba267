/*
 * Holds the machinery behind the session's timing values and the reply budget drawn from measured
 * round trips. One table of names and member pointers drives field_names, copy_with and the hash,
 * so the three agree on which fields exist. RoundTripMonitor works from its own copy of the
 * configuration: record feeds a bounded window, p95 reads it, and budget combines the percentile
 * with the configured base.
 */
#include "daderuvid/session/config.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// One field: its name and how to reach it.
struct Field {
  std::string_view name;
  // The alternative held is also the field's type, so std::visit can pick the right handling at
  // compile time.
  std::variant<double SessionConfig::*, std::int64_t SessionConfig::*, bool SessionConfig::*> member;
};

// A field added to SessionConfig needs a row here, in declaration order, and a larger size in each
// array of 20. Without the row copy_with refuses its name and the hash ignores it. A size larger
// than the number of rows leaves entries with an empty name and a null member pointer, which the
// hash would dereference.
const std::array<Field, 20>& fields() {
  static const std::array<Field, 20> table{{
      {"status_interval", &SessionConfig::status_interval},
      {"command_timeout", &SessionConfig::command_timeout},
      {"cold_command_timeout", &SessionConfig::cold_command_timeout},
      {"cold_after", &SessionConfig::cold_after},
      {"drive_reply_timeout", &SessionConfig::drive_reply_timeout},
      {"drive_reply_misses", &SessionConfig::drive_reply_misses},
      {"drive_position_interval", &SessionConfig::drive_position_interval},
      {"manual_hold", &SessionConfig::manual_hold},
      {"pair_poll_interval", &SessionConfig::pair_poll_interval},
      {"pair_timeout", &SessionConfig::pair_timeout},
      {"pair_poll_timeout", &SessionConfig::pair_poll_timeout},
      {"unrecognised_poll_limit", &SessionConfig::unrecognised_poll_limit},
      {"connect_attempts", &SessionConfig::connect_attempts},
      {"connect_backoff", &SessionConfig::connect_backoff},
      {"request_low_latency", &SessionConfig::request_low_latency},
      {"adaptive_timeout", &SessionConfig::adaptive_timeout},
      {"adaptive_factor", &SessionConfig::adaptive_factor},
      {"adaptive_min_samples", &SessionConfig::adaptive_min_samples},
      {"adaptive_window", &SessionConfig::adaptive_window},
      {"adaptive_ceiling", &SessionConfig::adaptive_ceiling},
  }};
  return table;
}

// Writes one value if its kind fits the field, else throws. The only conversion is integer to
// seconds: connect_backoff given 3 stores 3.0, but connect_attempts given 3.0 is refused, and a
// bool fits neither.
void assign(SessionConfig& config, const Field& field, const SessionConfig::Value& value) {
  const auto refuse = [&](std::string_view wanted) {
    throw ArgumentError("SessionConfig." + std::string(field.name) + " wants " + std::string(wanted));
  };
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(config.*member)>;
        if constexpr (std::is_same_v<T, double>) {
          if (const auto* d = std::get_if<double>(&value)) {
            config.*member = *d;
          } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            config.*member = static_cast<double>(*i);
          } else {
            refuse("a number of seconds");
          }
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          if (const auto* i = std::get_if<std::int64_t>(&value)) {
            config.*member = *i;
          } else {
            refuse("an integer");
          }
        } else {
          if (const auto* b = std::get_if<bool>(&value)) {
            config.*member = *b;
          } else {
            refuse("true or false");
          }
        }
      },
      field.member);
}

}  // namespace

const std::array<std::string_view, 20>& SessionConfig::field_names() {
  // Built once, on the first call, from the table's names; the views point at string literals and
  // so stay valid.
  static const std::array<std::string_view, 20> names = [] {
    std::array<std::string_view, 20> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = fields()[i].name;
    return out;
  }();
  return names;
}

SessionConfig SessionConfig::copy_with(std::initializer_list<std::pair<std::string_view, Value>> changes) const {
  // Changes are made on a local copy, so an error halfway through leaves nothing behind. They
  // apply in order, and if a name occurs twice the later value wins.
  SessionConfig out = *this;
  for (const auto& [name, value] : changes) {
    const auto& table = fields();
    const auto it = std::find_if(table.begin(), table.end(), [&](const Field& f) { return f.name == name; });
    if (it == table.end()) {
      throw ArgumentError("SessionConfig has no field " + pyfmt::repr(name));
    }
    assign(out, *it, value);
  }
  return out;
}

// The window size is raised to at least 1 before the cast. With 0, record would pop from an empty
// deque, and a negative number would turn into a huge capacity that never evicts.
RoundTripMonitor::RoundTripMonitor(SessionConfig config)
    : config_(config), capacity_(static_cast<std::size_t>(std::max<std::int64_t>(1, config.adaptive_window))) {}

void RoundTripMonitor::record(double seconds) {
  // Written as a negated comparison because every comparison with NaN is false; seconds < 0.0
  // would let NaN in and upset the ordering that p95 relies on.
  if (!(seconds >= 0.0)) return;  // negative or NaN
  // Evicting before the push keeps the size from passing the capacity, and the front is the oldest
  // sample.
  if (samples_.size() >= capacity_) samples_.pop_front();
  samples_.push_back(seconds);
}

void RoundTripMonitor::clear() { samples_.clear(); }

std::optional<double> RoundTripMonitor::p95() const {
  if (samples_.empty()) return std::nullopt;
  // Asked before every exchange: the one element a sort would put there, found
  // without sorting the rest.
  std::vector<double> window(samples_.begin(), samples_.end());
  const std::size_t n = window.size();
  // A zero-based rank: 32 samples give trunc(30.4) = 30, the second largest, and 8 give trunc(7.6)
  // = 7, the largest.
  const auto at = std::min(static_cast<std::size_t>(std::trunc(0.95 * static_cast<double>(n))), n - 1);
  // This reorders its input, so it runs on a copy; samples_ must stay in order of arrival for
  // record to drop the oldest.
  std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(at), window.end());
  return window[at];
}

double RoundTripMonitor::budget(bool cold) const {
  const double base = cold ? config_.cold_command_timeout : config_.command_timeout;
  if (!config_.adaptive_timeout) return base;
  if (static_cast<std::int64_t>(samples_.size()) < config_.adaptive_min_samples) return base;
  const auto measured = p95();
  // Still needed after the count test: with adaptive_min_samples at 0 or less, an empty window
  // gets this far.
  if (!measured) return base;
  // The ceiling is applied before the base, so it cannot cut the base down. With the defaults and
  // a warm base of 0.8 s, a p95 of 0.3 s gives 1.2 s, 0.1 s gives 0.4 and so stays at 0.8, and 2.0
  // s gives 8.0, capped to 5.0.
  return std::max(base, std::min(*measured * config_.adaptive_factor, config_.adaptive_ceiling));
}

std::string RoundTripMonitor::text() const {
  const auto p = p95();
  return "RoundTripMonitor(n=" + std::to_string(samples_.size()) +
         ", p95=" + (p ? pyfmt::fixed(*p * 1000.0, 0) + " ms" : std::string("-")) + ")";
}

}  // namespace daderuvid

std::size_t std::hash<daderuvid::SessionConfig>::operator()(const daderuvid::SessionConfig& config) const noexcept {
  std::size_t seed = 0;
  // The running seed goes into each step, so the position of a field counts and swapping the
  // values of two fields normally changes the result.
  const auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  for (const auto& field : daderuvid::fields()) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(config.*member)>;
          // The config is const here, so T must lose its const as well as its reference to name a
          // std::hash specialisation. Equality compares every field, so hashing only fields from
          // the table keeps equal configs on equal hashes.
          mix(std::hash<T>{}(config.*member));
        },
        field.member);
  }
  return seed;
}

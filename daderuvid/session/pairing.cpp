#include "daderuvid/session/pairing.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <functional>

#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

constexpr std::array<std::string_view, 5> OUTCOME_NAMES{"CONNECTED", "FAILED", "TIMED_OUT", "NOT_ANSWERED",
                                                         "DISCONNECTED"};
constexpr std::array<std::string_view, 5> OUTCOME_VALUES{"connected", "failed", "timedOut", "notAnswered",
                                                          "disconnected"};

// The member's declared name, or "None" when there is no value.
template <class E>
std::string name_of(const std::optional<E>& value) {
  return value ? std::string(value->name()) : std::string("None");
}

void log_poll_miss(std::int64_t polls, std::int64_t unrecognised) {
  DaderuvidLog::debug([&] {
    return fmt::format("poll {}: no canbusInfo frame (consecutively {})", polls, unrecognised);
  });
}

void log_result(const CanbusPairResult& result) {
  DaderuvidLog::info([&] { return result.text(); });
}

}  // namespace

std::string_view canbus_pair_outcome_name(CanbusPairOutcome outcome) {
  return OUTCOME_NAMES[static_cast<std::size_t>(outcome)];
}

std::string_view canbus_pair_outcome_value(CanbusPairOutcome outcome) {
  return OUTCOME_VALUES[static_cast<std::size_t>(outcome)];
}

std::string CanbusPairResult::text() const {
  std::string detail;
  switch (outcome) {
    case CanbusPairOutcome::CONNECTED:
      detail = fmt::format("in {} polls, {} ms", polls, pyfmt::fixed(elapsed * 1000.0, 0));
      break;
    case CanbusPairOutcome::FAILED:
      detail = "error=" + name_of(error);
      break;
    case CanbusPairOutcome::TIMED_OUT:
      detail = fmt::format("state={}, {} polls later", name_of(state), polls);
      break;
    case CanbusPairOutcome::NOT_ANSWERED:
      detail = fmt::format("{} replies, none of them canbusInfo", unrecognised_replies);
      break;
    case CanbusPairOutcome::DISCONNECTED:
    default:
      detail = "the connection dropped";
      break;
  }
  return "CanbusPairResult(" + std::string(canbus_pair_outcome_value(outcome)) + ": " + detail + ")";
}

std::int64_t group_id_for_millis(std::int64_t epoch_millis) {
  const std::uint64_t low = static_cast<std::uint64_t>(epoch_millis) & 0xFFFFU;
  // 0xFFFF would put the unit in no group at all; the next millisecond's id wraps to 0.
  if (low == static_cast<std::uint64_t>(DaderuvidSession::NO_GROUP)) return 0;
  return static_cast<std::int64_t>(low);
}

std::int64_t new_group_id() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return group_id_for_millis(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

CanbusPairResult pair(DaderuvidSession& session, const Timebase* clock) {
  const Timebase& time = clock ? *clock : default_timebase();
  session.assert_open();
  const double started = time.now();
  const std::int64_t group_id = new_group_id();
  const SessionConfig& config = session.config();
  const std::string& name = session.device()->display_name();

  DaderuvidLog::info([&] {
    return fmt::format("{} pairing, group 0x{:04x}, universal channel = {}", name, group_id,
                       session.libs().dore_universal_on_data_channel() ? "data" : "ioCtrl");
  });
  session.send(session.commands().group_id_self_set(group_id));
  session.send(session.commands().canbus_auto_pair());

  std::shared_ptr<const LibDaderuvidDoreCanbusInfo> last;
  std::int64_t polls = 0;
  std::int64_t unrecognised = 0;
  const double deadline = started + config.pair_timeout;

  const auto result = [&](CanbusPairOutcome outcome, bool with_readout) {
    CanbusPairResult r{.outcome = outcome, .group_id = group_id, .polls = polls, .elapsed = time.now() - started};
    if (with_readout && last) {
      r.state = last->canbus_pair_state;
      r.error = last->canbus_pair_error;
    }
    r.unrecognised_replies = unrecognised;
    return r;
  };

  while (time.now() < deadline) {
    if (!session.is_connected()) return result(CanbusPairOutcome::DISCONNECTED, true);
    ++polls;
    try {
      session.send(session.commands().canbus_info_get(), config.pair_poll_timeout);
      last = session.state().canbus_info.load();
      unrecognised = 0;
    } catch (const SessionError& error) {
      if (error.failure() != SessionFailure::TIMEOUT) throw;
      ++unrecognised;
      log_poll_miss(polls, unrecognised);
      if (unrecognised >= config.unrecognised_poll_limit) {
        DaderuvidLog::info([&] {
          return name + " does not answer the module query on the universal channel; modules are not joined to it";
        });
        return result(CanbusPairOutcome::NOT_ANSWERED, false);
      }
    }
    if (last) {
      // An error wins over a CONNECTED state in the same readout.
      if (last->canbus_pair_error != LibDaderuvidDoreCanbusPairError::NONE) {
        unrecognised = 0;
        return result(CanbusPairOutcome::FAILED, true);
      }
      if (last->canbus_pair_state == LibDaderuvidDoreCanbusPairState::CONNECTED) {
        unrecognised = 0;
        CanbusPairResult connected = result(CanbusPairOutcome::CONNECTED, true);
        log_result(connected);
        return connected;
      }
    }
    time.sleep(config.pair_poll_interval);
  }
  return result(CanbusPairOutcome::TIMED_OUT, true);
}

}  // namespace daderuvid

std::size_t std::hash<daderuvid::CanbusPairResult>::operator()(const daderuvid::CanbusPairResult& r) const noexcept {
  std::size_t h = std::hash<int>{}(static_cast<int>(r.outcome));
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::int64_t>{}(r.group_id));
  mix(std::hash<std::int64_t>{}(r.polls));
  mix(std::hash<double>{}(r.elapsed));
  mix(std::hash<std::int64_t>{}(r.state ? r.state->value() : -1));
  mix(std::hash<std::int64_t>{}(r.error ? r.error->value() : -1));
  mix(std::hash<std::int64_t>{}(r.unrecognised_replies));
  return h;
}

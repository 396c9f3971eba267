#pragma once
// CAN-bus pairing of a master unit with its wired modules.
//
// pair() gives the master a fresh group id, tells it to auto-pair, and polls its
// CAN-bus pairing readout until the readout reports the modules joined or a
// pairing error, the unit stops answering the poll, the link drops, or the time
// allowed (SessionConfig::pair_timeout) runs out. How it ended is returned as a
// CanbusPairResult; only failures of the session itself are raised.
//
//   CanbusPairResult result = pair(*session);
//   if (result.outcome == CanbusPairOutcome::CONNECTED) ...
//
// Each command passes the session's gate by itself, so pollers and other callers
// interleave with the pairing. Not allowed from inside a session callback (the
// first send refuses with FROM_CALLBACK).

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/queries.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

class DaderuvidSession;

// How pairing ended, in declaration order.
enum class CanbusPairOutcome : std::uint8_t {
  CONNECTED,     // the readout reports CONNECTED and no error
  FAILED,        // the readout reports a pairing error
  TIMED_OUT,     // pair_timeout passed without another ending
  NOT_ANSWERED,  // unrecognised_poll_limit polls in a row got no readout
  DISCONNECTED,  // the link was down (or the session closed) before a poll
};

// "CONNECTED" ... and "connected", "failed", "timedOut", "notAnswered", "disconnected".
std::string_view canbus_pair_outcome_name(CanbusPairOutcome outcome);
std::string_view canbus_pair_outcome_value(CanbusPairOutcome outcome);

struct CanbusPairResult {
  CanbusPairOutcome outcome;
  std::int64_t group_id;  // the group id this pairing gave the unit
  std::int64_t polls;     // readout queries sent, answered or not
  double elapsed;         // seconds from the start of pair() to this record
  std::optional<LibDaderuvidDoreCanbusPairState> state = std::nullopt;  // of the last readout
  std::optional<LibDaderuvidDoreCanbusPairError> error = std::nullopt;  // of the last readout
  std::int64_t unrecognised_replies = 0;  // polls in a row, up to the end, without a readout

  // CanbusPairResult(connected: in 4 polls, 800 ms), CanbusPairResult(failed:
  // error=CANT_APPEND_DEVICE), CanbusPairResult(timedOut: state=None, 0 polls
  // later), CanbusPairResult(notAnswered: 3 replies, none of them canbusInfo),
  // CanbusPairResult(disconnected: the connection dropped).
  std::string text() const;

  bool operator==(const CanbusPairResult&) const = default;
};

// A fresh group id from whole milliseconds since the epoch: their low 16 bits,
// except that the value meaning "no group" (0xFFFF) is never given out; that
// millisecond gives 0, the id of the millisecond after it.
std::int64_t group_id_for_millis(std::int64_t epoch_millis);
// group_id_for_millis of the system's wall clock now. Two calls within one
// millisecond give the same id.
std::int64_t new_group_id();

// Pairs the session's unit with its wired modules. `clock` measures the deadline
// and `elapsed` and sleeps the pauses between polls (the default time base when null).
// SessionError DISPOSED on a closed session before anything is sent; a failure of
// either set-up command, and any poll failure other than a time-out, propagate.
CanbusPairResult pair(DaderuvidSession& session, const Timebase* clock = nullptr);

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::CanbusPairResult> {
  std::size_t operator()(const daderuvid::CanbusPairResult& result) const noexcept;
};

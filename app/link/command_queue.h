// The command queue of a unit link: what other threads ask the link's thread to
// do on the unit, first in, first out. Six kinds of record: the beep setting, the
// clearing of one or every stored position, a store, a move to a stored position,
// and a unit job with the future its submitter waits on.
//
// Threads: any thread pushes; the link's thread takes one record per pass of its
// loop; STOP drains it on the caller's thread. One small mutex guards the
// records, held only for the list operation itself (never across a device call,
// a signal or a wait). Nothing here reads time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/job_future.h"

namespace pivotta {

// Switch the unit's beeps off (true) or on.
struct BuzzerCommand {
  bool muted = false;
};

// Clear one stored-pose slot (0 to 5 for P1 to P6).
struct ClearCommand {
  std::int64_t slot = 0;
};

// Clear every stored position P1 to P6.
struct ClearAllCommand {};

// Store where the unit stands in a slot.
struct StoreCommand {
  std::int64_t slot = 0;
};

// Move to a stored pose with this speed and acceleration share.
struct GoCommand {
  std::int64_t slot = 0;
  double speed = 0.0;
  double accel = 0.0;
};

// Run a unit job on the link's thread and settle its future.
struct JobCommand {
  std::string name;
  Job job;
  JobFuture future;
};

using Command =
    std::variant<BuzzerCommand, ClearCommand, ClearAllCommand, StoreCommand, GoCommand, JobCommand>;

class CommandQueue {
 public:
  // Adds a record at the tail; never blocks beyond the list operation.
  void push(Command command);
  // The oldest record, taken off the queue; none when the queue is empty. With
  // `defer` (a jog is under way) the oldest record moves to the tail instead, in
  // the same locked step, and none is returned: a deferred record never leaves
  // the queue, so a STOP that drains it meanwhile still finds it.
  std::optional<Command> take_next(bool defer);
  // Every record, oldest first, leaving the queue empty.
  std::vector<Command> drain();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;  // guards records_
  std::deque<Command> records_;
};

}  // namespace pivotta

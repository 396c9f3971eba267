// UnitLink: the queued records carried out on the link's thread (stored
// positions, beeps, jobs), the watch of a move to a stored position, and the
// status report on demand during long jobs.

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/link/unit_link.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// A unit that reports standing still this soon after a move began may not
// have started yet.
constexpr double POSE_START_GRACE_S = 1.2;
constexpr double JOB_FAIL_SETTLE_S = 1.0;

std::string p_name(std::int64_t slot) {
  return "P" + std::to_string(slot + 1);
}

// The failure's own message, as a job's error record carries it.
std::string message_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void UnitLink::set_busy(std::string name) {
  std::lock_guard lock(mutex_);
  busy_ = std::move(name);
}

std::optional<std::int64_t> UnitLink::watched_slot() const {
  if (!pose_move_) return std::nullopt;
  return pose_move_->slot;
}

std::vector<std::int64_t> UnitLink::held_slots(UnitDevice& dev) {
  if (slot_routines_.stored_slots) return slot_routines_.stored_slots(dev);
  return dev.stored_slots();
}

void UnitLink::next_command(UnitDevice& dev) {
  std::optional<Command> command = cmds_.take_next(jogging_);
  if (!command) return;
  std::visit(
      [&](auto& record) {
        using T = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<T, StoreCommand>) {
          const bool ok = slot_routines_.store ? slot_routines_.store(*this, dev, record.slot)
                                               : dev.store(record.slot);
          bridge_.stored(mac_, record.slot, ok);
          try_or([&] { dev.refresh(); });
        } else if constexpr (std::is_same_v<T, ClearCommand>) {
          try {
            dev.clear(record.slot);
            log(p_name(record.slot) + " cleared.");
          } catch (...) {
            log(p_name(record.slot) + " could not be cleared: " + describe_error(std::current_exception()),
                C_WARN);
          }
          try_or([&] { dev.refresh(); });
        } else if constexpr (std::is_same_v<T, ClearAllCommand>) {
          clear_all_slots(dev);
        } else if constexpr (std::is_same_v<T, BuzzerCommand>) {
          set_buzzer(dev, record.muted);
        } else if constexpr (std::is_same_v<T, GoCommand>) {
          try {
            const daderuvid::MoveStyle style{.speed = record.speed, .acceleration = record.accel};
            const std::string route = slot_routines_.go ? slot_routines_.go(*this, dev, record.slot, style) : [&] {
              dev.start_move_to(record.slot, style, std::nullopt);
              return std::string("plain");
            }();
            if (route == "stepped off") {
              const std::string n = std::to_string(record.slot + 1);
              log("P" + n + ": stepped off the stored position it was on (the positions in between are empty), "
                  "then on to P" + n + ".");
            }
            pose_move_ = PoseMove{record.slot, clock_->now()};
          } catch (...) {
            bridge_.move_done(mac_, record.slot, describe_error(std::current_exception()));
          }
        } else if constexpr (std::is_same_v<T, JobCommand>) {
          run_job(dev, record);
        }
      },
      *command);
}

void UnitLink::run_job(UnitDevice& dev, JobCommand& job) {
  if (job.future.done()) return;
  set_busy(job.name);
  try {
    report(dev);
    Json result;
    std::exception_ptr failure;
    try {
      result = job.job(*this, dev);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      try_or([&] { dev.stop(JOB_FAIL_SETTLE_S); });
      // The waiter gets the job's own error (an Abort keeps its stall flag and
      // position); the hub gets its plain message.
      job.future.set_exception(failure);
      bridge_.job_done(mac_, job.name, Json{{"error", message_of(failure)}});
    } else {
      job.future.set_result(result);
      bridge_.job_done(mac_, job.name, result);
    }
  } catch (...) {
    // A report that fails before the job ran (the unit gone) ends the link: the
    // job's waiter and the hub still hear that it failed.
    const std::exception_ptr failure = std::current_exception();
    if (!job.future.done()) {
      job.future.set_exception(failure);
      bridge_.job_done(mac_, job.name, Json{{"error", message_of(failure)}});
    }
    set_busy("");
    report(dev);
    throw;
  }
  set_busy("");
  report(dev);
}

void UnitLink::clear_all_slots(UnitDevice& dev) {
  std::vector<std::int64_t> visit;
  for (const std::int64_t slot : dev.status().stored_pose_slots) {
    if (slot >= 0 && slot < POSE_SLOTS) visit.push_back(slot);
  }
  if (visit.empty()) {
    for (std::int64_t slot = 0; slot < POSE_SLOTS; ++slot) visit.push_back(slot);
  }
  // Highest first: a dolly refuses to delete a slot while a later one holds a pose.
  std::ranges::sort(visit, std::greater<>());
  visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
  std::vector<std::string> failures;
  for (const std::int64_t slot : visit) {
    const std::vector<std::int64_t> held = held_slots(dev);
    if (std::ranges::find(held, slot) == held.end()) continue;
    try {
      dev.clear(slot);
    } catch (...) {
      failures.push_back(p_name(slot));
    }
  }
  if (failures.empty()) {
    log("P1-P6 cleared.");
  } else {
    std::string joined;
    for (const std::string& name : failures) joined += (joined.empty() ? "" : ", ") + name;
    log("positions cleared, except " + joined + ".", C_WARN);
  }
  try_or([&] { dev.refresh(); });
}

void UnitLink::watch_pose_move(UnitDevice& dev) {
  if (!pose_move_) return;
  const std::int64_t slot = pose_move_->slot;
  const double run = clock_->now() - pose_move_->started;
  if (run > POSE_TIMEOUT) {
    halt(dev, p_name(slot) + " took longer than " + daderuvid::pyfmt::fixed(POSE_TIMEOUT, 0) + " s -- stopped.");
    bridge_.move_done(mac_, slot, "timed out");
    return;
  }
  if (run < POSE_START_GRACE_S) return;
  const std::optional<bool> moving = try_or([&] { return dev.is_moving(); }, std::optional<bool>());
  if (moving != std::optional<bool>(false)) return;
  pose_move_.reset();
  try_or([&] { dev.refresh(); });
  bridge_.move_done(mac_, slot, "");
}

void UnitLink::report_maybe(UnitDevice& dev) {
  if (clock_->now() - last_report_ >= STATUS_EVERY) report(dev);
}

}  // namespace pivotta

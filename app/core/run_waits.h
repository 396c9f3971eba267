// What every run thread (panorama, focus stack) does the same way: its thread,
// started once and joined within a time limit or let go, and while it waits: a unit job's future waited for in 0.1 s slices, a pause taken in
// 0.05 s slices, each looking at STOP first, and the one done text a run ends
// with for however it ended.
//
// Called on the run's own thread; `cancelled` may be set from any thread.
// Time: the future waits through its own Clock, a pause through the one given.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/job_future.h"
#include "app/core/values.h"

namespace pivotta {

class ILink;

// The slices of the run's waits: on a unit job, and in a pause.
inline constexpr double JOB_SLICE_S = 0.1;
inline constexpr double PAUSE_SLICE_S = 0.05;

// One logical axis of a run: the unit link that drives it and the device axis
// ("pan", "tilt", "slide") on that link.
struct RunAxis {
  std::shared_ptr<ILink> link;
  std::string sdk;
};
// A run's axes by logical name, in the order the run halts them on STOP.
using RunAxes = std::vector<std::pair<std::string, RunAxis>>;

// The links of the axes in order; one link serving two axes is listed twice.
std::vector<std::shared_ptr<ILink>> run_links(const RunAxes& axes);

// The future's result; STOP (looked at first in every slice, so it wins over a
// result already there) halts `halt` and raises CaptureCancelled "stopped"; a
// failed job's exception passes on.
Json wait_run_job(const JobFuture& future, const std::function<bool()>& cancelled,
                  const std::vector<std::shared_ptr<ILink>>& halt);
// Pauses `seconds` (zero or less: not at all); STOP raises CaptureCancelled
// "stopped". The last slice may run past the end by up to one slice.
void pause_run(const Clock& clock, double seconds, const std::function<bool()>& cancelled);
// Waits for CONTINUE: `resume` looked at in 0.1 s slices until it is set or
// STOP is; STOP raises CaptureCancelled "stopped" (also when both are set).
void await_continue(const Clock& clock, const daderuvid::Signal& resume, const std::function<bool()>& cancelled);
// The done text of a run that ended by `error`: "no photo arrived in time (...)"
// for a camera time-out, "stopped" for a cancel or Abort while STOP is set, the
// text alone for one without STOP, else describe_error's line.
std::string run_done_text(const std::exception_ptr& error, bool cancelled);

// The thread of one run. Its body holds the run's shared state, so a run whose
// owner lets go of it still ends safely: destroyed before `ended` is set, it
// calls `abandon` (which asks the run to stop) and lets the thread go. The
// owner keeps `ended` alive as long as this object. GUI thread.
class RunThread {
 public:
  RunThread(const daderuvid::Signal& ended, std::function<void()> abandon);
  ~RunThread();
  RunThread(const RunThread&) = delete;
  RunThread& operator=(const RunThread&) = delete;

  // Starts the body on a thread named `name`; a second call, or one after the
  // run ended, does nothing.
  void start(const char* name, std::function<void()> body);
  // Waits up to `seconds` on `clock` for `ended` and joins; whether the thread
  // has ended. True for one never started.
  bool join_for(const Clock& clock, double seconds);

 private:
  const daderuvid::Signal& ended_;
  std::function<void()> abandon_;
  std::thread thread_;
};

}  // namespace pivotta

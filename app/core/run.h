// Run: what a tab and the window ask of any run that drives the units on a
// thread of its own (the turntable capture, the panorama, the focus stack, the
// keyed motion): start it, stop it, wait a bounded time for its end at closing,
// and after its one done report read the session folder it left.
//
//   std::shared_ptr<Run> run = std::make_shared<PanoRun>(...);
//   run->start();
//   ... run->cancel();                 // STOP, from the GUI thread
//   // after the run's done report: run->folder(), run->join_for(2.0)
//
// Every run keeps its state in a shared object that its thread's body holds, so
// a run whose owner lets go of it still ends safely: destroying a run whose
// thread has not ended asks it to stop and lets the thread go; one whose thread
// has ended is joined. Each run reports through the BridgeSink and ends with
// exactly one done report of its own signal ("" finished, "stopped", or the
// fault's text).
//
// Threads: the GUI thread builds, starts, cancels and joins a run; cancel(),
// cancelled(), done(), folder() and session() are safe from any thread. Time:
// join_for waits on the run's own Clock.
#pragma once

#include <filesystem>
#include <optional>

#include "app/core/run_folder.h"

namespace pivotta {

class Run {
 public:
  virtual ~Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts the run's thread; a second call, or one after the run ended, does nothing.
  virtual void start() = 0;
  // STOP: seen at the thread's next wait slice (a unit job, a pause, a camera
  // poll); never waits.
  virtual void cancel() = 0;
  // Whether STOP was asked.
  virtual bool cancelled() const = 0;
  // Waits up to `seconds` on the run's clock for its thread to end and joins it;
  // whether it has ended. True at once for a run never started.
  virtual bool join_for(double seconds) = 0;
  // Whether the run's body has ended, its done report sent.
  virtual bool done() const = 0;
  // The session folder; none until the run has made or reopened it (and for a
  // run that writes none).
  virtual std::optional<std::filesystem::path> folder() const = 0;
  // The session folder as the run noted it once it had made or opened it: the
  // path it writes by and the folder's identity then, so that a tab holds that
  // folder under whatever name it has now. None until then (and for a run that
  // writes none).
  virtual std::optional<RunFolder> session() const = 0;

 protected:
  Run() = default;
};

}  // namespace pivotta

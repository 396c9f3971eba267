// The shared state of one CaptureRun and the steps its thread takes: the
// sources of the run share this header (capture_run.cpp: the thread, the
// waits, the readings, moves and the return; capture_run_sequence.cpp: the
// session, the rings, passes and stops, the photos of a stop). Not for other
// callers.
//
// Threads: the run's own thread, but `cancel_` and `resume_` (any thread) and
// `folder_` and `st_` (read by the GUI thread, under `mutex_`). Time: `clock`.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/job_future.h"
#include "app/core/run_folder.h"
#include "app/runs/capture_run.h"
#include "app/runs/turntable_files.h"
#include "capture/capture_engines.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

struct CaptureRun::State {
  std::shared_ptr<BridgeSink> bridge;
  Json plan;
  RunAxes axes;
  std::shared_ptr<capture::CameraEngine> engine;
  bool only_return = false;
  ClockRef clock;

  std::atomic<bool> cancel_{false};
  daderuvid::Signal resume_;
  std::atomic<bool> paused_{false};
  daderuvid::Signal ended;  // run_done was sent

  mutable std::mutex mutex_;  // guards folder_, st_, resume_from_ and the writes of session
  std::optional<std::filesystem::path> folder_;
  ResumeState st_;
  std::optional<ResumeState> resume_from_;

  // The last turntable position seen and the link connection it was seen in.
  std::optional<std::pair<double, std::string>> turn_seen;
  // The session folder as it was made or opened: set by the run's thread under
  // mutex_ (note_session), read there without it and by other threads under it.
  std::optional<RunFolder> session;
  void note_session(const std::filesystem::path& dir) {
    RunFolder noted(dir);
    std::lock_guard lock(mutex_);
    session = std::move(noted);
  }

  bool cancelled() const { return cancel_.load(); }
  std::filesystem::path folder() const;
  void set_folder(const std::filesystem::path& folder);
  template <class F>
  void edit(F&& change) {
    std::lock_guard lock(mutex_);
    change(st_);
  }
  std::string now_text() const;

  // The thread's body: the sequence, then exactly one run_done.
  void run();

  // ---- waits (capture_run.cpp)
  // A unit job's result; STOP halts every link of the run once and ends the run as stopped.
  Json wait(const JobFuture& future);
  // A sleep that STOP cuts short.
  void sleep(double seconds);
  // Shows `text` and waits for CONTINUE; STOP ends the run as stopped.
  void pause(const std::string& text);
  void progress(Json fields);

  // ---- positioning (capture_run.cpp)
  bool has_axis(const std::string& logical) const;
  const RunAxis& axis(const std::string& logical) const;
  std::optional<double> where(const std::string& logical);
  void note_turn();
  std::optional<double> rebase_turn(const ResumeState& res);
  Json go_to(const std::string& logical, double target, bool precise, double approach = 1.0);
  Json go_to_if_needed(const std::string& logical, double target, bool precise, std::optional<double> tol = {},
                       double approach = 0.0);
  void return_to_start(std::optional<double> turn0, std::optional<double> tilt0, std::optional<double> slide0);
  // The axis's position tolerance and the largest landing error its tuning measured.
  double axis_eps(const std::string& logical) const;
  double axis_err_max(const std::string& logical) const;

  // ---- the capture (capture_run_sequence.cpp)
  void sequence();
  // The record to carry on (none for a new session or an unreadable record); sets the folder
  // and notes it as `session`.
  std::optional<Json> open_session(const std::optional<ResumeState>& res);
  // The watch folder the photos are collected from (the run's thread only);
  // none for another camera.
  std::optional<WatchFolder> watch;
  // The Abort of folder_lost_text when the session folder is no longer the one
  // opened, or WatchFolder::lost() when the watch folder or its logged photos are not.
  void check_folder() const {
    session->check();
    if (watch) watch->check();
  }
  std::vector<std::optional<std::filesystem::path>> shoot(std::int64_t ring, std::int64_t stop, std::int64_t shots,
                                                          const std::string& pass_name);
  std::filesystem::path into_mask_folder(const std::filesystem::path& photo);
};

}  // namespace pivotta

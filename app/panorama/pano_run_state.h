// The shared state of one PanoRun and the steps its thread takes: the sources
// of the run share this header (pano_run.cpp: the thread, waits, moves and the
// done text; pano_run_steps.cpp: the start, the positions and the end;
// pano_run_shoot.cpp: one position's frames). Not for other callers.
//
// Threads: the run's own thread, but `cancel_` (any thread) and `folder_`
// (read by the GUI thread after done, under `mutex_`). Time: `clock`.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/job_future.h"
#include "app/core/run_folder.h"
#include "app/panorama/brackets.h"
#include "app/panorama/pano_plan.h"
#include "app/panorama/pano_run.h"
#include "app/panorama/shot_order.h"
#include "capture/capture_engines.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

// One frame of a position as the camera gave it.
struct FrameResult {
  std::optional<std::filesystem::path> photo;  // none when no photo was taken
  double offset = 0.0;
  std::optional<std::string> shutter;  // the speed the run set, none otherwise
};

struct PanoRun::State {
  std::shared_ptr<BridgeSink> bridge;
  PanoPlan plan;
  RunAxes axes;
  std::shared_ptr<capture::CameraEngine> engine;
  std::vector<Shot> shots;
  std::optional<ResumeRecord> resume;
  ClockRef clock;
  // Set when the plan and shots are to be read from the resume's record.
  bool plan_from_record = false;

  std::atomic<bool> cancel_{false};
  daderuvid::Signal ended;  // pano_done was sent
  std::vector<FrameRow> frames;
  std::optional<double> pitch_final;

  mutable std::mutex mutex_;  // guards folder_ and the writes of session
  std::optional<std::filesystem::path> folder_;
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

  // The thread's body: the run, then exactly one pano_done.
  void run();
  // The way the run ended as the done text.
  std::string done_text(const std::exception_ptr& error) const;

  // The result of a unit job, waited for in slices; STOP halts the run's links
  // and ends the run as stopped; a failed job's exception passes on.
  Json wait(const JobFuture& future);
  // A pause in slices; STOP ends the run as stopped.
  void sleep(double seconds);
  // The unwrapped position of "YAW" or "PITCH" through a "where" job.
  std::optional<double> where(const std::string& axis);
  // Moves the axis through a "move <axis>" job; the job's record.
  Json go_to(const std::string& axis, double target, bool precise, double approach = 1.0);
  // One progress report.
  void say(Json fields);
  // The link epoch of the pan head's link as the session record keeps it.
  Json yaw_epoch() const;

  // The panorama itself.
  void shoot_panorama();
  // The frames of one position, every one taken, or an exception.
  std::vector<FrameResult> shoot(const Shot& s, const std::vector<double>& offsets,
                                 const std::optional<std::vector<BracketShutter>>& shutters);
  // The watch folder the frames are collected from (the run's thread only);
  // none for another camera.
  std::optional<WatchFolder> watch;
  // The Abort of folder_lost_text when the session folder is no longer the one
  // opened, or WatchFolder::lost() when the watch folder or its logged frames are not.
  void check_folder() const {
    session->check();
    if (watch) watch->check();
  }
  // A logged frame's sidecar, and its preview to the window unless the photo
  // is still on the camera's card.
  void publish_photo(const std::filesystem::path& photo, const FrameRow& row);
  // The stitching projects from the frames so far; a failure is left unreported,
  // since they can be written again and the run's own outcome stands.
  void write_projects(const std::filesystem::path& dir) const;
  // The camera server's client of a shutter bracket; ValueError without one.
  capture::DccClient& dcc_client();
};

}  // namespace pivotta

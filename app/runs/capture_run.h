// CaptureRun: the worker thread "capture" behind the TURNTABLE tab. For each
// ring (a tilt or slider height) it turns the object to every stop, lets the
// rig settle, has the camera take or collect the stop's photos, writes each
// photo's sidecar and log row and reports progress; with a backlit mask pass
// it sweeps each ring a second time into the "backlit" folder, pausing for
// the light to be changed. At the end it can take the rig back to the start,
// the turntable turning back the way it came so no cable winds round the
// tripod. A stopped capture is carried on in its own folder by a new run built
// from the stopped one's state(); a run built with `only_return` only takes
// the rig back to where that capture started.
//
//   auto run = std::make_shared<CaptureRun>(hub, plan, axes, engine, std::nullopt, false, clock);
//   run->start();
//   ... run->cancel();                 // STOP, from the GUI thread
//   ... run->resume();                 // CONTINUE after a run_pause
//   run->join_for(2.0);                // the window's bounded join at closing
//   // after run_done: run->folder(), run->state(), run->plan(), run->only_return()
//
// A Run (app/core/run.h): start, STOP, the bounded join, the folder.
// Threads: the run's own thread "capture" does all the work. The GUI thread
// builds and starts it, calls cancel() and resume(), and reads the accessors
// (behind the run's mutex). Readings and moves are "where", "move <axis>" and
// "return TURN" jobs on the units' links, waited for in 0.1 s slices; the camera
// engine blocks the run's thread. Reports go through the BridgeSink:
// run_progress, run_photo, run_pause, the return's log line and exactly one
// run_done ("" finished or returned, "stopped", or the fault's text). The
// session folder is checked (RunFolder) before every photo is taken or
// collected and before every sidecar, row and record is written: a folder
// moved meanwhile ends the run with folder_lost_text. With the watch folder's
// camera the watch folder is checked there too (WatchFolder) once a photo has
// come, and with every photo logged before the finished record: a folder
// moved or replaced, or a logged photo gone, ends the run with watch_lost_text
// (or the line naming the photos gone). A RESUME looks first, before anything
// moves, for the photos of the rows it keeps, those the backlit pass moved
// into backlit/ aside, and checks them with its own from then on.
//
// Time: every wait goes through the Clock (job waits and pauses in 0.1 s
// slices, sleeps in 0.05 s, each looking at STOP); the stamps of the record,
// the log and the sidecars read its wall time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/run.h"
#include "app/core/run_waits.h"
#include "app/core/values.h"
#include "app/runs/turntable_files.h"
#include "capture/capture_engines.h"

namespace pivotta {

// The refusal of a new capture whose turntable gives no reading.
inline constexpr std::string_view TURN_NO_POSITION = "TURN: no position reading -- the stops cannot be placed.";
// The camera's time-out per photo, and the pause of a capture without a camera (s).
inline constexpr double CAPTURE_SHOOT_TIMEOUT_S = 90.0;
inline constexpr double CAPTURE_NO_CAMERA_S = 0.3;
// The turntable is turned back only when it stands farther than this from the start (degrees).
inline constexpr double RETURN_MIN_DEG = 0.5;

class CaptureRun final : public Run {
 public:
  // `plan`: the TURNTABLE tab's plan record. `axes`: "TURN" and, as they take
  // part, "TILT" and "SLIDE". `engine` null: no photos are taken. `resume`: the
  // state of the stopped capture this run carries on (an empty state counts as
  // none). ValueError without a hub, a TURN axis or a clock. Nothing runs
  // until start().
  CaptureRun(std::shared_ptr<BridgeSink> bridge, Json plan, RunAxes axes,
             std::shared_ptr<capture::CameraEngine> engine, std::optional<ResumeState> resume, bool only_return,
             ClockRef clock);
  ~CaptureRun() override;

  void start() override;
  // Also ends a pause for CONTINUE at once.
  void cancel() override;
  bool cancelled() const override;
  bool join_for(double seconds) override;
  // run_done has been sent.
  bool done() const override;
  std::optional<std::filesystem::path> folder() const override;
  std::optional<RunFolder> session() const override;

  // CONTINUE: ends the pause the run is in (one pressed before a pause does not skip it).
  void resume();
  // Whether the run waits for CONTINUE now.
  bool paused() const;
  // Where a stopped capture would carry on: empty until a session was opened,
  // and again once the run found its session folder moved, renamed or removed.
  ResumeState state() const;
  const Json& plan() const;
  bool only_return() const;
  // The state this run carries on, after its start angle was re-expressed in
  // the present connection; none for a new capture.
  std::optional<ResumeState> resume_from() const;

  struct State;  // the run's shared state, held by its thread

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<RunThread> thread_;  // after state_: it goes first
};

}  // namespace pivotta

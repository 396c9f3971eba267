// PanoRun: the worker thread "pano" that shoots one panorama. It makes the
// session folder (or reopens a stopped one), prepares the camera, reads where the
// pan and tilt heads stand, sets up the exposure bracket, writes the session
// record and the frame log, then visits every position of the shot list in
// order: tilt when the pitch changes, pan, settle, shoot the bracket, log each
// frame with its sidecar, show it, report progress. However it ends it restores
// the camera's shutter speed, writes the stitching projects from the frames so
// far and reports done exactly once. Before every frame it fires or collects and
// every record, sidecar and row it writes it checks that the session folder is
// still the one it made or opened (RunFolder); a folder moved meanwhile ends
// the run with folder_lost_text, without the projects. A watch folder's run
// checks its watch folder there too once a frame has come (WatchFolder), and
// with every frame logged at the end: a folder moved or replaced, or a logged
// frame gone, ends the run with watch_lost_text (or the line naming the frames
// gone). A resumed run looks first, before anything moves, for the frames of
// the complete positions it keeps, and checks them with its own from then on.
//
//   auto run = std::make_shared<PanoRun>(bridge, plan, axes, engine, shots, std::nullopt, clock);
//   run->start();
//   ... run->cancel();                 // STOP, from the GUI thread
//   run->join_for(2.0);                // the window's bounded join at closing
//
// A Run (app/core/run.h): start, STOP, the bounded join, the folder.
// Threads: the run's own thread "pano" does all the work. The GUI thread
// constructs and starts it, calls cancel(), and after pano_done reads folder().
// Moves and position readings are jobs submitted to the units' links and run
// on their threads; the camera engine's calls block the run's thread. Reports
// go through the BridgeSink: pano_progress (a record with "phase" and "text"),
// pano_photo (path, preview JPEG or null) and pano_done ("" finished,
// "stopped", or the fault's text).
//
// Time: every wait and pause goes through the Clock: unit jobs are waited for
// in 0.1 s slices and pauses taken in 0.05 s slices, each looking at STOP; the
// stamps of the records and log read its wall time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/run.h"
#include "app/core/run_waits.h"
#include "app/panorama/pano_plan.h"
#include "app/panorama/shot_order.h"
#include "capture/capture_engines.h"

namespace pivotta {

// The refusals of a new run whose head gives no start position.
inline constexpr std::string_view PAN_NO_POSITION =
    "The pan head reports no position -- check it is connected, then START again.";
inline constexpr std::string_view TILT_NO_POSITION =
    "The tilt head reports no position -- check it is connected, then START again.";

class PanoRun final : public Run {
 public:
  // A new panorama (`resume` none) or the carrying on of a stopped one. `axes`
  // holds "YAW" and, with a tilt head, "PITCH"; `engine` is null when no photos
  // are taken. Nothing runs until start().
  PanoRun(std::shared_ptr<BridgeSink> bridge, PanoPlan plan, RunAxes axes,
          std::shared_ptr<capture::CameraEngine> engine, std::vector<Shot> shots, std::optional<ResumeRecord> resume,
          ClockRef clock);
  // Carries on a stopped panorama with the plan and shots its session record
  // holds; a record of the wrong shape ends the run at its start, the done text
  // naming the key.
  static std::shared_ptr<PanoRun> resuming(std::shared_ptr<BridgeSink> bridge, ResumeRecord resume, RunAxes axes,
                                           std::shared_ptr<capture::CameraEngine> engine, ClockRef clock);
  ~PanoRun() override;

  void start() override;
  void cancel() override;
  bool cancelled() const override;
  bool join_for(double seconds) override;
  // pano_done has been sent.
  bool done() const override;
  std::optional<std::filesystem::path> folder() const override;
  std::optional<RunFolder> session() const override;

  struct State;  // the run's shared state, held by its thread

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<RunThread> thread_;  // after state_: it goes first
};

}  // namespace pivotta

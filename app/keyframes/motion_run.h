// MotionRun: the worker thread "motion" that plays one keyed move of the
// connected rig, in one of six modes: "goto" (every axis to one pose),
// "timelapse" and "stopmotion" (the move cut into evenly spaced frames, the rig
// stepped to each and a photo taken there, paced by the interval or paused
// until CONTINUE), and "realtime", "preview" and "ctimelapse" (the keys stored
// in the units' pose slots P1-Pn and the units gliding from slot to slot by
// their own stored-pose moves, all starting each segment together; the
// continuous time-lapse takes a photo every interval meanwhile). A run with a
// session folder checks, before every photo it fires or collects and every
// record, sidecar and row it writes, that the folder is still the one it made
// (RunFolder); a folder moved meanwhile ends the run with folder_lost_text. A
// run that collects from a watch folder checks it there too once a frame has
// come (WatchFolder), and with every frame logged at the end: a folder moved or
// replaced, or a logged frame gone, ends the run with watch_lost_text (or the
// line naming the frames gone from a folder that is still the run's).
//
//   auto run = std::make_shared<MotionRun>(hub, "timelapse", plan, axes, keys, engine,
//                                          std::nullopt, std::nullopt, clock);
//   run->start();
//   ... run->resume();                 // CONTINUE after a stop-motion pause
//   ... run->cancel();                 // STOP
//   run->join_for(2.0);                // the window's bounded join at closing
//
// A Run (app/core/run.h): start, STOP, the bounded join, the folder.
// Threads: the run's own thread "motion" does all the work. The GUI thread
// builds and starts it, calls cancel() and resume(), and after motion_done
// reads folder() (behind the run's mutex). Units are reached only through
// ILink::submit futures, waited for in 0.1 s slices that look at STOP first;
// the window only through the BridgeSink: motion_progress (one record of
// exactly the named entries), motion_photo, motion_pause and exactly one
// motion_done ("" finished, "stopped", or the fault's text).
//
// Time: every wait, pause, send time and stamp goes through the one Clock.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/run.h"
#include "app/core/values.h"
#include "app/keyframes/motion_key.h"
#include "capture/capture_engines.h"

namespace pivotta {

// The unit link and device axis ("pan", "tilt", "slide") that drive one
// logical axis.
struct MotionAxis {
  std::shared_ptr<ILink> link;
  std::string sdk;
};
// Logical axis to its link and device axis, in the tab's axis order; only
// the axes whose unit is connected.
using MotionAxes = std::vector<std::pair<std::string, MotionAxis>>;

class MotionRunState;

class MotionRun final : public Run {
 public:
  // `keys` are the run's own copies; `pose` is the target of a goto run;
  // `approach` the direction each axis arrives from (none: an empty map).
  // ValueError without a hub or a clock, or for an axis without a link.
  MotionRun(std::shared_ptr<BridgeSink> bridge, std::string mode, Json plan, MotionAxes axes, MotionKeys keys,
            std::shared_ptr<capture::CameraEngine> engine = nullptr, std::optional<AxisValues> pose = std::nullopt,
            std::optional<AxisValues> approach = std::nullopt, ClockRef clock = nullptr);
  ~MotionRun() override;

  void start() override;
  // Sets the cancel event, then the resume event (a pause wakes at once).
  void cancel() override;
  bool cancelled() const override;
  bool join_for(double seconds) override;
  // motion_done has been sent and the key envelopes removed from the links.
  bool done() const override;
  // None until a mode makes one, and for goto and real-time runs without an
  // output folder.
  std::optional<std::filesystem::path> folder() const override;
  std::optional<RunFolder> session() const override;

  // CONTINUE after a stop-motion pause.
  void resume();
  // True while the run waits for CONTINUE.
  bool paused() const;
  const std::string& mode() const;

  // The run's state, for the tests of its steps.
  const std::shared_ptr<MotionRunState>& state() const { return state_; }

 private:
  std::shared_ptr<MotionRunState> state_;
  struct Thread;
  std::unique_ptr<Thread> thread_;  // after state_: it goes first
};

}  // namespace pivotta

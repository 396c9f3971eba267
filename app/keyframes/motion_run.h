// MotionRun: the worker thread "motion" that plays one keyed move of the
// connected rig, in one of six modes: "goto" (every axis to one pose),
// "timelapse" and "stopmotion" (the move cut into evenly spaced frames, the rig
// stepped to each and a photo taken there, paced by the interval or paused
// until CONTINUE), and "realtime", "preview" and "ctimelapse" (the keys stored
// in the units' pose slots P1-Pn and the units gliding from slot to slot by
// their own stored-pose moves, all starting each segment together; the
// continuous time-lapse takes a photo every interval meanwhile).
//
//   auto run = std::make_shared<MotionRun>(hub, "timelapse", plan, axes, keys, engine,
//                                          std::nullopt, std::nullopt, clock);
//   run->start();
//   ... run->resume();                 // CONTINUE after a stop-motion pause
//   ... run->cancel();                 // STOP
//   run->join_for(2.0);                // the window's bounded join at closing
//
// Threads: the run's own thread does all the work and holds the run's shared
// state, so a run whose owner lets go of it still ends safely. The GUI thread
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

class MotionRun {
 public:
  // `keys` are the run's own copies; `pose` is the target of a goto run;
  // `approach` the direction each axis arrives from (none: an empty map).
  // ValueError without a hub or a clock, or for an axis without a link.
  MotionRun(std::shared_ptr<BridgeSink> bridge, std::string mode, Json plan, MotionAxes axes, MotionKeys keys,
            std::shared_ptr<capture::CameraEngine> engine = nullptr, std::optional<AxisValues> pose = std::nullopt,
            std::optional<AxisValues> approach = std::nullopt, ClockRef clock = nullptr);
  // Asks the run to stop and lets its thread go (it holds its own state).
  ~MotionRun();
  MotionRun(const MotionRun&) = delete;
  MotionRun& operator=(const MotionRun&) = delete;

  // Starts the thread "motion"; a second call does nothing.
  void start();
  // STOP: sets the cancel event, then the resume event (a pause wakes at once).
  void cancel();
  // CONTINUE after a stop-motion pause.
  void resume();
  bool cancelled() const;
  // True while the run waits for CONTINUE.
  bool paused() const;
  // Waits up to `seconds` on the clock for the thread to end and joins it;
  // whether it has ended. True for a run never started.
  bool join_for(double seconds);
  // Whether the thread body has ended (motion_done sent, envelopes removed).
  bool done() const;

  const std::string& mode() const;
  // The session folder; none until a mode makes one (and for goto and
  // real-time runs without an output folder).
  std::optional<std::filesystem::path> folder() const;

  // The run's state, for the tests of its steps.
  const std::shared_ptr<MotionRunState>& state() const { return state_; }

 private:
  std::shared_ptr<MotionRunState> state_;
  struct Thread;
  std::unique_ptr<Thread> thread_;  // after state_: it goes first
};

}  // namespace pivotta

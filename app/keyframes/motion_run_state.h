// The state and the steps of one motion run (MotionRun), held by the run's
// thread. Every step runs on that thread; cancel() and resume() may come from
// any thread and only set events; folder() and the noted session are read
// behind the mutex.
//
// A test may build a state on its own and call one step on its own thread, with
// scripted links whose futures it settles from the virtual clock's hook.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/run_folder.h"
#include "app/core/values.h"
#include "app/keyframes/curves.h"
#include "app/keyframes/motion_files.h"
#include "app/keyframes/motion_key.h"
#include "app/keyframes/motion_run.h"
#include "app/keyframes/rt_plan.h"
#include "capture/capture_engines.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

// Futures and results keyed by logical axis (or another name), in the order
// submitted.
using RunFutures = std::vector<std::pair<std::string, JobFuture>>;
using RunResults = std::vector<std::pair<std::string, Json>>;

// The lowest and highest value the keys and the goto target give one device
// axis of one link.
struct EnvelopeEntry {
  std::shared_ptr<ILink> link;
  std::string sdk;
  Limits range;
};

// Stop-motion pause, shot and settle figures.
inline constexpr double MOTION_SHOOT_TIMEOUT_S = 90.0;
inline constexpr double MOTION_NO_CAMERA_S = 0.2;
inline constexpr double MOTION_PAUSE_SLICE_S = 0.1;
inline constexpr double MOTION_PHOTO_PASS_S = 0.02;
// A pose matches a key when every target is this close to the key's value.
inline constexpr double KEY_MATCH = 1e-6;
// The unit's own move to a key: speed, acceleration share, added seconds.
inline constexpr double OWN_MOVE_SPEED = 0.3;
inline constexpr double OWN_MOVE_ACCEL = 0.25;
inline constexpr double OWN_MOVE_EXTRA_S = 1.0;
// An angular axis further than this from its target does not use the unit's own move.
inline constexpr double HALF_TURN = 180.0;

// Whether `record` holds `key` as true; the text it holds under `key`, or
// empty. Anything else there (a number, null, no member, no object) counts as
// false or empty, so a hand-edited plan or an odd job record never throws.
bool json_true(const Json& record, const char* key);
std::string json_text(const Json& record, const char* key);

class MotionRunState {
 public:
  MotionRunState(std::shared_ptr<BridgeSink> bridge, std::string mode, Json plan, MotionAxes axes, MotionKeys keys,
                 std::shared_ptr<capture::CameraEngine> engine, std::optional<AxisValues> pose,
                 std::optional<AxisValues> approach, ClockRef clock);

  // ---- inputs
  const std::shared_ptr<BridgeSink> bridge;
  const std::string mode;
  const Json plan;
  const MotionAxes axes;
  MotionKeys keys;  // the run's own copies; turn alignment and storing change them
  const std::shared_ptr<capture::CameraEngine> engine;
  std::optional<AxisValues> pose;  // turn alignment may shift it
  const AxisValues approach;
  const ClockRef clock;

  // ---- events
  std::atomic<bool> cancel_{false};
  std::atomic<bool> paused_{false};
  daderuvid::Signal resume_;
  daderuvid::Signal ended;  // the body has ended

  void cancel() {
    cancel_ = true;
    resume_.set();
  }
  void resume() { resume_.set(); }
  bool cancelled() const { return cancel_.load(); }

  std::optional<std::filesystem::path> folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
  }
  void set_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
  }
  // The session folder as it was made; none for a run that writes none. Set by
  // the run's thread under the mutex (note_session), read there without it and
  // by other threads through noted_session.
  std::optional<RunFolder> session;
  void note_session(const std::optional<std::filesystem::path>& dir) {
    std::optional<RunFolder> noted;
    if (dir) noted.emplace(*dir);
    std::lock_guard lock(mutex_);
    session = std::move(noted);
  }
  std::optional<RunFolder> noted_session() const {
    std::lock_guard lock(mutex_);
    return session;
  }
  // The watch folder the frames are collected from (the run's thread only);
  // none for another camera and a run that takes none.
  std::optional<WatchFolder> watch;
  // The Abort of folder_lost_text when the session folder is no longer the one
  // made, or WatchFolder::lost() when the watch folder or its logged frames are not.
  void check_folder() const {
    if (session) session->check();
    if (watch) watch->check();
  }
  // A frame collected: noted with the watch folder it stays in.
  void took(const std::optional<std::filesystem::path>& photo) {
    if (watch && photo) watch->took(*photo);
  }

  // ---- the primitives
  // One motion_progress record of exactly these entries.
  void say(Json fields) const;
  // The futures' results in order; STOP halts every link of the run and raises
  // CaptureCancelled "stopped" (looked at before every 0.1 s slice); a failed
  // job's exception passes on unchanged.
  RunResults wait(const RunFutures& futs) const;
  // A pause in 0.05 s slices; STOP raises CaptureCancelled "stopped".
  void sleep(double seconds) const;
  std::vector<std::shared_ptr<ILink>> links() const;
  const MotionAxis* axis(std::string_view name) const;
  // The key envelope of the keys and the target as they stand.
  std::vector<EnvelopeEntry> key_envelope() const;

  // ---- the thread
  void run();
  void run_body();

  // ---- the modes
  void run_goto();
  void run_timelapse() { stepped(false); }
  void run_stopmotion() { stepped(true); }
  void run_realtime() { rt_units(false, false); }
  void run_preview() { rt_units(false, true); }
  void run_ctimelapse() { rt_units(true, false); }

  // ---- turns and poses (motion_pose.cpp)
  void align_turns();
  RunResults goto_pose(const AxisValues& pose, bool precise, const AxisValues& approach);
  void pose_goto(const AxisValues& pose, const AxisValues& approach);
  using StoredAt = std::function<std::optional<double>(const std::string&)>;
  void rig_also_there(const std::string& a, const AxisValues& targets, const StoredAt& stored_at,
                      std::set<std::string>& done);

  // ---- stepped playback (motion_stepped.cpp)
  void stepped(bool pause);
  RunResults step_pose(const AxisValues& pose, const AxisValues& travel, bool precise, bool final,
                       std::map<std::string, double>& gains);
  void pause(const std::string& text);
  std::optional<std::filesystem::path> shoot(std::int64_t i);

  // ---- real-time playback (motion_realtime.cpp)
  std::set<std::string, std::less<>> rig_axes() const;
  // Axis to (model, profile, device axis); the models stay held by the state.
  std::vector<RtUnit> units();
  void rt_prepare();
  bool adopt_stored(std::int64_t n);
  void forget_stored();
  void rt_units(bool shoot, bool preview);
  void rt_shot(std::int64_t frame, std::int64_t total, double t, const Curves& curves, MotionLog& log);

  std::string now_iso() const;

 private:
  mutable std::mutex mutex_;  // guards folder_ and the writes of session
  std::optional<std::filesystem::path> folder_;
  std::vector<std::shared_ptr<Model>> models_;  // what units() hands the planner
};

}  // namespace pivotta

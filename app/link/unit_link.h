// UnitLink: the unit link of one connected unit (or the head of a linked rig),
// the one worker that calls the device library for it. This is the link's state
// and its thread-safe face (ILink): the jog speeds the window gives, the roles,
// axis models and taught tilt limits of its axes, the command queue with the
// jobs submitted as futures, STOP and quit, the travel limits of an axis, the
// unwrapped positions and turns since the connection began, what the
// connection learns of each axis, and a running motion's key envelope.
//
// Threads. The window, the tabs and the runs call the thread-safe operations from
// any thread; the link's own thread (and the jobs it runs) alone writes the
// unwrap records and origins, the connection's axes and the learned figures of
// a landing or a stop. One plain, non-re-entrant mutex guards every field that
// more than one thread touches. It is held only to copy, look up or replace
// those fields: never across a device call, a signal of the hub, a wait or
// another locked call (STOP fails its jobs and reports them after letting go).
// The command queue has its own lock, taken inside the link's (submit tests the
// ended flag and queues in one step). Models are shared: a job that fetched a
// model keeps it after set_roles has replaced the map.
//
// Time: the Clock the link is made with (the jog age, the futures' waits; the
// connection id reads its time of day once, at construction).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/scan_row.h"
#include "app/core/status_report.h"
#include "app/core/unit_device.h"
#include "app/link/command_queue.h"
#include "app/link/travel.h"
#include "app/motion/axis_guard.h"
#include "app/motion/axis_model.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

// The jog speeds as the window last gave them, and how long ago.
struct JogReading {
  AxisSpeeds speeds;
  double age = 0.0;

  friend bool operator==(const JogReading&, const JogReading&) = default;
};

class WorkerSet;

// The stored-position routines the queue's "store", "go" and "clear all" use.
// They live with the positioning jobs, which build on this library, so the one
// who makes the link hands them in (make_link does); an empty routine falls
// back to the unit's own call (a plain store, the pose group's move, its slot
// list).
struct SlotRoutines {
  // Stores where the unit stands in a slot and checks the other slots; whether
  // the unit took it.
  std::function<bool(ILink&, UnitDevice&, std::int64_t slot)> store = {};
  // Starts the move to a stored pose, stepping a rig off its spot when it must;
  // answers the route taken ("plain", "direct", "stepped off").
  std::function<std::string(ILink&, UnitDevice&, std::int64_t slot, const daderuvid::MoveStyle&)> go = {};
  // The slots the unit holds now, asked of the unit.
  std::function<std::vector<std::int64_t>(UnitDevice&)> stored_slots = {};
};

class UnitLink : public ILink, public std::enable_shared_from_this<UnitLink> {
 public:
  // The link of the unit in `unit` (a scan row), opened through `sdk` (the
  // device library's backend or the simulator), reporting through `bridge` under
  // the display name `display`. Starts nothing and takes no lock; the epoch
  // counts every link made in this run. ValueError without a backend or a clock.
  UnitLink(std::shared_ptr<UnitBackend> sdk, ScanRow unit, BridgeSink& bridge, std::string display,
           ClockRef clock);
  UnitLink(const UnitLink&) = delete;
  UnitLink& operator=(const UnitLink&) = delete;

  // ---- identity
  std::string mac() const override;
  std::string display() const override;
  std::string epoch() const override;
  std::string session() const override;
  Json info() const override;
  std::map<std::string, std::string> axes() const override;
  bool rig() const override;
  bool rig_tilt() const override;
  std::string busy() const override;
  bool mute() const override;
  // "link-" and the scan row's id, "?" without one: the name of the link's thread.
  const std::string& thread_name() const noexcept { return thread_name_; }
  const ScanRow& unit() const noexcept { return unit_; }
  const std::shared_ptr<UnitBackend>& sdk() const noexcept { return sdk_; }
  const ClockRef& clock() const noexcept override { return clock_; }

  // The folder of the move trace files; empty for none. Any thread.
  std::filesystem::path trace_dir() const override;
  void set_trace_dir(std::filesystem::path folder) override;

  // ---- jog and roles
  // std::invalid_argument for a speed that is not a finite number; the speeds
  // held before are kept then.
  void set_jog(const AxisSpeeds& speeds) override;
  void release() override;
  // The jog speeds and their age, one copy for a pass of the link's loop.
  JogReading jog_reading() const;
  // Builds a model per connected axis from `profiles` (learned run-on copied
  // in), empties the jog guards and keeps the taught references that can be
  // used, each with its margin; a tuning record's unreadable parts are logged
  // once per axis and text. Before the connection is up no model is built.
  void set_roles(const std::map<std::string, std::string>& labels, const Json& profiles,
                 const std::string& display, const std::optional<Json>& taught) override;

  // ---- queued commands
  void set_mute(bool muted) override;
  void clear(std::int64_t slot) override;
  void clear_all() override;
  void store(std::int64_t slot) override;
  void go(std::int64_t slot, double speed, double accel) override;
  JobFuture submit(const std::string& name, Job job) override;
  // The link's thread takes the queue's records (CommandQueue::take_next).
  CommandQueue& commands() noexcept { return cmds_; }

  // ---- travel and positions
  // KeyError for an axis name that is not a device axis and has no model;
  // ValueError for a margin that is not finite, when it applies.
  std::optional<Limits> limits_for(const std::string& sdk, std::optional<double> margin) const override;
  std::optional<double> last_pos(const std::string& sdk) const override;
  std::optional<double> turned(const std::string& sdk) const override;
  std::optional<UnwindTarget> unwind_target(const std::string& sdk) const override;
  // A copy of the axis's unwrap record, both members from one update.
  std::optional<UnwrapRecord> unwrap_record(const std::string& sdk) const override;
  std::optional<TaughtLimits> taught_for(const std::string& sdk) const override;
  std::string label_for(const std::string& sdk) const override;
  std::shared_ptr<Model> model_for(const std::string& sdk) const override;
  void set_motion_env(const std::string& sdk, std::optional<Limits> envelope) override;
  std::optional<Limits> motion_env(const std::string& sdk) const override;

  // ---- learned on this connection
  void note_landing(const std::string& sdk, double error) override;
  double lean(const std::string& sdk, double side) const override;
  void learn_landing(const std::string& sdk, double side, double error, Model& model) override;
  void learn_carry(const std::string& sdk, double side, double speed, std::optional<double> carried,
                   Model& model) override;
  void note_push(const std::string& sdk, double moved) override;
  double pushes(const std::string& sdk) const override;
  std::map<int, std::map<double, double>> carry_extras(const std::string& sdk) const override;
  double pulse_gain(const std::string& sdk, double side) const override;
  void learn_pulse(const std::string& sdk, double side, double k_obs) override;
  std::map<int, double> pulse_gains(const std::string& sdk) const override;
  std::map<int, double> leans(const std::string& sdk) const override;
  // Forgets the leans, pulse gains and learned run-on (also in the models) of
  // one axis, or of every axis; landings and pushes stay.
  void forget_lean(const std::optional<std::string>& sdk) override;
  std::vector<double> landings(const std::string& sdk) const override;

  // ---- STOP, quit and the end
  // No jog speeds; every queued job fails with Abort "stopped" and is reported
  // as job_done {"error": "stopped"}; every other queued record is dropped; the
  // stop request is raised.
  void stop_all() override;
  void quit() override;
  bool quitting() const override;
  bool stop_requested() const override;
  // The link has ended for `reason` ("disconnected" when empty; the first reason
  // stays): later submits are refused naming it, then STOP as stop_all.
  void end(const std::string& reason);

  // ---- the link's thread
  // Set before start(): the addresses of the modules to join to this unit (a
  // rig being linked), the stored-position routines, and what the link keeps
  // alive for as long as it lives (the hub it reports to, when shared).
  void set_link_with(std::vector<std::string> macs);
  const std::vector<std::string>& link_with() const noexcept { return link_with_; }
  void set_slot_routines(SlotRoutines routines);
  void keep_alive(std::shared_ptr<void> owner);
  // Runs run() on a worker of `workers` named thread_name(), holding the link
  // (it must be owned by a shared_ptr). A second start does nothing. The
  // window's closing joins the "link-" workers within its budget.
  void start(WorkerSet& workers);
  // start() on the workers set_workers gave; ValueError without any.
  void set_workers(std::shared_ptr<WorkerSet> workers);
  void start() override;
  // The thread body: connect (one retry), set up, loop, end. Reports only
  // through the hub; never throws.
  void run() noexcept;
  // Asks a connect under way to give up between its attempts (the window is
  // closing); quit() alone lets it finish.
  void cancel_connect() override;

  // ---- steps of the thread, public for the tests that play the thread
  // One pass of the loop without its sleep: quit, STOP, one queued record, the
  // jog tick, the stored-position watch, the link check and the status report
  // when due. The end reason when the connected phase is over, else none.
  std::optional<std::string> loop_pass(UnitDevice& dev);
  // Passes until the connected phase ends, each followed by its sleep on the
  // clock; the reason.
  std::string loop(UnitDevice& dev);
  // Fills the axes, rig and rig_tilt from the connected unit.
  void map_axes(UnitDevice& dev);
  // Stops the unit (1.0 s settle), ends the jog and a watched stored-position
  // move, resets the jog guards; logs `why` in amber when it is not empty.
  void halt(UnitDevice& dev, const std::string& why = "");
  void set_buzzer(UnitDevice& dev, bool muted);
  // At most one queued record, carried out on this thread.
  void next_command(UnitDevice& dev);
  void watch_pose_move(UnitDevice& dev);
  // One jog tick, and the soft limits it applies to its speeds.
  void jog_step(UnitDevice& dev);
  void apply_soft_limits(UnitDevice& dev, AxisSpeeds& speeds);
  // The watchdog after a jog tick: readings still arriving, the guards content.
  void after_reading(UnitDevice& dev);
  // Restarts the library's pollers when they stopped while the unit is connected.
  void keep_readings(UnitDevice& dev);
  // The unit's battery level after the filter for a momentary 0 %.
  std::optional<double> checked_battery(std::optional<double> batt);
  // Builds the status report from one reading and sends it.
  StatusReport report(UnitDevice& dev);
  // Whether the link is jogging, tripped or watching a stored-position move.
  bool jogging() const noexcept { return jogging_; }
  bool tripped() const noexcept { return tripped_; }
  std::optional<std::int64_t> watched_slot() const;
  std::int64_t readings_restarted() const noexcept { return readings_restarted_; }

  // ---- the link's own thread (and the jobs it runs)
  // The continuous position for a reading; with no reading, or one that is not
  // a finite number, the position held (none before the first) and no change.
  std::optional<double> unwrapped(const std::string& sdk, std::optional<double> raw) override;
  // The axis's origin becomes its unwrapped position, once per connection, for
  // a turning axis that has had a reading.
  void note_origin(const std::string& sdk);
  // The unit's identity record, its axes (device axis name to the link's axis
  // name) and whether it is a linked rig with a tilt axis, once connected.
  void set_connected(Json info, std::map<std::string, std::string> axes, bool rig, bool rig_tilt);
  // The status report when one is due; it comes with the link's thread.
  void report_maybe(UnitDevice& dev) override;
  void tune_step(const std::string& text) override;
  // A log line: the display name, ": " and `msg`, in `colour` (empty: the default).
  void log(const std::string& msg, std::string_view colour = "") override;
  // The shutter job's signal length on this connection; a new link starts
  // without one, so a reconnected unit is asked again.
  std::optional<double> card_hold() const override { return card_hold_; }
  void set_card_hold(std::optional<double> seconds) override { card_hold_ = seconds; }
  bool status_paused() const override;
  void set_status_paused(bool paused) override;
  std::optional<PoseEstimate> last_estimate() const override;
  void set_last_estimate(const PoseEstimate& estimate) override;

 private:
  // A stored-position move being watched: its slot and when it began.
  struct PoseMove {
    std::int64_t slot = 0;
    double started = 0.0;
  };

  static bool angular(const std::string& sdk);
  // The link's axes in the order pan, tilt, slide.
  std::vector<std::string> ordered_axes() const;
  std::shared_ptr<AxisGuard> guard_for(const std::string& sdk);
  std::vector<std::pair<std::string, std::shared_ptr<AxisGuard>>> guards_in_order() const;
  void run_job(UnitDevice& dev, JobCommand& job);
  void clear_all_slots(UnitDevice& dev);
  std::vector<std::int64_t> held_slots(UnitDevice& dev);
  void set_busy(std::string name);

  // ---- fixed at construction
  const std::shared_ptr<UnitBackend> sdk_;
  ScanRow unit_;
  BridgeSink& bridge_;
  const ClockRef clock_;
  const std::string mac_;
  const std::string epoch_;
  const std::string session_;
  const std::string thread_name_;

  // ---- the link's lock and what it guards
  mutable std::mutex mutex_;
  std::string display_;
  Json info_ = Json::object();
  std::map<std::string, std::string> axes_;
  bool rig_ = false;
  bool rig_tilt_ = false;
  std::map<std::string, std::string> labels_;
  std::map<std::string, ModelRef> models_;
  AxisSpeeds jog_;
  double jog_at_ = 0.0;
  std::string dead_;
  std::map<std::string, std::shared_ptr<AxisGuard>> guards_;
  std::map<std::string, UnwrapRecord> unwrap_;
  std::map<std::string, double> origin_;
  std::map<std::string, TaughtLimits> taught_;
  std::map<std::string, std::deque<double>> landings_;
  std::map<std::pair<std::string, int>, double> lean_;
  std::map<std::pair<std::string, int>, double> pulse_;
  std::map<std::string, BySide<ExtraTable>> carry_;
  std::map<std::string, double> push_;
  std::map<std::string, Limits> motion_env_;
  std::string busy_;
  std::filesystem::path trace_dir_;
  std::set<std::string> problems_logged_;

  // ---- thread-safe by themselves
  CommandQueue cmds_;
  daderuvid::Signal stop_evt_;
  daderuvid::Signal quit_evt_;
  std::atomic<bool> mute_{false};

  // ---- the link's own thread only
  bool jogging_ = false;
  bool tripped_ = false;
  std::optional<PoseMove> pose_move_;
  std::optional<double> last_at_;  // the device's stamp of the last reading seen
  double last_new_ = 0.0;
  double last_report_ = 0.0;
  bool warned_battery_ = false;
  bool warned_module_ = false;
  bool warned_tilt_ = false;
  std::optional<double> batt_good_;
  std::optional<double> batt_zero_since_;
  std::int64_t readings_restarted_ = 0;
  std::set<std::string> limit_note_;
  bool status_paused_ = false;
  std::optional<PoseEstimate> last_estimate_;
  std::map<std::string, std::deque<std::pair<double, double>>> jog_hist_;
  std::map<std::string, std::pair<double, double>> lim_seen_;
  std::optional<double> card_hold_;
  double next_status_ = 0.0;

  // ---- set before the thread starts
  std::vector<std::string> link_with_;
  SlotRoutines slot_routines_;
  std::shared_ptr<void> owner_;
  std::shared_ptr<WorkerSet> workers_;
  std::stop_source connect_stop_;
  std::atomic<bool> started_{false};
};

}  // namespace pivotta

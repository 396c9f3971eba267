#pragma once
// A unit link for tests: it implements ILink without a unit of its own. Every
// call is recorded (its method name and arguments as a JSON array), the readers
// answer what the test put in the script, and submitted jobs wait in a list
// until the test settles their futures (with a result, an error, or by running
// the job on a unit device it chooses). A link the test has declared dead
// refuses every later submit at once, as a real link does.
//
// A serving link runs its jobs itself, on a thread of its own against the unit
// device it was given, as a unit link's thread does. So that the clock time at
// which a job runs does not depend on the threads' timing, a job runs only when
// the test lets it: catch_up() lets the thread run every job due by the clock's
// time and waits until it has. Call it from the virtual clock's advance hook:
// the code under test submits, waits on the future through the clock, and the
// jobs run at the first step of that wait. A slow link's jobs fall due a set
// time after their submit.
//
// Thread-safe: the code under test may call it from any thread.

#include <condition_variable>
#include <functional>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/ilink.h"
#include "tests/support/app/call_log.h"

namespace pivotta {
class BridgeSink;
class WorkerSet;
}  // namespace pivotta

namespace pivotta::testing {

using LinkCall = RecordedCall;

struct SubmittedJob {
  std::string name;
  Job job;
  JobFuture future;
  double due = 0.0;  // the clock time from which a serving link may run it
};

// How a serving link runs its jobs.
struct ServeOptions {
  // Clock seconds from a job's submit until it may run: a slow link.
  double delay = 0.0;
};

// What the readers answer; change it at any time through ScriptedLink::script().
struct LinkScript {
  std::string mac = "02:5A:11:00:0A:01";
  std::string display = "ZudaREZ V2";
  std::string epoch = "1a2b.1";
  std::string session = "02:5A:11:00:0A:01@1700000000.000";
  Json info = Json::object();
  std::map<std::string, std::string> axes;
  bool rig = false;
  bool rig_tilt = false;
  std::string busy;
  bool mute = false;
  std::map<std::string, Limits> limits;        // by device axis; missing: none
  std::map<std::string, TaughtLimits> taught;  // missing: none
  std::map<std::string, Limits> motion_env;    // missing: none; set_motion_env changes it
  std::map<std::string, double> positions;     // last_pos by device axis; missing: none
  std::map<std::string, double> turned;
  std::map<std::string, UnwindTarget> unwind;
  std::map<std::string, UnwrapRecord> unwrap;  // by device axis; missing: none
  std::map<std::string, std::string> labels;             // missing: the axis name in capitals
  std::map<std::string, std::shared_ptr<Model>> models;  // missing (or null): an untuned one, not kept
  std::map<std::string, double> pushes;
  std::map<std::string, std::vector<double>> landings;
  std::optional<double> card_hold;  // the shutter job's field; set_card_hold changes it
  std::filesystem::path trace_dir;  // empty: no move traces
};

class ScriptedLink : public ILink {
 public:
  // Futures wait through `clock`.
  explicit ScriptedLink(ClockRef clock);
  // Ends the serving thread, if any.
  ~ScriptedLink() override;
  ScriptedLink(const ScriptedLink&) = delete;
  ScriptedLink& operator=(const ScriptedLink&) = delete;

  // ---- the test's side
  template <class F>
  void script(F&& change) {
    std::lock_guard lock(mutex_);
    change(script_);
  }
  std::vector<LinkCall> calls() const;
  // The calls of one method, in order.
  std::vector<LinkCall> calls(const std::string& method) const;
  std::size_t count(const std::string& method) const;
  // Jobs submitted and accepted, in order (refused ones are not listed).
  std::vector<SubmittedJob> jobs() const;
  // Their names, in order; how many of them are named `name`.
  std::vector<std::string> job_names() const;
  std::size_t job_count(const std::string& name) const;
  // Settles job `i` with a result, with an error, or with what running it on
  // `dev` gives.
  bool settle(std::size_t i, Json result);
  bool fail(std::size_t i, std::exception_ptr error);
  bool run(std::size_t i, UnitDevice& dev);
  // The link ends: every later submit is refused naming `reason`.
  void die(const std::string& reason);
  // What stop_requested() answers; stop_all and quit set it.
  void set_stop_requested(bool requested);

  // ---- the link's outcomes, as a link thread reports them
  // The hub the link reports through (the window's link factory hands it in).
  void attach(std::shared_ptr<BridgeSink> hub);
  // start() then runs a worker "link-<mac>" in `workers` that ends only at
  // end_thread() (or unlinked/link_failed), so closing can find it hanging.
  void hold_thread_in(std::shared_ptr<WorkerSet> workers);
  void end_thread();
  bool started() const;
  // Each emits the hub's signal from a helper thread of its own, so a Qt hub
  // delivers it queued as it does a link thread's; it returns once emitted.
  // linked also scripts the link's info, axes, rig and rig_tilt from `info`;
  // link_failed and unlinked end the link (every later submit refused, no
  // longer quitting) and its held thread.
  void emit_linked(const Json& info);
  void emit_link_failed(const std::string& error);
  void emit_unlinked(const std::string& reason);
  void emit_status(const Json& status);
  void emit_job_done(const std::string& name, const Json& result);
  void emit_stored(std::int64_t slot, bool ok);
  void emit_move_done(std::int64_t slot, const std::string& error);

  // ---- serving
  // From now on every job (those already waiting first) runs in order on the
  // link's own thread against `dev`, once it is due and catch_up() has let it:
  // a future already settled is skipped; a STOP (stop_all) ends the job it
  // catches and is forgotten before the next one starts; a job that throws has
  // the unit stopped (1.0 s settle, its errors ignored) before its future
  // fails, as a unit link does. Once only (RuntimeError on a second call).
  void serve(std::shared_ptr<UnitDevice> dev, ServeOptions options = {});
  // Lets the serving thread run every job due by the clock's time now and
  // waits until it has. Returns at once when the link is not serving, and on
  // any link's serving thread (a job that moves the clock).
  void catch_up();

  // ---- MoverLink
  // A serving link's readings come from a unit device: it unwraps those of an
  // angular axis across ±180 as a unit link does, so a turn past the back
  // stays one continuous position. Otherwise the raw reading, or the
  // script's position without one.
  std::optional<double> unwrapped(const std::string& sdk, std::optional<double> raw) override;
  bool stop_requested() const override;
  void report_maybe(UnitDevice& dev) override;
  void learn_carry(const std::string& sdk, double side, double speed, std::optional<double> carried,
                   Model& model) override;
  void note_push(const std::string& sdk, double moved) override;

  // ---- ILink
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
  void set_jog(const AxisSpeeds& speeds) override;
  void release() override;
  void set_roles(const std::map<std::string, std::string>& labels, const Json& profiles,
                 const std::string& display, const std::optional<Json>& taught) override;
  void set_mute(bool muted) override;
  void clear(std::int64_t slot) override;
  void clear_all() override;
  void store(std::int64_t slot) override;
  void go(std::int64_t slot, double speed, double accel) override;
  JobFuture submit(const std::string& name, Job job) override;
  std::optional<Limits> limits_for(const std::string& sdk, std::optional<double> margin) const override;
  std::optional<double> last_pos(const std::string& sdk) const override;
  std::optional<double> turned(const std::string& sdk) const override;
  std::optional<UnwindTarget> unwind_target(const std::string& sdk) const override;
  std::optional<UnwrapRecord> unwrap_record(const std::string& sdk) const override;
  std::optional<TaughtLimits> taught_for(const std::string& sdk) const override;
  std::string label_for(const std::string& sdk) const override;
  std::shared_ptr<Model> model_for(const std::string& sdk) const override;
  void set_motion_env(const std::string& sdk, std::optional<Limits> envelope) override;
  std::optional<Limits> motion_env(const std::string& sdk) const override;
  void note_landing(const std::string& sdk, double error) override;
  double lean(const std::string& sdk, double side) const override;
  void learn_landing(const std::string& sdk, double side, double error, Model& model) override;
  double pushes(const std::string& sdk) const override;
  std::map<int, std::map<double, double>> carry_extras(const std::string& sdk) const override;
  double pulse_gain(const std::string& sdk, double side) const override;
  void learn_pulse(const std::string& sdk, double side, double k_obs) override;
  std::map<int, double> pulse_gains(const std::string& sdk) const override;
  std::map<int, double> leans(const std::string& sdk) const override;
  void forget_lean(const std::optional<std::string>& sdk) override;
  std::vector<double> landings(const std::string& sdk) const override;
  void stop_all() override;
  void quit() override;
  bool quitting() const override;
  void tune_step(const std::string& text) override;
  void log(const std::string& msg, std::string_view colour = "") override;
  std::optional<double> card_hold() const override;
  void set_card_hold(std::optional<double> seconds) override;
  const ClockRef& clock() const override;
  std::filesystem::path trace_dir() const override;
  void set_trace_dir(std::filesystem::path folder) override;
  void start() override;
  bool status_paused() const override;
  void set_status_paused(bool paused) override;
  std::optional<PoseEstimate> last_estimate() const override;
  void set_last_estimate(const PoseEstimate& estimate) override;

 private:
  void note(std::string method, Json args) const;
  std::optional<SubmittedJob> job_at(std::size_t i) const;
  // The serving thread's body.
  void serve_jobs(std::shared_ptr<UnitDevice> dev);
  // A job may run now. Lock held.
  bool job_ready() const;

  const ClockRef clock_;
  mutable std::mutex mutex_;  // guards what follows
  LinkScript script_;
  mutable CallLog log_;
  std::vector<SubmittedJob> jobs_;
  std::optional<std::string> dead_;
  bool stop_requested_ = false;
  bool quitting_ = false;

  // ---- serving (guarded by mutex_ too)
  std::condition_variable wake_;  // the serving thread: a job may be ready, or the end
  std::condition_variable idle_;  // catch_up: the thread ran what it was let run
  std::optional<ServeOptions> serving_;
  std::size_t next_ = 0;         // the first job the thread has not taken
  double released_ = 0.0;        // jobs due by this clock time may run
  std::map<std::string, UnwrapRecord> served_unwrap_;  // a serving link's unwrapped readings
  bool running_ = false;         // the thread is running a job
  bool ending_ = false;
  std::thread thread_;
  bool status_paused_ = false;
  std::optional<PoseEstimate> last_estimate_;

  // ---- outcomes (guarded by mutex_)
  std::shared_ptr<BridgeSink> hub_;
  std::shared_ptr<WorkerSet> workers_;
  std::shared_ptr<struct HeldThread> held_;
  bool started_ = false;
  // Runs `send` on a helper thread and waits for it.
  void from_helper(const std::function<void(BridgeSink&, const std::string& mac)>& send);
};

}  // namespace pivotta::testing

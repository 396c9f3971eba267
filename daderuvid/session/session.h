#pragma once
// DaderuvidSession: one open connection to one unit.
//
// A session is opened over a transport with connection attempts and a pause
// between them; it sends one command at a time through a fair gate and waits for
// the reply with a budget that adapts to the measured round trips; it decodes
// every incoming frame into the unit's state, publishes the state, and only then
// hands the awaited reply to the waiting caller; it polls status and position on
// worker threads, drives the axes by hand, writes settings and confirms them,
// stores poses, waits for a move to end, and closes in a bounded time (but for
// one of its callbacks still running elsewhere, which close() waits for: see
// there).
//
// Threads: callers' threads run every blocking operation. The transport's pump
// thread runs frame intake and connection reports; a command sent from there (a
// tap on state_updates or on connection_changes included) is refused with
// FROM_CALLBACK, since that thread delivers the replies. Up to three workers of
// the session's own ("status:", "position:", "drive-position:" and the unit's
// short id) hold the session only weakly, and only for the length of one tick,
// so a worker that outlives close() by its grace never touches a freed session.
//
// Time: every time-out, spacing, stamp and pause is read from the session's clock
// (a Timebase), so tests can shrink or virtualise time. A wait for a reply goes
// through the clock's wait, which by default gives the reply its time-out in
// real time; the pollers' periods are real time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/concurrency.h"
#include "daderuvid/events.h"
#include "daderuvid/session/command.h"
#include "daderuvid/session/command_set.h"
#include "daderuvid/session/config.h"
#include "daderuvid/session/errors.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/queries.h"
#include "daderuvid/session/responses.h"
#include "daderuvid/session/state.h"
#include "daderuvid/timebase.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {

namespace detail {
// Every byte as two lower-case hex digits, separated by single spaces: "01 ab 10".
std::string hex(const Bytes& data);
// Whether the calling thread is inside the session's frame or connection handling.
bool inside_a_callback();
}  // namespace detail

// The session's state as its stream publishes it: the live record itself, not a copy.
using StateEvent = std::shared_ptr<const DeviceState>;

struct StorePoseOptions {
  PoseKind kind = PoseKind::KEYPOSE;
  std::int64_t unique_id = CommandSet::DEFAULT_UNIQUE_ID;
};

struct IdleWaitOptions {
  double timeout = 60.0;  // bound of the whole wait, seconds
  double settle = 1.0;    // time allowed for a move to begin; 0 or less: do not wait for one
};

class DaderuvidSession : public std::enable_shared_from_this<DaderuvidSession> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // How long close() waits for each worker thread to end.
  static constexpr double CLOSE_GRACE = 2.0;
  // The group id of a unit that is in no group.
  static constexpr std::int64_t NO_GROUP = 0xFFFF;
  // Time limits of a settings write: its reply, one read-back, the whole call.
  static constexpr double SETTING_REPLY_TIMEOUT = 1.5;
  static constexpr double SETTING_READ_TIMEOUT = 1.0;
  static constexpr double SETTING_CONFIRM_TIMEOUT = 4.0;
  // The pause between two settings read-backs.
  static constexpr double SETTING_READ_PAUSE = 0.05;
  // Status read-backs after a pose store or delete, and the pause before each.
  static constexpr int POSE_READ_BACKS = 5;
  static constexpr double POSE_READ_BACK_SPACING = 0.15;

  // Connects to the unit and returns a session that already listens on the link.
  // SessionError UNSUPPORTED for a model without a protocol library (before any
  // connection attempt), NOT_CONNECTED when every attempt failed (the last
  // attempt's error as cause). A failure after the link was made disconnects it.
  // No poller is started and no command is sent. `clock` null: the default time base.
  static std::shared_ptr<DaderuvidSession> open(Transport& transport, const DeviceRef& device,
                                                std::optional<SessionConfig> config = std::nullopt,
                                                TimebaseRef clock = nullptr);

  // Used by open() only (the Passkey keeps it so).
  DaderuvidSession(Passkey, DeviceRef device, SessionConfig config, std::shared_ptr<DeviceLink> link,
                   DeviceLibraries libs, TimebaseRef clock);
  // Closes the session if it is still open.
  ~DaderuvidSession();
  DaderuvidSession(const DaderuvidSession&) = delete;
  DaderuvidSession& operator=(const DaderuvidSession&) = delete;

  // ---- the unit and the connection
  const DeviceRef& device() const noexcept { return device_; }
  const SessionConfig& config() const noexcept { return config_; }
  const DeviceLibraries& libs() const noexcept { return libs_; }
  const CommandSet& commands() const noexcept { return *commands_; }
  DeviceFamily family() const noexcept { return libs_.family(); }
  // The live state record; readable after close, holding the last decoded state.
  const DeviceState& state() const noexcept { return *state_; }
  std::shared_ptr<const DeviceState> state_ptr() const noexcept { return state_; }
  // One event per applied frame, on the pump thread, with the state lock held.
  const std::shared_ptr<EventStream<StateEvent>>& state_updates() const noexcept { return state_updates_; }
  // The link is up and the session is not closed.
  bool is_connected() const;
  // close() has run (or is running): every command is refused as DISPOSED.
  bool is_closed() const noexcept { return disposed_.load(); }
  // The link's connection reports (false when the link drops or is
  // disconnected), passed on by the session's own connection handling, so that
  // a tap on it runs as a callback of the session: on the pump thread for a
  // drop, on the closing thread for a close. Closed by close().
  std::shared_ptr<EventStream<bool>> connection_changes() const;
  // Whether the unit's layout has live mode (from its matched layout, else from
  // the layout it advertises).
  bool supports_live_mode() const;
  // SessionError DISPOSED "the <name> session is closed" once closed.
  void assert_open() const;
  // SessionError FROM_CALLBACK naming `command` on a thread that is inside the
  // session's frame or connection handling, where no reply could arrive; every
  // send makes this check, an operation of several sends makes it up front.
  void refuse_from_a_callback(const std::string& command) const;

  // ---- commands
  // True while any command, poll or not, is queued or under way.
  bool is_busy() const noexcept { return in_flight_.load() > 0; }
  // Sends one command and waits for its reply (none for a command that awaits
  // none). `timeout` overrides the session's adaptive budget.
  std::optional<ResponseFrame> send(const DaderuvidCommand& command, Timeout timeout = std::nullopt);
  // Writes a setting and tells whether the unit's state shows it taken within
  // SETTING_CONFIRM_TIMEOUT (awaiting the settings reply first, reading the
  // settings back once a write went unanswered).
  bool send_setting(const DaderuvidCommand& command, const std::function<bool(const DeviceState&)>& taken);
  // To the front of the queue, under the drive-reply policy.
  void send_immediate(const DaderuvidCommand& command);
  void motion_abort();

  // ---- polling and reads
  void start_status_polling();
  void stop_status_polling();
  // Asks for the general status now; returns once the reply is applied.
  void refresh_status();
  void start_position_polling(double interval = 0.25);
  void stop_position_polling();
  // Whether the position or the status poller is there and running; false once
  // a poller has stopped itself (a request that did not go out, a lost link).
  bool position_polling() const;
  bool status_polling() const;
  // One numeric read of where the unit stands; quiet when the unit cannot answer.
  void read_position();
  // Version, settings and (heads and jibs) remote versions.
  void refresh_identity();

  // While a hold is open, the position poller and the immediate reads send nothing.
  class ReadHold {
   public:
    explicit ReadHold(std::shared_ptr<DaderuvidSession> session);
    ~ReadHold();
    ReadHold(ReadHold&& other) noexcept : session_(std::move(other.session_)) {}
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
    ReadHold& operator=(ReadHold&&) = delete;

   private:
    std::shared_ptr<DaderuvidSession> session_;
  };
  [[nodiscard]] ReadHold position_reads_held();

  // ---- manual drive
  bool is_manual_control_active() const;
  void set_manual_control_active(bool active);
  // One drive packet: awaits the unit's status answer for drive_reply_timeout
  // until drive_reply_misses packets in a row went unanswered, then never again.
  void send_drive(const DaderuvidCommand& command, bool first = false);
  // A position read on the drive-position reader, at most once per interval.
  void read_position_while_driving();
  void drive_pan_tilt(double pan, double tilt);
  void drive_slide(double speed);
  void drive_jib_pan_tilt(double pan, double tilt);
  void drive_free(double linear, double angular);

  // ---- motion and poses
  std::optional<MotionState> motion_state() const;
  bool is_moving() const;
  std::vector<std::int64_t> stored_poses(PoseKind kind) const;
  // Stores the present pose into a slot and confirms it by reading the status back.
  bool store_pose(std::int64_t index, const StorePoseOptions& options = {});
  // True once the unit rests (or no move began within `settle`), false at the time-out.
  bool wait_until_idle(const IdleWaitOptions& options = {});

  // ---- closing
  // Stops the workers, fails a pending reply with DISPOSED, takes the taps off the
  // link, disconnects it and closes connection_changes and state_updates. What
  // it waits for, and for how long: each worker thread up to CLOSE_GRACE (then
  // it is left to end by itself, logged), the link's disconnect (bounded by the
  // transport's disconnect time-out), and, without a time limit, every call of
  // a callback of the session (its frame intake, a tap on state_updates or on
  // connection_changes) under way on another thread; one running on the calling
  // thread is not waited for. A later call, also one made while the first still
  // runs, does the work once only but waits in the same way.
  void close();

  // Scoped use: the session closes when the scope ends, whichever way it ends.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<DaderuvidSession> session) : session_(std::move(session)) {}
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    DaderuvidSession& operator*() const { return *session_; }
    DaderuvidSession* operator->() const { return session_.get(); }

   private:
    std::shared_ptr<DaderuvidSession> session_;
  };

  // DaderuvidSession('RireVEDO V3', HEAD_MODULE, connected)
  std::string text() const;

 private:
  friend struct SessionTestPeer;

  // The one reply an exchange waits for.
  struct Waiter {
    Channel channel;
    std::int64_t type;
    std::shared_ptr<ReplySlot<ResponseFrame>> slot;
  };

  double now() const { return clock_->now(); }
  void assert_usable() const;
  // The part of close() that only the first call does: the workers, the waiter.
  void end_the_work();
  bool busy_with_others() const;

  // The exchange (session_exchange.cpp).
  std::optional<ResponseFrame> send_internal(const DaderuvidCommand& command, Timeout timeout, bool first = false,
                                             bool poll = false);
  std::optional<ResponseFrame> serialised(const std::function<std::optional<ResponseFrame>()>& body, bool first,
                                          bool poll);
  std::optional<ResponseFrame> exchange(const DaderuvidCommand& command, Timeout override_timeout);
  double timeout_for() const;

  // Frame intake (session_intake.cpp).
  void listen();
  void on_frame(Channel channel, const Bytes& data);
  void handle_frame(Channel channel, const Bytes& data);
  void on_connection_change(bool up);
  void handle_drop();
  ParseContext parse_context() const;

  // Workers and polls (session_polling.cpp).
  void poll();
  void poll_position();
  void read_position_now();
  void stop_worker(std::shared_ptr<PeriodicWorker> DaderuvidSession::*field);
  bool drive_answers_expected() const;
  std::optional<std::int64_t> drive_reply_type() const;
  bool stick_brings_status() const;

  // Fixed for the session's life.
  const DeviceRef device_;
  const SessionConfig config_;
  const DeviceLibraries libs_;
  const std::unique_ptr<CommandSet> commands_;
  const std::shared_ptr<DeviceLink> link_;
  const FamilyCodec& codec_;
  const std::shared_ptr<DeviceState> state_;
  const TimebaseRef clock_;
  const std::shared_ptr<EventStream<StateEvent>> state_updates_;

  // The callbacks on the link's streams; every close() runs each to take it off.
  std::vector<std::function<void()>> frame_untaps_;
  std::function<void()> connection_untap_;
  const std::shared_ptr<EventStream<bool>> connection_changes_;

  // Workers, guarded by workers_mutex_, so that a start on one thread and a
  // poller stopping itself on its own thread never race. Stopped workers whose
  // thread may still run are kept in retired_ until it has ended, so that
  // dropping one never waits for its thread.
  mutable std::mutex workers_mutex_;
  std::shared_ptr<PeriodicWorker> status_worker_;
  std::shared_ptr<PeriodicWorker> position_worker_;
  std::shared_ptr<NudgedWorker> drive_reader_;
  std::vector<std::shared_ptr<PeriodicWorker>> retired_;

  // Manual drive and reads: plain values written by single stores.
  std::atomic<bool> manual_active_{false};
  std::atomic<double> last_drive_{-std::numeric_limits<double>::infinity()};
  std::atomic<double> last_drive_answer_{-std::numeric_limits<double>::infinity()};
  std::atomic<double> last_position_read_{-std::numeric_limits<double>::infinity()};
  std::atomic<std::int64_t> drive_misses_{0};
  std::atomic<bool> settings_answered_{true};
  std::atomic<bool> position_readable_{true};
  std::atomic<std::int64_t> reads_held_{0};

  // The exchange.
  std::shared_ptr<const Waiter> waiter_;  // under lock_
  FifoLock gate_;
  std::atomic<std::int64_t> in_flight_{0};        // changed under lock_
  std::atomic<std::int64_t> polls_in_flight_{0};  // changed under lock_
  std::int64_t sequence_ = 0;                     // under lock_
  std::recursive_mutex state_lock_;
  mutable std::mutex lock_;
  RoundTripMonitor round_trips_;        // used only while gate_ is held
  std::atomic<double> last_exchange_{0.0};
  std::atomic<bool> disposed_{false};  // set under lock_
};

}  // namespace daderuvid

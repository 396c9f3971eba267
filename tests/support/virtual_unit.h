#pragma once
// A scripted unit on the far side of a FakeDeviceLink. It becomes the link's
// write handler, checks every frame written to it (length byte, checksum, a
// command code the family knows on that channel), keeps a small model of the
// unit (axes, motion, stored slots, settings, group id, layout, pairing state,
// versions) and answers with reply frames laid out byte for byte as the unit
// lays them out, so that the real codec parsers read back the model's values.
//
// Knobs let a test make the unit misbehave: leave commands unanswered, answer
// late (held until released, or after a delay), duplicate, corrupt, truncate or
// misroute a reply, drop the connection instead of answering, take N status
// polls to finish a move, and show a stored or deleted slot only after N polls.
//
// The command codes are taken from the codecs' own builders when a unit is made,
// so the unit recognises exactly what the command catalogue sends.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "daderuvid/concurrency.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/transport/base.h"
#include "tests/support/fake_transport.h"

namespace daderuvid::testing {

enum class VirtualFamily { HEAD, SLIDE_MODULE, DOLLY, JIB, FOCUS_MOTOR, TRIPOD };

// What a reply suffers on its way out; each fault applies to one reply.
enum class ReplyFault {
  DUPLICATE,         // sent twice
  CORRUPT_CHECKSUM,  // the last checksum byte is flipped
  TRUNCATE,          // the last three bytes are cut off
  WRONG_CHANNEL,     // sent on the other channel
  DROP_CONNECTION,   // not sent: the unit drops the connection instead
  HOLD,              // kept back until release_held()
};

struct VirtualVersions {
  std::int64_t hardware_major = 1, hardware_minor = 2;
  std::int64_t firmware_major = 3, firmware_minor = 4;
  std::int64_t unique_id_low = 0x01020304, unique_id_mid = 0x05060708, unique_id_high = 0x090A0B0C;
  std::int64_t esp32_major = 2, esp32_minor = 7;

  bool operator==(const VirtualVersions&) const = default;
};

// One module reported by a head's or a jib's remote version reply.
struct VirtualRemote {
  std::int64_t type = 0;  // raw device-type byte; 0 or 255: empty slot
  VirtualVersions versions = {};

  bool operator==(const VirtualRemote&) const = default;
};

// Where the unit's axes stand, in the units of the numeric readout.
struct VirtualPose {
  double pan_deg = 0.0, tilt_deg = 0.0;
  double slide_cm = 0.0;
  double focus_cm = 0.0, focus_percent = 0.0;
  double jib_pan_deg = 0.0, jib_tilt_deg = 0.0;

  bool operator==(const VirtualPose&) const = default;
};

// The unit's model. A test may read and change it at any time through
// VirtualUnit::model() / update_model().
struct VirtualModel {
  // Motion: a moving unit reports `moving_state` (a raw state byte; none: the
  // family's ordinary moving state) in its general status.
  bool moving = false;
  std::optional<std::int64_t> moving_state;
  VirtualPose pose;
  double slide_relative = 0.0;  // slide module and jib: travel fraction 0..1 in the status
  std::int64_t battery_percent = 80;
  std::int64_t current_pose = 0;  // key pose the unit stands at (aim index)
  std::int64_t start_pose = 0;
  // Stored slots, bit i = slot i.
  std::uint32_t keypose_slots = 0;
  std::uint32_t remote_position_slots = 0;  // heads only
  std::map<std::int64_t, VirtualPose> stored_poses;  // what a numeric read of a slot returns
  std::map<std::int64_t, std::int64_t> unique_ids;   // slot -> unique id of its last store
  // Settings.
  bool buzzer_muted = false;
  std::int64_t trigger_duration_ms = 100;
  std::int64_t auto_power_off = 0;  // seconds (minutes on a tripod)
  bool live_mode = false;
  std::int64_t power_led_brightness = 50;  // dolly
  // Rig.
  std::int64_t group_id = 0xFFFF;
  DdvSetup setup = DdvSetup::PAN_TILT;
  std::array<DdvDevice, 2> group_member_dev{DdvDevice::NONE, DdvDevice::NONE};
  std::array<DdvConfig, 2> group_member_conf{DdvConfig::NONE, DdvConfig::NONE};
  bool auto_connect = false;
  EspWifiState wifi_state = EspWifiState::NONE;
  std::int64_t wifi_channel = 0;
  LibDaderuvidDoreCanbusPairState pair_state = LibDaderuvidDoreCanbusPairState::IDLE;
  LibDaderuvidDoreCanbusPairError pair_error = LibDaderuvidDoreCanbusPairError::NONE;
  // Head: the remote module on its CAN bus (none: no module), and the jib set-up
  // angle estimation a head or a jib reports.
  std::optional<std::int64_t> remote_module_type;
  double setup_angle_estimation_deg = -1.0;
  // Heads: the user-interface mode (2: point mode) and the flags byte that
  // newer heads add at 118 (0x20 gimbal answering, 0x40 gimbal locked).
  std::int64_t ui_state = 0;
  std::int64_t head_flags = 0;
  // Heads: a focus motor on the head, whether that motor has found its
  // reference, and whether the head has learned the lens ends since it was
  // switched on.
  bool focus_motor = false;
  bool focus_motor_referenced = false;
  bool lens_ends_learned = false;
  // Dollies: the high power mode the status reports.
  bool power_mode_enabled = false;
  // The dolly path, as a head reports its dolly's and a dolly its own: the path
  // type number (6: none), the valid-path flag, the creation step number (0:
  // none being made) and whether the dolly was pushed off its path.
  std::int64_t path_type = 6;
  bool path_valid = false;
  std::int64_t path_create_state = 0;
  bool path_disturbed = false;
  // Versions of the unit and of the modules its remote version reply lists.
  VirtualVersions versions;
  std::int64_t remote_ready = 1;
  std::vector<VirtualRemote> remotes;
  // add_peer invitations and add_pan_module registrations received, raw frames.
  std::vector<Bytes> invitations;
};

// One frame the unit received, judged.
struct ReceivedFrame {
  Channel channel;
  Bytes packet;
  std::optional<std::int64_t> code;  // none when the frame was malformed
  std::string problem;               // empty for a sound frame

  bool operator==(const ReceivedFrame&) const = default;
};

class VirtualUnit : public std::enable_shared_from_this<VirtualUnit> {
 public:
  struct Options {
    // Status polls a started move takes before the unit is idle again.
    int move_polls = 0;
    // Status polls after which a store or delete shows in the slot flags.
    int slot_polls = 0;
    // Heads: answer a stored pose with its unique-id reply.
    bool store_acks = false;
    // The unit answers a drive packet and a settings write with its general
    // status and its settings reply, as most firmware does.
    bool answer_drives = true;
    bool answer_settings_writes = true;
    // The unit answers its motion abort with its general status too, as some
    // firmware does (the session waits for that answer like a drive's).
    bool answer_aborts = false;
    // Replies to each CAN-bus info request while pairing, after canbus_auto_pair;
    // the last one stays.
    std::vector<LibDaderuvidDoreCanbusPairState> pairing_script = {
        LibDaderuvidDoreCanbusPairState::PING_RECEIVED, LibDaderuvidDoreCanbusPairState::CONNECTING,
        LibDaderuvidDoreCanbusPairState::CONNECTED};
  };

  static std::shared_ptr<VirtualUnit> create(VirtualFamily family);
  static std::shared_ptr<VirtualUnit> create(VirtualFamily family, Options options);
  ~VirtualUnit();
  VirtualUnit(const VirtualUnit&) = delete;
  VirtualUnit& operator=(const VirtualUnit&) = delete;

  // Becomes the link's write handler; the unit keeps only a weak reference.
  void attach(const std::shared_ptr<FakeDeviceLink>& link);
  // Stops the delay thread; replies still waiting for their delay are dropped.
  void shutdown();

  VirtualFamily family() const { return family_; }
  // The channel of the CAN-bus messages: data for heads and slide modules.
  Channel universal_channel() const;

  // ---- the model
  VirtualModel model() const;
  template <class F>
  void update_model(F&& change) {
    std::lock_guard lock(mutex_);
    change(model_);
  }
  // Starts a move that ends after `polls` status replies (0: at the next one).
  void start_move(int polls, std::optional<VirtualPose> target = std::nullopt);

  // ---- knobs
  // Commands with this code on this channel get no answer (the frame is still
  // judged and applied to the model).
  void silence(Channel channel, std::int64_t code);
  void unsilence(Channel channel, std::int64_t code);
  // The next reply suffers `fault` (faults queue up, one per reply).
  void fault_next(ReplyFault fault);
  // Every reply is sent this many seconds after its command, in order, from a
  // thread of the unit's own. 0: at once, from the writing thread.
  void set_reply_delay(double seconds);
  // Sends every held reply now, in order.
  void release_held();
  std::size_t held_replies() const;
  void set_options(Options options);

  // ---- what happened
  std::vector<ReceivedFrame> received() const;
  // Received frames that were malformed or carried an unknown code.
  std::vector<ReceivedFrame> rejected() const;
  // How many sound frames of this code arrived on this channel.
  std::size_t count(Channel channel, std::int64_t code) const;
  std::size_t status_polls() const;

  // ---- replies built from a model, for tests of the kit itself
  // The reply frames the unit sends (type byte, payload, checksum).
  Bytes status_reply(const VirtualModel& m) const;
  Bytes settings_reply(const VirtualModel& m) const;
  Bytes version_reply(const VirtualModel& m) const;
  // index 255: where the unit stands; another: that stored slot.
  Bytes numeric_reply(const VirtualModel& m, std::int64_t index) const;
  Bytes remote_version_reply(const VirtualModel& m) const;   // heads and jibs
  Bytes store_ack_reply(std::int64_t index, std::int64_t unique_id, bool remote) const;  // heads
  static Bytes ioctl_status_reply(const VirtualModel& m);
  static Bytes canbus_info_reply(const VirtualModel& m);
  // Closes a reply: appends the 16-bit big-endian sum of its bytes.
  static Bytes close_reply(std::vector<std::int64_t> cells);

  // The family's command codes, as its builders write them.
  struct Codes;
  const Codes& codes() const { return *codes_; }

 private:
  VirtualUnit(VirtualFamily family, Options options);
  struct Reply {
    Channel channel;
    Bytes packet;
  };
  void on_write(Channel channel, const Bytes& packet);
  // Applies a sound frame to the model and returns the unit's replies.
  std::vector<Reply> handle(Channel channel, std::int64_t code, const Bytes& packet);
  void after_status_poll();
  void send(Reply reply);
  void deliver(const Reply& reply);
  void delay_loop();

  const VirtualFamily family_;
  std::unique_ptr<Codes> codes_;
  std::set<std::int64_t> data_codes_;  // codes_->data_codes(), made once
  std::weak_ptr<FakeDeviceLink> link_;

  mutable std::mutex mutex_;  // guards what follows
  Options options_;
  VirtualModel model_;
  int move_polls_left_ = -1;  // -1: no scripted move running
  std::optional<VirtualPose> move_target_;
  struct PendingSlot {
    bool remote;
    std::int64_t index;
    bool store;
    int polls_left;
  };
  std::vector<PendingSlot> pending_slots_;
  std::size_t pairing_step_ = 0;
  bool pairing_ = false;
  std::set<std::pair<Channel, std::int64_t>> silenced_;
  std::deque<ReplyFault> faults_;
  std::vector<Reply> held_;
  std::vector<ReceivedFrame> received_;
  std::size_t status_polls_ = 0;
  double delay_ = 0.0;
  std::deque<Reply> delayed_;
  std::thread delay_thread_;
  bool stopping_ = false;
  Signal wake_;
  Signal stop_;
};

}  // namespace daderuvid::testing

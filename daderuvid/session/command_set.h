#pragma once
// A unit's command catalogue: one operation per thing the device library can ask
// of a unit, each returning a new DaderuvidCommand for the unit's family, or
// refusing (SessionError UNSUPPORTED) when the family lacks it. Nothing is sent
// and no unit state is read: the frame is written when the session encodes the
// command, with the codec instance of the unit's own DeviceLibraries.
//
// Arguments that cannot fit their wire field are refused when the command is
// made (SessionError INVALID_ARGUMENT): a stored-pose slot outside the family's
// slots (the present-position index and, for a move's start, the
// from-where-it-stands index stay allowed), a group id outside 0..65535, a MAC
// address that is not six values 0..255. Speed fractions of the manual drives
// are held inside -1..1 with a warning.
//
//   CommandSet commands(libs);
//   session.send(commands.status_get());
//   session.send(commands.keypose_move(MoveRequest{.aim_index = 3}));
//   session.send(commands.settings().buzzer_muted(true));

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/command.h"
#include "daderuvid/session/commands/family.h"
#include "daderuvid/session/commands/focus.h"
#include "daderuvid/session/commands/path.h"
#include "daderuvid/session/commands/point.h"
#include "daderuvid/session/commands/settings.h"

namespace daderuvid {

// As a start index: start from where the unit stands.
inline constexpr std::int64_t FROM_CURRENT_POSITION = -1;

// The parameters of a move to a stored pose or remote position. Only aim_index
// is required; nothing is checked when it is made.
struct MoveRequest {
  static constexpr std::int64_t FROM_CURRENT_POSITION = daderuvid::FROM_CURRENT_POSITION;

  std::int64_t aim_index;
  std::int64_t start_index = FROM_CURRENT_POSITION;
  bool loop = false;
  double relative_speed = 0.5;
  double accel_in_ratio = 0.25;
  double accel_out_ratio = 0.25;

  // 1 when loop is set, else 0: what the move builders send.
  std::int64_t loop_flag() const noexcept { return loop ? 1 : 0; }
  // "MoveRequest(current->3, speed 0.5)", "MoveRequest(0->3, speed 1.0, loop)".
  std::string to_string() const;

  bool operator==(const MoveRequest&) const = default;
};

// The keyword arguments of add_peer.
struct PeerInvitation {
  std::vector<std::int64_t> mac;  // the peer's six address bytes, as advertised
  DdvDevice device_type;
  std::int64_t group_id;
  DdvConfig config = DdvConfig::DOESNT_MATTER;
};

// The keyword arguments of the free moves.
struct FreeMoveSpeeds {
  double linear = 0.0;
  double angular = 0.0;
};

class CommandSet {
 public:
  static constexpr std::int64_t DEFAULT_UNIQUE_ID = 12345;
  static constexpr std::int64_t CURRENT_POSITION_INDEX = 255;

  explicit CommandSet(DeviceLibraries libs);
  CommandSet(const CommandSet&) = delete;
  CommandSet& operator=(const CommandSet&) = delete;

  const DeviceLibraries& libs() const noexcept { return libs_; }

  // The groups, each made on first use and kept.
  SettingsCommands& settings() const;
  FocusCommands& focus() const;
  PointCommands& point() const;
  PathCommands& path() const;

  // "CommandSet('RireVEDO V3', HEAD_MODULE)".
  std::string to_string() const;

  // Queries.
  DaderuvidCommand status_get() const;
  DaderuvidCommand version_get() const;
  DaderuvidCommand settings_get() const;
  DaderuvidCommand remote_version_get() const;

  // Stored poses.
  DaderuvidCommand keypose_store(std::int64_t index, std::int64_t unique_id = DEFAULT_UNIQUE_ID) const;
  DaderuvidCommand keypose_delete(std::int64_t index) const;
  DaderuvidCommand keypose_chain_go(std::int64_t index) const;
  DaderuvidCommand keypose_move(const MoveRequest& move) const;
  DaderuvidCommand motion_abort() const;
  DaderuvidCommand keypose_move_duration_get() const;

  // Remote positions, gimbal and Vision Module (head only).
  DaderuvidCommand remote_position_store(std::int64_t index, std::int64_t unique_id = DEFAULT_UNIQUE_ID) const;
  DaderuvidCommand remote_position_delete(std::int64_t index) const;
  DaderuvidCommand remote_position_move(const MoveRequest& move) const;
  DaderuvidCommand gimbal_recenter() const;
  DaderuvidCommand gimbal_lock(bool locked) const;
  // Wraps one Vision Module sub-command builder; waits for the Vision Module
  // settings reply when answered_with_settings, else for the general status.
  DaderuvidCommand vision(const std::string& name, PacketBuilder build, bool answered_with_settings = false) const;
  DaderuvidCommand remote_position_move_duration_get() const;

  // Numeric read (a slot or CURRENT_POSITION_INDEX) and numeric moves.
  DaderuvidCommand numeric_position_read(std::int64_t index) const;
  DaderuvidCommand numeric_pan_move(double deg) const;
  DaderuvidCommand numeric_tilt_move(double deg) const;
  DaderuvidCommand numeric_slide_move(double cm) const;
  DaderuvidCommand numeric_jib_pan_move(double deg) const;
  DaderuvidCommand numeric_jib_tilt_move(double deg) const;
  DaderuvidCommand numeric_focus_move_percent(double percent) const;

  // Manual drives: relative speeds, -1..1.
  DaderuvidCommand manual_pan_tilt(double pan, double tilt) const;
  DaderuvidCommand manual_jib_pan_tilt(double pan, double tilt) const;
  DaderuvidCommand manual_free_move(FreeMoveSpeeds speeds = {}) const;
  DaderuvidCommand remote_dolly_free_move(FreeMoveSpeeds speeds = {}) const;
  DaderuvidCommand remote_dolly_manual_slide(double speed) const;
  DaderuvidCommand manual_slide(double speed) const;

  // Link messages.
  DaderuvidCommand ioctl_status_get() const;
  DaderuvidCommand canbus_info_get() const;
  DaderuvidCommand canbus_auto_pair() const;
  DaderuvidCommand add_peer(const PeerInvitation& invitation) const;
  DaderuvidCommand add_pan_module(std::span<const std::int64_t> mac, std::int64_t group_id) const;
  DaderuvidCommand group_id_self_set(std::int64_t group_id) const;

 private:
  // DATA for head and slide module units, IO_CTRL for the others.
  Channel dore_channel() const noexcept;
  SessionError unsupported(std::string_view command) const;
  void require_head(std::string_view command) const;

  DeviceLibraries libs_;

  mutable std::once_flag settings_once_, focus_once_, point_once_, path_once_;
  mutable std::unique_ptr<SettingsCommands> settings_;
  mutable std::unique_ptr<FocusCommands> focus_;
  mutable std::unique_ptr<PointCommands> point_;
  mutable std::unique_ptr<PathCommands> path_;
};

}  // namespace daderuvid

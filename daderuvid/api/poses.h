#pragma once
// The stored-pose group of a connected unit (device.poses): list, store and
// clear the unit's numbered pose slots, and move the equipment to a stored pose,
// along the chain of stored poses or straight, either sending the move and
// returning (start_move_to) or waiting for it and checking where the equipment
// came to rest (move_to).
//
// Every public operation refuses in one fixed order before anything is sent:
// the focus gate, point mode, the stored-pose capability, the arguments, then
// the operation's own rules. Session failures leave as the public errors.
// Every wait sleeps through the group's time base. The group has no lock and
// no thread; it is called from one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/api/move.h"
#include "daderuvid/api/pose_session.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/session/queries.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

// Refuses a command by throwing; takes the command name.
using MotionGate = std::function<void(std::string_view command)>;

struct PoseControllerOptions {
  TimebaseRef time = nullptr;  // none: a default time base
  FocusGate focus_gate = {};   // required
  MotionGate motion_gate = {};
  std::optional<CapabilitySet> capabilities = std::nullopt;  // none: no capability test
  // The axes the unit's present layout drives; the arrival check compares only these.
  std::function<std::vector<RigAxis>()> axes = {};
  // Why the unit refuses its slots (its layout changed since connecting), or none.
  std::function<std::optional<std::string>()> layout_note = {};
  // Whether the head is in point mode.
  std::function<bool()> point_mode = {};
};

struct StartMoveOptions {
  bool chain = true;  // along the chain of stored poses; false: straight
  std::optional<MoveStyle> style = std::nullopt;
  std::optional<std::int64_t> start = std::nullopt;  // slot to plan from instead of where the unit stands
};

struct MoveToOptions {
  bool chain = true;
  std::optional<MoveStyle> style = std::nullopt;
  std::optional<std::int64_t> start = std::nullopt;
  double timeout = 60.0;  // seconds: a positive finite number
  bool verify = true;     // compare the stored, starting and final positions
};

class PoseController {
 public:
  // How long a straight move waits for the unit to leave the pose it stands on,
  // and the pause between its checks.
  static constexpr double LEAVE_TIMEOUT = 1.0;
  static constexpr double LEAVE_POLL = 0.15;
  // Readings-based waits for a rig's modules: interval, and the change that
  // counts as at rest for a remote-position move.
  static constexpr double SLAVE_POLL = 0.5;
  static constexpr double SLAVE_STILL = 0.3;

  // Sends nothing. focus_gate must be given.
  PoseController(std::shared_ptr<PoseSession> session, PoseKind kind, PoseControllerOptions options);

  // The slots holding a pose of the group's kind as last reported, ascending;
  // empty in point mode. Not gated, sends nothing.
  std::vector<std::int64_t> stored() const;
  // Stores where the equipment stands into the slot; false when the unit did
  // not confirm it (a warning explains it when the layout note does).
  [[nodiscard]] bool store(std::int64_t slot);
  // Deletes the slot. A dolly deletes every later slot with it, so a dolly
  // slot with stored poses after it is refused.
  void clear(std::int64_t slot);
  // Clears every stored slot, highest first.
  void clear_all();

  // Sends the move to the slot's pose and returns; nothing is sent when the
  // unit already stands on it.
  void start_move_to(std::int64_t slot, const StartMoveOptions& options = {});
  // Moves, waits for rest and tells how the move ended; what goes wrong with the
  // slots or the move is an outcome, wrong arguments are raised.
  [[nodiscard]] MoveOutcome move_to(std::int64_t slot, const MoveToOptions& options = {});

  // Below the public surface, for the application.
  // The pose stored in a key-pose slot, read back from the unit; none when it
  // cannot be read.
  std::optional<RigPose> pose_in_slot(std::int64_t slot);
  // The head's own estimate of the next move's duration, seconds; none
  // elsewhere or when the unit gives none.
  std::optional<double> estimated_duration();

 private:
  bool holds(std::int64_t slot) const;
  bool in_point_mode() const;
  void refuse_in_point_mode(std::string_view command) const;
  std::int64_t check_slot(std::string_view command, std::int64_t value, std::string_view name = "slot") const;
  void require_poses(std::string_view command) const;
  void clear_slot(std::int64_t slot);

  std::optional<RigPose> live_pose();
  bool modules_by_remote_position() const;

  void refresh_for_a_precondition();
  std::optional<std::string> empty_slot_reason(std::int64_t slot, std::optional<std::int64_t> start,
                                               bool chain = true) const;
  std::optional<std::int64_t> standing_on() const;

  void check_chain(std::string_view command, bool chain, const MoveStyle& shape,
                   const std::optional<std::int64_t>& start) const;
  void check_motion(std::string_view command) const;
  bool stands_on(std::int64_t slot, const MoveStyle& shape) const;
  std::optional<std::string> send_the_move(const MoveRequest& request, bool chain);

  bool wait_for_the_slaves(double timeout);
  bool wait_for_the_modules(double timeout);

  std::function<std::vector<RigAxis>()> axes_;
  std::optional<CapabilitySet> capabilities_;
  FocusGate focus_gate_;
  PoseKind kind_;
  std::function<std::optional<std::string>()> layout_note_;
  MotionGate motion_gate_;
  std::function<bool()> point_mode_;
  std::map<std::int64_t, RigPose> remembered_;
  std::shared_ptr<PoseSession> session_;
  TimebaseRef time_;
};

// The pure planning and comparison steps of the moves, on plain values.
namespace pose_checks {

// The stored slots strictly between origin and slot, in travel order; empty
// without an origin, when the origin holds no pose or equals the slot.
std::vector<std::int64_t> via(const std::vector<std::int64_t>& stored, std::optional<std::int64_t> origin,
                              std::int64_t slot);
// The refusal of a chain that crosses an empty slot, or none. `at` is the pose
// the unit stands on.
std::optional<std::string> gap_reason(const std::vector<std::int64_t>& stored, std::optional<std::int64_t> at,
                                      std::int64_t slot, std::optional<std::int64_t> start);
// Names of the axes that `before` has and `landed` lacks, in axis order.
std::vector<std::string> lost_axes(const RigPose& before, const RigPose& landed);
// The largest difference over all six axes present in both; on a tie the earlier axis.
std::optional<PoseGap> worst_gap(const RigPose& a, const RigPose& b);
// The arrival axis that missed its tolerance by the largest factor; none when all arrived.
std::optional<PoseGap> worst_miss(const RigPose& wanted, const RigPose& landed);
// Every arrival axis present in both differs by at most `limit`.
bool all_within(const RigPose& a, const RigPose& b, double limit);
// A copy with every axis outside `axes` made absent.
RigPose only(const RigPose& pose, const std::vector<RigAxis>& axes);
// "cm" for the slide, "degrees" for the others.
std::string_view unit_word(std::string_view axis);
// The sentence naming the stored poses a chain move passed; empty for none.
std::string via_note(const std::vector<std::int64_t>& via);

}  // namespace pose_checks

}  // namespace daderuvid

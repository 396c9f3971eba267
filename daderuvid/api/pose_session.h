#pragma once
// What the stored-pose group and the dolly path group need of a unit's device
// session, and nothing more: the unit's family, name, live state and command
// catalogue, sending a command, asking for the status, the stored slots and
// storing a pose, and waiting for the unit to come to rest. Keeping the groups
// on this small surface lets them be driven by a scripted fake in tests, and
// lets the device facade hand them its DaderuvidSession through
// session_pose_link().
//
// Every call runs on the caller's thread and raises SessionError as the session
// does.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/command.h"
#include "daderuvid/session/command_set.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/queries.h"
#include "daderuvid/session/state.h"

namespace daderuvid {

class PoseSession {
 public:
  virtual ~PoseSession() = default;

  virtual DeviceFamily family() const = 0;
  // The unit's display name, for messages.
  virtual std::string display_name() const = 0;
  // The live decoded state, updated in place by frame intake.
  virtual const DeviceState& state() const = 0;
  virtual const CommandSet& commands() const = 0;
  // The layout the unit reports in its latest status; none before one, or on a
  // family whose status carries no layout.
  virtual std::optional<DdvSetup> reported_setup() const = 0;
  // Where the equipment stands by the latest state: the pose of the unit's
  // absolute reading, none when the state gives no reading or an empty pose.
  // Sends nothing.
  virtual std::optional<RigPose> absolute_pose() const = 0;

  // Sends one command through the session's gate; for a command that awaits a
  // reply, returns once the reply has been decoded into state().
  virtual void send(const DaderuvidCommand& command) = 0;
  // One status request; returns once its reply is applied.
  virtual void refresh_status() = 0;
  // The slots of the kind that the latest state flags as holding a pose, ascending.
  virtual std::vector<std::int64_t> stored_poses(PoseKind kind) const = 0;
  // Stores where the equipment stands into the slot; true when the unit confirmed it.
  virtual bool store_pose(std::int64_t index, PoseKind kind) = 0;
  // True once the unit rests (or never started moving within the settle time),
  // false once `timeout` seconds have passed.
  virtual bool wait_until_idle(double timeout) = 0;
};

}  // namespace daderuvid

namespace daderuvid {

class DaderuvidSession;

// Reads where the equipment stands from a unit's state (the device facade
// passes the pose of the unit's absolute reading).
using PoseReader = std::function<std::optional<RigPose>(const DeviceState& state)>;

// The groups' surface over a device session. The layout reported is a head's
// configuration from its latest status; idle waits use the session's defaults
// but for the time-out.
std::shared_ptr<PoseSession> session_pose_link(std::shared_ptr<DaderuvidSession> session, PoseReader read_pose);

}  // namespace daderuvid

#pragma once
// A scripted stand-in for a unit's session as the stored-pose and dolly path
// groups see it: a real state record and command catalogue of one catalogue
// model, a log of everything asked of it in order, and hooks through which a
// test changes the status on each refresh or fails a send.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/api/pose_session.h"

namespace daderuvid::testing {

class FakePoseSession : public PoseSession {
 public:
  // A unit of the family's first test model, idle, standing on no pose and
  // with a general status (none for a focus motor or tripod); no slot stored.
  explicit FakePoseSession(DeviceFamily family);

  DeviceFamily family() const override;
  std::string display_name() const override;
  const DeviceState& state() const override {
    if (on_state_read) on_state_read();
    return *state_;
  }
  const CommandSet& commands() const override { return *commands_; }
  std::optional<DdvSetup> reported_setup() const override { return setup; }
  std::optional<RigPose> absolute_pose() const override;
  void send(const DaderuvidCommand& command) override;
  void refresh_status() override;
  std::vector<std::int64_t> stored_poses(PoseKind kind) const override;
  bool store_pose(std::int64_t index, PoseKind kind) override;
  bool wait_until_idle(double timeout) override;

  // Everything asked, in order: command names, "refresh", "store(3, keypose)",
  // "wait_until_idle(60)".
  std::vector<std::string> log;
  // The commands sent, whole.
  std::vector<DaderuvidCommand> commands_sent;
  // Only the command names.
  std::vector<std::string> sent() const;

  // The stored slots by kind, as stored_poses() reports them.
  std::map<PoseKind, std::vector<std::int64_t>> slots;
  std::optional<DdvSetup> setup;

  // Called after a send is logged (may throw, may change the state).
  std::function<void(const DaderuvidCommand&)> on_send;
  // Called on each refresh after it is logged (may throw, may change the state).
  std::function<void()> on_refresh;
  // Decides a store; default: confirmed, and the slot is added.
  std::function<bool(std::int64_t, PoseKind)> on_store;
  // Decides an idle wait; default: true.
  std::function<bool(double)> on_wait_idle;
  // Called on every read of the state, before it is handed out: stands in for
  // frames arriving between two readings.
  std::function<void()> on_state_read;
  // Successive absolute_pose() readings; the last one stays. Empty: none.
  mutable std::deque<std::optional<RigPose>> poses;

  // Edits the general status of a head or a dolly in place (a new record).
  void head(const std::function<void(LibHeadModuleMk2Status&)>& edit);
  void dolly(const std::function<void(LibDollyStatus&)>& edit);
  // The stored pose the unit reports itself on (none: 255), on any family with
  // a status.
  void stand_on(std::optional<std::int64_t> slot);
  void set_moving(bool moving);

  std::shared_ptr<DeviceState> state_ptr() const { return state_; }

 private:
  DeviceLibraries libs_;
  std::shared_ptr<DeviceState> state_;
  std::unique_ptr<CommandSet> commands_;
};

// The model the fake uses for a family.
const DaderuvidDeviceModel& fake_model_of(DeviceFamily family);

}  // namespace daderuvid::testing

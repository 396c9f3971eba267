/*
 * Adapts a device session to the narrow surface that the pose groups work on. Most calls go
 * straight through to the session with their arguments repacked; the reported layout and the
 * absolute pose are worked out here from the session's live state, without sending anything.
 */
#include "daderuvid/api/pose_session.h"

#include <utility>

#include "daderuvid/failures.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

// Shares ownership of the session, which therefore lives at least as long as the link.
class SessionPoseLink final : public PoseSession {
 public:
  SessionPoseLink(std::shared_ptr<DaderuvidSession> session, PoseReader read_pose)
      : session_(std::move(session)), read_pose_(std::move(read_pose)) {}

  DeviceFamily family() const override { return session_->family(); }
  std::string display_name() const override { return session_->device()->display_name(); }
  const DeviceState& state() const override { return session_->state(); }
  const CommandSet& commands() const override { return session_->commands(); }

  std::optional<DdvSetup> reported_setup() const override {
    const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
    if (head == nullptr) return std::nullopt;
    // Loaded once, so that the test and the read below see the same status.
    const auto status = head->general_status.load();
    if (!status) return std::nullopt;
    return status->configuration;
  }

  std::optional<RigPose> absolute_pose() const override {
    // Calling an empty reader would throw, so a link made without one reports no pose.
    if (!read_pose_) return std::nullopt;
    auto pose = read_pose_(session_->state());
    if (!pose || pose->is_empty()) return std::nullopt;
    return pose;
  }

  void send(const DaderuvidCommand& command) override { session_->send(command); }
  void refresh_status() override { session_->refresh_status(); }
  std::vector<std::int64_t> stored_poses(PoseKind kind) const override { return session_->stored_poses(kind); }
  bool store_pose(std::int64_t index, PoseKind kind) override { return session_->store_pose(index, {.kind = kind}); }
  bool wait_until_idle(double timeout) override { return session_->wait_until_idle({.timeout = timeout}); }

 private:
  std::shared_ptr<DaderuvidSession> session_;
  PoseReader read_pose_;
};

}  // namespace

std::shared_ptr<PoseSession> session_pose_link(std::shared_ptr<DaderuvidSession> session, PoseReader read_pose) {
  // Refused here because the link's methods use the session without testing it.
  if (!session) throw ArgumentError("session_pose_link needs a session");
  return std::make_shared<SessionPoseLink>(std::move(session), std::move(read_pose));
}

}  // namespace daderuvid

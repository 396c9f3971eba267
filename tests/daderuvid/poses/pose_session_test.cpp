// The groups over a real device session and a virtual unit, through
// session_pose_link.

#include <gtest/gtest.h>

#include "daderuvid/api/dolly_path.h"
#include "daderuvid/api/pose_session.h"
#include "daderuvid/api/poses.h"
#include "tests/daderuvid/session/session_fixture.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid::testing {
namespace {

class PosesOverASession : public SessionTest {};

TEST_F(PosesOverASession, StoreListAndClearOnAVirtualHead) {
  open();
  VirtualClock clock;
  auto link = session_pose_link(session_, [](const DeviceState&) { return std::optional<RigPose>(); });
  EXPECT_EQ(link->display_name(), session_->device()->display_name());
  PoseController poses(link, PoseKind::KEYPOSE,
                       {.time = clock.timebase(), .focus_gate = [](std::string_view) {}});
  EXPECT_TRUE(poses.store(3));
  EXPECT_EQ(poses.stored(), std::vector<std::int64_t>{3});
  poses.start_move_to(3);  // not standing on it: the move is sent
  EXPECT_EQ(unit_->count(Channel::DATA, code(session_->commands().keypose_move(MoveRequest{.aim_index = 3}))), 1U);
  poses.clear(3);
  EXPECT_TRUE(poses.stored().empty());
}

TEST_F(PosesOverASession, ThePathGroupReadsTheHeadsStatus) {
  open();
  session_->refresh_status();
  auto link = session_pose_link(session_, nullptr);
  EXPECT_EQ(link->reported_setup(), static_cast<const HeadModuleState&>(session_->state()).general_status.load()->configuration);
  PathControl path(link, {.has_dolly = [] { return false; }, .power = [] {}});
  EXPECT_EQ(path.kind(), std::nullopt);
  EXPECT_FALSE(path.is_recovering());
}

}  // namespace
}  // namespace daderuvid::testing

// The split of the connected gear for a move the units play.
#include "app/keyframes/motion_gear.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

MotionKey k(AxisValues v) {
  MotionKey key;
  key.v = std::move(v);
  return key;
}

std::vector<std::string> axes_of(const MotionGear& g) {
  std::vector<std::string> out;
  for (const RtUnit& u : g.view.units) out.push_back(u.axis + ":" + u.sdk);
  return out;
}

TEST(MotionGear, FromTheKeysWithoutGear) {
  const MotionKeys keys = {k({{"PAN", 1.0}, {"SLIDE", 2.0}}), k({{"PAN", 1.0}, {"TILT", 3.0}})};
  const auto g = motion_gear({}, keys);
  EXPECT_EQ(axes_of(*g), (std::vector<std::string>{"PAN:pan", "SLIDE:slide"}));
  EXPECT_TRUE(g->view.rig.empty());
  EXPECT_TRUE(g->view.units[0].profile.empty());
  const auto none = motion_gear({}, {});
  EXPECT_TRUE(none->view.units.empty() && none->view.rig.empty());
  // A TILT named only in the first key plans as a pan-like axis.
  EXPECT_EQ(axes_of(*motion_gear({}, {k({{"TILT", 1.0}})})), (std::vector<std::string>{"TILT:pan"}));
}

TEST(MotionGear, TheRigAndItsUnits) {
  const Json rig_prof = {{"pose_k3", Json::array({1.0, 1.0, 1.0})}, {"pose_lat", 0.2}};
  const std::vector<AssignedAxis> assigned = {{"PAN", "pan", rig_prof, true},
                                              {"TILT", "tilt", rig_prof, true},
                                              {"TURN", "pan", Json::object(), false}};
  // Assigned axes only: SLIDE named in the keys is left out.
  const auto g = motion_gear(assigned, {k({{"SLIDE", 1.0}})});
  EXPECT_EQ(axes_of(*g), (std::vector<std::string>{"PAN:pan", "TILT:tilt", "TURN:pan"}));
  EXPECT_EQ(g->view.rig, (std::set<std::string, std::less<>>{"PAN", "TILT"}));
  EXPECT_EQ(g->view.units[1].profile, rig_prof);
  EXPECT_EQ(&g->view.units[2].model, &g->models[2]);
}

}  // namespace
}  // namespace pivotta

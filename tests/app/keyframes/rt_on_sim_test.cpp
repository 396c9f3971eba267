// The real-time jobs on the stepped, seeded simulator through real links: keys
// stored in P1-P3 and read back, the slider's own moves from slot to slot
// watched to the key, and a glide of a short slide segment.

#include <gtest/gtest.h>

#include "app/jobs/goto_jobs.h"
#include "app/keyframes/pose_timing.h"
#include "tests/app/keyframes/rt_fixture.h"

namespace pivotta::testing {
namespace {

class RtOnSimulator : public RtJobsTest {};

TEST_F(RtOnSimulator, KeysStoredInTheSlotsAreReadBackAndMovedToByTheUnitsOwnMoves) {
  const auto slider = sim.connect(SLIDER_MAC);
  const auto link = link_of(SLIDER_AXES);
  report(*link, *slider);
  const std::vector<double> keys{4.0, 7.0, 10.0};
  std::vector<double> stored;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    job_goto(*link, *slider, "slide", keys[i], true);
    const Json r = job_store_key(*link, *slider, "slide", static_cast<std::int64_t>(i));
    ASSERT_EQ(r.at("ok"), true) << r.dump();
    EXPECT_EQ(r.at("here"), static_cast<std::int64_t>(i)) << r.dump();
    ASSERT_TRUE(r.at("pos").is_number()) << r.dump();
    EXPECT_NEAR(r.at("pos").get<double>(), keys[i], PRECISE_ACCEPT);
    stored.push_back(r.at("pos").get<double>());
  }
  const Json back = job_slot_poses(*link, *slider, "slide", {0, 1, 2, 3});
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_NEAR(back.at("poses").at(std::to_string(i)).get<double>(), stored[i], 0.001) << back.dump();
  }
  EXPECT_EQ(back.at("poses").at("3"), nullptr);
  EXPECT_EQ(job_slots(*link, *slider, "slide")["stored"], Json::array({0, 1, 2}));

  // From P3 down to P1 (past P2, planned from it), then up to P2.
  for (const std::int64_t slot : {std::int64_t{0}, std::int64_t{1}}) {
    SCOPED_TRACE(slot);
    const double from = *link->last_pos("slide");
    const double to = stored[static_cast<std::size_t>(slot)];
    const double expect = pose_seconds(to - from, 0.3, 0.25, "slide") + 1.0;
    const Json r = job_pose_move(*link, *slider, "slide",
                                 {.slot = slot, .speed = 0.3, .accel = 0.25, .t_send = now(), .expect_s = expect, .target = to});
    EXPECT_EQ(r.at("why"), "reached") << r.dump();
    EXPECT_EQ(r.at("reached"), true);
    EXPECT_NEAR(r.at("final").get<double>(), to, pose_reached("slide"));
    ASSERT_TRUE(r.at("t_move").is_number() && r.at("t_end").is_number()) << r.dump();
    EXPECT_LT(r.at("t_move").get<double>(), r.at("t_end").get<double>());
    // The samples run the way of the move, never back.
    const double side = to >= from ? 1.0 : -1.0;
    double prev = from;
    for (const Json& s : r.at("samples")) {
      EXPECT_GE(side * (s[1].get<double>() - prev), -sdk_axis("slide").res) << s.dump();
      prev = s[1].get<double>();
    }
    EXPECT_FALSE(link->status_paused());
  }
}

TEST_F(RtOnSimulator, AShortSlideSegmentGlidesItsDistance) {
  const auto slider = sim.connect(SLIDER_MAC);
  const auto link = link_of(SLIDER_AXES);
  report(*link, *slider);
  job_goto(*link, *slider, "slide", 5.0, true);
  const Json r = job_glide(*link, *slider, "slide", 0.25, now() + 0.5, 1.5);
  ASSERT_TRUE(r.at("start").is_number() && r.at("final").is_number()) << r.dump();
  EXPECT_NEAR(r.at("final").get<double>() - r.at("start").get<double>(), 0.25, 0.08) << r.dump();
}

}  // namespace
}  // namespace pivotta::testing

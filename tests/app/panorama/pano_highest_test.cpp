// When a panorama needs the highest tilt taught: only when it shoots upwards
// (the zenith, or a row above 30 degrees). Without a highest tilt the upper
// pitch limit is the straight-up pole, so a plan that stays low must still
// start: the re-plan's blockers and START's refusals, on the planner's own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/panorama/pano_planning.h"
#include "app/panorama/rows.h"

namespace pivotta {
namespace {

// The head's angle grows as the camera looks down; the lowest tilt at pitch -60.
const Json NO_HIGHEST = Json{{"level", 0.0}, {"lowest", 60.0}};
const Json WITH_HIGHEST = Json{{"level", 0.0}, {"lowest", 60.0}, {"highest", -80.0}};

bool mentions_highest(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.starts_with("Set the highest tilt too"); });
}

TEST(PanoHighestTilt, NeededOnlyWhenThePlanShootsUpwards) {
  struct Case {
    const char* what;
    std::int64_t rows;  // 0: Auto
    double pitch_now;   // the camera's tilt, where hand-chosen rows sit
    bool zenith;
    Json ref;
    double highest_limit;  // the upper pitch limit the taught tilts give
    bool needs;
  };
  const Case cases[] = {
      {"one row low, no zenith", 1, -38.0, false, NO_HIGHEST, 90.0, false},
      {"one row on 30 itself", 1, 30.0, false, NO_HIGHEST, 90.0, false},
      {"one row above 30", 1, 40.0, false, NO_HIGHEST, 90.0, true},
      {"one row low with the zenith", 1, -38.0, true, NO_HIGHEST, 90.0, true},
      {"two rows up to the horizon", 2, -20.0, false, NO_HIGHEST, 90.0, false},
      {"Auto rows reach the sky", 0, 0.0, false, NO_HIGHEST, 90.0, true},
      {"Auto with the zenith", 0, 0.0, true, NO_HIGHEST, 90.0, true},
      {"the highest tilt taught", 0, 0.0, true, WITH_HIGHEST, 78.75, false},
      {"taught, a row above 30", 1, 50.0, false, WITH_HIGHEST, 78.75, false},
  };
  for (const Case& c : cases) {
    PanoForm form;
    form.rows = c.rows;
    form.zenith = c.zenith;
    form.out_folder = "/tmp/pano";
    const PanoPlan p = pano_plan_of(form, c.ref, PitchLimits{{-58.75, c.highest_limit}});
    ReplanFacts facts;
    facts.has_yaw = true;
    facts.has_pitch = true;
    facts.any_linked = true;
    facts.ref = c.ref;
    facts.pitch_now = c.pitch_now;
    const PanoReplan r = pano_replan(p, facts);
    EXPECT_EQ(mentions_highest(r.blockers), c.needs) << c.what;
    const std::vector<std::string> refused = pano_start_problems(
        p, {.has_yaw = true, .has_pitch = true, .watch_ok = false, .ref = c.ref, .batteries = {}, .shots = r.shots});
    EXPECT_EQ(mentions_highest(refused), c.needs) << c.what;
    if (!c.needs) {
      EXPECT_TRUE(r.blockers.empty()) << c.what;
      EXPECT_TRUE(refused.empty()) << c.what;
    }
  }
}

TEST(PanoHighestTilt, TheRowsDecideNotTheLimit) {
  const PanoPlan plan;  // zenith ticked by default
  PanoPlan low = plan;
  low.zenith = false;
  low.pmax = 90.0;
  const std::vector<Row> one_low = {{-38.0, 10, "row"}};
  const std::vector<Row> high_and_low = {{45.0, 8, "row"}, {-38.0, 10, "row"}};
  EXPECT_FALSE(needs_highest(low, one_low, NO_HIGHEST));
  EXPECT_TRUE(needs_highest(low, high_and_low, NO_HIGHEST));
  EXPECT_TRUE(needs_highest(low, high_and_low, std::nullopt));
  EXPECT_FALSE(needs_highest(low, high_and_low, WITH_HIGHEST));
  EXPECT_FALSE(needs_highest(low, {}, NO_HIGHEST));
  EXPECT_TRUE(needs_highest(plan, {}, NO_HIGHEST));  // the zenith goes up wherever the rows are
}

}  // namespace
}  // namespace pivotta

// The shooting order on the worked row lists, the labels of rows and bracket
// steps, the seen-by test and the links of a run's axes.
#include "app/panorama/shot_order.h"

#include <gtest/gtest.h>

#include "app/panorama/brackets.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

// Each test feeds hand-worked rows to a planning function and compares the result with a literal
// table. For the order tests, by_row folds the flat shot list back into one entry per row, so a
// whole order reads as a few yaw lists. The tables fix the rules: the row nearest level comes
// first, then the rows above it going up, then those below going down, and each row starts near
// the yaw where the last one ended.
struct RowYaws {
  std::int64_t row;
  double pitch;
  std::string kind;
  std::vector<double> yaws;
};

// A new entry starts whenever the row number changes, so a row split by another one would show up
// as an extra entry. Pitch and kind come from the row's first shot.
std::vector<RowYaws> by_row(const std::vector<Shot>& shots) {
  std::vector<RowYaws> out;
  for (const Shot& s : shots) {
    if (out.empty() || out.back().row != s.row) out.push_back({s.row, s.pitch, s.kind, {}});
    out.back().yaws.push_back(s.yaw);
    // Positions count from 1 again in each row; after the push, the size is the position this shot
    // must carry.
    EXPECT_EQ(s.pos, static_cast<std::int64_t>(out.back().yaws.size()));
  }
  return out;
}

TEST(ShotList, WorkedOrders) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<RowYaws> want;
  };
  // A row starts at the multiple of its own step nearest the last yaw: after 315, a step of 60
  // gives 5.25, so 5 steps, 300. Halves go to the even count: 315 / 90 = 3.5 gives 4, so 360,
  // while 180 / 72 = 2.5 gives 2, so 144. Full rows alternate in direction, and a single zenith
  // shot takes the last yaw without using up a turn. Yaws are not wrapped, so they may reach 360
  // or fall below zero.
  const std::vector<Case> cases = {
      {"the 22-shot example",
       {{90, 1, "zenith"}, {35, 6, "row"}, {0, 8, "row"}, {-35, 6, "row"}, {-90, 1, "nadir"}},
       {{1, 0, "row", {0, 45, 90, 135, 180, 225, 270, 315}},
        {2, 35, "row", {300, 240, 180, 120, 60, 0}},
        {3, 90, "zenith", {0}},
        {4, -35, "row", {0, 60, 120, 180, 240, 300}},
        {5, -90, "nadir", {300}}}},
      {"one row", {{0, 8, "row"}}, {{1, 0, "row", {0, 45, 90, 135, 180, 225, 270, 315}}}},
      {"one position", {{0, 1, "row"}}, {{1, 0, "row", {0}}}},
      {"+10 before -10",
       {{10, 8, "row"}, {-10, 8, "row"}},
       {{1, 10, "row", {0, 45, 90, 135, 180, 225, 270, 315}}, {2, -10, "row", {315, 270, 225, 180, 135, 90, 45, 0}}}},
      {"a half rounds up to even",
       {{0, 8, "row"}, {-30, 4, "row"}},
       {{1, 0, "row", {0, 45, 90, 135, 180, 225, 270, 315}}, {2, -30, "row", {360, 270, 180, 90}}}},
      {"a half rounds down to even",
       {{0, 2, "row"}, {-30, 5, "row"}},
       {{1, 0, "row", {0, 180}}, {2, -30, "row", {144, 72, 0, -72, -144}}}},
      {"yaws below zero",
       {{0, 3, "row"}, {-30, 8, "row"}},
       {{1, 0, "row", {0, 120, 240}}, {2, -30, "row", {225, 180, 135, 90, 45, 0, -45, -90}}}},
      {"a zenith right after the first row",
       {{25, 1, "zenith"}, {0, 8, "row"}, {-40, 6, "row"}},
       {{1, 0, "row", {0, 45, 90, 135, 180, 225, 270, 315}},
        {2, 25, "zenith", {315}},
        {3, -40, "row", {300, 240, 180, 120, 60, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Shot> shots = shot_list(c.rows);
    const std::vector<RowYaws> got = by_row(shots);
    // Stops the test on a mismatch, since the loop below indexes both lists by the same count.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].row, c.want[i].row);
      EXPECT_EQ(got[i].pitch, c.want[i].pitch);
      EXPECT_EQ(got[i].kind, c.want[i].kind);
      EXPECT_EQ(got[i].yaws, c.want[i].yaws);
    }
  }
  // 8 + 6 + 1 + 6 + 1 positions.
  EXPECT_EQ(shot_list(std::vector<Row>{{90, 1, "zenith"}, {35, 6, "row"}, {0, 8, "row"}, {-35, 6, "row"},
                                       {-90, 1, "nadir"}})
                .size(),
            22u);
}

TEST(ShotList, GuardsAndStoredFields) {
  EXPECT_TRUE(shot_list({}).empty());
  // A count of 0 still yields one shot at yaw 0, and the shot keeps the 0 as its stored count.
  const std::vector<Shot> one = shot_list({{5, 0, "row"}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (Shot{1, 1, 0.0, 5.0, "row", 0}));
  const std::vector<Shot> shots = shot_list({{10, 4, "row"}});
  EXPECT_EQ(shots[2], (Shot{1, 3, 180.0, 10.0, "row", 4}));
}

TEST(Labels, RowsAndBracketSteps) {
  struct RowCase {
    double pitch;
    const char* want;
  };
  // Halves round to even, 2.5 to 2 and 3.5 to 4, and the sign survives rounding to zero, so -0.4
  // reads -0.
  for (const RowCase& c : {RowCase{-0.4, "-0° x8"}, {0.0, "+0° x8"}, {2.5, "+2° x8"}, {3.5, "+4° x8"},
                           {-5, "-5° x8"}}) {
    EXPECT_EQ(row_label({c.pitch, 8, "row"}), c.want);
  }
  struct StepCase {
    double offset;
    const char* shutter;
    const char* want;
  };
  // Offsets keep up to six significant digits without trailing zeros, and negative zero keeps its
  // sign.
  for (const StepCase& c : {StepCase{-1, "1/125", "-1 EV = 1/125"}, {0.7, "1/30", "+0.7 EV = 1/30"},
                            {-2.0, "1/60", "-2 EV = 1/60"}, {0.0, "1/60", "+0 EV = 1/60"},
                            {-0.0, "1/60", "-0 EV = 1/60"}, {1.5, "1/60", "+1.5 EV = 1/60"},
                            {1.0 / 3.0, "1/60", "+0.333333 EV = 1/60"}}) {
    EXPECT_EQ(bracket_label({c.offset, c.shutter, 0.0}), c.want);
  }
}

TEST(SeenByAnyShot, EmptyAndHits) {
  const Dir north{0, 1, 0};
  EXPECT_FALSE(seen_by_any_shot(north, {}, {1, 1}));
  // The first shot faces away at yaw 180, so the hit must come from the second.
  EXPECT_TRUE(seen_by_any_shot(north, {{1, 1, 180, 0, "row", 2}, {1, 2, 0, 0, "row", 2}}, {1, 1}));
  EXPECT_FALSE(seen_by_any_shot(north, {{1, 1, 180, 0, "row", 1}}, {1, 1}));
}

TEST(RunLinks, InTheAxesOrder) {
  EXPECT_TRUE(run_links({}).empty());
  auto clock = std::make_shared<testing::VirtualClock>();
  auto rig = std::make_shared<testing::ScriptedLink>(clock);
  // Both axes share one link, which must be listed once per axis and not merged.
  const RunAxes axes = {{"YAW", {rig, "pan"}}, {"PITCH", {rig, "tilt"}}};
  const std::vector<std::shared_ptr<ILink>> links = run_links(axes);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], rig);
  EXPECT_EQ(links[1], rig);
}

}  // namespace
}  // namespace pivotta

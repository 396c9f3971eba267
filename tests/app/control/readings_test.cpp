// Readings of an axis and zero points: the continuous position from a status
// report, whether a zero point still applies, and the reading itself.
#include "app/control/readings.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

TEST(Upos, FallsBackToPosAndCountsBadReportsAsEmpty) {
  struct Case {
    Json status;
    std::optional<double> want;
  };
  const std::vector<Case> cases = {
      {Json{{"upos", {{"pan", 450.0}}}, {"pos", {{"pan", 90.0}}}}, 450.0},
      {Json{{"pos", {{"pan", 90.0}}}}, 90.0},                                  // no upos
      {Json{{"upos", {{"pan", nullptr}}}, {"pos", {{"pan", 90.0}}}}, 90.0},    // upos none
      {Json{{"upos", nullptr}, {"pos", {{"pan", 90.0}}}}, 90.0},               // upos not a map
      {Json{{"upos", {{"tilt", 3.0}}}, {"pos", {{"pan", nullptr}}}}, std::nullopt},
      {Json::object(), std::nullopt},
      {Json(), std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(upos(StatusReport::from_json(c.status), "pan"), c.want) << c.status.dump();
}

TEST(AxisView, Table) {
  const Json ref = {{"level", 10.0}, {"lowest", 70.0}};  // the angle grows looking down
  struct Case {
    const char* logical;
    std::optional<double> raw;
    std::optional<double> zero;
    Json ref;
    std::optional<double> want;
  };
  const std::vector<Case> cases = {
      {"PAN", std::nullopt, std::nullopt, {}, std::nullopt},
      {"PAN", -10.0, std::nullopt, {}, 350.0},
      {"TURN", 370.0, std::nullopt, {}, 10.0},
      {"PAN", -720.0, std::nullopt, {}, 0.0},
      {"PAN", -0.5, std::nullopt, {}, 359.5},
      {"PAN", 460.0, 100.0, {}, 360.0},      // a zeroed reading is never folded
      {"SLIDE", 10.0, 12.3456, {}, 10.0 - 12.3456},
      {"SLIDE", -3.0, std::nullopt, {}, -3.0},
      {"TILT", 40.0, std::nullopt, ref, -30.0},   // pitch: 30 degrees down
      {"TILT", 40.0, 5.0, ref, -30.0},            // never shifted by a zero point
      {"TILT", 40.0, std::nullopt, Json::object(), 40.0},
  };
  for (const Case& c : cases) {
    const auto got = axis_view(c.logical, c.raw, c.zero, c.ref);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.logical;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.logical << " " << *c.raw;
    }
  }
  // SLIDE zeroed at 12.3456 and now at 10.0 reads -2.346 once shown.
  EXPECT_NEAR(*axis_view("SLIDE", 10.0, 12.3456, {}), -2.3456, 1e-12);
}

TEST(ZeroState, LiveDormantOrDead) {
  const ZeroPoint z{"02:5A:11:00:00:A1", "pan", "1a2b.3", 100.0};
  const AxisPlace same{"02:5A:11:00:00:A1", "pan"};
  struct Case {
    const char* name;
    std::optional<AxisPlace> place;
    std::optional<std::string> epoch;
    ZeroState want;
  };
  const std::vector<Case> cases = {
      {"same unit, axis and link", same, "1a2b.3", ZeroState::live},
      {"axis not in use: kept", std::nullopt, std::nullopt, ZeroState::dormant},
      {"reconnected: a new link's epoch", same, "1a2b.4", ZeroState::dead},
      {"no link now", same, std::nullopt, ZeroState::dead},
      {"another unit", AxisPlace{"02:5A:11:00:00:B2", "pan"}, "1a2b.3", ZeroState::dead},
      {"another device axis", AxisPlace{"02:5A:11:00:00:A1", "tilt"}, "1a2b.3", ZeroState::dead},
  };
  for (const Case& c : cases) EXPECT_EQ(zero_state(z, c.place, c.epoch), c.want) << c.name;
}

TEST(ZeroLine, Text) {
  EXPECT_EQ(zero_line("PAN"), "PAN reads 0 here now (the readout only; stored positions and keys are unchanged).");
}

}  // namespace
}  // namespace pivotta

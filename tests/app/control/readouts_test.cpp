// The position readouts and the status strip's widths, texts and colours.
#include "app/control/readouts.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/core/palette.h"

namespace pivotta {
namespace {

// Slide positions get three decimals and the other axes two, so 12.3456 shows as 12.346 on SLIDE
// while 2.0 shows as 2.00 on PAN. An absent position becomes "--", not a zero that could pass for
// a reading.
TEST(FmtPos, DecimalsBySlideAndSign) {
  EXPECT_EQ(fmt_pos(std::nullopt, "PAN"), "--");
  EXPECT_EQ(fmt_pos(12.3456, "SLIDE"), "12.346");
  EXPECT_EQ(fmt_pos(-3.005, "TILT"), "-3.00");  // the binary value is below the half
  EXPECT_EQ(fmt_pos(2.0, "PAN"), "2.00");
}

TEST(ReadoutText, Table) {
  // Lowest above level: a growing reading points the camera down.
  const Json ref = {{"level", 0.0}, {"lowest", 60.0}, {"highest", -30.0}};
  // Lowest lies below level here, so a growing reading looks up and the same 10.0 gives pitch
  // +10.0.
  const Json flipped = {{"level", 0.0}, {"lowest", -60.0}};
  // Pitch is counted from level, not from the axis's own 0: a reading of 10.0 with level 5.0 is 5
  // degrees down.
  const Json offset = {{"level", 5.0}, {"lowest", 65.0}};
  struct Case {
    const char* logical;
    std::optional<double> p;
    std::optional<double> wound;
    std::optional<double> zero;
    // The continuous position, used for a zeroed reading: 365.0 less the zero point 5.0 shows
    // +360.00, where the folded p of 5.0 would show no movement at all.
    std::optional<double> upos;
    Json ref;
    std::string text;
    // Empty where winding does not apply (SLIDE, TILT, or no position); false for a turning axis
    // whose wound angle is absent or rounds to no turn.
    std::optional<bool> far;
  };
  // Turns are wound / 360 rounded half to even: 180 is 0.5 and gives none, 180.01 gives 1, 540 is
  // 1.5 and gives 2, and 900 is 2.5 and also gives 2. The sign is kept, so -540 reads -2 TURNS. A
  // missing position hides the turns too, even with 900 wound.
  const std::vector<Case> cases = {
      {"PAN", -10.0, std::nullopt, std::nullopt, std::nullopt, {}, "350.00", false},
      {"PAN", 10.0, 359.0, std::nullopt, std::nullopt, {}, "10.00   +1 TURN", true},
      {"TURN", 10.0, 540.0, std::nullopt, std::nullopt, {}, "10.00   +2 TURNS", true},
      {"PAN", 10.0, 180.0, std::nullopt, std::nullopt, {}, "10.00", false},
      {"PAN", 10.0, 180.01, std::nullopt, std::nullopt, {}, "10.00   +1 TURN", true},
      {"PAN", 10.0, 900.0, std::nullopt, std::nullopt, {}, "10.00   +2 TURNS", true},
      {"PAN", 10.0, -540.0, std::nullopt, std::nullopt, {}, "10.00   -2 TURNS", true},
      {"SLIDE", 12.3456, std::nullopt, std::nullopt, std::nullopt, {}, "12.346", std::nullopt},
      {"SLIDE", 12.3456, std::nullopt, 10.0, std::nullopt, {}, "+2.346", std::nullopt},
      {"PAN", 5.0, 360.0, 5.0, 365.0, {}, "+360.00   +1 TURN", true},
      {"PAN", std::nullopt, 900.0, 5.0, std::nullopt, {}, "--", std::nullopt},
      {"TILT", 10.0, std::nullopt, std::nullopt, std::nullopt, {}, "10.00", std::nullopt},
      {"TILT", 10.0, std::nullopt, std::nullopt, std::nullopt, ref, "10.00   PITCH -10.0", std::nullopt},
      {"TILT", 10.0, std::nullopt, std::nullopt, std::nullopt, flipped, "10.00   PITCH +10.0", std::nullopt},
      {"TILT", 10.0, std::nullopt, std::nullopt, std::nullopt, offset, "10.00   PITCH -5.0", std::nullopt},
      // a zero point changes the number shown, not the pitch
      {"TILT", 10.0, std::nullopt, 4.0, std::nullopt, ref, "+6.00   PITCH -10.0", std::nullopt},
  };
  for (const Case& c : cases) {
    // The reference comes before upos in the call, unlike the order of the fields in Case; upos is
    // last because it may be left out, as the check after the loop does.
    const ReadoutText got = readout_text(c.logical, c.p, c.wound, c.zero, c.ref, c.upos);
    EXPECT_EQ(got.text, c.text) << c.logical << " " << c.p.value_or(-1) << " " << c.wound.value_or(0);
    EXPECT_EQ(got.wound_far, c.far) << c.text;
  }
  // An incomplete reference gives no pitch.
  EXPECT_EQ(readout_text("TILT", 10.0, std::nullopt, std::nullopt, Json{{"level", 0.0}}).text, "10.00");
}

// Labels narrow as units are added: up to two keep 240, and from five on the width stays at 120.
TEST(Strip, WidthsAndStateTexts) {
  const std::pair<std::size_t, int> widths[] = {{0, 240}, {1, 240}, {2, 240}, {3, 195}, {4, 135}, {5, 120}, {9, 120}};
  for (const auto& [n, w] : widths) EXPECT_EQ(strip_label_width(n), w) << n;
  EXPECT_EQ(strip_state_text(false, 0, false), "NOT CONNECTED");
  EXPECT_EQ(strip_state_text(false, 0, true), "CONNECTING...");
  // A count above zero wins over the connecting flag; that flag only chooses the wording while
  // nothing is connected.
  EXPECT_EQ(strip_state_text(false, 3, true), "3 CONNECTED");
  EXPECT_EQ(strip_state_text(true, 0, true), "SIMULATED  -  CONNECTING...");
}

// S and T have no entry in info; they are listed because the rig of H names them, directly after H
// and before the next link X.
TEST(Strip, UnitsShownAreTheLinksThenTheirMembers) {
  ByKey<Json> info;
  info["H"] = Json::object();
  info["X"] = Json::object();
  ByKey<RigMembers> rigs;
  rigs["H"] = RigMembers{"S", "T"};
  EXPECT_EQ(strip_units(info, rigs), (std::vector<std::string>{"H", "S", "T", "X"}));
}

// Percent values that tell truncation, rounding half up and half to even apart:
// the strip and the note round half to even.
TEST(Strip, BatteryPercentsRoundHalfToEven) {
  struct Case {
    double pct;
    int shown;
  };
  // 42.5 goes down to 42 where half up would give 43, and 57.5 goes up to 58 where truncation
  // would give 57. At the low end 0.5 shows as 0.
  const Case cases[] = {{57.4, 57}, {57.5, 58}, {57.6, 58}, {42.5, 42}, {72.5, 72}, {73.5, 74},
                        {0.4, 0}, {0.5, 0}, {99.5, 100}, {100.0, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(percent_text(c.pct), "  " + std::to_string(c.shown) + "%") << c.pct;
    EXPECT_EQ(battery_note(std::pair<double, std::string>{c.pct, "9:00"}),
              "\nBattery: not reported -- the pan head passes on no level for this unit right now; check it on the "
              "unit itself. Last reading: " + std::to_string(c.shown) + " % at 9:00.")
        << c.pct;
  }
  // NaN has no whole number to round to, so it gives the same empty text as a missing reading.
  EXPECT_EQ(percent_text(std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(Strip, ColoursPercentsAndNotes) {
  EXPECT_EQ(battery_colour(50.0), C_WARN);
  // Colours compare the reading itself, not the rounded percent: 50.5 is shown as 50 yet is green,
  // and 19.9 is shown as 20 yet is red.
  EXPECT_EQ(battery_colour(50.5), C_GREEN);
  EXPECT_EQ(battery_colour(20.0), C_WARN);
  EXPECT_EQ(battery_colour(19.9), C_RED);
  EXPECT_EQ(battery_colour(std::nullopt), C_TEXT_DIM);
  EXPECT_EQ(strip_label_style(50.0, false, true), "color:" + std::string(C_WARN) + ";");
  // Above 50 the label gets no style of its own, although battery_colour gives green for the same
  // reading.
  EXPECT_EQ(strip_label_style(50.5, false, true), "");
  EXPECT_EQ(strip_label_style(50.5, true, true), "color:" + std::string(C_TEAL_LT) + ";");
  EXPECT_EQ(strip_label_style(9.9, false, true), "color:" + std::string(C_RED) + ";");
  // With the last argument false, a reading below 10 turns from red to muted; 10.0 itself stays
  // red, so the limit is exclusive.
  EXPECT_EQ(strip_label_style(9.9, false, false), "color:" + std::string(C_TEXT_MUTED) + ";");
  EXPECT_EQ(strip_label_style(10.0, false, false), "color:" + std::string(C_RED) + ";");
  EXPECT_EQ(percent_text(std::nullopt), "");
  EXPECT_TRUE(busy_moving("move by") && busy_moving("pose") && busy_moving("tune"));
  EXPECT_FALSE(busy_moving("jog") || busy_moving(""));
  EXPECT_EQ(battery_note(std::pair<double, std::string>{63.0, "14:05"}),
            "\nBattery: not reported -- the pan head passes on no level for this unit right now; check it on the unit "
            "itself. Last reading: 63 % at 14:05.");
}

}  // namespace
}  // namespace pivotta

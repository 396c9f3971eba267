// The MOVE row and UNWIND: the amount field per axis, what GO asks, the lines a
// move starts and ends with, and UNWIND's question.
#include "app/control/moves.h"

#include <gtest/gtest.h>

#include "app/core/palette.h"

namespace pivotta {
namespace {

// The first number matches the decimals the move lines print: -1.250cm for SLIDE, +10.00° for the
// angles. With no axis chosen the field keeps the angle numbers but shows no unit.
TEST(MoveField, PerAxis) {
  EXPECT_EQ(move_field("SLIDE"), (MoveField{3, -100.0, 100.0, 0.5, "cm"}));
  EXPECT_EQ(move_field("PAN"), (MoveField{2, -720.0, 720.0, 1.0, "°"}));
  EXPECT_EQ(move_field("TILT"), (MoveField{2, -720.0, 720.0, 1.0, "°"}));
  EXPECT_EQ(move_field(std::nullopt), (MoveField{2, -720.0, 720.0, 1.0, ""}));
}

// The entries go in as SLIDE, TILT, TURN, which is also alphabetical, so the expected list can
// come neither from insertion order nor from sorted keys.
TEST(MoveAxes, LogicalOrder) {
  ByKey<AxisPlace> map;
  map["SLIDE"] = {"S", "slide"};
  map["TILT"] = {"H", "tilt"};
  map["TURN"] = {"T", "pan"};
  EXPECT_EQ(move_axes(map), (std::vector<std::string>{"TURN", "TILT", "SLIDE"}));
  EXPECT_TRUE(move_axes({}).empty());
}

TEST(PlanMove, Table) {
  // The unit's tilt angle grows looking down here, so a move up, positive to the user, is negative
  // for the unit.
  const Json down_grows = {{"level", 0.0}, {"lowest", 60.0}};
  struct Case {
    MoveAsk ask;
    bool go;
    // The change is signed as the user sees it, the delta as the unit counts. They differ in the
    // TILT rows: a raw 6 shows as -6, so TO -5 is a change of +1 and a delta of -1.
    double change;
    double delta;
    std::string line;
  };
  // Each ask holds the axis, the typed value, TO (true) or BY, the unit's raw reading, an optional
  // zero and the tilt reference. Without a zero, PAN and TURN wrap TO moves: 350 to 10 is +20, and
  // -10 to 350 is no move. With a zero of 100, a raw 550 shows as 450 and TO 0 is the full -450,
  // not -90.
  const std::vector<Case> cases = {
      {{"PAN", 10.0, false, 123.0, std::nullopt, {}}, true, 10.0, 10.0, "Moving PAN by +10.00°, precisely."},
      {{"PAN", 10.0, true, 350.0, std::nullopt, {}}, true, 20.0, 20.0,
       "Moving PAN to +10.00° (from +350.00°, +20.00°), precisely."},
      {{"TURN", 190.0, true, 10.0, std::nullopt, {}}, true, 180.0, 180.0,
       "Moving TURN to +190.00° (from +10.00°, +180.00°), precisely."},
      // A zeroed PAN reading +450 goes back the whole way.
      {{"PAN", 0.0, true, 550.0, 100.0, {}}, true, -450.0, -450.0,
       "Moving PAN to +0.00° (from +450.00°, -450.00°), precisely."},
      {{"TILT", 10.0, false, 0.0, std::nullopt, down_grows}, true, 10.0, -10.0,
       "Moving TILT by +10.00° (up), precisely."},
      {{"TILT", -5.0, true, 6.0, std::nullopt, down_grows}, true, 1.0, -1.0,
       "Moving TILT to -5.00° (from -6.00°, +1.00° (up)), precisely."},
      {{"TILT", -5.0, false, 6.0, std::nullopt, down_grows}, true, -5.0, 5.0,
       "Moving TILT by -5.00° (down), precisely."},
      {{"SLIDE", -1.25, false, 3.0, std::nullopt, {}}, true, -1.25, -1.25, "Moving SLIDE by -1.250cm, precisely."},
      {{"SLIDE", 0.0, false, 3.0, std::nullopt, {}}, false, 0.0, 0.0, ""},     // BY 0
      {{"PAN", 350.0, true, -10.0, std::nullopt, {}}, false, 0.0, 0.0, ""},    // TO the reading now
  };
  for (const Case& c : cases) {
    const MovePlan p = plan_move(c.ask);
    EXPECT_TRUE(p.warning.empty()) << c.line;
    EXPECT_EQ(p.go, c.go) << c.ask.logical << " " << c.ask.value;
    // A row with nothing to move ends here: it must carry no warning, but its zeros and empty line
    // are not compared.
    if (!c.go) continue;
    EXPECT_NEAR(p.change, c.change, 1e-9) << c.line;
    EXPECT_NEAR(p.delta, c.delta, 1e-9) << c.line;
    EXPECT_EQ(p.line, c.line);
  }
  // An empty tilt reference leaves the direction unknown, so the plan is refused with a warning,
  // unlike a zero move, which is dropped silently.
  const MovePlan refused = plan_move({"TILT", 10.0, false, 0.0, std::nullopt, Json::object()});
  EXPECT_FALSE(refused.go);
  EXPECT_EQ(refused.warning,
            "MOVE: set the tilt LIMITS first (the TILT row on this tab) -- the tool will not tilt by a typed amount "
            "without them.");
}

TEST(MoveEnd, Table) {
  const Json down_grows = {{"level", 0.0}, {"lowest", 60.0}};
  const MovePending by{"M", "PAN", 10.0, std::nullopt};
  // A TO move keeps both the change (20) and the typed target (10). The end line adds the miss to
  // the target: 370.05 - 350 = 20.05, which is 0.05 over, so it reads +10.05.
  const MovePending to{"M", "PAN", 20.0, 10.0};
  struct Case {
    MovePending pending;
    Json result;
    Json ref;
    std::string line;
    std::string_view colour;
    // False when the error is a text, even with both readings present, or when the final reading
    // is missing or null.
    bool measured;
  };
  const std::vector<Case> cases = {
      {by, Json{{"start", 100.0}, {"final", 109.87}, {"seconds", 4.0}, {"error", -0.13}}, {},
       "MOVE BY PAN: asked +10.00°, moved +9.87° by the unit's own reading (-0.13° off) in 4 s.", C_TEAL, true},
      {by, Json{{"start", 100.0}, {"final", 109.5}, {"seconds", nullptr}}, {},
       "MOVE BY PAN: asked +10.00°, moved +9.50° by the unit's own reading (-0.50° off) in 0 s.", C_WARN, true},
      // The shorter way from 350 to 10 reads about +10, not +370.
      {to, Json{{"start", 350.0}, {"final", 370.05}, {"seconds", 3.2}}, {},
       "MOVE TO PAN: asked +10.00°, reads +10.05° by the unit's own reading (+0.05° off) in 3 s.", C_TEAL, true},
      {by, Json{{"error", "stopped"}, {"start", 1.0}, {"final", 2.0}}, {}, "MOVE BY PAN: stopped", C_RED, false},
      {to, Json{{"error", "the unit disconnected (link lost)"}}, {},
       "MOVE TO PAN: the unit disconnected (link lost)", C_RED, false},
      {by, Json{{"start", 1.0}, {"final", nullptr}}, {}, "MOVE BY PAN: finished, but no final reading.", C_WARN, false},
      {by, Json::object(), {}, "MOVE BY PAN: finished, but no final reading.", C_WARN, false},
      {{"M", "TILT", 10.0, std::nullopt}, Json{{"start", 20.0}, {"final", 10.1}, {"seconds", 2.0}}, down_grows,
       "MOVE BY TILT: asked +10.00°, moved +9.90° by the unit's own reading (-0.10° off) in 2 s.", C_TEAL, true},
      {{"M", "SLIDE", -1.25, std::nullopt}, Json{{"start", 5.0}, {"final", 3.6}, {"seconds", 1.0}}, {},
       "MOVE BY SLIDE: asked -1.250cm, moved -1.400cm by the unit's own reading (-0.150cm off) in 1 s.", C_WARN, true},
  };
  for (const Case& c : cases) {
    const MoveEnd e = move_end(c.pending, c.result, c.ref);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.colour, c.colour) << c.line;
    EXPECT_EQ(e.measured, c.measured) << c.line;
  }
  // A number under "error" is the distance off target, not a failure; a text is the failure's
  // reason.
  EXPECT_EQ(move_error(Json{{"error", -0.13}}), "");
  EXPECT_EQ(move_error(Json{{"error", "x"}}), "x");
}

TEST(Unwind, DueQuestionLineAndFailure) {
  // Exactly half a turn is not yet due, in either direction.
  EXPECT_FALSE(unwind_due(180.0));
  EXPECT_FALSE(unwind_due(-180.0));
  EXPECT_TRUE(unwind_due(-180.5));
  // The question and the line give the angle without sign and in whole degrees: -540 and 540.4
  // both read 540°.
  EXPECT_EQ(unwind_question("PAN", -540.0),
            "Turn PAN back 540° the way it came, to where it was when the tool connected? Check that nothing is in the "
            "way.\n\nStored positions (P1-P6) set while it was wound still point at the wound angle: set them again "
            "afterwards.");
  EXPECT_EQ(unwind_line("TURN", 540.4), "Unwinding TURN: 540° back the way it came.");
  EXPECT_EQ(unwind_failure("Pan head", Json{{"error", "PAN: no position reading"}}),
            "Pan head: UNWIND move did not finish -- PAN: no position reading");
  // A stopped unwind gives no failure line, whereas move_end does report a stopped move.
  EXPECT_EQ(unwind_failure("Pan head", Json{{"error", "stopped"}}), std::nullopt);
  EXPECT_EQ(unwind_failure("Pan head", Json{{"final", 1.0}, {"error", 0.1}}), std::nullopt);
}

}  // namespace
}  // namespace pivotta

// A linked rig's numeric move on a real link and the scripted unit: the values
// sent, the lead-in, the waits with their budgets and STOP, the second move,
// the result record and the trace rows it writes.

#include "app/jobs/numeric_move.h"

#include <gtest/gtest.h>

#include "app/jobs/job_support.h"
#include "tests/app/jobs/jobs_fixture.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

// The values sent with numeric_move, in order.
std::vector<double> sent(const ScriptedUnitDevice& dev) {
  // Argument 0 of a recorded numeric_move is the axis and argument 1 the value, so this keeps the
  // values alone. A call with fewer arguments makes at() throw and fails the test.
  std::vector<double> out;
  for (const RecordedCall& call : dev.calls("numeric_move")) out.push_back(call.args.at(1).get<double>());
  return out;
}

// "phase kind reason" of every reading row of the day's trace (the header and
// the closing rows left out).
std::vector<std::string> trace_lines(const std::vector<CsvRow>& rows) {
  // Row 0 is the header, hence the start at 1. A row with an empty kind keeps both separators,
  // which is why expected strings such as "numeric  settled" hold two spaces.
  std::vector<std::string> out;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const CsvRow& r = rows[i];
    if (r.size() == 13 && r[7] != "end") out.push_back(r[7] + " " + r[11] + " " + r[12]);
  }
  return out;
}

// Turns a JSON null into nullopt, so "no position" stays apart from 0.0. A key that is missing
// altogether is not treated as null: at() throws.
std::optional<double> number_in(const Json& record, const char* key) {
  const Json& v = record.at(key);
  return v.is_null() ? std::nullopt : std::optional<double>(v.get<double>());
}

class NumericMove : public JobsTest {
 protected:
  // The default link traces into the test's temporary folder. Tests that need other limits or
  // another folder put their own link in its place.
  void SetUp() override { link = rig_link(tmp.path()); }

  // A linked rig whose move traces go to `folder`.
  std::shared_ptr<UnitLink> rig_link(const fs::path& folder) {
    auto made = link_of(RIG_AXES);
    made->set_trace_dir(folder);
    return made;
  }
  // Takes the label and model from the link that carries the move, so a test can pair another link
  // and unit. The result is nullopt when the move never began for want of a reading.
  std::optional<Json> go(UnitLink& on, UnitDevice& unit, const std::string& sdk, double target) {
    return numeric_goto(on, unit, sdk, target, on.label_for(sdk), on.model_for(sdk));
  }
  std::optional<Json> go(const std::string& sdk, double target) { return go(*link, dev, sdk, target); }
  // For tests that call numeric_wait directly instead of going through numeric_goto. It gets the
  // limits the link works out for the axis, and the link's own clock, so waits run on simulated
  // time.
  Mover mover(const std::string& sdk) {
    return Mover(*link, dev, sdk, link->label_for(sdk), link->model_for(sdk), link->clock(),
                 link->limits_for(sdk, std::nullopt));
  }

  std::shared_ptr<UnitLink> link;
};

TEST_F(NumericMove, PlacesTheAxisWithTheValuesItSendsAndTracesEachStep) {
  // "first" is where the axis stood after the first move, "final" after the last one. With a miss
  // of 0.3 the first move to 3.0 lands on 3.3, the same value goes out again, and the second lands
  // on 3.0. The lead-in distance is inclusive: pan from 178 to 183 is exactly 5.0 away and slide
  // from 10 to 11.5 exactly 1.5, and both go without one. 183 is also sent as it is, not wrapped
  // to -177.
  const struct {
    const char* what;
    std::string sdk;
    SimAxis axis;
    double target;
    std::vector<double> values;
    std::vector<std::string> rows;
    double first;
    double final;
    std::size_t stops;
  } cases[] = {
      {"3 degrees: no lead-in",
       "pan",
       {.start = 0.0},
       3.0,
       {3.0},
       {"numeric sent value 3.000", "numeric  settled"},
       3.0,
       3.0,
       0},
      {"10 degrees: a lead-in first, ended by a stop",
       "pan",
       {.start = 0.0},
       10.0,
       {10.0},
       {"lead-in sent joystick to within 5.0", "lead-in  near", "numeric sent value 10.000",
        "numeric  settled"},
       10.0,
       10.0,
       1},
      {"0.3 degrees off: one more move",
       "pan",
       {.start = 0.0, .numeric_misses = {0.3}},
       3.0,
       {3.0, 3.0},
       {"numeric sent value 3.000", "numeric  settled", "numeric sent value 3.000", "numeric  settled"},
       3.3,
       3.0,
       0},
      {"a slide exactly 1.5 away: no lead-in, the target itself",
       "slide",
       {.start = 10.0},
       11.5,
       {11.5},
       {"numeric sent value 11.500", "numeric  settled"},
       11.5,
       11.5,
       0},
      {"thousandths",
       "pan",
       {.start = 10.0},
       12.34567,
       {12.346},
       {"numeric sent value 12.346", "numeric  settled"},
       12.346,
       12.346,
       0},
      {"across half a turn: the target in the head's frame",
       "pan",
       {.start = 178.0},
       183.0,
       {183.0},
       {"numeric sent value 183.000", "numeric  settled"},
       183.0,
       183.0,
       0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case traces into a numbered folder of its own, because the rows are compared as a whole
    // and those of an earlier case would be counted too.
    const fs::path folder = tmp / std::to_string(++n);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate(c.sdk, c.axis);
    const auto on = rig_link(folder);
    const std::optional<Json> r = go(*on, unit, c.sdk, c.target);
    ASSERT_TRUE(r);
    EXPECT_EQ(sent(unit), c.values);
    EXPECT_EQ((*r).at("reason"), "target");
    EXPECT_EQ((*r).at("how"), "numeric");
    // Both numbers are checked for presence first, since the next lines dereference them.
    ASSERT_TRUE(number_in(*r, "first") && number_in(*r, "final"));
    EXPECT_NEAR(*number_in(*r, "first"), c.first, 0.002);
    EXPECT_NEAR(*number_in(*r, "final"), c.final, 0.002);
    EXPECT_EQ(unit.count("stop"), c.stops);
    const std::vector<CsvRow> rows = day_rows(folder);
    EXPECT_EQ(trace_lines(rows), c.rows);
    ASSERT_FALSE(rows.empty());
    // The closing row carries "end" in the phase column and the move's outcome in the reason
    // column; trace_lines drops it, so it is checked here.
    EXPECT_EQ(rows.back()[7], "end");
    EXPECT_EQ(rows.back()[12], "target");
  }
}

TEST_F(NumericMove, TheRecordsKeysAndTheLeadInsSpeedAndStop) {
  dev.simulate("pan", {.start = 0.0});
  const std::optional<Json> r = go("pan", 10.0);
  ASSERT_TRUE(r);
  const std::vector<std::string> keys = json_keys(*r);
  // The comparison is between vectors, so the order of the keys counts as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"final", "first", "reason", "how", "seconds"}));
  const std::vector<RecordedCall> joystick = dev.calls("joystick");
  ASSERT_FALSE(joystick.empty());
  // The target lies above the start, so the lead-in drives with a positive speed: 0.15 at the
  // joystick, written to the trace as "+0.150".
  EXPECT_EQ(joystick.front().args, Json::array({{{"pan", 0.15}}}));
  EXPECT_EQ(dev.calls("stop").at(0).args, Json::array({1.0}));
  const std::vector<CsvRow> rows = day_rows();
  // Row 1, the first after the header, is the lead-in's start: column 8 holds the speed, column 10
  // the position, still 0.0.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1][8], "+0.150");
  EXPECT_EQ(rows[1][10], "0.0");
}

TEST_F(NumericMove, ATiltTargetWhoseClampLiesNearNeedsNoLeadInButIsSentWhole) {
  // Taught from level 0 down to -20 and up to 7.5 with a margin of 4.0: the
  // lead-in would stop at 3.5, within 4.0 of where the tilt stands.
  link = link_of(RIG_AXES, {{"tilt", margin_profile(4.0)}}, Json{{"tilt", tilt_ref(0.0, -20.0, 7.5)}});
  link->set_trace_dir(tmp.path());
  dev.simulate("tilt", {.start = 0.0});
  report(*link);
  // The margin comes off both taught ends: -20 + 4 = -16 and 7.5 - 4 = 3.5. A lead-in towards 9
  // would therefore be held at 3.5, and that is already near enough to 0 to be skipped.
  ASSERT_EQ(link->limits_for("tilt", std::nullopt), (std::optional<Limits>{{-16.0, 3.5}}));
  const std::optional<Json> r = go("tilt", 9.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(dev.count("joystick"), 0u);
  // The clamp decides about the lead-in; the value sent stays 9.0 and is not cut to 3.5.
  EXPECT_EQ(sent(dev), (std::vector<double>{9.0}));
  EXPECT_EQ(trace_lines(day_rows()),
            (std::vector<std::string>{"numeric sent value 9.000", "numeric  settled"}));
}

TEST_F(NumericMove, LeadInsThatStallOrRunOutOfTimeStillEndInTheNumericMove) {
  // From 0 to 20 the lead-in has 15 degrees to cover before it is within 5. One axis does not
  // react to the joystick, the other is too slow to get there in 60 s. Both still answer the
  // numeric move, so the result is "target" after a single send.
  const struct {
    const char* what;
    SimAxis axis;
    const char* ended;
    double at_least_s;
  } cases[] = {
      // The joystick never moves it: no progress for more than 4 s.
      {"no progress", {.start = 0.0, .no_start = true}, "no progress", 4.0},
      // It creeps on, but not near enough in 60 s.
      {"budget", {.start = 0.0, .rps = 0.5}, "budget", 60.0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = tmp / std::to_string(++n);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", c.axis);
    const auto on = rig_link(folder);
    const std::optional<Json> r = go(*on, unit, "pan", 20.0);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r).at("reason"), "target");
    EXPECT_EQ(unit.count("numeric_move"), 1u);
    const std::vector<CsvRow> rows = day_rows(folder);
    // At least five rows: the header, the lead-in's start and end, then the numeric move's sending
    // and settling. The fixed indexes below rely on this order.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[2][7] + " " + rows[2][12], std::string("lead-in ") + c.ended);
    // Column 9 is the time in seconds, so the difference between rows 1 and 2 is how long the
    // lead-in lasted.
    EXPECT_GE(std::stod(rows[2][9]) - std::stod(rows[1][9]), c.at_least_s);
    EXPECT_EQ(rows[3][7] + " " + rows[3][11], "numeric sent");
  }
}

TEST_F(NumericMove, TheTimeBudgetIsTheDistanceOverTheRatePlusEightSeconds) {
  // Pan and tilt count 12 degrees a second, the slide 1.2 cm: 90 / 12 + 8 = 15.5, 24 / 12 + 8 = 10
  // and 1.2 / 1.2 + 8 = 9. The sign of the distance does not matter, and a distance of 0 still
  // leaves 8 s.
  const struct {
    const char* sdk;
    double distance;
    double budget;
  } cases[] = {{"pan", 90.0, 15.5}, {"tilt", -24.0, 10.0}, {"slide", 1.2, 9.0}, {"pan", 0.0, 8.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(numeric_budget(c.sdk, c.distance), c.budget) << c.sdk;
  // An axis without a rate is an error, not a default budget.
  EXPECT_THROW(numeric_budget("focus", 1.0), KeyError);
}

TEST_F(NumericMove, AMoveStillUnderWayWhenItsBudgetRunsOutIsStopped) {
  dev.simulate("pan", {.start = 0.0, .numeric_rps = 1.0});
  Mover m = mover("pan");
  // The move is sent by hand and only the wait is tested. Through go(), a target 90 degrees away
  // would start with a lead-in and blur the timing.
  dev.numeric_move("pan", 90.0);
  const double t0 = now();
  EXPECT_EQ(abort_text([&] { numeric_wait(*link, dev, m, 90.0, 0.1, numeric_budget("pan", 90.0), "PAN"); }),
            "PAN did not finish its move in time");
  EXPECT_GE(now() - t0, 15.5);
  // The 2 s on top allow for the wait noticing the end of its budget at a reading, not at the
  // exact moment.
  EXPECT_LT(now() - t0, 15.5 + 2.0);
  EXPECT_EQ(dev.calls("stop").at(0).args, Json::array({1.0}));
}

TEST_F(NumericMove, AnAxisThatNeverMovesIsGivenUpAfterSixSecondsTwice) {
  // For 3 degrees the budget would be 3 / 12 + 8 = 8.25 s, so giving up at 6 s comes first. Unlike
  // a budget that runs out, this neither aborts nor sends a stop; it ends in a record with the
  // reason "numeric off".
  dev.simulate("pan", {.start = 0.0, .numeric_rps = 0.0});
  const std::optional<Json> r = go("pan", 3.0);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r).at("reason"), "numeric off");
  EXPECT_EQ(sent(dev), (std::vector<double>{3.0, 3.0}));
  EXPECT_EQ((*r).at("first"), 0.0);
  EXPECT_EQ((*r).at("final"), 0.0);
  // Each wait: 6 s at the earliest, then the 0.3 s pause.
  EXPECT_GE((*r).at("seconds").get<double>(), 2 * 6.3);
  EXPECT_LT((*r).at("seconds").get<double>(), 2 * 6.3 + 2.0);
  EXPECT_EQ(dev.count("stop"), 0u);
}

TEST_F(NumericMove, ReadingsWithoutAPositionAfterTheFirstMoveEndIt) {
  dev.simulate("pan", {.start = 0.0});
  // The first readings still hold a position, so the move is sent; from 0.3 s on they hold none.
  dev.tune_readings([&](SimReadings& r) { r.no_position_from = now() + 0.3; });
  const std::optional<Json> r = go("pan", 3.0);
  ASSERT_TRUE(r);
  // "seconds" is copied from the result itself, so the comparison covers the other fields and
  // leaves the duration open.
  EXPECT_EQ(*r, (Json{{"final", nullptr},
                      {"first", nullptr},
                      {"reason", "numeric off"},
                      {"how", "numeric"},
                      {"seconds", (*r).at("seconds")}}));
  // Without a position the distance still to go is unknown, so no second move follows.
  EXPECT_EQ(dev.count("numeric_move"), 1u);
  EXPECT_EQ(day_rows().back()[5], "");  // "final" empty in the closing row
  EXPECT_EQ(day_rows().back()[10], "");
  EXPECT_EQ(trace_lines(day_rows()).back(), "numeric  settled");
  // A reading row writes a missing position as "None", while the closing row above leaves its cell
  // empty.
  EXPECT_EQ(day_rows()[2][10], "None");
}

TEST_F(NumericMove, WithoutAnyReadingNothingIsSentAndTheCallerSteers) {
  const std::optional<Json> r = go("pan", 3.0);
  // nullopt differs from a record with null positions: it tells the caller that nothing was tried.
  // No trace file is begun either.
  EXPECT_FALSE(r);
  EXPECT_EQ(dev.count("numeric_move"), 0u);
  EXPECT_EQ(dev.count("joystick"), 0u);
  EXPECT_FALSE(fs::exists(day_file()));
}

TEST_F(NumericMove, AReadingThatVanishesBeforeTheValueIsSentEndsTheMove) {
  // The unit's readings come from a function; from the `drop`-th status call on
  // they hold no position. A first run finds the call that reads the position
  // the value is sent from: the last one before the move goes out.
  const auto attempt = [&](std::optional<int> drop, int* last_before_send) {
    ScriptedUnitDevice unit(sim.clock());
    int calls = 0;
    // Calls are counted from 1, and the count is noted until the first numeric_move appears among
    // the unit's calls. With `drop` at n, calls 1 to n - 1 hold pan 0.0 and call n is the first
    // without it.
    unit.readings_from([&, drop, last_before_send](double) {
      ++calls;
      if (last_before_send && unit.count("numeric_move") == 0) *last_before_send = calls;
      daderuvid::DeviceStatus s;
      s.at = sim.clock()->wall();
      if (!drop || calls < *drop) s.pose.pan_deg = 0.0;
      return s;
    });
    const auto on = rig_link(fs::path());
    return go(*on, unit, "pan", 3.0);
  };
  int last_before_send = 0;
  // The readings never change: the wait gives up, and the move is tried twice.
  EXPECT_TRUE(attempt(std::nullopt, &last_before_send));
  // More than two calls show that positions were read before that last one. Dropping the very
  // first would be the case without any reading, which returns nullopt instead of aborting.
  ASSERT_GT(last_before_send, 2);
  EXPECT_EQ(abort_text([&] { attempt(last_before_send, nullptr); }), "PAN: no position reading");
}

TEST_F(NumericMove, StopDuringAWaitStopsTheUnitAndEndsTheMove) {
  dev.simulate("pan", {.start = 0.0, .numeric_rps = 1.0});
  const double stop_at = now() + 2.0;
  // `done` lets the hook call stop_all once, and it is set before the call, so an advance of the
  // clock from within could not call it again.
  sim.clock()->on_advance([&, done = false](double t) mutable {
    if (!done && t >= stop_at) {
      done = true;
      link->stop_all();
    }
  });
  // 5 degrees needs no lead-in, so two seconds in, the stop falls into the wait of the numeric
  // move.
  EXPECT_EQ(abort_text([&] { go("pan", 5.0); }), "stopped");
  // The hook refers to locals of this test and is removed before they go out of scope.
  sim.clock()->on_advance({});
  EXPECT_EQ(dev.calls("stop").at(0).args, Json::array({1.0}));
  EXPECT_FALSE(fs::exists(day_file())) << "a move that failed writes no trace";
}

TEST_F(NumericMove, StopDuringALeadInStopsTheJoystickFirst) {
  dev.simulate("pan", {.start = 0.0});
  // The stop is already set when the move begins, and 30 degrees needs a lead-in. The abort
  // therefore comes before any numeric value is sent.
  link->stop_all();
  EXPECT_EQ(abort_text([&] { go("pan", 30.0); }), "stopped");
  EXPECT_EQ(dev.count("numeric_move"), 0u);
  EXPECT_EQ(dev.calls("stop").at(0).args, Json::array({1.0}));
}

TEST_F(NumericMove, AnEmptyTraceFolderWritesNoTrace) {
  link->set_trace_dir(fs::path());
  dev.simulate("pan", {.start = 0.0});
  ASSERT_TRUE(go("pan", 3.0));
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  // An empty folder joined with the file's name would be a path in the working directory, so that
  // place is checked as well.
  EXPECT_FALSE(fs::exists(day_file().filename()));
}

TEST_F(NumericMove, SendingRoundsToThousandths) {
  // What counts is the exact value of the double, not the decimal as written: 1.0005 is stored
  // just below the half and gives 1.0, 2.0005 just above it and gives 2.001. Since -0.0 equals
  // 0.0, the second case does not check the sign.
  const struct {
    double value;
    double sent;
  } cases[] = {{12.34567, 12.346}, {-0.0004, -0.0},     {183.2505, 183.25},
               {1.0005, 1.0},      {-12.3455, -12.345}, {2.0005, 2.001}};
  for (const auto& c : cases) {
    ScriptedUnitDevice unit(sim.clock());
    send_numeric(unit, "tilt", c.value);
    EXPECT_EQ(unit.calls("numeric_move").at(0).args, Json::array({"tilt", c.sent})) << c.value;
  }
}

}  // namespace
}  // namespace pivotta::testing

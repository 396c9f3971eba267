// Precision Tuning on a real link and the scripted unit: the room made before
// a burst, the slider's end search and its retries, the TILT plan, a sweep in
// which nothing starts, a refused landing, the return for a start outside the
// window, STOP in every phase and taught limits that leave no room.

#include "app/jobs/tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "app/core/constants.h"
#include "app/core/csv.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> PAN_HEAD{{"pan", "HEAD"}};

// Reads a run back from the calls recorded on the bridge and presses STOP from the simulated
// clock. The calls gather over a whole test, so one with several cases has to clear the bridge or
// count from a known point.
class TuneJob : public JobsTest {
 protected:
  // The progress texts sent so far.
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const BridgeCall& call : bridge.calls("tune_step")) out.push_back(call.args[1].get<std::string>());
    return out;
  }
  std::size_t steps_with(std::string_view prefix) const {
    const auto texts = steps();
    return std::count_if(texts.begin(), texts.end(),
                         [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  }
  // The one tuning trace in `folder`, header first.
  static std::vector<CsvRow> trace_rows(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    // No file or several give an empty list, so a caller must check the row count before it
    // indexes, and a test with several runs needs a folder for each.
    if (files.size() != 1) return {};
    return read_csv(files[0]);
  }
  // STOP once a progress text that begins with `prefix` has been sent.
  void stop_at_step(UnitLink& link, std::string prefix) {
    // The callback stays on the clock and holds the link by reference, so it has to be replaced
    // with an empty one before that link is gone. done lets STOP be pressed once, though the text
    // stays recorded and would match again at each later advance.
    sim.clock()->on_advance([this, &link, prefix = std::move(prefix), done = false](double) mutable {
      if (!done && steps_with(prefix) > 0) {
        done = true;
        link.stop_all();
      }
    });
  }
};

// ---------------------------------------------------------------- making room

TEST_F(TuneJob, MakingRoomMovesOnlyWhenTheBurstWouldReachTheEdge) {
  // eps 0.08; the burst's run is chosen so that it needs `need`.
  const struct {
    const char* what;
    double at;
    double sign;
    // The way the burst needs in its direction, margins included. From 10.0 upwards a need of 3.0
    // ends at 13.0, inside 20.0; from 19.0 it would end at 22.0, so the axis first goes back by
    // 2.0.
    double need;
    Limits limits;
    // The first speed sent tells the two ways of moving apart: MID_SPEED is the short drive,
    // FAST_SPEED the closed-loop move. The last case lies on the border: from 3.0 down to -0.08 +
    // 0.08 is exactly 3.0 and still a short drive.
    double first_speed;  // 0: nothing is moved
    double drive_s;      // a short drive's whole length; 0: not checked (the edge ends it)
  } cases[] = {
      {"room enough", 10.0, 1.0, 3.0, {0.0, 20.0}, 0.0, 0.0},
      {"a short drive back", 19.0, 1.0, 3.0, {0.0, 20.0}, -MID_SPEED, 0.9 + 2.0 / 1.02 + 0.3},
      {"too small: a closed-loop move to the far end", 19.0, 1.0, 19.9, {0.0, 20.0}, -FAST_SPEED, 0.0},
      {"too small, downwards: a short drive up", 19.0, -1.0, 19.9, {0.0, 20.0}, MID_SPEED, 0.0},
      {"a shift of exactly 3.0 is a short drive", 3.0, 1.0, 19.9, {-0.08, 10.0}, -MID_SPEED, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = c.at});
    const auto link = link_of(PAN_HEAD);
    const std::size_t steps_before = steps().size();
    detail::Tuning t(*link, unit, "pan", "PAN", {});
    t.mover().limits = c.limits;
    const Model& model = t.model();
    // Solves need = 1.3 * (rate * (run - latency) + coast) + 2 * 0.08 for the run time, with the
    // model's own figures. For a need of 3.0 the burst itself covers (3.0 - 0.16) / 1.3, about
    // 2.18, its coasting included.
    const double run =
        model.latency + ((c.need - 2.0 * 0.08) / 1.3 - model.coast(0.1, c.sign)) / model.rate(0.1);
    t.make_room(c.sign, 0.1, run);

    const std::vector<double> sent = speeds(unit, "pan");
    if (c.first_speed == 0.0) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(steps().size(), steps_before) << "nothing reported";
      continue;
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), c.first_speed);
    EXPECT_EQ(steps().back(), "making room for the next test move");
    if (c.first_speed == -FAST_SPEED) {
      EXPECT_LT(std::fabs(unit.position("pan") - 0.08), 1.0) << "at the far end";
    }
    // The drive of 0.9 + 2.0 / 1.02 + 0.3 lasts about 3.16 s, which is 31.6 commands; the
    // tolerance of 1.0 admits 31 or 32.
    if (c.drive_s > 0.0) {
      // One joystick command per 0.1 s of the drive, all at one speed.
      EXPECT_NEAR(static_cast<double>(sent.size()), c.drive_s / CADENCE, 1.0);
      EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [&](double s) { return s == c.first_speed; }));
    }
  }
}

TEST_F(TuneJob, AMoverWithoutLimitsOrWithAnOpenSideIsNeverMoved) {
  // No limits, an infinite upper side, and a lower side that is not a number. In the last case
  // 19.9 stands 0.1 below a real limit and the burst runs towards it, yet without two finite sides
  // no move is made.
  for (const std::optional<Limits> limits : {std::optional<Limits>(), std::optional<Limits>(Limits{0.0, INF}),
                                             std::optional<Limits>(Limits{NaN, 20.0})}) {
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 19.9});
    const auto link = link_of(PAN_HEAD);
    detail::Tuning t(*link, unit, "pan", "TURN", {});
    t.mover().limits = limits;
    t.make_room(1.0, 0.6, 3.0);
    EXPECT_EQ(unit.count("joystick"), 0u);
  }
}

// ---------------------------------------------------------------- the slider's ends

TEST_F(TuneJob, ASliderAgainstItsHighEndTriesOnceMoreThenTakesThatEnd) {
  // The slider stands against its upper stop, so a drive that way cannot start. After one pause of
  // 1.0 s and a second attempt its position is taken as that end, and the lower end is still found
  // by driving.
  dev.simulate("slide", {.start = 20.0, .rps = 2.2, .ends = std::make_pair(0.0, 20.0)});
  const auto link = link_of(SLIDER_AXES);
  detail::Tuning t(*link, dev, "slide", "SLIDE", {});
  t.set_up();
  t.find_ends();

  ASSERT_TRUE(t.profile().ends);
  EXPECT_NEAR(t.profile().ends->first, 0.0, 0.02);
  EXPECT_NEAR(t.profile().ends->second, 20.0, 0.02);
  EXPECT_EQ(t.window(), (Limits{t.profile().ends->first + END_MARGIN, t.profile().ends->second - END_MARGIN}));
  EXPECT_EQ(t.model().ends, (std::vector<double>{t.profile().ends->first, t.profile().ends->second}));
  EXPECT_EQ(steps(), (std::vector<std::string>{"finding the ends of the slider travel (slowly)",
                                               "the slider did not start -- trying once more",
                                               "moving to the middle of the travel"}));
  const auto pauses = sim.clock()->sleeps();
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 1.0), 1) << "one pause before the second attempt";
  EXPECT_NEAR(dev.position("slide"), 10.0, 1.0) << "moved to the middle";
}

// The travel has to be more than 2: 1.5 and exactly 2.0 are dropped, 2.5 is kept. After a drop the
// window is again the start plus and minus 3, so 11.0 gives 8.0 to 14.0, and the model holds no
// ends.
TEST_F(TuneJob, EndsTwoOrLessApartAreDropped) {
  const struct {
    double low, high;
    bool kept;
  } cases[] = {{10.0, 11.5, false}, {10.0, 12.0, false}, {10.0, 12.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.high - c.low);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("slide", {.start = 11.0, .rps = 2.2, .ends = std::make_pair(c.low, c.high)});
    const auto link = link_of(SLIDER_AXES);
    detail::Tuning t(*link, unit, "slide", "SLIDE", {});
    t.set_up();
    t.find_ends();
    EXPECT_EQ(t.profile().ends.has_value(), c.kept);
    if (!c.kept) {
      EXPECT_EQ(t.window(), (Limits{8.0, 14.0})) << "the window of the start";
      EXPECT_FALSE(t.model().ends);
    }
  }
}

TEST_F(TuneJob, NoEndSearchWhenTheOptionIsOffOrTheAxisIsNoSlide) {
  dev.simulate("slide", {.start = 11.0, .rps = 2.2, .ends = std::make_pair(0.0, 20.0)});
  const auto link = link_of(SLIDER_AXES);
  detail::Tuning t(*link, dev, "slide", "SLIDE", {.slider_ends = false});
  t.set_up();
  t.find_ends();
  EXPECT_EQ(dev.count("joystick"), 0u);
  EXPECT_EQ(t.window(), (Limits{8.0, 14.0}));
}

// ---------------------------------------------------------------- phases

TEST_F(TuneJob, ASweepInWhichNothingStartsKeepsTheNominalModel) {
  dev.simulate("slide", {.start = 10.0, .rps = 2.2, .no_start = true});
  const auto link = link_of(SLIDER_AXES);
  detail::Tuning t(*link, dev, "slide", "SLIDE", {.slider_ends = false});
  t.set_up();
  // Not fenced: a drive to make room would itself find that the axis does not start.
  t.sweep();
  // The profile records that nothing was measured, while the model keeps its nominal latency, one
  // of the figures that make_room() works from.
  EXPECT_FALSE(t.profile().latency);
  EXPECT_TRUE(t.profile().rates.empty());
  EXPECT_EQ(t.model().latency, LATENCY);
  EXPECT_FALSE(t.model().tuned);
  EXPECT_EQ(t.profile().to_json()["latency"], nullptr);
  // Each of the nine speeds is still tried and reported after those before it failed to start.
  EXPECT_EQ(steps_with("measuring speeds: "), 9u);
}

TEST_F(TuneJob, ALandingTheMoverRefusesReportsNoneAndAddsNothing) {
  dev.simulate("pan", {.start = 0.0});
  const auto link = link_of(PAN_HEAD);
  detail::Tuning t(*link, dev, "pan", "PAN", {.pan_range = 20.0});
  t.set_up();
  t.fence();
  // A guard narrower than the window: the tests at +8 and +18 lie outside it.
  t.mover().limits = Limits{-20.0, 5.0};
  t.landings();
  const auto texts = steps();
  // The six tests are the last texts sent. Without this check, going back six from the end of a
  // shorter list would be undefined.
  ASSERT_GE(texts.size(), 6u);
  const std::vector<std::string> tests(texts.end() - 6, texts.end());
  for (const std::size_t refused : {1u, 2u, 3u}) {
    EXPECT_EQ(tests[refused].substr(tests[refused].find(':')), ": None °") << tests[refused];
  }
  for (const std::size_t landed : {0u, 4u, 5u}) EXPECT_EQ(tests[landed].find("None"), std::string::npos);
  ASSERT_TRUE(t.profile().landing);
  EXPECT_EQ(t.profile().landing->step, 10.0);
  EXPECT_GT(t.profile().landing->step_s, 0.0);
}

TEST_F(TuneJob, AStartOutsideTheFinalWindowReturnsToWhereTheLandingTestsBegan) {
  dev.simulate("slide", {.start = 19.8, .rps = 2.2, .ends = std::make_pair(0.0, 20.0)});
  const auto link = link_of(SLIDER_AXES);
  detail::Tuning t(*link, dev, "slide", "SLIDE", {});
  t.set_up();
  t.find_ends();
  t.fence();
  ASSERT_TRUE(t.window());
  EXPECT_FALSE(within(t.start(), *t.window()));
  // Taken after the end search has left the slider near the middle of its travel. The start at
  // 19.8 lies outside the window, so finish() has to come back to this place and not to the start.
  const double before = dev.position("slide");
  t.landings();
  const Json r = t.finish();
  EXPECT_EQ(steps().back(), "returning to the start position");
  EXPECT_NEAR(dev.position("slide"), before, 0.3);
  EXPECT_TRUE(check_profile(r).empty()) << r.dump();
}

TEST_F(TuneJob, ATiltTuningSweepsSevenSpeedsAndLandsInStepsOfFiveAtMost) {
  // A pan device used as a tilt, and a tilt head whose taught limits leave
  // -5.8 .. 5.8: the step shrinks to fit the narrower window.
  const struct {
    const char* what;
    const char* sdk;
    std::optional<Json> taught;
    // The step is the window's width over 3.4, but at most 5.0. Taught limits of 10 to each side
    // less a margin of 4.2 leave 11.6, so about 3.41; the pan device's window of 20 would give
    // 5.88 and is held to 5.0.
    double step;
  } cases[] = {{"a pan device as TILT", "pan", std::nullopt, 5.0},
               {"a taught tilt head", "tilt", Json{{"tilt", tilt_ref(0.0, -10.0, 10.0)}}, 11.6 / 3.4}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The text counts below are for one run, so the texts of the case before must go first.
    bridge.clear();
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate(c.sdk, {.start = 0.0});
    const auto link = link_of({{c.sdk, "HEAD"}}, {{c.sdk, margin_profile(4.2)}}, c.taught);
    report(*link, unit);
    const fs::path folder = tmp / std::to_string(++n);
    const Json r = job_tune(*link, unit, c.sdk, "TILT", {.trace_dir = folder});

    EXPECT_TRUE(check_profile(r).empty()) << r.dump();
    EXPECT_EQ(steps_with("measuring speeds: "), 7u);
    EXPECT_EQ(steps_with("measuring speeds: 20.0%"), 1u) << "the last";
    ASSERT_TRUE(r.contains("step")) << r.dump();
    EXPECT_NEAR(r.at("step").get<double>(), r3(c.step), 1e-9);
    const auto rows = trace_rows(folder);
    ASSERT_GT(rows.size(), 1u);
    // Gathers the speed column past the header; repeats fall together, which leaves the three
    // carry-on speeds of a TILT tuning.
    std::set<std::string> burst_speeds;
    for (std::size_t i = 1; i < rows.size(); ++i) burst_speeds.insert(rows[i][1]);
    EXPECT_EQ(burst_speeds, (std::set<std::string>{"0.02", "0.1", "0.2"}));
    EXPECT_EQ(rows[0], (CsvRow{"burst", "speed", "dir", "phase", "t_s", "pos", "reason", "start_s"}));
  }
}

// A margin of 4.2 on both sides turns -6.0 to 2.0 into -1.8 to -2.2, a low above its high, so no
// window is left. The job must end before the first joystick command.
TEST_F(TuneJob, TaughtLimitsThatLeaveNoRoomAreRefusedBeforeAnythingMoves) {
  dev.simulate("tilt", {.start = 0.0});
  const auto link = link_of(TILT_HEAD_AXES, {{"tilt", margin_profile(4.2)}}, Json{{"tilt", tilt_ref(0.0, -6.0, 2.0)}},
                            {{"tilt", "TILT"}});
  report(*link, dev);
  EXPECT_EQ(abort_text([&] { job_tune(*link, dev, "tilt", "TILT"); }),
            "TILT: the taught tilt limits leave no room to tune -- SET LIMITS again");
  EXPECT_EQ(dev.count("joystick"), 0u);
}

TEST_F(TuneJob, WithoutAPositionReadingTheJobEndsBeforeMoving) {
  const auto link = link_of(PAN_HEAD, Json::object(), std::nullopt, {{"pan", "TURN"}});
  EXPECT_EQ(abort_text([&] { job_tune(*link, dev, "pan", "TURN"); }), "TURN: no position reading");
  EXPECT_EQ(dev.count("joystick"), 0u);
}

TEST_F(TuneJob, APositionThatCannotBeReadLaterEndsTheJobBeforeAMoveToIt) {
  dev.simulate("slide", {.start = 10.0, .rps = 2.2});
  const auto link = link_of(SLIDER_AXES);
  detail::Tuning t(*link, dev, "slide", "SLIDE", {.slider_ends = false});
  t.set_up();
  t.fence();
  // Readings stop from this moment, after set_up() has had its start position. The clock then runs
  // on for a second, and the commands are counted just before landings(), so that the comparison
  // covers that phase alone.
  dev.tune_readings([&](SimReadings& r) { r.no_position_from = now(); });
  sim.run(1.0);
  const std::size_t sent = dev.count("joystick");
  EXPECT_EQ(abort_text([&] { t.landings(); }), "SLIDE: no position reading");
  EXPECT_EQ(dev.count("joystick"), sent) << "nothing moved";
}

// ---------------------------------------------------------------- a whole run and STOP

TEST_F(TuneJob, AWholeSliderRunFindsItsEndsRatesCarryOnsAndLandings) {
  dev.simulate("slide", {.start = 16.0, .rps = 2.2, .ends = std::make_pair(0.5, 19.5)});
  const auto link = link_of(SLIDER_AXES, Json::object(), std::nullopt, {{"slide", "SLIDE"}});
  link->set_connected({{"firmware", "2.1.7"}}, SLIDER_AXES, false, false);
  const Json r = job_tune(*link, dev, "slide", "SLIDE", {.trace_dir = tmp.path()});

  EXPECT_TRUE(check_profile(r).empty()) << r.dump();
  EXPECT_EQ(r.at("firmware"), "2.1.7");
  EXPECT_EQ(r.at("ends"), Json::array({0.5, 19.5}));
  // The scripted unit reads only every 0.4 to 0.7 s: not every speed gives
  // enough readings to fit, but every rate that is fitted is right.
  ASSERT_GE(r.at("rates").size(), 3u) << r.dump();
  // The unit is simulated with 2.2 at full speed, so speed 0.1 should give 0.22, within a tenth of
  // that. Below 0.02 the fitted rate is not compared.
  for (const Json& pair : r.at("rates")) {
    const double speed = pair[0].get<double>();
    if (speed >= 0.02) {
      EXPECT_NEAR(pair[1].get<double>(), 2.2 * speed, 0.1 * 2.2 * speed) << pair.dump();
    }
  }
  EXPECT_TRUE(r.at("latency").is_number());
  EXPECT_EQ(r.at("coasts").size(), 4u) << r.dump();
  EXPECT_TRUE(r.contains("err_max")) << r.dump();
  EXPECT_NEAR(dev.position("slide"), 16.0, 0.3) << "back at the start";
  const auto texts = steps();
  const std::vector<std::string> phases{"finding the ends of the slider travel (slowly)",
                                        "moving to the middle of the travel",
                                        "measuring speeds",
                                        "measuring how far each speed carries on after a stop",
                                        "measuring how precisely it lands on positions",
                                        "returning to the start position"};
  // Whole texts are compared, so detail lines such as the one for each speed, or a move to make
  // room, fall out. A phase reported twice or out of order would show in this list.
  std::vector<std::string> seen;
  for (const std::string& text : texts) {
    if (std::find(phases.begin(), phases.end(), text) != phases.end()) seen.push_back(text);
  }
  EXPECT_EQ(seen, phases) << "each phase once, in order";
  // The trace holds the carry-on bursts, numbered from 1.
  const auto rows = trace_rows(tmp.path());
  ASSERT_GT(rows.size(), 12u);
  EXPECT_EQ(rows[1][0], "01_0.02_+");
  EXPECT_EQ(rows[1][3], "cmd");
}

TEST_F(TuneJob, StopEndsEveryPhaseWithoutARecord) {
  const struct {
    const char* phase;
    // On for the first case alone; the others skip the end search and so work in the window of the
    // start, 13.0 to 19.0.
    bool slider_ends;
    const char* next;  // the text of the phase after it, never reached
  } cases[] = {{"finding the ends", true, "measuring speeds"},
               {"measuring speeds", false, "measuring how far"},
               {"measuring how far", false, "measuring how precisely"},
               // the window of the start: the bursts come to need room
               {"making room", false, "measuring how precisely"},
               {"measuring how precisely", false, "returning"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    bridge.clear();
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("slide", {.start = 16.0, .rps = 2.2, .ends = std::make_pair(0.5, 19.5)});
    const auto link = link_of(SLIDER_AXES, Json::object(), std::nullopt, {{"slide", "SLIDE"}});
    stop_at_step(*link, c.phase);
    // The job ends by its abort, so no record is returned. A text of the next phase would mean
    // that STOP had not taken hold in this one.
    EXPECT_EQ(abort_text([&] { job_tune(*link, unit, "slide", "SLIDE", {.slider_ends = c.slider_ends}); }),
              "stopped");
    EXPECT_GE(steps_with(c.phase), 1u);
    EXPECT_EQ(steps_with(c.next), 0u);
    // Takes the callback off before this round's link, which it refers to, goes out of scope.
    sim.clock()->on_advance({});
  }

  // The return: the axis left elsewhere by the measuring phases.
  dev.simulate("slide", {.start = 16.0, .rps = 2.2});
  const auto link = link_of(SLIDER_AXES);
  detail::Tuning t(*link, dev, "slide", "SLIDE", {.slider_ends = false});
  t.set_up();
  t.fence();
  // Moves away from the start at 16.0 but stays inside its window of 13.0 to 19.0, so that
  // finish() has a way to go back and STOP can fall within it.
  t.mover().go_to(13.5);
  t.landings();
  stop_at_step(*link, "returning");
  EXPECT_EQ(abort_text([&] { t.finish(); }), "stopped");
  sim.clock()->on_advance({});
}

}  // namespace
}  // namespace pivotta::testing

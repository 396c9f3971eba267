// The goto and step jobs on a real link and the scripted unit: the side of the
// last approach, the first tier, what is taken off the aim, the refusals, the
// trace, what a landing teaches, and the step's holds, numeric frames, steered
// moves and nudges.

#include "app/jobs/goto_jobs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/helpers.h"
#include "app/jobs/move_limits.h"
#include "tests/app/jobs/jobs_fixture.h"
#include "tests/support/app/json_keys.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

// The keys of a steered goto's answer. The tests compare them as a vector, so a key added, dropped
// or moved fails them. A rig's numeric goto answers with a shorter list of its own.
const std::vector<std::string> GOTO_KEYS{"target", "final",   "first",  "first_speed", "error",
                                         "reason", "retried", "nudged", "seconds",     "lean"};

class GotoJob : public JobsTest {};

TEST_F(GotoJob, APreciseMoveLandsOnTheTargetAndTheLinkNotesIt) {
  const auto link = link_of(HEAD_AXES);
  dev.simulate("pan", {.start = 0.0});
  const Json r = job_goto(*link, dev, "pan", 30.0, true);
  EXPECT_EQ(json_keys(r), GOTO_KEYS);
  EXPECT_EQ(r.at("target"), 30.0);
  ASSERT_TRUE(r.at("final").is_number());
  EXPECT_NEAR(r.at("final").get<double>(), 30.0, PRECISE_ACCEPT);
  // The error is the final position less the target, rounded by r3, so an axis that stops short of
  // a rising move answers with a negative one.
  EXPECT_EQ(r.at("error"), r3(r.at("final").get<double>() - 30.0));
  EXPECT_EQ(r.at("lean"), 0.0);
  // The link must hold exactly one landing, the same rounded figure as in the answer, hence the
  // comparison without a tolerance.
  EXPECT_EQ(link->landings("pan"), (std::vector<double>{r.at("error").get<double>()}));
}

// Records no tuning can write once sent a precise go-to astray for good (a bias
// of a million degrees turned the axis until STOP; a rate of 1e-300 crept, one
// of 1e300 ended 104 degrees off; reversed ends refused every move). The link
// now sets them aside, the axis runs on its nominal figures, and the go-to
// lands. A STOP two virtual minutes on ends a go-to that would never end.
TEST_F(GotoJob, ARecordNoTuningCanWriteIsSetAsideAndTheGotoLands) {
  const struct {
    const char* what;
    const char* sdk;
    Json record;
    double start;
    double target;
  } cases[] = {
      {"a bias of a million degrees", "pan", Json{{"bias", 1e6}}, 0.0, 30.0},
      {"a rate of 1e-300", "pan", Json{{"rates", Json::array({Json::array({1, 1e-300})})}}, 0.0, 30.0},
      {"a rate of 1e300", "pan", Json{{"rates", Json::array({Json::array({0.01, 1e300})})}}, 0.0, 30.0},
      {"reversed ends", "slide", slider_profile(35.4, -20.4), 10.0, 12.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate(c.sdk, {.start = c.start, .rps = std::string(c.sdk) == "slide" ? 2.2 : 17.0});
    const auto link = link_of({{c.sdk, "HEAD"}}, {{c.sdk, c.record}});
    // Both checks make sure that the record was set aside. Without them a landing could come from
    // a link that still used the figures.
    EXPECT_FALSE(link->model_for(c.sdk)->tuned);
    EXPECT_NE(link->model_for(c.sdk)->record_problem().find("is set aside"), std::string::npos);
    // Counted from now, since the cases share one virtual clock that runs on from case to case.
    const double stop_at = now() + 120.0;
    // The flag lives in the hook's own mutable capture, so STOP is sent once however often the
    // clock advances after stop_at. The link and stop_at are held by reference.
    sim.clock()->on_advance([&, stopped = false](double t) mutable {
      if (!stopped && t >= stop_at) {
        stopped = true;
        link->stop_all();
      }
    });
    Json r;
    EXPECT_EQ(abort_text([&] { r = job_goto(*link, unit, c.sdk, c.target, true); }), "(no abort)");
    // The hook refers to this pass's link and stop_at, so it has to be gone before the pass ends
    // and they are destroyed.
    sim.clock()->on_advance({});
    // A job that aborted leaves r null, and the lookup then finds no number. The case is reported
    // and skipped, so that the remaining records are still tried.
    if (!r["final"].is_number()) {
      ADD_FAILURE() << "no landing: " << r.dump();
      continue;
    }
    EXPECT_NEAR(r["final"].get<double>(), c.target, PRECISE_ACCEPT) << r.dump();
  }
}

// The side is the sign of the target less the position. Standing at 60 with the target 50 gives -1
// and an error of 60 - 50 = 10, standing at 0 gives 1 and -50. Without a reading there is nothing
// to compare, so the side falls back to 1 and the error stays empty.
TEST_F(GotoJob, ApproachZeroTakesTheWayOfTravelAndWithoutAReadingComesFromBelow) {
  // A slider tuned to -20 .. 35 refuses 50 before anything moves, after writing
  // its trace, whose "side" column shows the approach.
  const struct {
    const char* what;
    std::optional<double> at;
    const char* side;
    const char* error;  // the refusal's final (where the slider stands) less the target
  } cases[] = {{"no reading", std::nullopt, "1", ""},
               {"standing above", 60.0, "-1", "10.0"},
               {"standing below", 0.0, "1", "-50.0"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    if (c.at) unit.simulate("slide", {.start = *c.at});
    const auto link = link_of(SLIDER_AXES, {{"slide", slider_profile(-20.4, 35.4)}});
    // A folder for each case: the trace's file is named after the day, so cases sharing a folder
    // would add to one file and the count of two rows would fail.
    const fs::path folder = tmp / std::to_string(++n);
    link->set_trace_dir(folder);
    EXPECT_EQ(
        abort_text([&] { job_goto(*link, unit, "slide", 50.0, true, {.approach = 0.0}); }),
        "SLIDE: 50.00cm is outside its safe travel (-20.00 to 35.00) -- a taught tilt limit or a slider end");
    EXPECT_EQ(unit.count("joystick"), 0u);
    const auto rows = day_rows(folder);
    ASSERT_EQ(rows.size(), 2u);  // the header and the closing row
    // Columns are read by position: 3 is the aim, 4 the side, 6 the error and 12 the reason. A
    // column put in before them shifts these indexes.
    EXPECT_EQ(rows[1][3], "50.0") << "a target outside the limits keeps its aim";
    EXPECT_EQ(rows[1][4], c.side);
    EXPECT_EQ(rows[1][6], c.error);
    EXPECT_EQ(rows[1][12], "outside the safe travel");
  }
}

// The top speed needs both a fast move and a coast record at 0.4. A precise move starts at
// FAST_SPEED even with that record, and a fast one without it does the same. Just the first speed
// sent is compared, since later ones belong to the slowing down.
TEST_F(GotoJob, AFastMoveStartsAtTheTopSpeedWhereTheTuningMeasuredIt) {
  const Json with_top = {{"coasts", Json::array({Json::array({0.2, 1.0}), Json::array({0.4, 2.5})})}};
  const Json without = {{"coasts", Json::array({Json::array({0.2, 1.0})})}};
  const struct {
    const char* what;
    Json profile;
    bool precise;
    double first_tier;
  } cases[] = {
      {"fast, measured at 0.4", with_top, false, FAST_TOP},
      {"fast, not measured there", without, false, FAST_SPEED},
      {"precise", with_top, true, FAST_SPEED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 0.0});
    const auto link = link_of(HEAD_AXES, {{"pan", c.profile}});
    job_goto(*link, unit, "pan", 60.0, c.precise);
    const std::vector<double> sent = speeds(unit, "pan");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), c.first_tier);
  }
}

// From below, the aim is the target less bias and lean: 30 - 0.2 - 0.15 = 29.65. Once a run-on is
// known for that side at the creep speed, neither is taken off and the aim stays 30. Taking them
// off as well would correct the same miss twice.
TEST_F(GotoJob, RunOnLearnedAtTheCreepSpeedTakesNeitherBiasNorLeanOffTheAim) {
  const struct {
    const char* what;
    bool learned;
    const char* aim;
    double lean;
  } cases[] = {{"learned", true, "30.0", 0.0}, {"not learned", false, "29.65", 0.15}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 0.0});
    const auto link = link_of(HEAD_AXES, {{"pan", {{"bias_pos", 0.2}, {"bias_neg", -0.2}}}});
    const fs::path folder = tmp / std::to_string(++n);
    link->set_trace_dir(folder);
    const ModelRef model = link->model_for("pan");
    // 30 % of the landing's miss of 0.5 becomes the lean, so 0.15, kept under side 1.
    link->learn_landing("pan", 1.0, 0.5, *model);  // a lean of 0.15 from below
    // 0.02 is the pan's creep speed. The run-on has to be recorded for that speed and for side 1,
    // the side this move lands from, to take the place of bias and lean.
    if (c.learned) model->set_extra(1.0, {{0.02, 0.4}});
    const Json r = job_goto(*link, unit, "pan", 30.0, true);
    EXPECT_EQ(r.at("lean"), c.lean);
    const auto rows = day_rows(folder);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1][3], c.aim);
    if (c.learned) {
      EXPECT_EQ(link->leans("pan"), (std::map<int, double>{{1, 0.15}})) << "the landing taught no lean";
    }
  }
}

TEST_F(GotoJob, AnAimPastTheLimitOfATargetInsideIsClampedToTheLimit) {
  const auto link =
      link_of(SLIDER_AXES, {{"slide", {{"ends", {-20.4, 35.4}}, {"bias_pos", -0.5}, {"bias_neg", 0.5}}}});
  link->set_trace_dir(tmp.path());
  dev.simulate("slide", {.start = 30.0, .rps = 2.2});
  job_goto(*link, dev, "slide", 34.9, true);
  const auto rows = day_rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1][2], "34.9");
  EXPECT_EQ(rows[1][3], "35.0");
}

// The target is the limit itself, 0.4 inside the tuned end of 35.4, so it is still allowed. The
// move ends with the reason "limit", and its error goes into the landings but not into the leans.
TEST_F(GotoJob, ALandingAtTheLimitIsNotedButTeachesNoLean) {
  const auto link = link_of(SLIDER_AXES, {{"slide", slider_profile(-20.4, 35.4)}});
  dev.simulate("slide", {.start = 30.0, .rps = 2.2});
  const Json r = job_goto(*link, dev, "slide", 35.0, true);
  ASSERT_EQ(r.at("reason"), "limit");
  ASSERT_TRUE(r.at("error").is_number());
  EXPECT_EQ(link->landings("slide"), (std::vector<double>{r.at("error").get<double>()}));
  EXPECT_TRUE(link->leans("slide").empty());
}

// The bound is the larger of 1.0 and three times err_max. With 0.3 that is 1.0, since 0.9 is less,
// and with 0.5 it is 1.5. A miss between 1.0 and 1.5 is therefore dropped in the first case and
// learned in the second.
TEST_F(GotoJob, AFirstLandingIsLearnedOnlyWithinThreeTunedErrorsOrOneUnit) {
  // The head overshoots every stop: its first landing misses by more than 1.0
  // and less than 1.5, too far for a carry-on (the link notes a push instead),
  // and no re-approach teaches run-on after it.
  const struct {
    double err_max;
    bool learns;
  } cases[] = {{0.3, false}, {0.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err_max);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 0.0, .overshoot = 1.2});
    const auto link = link_of(HEAD_AXES, {{"pan", {{"err_max", c.err_max}}}});
    const Json r = job_goto(*link, unit, "pan", 30.0, true, {.reapproach = false});
    ASSERT_TRUE(r.at("first").is_number());
    const double e = r.at("first").get<double>() - 30.0;
    // These two bounds keep the miss between the two cases' limits. Outside them both cases would
    // answer alike and the test would show nothing.
    ASSERT_GT(std::fabs(e), 1.0);
    ASSERT_LE(std::fabs(e), 1.5);
    ASSERT_EQ(r.at("first_speed"), sdk_axis("pan").creep);
    // A run-on learned at the creep speed would take the lean's place, so its absence is checked
    // before the leans are.
    ASSERT_FALSE(link->carry_extras("pan")[1].contains(0.02)) << "no run-on learned at the creep speed";
    EXPECT_EQ(link->leans("pan").contains(1), c.learns);
    if (c.learns) {
      EXPECT_NEAR(link->leans("pan")[1], 0.3 * e, 1e-9) << "30 % of the first landing's miss";
    }
  }
}

// The head places the axis itself, so no joystick speed is sent. The answer carries "how" and
// lacks the steering keys such as "nudged" and "retried", and neither landings nor leans are
// touched.
TEST_F(GotoJob, ALinkedRigsNumericMoveAnswersWithLeanZeroAndTeachesNothing) {
  const auto link = link_of(RIG_AXES);
  dev.simulate("pan", {.start = 0.0});
  const Json r = job_goto(*link, dev, "pan", 3.0, true);
  EXPECT_EQ(json_keys(r), (std::vector<std::string>{"final", "first", "reason", "how", "seconds", "target",
                                                  "error", "lean"}));
  EXPECT_EQ(r.at("how"), "numeric");
  EXPECT_EQ(r.at("target"), 3.0);
  EXPECT_EQ(r.at("lean"), 0.0);
  EXPECT_EQ(r.at("error"), r3(r.at("final").get<double>() - 3.0));
  EXPECT_TRUE(link->landings("pan").empty());
  EXPECT_TRUE(link->leans("pan").empty());
  EXPECT_EQ(dev.count("joystick"), 0u);
}

TEST_F(GotoJob, ALinkedRigRefusesATargetOutsideItsHeadsSafeTravelBeforeAnythingMoves) {
  const auto link =
      link_of(RIG_AXES, {{"tilt", margin_profile(4.2)}}, Json{{"tilt", tilt_ref(0.0, -31.0, 81.0)}});
  dev.simulate("tilt", {.start = 0.0});
  // A taught tilt has no travel until the link has a reading, so the axis is reported before its
  // limits are asked for.
  report(*link);
  // The head's own move keeps a clearance of 1.0 from the taught -31 and 81. The whole margin of
  // 4.2 would have given -26.8 to 76.8.
  ASSERT_EQ(move_limits(*link, "tilt"), (std::optional<Limits>{{-30.0, 80.0}}));
  EXPECT_EQ(
      abort_text([&] { job_goto(*link, dev, "tilt", 95.0, true); }),
      "TILT: 95.00° is outside its safe travel (-30.00 to 80.00) -- a taught tilt limit or a slider end");
  EXPECT_EQ(dev.count("numeric_move"), 0u);
  EXPECT_EQ(dev.count("joystick"), 0u);
}

TEST_F(GotoJob, IsBoundIntoTheCallableTheLinkQueues) {
  const auto link = link_of(HEAD_AXES);
  dev.simulate("pan", {.start = 0.0});
  const JobFuture done =
      run(*link, "move TURN", [](ILink& l, UnitDevice& d) { return job_goto(l, d, "pan", 20.0, false); });
  ASSERT_TRUE(done.done());
  const Json r = done.get();
  EXPECT_NEAR(r.at("final").get<double>(), 20.0, 1.0);
  // The Abort does not leave run: it is stored in the future, as a queued job's failure is, and
  // abort_of takes it out again. The slide is neither an axis of this link nor simulated, so there
  // is no reading.
  const JobFuture refused = run(*link, "move TURN", [](ILink& l, UnitDevice& d) {
    return job_step(l, d, "slide", 1.0, 1.0, true, false);
  });
  ASSERT_TRUE(refused.done());
  const std::optional<Abort> why = abort_of(refused);
  ASSERT_TRUE(why);
  EXPECT_STREQ(why->what(), "SLIDE: no position reading");
}

// ---------------------------------------------------------------- step

class StepJob : public JobsTest {
 protected:
  void SetUp() override {
    link = link_of(HEAD_AXES);
    dev.simulate("pan", {.start = 10.0});
  }
  std::shared_ptr<UnitLink> link;
};

// With the axis at 10, a frame counts as passed when 10 less the target has the sign of the
// travel: 9.5 on a rising curve, 10.5 on a falling one. A flat curve has no sign, so only
// closeness holds it: 0.05 off is held, 0.5 is moved. The last frame needs both, passed and close,
// so 9.5 and 10.05 are moved and 9.95 is held.
TEST_F(StepJob, AFrameItsAxisHasPassedHoldsAndOneWithinTheHoldToleranceToo) {
  const struct {
    const char* what;
    double target;
    double travel;
    bool final;
    bool held;
  } cases[] = {
      {"passed on a rising curve", 9.5, 1.0, false, true},
      {"passed on a falling curve", 10.5, -1.0, false, true},
      {"flat curve: never ahead", 9.5, 0.0, false, false},
      {"flat curve within the hold", 9.95, 0.0, false, true},
      {"last frame passed within its tolerance", 9.95, 1.0, true, true},
      {"last frame passed beyond it", 9.5, 1.0, true, false},
      {"last frame within the hold, not passed: still moved", 10.05, 1.0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 10.0});
    const auto on = link_of(HEAD_AXES);
    const Json r = job_step(*on, unit, "pan", c.target, c.travel, false, c.final);
    EXPECT_EQ(r.at("held"), c.held);
    if (c.held) {
      EXPECT_EQ(json_keys(r),
                (std::vector<std::string>{"target", "held", "nudged", "gain", "final", "error", "seconds"}));
      // A held frame answers with the position read before any move, and its error shows how far
      // the axis is ahead, 0.5 for a target of 9.5. Not even a stop is sent, which would break up
      // a running motion.
      EXPECT_EQ(r.at("final"), 10.0);
      EXPECT_EQ(r.at("error"), r3(10.0 - c.target));
      EXPECT_EQ(unit.count("joystick"), 0u);
      EXPECT_EQ(unit.count("stop"), 0u);
    } else {
      EXPECT_TRUE(r.at("final").is_number());
    }
  }
}

// The step of 0.6 is small enough for a single pulse. Its speed is divided by the gain passed in,
// so a gain of 2 must send half the speed that a gain of 1 does.
TEST_F(StepJob, ASmallStepIsOneNudgeWithTheCallersGain) {
  const struct { double gain; } cases[] = {{1.0}, {2.0}};
  std::vector<double> pulse;
  for (const auto& c : cases) {
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 10.0});
    const auto on = link_of(HEAD_AXES);
    const Json r = job_step(*on, unit, "pan", 10.6, 1.0, false, false, c.gain);
    EXPECT_EQ(r.at("nudged"), true);
    EXPECT_TRUE(r.at("gain").is_number()) << "the gain the nudge measured";
    const std::vector<double> sent = speeds(unit, "pan");
    ASSERT_FALSE(sent.empty());
    for (const double s : sent) EXPECT_EQ(s, sent.front()) << "one pulse";
    pulse.push_back(sent.front());
  }
  EXPECT_NEAR(pulse[0] / pulse[1], 2.0, 1e-6) << "twice the gain, half the speed";
}

// Ten degrees is too far for a nudge, so the mover drives, starting at FAST_SPEED. The landing is
// checked to 1.0 only, as a step is not a precise goto.
TEST_F(StepJob, ALargeStepIsSteeredByReadings) {
  const Json r = job_step(*link, dev, "pan", 20.0, 1.0, false, false);
  EXPECT_FALSE(r.at("held").get<bool>());
  ASSERT_TRUE(r.at("final").is_number());
  EXPECT_NEAR(r.at("final").get<double>(), 20.0, 1.0);
  EXPECT_EQ(speeds(dev, "pan").front(), FAST_SPEED);
}

TEST_F(StepJob, RefusesAFrameOutsideTheSafeTravelAndAnAxisWithoutReading) {
  const auto slider = link_of(SLIDER_AXES, {{"slide", slider_profile(-20.4, 35.4)}});
  ScriptedUnitDevice unit(sim.clock());
  unit.simulate("slide", {.start = 30.0});
  EXPECT_EQ(abort_text([&] { job_step(*slider, unit, "slide", 36.0, 1.0, true, false); }),
            "SLIDE: this frame (36.00cm) is outside the safe travel");
  // This unit has no simulated slide. The frame at 3 lies inside the travel, so the missing
  // reading alone is what refuses it.
  ScriptedUnitDevice silent(sim.clock());
  EXPECT_EQ(abort_text([&] { job_step(*slider, silent, "slide", 3.0, 1.0, true, false); }),
            "SLIDE: no position reading");
  EXPECT_EQ(unit.count("joystick") + silent.count("joystick"), 0u);
}

TEST_F(StepJob, ALinkedRigsFramesArePlacedByTheHead) {
  const auto rig = link_of(RIG_AXES);
  ScriptedUnitDevice unit(sim.clock());
  unit.simulate("pan", {.start = 10.0});
  const Json r = job_step(*rig, unit, "pan", 13.0, 1.0, true, false);
  EXPECT_EQ(json_keys(r), (std::vector<std::string>{"target", "held", "nudged", "gain", "final", "error",
                                                  "seconds", "how"}));
  EXPECT_EQ(r.at("how"), "numeric");
  // The gain is measured by a nudge. The head's own move makes none, so the key is there but null.
  EXPECT_EQ(r.at("gain"), nullptr);
  EXPECT_NEAR(r.at("final").get<double>(), 13.0, 0.1);
}

TEST_F(StepJob, WithoutAFinalPositionFromTheMoverOrItsSettleNothingIsNudged) {
  // A link that keeps no position of its own, and readings that lose their
  // position 0.1 s after the step began (the mover's readings before that
  // take no time).
  ScriptedLink bare(sim.clock());
  ScriptedUnitDevice unit(sim.clock());
  const double lost = now() + 0.1;
  unit.readings_from([&](double t) {
    daderuvid::DeviceStatus s;
    // Readings after the loss are still stamped with the current time, so what they lack is the
    // position and not their freshness.
    s.at = sim.clock()->wall();
    if (t < lost) s.pose.pan_deg = 10.0;
    return s;
  });
  // Carries on far at every speed, so that no tier of a step of 0.1 drives.
  bare.script([](LinkScript& s) {
    s.models["pan"] = std::make_shared<Model>(
        "pan", Json{{"coasts", Json::array({Json::array({0.02, 0.5}), Json::array({0.2, 0.5})})}});
  });
  // The frame is 0.1 away and each recorded coast is 0.5, so driving at either speed would
  // overshoot. By the time the step wants its final position the readings have none, and without
  // one there is no remaining distance to size a nudge by.
  const Json r = job_step(bare, unit, "pan", 10.1, 1.0, true, false);
  EXPECT_EQ(r.at("final"), nullptr);
  EXPECT_EQ(r.at("error"), nullptr);
  EXPECT_EQ(r.at("nudged"), false);
  EXPECT_EQ(unit.count("joystick"), 0u);
}

}  // namespace
}  // namespace pivotta::testing

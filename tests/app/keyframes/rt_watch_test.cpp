// The watch of a unit's own move to a stored pose, on a real link and the
// scripted unit whose readings follow a path at a steady cadence: how each kind
// of move ends (and when a stop is sent), the estimate asks with the stale
// test, the gaps between reading stamps, the near confirmation, the time limit
// and the rows the move trace gets.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>

#include "daderuvid/pyfmt.h"

#include "tests/app/keyframes/rt_fixture.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

class Watch : public RtJobsTest {
 protected:
  // Watches a move of `sdk` sent now, with the unit's readings following
  // `path` from now on.
  Json watch(UnitLink& link, const std::string& sdk, WatchArgs a, const Path& path) {
    // Replaces any command time the caller gave. The path starts at the same moment, so seconds
    // along the path and the times in the result count from one zero.
    a.t_cmd = now();
    cadence(a.t_cmd, std::string(sdk_axis(sdk).field), path);
    // The mover is handed to the watch together with the link and device it was made for, so that
    // readings, stops and trace rows concern the same axis.
    Mover m = mover(link, sdk);
    return watch_pose_move(link, dev, sdk, m, link.label_for(sdk), *link.model_for(sdk), a);
  }
  // The slide move of the worked examples: 0.0 to a pose at 10.0 cm, expected
  // 4.0 s, the unit estimating 4.2 s at its first ask; the readings stop
  // changing at `end` (reached by the reading 4.475 s after the command).
  Json slide_move(UnitLink& link, double end, std::optional<double> target = 10.0) {
    // A single answer is queued, and being positive and not stale it is taken at the first ask.
    dev.script([](DeviceScript& s) { s.estimates = {4.2}; });
    return watch(link, "slide", {.slot = 1, .speed = 0.5, .accel = 0.25, .p0 = 0.0, .expect_s = 4.0, .target = target},
                 ramp(0.0, end, 0.3, 4.45));
  }
  std::size_t stops() const { return dev.count("stop"); }
};

// One way for the slide move to end. The target is optional because a move without one can be
// neither reached nor short, and so is never stopped.
struct SlideEnd {
  const char* name;
  double end;
  std::optional<double> target;
  const char* why;
  bool reached;
  std::size_t stops;
  double ended_after;  // seconds after the command of the pass that ended it
};

class SlideEnds : public Watch, public ::testing::WithParamInterface<SlideEnd> {};

TEST_P(SlideEnds, EndAsTheWorkedExamplesSayWithAStopOnlyWhenShort) {
  const SlideEnd& c = GetParam();
  const auto link = link_of(SLIDER_AXES);
  const double t0 = now();
  const Json r = slide_move(*link, c.end, c.target);
  EXPECT_EQ(r.at("why"), c.why) << r.dump();
  // The end is dated to where the still stretch began, not to when the watch decided. The decision
  // comes later: 4.55 + 0.8 = 5.35 s at or near the key, 4.55 + 3.0 = 7.55 s elsewhere.
  EXPECT_EQ(r.at("t_end"), 4.55) << r.dump();
  EXPECT_EQ(r.at("t_move"), 0.35) << "the first pass more than 0.015 cm from the start";
  EXPECT_EQ(r.at("reached"), c.reached);
  EXPECT_EQ(r.at("est"), 4.2);
  EXPECT_EQ(r.at("final"), c.end);
  EXPECT_EQ(stops(), c.stops);
  // The guard keeps calls("stop")[0] from being read when no stop was sent.
  if (c.stops) {
    EXPECT_EQ(dev.calls("stop")[0].args, Json::array({1.0}));
  }
  // The end pass, then the final fresh reading, which the cadence brings within 0.05 s.
  // (A still stretch of 0.8 s may count one pass later on the summed clock.)
  EXPECT_NEAR(now() - t0, c.ended_after + 0.05, 0.1) << r.dump();
}

// The slide ends 0.08, 0.03 and 1.0 cm from its target in the first three cases: near it, at it,
// and far enough off to need a stop. The last one rests at the same 9.0 without a target, so it
// waits the long still time but sends no stop. The function at the end names each instance after
// its case.
INSTANTIATE_TEST_SUITE_P(Watch, SlideEnds,
                         ::testing::Values(SlideEnd{"near", 9.92, 10.0, "ended near the key", false, 0, 5.35},
                                           SlideEnd{"reached", 9.97, 10.0, "reached", true, 0, 5.35},
                                           SlideEnd{"short", 9.0, 10.0, "stopped short", false, 1, 7.55},
                                           SlideEnd{"untargeted", 9.0, std::nullopt, "ended", false, 0, 7.55}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Watch, APanMoveSettlingOffItsPoseIsStoppedShortAfterThreeStillSeconds) {
  const auto link = link_of(HEAD_AXES);
  dev.script([](DeviceScript& s) { s.estimates = {2.0}; });
  const double t0 = now();
  const Json r = watch(*link, "pan", {.slot = 2, .speed = 0.4, .accel = 0.25, .p0 = 0.0, .expect_s = 2.0, .target = 30.0},
                       ramp(0.0, 29.69, 0.2, 2.0));
  EXPECT_EQ(r.at("why"), "stopped short") << "0.31 off: neither at the pose nor in pan's empty near band";
  EXPECT_EQ(r.at("reached"), false);
  EXPECT_EQ(stops(), 1u);
  // The three still seconds count from here. No shorter wait applies to pan, since it has no near
  // band to end in early.
  const double still_from = r.at("t_end").get<double>();
  EXPECT_NEAR(still_from, 2.05, 0.051);
  EXPECT_GE(now() - t0, still_from + 3.0);
}

TEST_F(Watch, AMoveThatNeverStartsEndsAfterSixSecondsConfirmedByAFreshReading) {
  struct Case {
    const char* name;
    std::optional<double> p0;
    std::optional<double> target;
    std::size_t stops;
  };
  // A stop depends on the target and not on the start: without p0 the move is still judged as
  // never started and stopped, while without a target nothing is sent.
  for (const Case& c : {Case{"with a target", 0.0, 40.0, 1}, Case{"without a target", 0.0, std::nullopt, 0},
                        Case{"without a start", std::nullopt, 40.0, 1}}) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    const auto link = link_of(HEAD_AXES);
    const double t0 = now();
    // Within 0.06° of the start: never counts as movement.
    const double wall_offset = sim.clock()->wall() - sim.clock()->now();
    unit.readings_from([=](double t) {
      daderuvid::DeviceStatus st;
      st.at = t + wall_offset;
      st.pose.pan_deg = 0.05;
      return st;
    });
    // Made by hand rather than with the fixture's helper, because this case has its own device in
    // place of the fixture's.
    Mover m(*link, unit, "pan", "PAN", link->model_for("pan"), sim.clock());
    const Json r = watch_pose_move(*link, unit, "pan", m, "PAN", *link->model_for("pan"),
                                   {.slot = 0, .speed = 0.3, .accel = 0.25, .t_cmd = t0, .p0 = c.p0,
                                    .expect_s = 3.0, .target = c.target});
    // No movement means no moment at which it began or ended, so both times are null and not 0.
    EXPECT_EQ(r.at("why"), "never started");
    EXPECT_EQ(r.at("t_move"), nullptr);
    EXPECT_EQ(r.at("t_end"), nullptr);
    EXPECT_EQ(unit.count("stop"), c.stops);
    EXPECT_GT(now() - t0, 6.0);
    // The margin leaves room for the pass that notices the six seconds and for the fresh reading
    // that confirms them.
    EXPECT_LT(now() - t0, 6.2);
  }
}

TEST_F(Watch, TheTimeLimitAndStopEachStopTheUnitAndEndWithAnAbort) {
  // The label is given here because the abort text names the axis by it.
  const auto link = link_of(SLIDER_AXES, Json::object(), std::nullopt, {{"slide", "SLIDE"}});
  // A slide that never comes to rest.
  const Path wobbling = [](double s) -> std::optional<double> { return 1.0 + 0.5 * std::sin(3.0 * s); };
  const double t0 = now();
  EXPECT_EQ(abort_text([&] {
              watch(*link, "slide", {.slot = 0, .speed = 0.5, .accel = 0.25, .p0 = 1.0, .expect_s = 2.5, .target = 5.0},
                    wobbling);
            }),
            "SLIDE did not finish its move in time");
  // 3.0 x 2.5 + 10.0 is 17.5, so the floor of 20.0 s decides. The path swings between 0.5 and 1.5
  // cm and never nears the target of 5.0, which leaves the time limit as the only way out.
  EXPECT_NEAR(now() - t0, 20.0, 0.06) << "max(20.0, 3.0 x 2.5 + 10.0)";
  EXPECT_EQ(stops(), 1u);

  const double stop_at = now() + 1.0;
  // The watch runs on this same thread and moves the clock itself, so the stop has to come from
  // the clock's callback, at the first step past one second.
  sim.clock()->on_advance([&](double t) {
    if (t >= stop_at) link->stop_all();
  });
  EXPECT_EQ(abort_text([&] {
              watch(*link, "slide", {.slot = 0, .speed = 0.5, .accel = 0.25, .p0 = 1.0, .expect_s = 2.5, .target = 5.0},
                    wobbling);
            }),
            "stopped");
  // The count goes on from the first part: one stop for the time limit and one for this.
  EXPECT_EQ(stops(), 2u);
  // The callback refers to locals of this test, and the clock belongs to the fixture and outlives
  // them, so it must be taken off before the test ends.
  sim.clock()->on_advance({});
}

TEST_F(Watch, AnyOtherFailurePassesThroughWithoutAStop) {
  const auto link = link_of(SLIDER_AXES);
  // The failure stands at every status call, so the watch cannot get past it by reading again.
  dev.fail("status", std::make_exception_ptr(std::runtime_error("session lost")), -1);
  Mover m = mover(*link, "slide");
  EXPECT_THROW(watch_pose_move(*link, dev, "slide", m, "SLIDE", *link->model_for("slide"),
                               {.slot = 0, .speed = 0.5, .accel = 0.25, .t_cmd = now(), .p0 = 0.0, .expect_s = 2.0}),
               std::runtime_error);
  EXPECT_EQ(stops(), 0u);
}

TEST_F(Watch, EstimatesAreAskedOncePerPassAndAStaleFigureIsNotTaken) {
  struct Case {
    const char* name;
    std::optional<PoseEstimate> before;
    // One entry per expected ask, so the length of the queue is also the number of asks checked at
    // the end. Asking stops at the first figure taken, or after three.
    std::deque<std::optional<double>> answers;
    Json est;
    std::optional<PoseEstimate> after;
  };
  // The estimate of another move: 3.25 s for slot 1, where the watched move goes to slot 2 at the
  // same speed and acceleration. The same figure for a different move is taken as left over from
  // the earlier one.
  const PoseEstimate other{3.25, 1, 0.5, 0.25};
  // A figure is refused when it repeats the last one but the slot, speed or acceleration differs;
  // for the same move, as in the last case, 3.25 is accepted at once. Zero, negative and missing
  // answers are refused too. A move that gets no figure leaves the link's last estimate as it was.
  const std::vector<Case> cases{
      {"stale, then accepted", other, {3.25, 4.1}, 4.1, PoseEstimate{4.1, 2, 0.5, 0.25}},
      {"stale at every ask", other, {3.25, 3.25, 3.25}, nullptr, other},
      {"no answer at all", std::nullopt, {std::nullopt, std::nullopt, std::nullopt}, nullptr, std::nullopt},
      {"not a positive number", std::nullopt, {0.0, -1.0, 2.5}, 2.5, PoseEstimate{2.5, 2, 0.5, 0.25}},
      {"the same move again", PoseEstimate{3.25, 2, 0.5, 0.25}, {3.25}, 3.25, PoseEstimate{3.25, 2, 0.5, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto link = link_of(SLIDER_AXES);
    // Set before the watch begins, since the stale test compares each answer with what the link
    // remembers.
    if (c.before) link->set_last_estimate(*c.before);
    ScriptedUnitDevice unit(sim.clock());
    unit.script([&](DeviceScript& s) { s.estimates = c.answers; });
    const double t0 = now();
    const double wall_offset = sim.clock()->wall() - t0;
    unit.readings_from([=](double t) {
      daderuvid::DeviceStatus st;
      st.at = t + wall_offset;
      st.pose.slide_cm = ramp(0.0, 1.0, 0.3, 1.0)(t - t0).value();
      return st;
    });
    Mover m(*link, unit, "slide", "SLIDE", link->model_for("slide"), sim.clock());
    // speed 0.50004 and accel 0.2504 round to the signature's 0.5 and 0.25.
    const Json r = watch_pose_move(*link, unit, "slide", m, "SLIDE", *link->model_for("slide"),
                                   {.slot = 2, .speed = 0.50004, .accel = 0.2504, .t_cmd = t0, .p0 = 0.0,
                                    .expect_s = 1.0});
    EXPECT_EQ(r.at("est"), c.est);
    // What is remembered holds the rounded speed and acceleration, so a later move whose settings
    // differ by less than the rounding counts as the same one.
    EXPECT_EQ(link->last_estimate(), c.after);
    EXPECT_EQ(unit.count("estimated_duration"), c.answers.size());
  }
}

TEST_F(Watch, AsksWhoseTimesPassedDuringOneLongPassFollowOnePerPass) {
  const auto link = link_of(SLIDER_AXES);
  std::vector<std::size_t> asked_by_pause;
  // Notes the number of asks so far whenever the clock moves, which is once for each pause between
  // passes. This shows how the asks are spread and not just their total.
  sim.clock()->on_advance([&](double) { asked_by_pause.push_back(dev.count("estimated_duration")); });
  // The command went out 5 s ago: every ask time has passed at the first pass.
  const double t_cmd = now() - 5.0;
  const double wall_offset = sim.clock()->wall() - now();
  dev.readings_from([=](double t) {
    daderuvid::DeviceStatus st;
    st.at = t + wall_offset;
    st.pose.slide_cm = 2.0;
    return st;
  });
  Mover m = mover(*link, "slide");
  const Json r = watch_pose_move(*link, dev, "slide", m, "SLIDE", *link->model_for("slide"),
                                 {.slot = 0, .speed = 0.5, .accel = 0.25, .t_cmd = t_cmd, .p0 = 0.0, .expect_s = 1.0});
  sim.clock()->on_advance({});
  // An ASSERT, because the lines below index the first three entries.
  ASSERT_GE(asked_by_pause.size(), 3u);
  EXPECT_EQ(asked_by_pause[0], 1u);
  EXPECT_EQ(asked_by_pause[1], 2u);
  EXPECT_EQ(asked_by_pause[2], 3u);
  EXPECT_EQ(dev.count("estimated_duration"), 3u);
  EXPECT_EQ(r.at("t_move"), 5.0) << "moved 2.0 cm by the first pass";
}

// Readings at these seconds after `t0`, each stamped when it came, with the
// position the path gives then.
std::vector<TimedStatus> readings_at(const Clock& clock, double t0, const Path& path, std::vector<double> times) {
  // Each reading carries two times: its arrival on the running clock and its stamp in wall time.
  // Both are built from the same second, so a gap between stamps equals the gap between arrivals.
  const double wall_offset = clock.wall() - clock.now();
  std::vector<TimedStatus> out;
  for (const double s : times) {
    daderuvid::DeviceStatus st;
    st.at = t0 + s + wall_offset;
    // The path must give a position at each of the times asked for; value() throws where it gives
    // none.
    st.pose.slide_cm = path(s).value();
    out.push_back({t0 + s, st});
  }
  return out;
}

TEST_F(Watch, GapsBetweenReadingStampsAreRecordedAndTracedWithTheChangedSamples) {
  const auto link = link_of(SLIDER_AXES, Json::object(), std::nullopt, {{"slide", "SLIDE"}});
  link->set_trace_dir(tmp.path());
  dev.script([](DeviceScript& s) { s.estimates = {1.5}; });
  const double t0 = now();
  // The reading from before the command leaves nothing to wait for at the start. The longest gap
  // is then 1.85 - 0.40 = 1.45 s; the later readings come at most 0.5 s apart, too close for a gap
  // row of their own.
  std::vector<double> times{-0.3, 0.40, 1.85};
  for (double s = 2.3; s < 12.0; s += 0.5) times.push_back(s);
  const Path path = [](double s) -> std::optional<double> { return s < 0.4 ? 0.0 : s < 1.85 ? 1.0 : 2.0; };
  dev.readings_from(readings_at(*sim.clock(), t0, path, times));
  Mover m = mover(*link, "slide");
  const Json r = watch_pose_move(*link, dev, "slide", m, "SLIDE", *link->model_for("slide"),
                                 {.slot = 3, .speed = 0.25, .accel = 0.3, .t_cmd = t0, .p0 = 0.0, .expect_s = 1.0});
  // The gap is taken from the stamps and not from the passes that saw the readings, which would be
  // at 0.45 and 1.90.
  EXPECT_EQ(r.at("max_gap"), 1.45) << r.dump();
  EXPECT_EQ(r.at("why"), "ended");
  EXPECT_EQ(r.at("est"), 1.5);

  const std::vector<CsvRow> rows = day_rows();
  ASSERT_EQ(rows.size(), 1u + 1u + 1u + 3u + 1u) << "header, command, gap, three changes, end";
  // Drops the first seven columns, some of which are checked one by one, and leaves the mode,
  // speed, time, position and notes.
  const auto tail = [](const CsvRow& row) { return CsvRow(row.begin() + 7, row.end()); };
  // The wall time of the command, worked back from the present offset, because the trace writes
  // its times in wall time.
  const double w0 = t0 + (sim.clock()->wall() - now());
  const auto at = [&](double s) { return daderuvid::pyfmt::fixed(w0 + s, 3); };
  EXPECT_EQ(rows[1][1], "SLIDE");
  EXPECT_EQ(rows[1][2], "2.0") << "the target and aim of an untargeted move are where it ended";
  EXPECT_EQ(rows[1][4], "1");
  EXPECT_EQ(tail(rows[1]), (CsvRow{"unit move", "+0.250", at(0.0), "0.0", "sent", "accel 0.30 unit estimate 1.50 s"}));
  // The gap row is dated to the reading before the gap, at 0.4 s, and stands ahead of the samples,
  // so the rows are not in order of time.
  EXPECT_EQ(tail(rows[2]), (CsvRow{"unit move", "+0.250", at(0.4), "", "gap", "no new reading for 1.45 s"}));
  EXPECT_EQ(tail(rows[3]), (CsvRow{"unit move", "+0.250", at(0.0), "0.0", "", "accel 0.30"}));
  // The change stamped 0.40 is dated 0.45, the pass that first saw it, and the one stamped 1.85
  // likewise 1.9. Readings that repeat a position add no row.
  EXPECT_EQ(tail(rows[4]), (CsvRow{"unit move", "+0.250", at(0.45), "1.0", "", "accel 0.30"}));
  EXPECT_EQ(tail(rows[5]), (CsvRow{"unit move", "+0.250", at(1.9), "2.0", "", "accel 0.30"}));
  EXPECT_EQ(rows[6][7], "end");
  EXPECT_EQ(rows[6][11], "end");
  EXPECT_EQ(rows[6][12], "ended");
}

TEST_F(Watch, AFirstReadingLateAfterTheCommandRecordsAGapFromZero) {
  const auto link = link_of(SLIDER_AXES);
  const double t0 = now();
  // Nothing arrives before 1.5 s, so there is no earlier stamp to measure from and the command
  // itself, at 0, stands in for it.
  std::vector<double> times{1.5};
  for (double s = 2.0; s < 12.0; s += 0.5) times.push_back(s);
  dev.readings_from(readings_at(*sim.clock(), t0, ramp(0.0, 1.0, 1.5, 2.5), times));
  Mover m = mover(*link, "slide");
  const Json r = watch_pose_move(*link, dev, "slide", m, "SLIDE", *link->model_for("slide"),
                                 {.slot = 3, .speed = 0.25, .accel = 0.3, .t_cmd = t0, .p0 = 0.0, .expect_s = 1.0});
  EXPECT_EQ(r.at("max_gap"), 1.5) << r.dump();
}

TEST_F(Watch, ANearConfirmationThatSeesMovementStartsTheStillStretchAgain) {
  const auto link = link_of(SLIDER_AXES);
  dev.script([](DeviceScript& s) { s.estimates = {4.2}; });
  // At the near band's edge from 4.45 s, then a last creep to 9.96 that the
  // confirmation's fresh reading is the first to show.
  const Path path = [this](double s) -> std::optional<double> {
    // The count turns above zero once the watch asks for its fresh reading, which is what moves
    // the path on to 9.96. The passes before that keep seeing 9.92.
    if (dev.count("read_position") > 0) return 9.96;
    return ramp(0.0, 9.92, 0.3, 4.45)(s);
  };
  const Json r =
      watch(*link, "slide", {.slot = 1, .speed = 0.5, .accel = 0.25, .p0 = 0.0, .expect_s = 4.0, .target = 10.0}, path);
  // 9.92 is 0.08 cm off and would have ended as near the key; the creep to 9.96 leaves 0.04 cm,
  // which counts as reached. Ending on the first still stretch would have reported the wrong
  // result.
  EXPECT_EQ(r.at("why"), "reached") << r.dump();
  bool confirmed = false;
  // Times twenty, a pass time is a whole number, such as 4.55 x 20 = 91. A sample at 9.96 that is
  // clearly off a whole number must then come from the confirmation.
  for (const Json& sample : r.at("samples")) {
    const double t = sample[0].get<double>();
    // The confirming sample has its own time, off the passes' 0.05 s grid.
    if (sample[1] == 9.96 && std::fabs(t * 20.0 - std::round(t * 20.0)) > 1e-6) confirmed = true;
  }
  EXPECT_TRUE(confirmed) << r.dump();
  // 5.35 s is when the first still stretch ran out (4.55 + 0.8). An end dated after it shows that
  // the stretch was begun anew and not merely prolonged.
  EXPECT_GT(r.at("t_end").get<double>(), 5.35);
  EXPECT_EQ(stops(), 0u);
}

TEST_F(Watch, ALinkedRigSamplesItsOtherAxesAndALoneUnitNone) {
  const auto link = link_of(RIG_AXES);
  const double t0 = now();
  const double wall_offset = sim.clock()->wall() - t0;
  // One status carries all three axes, so the other two can be sampled from the same reading as
  // the watched one.
  dev.readings_from([=](double t) {
    daderuvid::DeviceStatus st;
    st.at = t + wall_offset;
    st.pose.pan_deg = ramp(0.0, 20.0, 0.2, 2.0)(t - t0).value();
    st.pose.tilt_deg = 5.0;
    st.pose.slide_cm = 3.0;
    return st;
  });
  Mover m = mover(*link, "pan");
  const Json r = watch_pose_move(*link, dev, "pan", m, "PAN", *link->model_for("pan"),
                                 {.slot = 1, .speed = 0.5, .accel = 0.25, .t_cmd = t0, .p0 = 0.0, .expect_s = 2.0,
                                  .target = 20.0});
  EXPECT_EQ(r.at("why"), "reached");
  ASSERT_EQ(r.at("other_samples").size(), 2u);
  const std::vector<std::string> keys = json_keys(r.at("other_samples"));
  EXPECT_EQ(keys, (std::vector<std::string>{"slide", "tilt"}));
  EXPECT_EQ(r.at("other_samples").at("tilt")[0], Json::array({0.0, 5.0}));
  // The other axes get one sample for each of the watched axis, so the lists can be matched up by
  // index.
  EXPECT_EQ(r.at("other_samples").at("slide").size(), r.at("samples").size());

  // The link is a temporary that lives until the end of this statement, long enough for the watch.
  // The call also gives the fixture's device a new path in place of the rig's readings.
  const Json alone = watch(*link_of(SLIDER_AXES), "slide",
                           {.slot = 1, .speed = 0.5, .accel = 0.25, .p0 = 0.0, .expect_s = 1.0, .target = 1.0},
                           ramp(0.0, 1.0, 0.2, 1.0));
  // Without other axes the entry is an empty object, not null, so a reader can loop over it
  // without a check.
  EXPECT_EQ(alone.at("other_samples"), Json::object());
}

}  // namespace
}  // namespace pivotta::testing

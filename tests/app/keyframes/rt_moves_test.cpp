// The stored-key job, the stored-pose move job with its send time, refusal and
// pause, the glide's speed and drive time, and the joystick playback's ticks,
// endings and arguments, on a real link and the scripted unit.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/keyframes/curves.h"
#include "tests/app/keyframes/rt_fixture.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

// Calls the job functions straight from the test thread, on a real link and a scripted unit that
// records the calls made to it, so a test can judge a job both by its answer and by what it sent.
// The virtual clock ties them together: readings are functions of its time, and a hook on its
// advance raises STOP while a job is in the middle of a wait. A test sets the script and the hook
// first, runs the job to its end, and then counts the recorded calls. Times handed to jobs are
// clock times, while readings carry wall-time stamps.
class RtMoves : public RtJobsTest {
 protected:
  // Adds up both calls that can carry a move to a stored pose, so a 0 shows that neither went out.
  std::size_t moves_sent() const { return dev.count("start_move_to") + dev.count("send_keypose"); }
};

// ---------------------------------------------------------------- the stored key

TEST_F(RtMoves, AStoredKeyAnswersOkHereAndPosAlsoWhenTheStoreFails) {
  for (const bool store_ok : {true, false}) {
    SCOPED_TRACE(store_ok ? "stored" : "store failed");
    // A fresh unit for each pass keeps the read_position count below from including the pass
    // before.
    ScriptedUnitDevice unit(sim.clock());
    unit.hold({0});
    unit.script([&](DeviceScript& s) {
      s.store_ok = store_ok;
      s.current_slot_raw = 1;
      s.status.pose.slide_cm = 4.25;
      s.status.at = sim.clock()->wall();
    });
    const auto link = link_of(SLIDER_AXES);
    const Json r = job_store_key(*link, unit, "slide", 1);
    // Compared as text, so the order of the fields is held along with their values. A failed store
    // changes ok alone; the slot and the position are still reported.
    EXPECT_EQ(r.dump(), store_ok ? R"({"ok":true,"here":1,"pos":4.25})" : R"({"ok":false,"here":1,"pos":4.25})");
    EXPECT_GE(unit.count("read_position"), 1u);
  }
}

TEST_F(RtMoves, AStoredKeyWithoutAPoseInTheReadingGivesTheLinksLastPositionOrNone) {
  const auto link = link_of(HEAD_AXES);
  // With no slot current, here comes out as null. The null position must be checked before the
  // link is given 33.5, since from then on the link has a last position to fall back on.
  dev.script([](DeviceScript& s) { s.current_slot_raw = SLOT_NONE; });
  EXPECT_EQ(job_store_key(*link, dev, "pan", 0).dump(), R"({"ok":true,"here":null,"pos":null})");
  link->unwrapped("pan", 33.5);
  EXPECT_EQ(job_store_key(*link, dev, "pan", 0)["pos"], 33.5);
}

// ---------------------------------------------------------------- the stored-pose move

TEST_F(RtMoves, ASendTimeAlreadyPastSendsAtOnceWithoutLookingAtStop) {
  const auto link = link_of(SLIDER_AXES);
  dev.hold({0, 1});
  // STOP is already set when the job begins, so a job that looked at it before a late send would
  // leave the count of moves at 0 instead of 1.
  link->stop_all();
  const double t0 = now();
  EXPECT_EQ(abort_text([&] {
              job_pose_move(*link, dev, "slide", {.slot = 1, .speed = 0.5, .accel = 0.25, .t_send = t0 - 1.0, .expect_s = 2.0});
            }),
            "stopped")
      << "the watch's first pass sees STOP";
  EXPECT_EQ(moves_sent(), 1u);
  EXPECT_EQ(dev.count("stop"), 1u);
  EXPECT_FALSE(link->status_paused());
}

TEST_F(RtMoves, StopBeforeTheSendTimeSendsNothingAndPausesNothing) {
  const auto link = link_of(SLIDER_AXES);
  dev.hold({0, 1});
  // The test of a watch that raises uses the same setting and does see stop_polling, so the count
  // of 0 here shows that polling is paused only after the wait for the send time.
  dev.script([](DeviceScript& s) { s.session = true; });
  const double t_send = now() + 2.0;
  // Runs as the job's own wait moves the clock, so STOP lands about 1 s into the 2 s wait.
  sim.clock()->on_advance([&](double t) {
    if (t >= t_send - 1.0) link->stop_all();
  });
  EXPECT_EQ(abort_text([&] {
              job_pose_move(*link, dev, "slide", {.slot = 1, .speed = 0.5, .accel = 0.25, .t_send = t_send, .expect_s = 2.0});
            }),
            "stopped");
  sim.clock()->on_advance({});
  // STOP came 1.0 s before the send time, so the job has to end within about 0.1 s of it instead
  // of waiting the rest out.
  EXPECT_LT(now(), t_send - 0.9);
  EXPECT_EQ(moves_sent(), 0u);
  EXPECT_EQ(dev.count("stop_polling"), 0u);
}

TEST_F(RtMoves, ASlotWithoutAPoseGivesTheRefusalRecord) {
  const auto link = link_of(SLIDER_AXES);
  dev.hold({0, 1});
  dev.script([](DeviceScript& s) { s.session = true; });
  const double t0 = now();
  // The unit holds slots 0 and 1, so slot 2 is refused. The refusal is a returned record, not an
  // Abort, and its text counts slots from 1, which makes slot 2 P3. t_cmd is still filled in, and
  // equals t0 because no time passes before the refusal.
  const Json r = job_pose_move(*link, dev, "slide", {.slot = 2, .speed = 0.5, .accel = 0.25, .t_send = t0, .expect_s = 2.0});
  EXPECT_EQ(r, (Json{{"t_move", nullptr},
                     {"t_end", nullptr},
                     {"final", nullptr},
                     {"samples", Json::array()},
                     {"t_cmd", t0},
                     {"reached", false},
                     {"error", "P3 holds no stored position"}}));
  EXPECT_EQ(moves_sent(), 0u);
  EXPECT_EQ(dev.count("stop_polling"), 0u);
  EXPECT_FALSE(link->status_paused());
}

TEST_F(RtMoves, AWatchThatRaisesRestartsThePollingAndClearsTheFlagFirst) {
  const auto link = link_of(SLIDER_AXES);
  dev.hold({0, 1});
  dev.script([](DeviceScript& s) { s.session = true; });
  // A slide that never comes to rest runs into the time limit.
  cadence(now(), "slide_cm", [](double s) -> std::optional<double> { return 1.0 + 0.5 * std::sin(3.0 * s); });
  // Both start at the values that fail the checks below, so a job that returns without raising
  // cannot pass. They are read inside the handler to catch the state at the moment the exception
  // leaves the job.
  bool paused_when_caught = true;
  std::size_t starts_when_caught = 0;
  try {
    job_pose_move(*link, dev, "slide", {.slot = 1, .speed = 0.5, .accel = 0.25, .t_send = now(), .expect_s = 1.0});
  } catch (const Abort& e) {
    EXPECT_EQ(std::string(e.what()), "SLIDE did not finish its move in time");
    paused_when_caught = link->status_paused();
    starts_when_caught = dev.count("start_polling");
  }
  EXPECT_FALSE(paused_when_caught);
  EXPECT_EQ(starts_when_caught, 1u);
  // The list holds the order as well as the counts: one pause, then one restart, even though the
  // watch ended by an exception.
  EXPECT_EQ(calls_of({"stop_polling", "start_polling"}), (std::vector<std::string>{"stop_polling", "start_polling"}));
}

TEST_F(RtMoves, AWatchedMoveAnswersTheWatchsRecordWithTheStyleSent) {
  const auto link = link_of(SLIDER_AXES);
  dev.hold({0, 1});
  const double t0 = now();
  // The ramp is at 2.0 + 2.0 x 0.1 / 1.6 = 2.125 when the move is sent at 0.5 s and reaches the
  // target 4.0 at 2.0 s, which is 1.5 s after the send and inside expect_s.
  cadence(t0, "slide_cm", ramp(2.0, 4.0, 0.4, 2.0));
  const Json r = job_pose_move(*link, dev, "slide",
                               {.slot = 1, .speed = 0.35, .accel = 0.2, .t_send = t0 + 0.5, .expect_s = 2.0, .target = 4.0});
  EXPECT_EQ(r.at("why"), "reached") << r.dump();
  EXPECT_GE(r.at("t_cmd").get<double>(), t0 + 0.5);
  EXPECT_LT(r.at("t_cmd").get<double>(), t0 + 0.5 + 0.0051) << "handed on within one 5 ms step";
  EXPECT_FALSE(r.contains("error"));
  const auto sent = dev.calls("start_move_to");
  ASSERT_EQ(sent.size(), 1u);
  // The slot comes first, then the speed and acceleration exactly as the job was given them.
  EXPECT_EQ(sent[0].args, Json::array({1, Json::array({0.35, 0.2, false}), nullptr}));
}

// ---------------------------------------------------------------- the glide

TEST_F(RtMoves, TheGlidesSpeedAndDriveTime) {
  const Model slide("slide");
  const Model quick("slide", Json{{"latency", 0.1}});
  struct Case {
    const char* name;
    const Model& model;
    double dist;
    double seconds;
    double speed;
  };
  // The expected speed is the distance over the seconds, with at least 0.5 s counted, divided by
  // 2.2. So 0.5 in 0.2 s gives 0.5 / 0.5 / 2.2 = 0.4545, and 10.0 in 1.0 s would give 4.5 and is
  // held to 1.0. The sign follows the distance.
  const std::vector<Case> cases{
      {"a steady glide", slide, 0.25, 1.0, 0.25 / 2.2},
      {"seconds below 0.5 take the rate of 0.5 s", slide, 0.5, 0.2, 1.0 / 2.2},
      {"backwards", slide, -0.25, 1.0, -0.25 / 2.2},
      {"distance 0 creeps forward", slide, 0.0, 1.0, MIN_SPEED},
      {"a rate above the top runs at full speed", slide, 10.0, 1.0, 1.0},
      {"a short drive lasts 0.3 s", quick, 0.05, 0.1, 0.05 / 0.5 / 2.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GlidePlan plan = glide_plan(c.model, c.dist, c.seconds);
    EXPECT_NEAR(plan.speed, c.speed, 1e-7);
    const double side = c.dist >= 0.0 ? 1.0 : -1.0;
    // The run-on after the stop is taken off the drive time and the latency before motion is
    // added. The seconds go in as given here; the 0.5 s minimum applies to the speed alone.
    const double drive = c.seconds - c.model.run_on(std::fabs(plan.speed), side) + c.model.latency;
    EXPECT_DOUBLE_EQ(plan.max_s, std::max(0.3, drive));
  }
  // The loop's formula would agree on either side of the minimum, so this pins the value itself:
  // 0.1 + 0.1 less the run-on is at most 0.2, which is raised to 0.3.
  EXPECT_DOUBLE_EQ(glide_plan(quick, 0.05, 0.1).max_s, 0.3);
}

TEST_F(RtMoves, AGlideStoppedBeforeItsStartNeverMoves) {
  const auto link = link_of(SLIDER_AXES);
  dev.simulate("slide", {.start = 5.0, .rps = 2.2});
  const double t_go = now() + 1.0;
  sim.clock()->on_advance([&](double t) {
    if (t >= t_go - 0.5) link->stop_all();
  });
  EXPECT_EQ(abort_text([&] { job_glide(*link, dev, "slide", 0.25, t_go, 1.0); }), "stopped");
  sim.clock()->on_advance({});
  EXPECT_EQ(dev.count("joystick"), 0u);
}

TEST_F(RtMoves, AGlideAtItsLimitSendsNothingAndSettlesWhereItStands) {
  // A slider tuned from 0 to 10 stops 0.4 short of each end.
  const auto link = link_of(SLIDER_AXES, Json{{"slide", slider_profile(0.0, 10.0)}});
  dev.simulate("slide", {.start = 9.6, .rps = 2.2});
  report(*link);
  // The upper limit is 10 - 0.4 = 9.6, just where the slide stands, so a forward glide has no
  // room. The job still answers with an ordinary record whose start and final are equal, and does
  // not abort.
  const Json r = job_glide(*link, dev, "slide", 0.25, now(), 1.0);
  EXPECT_EQ(dev.count("joystick"), 0u);
  EXPECT_EQ(r.at("start"), 9.6);
  EXPECT_EQ(r.at("final"), 9.6);
}

TEST_F(RtMoves, AGlideCoversItsDistanceAndAnswersFinalThenStart) {
  const auto link = link_of(SLIDER_AXES);
  dev.simulate("slide", {.start = 3.0, .rps = 2.2, .latency = 0.5, .run_on = 0.2});
  report(*link);
  const Json r = job_glide(*link, dev, "slide", 0.5, now(), 2.0);
  const std::vector<std::string> keys = json_keys(r);
  EXPECT_EQ(keys, (std::vector<std::string>{"final", "start"}));
  EXPECT_EQ(r.at("start"), 3.0);
  // The simulated axis starts late and runs on after the stop, so the distance is checked with a
  // margin of 0.15 and not exactly.
  EXPECT_NEAR(r.at("final").get<double>() - 3.0, 0.5, 0.15) << r.dump();
}

// ---------------------------------------------------------------- joystick playback

// Samples every 0.05 s up to `end_t`, standing at `value` with no velocity.
PlaySamples flat(double end_t, double value) {
  PlaySamples out;
  // The small allowance keeps the last sample when the product rounds up: 3 x 0.05 comes out a
  // hair above 0.15 in doubles and would otherwise be left out.
  for (int i = 0; i * 0.05 <= end_t + 1e-9; ++i) out.push_back({i * 0.05, value, 0.0});
  return out;
}

TEST_F(RtMoves, SampleLookupRoundsHalvesToTheEvenIndex) {
  struct Case {
    double t, dt;
    std::size_t n, index;
  };
  // 0.125 / 0.05 and 1.25 / 0.5 are both 2.5 and go down to 2, while 1.75 / 0.5 = 3.5 goes up to
  // 4. Times outside the curve are held to its first or last sample. An empty curve also gives 0,
  // so a caller must check for samples before using the index.
  for (const Case& c : {Case{0.125, 0.05, 100, 2}, Case{1.25, 0.5, 10, 2}, Case{1.75, 0.5, 10, 4}, Case{-0.3, 0.05, 10, 0},
                        Case{9.0, 0.05, 10, 9}, Case{0.07, 0.05, 0, 0}}) {
    EXPECT_EQ(play_index(c.t, c.dt, c.n), c.index) << c.t << " / " << c.dt;
  }
}

TEST_F(RtMoves, TheWorkedTicksCommandTheCurvesRatePlusTheCorrection) {
  struct Case {
    const char* name;
    double reading;
    double velocity_ahead;
    double speed;
  };
  // The speeds work out as (velocity ahead + 0.8 x (curve - reading)) / 17. Ahead: (5.0 + 0.8 x
  // 0.5) / 17 = 0.3176. Behind: (-2.0 - 0.8 x 0.25) / 17 = -0.1294. Capped: 12 / 17 = 0.706 is cut
  // to 0.6.
  for (const Case& c : {Case{"ahead", 29.5, 5.0, 0.31764706}, Case{"behind", 30.25, -2.0, -0.12941176},
                        Case{"capped", 30.0, 12.0, 0.6}}) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    const auto link = link_of(HEAD_AXES);
    PlaySamples s = flat(2.5, 30.0);
    // The other samples have velocity 0, so a tick that looked up the velocity without the lead
    // would command the correction alone, 0.4 / 17 = 0.024 in the first case.
    s[46].velocity = c.velocity_ahead;  // the sample nearest 2.0 + 0.3 s
    unit.script([&](DeviceScript& d) {
      d.status.pose.pan_deg = c.reading;
      d.status.at = sim.clock()->wall();
    });
    // Time 2.0 of the move is now; ticks only until the first joystick call.
    link->set_roles({}, Json::object(), "Pan ZudaREZ", std::nullopt);
    const PlayArgs args{.samples = s, .t_start = now() - 2.0, .lead = 0.3, .tol = 100.0};
    sim.clock()->on_advance([&](double) {
      if (unit.count("joystick") > 0) link->stop_all();
    });
    EXPECT_EQ(abort_text([&] { job_play(*link, unit, "pan", args); }), "stopped");
    // The hook refers to this pass's unit and link, which are gone when the pass ends, so it must
    // be cleared before the clock moves again.
    sim.clock()->on_advance({});
    const auto calls = unit.calls("joystick");
    ASSERT_GE(calls.size(), 1u);
    EXPECT_NEAR(calls[0].args[0].at("pan").get<double>(), c.speed, 5e-8);
    EXPECT_EQ(unit.count("stop"), 1u);
  }
}

TEST_F(RtMoves, ThreeTicksGiveTheirRmsAndMax) {
  const auto link = link_of(HEAD_AXES);
  const double t0 = now();
  const double wall_offset = sim.clock()->wall() - t0;
  dev.readings_from([=](double t) {
    daderuvid::DeviceStatus st;
    st.at = t + wall_offset;
    const double s = t - t0;
    // The reading changes at 0.05 and 0.15 s, between the ticks at 0, 0.1 and 0.2 s, so the three
    // ticks see errors of 0.5, -0.25 and 0.
    st.pose.pan_deg = s < 0.05 ? 29.5 : s < 0.15 ? 30.25 : 30.0;
    return st;
  });
  const Json r = job_play(*link, dev, "pan", {.samples = flat(0.25, 30.0), .t_start = t0, .lead = 0.3, .tol = 1.0});
  // The rms is sqrt((0.25 + 0.0625 + 0) / 3) = 0.3227, rounded to three places.
  EXPECT_EQ(r.dump(), R"({"rms":0.323,"max":0.5,"final":30.0})");
  EXPECT_EQ(dev.count("joystick"), 3u);
  EXPECT_EQ(dev.count("stop"), 1u);
}

TEST_F(RtMoves, EveryEndingSendsTheStopExactlyOnce) {
  struct Case {
    const char* name;
    std::string abort;  // empty: a normal end
    bool fresh_stamps;
    double reading;
    bool joystick_fails;
    int samples_end;  // seconds of curve; negative: no samples
  };
  const std::vector<Case> cases{
      {"the end of the curve", "", true, 30.0, false, 1},
      {"no samples", "", true, 30.0, false, -1},
      {"stale readings", "PAN: no position readings for 1.2 s", false, 30.0, false, 4},
      {"falling behind", "PAN could not keep up with the move (10.00 off the curve)", true, 20.0, false, 4},
      {"a failing joystick", "(no abort)", true, 30.0, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    const auto link = link_of(HEAD_AXES);
    const double t0 = now();
    const double wall_offset = sim.clock()->wall() - t0;
    unit.readings_from([=](double t) {
      daderuvid::DeviceStatus st;
      // With the stamp stuck at t0 the position still lies on the curve, so the age of the reading
      // is what ends the job.
      st.at = c.fresh_stamps ? t + wall_offset : t0 + wall_offset;
      st.pose.pan_deg = c.reading;
      return st;
    });
    if (c.joystick_fails) unit.fail("joystick", std::make_exception_ptr(std::runtime_error("link lost")));
    // A curve of 4 s outlasts both the 1.2 s without readings and the 2.0 s off the curve, so
    // those endings come before the normal one.
    const PlayArgs args{.samples = c.samples_end < 0 ? PlaySamples{} : flat(c.samples_end, 30.0),
                        .t_start = t0,
                        .lead = 0.3,
                        .tol = 1.0};
    if (c.abort.empty()) {
      const Json r = job_play(*link, unit, "pan", args);
      if (c.samples_end < 0) {
        // Without a tick there is no error to average, so rms and max are null, yet the final
        // position is still read.
        EXPECT_EQ(r.dump(), R"({"rms":null,"max":null,"final":30.0})");
      }
    } else if (c.joystick_fails) {
      // The joystick's own exception reaches the caller unchanged. The abort text of this case is
      // there only to keep it out of the normal-end branch.
      EXPECT_THROW(job_play(*link, unit, "pan", args), std::runtime_error);
    } else {
      EXPECT_EQ(abort_text([&] { job_play(*link, unit, "pan", args); }), c.abort);
    }
    EXPECT_EQ(unit.count("stop"), 1u);
    // The name is a char pointer, so one side is made a string to compare the text and not the
    // addresses.
    if (c.name == std::string("falling behind")) {
      EXPECT_GT(now() - t0, 2.0) << "behind for more than 2.0 s";
      EXPECT_LT(now() - t0, 2.4);
    }
  }
}

TEST_F(RtMoves, ThePlaybacksArguments) {
  MotionKey a;
  a.t = 0.0;
  a.v.set("PAN", 0.0);
  MotionKey b;
  b.t = 0.3;
  b.v.set("PAN", 10.0);
  const MotionKeys keys{a, b};
  const AxisCurve curve(keys, "PAN");
  const PlaySamples s = play_samples(curve, 0.3);
  // In doubles 0.3 / 0.05 falls just below 6, so the samples run from index 0 to 5 and the last
  // one stands a step before the end. 1.0 / 0.05 is exactly 20 and gives 21 samples.
  ASSERT_EQ(s.size(), 6u) << "0.3 / 0.05 truncates to 5";
  EXPECT_DOUBLE_EQ(s[5].t, 0.25);
  EXPECT_DOUBLE_EQ(s[0].value, 0.0);
  EXPECT_EQ(play_samples(curve, 1.0).size(), 21u);

  const Model pan("pan");
  // A lead of 0 counts as none given and yields 0.9 for the pan; a positive lead is used as it is.
  EXPECT_DOUBLE_EQ(play_lead(0.0, pan), 0.9);
  EXPECT_DOUBLE_EQ(play_lead(0.25, pan), 0.25);
  // A span of 10 allows 1.5. A span of 1 would scale to 0.15, but the tolerance does not go below
  // 0.8 for this axis.
  EXPECT_DOUBLE_EQ(play_tol({{0.0, 0.0, 0.0}, {0.05, 10.0, 0.0}}, pan), 1.5);
  EXPECT_DOUBLE_EQ(play_tol({{0.0, 0.0, 0.0}, {0.05, 1.0, 0.0}}, pan), 0.8) << "10 x eps 0.08";
  EXPECT_DOUBLE_EQ(play_t_start(100.0), 101.5);
}

}  // namespace
}  // namespace pivotta::testing

// The turntable capture on scripted links and a virtual clock: how it ends
// (one done text for every way), STOP in a move, a pause and after a job was
// settled, CONTINUE, the start angle carried across a reconnect, the
// tolerance of a move not needed, the way back.

#include "tests/app/runs/capture_fixture.h"

#include "app/core/errors.h"
#include "app/motion/axis_model.h"

namespace pivotta {
namespace {

using namespace pivotta::testing;

// Each case gets a fresh fixture, and its arrange step runs before capture() builds the run. The
// text capture() returns is then compared with the row's last field, where an empty text means a
// normal finish.
TEST(CaptureRunEnds, EveryWayOfEndingGivesOneDoneText) {
  const struct {
    const char* name;
    std::function<void(CaptureRunTest&)> arrange;
    std::string done;
  } cases[] = {
      {"finished", [](CaptureRunTest&) {}, ""},
      {"a move's abort",
       [](CaptureRunTest& t) {
         t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
           // Jobs of one name are counted from 0, so this fails the second move. An Abort's own
           // words become the done text unchanged, while the ValueError further down gets its type
           // name in front.
           if (job == "move TURN" && nth == 1) return {std::nullopt, std::make_exception_ptr(Abort("TURN: too far"))};
           return t.ideal(link, job, nth);
         };
       },
       "TURN: too far"},
      {"a camera time-out",
       [](CaptureRunTest& t) {
         auto cam = turntable_camera();
         // The exception carries only the limit; the run puts it in brackets after its own
         // sentence about the missing photo.
         cam->fail_at(2, std::make_exception_ptr(capture::CaptureTimeout("90 s")));
         t.engine = cam;
       },
       "no photo arrived in time (90 s)"},
      {"another error",
       [](CaptureRunTest& t) {
         auto cam = turntable_camera();
         cam->fail_at(1, std::make_exception_ptr(ValueError("bad lens")));
         t.engine = cam;
       },
       "ValueError: bad lens"},
      {"no turntable reading",
       [](CaptureRunTest& t) { t.turn_pos = std::nullopt; },
       "TURN: no position reading -- the stops cannot be placed."},
  };
  for (const auto& c : cases) {
    CaptureRunTest t;
    c.arrange(t);
    EXPECT_EQ(t.capture(), c.done) << c.name;
    // A missing start reading must be noticed before any file is made, or a refused capture would
    // leave a session folder that looks begun.
    if (std::string(c.name) == "no turntable reading") {
      EXPECT_FALSE(fs::exists(t.folder() / "session.json")) << "refused before the record is written";
      EXPECT_FALSE(fs::exists(t.folder() / "capture_log.csv"));
    }
  }
}

TEST(CaptureRunEnds, NoCameraLogsEmptyPhotosAndABuiltRunHasNoState) {
  CaptureRunTest t;
  // Built by hand instead of through capture(), so that the state can be read before the run
  // starts. The ResumeState passed here is present but empty, and the run must treat it like none
  // at all.
  t.run = std::make_shared<CaptureRun>(t.bridge, t.plan, t.axes(), nullptr, ResumeState{}, false, t.clock);
  EXPECT_TRUE(t.run->state().empty());
  EXPECT_FALSE(t.run->resume_from()) << "an empty state is no resume";
  EXPECT_EQ(t.finish(), "");
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 4u);
  // Without a camera the stops are still visited and logged, one row for each of the four, and the
  // sidecar check below shows that no row leaves an .xmp file behind.
  for (const auto& r : rows) EXPECT_EQ(r.at("photo"), "");
  EXPECT_TRUE(t.run->state().finished);
  EXPECT_TRUE(t.session().contains("finished"));
  for (const auto& e : fs::directory_iterator(t.folder())) EXPECT_NE(e.path().extension(), ".xmp");
}

TEST(CaptureRunStop, StopInAMoveHaltsEachLinkOnce) {
  CaptureRunTest t;
  // TILT shares the turntable's link (one rig); the slider has its own.
  t.tilt_pos = 10.0;
  t.slide_pos = 5.0;
  t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
    if (job == "move TURN" && nth == 1) {
      // The cancel comes from inside the second move's reply, and the held job then never gives a
      // result. The run can therefore only end by noticing the cancel while it waits.
      t.run->cancel();
      return Reply::hold();
    }
    return t.ideal(link, job, nth);
  };
  // Three axes on two links: TURN and TILT share one. Halting once per axis would count two
  // stop_all calls on the turntable's link, so the run has to halt per link.
  RunAxes axes = {{"TURN", {t.turn, "pan"}}, {"TILT", {t.turn, "tilt"}}, {"SLIDE", {t.slide, "slide"}}};
  t.run = std::make_shared<CaptureRun>(t.bridge, t.plan, axes, nullptr, std::nullopt, false, t.clock);
  EXPECT_EQ(t.finish(), "stopped");
  EXPECT_EQ(t.turn->count("stop_all"), 1u);
  EXPECT_EQ(t.slide->count("stop_all"), 1u);
  const ResumeState st = t.run->state();
  // The first move landed and was logged, the second was cut short. The state counts completed
  // stops only, so it agrees with the single log row.
  EXPECT_EQ(st.stop, 1) << "one stop done in the sweep";
  EXPECT_EQ(st.done, 1);
  EXPECT_FALSE(st.finished);
  EXPECT_FALSE(t.session().contains("finished"));
  EXPECT_EQ(t.log_records().size(), 1u);
}

TEST(CaptureRunStop, StopAfterTheMoveWasSettledDoesNotUseItsResult) {
  CaptureRunTest t;
  t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
    // Here the cancel is followed by a normal landing, so the job has a good result although the
    // run is already stopped. That result must be dropped: no row is logged and the stop count
    // stays 0.
    if (job == "move TURN" && nth == 0) t.run->cancel();
    return t.ideal(link, job, nth);
  };
  EXPECT_EQ(t.capture(), "stopped");
  EXPECT_TRUE(t.log_records().empty());
  EXPECT_EQ(t.run->state().stop, 0);
}

TEST(CaptureRunStop, StopInAPauseEndsItWithoutHaltingTheLinks) {
  CaptureRunTest t;
  t.engine = turntable_camera();
  t.plan["mask_pass"] = true;
  t.bridge->on_record([&t](const BridgeCall& call) {
    // The pause signal itself triggers the cancel, so the stop falls while no axis is moving and
    // there is nothing to halt.
    if (call.signal == "run_pause") t.run->cancel();
  });
  EXPECT_EQ(t.capture(), "stopped");
  EXPECT_EQ(t.bridge->count("run_pause"), 1u);
  EXPECT_EQ(t.turn->count("stop_all"), 0u);
  EXPECT_EQ(t.log_records().size(), 4u) << "the photo pass was done";
  // Passes count from 0. The state already points at the backlit pass, with all four photo rows
  // logged before the pause.
  EXPECT_EQ(t.run->state().pass, 1);
}

TEST(CaptureRunPause, AnEarlyContinueDoesNotSkipThePause) {
  CaptureRunTest t;
  t.engine = turntable_camera();
  t.plan["mask_pass"] = true;
  std::atomic<bool> resumed_early{false};
  t.bridge->on_record([&](const BridgeCall& call) {
    // The flag limits this to the first photo, well before the pause. A run that remembered this
    // early CONTINUE would go straight through the pause later.
    if (call.signal == "run_progress" && call.args[0].at("phase") == "shot" && !resumed_early) {
      resumed_early = true;
      t.run->resume();  // CONTINUE while no pause is pending
    }
  });
  t.run = std::make_shared<CaptureRun>(t.bridge, t.plan, t.axes(), t.engine, std::nullopt, false, t.clock);
  // Started by hand because the test has to look at the run while it is paused, and capture()
  // hands back only the done text.
  t.run->start();
  ASSERT_TRUE(t.bridge->wait_for("run_pause", 1, 60.0));
  // Thirty virtual seconds pass from here before the pause is checked again, which gives a wrongly
  // remembered CONTINUE time to take effect.
  const double t0 = t.clock->now();
  // The run waits on the clock; let it wait a while (virtual) and look again.
  while (t.clock->now() < t0 + 30.0) std::this_thread::yield();
  EXPECT_TRUE(t.run->paused());
  EXPECT_FALSE(t.run->done());
  EXPECT_EQ(t.bridge->calls("run_pause")[0].args[0].get<std::string>().substr(0, 44),
            "Ring 1: photos done. Switch to the BACKLIGHT");
  t.run->resume();
  ASSERT_TRUE(t.bridge->wait_for("run_done", 1, 60.0));
  EXPECT_TRUE(t.run->join_for(INFINITY));
  EXPECT_EQ(t.bridge->calls("run_done")[0].args[0], "");
  EXPECT_FALSE(t.run->paused());
}

// ---------------------------------------------------------------- the start angle across connections

TEST(CaptureRunRebase, TheStartAngleIsCarriedIntoThePresentConnection) {
  // The start angle shifts by whole turns, 360 times the rounded value of (reading - turn_last) /
  // 360. For -60 after 300 that is -1, so 0 becomes -360; for 120 it is -0.5, which rounds to the
  // even 0. Without a last angle the start stays as it was, and without a start there is nothing
  // to shift.
  const struct {
    std::optional<double> turn0, turn_last;
    std::optional<std::string> epoch;
    double reading;
    std::optional<double> rebased;
    std::size_t readings;  // "where" jobs before the way back's own
  } cases[] = {
      {0.0, 300.0, "old.1", -60.0, -360.0, 1},
      {0.0, 300.0, "old.1", 300.0, 0.0, 1},
      {0.0, 300.0, "old.1", 120.0, 0.0, 1},  // exactly half a turn: the even count
      {0.0, 300.0, "old.1", 660.0, 360.0, 1},
      {0.0, 300.0, "run.1", -60.0, 0.0, 0},  // the same connection: no reading
      {5.0, std::nullopt, "old.1", -60.0, 5.0, 0},
      {std::nullopt, 300.0, "old.1", -60.0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    CaptureRunTest t;
    t.turn_pos = c.reading;
    ResumeState res;
    res.folder = t.tmp.path().string();
    res.turn0 = c.turn0;
    res.turn_last = c.turn_last;
    res.turn_epoch = c.epoch;
    EXPECT_EQ(t.capture(res, true), "") << c.reading;
    ASSERT_TRUE(t.run->resume_from());
    EXPECT_EQ(t.run->resume_from()->turn0, c.rebased) << c.reading << " " << c.epoch.value_or("");
    // The return-only run: its own reading, then (when far) the way back and one more reading.
    const std::vector<std::string> jobs = t.job_names(*t.turn);
    // Counts only the readings at the head of the job list; the one taken after the way back
    // follows the return job and is left out.
    std::size_t before = 0;
    while (before < jobs.size() && jobs[before] == "where") ++before;
    const bool turned_back = t.job_count(*t.turn, "return TURN") == 1;
    EXPECT_EQ(before, c.readings + 1) << c.reading;
    // In the first case the way back is 300 degrees, from -60 to -360. With the start left at 0 it
    // would be only 60 degrees, and the turntable would end a full turn away from where it began.
    EXPECT_EQ(turned_back, c.rebased.has_value() && std::fabs(c.reading - *c.rebased) > 0.5);
    EXPECT_EQ(t.run->state().turn_last, t.turn_pos) << "noted once the return ended";
    // The last angle and the connection it was read in are updated together, since an angle means
    // something only within its own connection.
    EXPECT_EQ(t.run->state().turn_epoch, "run.1");
    EXPECT_EQ(t.run->only_return(), true);
  }
}

// ---------------------------------------------------------------- the way back

TEST(CaptureRunReturn, TheTurntableTurnsBackOnlyWhenMoreThanHalfADegreeAway) {
  // The limit is strict: exactly 0.5 degrees stays put and 0.6 turns back. The logged line rounds
  // to whole degrees and drops the sign, so 0.6 reads as 1 and -345.2 as 345.
  const struct {
    double reading;
    bool turns;
    const char* line;
  } cases[] = {{0.5, false, ""},
               {0.6, true, "Returning to the start: the turntable turns back 1° the way it came."},
               {345.2, true, "Returning to the start: the turntable turns back 345° the way it came."},
               {-345.2, true, "Returning to the start: the turntable turns back 345° the way it came."}};
  for (const auto& c : cases) {
    CaptureRunTest t;
    t.turn_pos = c.reading;
    t.tilt_pos = 30.0;
    ResumeState res;
    res.folder = t.tmp.path().string();
    res.turn0 = 0.0;
    res.turn_last = c.reading;
    // The same connection name as the present one, so the start angle is used as it stands and
    // only the distance decides.
    res.turn_epoch = "run.1";
    res.tilt0 = 12.0;
    // The tilt stands at 30 and began at 12, so it has to move in every case, whether or not the
    // turntable does. When both move, the turntable goes first.
    t.tilt_finals = {12.0};
    EXPECT_EQ(t.capture(res, true, true), "");
    EXPECT_EQ(t.job_count(*t.turn, "return TURN"), c.turns ? 1u : 0u) << c.reading;
    const auto logs = t.bridge->calls("log");
    if (c.turns) {
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(logs[0].args[0], c.line);
      EXPECT_EQ(logs[0].args[1], "");
      EXPECT_EQ(t.progress_texts("return"),
                (std::vector<std::string>{"Returning to the start: turntable", "Returning to the start: tilt"}));
    } else {
      EXPECT_TRUE(logs.empty());
      EXPECT_EQ(t.progress_texts("return"), (std::vector<std::string>{"Returning to the start: tilt"}));
    }
    EXPECT_EQ(t.job_count(*t.tilt, "move TILT"), 1u);
    EXPECT_FALSE(fs::exists(t.tmp / "session.json")) << "a return writes no file";
  }
}

TEST(CaptureRunReturn, WithoutTiltOrSliderTheyAreSkippedSilently) {
  CaptureRunTest t;
  t.turn_pos = 0.0;
  ResumeState res;
  res.folder = t.tmp.path().string();
  res.turn0 = 0.0;
  res.tilt0 = 12.0;  // no TILT axis
  EXPECT_EQ(t.capture(res, true), "");
  EXPECT_TRUE(t.progress_texts("return").empty());
  // The recorded tilt start survives in the state although there is no axis to bring back to it.
  EXPECT_EQ(t.run->state().tilt0, 12.0);
}

// ---------------------------------------------------------------- a move not needed

TEST(CaptureRunTolerance, TiltWithinTwiceItsEpsDoesNotMove) {
  // The limit lies between 0.15 and 0.17 degrees from the target of 10. A skipped move logs the
  // real reading, such as 10.150, and a made one logs where it landed.
  const struct {
    std::optional<double> reading;
    bool moves;
    const char* logged;
  } cases[] = {{10.15, false, "10.150"}, {10.17, true, "10.000"}, {9.85, false, "9.850"}};
  for (const auto& c : cases) {
    CaptureRunTest t;
    t.plan["tilt_ring1_head"] = 10.0;
    t.tilt_pos = c.reading;
    t.tilt_finals = {10.0};
    EXPECT_EQ(t.capture(std::nullopt, false, true), "");
    EXPECT_EQ(t.job_count(*t.tilt, "move TILT"), c.moves ? 1u : 0u) << *c.reading;
    const auto rows = t.log_records();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].at("tilt_deg"), c.logged) << "a skipped move keeps its reading (r3)";
  }
}

TEST(CaptureRunTolerance, TheFirstStopOfAReversedSweepUsesTheTunedTolerance) {
  // 2 rings alternate, 4 stops: ring 2 starts at position 4, where ring 1 ended.
  const struct {
    // With no tuned error the limit again lies between 0.15 and 0.17. A tuned 0.25 widens it
    // enough to accept 0.24, but a tuned 0.5 still refuses 0.31, so the widening has a ceiling.
    double err_max;
    double off;  // how far from position 4 the turntable stands at ring 2's start
    bool skipped;
  } cases[] = {{0.0, 0.15, true}, {0.0, 0.17, false}, {0.25, 0.24, true}, {0.5, 0.31, false}};
  for (const auto& c : cases) {
    CaptureRunTest t;
    t.plan["rings"] = 2;
    t.turn->script([&](LinkScript& s) {
      auto model = std::make_shared<Model>("pan", Json{{"err_max", c.err_max}});
      s.models["pan"] = model;
    });
    t.turn_err = c.off;
    EXPECT_EQ(t.capture(), "");
    // Two rings of four stops need eight moves; skipping ring 2's first stop saves one, yet that
    // stop still gets its own log row.
    EXPECT_EQ(t.job_count(*t.turn, "move TURN"), c.skipped ? 7u : 8u) << c.err_max << " " << c.off;
    const auto rows = t.log_records();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4].at("stop"), "4");
    EXPECT_EQ(rows[4].at("how"), c.skipped ? "skipped" : "move");
    if (c.skipped) {
      EXPECT_EQ(rows[4].at("move_s"), "0.0");
    }
  }
}

TEST(CaptureRunTolerance, AMoveWithoutALandingRecordsItsTarget) {
  CaptureRunTest t;
  t.plan["stops"] = 3;
  t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
    // The move succeeds but reports neither a landing nor an error.
    if (job == "move TURN") return {Json{{"final", nullptr}, {"error", nullptr}, {"seconds", 1.0}}};
    return t.ideal(link, job, nth);
  };
  EXPECT_EQ(t.capture(), "");
  // The three stops are 120 degrees apart from a start at 10, so stop 2's target is 10 + 120 =
  // 130. The target stands in for the missing landing in the state only; the log leaves both
  // measured columns empty.
  EXPECT_EQ(t.run->state().turn_last, 130.0) << "noted before stop 3: stop 2's target";
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("turn_deg"), "");
  EXPECT_EQ(rows[0].at("turn_error_deg"), "");
  EXPECT_EQ(t.progress_texts("shot")[0], "Position 1 done (no reading)");
}

}  // namespace
}  // namespace pivotta

// The turntable plan's record and the plan line under the tab's settings.

#include <gtest/gtest.h>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/session_files.h"
#include "app/motion/axis_model.h"
#include "app/runs/turntable_plan.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

// The nominal turntable's rate at the fast positioning speed (3.4 degrees a second).
double nominal_rate() { return Model("pan").rate(FAST_SPEED); }

// The plan's key order is part of what is checked, since the keys are compared as a list. The
// names carry blanks and a tab around them to show that each is trimmed before it is stored.
TEST(TurntablePlan, KeysInOrderTrimmedNamesAndTheMaskPassNeedsACamera) {
  TurntableForm form;
  form.session = "  pot one  ";
  form.out_folder = " /x/y ";
  form.watch_folder = "\t/w ";
  form.mask = true;
  // The ring keys do not stay together in the plan: rings, tilt_step and slide_step take places in
  // the middle, and the three head and first-ring keys follow after alternate. Values pass through
  // unchanged, nulls included.
  form.ring_keys = Json{{"rings", 3}, {"tilt_step", 10.0}, {"tilt_step_head", -10.0}, {"slide_step", 0.0},
                        {"tilt_ring1", nullptr}, {"tilt_ring1_head", nullptr}};
  form.tilt_ref = Json{{"level", 0.0}, {"lowest", -60.0}};
  const Json plan = turntable_plan(form);
  const std::vector<std::string> keys = json_keys(plan);
  EXPECT_EQ(keys, (std::vector<std::string>{"stops", "direction", "precise", "settle", "shots", "rings", "tilt_step",
                                            "slide_step", "engine", "autofocus", "watch_folder", "watch_timeout",
                                            "out_folder", "session", "mask_pass", "return_to_start", "alternate",
                                            "tilt_step_head", "tilt_ring1", "tilt_ring1_head", "tilt_ref"}));
  EXPECT_EQ(plan.at("session"), "pot one");
  EXPECT_EQ(plan.at("out_folder"), "/x/y");
  EXPECT_EQ(plan.at("watch_folder"), "/w");
  EXPECT_EQ(plan.at("mask_pass"), true);
  EXPECT_EQ(plan.at("rings"), 3);
  EXPECT_EQ(plan.at("tilt_step_head"), -10.0);
  EXPECT_EQ(plan.at("tilt_ref"), form.tilt_ref);
  // The form still asks for the mask pass, but without a camera the plan turns it off. A session
  // of blanks is trimmed to nothing and then gets the default name, so trimming must come before
  // the check for empty. A null tilt_ref keeps its key.
  form.engine = "none";
  form.session = "   ";
  form.tilt_ref = nullptr;
  const Json none = turntable_plan(form);
  EXPECT_EQ(none.at("mask_pass"), false);
  EXPECT_EQ(none.at("session"), "turntable");
  EXPECT_TRUE(none.at("tilt_ref").is_null());
}

TEST(TurntablePlan, PlanLineExamples) {
  TurntableForm base;
  // Each case starts from a copy of this form and changes just what it names, so the other
  // settings are the form's defaults. Comparing the first two cases, precise positioning costs 84
  // s over 24 positions, or 3.5 s at each.
  base.ring_keys = Json{{"rings", 1}};
  const struct {
    const char* name;
    std::function<void(TurntableForm&)> change;
    double seconds;
    std::string text;
    std::vector<std::string> warns;
  } cases[] = {
      {"defaults", [](TurntableForm&) {}, 285.9, "24 positions (15.00° apart) x 1 ring(s) = 24 photo(s), about 5 min.",
       {}},
      {"fast", [](TurntableForm& f) { f.precise = false; }, 201.9,
       "24 positions (15.00° apart) x 1 ring(s) = 24 photo(s), about 3 min.", {}},
      {"mask pass, watch",
       [](TurntableForm& f) {
         // Photos are positions x rings x shots, 36 x 3 x 2 = 216. The backlit count leaves out
         // the shots, 36 x 3 = 108, as one mask photo is taken at each position. The 2871.3 s are
         // 47.9 minutes, shown as 48.
         f.stops = 36;
         f.ring_keys = Json{{"rings", 3}};
         f.shots = 2;
         f.settle = 0.5;
         f.precise = false;
         f.mask = true;
         f.engine = "watch";
       },
       2871.3,
       "36 positions (10.00° apart) x 3 ring(s) = 216 photo(s) + 108 backlit, about 48 min. Rings alternate direction, "
       "so cables never wind.",
       {}},
      {"seven positions", [](TurntableForm& f) { f.stops = 7; }, -1.0,
       "7 positions (51.43° apart) x 1 ring(s) = 7 photo(s), about 3 min.", {}},
      {"mask without a camera",
       [](TurntableForm& f) {
         // The request for masks is dropped when the plan is made, so both the time and the text
         // equal those of the defaults, with no backlit count.
         f.mask = true;
         f.engine = "none";
       },
       285.9, "24 positions (15.00° apart) x 1 ring(s) = 24 photo(s), about 5 min.", {}},
      {"one way",
       [](TurntableForm& f) {
         // With alternation off the turns add up in one direction, one for each ring, and the line
         // warns of 2 turns. The sentence about rings changing direction is left out. This is a
         // warning and not a blocker, so the run may still start.
         f.ring_keys = Json{{"rings", 2}};
         f.alternate = false;
       },
       -1.0, "24 positions (15.00° apart) x 2 ring(s) = 48 photo(s), about 10 min.",
       {"Every ring turns the same way: 2 turns in all. Only for a turntable with nothing attached -- a cable would "
        "wind round."}},
  };
  for (const auto& c : cases) {
    TurntableForm form = base;
    c.change(form);
    const Json plan = turntable_plan(form);
    // A negative number marks a case whose seconds are not compared; its minutes are still checked
    // through the text.
    if (c.seconds > 0) {
      EXPECT_NEAR(plan_seconds(plan, nominal_rate()), c.seconds, 0.05) << c.name;
    }
    // The two empty strings stand for the ring tilts' text and the ring check's complaint, and
    // true says that a turntable is there. With these neutral values the line depends on the plan
    // and the rate alone.
    const PlanLine line = plan_line(plan, nominal_rate(), "", "", true);
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(line.warns, c.warns) << c.name;
    EXPECT_TRUE(line.blocks.empty()) << c.name;
  }
}

TEST(TurntablePlan, BlockersAndTheRingTilts) {
  const Json plan = turntable_plan(TurntableForm{});
  // A missing turntable is reported alone. The complaint about ring 3 is passed in both calls, and
  // comes through once the last argument is true.
  EXPECT_EQ(plan_line(plan, 3.4, "", "ring 3 is outside", false).blocks,
            std::vector<std::string>{std::string(NO_TURNTABLE_BLOCKER)})
      << "no ring check without a turntable";
  EXPECT_EQ(plan_line(plan, 3.4, "", "ring 3 is outside", true).blocks, std::vector<std::string>{"ring 3 is outside"});
  // The ring tilts' text is not a blocker: it is put behind the finished line after one space.
  EXPECT_EQ(plan_line(plan, 3.4, "Ring tilts: 1 at +5.0°.", "", true).text,
            "24 positions (15.00° apart) x 1 ring(s) = 24 photo(s), about 5 min. Ring tilts: 1 at +5.0°.");
  // A rate of zero would make the time for a turn infinite if it were divided by directly.
  EXPECT_TRUE(std::isfinite(plan_seconds(plan, 0.0))) << "the speed floor keeps it finite";
}

TEST(TurntableReports, TimeLeft) {
  // Seconds are cut, not rounded, so 59.9 shows as 0:59. Minutes run on past 59 without an hours
  // part: 3725 s are 62 x 60 + 5, shown as 62:05. A negative time, as when a run takes longer than
  // estimated, shows as 0:00.
  const struct {
    double s;
    const char* text;
  } cases[] = {{0.0, "0:00"}, {59.9, "0:59"}, {61.0, "1:01"}, {3725.0, "62:05"}, {7200.0, "120:00"}, {-3.0, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(eta_text(c.s), c.text) << c.s;
}

TEST(TurntableReports, EveryWayARunEnds) {
  // Ring and stop are counted from 0 in the state and from 1 in the status line, so ring 1 and
  // stop 4 read as stop 5 of ring 2.
  ResumeState stopped;
  stopped.folder = "/s/pot_1";
  stopped.ring = 1;
  stopped.stop = 4;
  stopped.turn0 = -360.0;
  const Json plan = {{"stops", 12}};
  {
    // The second argument tells a return to the start from a capture, and the last one is the
    // resume held before the run. A stopped capture with a folder gives a new resume, made of its
    // own state and plan.
    const RunEnd e = run_end("stopped", false, stopped, plan, "/s/pot_1", std::nullopt);
    ASSERT_TRUE(e.resume);
    EXPECT_EQ(e.resume->state, stopped);
    EXPECT_EQ(e.resume->plan, plan);
    EXPECT_TRUE(e.show_resume);
    EXPECT_EQ(e.log, "Capture ended: stopped.");
    EXPECT_EQ(e.log_colour, C_WARN);
    EXPECT_EQ(e.status, "Ended: stopped  --  RESUME carries on from stop 5 of ring 2.");
    EXPECT_TRUE(e.check_landings);
  }
  {
    // An empty state means there is nothing to carry on, so no resume is offered and the status
    // has no RESUME hint. A reason other than stopped is logged in red.
    const RunEnd e = run_end("TURN: too far", false, ResumeState{}, plan, "", std::nullopt);
    EXPECT_FALSE(e.resume) << "failed before a session folder";
    EXPECT_EQ(e.log_colour, C_RED);
    EXPECT_EQ(e.status, "Ended: TURN: too far");
  }
  // A RESUME that is not carried on ends its line with one full stop.
  EXPECT_EQ(run_end(not_resumed_text("the log capture_log.csv cannot be read (it is not UTF-8 text)"), false,
                    ResumeState{}, plan, "", std::nullopt)
                .log,
            "Capture ended: Not carried on: the log capture_log.csv cannot be read (it is not UTF-8 text); nothing in "
            "the session folder was changed.");
  {
    ResumeState all = stopped;
    // The finished flag outweighs the stop reason: the photos are complete, and a resume would
    // have no position left to take.
    all.finished = true;
    const RunEnd e = run_end("stopped", false, all, plan, "/s/pot_1", std::nullopt);
    EXPECT_FALSE(e.resume) << "stopped on the way back: every position was taken";
    EXPECT_EQ(e.status, "Ended: stopped");
  }
  {
    // A resume is passed in here, and a capture that ends without a reason clears it. Otherwise a
    // later RESUME would go back to a capture that is already complete.
    const RunEnd e = run_end("", false, stopped, plan, "/s/pot_1", TurntableResume{stopped, plan});
    EXPECT_FALSE(e.resume);
    EXPECT_TRUE(e.finished);
    EXPECT_EQ(e.log, "Capture finished. Photos, sidecars and capture_log.csv are in /s/pot_1.");
    EXPECT_EQ(e.log_colour, C_TEAL);
    EXPECT_TRUE(e.to_photogrammetry);
  }
  {
    // Through the shutter cable the photos are still on the card.
    const RunEnd e = run_end("", false, stopped, Json{{"stops", 12}, {"engine", "card"}}, "/s/pot_1", std::nullopt);
    EXPECT_TRUE(e.finished);
    EXPECT_FALSE(e.to_photogrammetry);
    EXPECT_EQ(e.log,
              "Capture finished. capture_log.csv and the sidecars are in /s/pot_1; the photos are on the camera's "
              "card -- bring them in with File > Import Card Photos.");
    EXPECT_EQ(e.status, "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.");
  }
  // A return keeps the stopped capture's resume whether it arrives or is stopped on the way. The
  // state passed in has a new turn0, last reading and epoch, and these must replace the older ones
  // in the resume, since the turntable has moved since. The stop to carry on from stays 4.
  for (const std::string why : {"", "stopped"}) {
    ResumeState back = stopped;
    back.turn0 = 0.0;
    back.turn_last = 0.2;
    back.turn_epoch = "run.9";
    const RunEnd e = run_end(why, true, back, plan, "", TurntableResume{stopped, plan});
    ASSERT_TRUE(e.resume);
    EXPECT_TRUE(e.show_resume);
    EXPECT_EQ(e.resume->state.turn0, 0.0);
    EXPECT_EQ(e.resume->state.turn_epoch, "run.9");
    EXPECT_EQ(e.resume->state.stop, 4);
    EXPECT_FALSE(e.check_landings);
    EXPECT_EQ(e.log, why.empty() ? "Back at the start." : "Return to start ended: stopped.");
    EXPECT_EQ(e.status, why.empty() ? "Back at the start. RESUME carries on the stopped capture." : "Ended: stopped");
  }
}

}  // namespace
}  // namespace pivotta

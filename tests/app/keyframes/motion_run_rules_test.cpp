// The motion run's own figures and texts: whole-turn shifts, the continuous
// time-lapse's schedule, the time left of a stepped run, what one unit's
// stored-pose move teaches, and the closing report.
#include "app/keyframes/motion_run_rules.h"

#include <gtest/gtest.h>

#include "app/keyframes/pose_timing.h"

namespace pivotta {
namespace {

TEST(MotionRules, TurnShiftGoesToTheNearestTurnAndAHalfTurnToTheEvenOne) {
  struct Case {
    double pos, first, shift;
  };
  for (const Case c : {Case{190, 0, 360}, {180, 0, 0}, {540, 0, 720}, {-180, 0, 0}, {-190, 0, -360},
                       {10, 0, 0}, {725, 5, 720}, {370.2, 10, 360}}) {
    EXPECT_EQ(turn_shift(c.pos, c.first), c.shift) << c.pos << " from " << c.first;
  }
}

TEST(MotionRules, ContinuousTimeLapseSchedule) {
  EXPECT_EQ(ct_frames(60.0, 5.0), 13);
  EXPECT_EQ(ct_frames(2.4, 0.8), 4) << "2.4 / 0.8 comes out just below 3";
  EXPECT_EQ(ct_frames(0.0, 5.0), 1);
  EXPECT_EQ(ct_frames(3.0, 10.0), 1);
  EXPECT_EQ(ct_frames(60.0, ct_interval(Json{{"interval", 0.2}})), 121);
  struct Case {
    Json plan;
    double interval;
  };
  for (const Case& c : {Case{Json{{"interval", 0.2}}, 0.5}, {Json{{"interval", 0}}, 5.0}, {Json{{"interval", ""}}, 5.0},
                        {Json::object(), 5.0}, {Json{{"interval", 2.5}}, 2.5}}) {
    EXPECT_EQ(ct_interval(c.plan), c.interval) << c.plan.dump();
  }
}

TEST(MotionRules, TimeLeftOfASteppedRun) {
  EXPECT_EQ(stepped_eta(10, 4, 30.0, 5.0), 45.0) << "6 x max(7.5, 5)";
  EXPECT_EQ(stepped_eta(10, 4, 8.0, 5.0), 30.0) << "the interval is the floor";
  EXPECT_EQ(stepped_eta(10, 4, 8.0, 0.0), 12.0) << "no floor: the measured time alone";
  EXPECT_EQ(stepped_eta(10, 10, 50.0, 5.0), 0.0);
}

TEST(MotionRules, StoringAndTakingOverTexts) {
  EXPECT_EQ(store_range_text(0, 4), "Storing K1-K4 as P1-P4 on the units first: the rig visits each once, then the "
                                    "move starts from K1.");
  EXPECT_EQ(store_range_text(2, 5), "Storing K3-K5 as P3-P5 on the units first: the rig visits each once, then the "
                                    "move starts from K1.");
  EXPECT_EQ(store_range_text(3, 4), "Storing K4 as P4 on the units first: the rig visits it once, then the move "
                                    "starts from K1.");
  EXPECT_EQ(adopted_text(1), "The keys are stored on the units as P1 -- using them as they are.");
  EXPECT_EQ(adopted_text(6), "The keys are stored on the units as P1-P6 -- using them as they are.");
}

// A move whose model duration is exactly `model_s` seconds: the slide's own
// move over the distance that takes that long.
PoseMoveOutcome move_of(double model_s) {
  PoseMoveOutcome m{.dist = 10.0, .sent = 0.3, .accel = 0.25, .sdk = "slide", .rig = false, .k = 1.0, .lat = 0.6,
                    .t_move = std::nullopt, .t_end = std::nullopt, .est = std::nullopt};
  const double one = pose_seconds(m.dist, m.sent, m.accel, m.sdk, m.rig);
  m.dist *= model_s / one;  // not linear in general: scale until close
  for (int i = 0; i < 60; ++i) {
    const double got = pose_seconds(m.dist, m.sent, m.accel, m.sdk, m.rig);
    m.dist *= model_s / got;
  }
  return m;
}

TEST(MotionRules, LearningFromOneMove) {
  PoseMoveOutcome m = move_of(4.0);
  const double model_s = pose_seconds(m.dist, m.sent, m.accel, m.sdk, m.rig);
  ASSERT_NEAR(model_s, 4.0, 1e-9);

  // the unit's estimate at exactly 0.6 of the model
  m.est = 0.6 * model_s;
  EXPECT_EQ(learn_pose_move(m).factor, 0.6);
  // at 1.61 it is not used; the measured rule is tried and, without a timing, learns nothing
  m.est = 1.61 * model_s;
  EXPECT_EQ(learn_pose_move(m).factor, std::nullopt);
  // ... and with one, it learns the mean of planned and measured
  m.t_move = 0.5;
  m.t_end = 0.5 + 1.2 * model_s;
  m.reached = true;
  EXPECT_EQ(learn_pose_move(m).factor, 1.1);
  EXPECT_EQ(learn_pose_move(m).delay, 0.55) << "0.5 x 0.6 + 0.5 x 0.5";

  // planned with k 2.0, measured 1.6 of the prediction: 2.6 held at 2.0
  m.est.reset();
  m.k = 2.0;
  m.t_end = 0.5 + 1.6 * model_s * 2.0;
  EXPECT_EQ(learn_pose_move(m).factor, 2.0);

  // start delays held within 0.3..1.6
  m.lat = 1.4;
  m.t_move = 2.2;
  m.t_end = 2.2 + 1.0 * model_s * 2.0;
  EXPECT_EQ(learn_pose_move(m).delay, 1.6);
  m.lat = 0.2;
  m.t_move = 0.3;
  m.t_end = 0.3 + 1.0 * model_s * 2.0;
  EXPECT_EQ(learn_pose_move(m).delay, 0.3);

  // readings that came late: no measured factor and no delay, the estimate still counts
  m.max_gap = 1.5;
  EXPECT_EQ(learn_pose_move(m).factor, std::nullopt);
  m.est = 1.2 * model_s;
  EXPECT_EQ(learn_pose_move(m).factor, 1.2);
  EXPECT_EQ(learn_pose_move(m).delay, std::nullopt);

  // a linked rig learns only from its estimate
  m.max_gap = 0.0;
  m.rig = true;
  m.est.reset();
  EXPECT_EQ(learn_pose_move(m).factor, std::nullopt);

  // seen to set off but never to come to rest: nothing from its duration
  m.rig = false;
  m.t_end.reset();
  EXPECT_EQ(learn_pose_move(m).factor, std::nullopt);
  m.est = model_s;
  EXPECT_EQ(learn_pose_move(m).factor, 1.0);
  EXPECT_EQ(learn_pose_move(m).delay, 0.3) << "0.25 held at 0.3";
}

// Each bound of the learning at its limit and just either side: the unit's
// estimate within 0.6..1.6 of the model, a measured move within 0.6..1.6 of the
// prediction, readings at most 1 s apart.
TEST(MotionRules, LearningBoundsAtTheirLimits) {
  const PoseMoveOutcome base = move_of(4.0);
  const double model_s = pose_seconds(base.dist, base.sent, base.accel, base.sdk, base.rig);
  for (const auto& [ratio, factor] : {std::pair<double, std::optional<double>>{0.59, std::nullopt}, {0.6, 0.6},
                                      {1.0, 1.0}, {1.6, 1.6}, {1.61, std::nullopt}}) {
    PoseMoveOutcome m = base;
    m.est = ratio * model_s;
    EXPECT_EQ(learn_pose_move(m).factor, factor) << "estimate at " << ratio;
  }
  // measured with k 1.0: the mean of planned and measured
  for (const auto& [ratio, factor] : {std::pair<double, std::optional<double>>{0.59, std::nullopt}, {0.6, 0.8},
                                      {1.6, 1.3}, {1.61, std::nullopt}}) {
    PoseMoveOutcome m = base;
    m.reached = true;
    m.t_move = 0.5;
    m.t_end = 0.5 + ratio * model_s;
    EXPECT_EQ(learn_pose_move(m).factor, factor) << "measured at " << ratio;
  }
  for (const auto& [gap, learned] : {std::pair{0.99, true}, {1.0, true}, {1.01, false}}) {
    PoseMoveOutcome m = base;
    m.reached = true;
    m.t_move = 0.5;
    m.t_end = 0.5 + model_s;
    m.max_gap = gap;
    const LearnedTiming t = learn_pose_move(m);
    EXPECT_EQ(t.factor.has_value(), learned) << gap;
    EXPECT_EQ(t.delay.has_value(), learned) << gap;
  }
  // and the report times a segment whose readings came at most 1 s apart
  const Json timed{{"axis", "PAN"}, {"planned_s", 4.0}, {"took_s", 3.9}, {"started_s", 0.2}, {"max_gap", 1.0}};
  EXPECT_EQ(report_part(timed), "PAN 3.9 s (-0.1), set off +0.2 s");
  Json late = timed;
  late["max_gap"] = 1.01;
  EXPECT_EQ(report_part(late), "PAN not timed (its readings came late)");
}

TEST(MotionRules, ReportAndWarning) {
  const Json pan{{"segment", 1}, {"axis", "PAN"}, {"planned_s", 4.0}, {"took_s", 3.9}, {"started_s", 0.2},
                 {"unit_s", nullptr}, {"linked", false}, {"max_gap", 0.0}};
  const Json tilt{{"segment", 1}, {"axis", "TILT"}, {"planned_s", 4.0}, {"took_s", 4.0}, {"started_s", 0.0},
                  {"unit_s", nullptr}, {"linked", false}, {"max_gap", 1.5}};
  EXPECT_EQ(finished_text(false, 12.0, {report_part(pan), report_part(tilt)}, true),
            "Move finished -- planned 12.0 s: PAN 3.9 s (-0.1), set off +0.2 s; TILT not timed (its readings came "
            "late). Timing learned for the next run.");
  EXPECT_EQ(finished_text(true, 3.0, {}, false), "Preview finished -- planned 3.0 s: no unit moves.");

  Json linked = pan;
  linked["axis"] = "PAN+TILT";
  linked["linked"] = true;
  linked["unit_s"] = 4.34;
  EXPECT_EQ(report_part(linked), "PAN+TILT (linked) 4.3 s (+0.3)");
  linked["unit_s"] = nullptr;
  EXPECT_EQ(report_part(linked), "PAN+TILT 3.9 s (-0.1), set off +0.2 s") << "no estimate: the measured form";
  Json untimed = pan;
  untimed["took_s"] = nullptr;
  EXPECT_EQ(report_part(untimed), "PAN not timed");

  EXPECT_EQ(gaps_text({}), "");
  EXPECT_EQ(gaps_text({{"TILT", 1.5}, {"PAN", 1.2}}),
            "PAN, TILT: position readings paused for up to 1.5 s during the move -- the Bluetooth link is struggling. "
            "Keep the computer's Bluetooth close to the units, with a clear line, away from USB 3 drives and Wi-Fi "
            "routers.");
}

// The end line's place for every kind of run and camera: the watch folder's
// frames are named where they are, a watch folder that is the session folder
// is not named apart.
TEST(MotionRules, WhereAFinishedRunsFilesAre) {
  struct Case {
    const char* mode;
    std::optional<std::string> folder;
    std::optional<std::string> photos_in;
    bool on_card;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"timelapse", std::nullopt, "/cam", false, ""},
      {"timelapse", "/s/move", std::nullopt, false, " Frames and motion_log.csv are in /s/move."},
      {"stopmotion", "/s/move", "/cam", false, " motion_log.csv is in /s/move; the frames are in /cam."},
      {"ctimelapse", "/s/move", "/cam", false, " motion_log.csv is in /s/move; the frames are in /cam."},
      {"timelapse", "/s/move", std::nullopt, true,
       " motion_log.csv and the sidecars are in /s/move; the frames are on the camera's card -- bring them in with "
       "File > Import Card Photos."},
      {"realtime", "/s/move", "/cam", false, " realtime_log.csv and move.json are in /s/move."},
      {"preview", "/s/move", std::nullopt, true, " realtime_log.csv and move.json are in /s/move."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(motion_place(c.mode, c.folder, c.photos_in, c.on_card), c.want) << c.mode << " " << c.want;
  }
}

}  // namespace
}  // namespace pivotta

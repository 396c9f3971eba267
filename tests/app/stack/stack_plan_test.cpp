// The FOCUS STACK tab's planning: the default plan line in full, the step and
// count modes, the warnings and blockers with their thresholds, the landing
// precision, the plan record and the settings it saves.
#include "app/stack/stack_plan.h"
#include "app/stack/stack_texts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/palette.h"
#include "app/core/session_files.h"
#include "app/core/prefs.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

// Builds the slider facts the planner reads. err_max and limits are in centimetres, while the plan
// works in millimetres: limits of 0.4 and 59.6 come back in a blocker as 4.0 to 596.0 mm. Left
// out, they stand for a slider with no measured error and no tuned ends.
SlideFacts slide(bool slider, bool numeric = false, std::optional<double> err_max = std::nullopt,
                 std::optional<Limits> limits = std::nullopt) {
  SlideFacts f;
  f.slider = slider;
  f.numeric = numeric;
  f.err_max = err_max;
  f.limits = limits;
  return f;
}

// Without a measured error the landing precision counts as 0.5 mm, so steps under 1 mm would be
// close to it.
const SlideFacts UNTUNED = slide(true);
// The numeric flag alone brings the precision to 0.2 mm, which is why the warnings in the tables
// below quote ±0.20 mm and start under 0.4 mm.
const SlideFacts RIG = slide(true, true);

TEST(StackPlan, DefaultSettingsInFull) {
  const StackReplan r = stack_replan(StackSettings{}, UNTUNED);
  // The lens step of 1.2637 mm goes 15.8 times into the 20 mm from 50 to 70. That is rounded up to
  // 16 gaps, so 17 photos, and the gap shrinks to 20 / 16 = 1.25 mm to land exactly on the far
  // end. ASSERT, because the next lines index the list.
  ASSERT_EQ(r.positions.size(), 17u);
  EXPECT_EQ(r.positions[1], 51.25);
  EXPECT_EQ(r.positions.back(), 70.0);
  EXPECT_EQ(r.spacing, 1.25);
  // 5.5 s a photo makes 17 x 5.5 = 93.5 s, and the fraction is cut off, not rounded up; the text
  // shows the same value as 1:33.
  EXPECT_EQ(r.seconds, 93);
  // The whole line is compared, so a change of wording, rounding or order fails here. The later
  // tests look only at its start or search it for one phrase.
  EXPECT_EQ(r.text,
            "17 photos, 1.25 mm apart, across 20.00 mm of depth -- about 1:33 min. Depth of field per photo about "
            "1.81 mm. At f/8 the working aperture is f/12: diffraction blur 16 \u00b5m of the 19 \u00b5m allowed -- "
            "sharp. Sharpest up to about f/9.3. Photos by aperture: f/4 33 \u00b7 f/5.6 24 \u00b7 f/8 17 \u00b7 "
            "f/11 13 (slightly soft) \u00b7 f/16 9 (diffraction) \u00b7 f/22 7 (diffraction). The stack moves from "
            "near to far, every step the same way.");
  // the photos overlap by 0.56 mm against 0.50 mm: nothing to warn
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(r.blockers.empty());
  // Each step mode shows its own input field: overlap for the lens mode, step for "step", count
  // for "count". The watch and card fields follow the engine instead.
  EXPECT_TRUE(r.show_overlap);
  EXPECT_FALSE(r.show_step || r.show_count || r.show_watch || r.show_card);
  // The lens step is the 1.81 mm depth of field less the 30 % overlap, about 1.805 x 0.7. The
  // function returns it unrounded, hence the tolerance; the plan record holds it rounded to four
  // decimals, hence the exact comparison after it.
  EXPECT_NEAR(stack_step_mm(StackSettings{}), 1.2637, 5e-5);
  EXPECT_EQ(stack_plan(StackSettings{}, r.positions).step_mm, 1.2637);
}

TEST(StackPlan, ModesWarningsAndBlockers) {
  struct Case {
    const char* name;
    StackSettings s;
    SlideFacts slide;
    // The expected number of positions; 0 means the case does not check it.
    std::size_t n;
    std::vector<std::string> warnings;
    std::vector<std::string> blockers;
  };
  StackSettings step2;
  step2.step_by = "step";
  step2.step_mm = 2.0;
  // Copies the step mode along with the range, so only the step size differs from the case before.
  // The cases below build on each other in the same way, and changing an early one changes those
  // copied from it.
  StackSettings step03 = step2;
  step03.step_mm = 0.3;
  StackSettings count20;
  count20.step_by = "count";
  count20.near_mm = 0.0;
  count20.far_mm = 20.0;
  StackSettings equal;
  equal.far_mm = equal.near_mm;
  // Takes over the equal ends and moves the far one 0.02 mm away: two positions, but still too
  // close together to count as a range.
  StackSettings close = equal;
  close.far_mm = close.near_mm + 0.02;
  // 500 mm in steps of 0.05 mm is 10000 gaps and so 10001 positions. The list is still built in
  // full, and a blocker, not a shortened list, reports the excess.
  StackSettings huge = step2;
  huge.near_mm = 0.0;
  huge.far_mm = 500.0;
  huge.step_mm = 0.05;
  StackSettings f22;
  f22.step_by = "step";
  f22.step_mm = 1.0;
  f22.fnum = 22.0;
  f22.mag = 1.0;
  StackSettings macro;
  macro.mag = 1.25;
  // A fifth of a depth of field below one millimetre is a step far under 0.4 mm. Yet the case
  // expects only the macro warning, so a step derived from the lens does not bring up the one
  // about landing precision.
  macro.overlap = 80;
  StackSettings at12 = macro;
  at12.mag = 1.2;
  // The far end of 600 mm lies 4 mm past the tuned 596 mm, so this range is blocked.
  StackSettings tuned;
  tuned.far_mm = 600.0;
  // The near end of 3.96 mm is 0.04 mm before the tuned 4.0 mm and must still pass. The 66.04 mm
  // up to 70 in steps of 1 mm round up to 67 gaps, so 68 photos.
  StackSettings grace;
  grace.near_mm = 3.96;
  grace.step_by = "step";
  const SlideFacts tuned_slide = slide(true, false, 0.005, Limits{0.4, 59.6});
  const std::string range = "Set a near end and a far end apart (SET NEAR HERE, SET FAR HERE).";
  const std::vector<Case> cases = {
      {"step 2 mm on a rig",
       step2,
       RIG,
       11,
       {"Steps of 2.00 mm, but each photo is sharp over only about 1.81 mm (at 0.5x, f/8): soft bands between the "
        "photos are likely. About 17 photos overlap them by 30 % -- or choose Step from: Lens."},
       {}},
      {"step 0.3 mm on a rig",
       step03,
       RIG,
       68,
       {"Steps of 0.30 mm are close to how precisely the slider lands (up to \u00b10.20 mm): the stack may show soft "
        "bands."},
       {}},
      {"count 20 over 20 mm", count20, UNTUNED, 20, {}, {}},
      {"equal ends", equal, UNTUNED, 1, {}, {range}},
      {"0.02 mm apart", close, UNTUNED, 2, {}, {range}},
      {"10001 photos",
       huge,
       RIG,
       10001,
       {"Steps of 0.05 mm are close to how precisely the slider lands (up to \u00b10.20 mm): the stack may show soft "
        "bands."},
       {"10001 photos: more than 999 -- use a larger step or a shorter range."}},
      {"f/22 at 1:1",
       f22,
       RIG,
       21,
       {"At f/22 diffraction softens every photo (blur 59 \u00b5m; the depth of field allows 19 \u00b5m): about f/7 "
        "or wider is sharper, with more photos."},
       {}},
      {"macro above 1.2x",
       macro,
       RIG,
       0,
       {"Above 1:1 the depth of field is a fraction of a millimetre: a dedicated macro rail places those steps more "
        "finely."},
       {}},
      {"1.2x is no macro", at12, RIG, 0, {}, {}},
      {"past the tuned ends", tuned, tuned_slide, 0, {},
       {"The range goes past the slider's tuned ends (4.0 to 596.0 mm)."}},
      {"within the grace", grace, tuned_slide, 68, {}, {}},
  };
  for (const Case& c : cases) {
    const StackReplan r = stack_replan(c.s, c.slide);
    if (c.n != 0) {
      EXPECT_EQ(r.positions.size(), c.n) << c.name;
    }
    // Both lists are compared whole, so an empty one in the table demands silence, and an
    // additional message fails the case as surely as a missing one.
    EXPECT_EQ(r.warnings, c.warnings) << c.name;
    EXPECT_EQ(r.blockers, c.blockers) << c.name;
  }
}

// Each threshold of the plan at its limit and just either side: the ends 0.05 mm
// apart, 999 photos, steps of twice the landing precision (0.4 mm on a rig),
// ten seconds past a whole minute in the time.
TEST(StackPlan, ThresholdsAtTheirLimits) {
  const std::string range = "Set a near end and a far end apart (SET NEAR HERE, SET FAR HERE).";
  for (const auto& [far, blocked] : {std::pair{0.049, true}, {0.05, false}, {0.051, false}}) {
    StackSettings s;
    s.near_mm = 0.0;
    s.far_mm = far;
    const StackReplan r = stack_replan(s, RIG);
    EXPECT_EQ(std::count(r.blockers.begin(), r.blockers.end(), range), blocked ? 1 : 0) << far;
    // the photos per aperture are listed for a range to stack
    EXPECT_EQ(r.text.find("Photos by aperture") != std::string::npos, !blocked) << far;
  }
  // The default 20 mm range puts these photos about 0.02 mm apart. Only the blockers are compared,
  // so warnings about such small steps play no part here.
  for (const auto& [count, blocked] : {std::pair{998, false}, {999, false}, {1000, true}}) {
    StackSettings s;
    s.step_by = "count";
    s.count = count;
    const std::vector<std::string> blockers = stack_replan(s, RIG).blockers;
    EXPECT_EQ(blockers, blocked ? std::vector<std::string>{"1000 photos: more than 999 -- use a larger step or a "
                                                           "shorter range."}
                                : std::vector<std::string>{})
        << count;
  }
  const std::string close = "Steps of 0.39 mm are close to how precisely the slider lands (up to \u00b10.20 mm): "
                            "the stack may show soft bands.";
  for (const auto& [step, warned] : {std::pair{0.39, true}, {0.4, false}, {0.41, false}}) {
    StackSettings s;
    s.step_by = "step";
    s.near_mm = 0.0;
    // A range of exactly ten steps keeps the spacing equal to the step size. The assertion on 11
    // positions also catches a division that comes out just above ten and would add a gap,
    // shrinking the spacing under test.
    s.far_mm = 10.0 * step;
    s.step_mm = step;
    const StackReplan r = stack_replan(s, RIG);
    ASSERT_EQ(r.positions.size(), 11u) << step;
    EXPECT_EQ(r.warnings, warned ? std::vector<std::string>{close} : std::vector<std::string>{}) << step;
  }
  StackSettings hundred;
  hundred.step_by = "count";
  hundred.count = 100;
  // 100 x 5.5 s = 550 s, or 9:10. The first 67 characters end just after the time, which leaves
  // the lens figures out of the comparison.
  EXPECT_EQ(stack_replan(hundred, RIG).text.substr(0, 67),
            "100 photos, 0.20 mm apart, across 20.00 mm of depth -- about 9:10 m");
}

TEST(StackPlan, CountModeAndOnePosition) {
  StackSettings s;
  s.step_by = "count";
  s.near_mm = 0.0;
  s.far_mm = 20.0;
  const StackReplan r = stack_replan(s, UNTUNED);
  EXPECT_TRUE(r.show_count);
  EXPECT_FALSE(r.show_overlap || r.show_step);
  // 20 photos have 19 gaps between them, so the spacing is 20 / 19 = 1.0526 mm and the last photo
  // falls on the far end.
  EXPECT_NEAR(r.spacing, 20.0 / 19.0, 1e-12);
  EXPECT_EQ(stack_plan(s, r.positions).step_mm, 1.0);  // the Step size field, not 1.05
  EXPECT_EQ(r.text.find("Photos by aperture"), std::string::npos);

  // Equal ends still give one position with no spacing, and the time of one photo, 5.5 s cut to
  // 0:05. The text has to cope with this, because it is built even when a blocker forbids the
  // stack.
  StackSettings one;
  one.far_mm = one.near_mm;
  const StackReplan r1 = stack_replan(one, UNTUNED);
  EXPECT_TRUE(r1.text.starts_with("1 photos, 0.00 mm apart, across 0.00 mm of depth -- about 0:05 min."));
  EXPECT_EQ(r1.text.find("Photos by aperture"), std::string::npos);

  StackSettings close = one;
  close.far_mm += 0.02;
  EXPECT_EQ(stack_replan(close, UNTUNED).text.find("Photos by aperture"), std::string::npos);
}

TEST(StackPlan, NoSliderAndEngines) {
  StackSettings s;
  s.engine = "watch";
  // Without a slider the plan is still worked out in full; the request to connect one is only put
  // in front of the usual text.
  const StackReplan r = stack_replan(s, SlideFacts{});
  EXPECT_TRUE(r.text.starts_with("Connect a ZuvovaZUV (on its own or linked). 17 photos"));
  EXPECT_TRUE(r.show_watch);
  EXPECT_FALSE(r.show_card);
  s.engine = "card";
  EXPECT_TRUE(stack_replan(s, UNTUNED).show_card);
  // 17 x (1.5 + 2 + 1.5) = 85 s; "none": 17 x 3.8 = 64.6 s; an unknown engine counts 2.0 s
  EXPECT_EQ(stack_replan(s, UNTUNED).seconds, 85);
  s.engine = "none";
  EXPECT_EQ(stack_replan(s, UNTUNED).seconds, 64);
  EXPECT_EQ(stack_shot_s("other"), 2.0);
  // the tuned ends are not checked without a slider
  s.far_mm = 900.0;
  // From 50 to 900 mm the lens step gives 674 photos, under the limit of 999. The tuned end of 10
  // cm is thus the only thing that could block this range, and the empty list shows that it was
  // ignored.
  EXPECT_TRUE(stack_replan(s, slide(false, false, std::nullopt, Limits{0.0, 10.0})).blockers.empty());
}

TEST(StackPlan, LandingPrecision) {
  EXPECT_EQ(stack_precision_mm(SlideFacts{}), 0.2);
  EXPECT_EQ(stack_precision_mm(RIG), 0.2);
  // A numeric slider keeps its fixed 0.2 mm even when a measured error is given.
  EXPECT_EQ(stack_precision_mm(slide(true, true, 0.3)), 0.2);
  EXPECT_EQ(stack_precision_mm(UNTUNED), 0.5);
  // An error of zero is treated like no measurement, not as a perfect landing.
  EXPECT_EQ(stack_precision_mm(slide(true, false, 0.0)), 0.5);
  // The measured 0.005 cm would be 0.05 mm, but the precision is never taken as finer than 0.1 mm.
  // The 0.03 cm below lies above that floor and is simply converted to 0.3 mm.
  EXPECT_EQ(stack_precision_mm(slide(true, false, 0.005)), 0.1);
  EXPECT_DOUBLE_EQ(stack_precision_mm(slide(true, false, 0.03)), 0.3);
}

TEST(StackPlan, RecordAndSettings) {
  StackSettings s;
  s.session = "";
  s.step_mm = 0.75;
  // The positions are rounded for the record as the step is: 50.000049 becomes 50.0 at four
  // decimals, where five would leave 50.00005.
  const StackPlan p = stack_plan(s, {50.000049, 51.25});
  EXPECT_EQ(p.session, "stack");
  EXPECT_EQ(p.positions, (std::vector<double>{50.0, 51.25}));
  const Json j = p.to_json();
  const std::vector<std::string> keys = json_keys(j);
  // The keys are compared in order, so one that is renamed, added or moved fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"near_mm", "far_mm", "step_by", "step_mm", "count", "mag", "fnum",
                                            "sensor", "overlap", "settle", "engine", "watch", "wait", "return",
                                            "out_folder", "session", "positions"}));
  // Reading back what was written must give an equal plan, which the rounding allows because it is
  // done before the record is written. A field of the wrong type and a record that is no object
  // both end in a ValueError.
  EXPECT_EQ(StackPlan::from_json(j), p);
  EXPECT_THROW(StackPlan::from_json(Json{{"positions", "x"}}), ValueError);
  EXPECT_THROW(StackPlan::from_json(Json::array()), ValueError);

  Prefs prefs;
  // The typed step is handed over separately because in the lens mode the plan's own step is the
  // derived one; saving that would overwrite what the user entered in the field.
  save_stack_prefs(prefs, p, s.step_mm);
  EXPECT_EQ(prefs.real("stack_step_mm"), 0.75);  // the typed step, not the lens-derived 1.2637
  EXPECT_EQ(prefs.text("stack_session"), "stack");
  EXPECT_EQ(prefs.text("stack_step_by"), "lens");
  EXPECT_TRUE(prefs.boolean("stack_return"));
}

// A finished stack says where its photos are: the session folder, the camera
// software's watch folder, or still the camera's card, never the session
// folder for photos that are not there.
TEST(StackEnding, AFinishedStackSaysWhereItsPhotosAre) {
  struct Case {
    // Empty when the photos are in the session folder or still on the card; on_card tells these
    // two apart.
    std::optional<std::string> photos_in;
    bool on_card;
    std::string log;
    std::string state;
  };
  const Case cases[] = {
      {std::nullopt, false, "Focus stack finished: 4 photos and stack_log.csv are in /s/moth.",
       "Finished. Open the folder in your focus stacking program (the photos are numbered near to far)."},
      {"/cam", false, "Focus stack finished: 4 photos are in /cam; stack_log.csv is in /s/moth.",
       "Finished. Open the watch folder in your focus stacking program."},
      {std::nullopt, true,
       "Focus stack finished: 4 photos. stack_log.csv and the sidecars are in /s/moth; the photos are on the "
       "camera's card -- bring them in with File > Import Card Photos.",
       "Finished. The photos are on the camera's card: File > Import Card Photos brings them in."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const StackEnding e = stack_ending("", std::nullopt, 4, "/s/moth", c.photos_in, c.on_card);
    EXPECT_EQ(e.log, c.log);
    EXPECT_EQ(e.state, c.state);
    // Colour, time left and the finished flag are the same wherever the photos ended up; only the
    // two texts differ.
    EXPECT_EQ(e.colour, C_TEAL);
    EXPECT_EQ(e.eta, "0:00");
    EXPECT_TRUE(e.finished);
  }
  // A stack that stopped says so, wherever its photos are.
  const StackEnding stopped = stack_ending("stopped", std::nullopt, 2, "/s/moth", std::nullopt, true);
  EXPECT_EQ(stopped.log, "Focus stack ended: stopped.");
  EXPECT_EQ(stopped.colour, C_WARN);
  // The photos of this stack were on the card, but neither the log line nor the flag lets that
  // pass for a finished stack.
  EXPECT_FALSE(stopped.finished);
  // A RESUME that is not carried on ends its line with one full stop.
  EXPECT_EQ(stack_ending(not_resumed_text("frame 3 is logged twice"), std::nullopt, 2, "/s/moth", std::nullopt, false).log,
            "Focus stack ended: Not carried on: frame 3 is logged twice; nothing in the session folder was changed.");
}

}  // namespace
}  // namespace pivotta

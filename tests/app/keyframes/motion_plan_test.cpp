// The MOTION tab's timing fields, plan record, kept settings and plan line.
#include "app/keyframes/motion_plan.h"

#include <deque>

#include <gtest/gtest.h>

#include "app/core/prefs.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

// Only the time and the axis values are set, so the rest of the key keeps MotionKey's own
// defaults. With no values given it is a key with PAN at 0.
MotionKey key(double t, AxisValues v = {{"PAN", 0.0}}) {
  MotionKey k;
  k.t = t;
  k.v = std::move(v);
  return k;
}

// PAN is raised before it is used, so keys_at({0, 4, 10}) holds PAN 1, 2 and 3. The values differ
// from key to key, which lets a comparison of v notice a key swapped for its neighbour.
MotionKeys keys_at(std::initializer_list<double> ts) {
  MotionKeys out;
  double pan = 0.0;
  for (double t : ts) out.push_back(key(t, {{"PAN", pan += 1.0}}));
  return out;
}

// The arguments go into TimingFields by position, so their order has to follow the struct's. With
// fps left out a row is planned at 25 frames a second.
TimingFields fields(std::string mode, std::string by, std::int64_t frames, double iv, double shoot, double clip,
                    std::int64_t fps = 25) {
  return TimingFields{std::move(mode), std::move(by), frames, iv, shoot, clip, fps};
}

TEST(MotionTiming, DeriveTable) {
  // Of want, just plan_by, frames, shoot and clip are compared; its mode, interval and fps are
  // there to complete the struct.
  struct Case {
    const char* name;
    TimingFields in;
    // True stands for the frames field having just been typed in. On a timed plan that moves the
    // plan-by to frames; in stopmotion and realtime it leaves the plan-by alone.
    bool frames_edited;
    TimingFields want;
  };
  // Frames count both ends: 10800 s at 300 s is 36 intervals and so 37 photos, and 37 / 25 = 1.48
  // gives a clip of 1.5. At 5 s, 3601 s holds 720 whole intervals, so 721 photos, and the typed
  // 3601 is kept. By clip it runs the other way: 0.5 s at 25 fps is 12.5, taken as 12 frames,
  // whose 11 intervals make 55 s. The maxima hold each field by itself: 100000 frames would be
  // 4000 s of video, but the clip stops at 3600.
  const Case cases[] = {
      {"3:00:00 at 0:05:00", fields("timelapse", "shoot", 120, 300, 10800, 4.8), false,
       fields("timelapse", "shoot", 37, 300, 10800, 1.5)},
      {"3601 s at 5 s", fields("timelapse", "shoot", 120, 5, 3601, 4.8), false,
       fields("timelapse", "shoot", 721, 5, 3601, 28.8)},
      {"typing frames switches to frames", fields("timelapse", "shoot", 100, 5, 3601, 4.8), true,
       fields("timelapse", "frames", 100, 5, 495, 4.0)},
      {"clip 0.5 at 25: 12.5 to even", fields("timelapse", "clip", 120, 5, 0, 0.5), false,
       fields("timelapse", "clip", 12, 5, 55, 0.5)},
      {"clip minimum at 24 fps", fields("timelapse", "clip", 120, 5, 0, 0.1, 24), false,
       fields("timelapse", "clip", 2, 5, 5, 0.1, 24)},
      {"121 frames then plan by clip", fields("timelapse", "clip", 121, 5, 600, 4.8), false,
       fields("timelapse", "clip", 120, 5, 595, 4.8)},
      {"interval 0 holds the shoot at 0", fields("ctimelapse", "shoot", 50, 0, 300, 9.9), false,
       fields("ctimelapse", "shoot", 50, 0, 0, 2.0)},
      {"untimed keeps the shoot time", fields("stopmotion", "shoot", 50, 5, 1234.5, 9.9), false,
       fields("stopmotion", "shoot", 50, 5, 1234.5, 2.0)},
      {"untimed frames edit keeps the plan-by", fields("realtime", "shoot", 50, 5, 1234.5, 9.9), true,
       fields("realtime", "shoot", 50, 5, 1234.5, 2.0)},
      {"held maxima", fields("timelapse", "frames", 100000, 86400, 0, 1), false,
       fields("timelapse", "frames", 100000, 86400, 259200, 3600, 25)},
      {"frames above the maximum by shoot", fields("timelapse", "shoot", 2, 0.1, 259200, 1), false,
       fields("timelapse", "shoot", 100000, 0.1, 259200, 3600)},
      {"no frame rate counts as 25", fields("timelapse", "frames", 50, 5, 0, 1, 0), false,
       fields("timelapse", "frames", 50, 5, 245, 2.0, 0)},
  };
  for (const Case& c : cases) {
    // EXPECT failures don't stop the loop, so the trace is what tells which row a failure belongs
    // to.
    SCOPED_TRACE(c.name);
    const TimingFields got = derive(c.in, c.frames_edited);
    EXPECT_EQ(got.plan_by, c.want.plan_by);
    EXPECT_EQ(got.frames, c.want.frames);
    EXPECT_DOUBLE_EQ(got.shoot, c.want.shoot);
    EXPECT_DOUBLE_EQ(got.clip, c.want.clip);
  }
}

// A shoot lasts one interval fewer than it has frames: 36 * 300 = 10800 and 720 * 5 = 3600. No
// frames gives 0, not minus one interval.
TEST(MotionTiming, ShootTimeClockScaleAndRunKeys) {
  EXPECT_DOUBLE_EQ(shoot_seconds(37, 300), 10800);
  EXPECT_DOUBLE_EQ(shoot_seconds(721, 5), 3600);
  EXPECT_DOUBLE_EQ(shoot_seconds(0, 5), 0);

  const MotionKeys keys = keys_at({0, 4, 10});
  // 37 frames at 300 s: a 10800 s shoot over 10 s of keys.
  EXPECT_DOUBLE_EQ(*clock_scale("timelapse", 37, 300, keys), 1080.0);
  // One key, or two at the same time, spans no seconds. There is nothing to divide the shoot time
  // by, so the scale is empty.
  EXPECT_FALSE(clock_scale("timelapse", 37, 300, keys_at({0})));
  EXPECT_FALSE(clock_scale("timelapse", 37, 300, keys_at({0, 0})));
  // Stop motion has no shoot clock to scale to, and an interval of 0 makes a shoot of no length;
  // both give an empty result, not a scale of 0.
  EXPECT_FALSE(clock_scale("stopmotion", 37, 300, keys));
  EXPECT_FALSE(clock_scale("ctimelapse", 37, 0, keys));
  EXPECT_FALSE(run_keys("ctimelapse", 37, 0, keys));

  // A stepped time-lapse has a clock scale, as tested above, but gets no retimed keys: run_keys
  // answers for the continuous one.
  EXPECT_FALSE(run_keys("timelapse", 37, 300, keys));
  const auto run = run_keys("ctimelapse", 37, 300, keys);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->size(), 3u);
  // The scale is 1080, so the keys at 0, 4 and 10 s land at 0, 4320 and 10800 s, the last one on
  // the last photo.
  EXPECT_DOUBLE_EQ((*run)[0].t, 0);
  EXPECT_DOUBLE_EQ((*run)[1].t, 4320);
  EXPECT_DOUBLE_EQ((*run)[2].t, 10800);
  // Retiming touches the times alone: the axis values come through unchanged, and the result is a
  // new list beside the caller's keys.
  EXPECT_EQ((*run)[1].v, keys[1].v);
  EXPECT_DOUBLE_EQ(keys[1].t, 4);
  // Three decimals, half to even on the exact value.
  const auto thirds = run_keys("ctimelapse", 2, 1, keys_at({0, 3}));
  // Two frames at 1 s make a 1 s shoot, so keys spanning 3 s are scaled by a third. The last key
  // must come out at exactly 1.0, with no trace of the division left.
  EXPECT_DOUBLE_EQ((*thirds)[1].t, 1.0);
  const auto odd = run_keys("ctimelapse", 2, 1, keys_at({0, 1, 3}));
  EXPECT_DOUBLE_EQ((*odd)[1].t, 0.333);
}

// The names are compared as a list, so a field that moves within the record fails here just as a
// missing one does.
TEST(MotionPlanRecord, FromTheFormInOrder) {
  MotionForm form;
  form.frames = 37;
  form.interval = 300;
  form.positioning = "precise";
  form.watch = "  /w  ";
  form.out = " /out ";
  // A session of nothing but spaces is empty once trimmed, and the plan then falls back to the
  // name "move".
  form.session = "   ";
  const Json prof = {{"PAN", {{"pose_k3", Json::array({1.0, 2.0})}}}};
  // The third argument is the stored wait. A null here, like the text "x" below, gives the default
  // of 120, while a number is cut to whole seconds: 45.9 becomes 45.
  const MotionPlan p = plan_from(form, prof, Json());
  const Json j = p.to_json();
  const std::vector<std::string> names = json_keys(j);
  EXPECT_EQ(names, (std::vector<std::string>{"mode", "frames", "interval", "plan_by", "shoot_s", "fps", "settle",
                                             "precise", "lead", "rt_engine", "profiles", "engine", "watch", "wait",
                                             "out_folder", "session"}));
  EXPECT_DOUBLE_EQ(p.shoot_s, 10800);
  EXPECT_TRUE(p.precise);
  EXPECT_EQ(p.watch, "/w");
  EXPECT_EQ(p.out_folder, "/out");
  EXPECT_EQ(p.session, "move");
  EXPECT_EQ(p.wait, 120);
  EXPECT_EQ(j.at("profiles"), prof);
  EXPECT_EQ(plan_from(form, prof, Json(45.9)).wait, 45);
  EXPECT_EQ(plan_from(form, prof, Json(300)).wait, 300);
  EXPECT_EQ(plan_from(form, prof, Json("x")).wait, 120);
}

// motion_follow and motion_wait are set beforehand because they lie outside the sixteen keys:
// saving a plan has to leave them as they were.
TEST(MotionPlanRecord, SavePrefsWritesTheSixteenKeysAndLeavesTheOthers) {
  Json prefs = motion_prefs();
  prefs["motion_follow"] = true;
  prefs["motion_wait"] = 77;
  MotionForm form;
  form.mode = "ctimelapse";
  form.session = " s1 ";
  const MotionPlan p = plan_from(form, Json::object(), prefs["motion_wait"]);
  // The clip length is no field of the plan's record, so it is handed in beside the plan, as is
  // the shoot time to be stored.
  save_prefs(prefs, p, keys_at({0, 2}), 595.0, 4.8);
  EXPECT_EQ(prefs["motion_mode"], "ctimelapse");
  EXPECT_EQ(prefs["motion_session"], "s1");
  EXPECT_EQ(prefs["motion_shoot_s"], 595.0);
  EXPECT_EQ(prefs["motion_clip_s"], 4.8);
  EXPECT_EQ(prefs["motion_keys"].size(), 2u);
  EXPECT_EQ(prefs["motion_follow"], true);
  EXPECT_EQ(prefs["motion_wait"], 77);
  for (const char* k : {"motion_keys", "motion_mode", "motion_frames", "motion_plan_by", "motion_shoot_s",
                        "motion_clip_s", "motion_fps", "motion_interval", "motion_settle", "motion_precise",
                        "motion_lead", "motion_rt_engine", "motion_engine", "motion_watch", "motion_out",
                        "motion_session"}) {
    // This checks presence alone; the values of a few of the keys are checked above.
    EXPECT_TRUE(prefs.contains(k)) << k;
  }
}

// The plan is made through plan_from, so it gets the same trimming and fallbacks as one from the
// tab. What isn't passed in stays at the form's defaults, with no profiles and no stored wait.
MotionPlan plan_of(std::string mode, std::int64_t frames, double iv, std::string by = "frames") {
  MotionForm f;
  f.mode = std::move(mode);
  f.frames = frames;
  f.interval = iv;
  f.plan_by = std::move(by);
  return plan_from(f, Json::object(), Json());
}

TEST(MotionPlanLine, ShootLine) {
  // 18:14 now.
  const double now = 18 * 3600 + 14 * 60;
  // The current time is given in seconds since midnight, so the end needs no real clock: 18:14
  // plus 10800 s is 21:14.
  EXPECT_EQ(shoot_line(plan_of("timelapse", 37, 300), 10800, now),
            "37 photos, one every 0:05:00, over 3 h 00 min -- ends about 21:14 if started now; 1.5 s of video at "
            "25 fps.");
  // With an interval of 0 the length of the shoot isn't known beforehand, so the line gives
  // neither a duration nor an end time.
  EXPECT_EQ(shoot_line(plan_of("timelapse", 120, 0), 0, now),
            "120 photos, as fast as the gear allows; 4.8 s of video at 25 fps.");
  // Past midnight the clock wraps.
  EXPECT_NE(shoot_line(plan_of("timelapse", 37, 300), 0, 23 * 3600).find("ends about 02:00"), std::string::npos);
  // 721 photos at 5 s put the last one at 720 * 5 = 3600 s, which is the 1:00:00 in the note. A
  // shoot time of 3601 s is a second away from it.
  const std::string note = " (The last photo is at 1:00:00: the shoot time is not a whole number of intervals.)";
  const std::string by_shoot = shoot_line(plan_of("timelapse", 721, 5, "shoot"), 3601, now);
  EXPECT_TRUE(by_shoot.ends_with(note)) << by_shoot;
  // 0.4 s away from the last photo is close enough to pass without the note.
  EXPECT_EQ(shoot_line(plan_of("timelapse", 721, 5, "shoot"), 3600.4, now).find("The last photo"), std::string::npos);
  // half a second off is off
  EXPECT_TRUE(shoot_line(plan_of("timelapse", 721, 5, "shoot"), 3600.5, now).ends_with(note));
  // The difference counts in both directions: half a second short of the last photo brings the
  // note as well.
  EXPECT_TRUE(shoot_line(plan_of("timelapse", 721, 5, "shoot"), 3599.5, now).ends_with(note));
  // Only when planning by shoot time.
  EXPECT_EQ(shoot_line(plan_of("timelapse", 721, 5, "frames"), 3601, now).find("The last photo"), std::string::npos);
}

TEST(MotionPlanLine, RowsFieldsAndCaptionsPerMode) {
  struct Case {
    const char* mode;
    const char* by;
    double iv;
    // Three of these flags stand for two rows each: settle also covers the positioning row,
    // frames_row the frame rate row, and int_row the plan-by row.
    bool settle, frames_row, int_row, shoot_on, clip_on, frames_on, preview;
    const char* caption;
  };
  // With a timed shoot, one of the shoot, clip and frames fields is on, the one planned by, since
  // the other two are worked out from it. An interval of 0, stop motion and real time tie none of
  // them together, so all three are on.
  const Case cases[] = {
      {"timelapse", "shoot", 5, true, true, true, true, false, false, true, "START TIMELAPSE"},
      {"timelapse", "clip", 5, true, true, true, false, true, false, true, "START TIMELAPSE"},
      {"timelapse", "clip", 0, true, true, true, true, true, true, true, "START TIMELAPSE"},
      {"ctimelapse", "frames", 5, false, true, true, false, false, true, true, "START CONTINUOUS TIMELAPSE"},
      {"stopmotion", "shoot", 5, true, true, false, true, true, true, true, "START STOP MOTION"},
      {"realtime", "shoot", 5, false, false, false, true, true, true, true, "PLAY MOVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.by);
    // No keys and no units are passed: the rows, fields and caption must come out right from the
    // plan alone, before a first key exists.
    const MotionPlanLine l = plan_line(plan_of(c.mode, 120, c.iv, c.by), {}, {}, "", 0, 0);
    EXPECT_EQ(l.settle_row, c.settle);
    EXPECT_EQ(l.pos_row, c.settle);
    EXPECT_EQ(l.frames_row, c.frames_row);
    EXPECT_EQ(l.fps_row, c.frames_row);
    EXPECT_EQ(l.int_row, c.int_row);
    EXPECT_EQ(l.by_row, c.int_row);
    EXPECT_EQ(l.shoot_on, c.shoot_on);
    EXPECT_EQ(l.clip_on, c.clip_on);
    EXPECT_EQ(l.frames_on, c.frames_on);
    EXPECT_EQ(l.preview, c.preview);
    EXPECT_EQ(l.start_caption, c.caption);
  }
  // The camera rows follow the camera, and real-time hides them.
  MotionPlan p = plan_of("timelapse", 120, 5);
  p.engine = "watch";
  EXPECT_TRUE(plan_line(p, {}, {}, "", 0, 0).watch_row);
  p.engine = "card";
  EXPECT_TRUE(plan_line(p, {}, {}, "", 0, 0).card_row);
  EXPECT_TRUE(plan_line(p, {}, {}, "", 0, 0).engine_on);
  // The engine is still "card", so it is the mode alone that hides the row and turns the engine
  // choice off.
  p.mode = "realtime";
  const MotionPlanLine rt = plan_line(p, {}, {}, "", 0, 0);
  EXPECT_FALSE(rt.card_row);
  EXPECT_FALSE(rt.engine_on);
}

// A deque leaves its elements in place when one is added at the end, so a reference to an earlier
// model stays good as units are added; a vector could move them. The models are declared before
// the view, so they are also destroyed after it.
struct Gear {
  std::deque<Model> models;
  MotionUnits view;
  Gear& add(const std::string& axis, const std::string& sdk) {
    models.emplace_back(sdk, Json::object());
    view.units.push_back(RtUnit{axis, models.back(), Json::object(), sdk});
    return *this;
  }
};

TEST(MotionPlanLine, TextsPerMode) {
  const double now = 12 * 3600;
  // Too few keys, in every mode: the text alone.
  for (const char* mode : {"timelapse", "ctimelapse", "stopmotion", "realtime"}) {
    // One key ends it before any other check: even the continuous time-lapse, which has blocks of
    // its own, reports none here.
    const MotionPlanLine l = plan_line(plan_of(mode, 120, 5), keys_at({0}), {}, "", 0, now);
    EXPECT_EQ(l.text, "Add at least two keys.");
    EXPECT_TRUE(l.warns.empty() && l.blocks.empty() && !l.stretch);
  }
  // A continuous timelapse without an interval.
  const MotionPlanLine c0 = plan_line(plan_of("ctimelapse", 120, 0), keys_at({0, 10}), {}, "", 0, now);
  EXPECT_EQ(c0.text, "A continuous timelapse takes a photo every interval: set one.");
  EXPECT_EQ(c0.blocks, (std::vector<std::string>{"Set an interval (a photo every ...)."}));
  // Timelapse as fast as the gear allows: no interval warning.
  const MotionPlanLine t0 = plan_line(plan_of("timelapse", 120, 0), keys_at({0, 5, 10}), {}, "", 0, now);
  EXPECT_EQ(t0.text,
            "Step and shoot through 3 keys. 120 photos, as fast as the gear allows; 4.8 s of video at 25 fps.");
  EXPECT_TRUE(t0.warns.empty());
  // The interval warning at settle + 2 s.
  EXPECT_EQ(plan_line(plan_of("timelapse", 120, 2.4), keys_at({0, 10}), {}, "", 0, now).warns,
            (std::vector<std::string>{"An interval of 0:00:02.4 leaves little time to move, settle and shoot -- "
                                      "frames may come later than planned."}));
  // An interval right at the limit counts as enough: 2.5 s gives no warning where 2.4 s did.
  EXPECT_TRUE(plan_line(plan_of("timelapse", 120, 2.5), keys_at({0, 10}), {}, "", 0, now).warns.empty());
  // Axes stepping too finely come first.
  const auto fine = plan_line(plan_of("timelapse", 120, 2.4), keys_at({0, 10}), {}, "PAN moves 0.050° a frame", 0,
                              now);
  // The list of fine axes is handed in as ready text, and plan_line wraps it into a warning placed
  // ahead of the one about the interval.
  ASSERT_EQ(fine.warns.size(), 2u);
  EXPECT_EQ(fine.warns[0],
            "PAN moves 0.050° a frame -- finer than the gear can place, so those axes hold and then step. Fewer frames "
            "give a steadier move.");
  // Stop motion.
  EXPECT_EQ(plan_line(plan_of("stopmotion", 121, 5), keys_at({0, 12}), {}, "", 0, now).text,
            "121 frames along 12.0 s of keyframed move (0.10 s of the move per frame), 4.8 s of video at 25 fps. The "
            "run waits for CONTINUE before each photo.");
}

TEST(MotionPlanLine, MovesTheUnitsPlay) {
  Gear g;
  g.add("PAN", "pan");
  // A slow move: no block, the pose speed listed.
  MotionKeys slow = {key(0, {{"PAN", 0.0}}), key(60, {{"PAN", 30.0}})};
  const MotionPlanLine rt = plan_line(plan_of("realtime", 120, 5), slow, g.view, "", 0, 0);
  EXPECT_TRUE(rt.blocks.empty());
  EXPECT_FALSE(rt.stretch);
  // The match stops before a full stop because the speeds of the moving axes follow here. With
  // nothing moving, the sentence below ends at the bracket.
  EXPECT_TRUE(rt.text.starts_with("A 60.0 s move through 2 keys, run by the units themselves (timed to finish "
                                  "together)"))
      << rt.text;
  // No axis moving: no speed list.
  MotionKeys still = {key(0, {{"PAN", 0.0}}), key(60, {{"PAN", 0.0}})};
  EXPECT_EQ(plan_line(plan_of("realtime", 120, 5), still, g.view, "", 0, 0).text,
            "A 60.0 s move through 2 keys, run by the units themselves (timed to finish together).");
  // Too fast: STRETCH in real-time, a longer shoot time in a continuous timelapse.
  MotionKeys fast = {key(0, {{"PAN", 0.0}}), key(0.5, {{"PAN", 170.0}})};
  // 170° in half a second asks for 340° a second, far beyond the unit. The block's opening is left
  // unmatched; what matters is the advice at its end.
  const MotionPlanLine f = plan_line(plan_of("realtime", 120, 5), fast, g.view, "", 0, 0);
  EXPECT_TRUE(f.stretch);
  ASSERT_FALSE(f.blocks.empty());
  EXPECT_TRUE(f.blocks[0].ends_with("Use STRETCH, or drag the keys further apart.")) << f.blocks[0];
  // Two frames at 0.5 s: the continuous shoot is as short as the keys.
  const MotionPlanLine c = plan_line(plan_of("ctimelapse", 2, 0.5), fast, g.view, "", 0, 0);
  // One interval of 0.5 s over keys 0.5 s apart is a scale of 1, so the move is just as much too
  // fast. Stretching the keys wouldn't help, since they are scaled back to the shoot time, so a
  // longer shoot is advised instead.
  EXPECT_FALSE(c.stretch);
  ASSERT_FALSE(c.blocks.empty());
  EXPECT_TRUE(c.blocks[0].ends_with("Give it a longer shoot time.")) << c.blocks[0];
  EXPECT_TRUE(c.text.starts_with("A 0.5 s move")) << c.text;
  EXPECT_TRUE(c.text.ends_with(" Use short exposures (the rig is moving).")) << c.text;
  // Seven keys are one more than the units store.
  MotionKeys seven;
  // The keys lie a minute and 1° apart, so the move is slow and it is the number of keys that is
  // under test.
  for (int i = 0; i < 7; ++i) seven.push_back(key(i * 60.0, {{"PAN", i * 1.0}}));
  const std::string six = "The units' own moves can use up to 6 keys.";
  const auto blocks7 = plan_line(plan_of("realtime", 120, 5), seven, g.view, "", 0, 0).blocks;
  // The text is searched for in the whole list, so another block beside it, or a change of their
  // order, doesn't fail the test.
  EXPECT_NE(std::find(blocks7.begin(), blocks7.end(), six), blocks7.end());
  seven.pop_back();
  const auto blocks6 = plan_line(plan_of("realtime", 120, 5), seven, g.view, "", 0, 0).blocks;
  EXPECT_EQ(std::find(blocks6.begin(), blocks6.end(), six), blocks6.end());
  // A watch folder in a continuous timelapse is advised against.
  MotionPlan w = plan_of("ctimelapse", 121, 5);
  w.engine = "watch";
  const auto wl = plan_line(w, slow, g.view, "", 0, 0);
  EXPECT_EQ(wl.warns.back(),
            "With a watch folder you fire the camera yourself -- digiCamControl or No camera suit a continuous "
            "timelapse.");
  // 121 frames at 5 s are 120 intervals, or 600 s: the line gives the shoot's ten minutes, not the
  // 60 s the keys span.
  EXPECT_TRUE(wl.text.starts_with("A 10 min move")) << wl.text;
}

// The values equal the places of the names in "PAN TURN TILT SLIDE", so their order matters and
// the gaps between them don't. An axis not among them gets -1 and sorts ahead of PAN.
TEST(MotionPlanLine, RigSortKey) {
  EXPECT_EQ(rig_sort_key("PAN"), 0);
  EXPECT_EQ(rig_sort_key("TURN"), 4);
  EXPECT_EQ(rig_sort_key("TILT"), 9);
  EXPECT_EQ(rig_sort_key("SLIDE"), 14);
  EXPECT_EQ(rig_sort_key("ROLL"), -1);
}

}  // namespace
}  // namespace pivotta

namespace pivotta {
namespace {

// Linear keys move by the same amount each frame, so the expected step can be worked out by hand.
MotionKey lin(double t, AxisValues v) {
  MotionKey k;
  k.t = t;
  k.v = std::move(v);
  k.interp = "linear";
  return k;
}

TEST(MotionFinest, StepsFinerThanTheGearPlaces) {
  const MotionKeys pan10 = {lin(0, {{"PAN", 0.0}}), lin(10, {{"PAN", 10.0}})};
  // 10° over 200 frames is about 0.050° a frame. At 100 frames the step is about 0.1°, which is no
  // longer reported. An empty axis list leaves no axis out.
  EXPECT_EQ(finest_steps(pan10, 200, {}), "PAN moves 0.050° a frame");
  EXPECT_EQ(finest_steps(pan10, 100, {}), "");
  // A single frame makes no step, and a single key below makes no move; both give an empty text.
  EXPECT_EQ(finest_steps(pan10, 1, {}), "");
  EXPECT_EQ(finest_steps({pan10[0]}, 200, {}), "");
  // Barely moving: passed over however many frames.
  EXPECT_EQ(finest_steps({lin(0, {{"SLIDE", 0.0}}), lin(10, {{"SLIDE", 0.03}})}, 100000, {}), "");
  // Out and back counts both ways: about 10° over 200 frames.
  const MotionKeys back = {lin(0, {{"PAN", 0.0}, {"SLIDE", 0.0}}), lin(5, {{"PAN", 5.0}, {"SLIDE", 1.0}}),
                           lin(10, {{"PAN", 0.0}, {"SLIDE", 2.0}})};
  // PAN ends where it began, so a start-to-end difference would be 0; its travel is 5° out and 5°
  // back. SLIDE's 2 cm over 200 frames makes the 0.010.
  EXPECT_EQ(finest_steps(back, 200, {}), "PAN moves 0.050° a frame, SLIDE moves 0.010cm a frame");
  // Only the assigned axes.
  EXPECT_EQ(finest_steps(back, 200, {"SLIDE"}), "SLIDE moves 0.010cm a frame");
}

TEST(MotionFinest, ButtonTable) {
  // busy, linked, keys, selected, blocked
  const MotionButtons none = button_states(false, false, 3, true, false);
  // Deleting a key and stretching the times change the keys alone, so they stay on with no unit
  // linked.
  EXPECT_EQ(none, (MotionButtons{.del = true, .stretch = true}));
  // The other inputs are those of a fully working tab, so it is being busy that turns every button
  // off.
  EXPECT_EQ(button_states(true, true, 3, true, false), MotionButtons{});
  const MotionButtons all = button_states(false, true, 3, true, false);
  EXPECT_EQ(all, (MotionButtons{true, true, true, true, true, true, true, true, true, true}));
  const MotionButtons blocked = button_states(false, true, 3, false, true);
  // Two causes meet in this state, no key selected and a blocked plan. The block is what turns
  // play and preview off: the two-key case below has them on without a selection.
  EXPECT_FALSE(blocked.play || blocked.preview || blocked.update || blocked.go_to || blocked.del);
  EXPECT_TRUE(blocked.go_start && blocked.add);
  const MotionButtons one = button_states(false, true, 1, false, false);
  // Going to the start needs just the first key, so one is enough here and none is too few.
  EXPECT_TRUE(one.go_start);
  EXPECT_FALSE(one.play || one.preview);
  EXPECT_FALSE(button_states(false, true, 0, false, false).go_start);
  // two keys are the fewest a move plays
  const MotionButtons two = button_states(false, true, 2, false, false);
  EXPECT_TRUE(two.play && two.preview);
}

}  // namespace
}  // namespace pivotta

namespace pivotta {
namespace {

struct PanGear {
  std::deque<Model> models;
  MotionUnits view;
  PanGear() {
    // The model has to be in the deque first, because the unit is then made from models.back().
    models.emplace_back("pan", Json::object());
    view.units.push_back(RtUnit{"PAN", models.back(), Json::object(), "pan"});
  }
};

// The weight of 0.7 is set on purpose, so that a stretch which rebuilt the keys and lost it would
// be noticed.
MotionKey at(double t, double pan) {
  MotionKey k;
  k.t = t;
  k.v.set("PAN", pan);
  k.w = 0.7;
  return k;
}

TEST(MotionStretchPreview, StretchMovesOnlyTheTimes) {
  const PanGear g;
  EXPECT_FALSE(stretch_keys({at(0, 0)}, g.view));
  // The first segment is far too fast, 170° in half a second, and the second has 199.5 s for 1°,
  // so just the first needs more time.
  const MotionKeys keys = {at(0, 0), at(0.5, 170), at(200, 171)};
  const auto plan = rt_plan(keys, g.view.units);
  // The expected shift comes from the unit's own plan: the shortest time it can do the segment in,
  // with a tenth on top, less the time it had. The test then holds no speed figure of its own.
  const double shift = plan[0].min_T * 1.1 - plan[0].T;
  // Were the shift 0, the checks below would pass on keys that had never moved.
  ASSERT_GT(shift, 0);
  const auto s = stretch_keys(keys, g.view);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->keys[0].t, 0.0);
  // Stretched times are rounded to the hundredth, which can put them 0.005 off, so 0.006 just lets
  // the rounding through.
  EXPECT_NEAR(s->keys[1].t, 0.5 + shift, 0.006);
  // The last key moves by the same shift as the middle one, so the second segment keeps its
  // length.
  EXPECT_NEAR(s->keys[2].t, 200 + shift, 0.006);
  EXPECT_EQ(s->keys[1].v, keys[1].v);
  EXPECT_EQ(s->keys[1].w, 0.7);
  EXPECT_TRUE(s->log.starts_with("Move stretched from 200.0 s to ")) << s->log;
  EXPECT_TRUE(s->log.ends_with(" s so every unit can keep up."));
  // Already long enough: the times keep (to the hundredth) and the line is still written.
  const auto same = stretch_keys({at(0, 0), at(100, 10)}, g.view);
  EXPECT_DOUBLE_EQ(same->keys[1].t, 100);
  EXPECT_EQ(same->log, "Move stretched from 100.0 s to 100.0 s so every unit can keep up.");
}

TEST(MotionStretchPreview, PreviewWording) {
  const PanGear g;
  const MotionKeys fast = {at(0, 0), at(0.5, 170)};
  EXPECT_FALSE(preview_of({at(0, 0)}, "timelapse", g.view, {"PAN"}));
  // A real-time preview hands back no stretched keys and no log line, even for keys this fast; the
  // other modes below do for the same keys.
  const auto rt = preview_of(fast, "realtime", g.view, {"PAN"});
  EXPECT_FALSE(rt->keys);
  EXPECT_EQ(rt->log, "");
  // The leg to the start comes with its caption and the first key's values, here PAN at 0. It
  // depends on the assigned axes: with just SLIDE assigned below there is none.
  ASSERT_TRUE(rt->first);
  EXPECT_EQ(rt->first->first, "Preview: first to the start");
  EXPECT_DOUBLE_EQ(*rt->first->second.find("PAN"), 0.0);
  // The path is stretched for the preview alone, and the log says so, naming the mode in words.
  const auto sm = preview_of(fast, "stopmotion", g.view, {"PAN"});
  ASSERT_TRUE(sm->keys);
  EXPECT_TRUE(sm->log.starts_with("Preview of the path: ")) << sm->log;
  EXPECT_TRUE(sm->log.ends_with("the stop motion itself is not changed).")) << sm->log;
  EXPECT_TRUE(preview_of(fast, "ctimelapse", g.view, {"PAN"})->log.ends_with("the continuous timelapse itself is not changed)."));
  // Not assigned: no first leg; roomy keys: nothing stretched.
  EXPECT_FALSE(preview_of(fast, "timelapse", g.view, {"SLIDE"})->first);
  // 10° in 100 s is within the unit's reach, so the result carries no replacement keys.
  EXPECT_FALSE(preview_of({at(0, 0), at(100, 10)}, "timelapse", g.view, {"PAN"})->keys);
}

}  // namespace
}  // namespace pivotta

/*
 * Checks the panorama's planning without a head or a camera. A form, a taught tilt reference and
 * tilt limits go through plan() to make a plan. Plan and facts about the linked heads then give
 * the rows, warnings and blockers, or the problems that hold up START. Later tests cover what
 * follows: finding stopped sessions on disk, counting what a log proves was shot, and turning
 * progress records and endings into display text. Most expectations compare whole sentences, so
 * rewording a message means changing it here too. Tests share no objects, but one changes the
 * process's working directory and has to put it back.
 */
#include "app/panorama/pano_planning.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/core/session_files.h"
#include "app/core/prefs.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::TempDir;

// A usable reference whose head angle grows as the camera looks down: level 0,
// lowest 70 (camera -70); with a highest, -85 (camera +85).
Json ref(bool highest = true, std::optional<Json> focal = std::nullopt) {
  Json r = {{"level", 0.0}, {"lowest", 70.0}};
  if (highest) r["highest"] = -85.0;
  // Focal is taken as Json, not as a number, so that a case can also store it as text ("24"), and
  // leaving it out gives a reference that knows no lens.
  if (focal) r["focal"] = *focal;
  return r;
}

// The defaults describe a rig where nothing was taught: an empty reference object and no limits.
// Tests pass limits on their own because the plan takes them as given and does not work them out
// from the reference.
PanoPlan plan(PanoForm f = {}, const Json& r = Json::object(), PitchLimits lim = std::nullopt) {
  return pano_plan_of(f, r, lim);
}

// Pan and tilt both linked, the usual rig. ref has to be the same reference the plan was made
// from, or plan and facts would describe different rigs; ref_text is the sentence that the limits
// label is expected to start with.
ReplanFacts tilt_facts(const Json& r) {
  return {.has_yaw = true, .has_pitch = true, .any_linked = true, .ref = r, .ref_text = "Level and lowest set.",
          .turntable_head = std::nullopt};
}

// Form text is trimmed, and a session name of blanks falls back to "pano". Overlap comes in as a
// percentage and is kept as a fraction, 35 to 0.35. Without limits the pitch range is -30 to +30.
TEST(PanoPlanOf, FormValuesAndTiltAnswers) {
  PanoForm f;
  f.overlap = 35;
  f.watch = "  /w  ";
  f.out_folder = " /out ";
  f.session = "  ";
  const PanoPlan none = plan(f);
  EXPECT_DOUBLE_EQ(none.overlap, 0.35);
  EXPECT_EQ(none.watch, "/w");
  EXPECT_EQ(none.out_folder, "/out");
  EXPECT_EQ(none.session, "pano");
  EXPECT_EQ(none.pmin, -30.0);
  EXPECT_EQ(none.pmax, 30.0);
  EXPECT_FALSE(none.tilt_ref);
  EXPECT_TRUE(none.tilt_up);
  const PanoPlan taught = plan(f, ref(), std::pair{-68.75, 83.75});
  EXPECT_EQ(taught.pmin, -68.75);
  EXPECT_EQ(taught.pmax, 83.75);
  ASSERT_TRUE(taught.tilt_ref);
  EXPECT_FALSE(taught.tilt_up);  // the angle grows as the camera looks down
  // Direction is judged by where the lowest tilt lies from the level. Here the head reads -70 with
  // the camera down, so its angle grows as the camera looks up; ref() has +70 there and gives the
  // opposite answer.
  Json flipped = {{"level", 0.0}, {"lowest", -70.0}};
  EXPECT_TRUE(plan(f, flipped, std::pair{-60.0, 80.0}).tilt_up);
  // With ref() the head's sign is turned round: a head at +10 from a level of 0 means a camera
  // pitch of -10. If either the reference or the head's angle is missing, the pitch falls back to
  // 0 instead of failing.
  EXPECT_DOUBLE_EQ(camera_pitch_now(ref(), 10.0), -10.0);
  EXPECT_DOUBLE_EQ(camera_pitch_now(Json::object(), 10.0), 0.0);
  EXPECT_DOUBLE_EQ(camera_pitch_now(ref(), std::nullopt), 0.0);
}

TEST(PanoReplan, NothingLinked) {
  // Default facts mean that no head is linked. That must still give a plan with shots and neither
  // warnings nor blockers, so the form can be explored before anything is connected.
  const PanoReplan r = pano_replan(plan(), {});
  EXPECT_EQ(r.limits_text, "No tilt head connected: one row at the camera's start tilt, no tilt limits needed.");
  EXPECT_EQ(r.limits_colour, "");
  EXPECT_FALSE(r.centre);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(r.blockers.empty());
  EXPECT_GT(r.shots.size(), 1u);
  // rfind(text, 0) can only match at position 0, so a result of 0 means "starts with". The same
  // idiom is used for the labels and hints further down.
  EXPECT_EQ(r.text.rfind("Lens 53° x 74° as mounted. ", 0), 0u) << r.text;
  PanoForm hand;
  hand.rows = 2;
  const PanoReplan h = pano_replan(plan(hand), {});
  // Only rows chosen by hand have a centre to report. With no tilt reading it is 0, and the text
  // says the centre will follow the tilt found on connecting.
  ASSERT_TRUE(h.centre);
  EXPECT_EQ(*h.centre, 0.0);
  EXPECT_NE(h.text.find(" (centred on the tilt the camera has when you connect)"), std::string::npos) << h.text;
}

// Three rows and a nadir are asked for, yet without a tilt head the plan shrinks to one plain row
// at pitch 0. It does so without a blocker: a rig that can only pan may still shoot, and the text
// tells the user why the rows are gone.
TEST(PanoReplan, PanWithoutTilt) {
  PanoForm f;
  f.rows = 3;
  f.nadir = true;
  ReplanFacts facts{.has_yaw = true, .any_linked = true, .ref_text = "", .turntable_head = std::nullopt};
  const PanoReplan r = pano_replan(plan(f), facts);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].pitch, 0.0);
  EXPECT_EQ(r.rows[0].kind, "row");
  EXPECT_FALSE(r.centre);  // one row at the start pitch: nothing to follow
  EXPECT_TRUE(r.blockers.empty());
  EXPECT_TRUE(r.text.ends_with(" No tilt ZudaREZ connected: one row at the start pitch.")) << r.text;
  // The same rig, but a head that could tilt is in use as the turntable. The rows stay the same
  // and only the explanation changes, naming that head.
  facts.turntable_head = "ZudaREZ 7";
  EXPECT_TRUE(pano_replan(plan(f), facts)
                  .text.ends_with(" ZudaREZ 7 is used as Turntable, so no tilt: one row at the start pitch. START "
                                  "offers to use it as Tilt."));
}

// A tilt head without a taught level and lowest tilt locks START. Nadir is ticked on purpose: the
// one blocker must be the missing limits, with no second complaint about the nadir, and no nadir
// row may be planned.
TEST(PanoReplan, TiltWithoutReference) {
  PanoForm f;
  f.nadir = true;
  const PanoReplan r = pano_replan(plan(f), tilt_facts(Json::object()));
  EXPECT_EQ(r.limits_text, "Not set -- START is locked until the level and the lowest tilt are set.");
  EXPECT_EQ(r.limits_colour, C_WARN);
  EXPECT_EQ(r.blockers, std::vector<std::string>{"Set the tilt limits first (level and lowest tilt)."});
  for (const Row& row : r.rows) EXPECT_NE(row.kind, "nadir");
}

TEST(PanoReplan, TaughtLimits) {
  struct Case {
    const char* name;
    Json r;
    PanoForm form;
    std::pair<double, double> lim;
    std::vector<std::string> blockers;
    std::size_t warnings;
    std::string label_start;
  };
  // Two lenses on either side of the lens tolerance, against a reference taught at 24 mm: 24.04 is
  // 0.04 off and still counts as the same lens, 24.06 is 0.06 off and counts as changed.
  PanoForm nad;
  nad.nadir = true;
  PanoForm lens_2406;
  lens_2406.focal = 24.06;
  PanoForm lens_2404;
  lens_2404.focal = 24.04;
  const std::string highest =
      "Set the highest tilt too: tilt the camera UP by hand to the highest safe angle and SET HIGHEST. It confirms "
      "which way is up before the camera tilts towards the zenith (or untick Zenith and choose fewer Rows, so that "
      "none is above +30°).";
  // Each case gives limits directly, in camera pitch. The nadir case stops at -50 where -65 or
  // lower is needed. The "too close" case has its lowest (+5) above its highest (+3), as happens
  // once safety margins have eaten the range, and it adds three warnings to its blocker. A changed
  // lens only alters the label here; pano_start_problems is where it becomes a problem.
  const Case cases[] = {
      {"full sphere", ref(), {}, {-68.75, 83.75}, {}, 0, "Level and lowest set."},
      {"no highest taught", ref(false), {}, {-68.75, 90.0}, {highest}, 0, "Level"},
      {"nadir out of reach",
       ref(),
       nad,
       {-50.0, 83.75},
       {"Nadir shot not possible with your tilt limits: the camera can only tilt down to -50°, and a nadir needs "
        "-65° or lower. Untick Nadir (shoot it by hand), or set the lowest tilt again if the rig really allows "
        "more."},
       0,
       "Level"},
      {"too close",
       ref(),
       {},
       {5.0, 3.0},
       {"The tilt limits are too close together: inside their safety margins no pitch is left (lowest +5°, highest "
        "+3°). Set the lowest and the highest tilt further apart."},
       3,
       "Level"},
      {"lens changed", ref(true, 24.0), lens_2406, {-68.75, 83.75}, {}, 0, "Set with a 24 mm lens; the lens is now 24.06 mm."},
      {"lens within tolerance", ref(true, 24.0), lens_2404, {-68.75, 83.75}, {}, 0, "Level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same reference goes into the plan and into the facts, as the form would have it.
    // Blockers are compared as whole lists, so an extra one fails as surely as a missing one.
    const PanoReplan r = pano_replan(plan(c.form, c.r, c.lim), tilt_facts(c.r));
    EXPECT_EQ(r.blockers, c.blockers);
    EXPECT_EQ(r.warnings.size(), c.warnings) << (r.warnings.empty() ? r.text : r.warnings[0]);
    EXPECT_EQ(r.limits_text.rfind(c.label_start, 0), 0u) << r.limits_text;
  }
}

TEST(PanoReplan, GapWarnings) {
  // Limits -20 .. +20 with no zenith: neither sky nor ground covered.
  PanoForm f;
  f.zenith = true;
  // The limits are +5 to +20, and the default lens covers 74° of height, 37° to each side of a
  // row's pitch. The top row at +20 therefore sees up to 20 + 37 = +57, and the lowest row at +5
  // sees down to 5 - 37 = -32, which are the figures in the warnings.
  const PanoReplan r = pano_replan(plan(f, ref(), std::pair{5.0, 20.0}), tilt_facts(ref()));
  // ASSERT, not EXPECT, because the lines below index into the list and would read past its end if
  // a warning were missing.
  ASSERT_EQ(r.warnings.size(), 3u) << r.text;
  EXPECT_EQ(r.warnings[0], "The lens can't tilt below level here: the lowest row is at +5°.");
  EXPECT_EQ(r.warnings[1], "Zenith is ticked, but the highest tilt stops the top row at +20°: the sky above +57° is "
                           "not covered.");
  EXPECT_EQ(r.warnings[2], "Below -32° is out of reach with this lowest tilt: shoot a nadir by hand if you need it.");
  EXPECT_NE(r.text.find("Covers pitch "), std::string::npos);
}

TEST(PanoReplan, HandRowsFollowTheTilt) {
  PanoForm f;
  f.rows = 1;
  ReplanFacts facts = tilt_facts(ref());
  // pitch_now is already a camera pitch, not a head angle. Although ref() turns the head's sign
  // round, the centre comes out as +12.4 and not -12.4.
  facts.pitch_now = 12.4;
  const PanoReplan r = pano_replan(plan(f, ref(), std::pair{-68.75, 83.75}), facts);
  ASSERT_TRUE(r.centre);
  // The centre keeps the exact reading, while the text rounds it to +12°. Rounding the value
  // itself would shift the planned rows away from where the camera is aimed.
  EXPECT_EQ(*r.centre, 12.4);
  EXPECT_NE(r.text.find(" (centred on the camera's tilt now, +12°: aim, then START)"), std::string::npos) << r.text;
}

TEST(PanoReplan, EngineRowsAndBracketHint) {
  struct Case {
    const char* engine;
    const char* bracket;
    bool watch, card, fields;
    const char* hint_start;
  };
  // The engine decides which extra row the form shows: the folder for "watch", the card row for
  // "card", neither for "dcc". The bracket decides separately whether its fields appear. The hint
  // depends on both, since stepping the shutter asks for digiCamControl.
  for (const Case& c : {Case{"dcc", "none", false, false, false, ""},
                        Case{"watch", "shutter", true, false, true, "Stepping the shutter needs digiCamControl."},
                        Case{"dcc", "shutter", false, false, true, "Set the camera to Manual (M)"},
                        Case{"card", "aeb", false, true, true, "Set AEB / BKT on the camera"}}) {
    SCOPED_TRACE(std::string(c.engine) + " " + c.bracket);
    PanoForm f;
    f.engine = c.engine;
    f.bracket = c.bracket;
    const PanoReplan r = pano_replan(plan(f), {});
    EXPECT_EQ(r.show_watch, c.watch);
    EXPECT_EQ(r.show_card, c.card);
    EXPECT_EQ(r.bracket_fields, c.fields);
    EXPECT_EQ(r.bracket_hint.rfind(c.hint_start, 0), 0u) << r.bracket_hint;
  }
}

// Problems come out in a fixed order: output folder, watch folder, bracket, battery. A missing pan
// head goes before them all. The list is compared whole because the user works through it from the
// top.
TEST(PanoStart, ProblemsInOrder) {
  TempDir tmp;
  PanoForm f;
  f.engine = "watch";
  f.watch = (tmp / "missing").string();
  f.bracket = "shutter";
  const PanoPlan p = plan(f);
  // A battery at 9.6 is below the limit of 10 but is shown rounded, so the message reads 10 %.
  StartFacts facts{.has_yaw = true, .batteries = {{"ZudaREZ 1", {.battery = 9.6}}}, .shots = {}};
  EXPECT_EQ(pano_start_problems(p, facts),
            (std::vector<std::string>{"Choose an output folder.", "Choose the folder the camera software saves into.",
                                      "Stepping the shutter needs digiCamControl.",
                                      "ZudaREZ 1 battery is at 10 % -- charge or swap it first."}));
  facts.has_yaw = false;
  // Exactly 10 % passes, and so does a head that reports no battery at all. That leaves the pan
  // head, the two folders and the bracket: four problems.
  facts.batteries = {{"ZudaREZ 1", {.battery = 10.0}}, {"ZudaREZ 2", {}}};
  EXPECT_EQ(pano_start_problems(p, facts).front(), "No pan head: connect a ZudaREZ used as Pan (or Turntable).");
  EXPECT_EQ(pano_start_problems(p, facts).size(), 4u);
}

TEST(PanoStart, TiltProblems) {
  const std::string lens_changed =
      "The lens changed (24 mm when the lowest tilt was set, 24.06 mm now). Set the lowest tilt again, or keep it "
      "for this lens, in SET TILT LIMITS.";
  struct Case {
    const char* name;
    Json r;
    double focal;
    bool nadir;
    double pmin;
    std::vector<std::string> want;
  };
  // The first case would also fail on nadir and lens, but without a taught reference those checks
  // mean nothing, so only the first step is asked for. The lens cases use the same tolerance as
  // the planning ones: 24.04 passes against 24, 24.06 does not, and a focal stored as text is
  // compared like a number. A reference without a focal says nothing about the lens, so 50 mm
  // passes.
  const Case cases[] = {
      {"not taught (nadir and lens would fail too)",
       Json::object(),
       24.06,
       true,
       -30,
       {"Set the tilt limits by hand first (SET TILT LIMITS): the level and the lowest tilt the lens can reach "
        "without touching the rig."}},
      {"no highest", ref(false), 24.0, false, -60, {"Set the highest tilt too (tilt the camera UP by hand, SET "
                                                    "HIGHEST): it confirms which way is up before the camera tilts "
                                                    "towards the zenith."}},
      {"nadir", ref(), 24.0, true, -60, {"Nadir shot not possible with your tilt limits (down to -60° only; a nadir "
                                         "needs -65° or lower). Untick Nadir, or set the lowest tilt again."}},
      {"lens 24.04", ref(true, 24.0), 24.04, false, -60, {}},
      {"lens 24.06", ref(true, 24.0), 24.06, false, -60, {lens_changed}},
      {"lens as text", ref(true, "24"), 24.06, false, -60, {lens_changed}},
      {"no focal", ref(true), 50.0, false, -60, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoForm f;
    f.focal = c.focal;
    f.nadir = c.nadir;
    f.out_folder = "/out";
    const PanoPlan p = plan(f, c.r, std::pair{c.pmin, 80.0});
    EXPECT_EQ(pano_start_problems(p, {.has_yaw = true, .has_pitch = true, .ref = c.r, .batteries = {}, .shots = {}}),
              c.want);
  }
}

TEST(PanoStart, RigMemberBattery) {
  PanoForm f;
  f.out_folder = "/out";
  f.engine = "none";
  // The rig's own battery is fine at 80 %, so a check of that figure alone would miss the linked
  // tilt head at 7 %.
  const StatusReport rig{.battery = 80, .module_battery = {{"tilt", 7}}};
  EXPECT_EQ(pano_start_problems(plan(f), {.has_yaw = true, .batteries = {{"Rig", rig}}, .shots = {}}),
            std::vector<std::string>{"Rig: the linked tilt head's battery is at 7 % -- charge or swap it first."});
  // RESUME checks the batteries too and names them in the order given. Here 9.6 % is again
  // reported as 10 %, in a shorter sentence than the one for START.
  EXPECT_EQ(pano_resume_problems({}, {.has_yaw = true, .batteries = {{"Rig", rig}, {"Pan", {.battery = 9.6}}}}),
            (std::vector<std::string>{"Rig: the linked tilt head's battery is at 7 % -- charge or swap it first.",
                                      "Pan battery is at 10 %."}));
}

TEST(PanoStart, QuestionAndLog) {
  std::vector<Shot> shots = {{.row = 1, .pos = 1, .pitch = 0.0, .row_n = 2},
                             {.row = 1, .pos = 2, .yaw = 180, .pitch = 0.0, .row_n = 2},
                             {.row = 2, .pos = 1, .pitch = 89.6, .kind = "zenith", .row_n = 1},
                             {.row = 3, .pos = 1, .pitch = -70.0, .kind = "nadir", .row_n = 1}};
  // Pitches are rounded for display, so the zenith shot at 89.6 reads +90°. The nadir gets its own
  // remark because it takes the camera right down to the lowest tilt that was set.
  const std::string q = pano_start_question(shots, true, ref());
  EXPECT_TRUE(q.starts_with("The camera will tilt from -70° to +90° -- the NADIR shot goes down that far (camera "
                            "pitch; the lowest tilt you set is -70°) and pan all the way round.\n\nBefore you press OK, "))
      << "the box's buttons are OK and Cancel: " << q;
  PanoPlan p;
  p.bracket = "shutter";
  p.frames = 5;
  p.engine = "dcc";
  EXPECT_EQ(pano_start_log(shots, p, false),
            "Panorama started: 4 positions in 1 row: +0° x2, plus a zenith shot at +90° and a nadir shot at -70° -- "
            "rows from the lens and the tilt limits, bracket shutter x5, camera: dcc.");
  p.bracket = "none";
  p.rows = 2;
  EXPECT_TRUE(pano_start_log(shots, p, true).ends_with("rows as chosen, on the camera's tilt, bracket none, camera: dcc."));
  // The number of frames kept in the strip follows the bracket but stays between 3 and 9: a single
  // frame still keeps 3, and 11 keeps 9.
  for (const auto& [frames, keep] : {std::pair{1, 3}, {3, 3}, {5, 5}, {9, 9}, {11, 9}}) EXPECT_EQ(strip_keep(frames), keep);
}

void write_session(const TempDir& tmp, const std::string& name, const Json& meta, int age_s,
                   const char* log = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n") {
  if (log != nullptr) tmp.write(name + "/pano_log.csv", log);
  // Null metadata stands for a damaged record and writes text that is not valid JSON.
  const auto file = tmp.write(name + "/session.json", meta.is_null() ? "{damaged" : meta.dump());
  // The age is set after writing, since writing the file would reset its time. Without it, two
  // sessions made within the same moment would have no dependable order.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age_s));
}

TEST(StoppedSessions, OnlyUnfinishedPanoramasNewestFirst) {
  TempDir tmp;
  const Json shots = Json::array({Shot{}.to_json()});
  // Only a finishing time counts as finished. Both false and an empty string, used further down,
  // leave the panorama open to RESUME. A turntable session, a panorama without shots and a loose
  // file are passed over without a word.
  write_session(tmp, "finished", {{"kind", "panorama"}, {"finished", "2024-05-31T14:02:09"}, {"shots", shots}}, 10);
  write_session(tmp, "turntable", {{"kind", "turntable"}, {"shots", shots}}, 10);
  write_session(tmp, "no_shots", {{"kind", "panorama"}, {"shots", Json::array()}}, 10);
  write_session(tmp, "damaged", nullptr, 10);
  write_session(tmp, "older", {{"kind", "panorama"}, {"finished", false}, {"shots", shots}}, 100);
  write_session(tmp, "newer", {{"kind", "panorama"}, {"finished", ""}, {"shots", shots}}, 5);
  tmp.write("loose.json", "{}");
  // The blanks around the path must be trimmed, or the folder would not be found.
  const auto found = stopped_sessions(" " + tmp.path().string() + " ");
  ASSERT_EQ(found.sessions.size(), 2u);
  EXPECT_EQ(found.sessions[0].folder.filename(), "newer");
  EXPECT_EQ(found.sessions[1].folder.filename(), "older");
  // a record that cannot be read may be a stopped panorama's: named, not passed over
  EXPECT_EQ(found.not_offered, (std::vector<std::string>{"damaged is not offered for RESUME: its session.json cannot "
                                                         "be read (it is not valid JSON text)."}));
  EXPECT_TRUE(stopped_sessions((tmp / "nowhere").string()).sessions.empty());

  // An empty folder name searches the working directory. That directory belongs to the whole
  // process, so it is put back straight after the search, before the check, and later tests do not
  // start inside this temporary folder.
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  const auto from_cwd = stopped_sessions("");
  std::filesystem::current_path(here);
  EXPECT_EQ(from_cwd.sessions.size(), 2u);
}

TEST(ResumeCounts, WholeBracketsOnly) {
  TempDir tmp;
  tmp.write("pano_log.csv",
            "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n"
            "a.jpg,1,1,1,-2,,0,0,0,0,t\r\n"
            "b.jpg,1,1,2,+0,,0,0,0,0,t\r\n"
            "c.jpg,1,1,3,+2,,0,0,0,0,t\r\n"
            "d.jpg,1,2,1,-2,,0,0,0,0,t\r\n"
            "e.jpg,1,2,2,+0,,0,0,0,0,t\r\n"
            "f.jpg,,3,1,+0,,0,0,0,0,t\r\n"
            "\"g.jpg,1,3,1,+0,,0,0,0,0,t\r\n"
            "h.jpg,1,3,2,+0,,0,0,0,0,t\r\n");
  // Position 1 has its three frames and position 2 only two. Row f has no row number, and the open
  // quotation mark before g swallows everything after it, h included, so five frames remain.
  const auto frames = read_pano_frames(tmp.path(), Json::object());
  EXPECT_EQ(frames.size(), 5u);  // the empty row and the unclosed rest do not read
  EXPECT_EQ(read_pano_log(tmp.path(), Json::object()).damaged,
            (std::vector<DamagedRow>{{7, "its row '' is not a whole number"}, {8, "a quotation mark is never closed"}}));
  // A position is done only when its whole bracket was logged. With three frames wanted just
  // position 1 qualifies; with two or one wanted, position 2 does as well. A missing log counts as
  // nothing done.
  EXPECT_EQ(done_positions(frames, 3), 1);
  EXPECT_EQ(done_positions(frames, 2), 2);
  EXPECT_EQ(done_positions(frames, 1), 2);
  EXPECT_EQ(done_positions(read_pano_frames(tmp / "none", Json::object()), 1), 0);
}

TEST(ResumeProblems, RowsNeedTheTiltHead) {
  const std::vector<Shot> one_row_zenith = {{.pitch = 0.0}, {.row = 2, .pitch = 90.0, .kind = "zenith"}};
  // A zenith shot is enough to make the tilt head necessary, even with just one ordinary row.
  EXPECT_EQ(pano_resume_problems(one_row_zenith, {.has_yaw = false, .batteries = {}}),
            (std::vector<std::string>{"No pan head connected.",
                                      "This panorama has several rows: connect the tilt head as before."}));
  EXPECT_TRUE(pano_resume_problems(one_row_zenith, {.has_yaw = true, .has_pitch = true,
                                                    .batteries = {{"Pan", {.battery = 10}}}})
                  .empty());
  EXPECT_TRUE(pano_resume_question("pano_3", 2, 40).starts_with("Carry on pano_3: 2 of 40 positions were shot"));
}

TEST(PanoReadout, Records) {
  std::vector<Shot> shots;
  // Shooting order: row 1 (+0), row 2 (+45), zenith row 3, row 4 (-45), row 5 (-80); 8 shots each but the zenith.
  const std::vector<std::pair<std::int64_t, std::string>> rows = {{1, "row"}, {2, "row"}, {3, "zenith"}, {4, "row"},
                                                                  {5, "row"}};
  for (const auto& [row, kind] : rows) {
    // Four rows of eight and a single zenith shot make 33 shots in all.
    for (int i = 0; i < (kind == "zenith" ? 1 : 8); ++i) shots.push_back({.row = row, .pos = i + 1, .kind = kind});
  }
  const auto total = std::to_string(shots.size());
  // For "move" the index is the zero-based position being approached, so index 0 shows as "1 / 33"
  // and the map marks shot 0 as current with none done.
  const PanoReadout move = pano_readout({{"phase", "move"}, {"index", 0}, {"row", 1}, {"text", "Moving"}}, shots);
  EXPECT_EQ(move.position, "1 / " + total);
  EXPECT_EQ(move.map, (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(move.row, "1 / 4");
  EXPECT_EQ(move.state, "Moving");
  EXPECT_TRUE(move.restyle && !move.amber);
  EXPECT_EQ(pano_readout({{"phase", "move"}, {"row", 3}}, shots).row, "ZENITH");
  // Row numbers follow the shooting order, zenith included, but the display counts only ordinary
  // rows. Row 4 comes after the zenith and so reads "3 / 4". An unknown row gives "--", while row
  // 0 gives no text at all.
  EXPECT_EQ(pano_readout({{"phase", "move"}, {"row", 4}}, shots).row, "3 / 4");
  EXPECT_EQ(pano_readout({{"phase", "move"}, {"row", 2}}, shots).row, "2 / 4");
  EXPECT_EQ(pano_readout({{"phase", "move"}, {"row", 9}}, shots).row, "--");
  EXPECT_FALSE(pano_readout({{"phase", "move"}, {"row", 0}}, shots).row);
  const auto n = static_cast<std::int64_t>(shots.size());
  // For "shot" the index is the number of positions done, so it can equal the total. The map then
  // has no current shot, marked by -1, and 4.9 seconds left are cut down to 0:04, not rounded up.
  const PanoReadout last = pano_readout({{"phase", "shot"}, {"index", n}, {"eta", 4.9}}, shots);
  EXPECT_EQ(last.position, total + " / " + total);
  EXPECT_EQ(last.bar, n);
  EXPECT_EQ(last.map, (std::pair<std::int64_t, std::int64_t>{n, -1}));
  EXPECT_EQ(last.eta, "0:04");
  EXPECT_EQ(pano_readout({{"phase", "move"}, {"index", n + 5}}, shots).position, total + " / " + total);
  // What a record does not carry, or carries as empty text, stays unset, so the caller can tell
  // "no news" from a value to show.
  const PanoReadout none = pano_readout({{"phase", "shoot"}, {"text", ""}}, shots);
  EXPECT_FALSE(none.position || none.bar || none.map || none.state || none.eta);
  EXPECT_TRUE(pano_readout({{"phase", "wait"}, {"text", "Waiting"}}, shots).amber);
  // Warnings and notes go to the log only. The index in this record is ignored, so a warning in
  // mid-run does not move the position display.
  const PanoReadout warn = pano_readout({{"phase", "warn"}, {"text", "careful"}, {"index", 3}}, shots);
  EXPECT_EQ(warn.log, (std::pair<std::string, std::string>{"careful", std::string(C_WARN)}));
  EXPECT_FALSE(warn.restyle || warn.position);
  EXPECT_EQ(pano_readout({{"phase", "info"}, {"text", "note"}}, shots).log,
            (std::pair<std::string, std::string>{"note", ""}));
  EXPECT_FALSE(pano_readout({{"phase", "shot"}, {"eta", nullptr}}, shots).eta);
  // Seconds are cut, not rounded, and minutes do not turn into hours: 125.7 is 2 minutes and 5
  // seconds, 4500 is 75:00.
  for (const auto& [s, text] : {std::pair{0.0, "0:00"}, {59.9, "0:59"}, {125.7, "2:05"}, {3600.0, "60:00"},
                                {4500.0, "75:00"}}) {
    EXPECT_EQ(eta_text(s), text);
  }
}

TEST(PanoTexts, FrameLabelsEndingsAndPrefs) {
  EXPECT_EQ(pano_frame_label("/s/pano_r02_p005_b2.jpg"), "r02 p005 b2");
  EXPECT_EQ(pano_frame_label("pano_r03_p011.NEF"), "r03 p011");
  EXPECT_EQ(pano_frame_label("IMG_0001.jpg"), "IMG_0001");
  EXPECT_EQ(pano_frame_label(""), "");
  // A stop by the user is coloured as a warning, other reasons as errors. The battery advice comes
  // with the digiCamControl time-out; the bare "timed out" below gets none.
  const PanoEnding stopped = pano_ending("stopped", "/s");
  EXPECT_EQ(stopped.log, "Panorama ended: stopped.");
  EXPECT_EQ(stopped.colour, C_WARN);
  EXPECT_EQ(stopped.state, "Ended: stopped");
  const PanoEnding stuck = pano_ending("digiCamControl timed out", "/s");
  EXPECT_TRUE(stuck.log.starts_with("Panorama ended: digiCamControl timed out. Check the camera battery"));
  EXPECT_TRUE(stuck.log.ends_with("."));
  EXPECT_EQ(stuck.state, "Ended: digiCamControl timed out");
  EXPECT_EQ(stuck.colour, C_RED);
  EXPECT_EQ(pano_ending("timed out", "/s").log, "Panorama ended: timed out.");
  // A RESUME that is not carried on ends its line with one full stop.
  EXPECT_EQ(pano_ending(not_resumed_text("position 2 is logged twice"), "/s").log,
            "Panorama ended: Not carried on: position 2 is logged twice; nothing in the session folder was changed.");
  // An empty reason is how a run reports success, the same value that a run's done message
  // carries.
  const PanoEnding fin = pano_ending("", "/s/pano");
  EXPECT_TRUE(fin.finished);
  EXPECT_EQ(fin.colour, C_TEAL);
  EXPECT_TRUE(fin.log.ends_with("are in /s/pano."));
  // Photos the shutter cable fired are still on the card: the projects are in
  // the session, the photos come with the card import.
  const PanoEnding card = pano_ending("", "/s/pano", std::nullopt, true);
  EXPECT_TRUE(card.finished);
  EXPECT_EQ(card.log,
            "Panorama finished: pano_log.csv, a Papywizard XML for PTGui and a Hugin project are in /s/pano; the "
            "photos are on the camera's card -- bring them in with File > Import Card Photos.");
  EXPECT_EQ(card.state, "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.");
  // The card flag changes only the text of a finished run; a stopped one reads the same with or
  // without it.
  EXPECT_EQ(pano_ending("stopped", "/s", std::nullopt, true).log, "Panorama ended: stopped.");

  EXPECT_EQ(first_split_sizes(1000), (std::pair{720, 280}));
  // A width of 200 still gives 172 + 68 = 240. That is the 72 : 28 split of 240, with 172.8 cut to
  // 172 and the rest left to the second part.
  EXPECT_EQ(first_split_sizes(200), (std::pair{172, 68}));

  Prefs prefs;
  PanoForm f;
  f.overlap = 35;
  f.rows = 2;
  // Overlap is handed over separately, as the form's whole percentage, because the plan holds it
  // as the fraction 0.35 and the preference is read back as an integer.
  save_pano_prefs(prefs, plan(f), f.overlap);
  EXPECT_EQ(prefs.integer("pano_overlap"), 35);
  EXPECT_EQ(prefs.integer("pano_rows"), 2);
  EXPECT_EQ(prefs.real("pano_pmin"), -30.0);
  EXPECT_EQ(prefs.text("pano_session"), "pano");
}

}  // namespace
}  // namespace pivotta

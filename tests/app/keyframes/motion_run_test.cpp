// The motion run on scripted links and a virtual clock: its waits and pauses,
// the five endings, the key envelope, the turn alignment, moving the rig to a
// key pose, and the stepped modes with their files.
#include "app/keyframes/motion_run.h"

#include <gtest/gtest.h>

#include "app/core/abort.h"
#include "app/core/csv.h"
#include "app/core/errors.h"
#include "app/core/json_file.h"
#include "capture/errors.h"
#include "tests/app/keyframes/motion_fixture.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

// ---------------------------------------------------------------- waits and pauses

TEST_F(MotionTest, WaitsAndPausesLookAtStopFirst) {
  // This test holds a run state directly and never starts a run, so the flag set by cancel() is
  // the one thing that changes between the calls before it and the calls after it.
  const auto st = state("goto", rig_axes(), {});
  EXPECT_TRUE(st->wait({}).empty());
  st->sleep(0.0);
  st->cancel();
  EXPECT_TRUE(st->wait({}).empty()) << "an empty wait returns even after STOP";
  // A pause of zero or negative length has nothing to wait out, so it returns even with STOP set;
  // the pause of 1.0 further down is the one that must throw.
  st->sleep(0.0);
  st->sleep(-1.0);

  // Both futures get their results before the wait starts, so the throw below can come only from
  // the STOP flag, not from an answer that is late or absent.
  JobFuture a(clock), b(clock);
  a.set_result(Json{{"pos", 1.0}});
  b.set_result(Json{{"pos", 2.0}});
  EXPECT_THROW(st->wait({{"PAN", a}, {"SLIDE", b}}), capture::CaptureCancelled) << "STOP wins over a result";
  EXPECT_EQ(rig->count("stop_all"), 1u) << "PAN and TILT share the rig's link: halted once";
  EXPECT_EQ(slide->count("stop_all"), 1u);
  EXPECT_THROW(st->sleep(1.0), capture::CaptureCancelled);
  EXPECT_EQ(slide->count("stop_all"), 1u) << "a pause halts nothing";
}

// A failed job and a STOP leave a wait differently: the job's own exception passes through and no
// link is halted here, whereas the STOP in the test above brings a stop_all on each link. Halting
// after a fault shows up at the end of a whole run, in the "fault" row of the endings test.
TEST_F(MotionTest, AWaitReturnsTheResultsInOrderAndPassesAFailureOn) {
  const auto st = state("goto", three_units(), {});
  JobFuture a(clock), b(clock);
  a.set_result(Json{{"pos", 1.0}});
  b.set_exception(std::make_exception_ptr(Abort("SLIDE: no position reading")));
  // The same future is waited on again below, this time beside the failing one, so reading a
  // result must not use it up.
  const RunResults r = st->wait({{"PAN", a}});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].second.at("pos"), 1.0);
  EXPECT_THROW(st->wait({{"PAN", a}, {"SLIDE", b}}), Abort);
  EXPECT_EQ(slide->count("stop_all"), 0u);
}

// ---------------------------------------------------------------- endings

TEST_F(MotionTest, TheFiveEndingsEachSendOneDoneAndHaltAsTheyShould) {
  struct Case {
    const char* name;
    std::function<Reply()> move;  // what the goto's precise move answers
    bool cancel_first;
    std::string mode;
    std::string text;
    // Whether the outcome alone calls for a halt. The "stopped" row leaves this false because its
    // cancel_first already makes the checks below expect one stop_all on each link.
    bool halted;
  };
  // The text shows how each ending is worded: a clean end sends an empty one, an Abort passes its
  // bare message on, a ValueError gets its type name in front, and a STOP sends just "stopped".
  // The last row fails over the mode's name, so its move reply plays no part in the expected text.
  const std::vector<Case> cases{
      {"finished", [] { return Reply{Json{{"final", 5.0}}}; }, false, "goto", "", false},
      {"fault", [] { return Reply{std::nullopt, std::make_exception_ptr(Abort("PAN: the axis did not start moving"))}; },
       false, "goto", "PAN: the axis did not start moving", true},
      {"stopped", [] { return Reply{Json{{"final", 5.0}}}; }, true, "goto", "stopped", false},
      {"other", [] { return Reply{std::nullopt, std::make_exception_ptr(ValueError("bad figure"))}; }, false, "goto",
       "ValueError: bad figure", true},
      {"no mode", [] { return Reply{Json::object()}; }, false, "sideways", "ValueError: A motion run has no mode \"sideways\"",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Links record their calls, so each case takes new ones; with links kept from the row before,
    // the stop_all counts of 0 or 1 would add up across the table.
    pan = std::make_shared<ScriptedLink>(clock);
    slide = std::make_shared<ScriptedLink>(clock);
    slide->script([](LinkScript& s) { s.mac = "02:5A:11:00:0B:01"; });
    renew();
    // The lambda refers to the current case, so it is set again on every pass. Position readings
    // answer 0.0 in all rows, which leaves the move's answer as the part that differs.
    respond = [&](const std::string&, const std::string& job, std::size_t) {
      if (job == "where") return Reply{Json{{"pos", 0.0}}};
      return c.move();
    };
    const std::string text =
        play(c.mode, {{"PAN", {pan, "pan"}}, {"SLIDE", {slide, "slide"}}}, {mkey(0, {{"PAN", 0.0}, {"SLIDE", 1.0}})},
             AxisValues{{"PAN", 5.0}, {"SLIDE", 2.0}}, nullptr, [&](MotionRun& r) {
               if (c.cancel_first) r.cancel();
             });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(pan->count("stop_all"), c.halted || c.cancel_first ? 1u : 0u);
    EXPECT_EQ(slide->count("stop_all"), c.halted || c.cancel_first ? 1u : 0u);
    EXPECT_FALSE(pan->motion_env("pan")) << "the envelope is removed however the run ends";
    EXPECT_FALSE(slide->motion_env("slide"));
  }
}

TEST_F(MotionTest, ACameraTimeOutEndsWithItsTextAfterHaltingTheLinks) {
  plan = Json{{"frames", 2}, {"out_folder", tmp.path().string()}, {"session", "t"}};
  auto camera = std::make_shared<FakeCamera>();
  // A camera timeout has its own wording, with the exception's message kept in brackets, instead
  // of the type name in front that a ValueError gets.
  camera->fail_at(1, std::make_exception_ptr(capture::CaptureTimeout("no reply in 90 s")));
  respond = [](const std::string&, const std::string&, std::size_t) { return Reply{Json{{"final", 0.0}}}; };
  EXPECT_EQ(play("timelapse", {{"SLIDE", {slide, "slide"}}}, {mkey(0, {{"SLIDE", 0.0}}), mkey(4, {{"SLIDE", 4.0}})},
                 std::nullopt, camera),
            "no photo arrived in time (no reply in 90 s)");
  EXPECT_EQ(slide->count("stop_all"), 1u);
}

TEST_F(MotionTest, TheKeyEnvelopeTakesInTheTargetAndLeavesUnnamedAxesOut) {
  respond = [](const std::string&, const std::string& job, std::size_t) {
    return job == "where" ? Reply{Json{{"pos", 0.0}}} : Reply{Json{{"final", 0.0}}};
  };
  // Both PAN keys carry this connection's mark, so turn alignment has no reason to shift them and
  // the envelope can be checked against the figures as written here.
  MotionKeys keys{mkey(0, {{"PAN", 10.0}, {"SLIDE", 3.0}}, AxisTexts{{"PAN", PAN_SESSION}}),
                  mkey(5, {{"PAN", -20.0}}, AxisTexts{{"PAN", PAN_SESSION}})};
  EXPECT_EQ(play("goto", three_units(), keys, AxisValues{{"PAN", 100.0}}), "");
  // The range spans the keys and the target together: PAN has 10 and -20 from its keys and 100
  // from the target, which gives -20 to 100. SLIDE has a single key at 3.0 and no target, so its
  // range shrinks to 3.0 to 3.0.
  EXPECT_EQ(pan->calls("set_motion_env").at(0).args, Json::array({"pan", Json::array({-20.0, 100.0})}));
  // The second call, with null in place of a range, takes the envelope off again when the run
  // ends.
  EXPECT_EQ(pan->calls("set_motion_env").at(1).args, Json::array({"pan", nullptr}));
  EXPECT_EQ(slide->calls("set_motion_env").at(0).args, Json::array({"slide", Json::array({3.0, 3.0})}));
  EXPECT_EQ(tilt->count("set_motion_env"), 0u) << "no key and no target names TILT";
}

// ---------------------------------------------------------------- turn alignment

TEST_F(MotionTest, TurnAlignmentShiftsKeysFromAnEarlierConnectionByWholeTurns) {
  struct Case {
    // Where PAN stands when it is read, and by how much the keys and the target must then move.
    double stands;
    double shift;
  };
  // With the old key at 0.0, the position divided by 360 and rounded gives the number of turns,
  // and halves go to the even number. So 190 is 0.53 of a turn and shifts by 360, 180 is exactly
  // 0.5 and shifts by nothing, and 540 is 1.5 and shifts by two turns, 720. The negative rows
  // mirror this.
  for (const Case c : {Case{190, 360}, {180, 0}, {540, 720}, {-180, 0}, {-190, -360}}) {
    SCOPED_TRACE(c.stands);
    pan = std::make_shared<ScriptedLink>(clock);
    renew();
    respond = [&](const std::string&, const std::string&, std::size_t) { return Reply{Json{{"pos", c.stands}}}; };
    // A single key from another connection is enough to bring on the shift. The second key carries
    // the mark of the link just made, which is why it is read from pan and not written out.
    MotionKeys keys{mkey(0, {{"PAN", 0.0}}, AxisTexts{{"PAN", "old@1"}}),
                    mkey(5, {{"PAN", 90.0}}, AxisTexts{{"PAN", pan->session()}})};
    const auto st = state("goto", {{"PAN", {pan, "pan"}}}, keys, AxisValues{{"PAN", 45.0}});
    st->align_turns();
    EXPECT_EQ(st->keys[0].value("PAN"), 0.0 + c.shift);
    EXPECT_EQ(st->keys[1].value("PAN"), 90.0 + c.shift) << "keys of this connection move with the rest";
    // The goto target moves by the same amount as the keys, so their distances to each other stay
    // as they were: standing at 190, the target 45 becomes 405 and the keys become 360 and 450.
    EXPECT_EQ(*st->pose->find("PAN"), 45.0 + c.shift);
    EXPECT_EQ(st->keys[0].sess, keys[0].sess) << "the connection marks stay";
  }
}

TEST_F(MotionTest, TurnAlignmentReadsNeitherTheSlideNorAxesAllOfThisConnection) {
  // The reading is chosen to show up if it were used: 400 is 1.11 turns, so a PAN read here would
  // move the keys by 360 and the comparison at the end would fail.
  respond = [](const std::string&, const std::string&, std::size_t) { return Reply{Json{{"pos", 400.0}}}; };
  MotionKeys keys{mkey(0, {{"PAN", 0.0}, {"SLIDE", 0.0}}, AxisTexts{{"PAN", PAN_SESSION}}),
                  mkey(5, {{"PAN", 10.0}, {"SLIDE", 5.0}}, AxisTexts{{"PAN", PAN_SESSION}})};
  const auto st = state("goto", three_units(), keys, AxisValues{{"TILT", 30.0}});
  st->align_turns();
  EXPECT_TRUE(pan->jobs().empty());
  EXPECT_TRUE(slide->jobs().empty());
  EXPECT_TRUE(tilt->jobs().empty()) << "a goto target is never shifted on its own";
  EXPECT_EQ(st->keys, keys);

  // A key without "sess" counts as taken on another connection; no position: no shift.
  MotionKeys old{mkey(0, {{"PAN", 0.0}}), mkey(5, {{"PAN", 10.0}}, AxisTexts{{"PAN", PAN_SESSION}})};
  respond = [](const std::string&, const std::string&, std::size_t) { return Reply{Json{{"pos", nullptr}}}; };
  // One unmarked key makes PAN worth reading, so exactly one "where" goes out. The null answer
  // then has to leave the target alone as well as the keys.
  const auto st2 = state("goto", three_units(), old, AxisValues{{"PAN", 3.0}});
  st2->align_turns();
  EXPECT_EQ(job_names(*pan), std::vector<std::string>{"where"});
  EXPECT_EQ(st2->keys, old);
  EXPECT_EQ(*st2->pose->find("PAN"), 3.0);
}

// ---------------------------------------------------------------- the rig to a key pose

MotionKey stored_key(double t, std::initializer_list<std::pair<std::string, double>> v, std::int64_t slot,
                     AxisTexts sess, std::optional<AxisValues> at = std::nullopt) {
  MotionKey k = mkey(t, v);
  // The stamp keeps its own connection marks per axis, apart from the marks mkey can take as its
  // third argument. Here only the stamp gets them, so the key's own sess stays empty while its
  // slot counts as stored on the named connection.
  k.rt = SlotStamp{.slot = slot, .sess = std::move(sess), .at = std::move(at)};
  return k;
}

TEST_F(MotionTest, PoseGotoUsesTheUnitsOwnMoveOnlyForAKeyStoredOnThisConnection) {
  struct Case {
    const char* name;
    double pan_at;          // where PAN stands
    double target;          // the pose's PAN
    const char* pan_sess;   // the key's record for PAN
    std::vector<std::string> pan_jobs;
  };
  // The figures sit close to the limits the rows are named after: 50 - 46 is exactly 4.0, the
  // value rt_min_move gives for pan; 50 - 49.7 is 0.3, where no move follows; and -140 to 50 is
  // 190 degrees, just over half a turn. The last two rows miss the key's 50 by 2e-6 and by 0.5e-6,
  // either side of 1e-6.
  const std::vector<Case> cases{
      {"stored here, far enough", 0.0, 50.0, PAN_SESSION, {"where", "move PAN"}},
      {"exactly 4.0 is big", 46.0, 50.0, PAN_SESSION, {"where", "move PAN"}},
      {"already there", 49.7, 50.0, PAN_SESSION, {"where"}},
      {"stored on an earlier connection", 0.0, 50.0, "old@1", {"where", "move PAN"}},
      {"more than half a turn", -140.0, 50.0, PAN_SESSION, {"where", "move PAN"}},
      {"the pose is no key", 0.0, 50.0 + 2e-6, PAN_SESSION, {"where", "move PAN"}},
      {"matches within 1e-6", 0.0, 50.0 + 0.5e-6, PAN_SESSION, {"where", "move PAN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pan = std::make_shared<ScriptedLink>(clock);
    // The link has to report the session that the key records name; otherwise the "stored here"
    // rows would look just like the "old@1" row.
    pan->script([](LinkScript& s) { s.session = PAN_SESSION; });
    renew();
    std::vector<std::string> kinds;  // "own" or "precise" by the job's reply
    respond = [&](const std::string&, const std::string& job, std::size_t) {
      if (job == "where") return Reply{Json{{"pos", c.pan_at}}};
      // With reached true, a unit's own move counts as complete, so no second move follows it and
      // no text is sent. The test after next covers the replies where reached is false.
      return Reply{Json{{"reached", true}, {"final", 50.0}, {"why", "reached"}}};
    };
    MotionKeys keys{stored_key(0, {{"PAN", 0.0}}, 0, AxisTexts{{"PAN", c.pan_sess}}),
                    stored_key(5, {{"PAN", 50.0}}, 1, AxisTexts{{"PAN", c.pan_sess}})};
    const auto st = state("goto", {{"PAN", {pan, "pan"}}}, keys);
    st->pose_goto(AxisValues{{"PAN", c.target}}, {});
    EXPECT_EQ(job_names(*pan), c.pan_jobs);
    EXPECT_TRUE(texts().empty()) << "nothing of this is reported";
  }
}

TEST_F(MotionTest, PoseGotoOnASingleUnitWithASmallAxisTakesThePreciseApproachForBoth) {
  // A rig-less head serving PAN and TILT on one link: 5.0 and 2.0 degrees to go.
  auto head = std::make_shared<ScriptedLink>(clock);
  head->script([](LinkScript& s) { s.session = "H@1"; });
  std::size_t where = 0;
  std::vector<std::string> seen;
  respond = [&](const std::string&, const std::string& job, std::size_t) {
    seen.push_back(job);
    // PAN is read first and TILT second. PAN at 5.0 with the key at 0.0 leaves 5.0 to go, which is
    // over the 4.0 minimum; TILT at 8.0 with the key at 10.0 leaves 2.0, which is under it.
    if (job == "where") return Reply{Json{{"pos", where++ == 0 ? 5.0 : 8.0}}};
    return Reply{Json{{"final", 0.0}}};
  };
  // drive() only walks the fixture's links: serve this head as the rig's stand-in
  rig = head;
  renew();
  MotionKeys keys{stored_key(0, {{"PAN", 0.0}, {"TILT", 10.0}}, 0, AxisTexts{{"PAN", "H@1"}, {"TILT", "H@1"}})};
  const auto st = state("goto", {{"PAN", {head, "pan"}}, {"TILT", {head, "tilt"}}}, keys);
  st->pose_goto(AxisValues{{"PAN", 0.0}, {"TILT", 10.0}}, {});
  // On a single unit the small TILT distance rules the own move out for PAN too, so each axis gets
  // a move job of its own.
  EXPECT_EQ(job_names(*head), (std::vector<std::string>{"where", "where", "move PAN", "move TILT"}));

  // On a linked rig the own move goes out on the big axis, and a reading confirms the other.
  head = std::make_shared<ScriptedLink>(clock);
  head->script([](LinkScript& s) {
    s.session = "H@1";
    // This flag alone turns the same key and the same distances into the other outcome: one move
    // job in place of two.
    s.rig = true;
  });
  rig = head;
  renew();
  where = 0;
  std::size_t reads = 0;
  respond = [&](const std::string&, const std::string& job, std::size_t) {
    if (job == "where") {
      ++reads;
      // The first two readings come before the move and repeat the 5.0 and 2.0 still to go. The
      // third comes after it and finds TILT at 10.1, which is 0.1 from the key, so no further move
      // is sent.
      if (reads <= 2) return Reply{Json{{"pos", reads == 1 ? 5.0 : 8.0}}};
      return Reply{Json{{"pos", 10.1}}};
    }
    return Reply{Json{{"reached", true}, {"final", 0.0}}};
  };
  const auto st2 = state("goto", {{"PAN", {head, "pan"}}, {"TILT", {head, "tilt"}}}, keys);
  st2->pose_goto(AxisValues{{"PAN", 0.0}, {"TILT", 10.0}}, {});
  EXPECT_EQ(job_names(*head), (std::vector<std::string>{"where", "where", "move PAN", "where"}));
}

TEST_F(MotionTest, PoseGotoReportsARefusalOrAShortMoveAndFinishesPrecisely) {
  struct Case {
    const char* name;
    Json own;  // the own move's result
    std::string text;
    bool precise_after;
    bool forgotten;
  };
  // What separates a refusal from a short move is the "error" member in the reply. The distance in
  // the text is the key minus the final position: 50 - 48.766 is 1.234, written as 1.23, and a
  // second move follows. At 49.8 the gap is 0.20, which is reported as well but brings no second
  // move.
  const std::vector<Case> cases{
      {"refused", Json{{"reached", false}, {"final", 0.0}, {"error", "P2 holds no stored position"}},
       "PAN: the unit's own move to the key was refused (P2 holds no stored position) -- moving there by the precise "
       "approach; the keys are stored again before the next run.",
       true, true},
      {"short", Json{{"reached", false}, {"final", 48.766}, {"why", "stopped short"}},
       "PAN: the unit's own move stopped short 1.23 from the key -- finishing it with the precise approach.", true,
       false},
      {"near enough", Json{{"reached", false}, {"final", 49.8}, {"why", "ended near the key"}},
       "PAN: the unit's own move ended near the key 0.20 from the key -- finishing it with the precise approach.",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pan = std::make_shared<ScriptedLink>(clock);
    pan->script([](LinkScript& s) { s.session = PAN_SESSION; });
    renew();
    // The bridge outlives the pass, unlike the PAN link. Clearing it keeps the texts and the count
    // of motion_progress calls below to this case alone.
    bridge->clear();
    respond = [&](const std::string&, const std::string& job, std::size_t nth) {
      if (job == "where") return Reply{Json{{"pos", 0.0}}};
      // The count runs separately for each job name, so the "where" before it does not matter: the
      // first "move PAN" is the unit's own move and the second is the precise approach.
      if (nth == 0) return Reply{c.own};
      return Reply{Json{{"final", 50.0}}};
    };
    MotionKeys keys{stored_key(0, {{"PAN", 0.0}}, 0, AxisTexts{{"PAN", PAN_SESSION}}),
                    stored_key(5, {{"PAN", 50.0}}, 1, AxisTexts{{"PAN", PAN_SESSION}})};
    const auto st = state("goto", {{"PAN", {pan, "pan"}}}, keys);
    st->pose_goto(AxisValues{{"PAN", 50.0}}, {});
    std::vector<std::string> want{"where", "move PAN"};
    if (c.precise_after) want.push_back("move PAN");
    EXPECT_EQ(job_names(*pan), want);
    const std::vector<std::string> said = texts();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), c.text);
    for (const Json& p : progress()) {
      if (p.contains("text")) {
        EXPECT_EQ(p.at("info"), true) << p.dump();
      }
    }
    if (c.forgotten) {
      // A refusal wipes the connection marks of both keys, not just of the one that was the goal,
      // so neither still passes as stored on this connection.
      for (const MotionKey& k : st->keys) {
        EXPECT_EQ(k.rt->sess.size(), 0u);
        EXPECT_TRUE(k.rt->slot.has_value()) << "the slot is kept";
      }
      EXPECT_EQ(bridge->count("motion_progress"), 3u) << "two rt_key records and the refusal";
    }
  }
}

// ---------------------------------------------------------------- stepped modes

TEST_F(MotionTest, ATimeLapseWithoutACameraWritesItsRecordAndOneRowPerFrame) {
  plan = Json{{"mode", "timelapse"}, {"frames", 3}, {"interval", 0}, {"settle", 0},
              {"precise", false}, {"out_folder", tmp.path().string()}, {"session", "Tag 1"}};
  respond = [](const std::string& link, const std::string& job, std::size_t nth) {
    // The first frame is reached by "move SLIDE", so the first step belongs to frame 2: it ends at
    // 5.0 with nudged set, and the next one ends at 10.0 without it. Rows 2 and 3 of the log are
    // checked against these replies.
    if (job == "step SLIDE") return Reply{Json{{"held", false}, {"nudged", nth == 0}, {"gain", 1.5}, {"final", 5.0 + 5.0 * static_cast<double>(nth)}}};
    (void)link;
    return Reply{Json{{"final", 0.0}}};
  };
  const MotionKeys keys{mkey(0, {{"SLIDE", 0.0}, {"PAN", 1.0}}), mkey(10, {{"SLIDE", 10.0}})};
  EXPECT_EQ(play("timelapse", three_units(), keys), "");
  const fs::path dir = *run->folder();
  // Only the start of the folder name is fixed: the session "Tag 1" with its space turned into an
  // underscore. What follows is left open.
  EXPECT_EQ(dir.filename().string().rfind("Tag_1_", 0), 0u) << dir;
  const Json record = load_json_file(dir / "move.json").value;
  const std::vector<std::string> members = json_keys(record);
  // The comparison is of ordered lists, so it holds the order in which the members are written to
  // the file as well as their names.
  EXPECT_EQ(members, (std::vector<std::string>{"tool", "mode", "plan", "keys"}));
  EXPECT_EQ(record.at("tool"), "Pivotta 1.2.0");
  EXPECT_EQ(record.at("plan"), plan);
  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (CsvRow{"frame", "time_s", "photo", "targets", "measured", "time", "how"}));
  // Three frames are spread over the keys' 10 s with one at each end, so the step is 10 / (3 - 1)
  // = 5 s.
  EXPECT_EQ(rows[1][1], "0.000");
  EXPECT_EQ(rows[2][1], "5.000");
  EXPECT_EQ(rows[3][1], "10.000");
  EXPECT_EQ(rows[1][2], "");
  EXPECT_EQ(rows[1][3], "{\"SLIDE\": 0.0}") << "PAN is keyed once: no curve";
  EXPECT_EQ(rows[1][6], "{\"SLIDE\": \"move\"}") << "the first frame's goto carries no held or nudged";
  EXPECT_EQ(rows[2][4], "{\"SLIDE\": 5.0}");
  EXPECT_EQ(rows[2][6], "{\"SLIDE\": \"nudge\"}");
  EXPECT_EQ(rows[3][6], "{\"SLIDE\": \"move\"}");
  EXPECT_EQ(bridge->count("motion_photo"), 0u);
  EXPECT_EQ(job_names(*slide), (std::vector<std::string>{"move SLIDE", "step SLIDE", "step SLIDE"}));
  EXPECT_EQ(job_names(*pan), std::vector<std::string>{"where"}) << "its key is from no known connection: read, never moved";
  const std::vector<Json> p = progress();
  ASSERT_GE(p.size(), 2u);
  // "frame" counts the frames finished, while the text numbers them from 1. That is why frame 1 is
  // announced with 0 and reported as done with 1.
  EXPECT_EQ(p[0], (Json{{"frame", 0}, {"total", 3}, {"text", "Frame 1 of 3: moving"}}));
  EXPECT_EQ(p[1].at("frame"), 1);
  EXPECT_EQ(p[1].at("text"), "Frame 1 of 3 done");
}

TEST_F(MotionTest, ASteppedRunWithoutAnOutputFolderMovesNothing) {
  plan = Json{{"frames", 3}, {"out_folder", ""}};
  EXPECT_EQ(play("stopmotion", three_units(), {mkey(0, {{"SLIDE", 0.0}}), mkey(10, {{"SLIDE", 10.0}})}),
            "Choose an output folder.");
  EXPECT_TRUE(slide->jobs().empty());
  EXPECT_FALSE(run->folder());
}

TEST_F(MotionTest, StopMotionWaitsForEachContinueAndStopsInThePause) {
  plan = Json{{"frames", 5}, {"out_folder", tmp.path().string()}, {"session", "sm"}};
  respond = [](const std::string&, const std::string&, std::size_t) { return Reply{Json{{"final", 1.0}}}; };
  // The run is built and started by hand because the test has to act while it is under way; play()
  // comes back only with the closing text.
  run = std::make_shared<MotionRun>(bridge, "stopmotion", plan, three_units(),
                                    MotionKeys{mkey(0, {{"SLIDE", 0.0}}), mkey(10, {{"SLIDE", 10.0}})}, nullptr,
                                    std::nullopt, std::nullopt, clock);
  run->start();
  // Waiting for the first, second and third pause call in turn keeps the test in step with the
  // run's own thread. The third pause is answered with STOP, so frame 3 never gets its row.
  for (std::size_t pause = 1; pause <= 3; ++pause) {
    ASSERT_TRUE(bridge->wait_for("motion_pause", pause, 60.0));
    EXPECT_EQ(bridge->calls("motion_pause").back().args[0],
              "Frame " + std::to_string(pause) + " of 5: set up the scene, then press CONTINUE to shoot.");
    // the run sets paused before it says so
    EXPECT_TRUE(run->paused());
    if (pause < 3) {
      run->resume();
    } else {
      run->cancel();
    }
  }
  ASSERT_TRUE(bridge->wait_for("motion_done", 1, 60.0));
  // The log is read only after the run has been joined, when nothing is writing to it any more.
  ASSERT_TRUE(run->join_for(INFINITY));
  EXPECT_EQ(bridge->calls("motion_done").back().args[0], "stopped");
  EXPECT_EQ(read_csv(*run->folder() / "motion_log.csv").size(), 3u) << "the header and two rows";
}

}  // namespace
}  // namespace pivotta::testing

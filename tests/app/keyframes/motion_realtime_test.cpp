// The real-time modes on scripted links and a virtual clock: storing the keys
// on the units (and what spares it), taking over keys the units already hold,
// and a real-time move played by the units' own moves with its end files, its
// learned timing and its report; a refused segment and the refusals before the
// start.
#include <gtest/gtest.h>

#include "app/core/abort.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/keyframes/pose_timing.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/keyframes/motion_fixture.h"
#include "tests/support/app/disk_order.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

// Takes the key by value and returns the stamped copy, so the caller's key stays as it was. Left
// out, `at` means the stamp knows the slot and the connections but holds no recorded positions.
MotionKey at_slot(MotionKey k, std::int64_t slot, AxisTexts sess, std::optional<AxisValues> at = std::nullopt) {
  k.rt = SlotStamp{.slot = slot, .sess = std::move(sess), .at = std::move(at)};
  return k;
}

// Session texts of the three scripted links. A key stamped with them counts as stored on the
// present connections; an empty `sess` in a stamp matches none of them.
AxisTexts here3() { return {{"PAN", PAN_SESSION}, {"TILT", TILT_SESSION}, {"SLIDE", SLIDE_SESSION}}; }

// Answer to a "slots" job: the held slots, counted from 0. slots_held(3) gives {"stored": [0, 1,
// 2]}, the slots the texts call P1 to P3.
Json slots_held(int n) {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) list.push_back(i);
  return Json{{"stored", list}};
}

class MotionRealtime : public MotionTest {
 protected:
  // Filters the progress messages and keeps their order, so the tests can tell which key's record
  // went out first. Messages without an "rt_key" member are passed over.
  std::vector<Json> rt_keys() const {
    std::vector<Json> out;
    for (const Json& p : progress()) {
      if (p.contains("rt_key")) out.push_back(p.at("rt_key"));
    }
    return out;
  }
};

TEST_F(MotionRealtime, SevenKeysAreRefusedBeforeAnyJob) {
  MotionKeys keys;
  // Keys 0 to 6 make seven, one more than the limit, so this is the smallest count that has to be
  // refused.
  for (int i = 0; i < 7; ++i) keys.push_back(mkey(i, {{"SLIDE", static_cast<double>(i)}}));
  const auto st = state("realtime", three_units(), keys);
  try {
    // The refusal arrives as an exception. If rt_prepare() returned normally, the FAIL below it
    // would end the test.
    st->rt_prepare();
    FAIL() << "no refusal";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "A real-time move can use up to 6 keys.");
  }
  EXPECT_TRUE(slide->jobs().empty());
}

TEST_F(MotionRealtime, KeysStoredOnThisConnectionAndHeldEverywhereAreNotVisited) {
  // Every job gets the same answer, so the responder itself would not stop a needless visit; the
  // list of job names further down does that.
  respond = [](const std::string&, const std::string&, std::size_t) { return Reply{slots_held(3)}; };
  MotionKeys keys;
  for (int i = 0; i < 3; ++i) {
    // Each key needs both halves to be skipped: a stamp with its own slot and these sessions, and
    // that slot among the ones the units say they hold.
    keys.push_back(at_slot(mkey(i, {{"PAN", 10.0 * i}, {"SLIDE", 1.0 * i}}), i, here3()));
  }
  const auto st = state("realtime", three_units(), keys);
  st->rt_prepare();
  for (ScriptedLink* l : {pan.get(), tilt.get(), slide.get()}) {
    EXPECT_EQ(job_names(*l), std::vector<std::string>{"slots"});
  }
  EXPECT_TRUE(progress().empty());
}

TEST_F(MotionRealtime, StoringResumesAtTheFirstKeyNotDone) {
  // The units hold only P1 and P2 and report no slot poses, so there are no stored positions to
  // take over and the keys from K3 on have to be visited.
  respond = [](const std::string&, const std::string& job, std::size_t) {
    if (job == "slots") return Reply{slots_held(2)};
    if (job == "slot poses") return Reply{Json{{"poses", Json::object()}}};
    // The same 7.5 from each unit, whatever the key's target, shows that the record's "at" comes
    // from the unit's answer: K3 asks SLIDE for 2.0 and is still recorded at 7.5.
    if (job.rfind("store K", 0) == 0) return Reply{Json{{"ok", true}, {"here", nullptr}, {"pos", 7.5}}};
    return Reply{Json{{"final", 0.0}}};
  };
  MotionKeys keys;
  for (int i = 0; i < 5; ++i) {
    MotionKey k = mkey(i, {{"SLIDE", 1.0 * i}});
    // K1, K2 and K4 carry a stamp of this connection, K3 and K5 none. K3 is therefore the first
    // key not done, and K4 lies behind it with a record that must not spare it the visit.
    keys.push_back(i < 2 ? at_slot(k, i, here3()) : (i == 3 ? at_slot(k, 3, here3()) : k));
  }
  const auto st = state("realtime", three_units(), keys);
  st->rt_prepare();
  const std::vector<std::string> said = texts();
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said[0], "Storing K3-K5 as P3-P5 on the units first: the rig visits each once, then the move starts "
                     "from K1.");
  EXPECT_EQ(said[1], "Storing K3 as P3 (visiting it once)");
  EXPECT_EQ(job_names(*slide), (std::vector<std::string>{"slots", "slot poses", "move SLIDE", "store K3", "move SLIDE",
                                                         "store K4", "move SLIDE", "store K5"}))
      << "K4 is stored again whatever its record says";
  EXPECT_EQ(job_names(*pan), (std::vector<std::string>{"slots", "slot poses", "store K3", "store K4", "store K5"}))
      << "a unit stores the key where it stands, even when the key gives it no value";
  const std::vector<Json> records = rt_keys();
  ASSERT_EQ(records.size(), 3u);
  // Indexes in the record count from 0: K3 is "i" 2 and goes to slot 2, which the texts call P3.
  EXPECT_EQ(records[0].at("i"), 2);
  EXPECT_EQ(records[0].at("rt"), (Json{{"slot", 2},
                                    {"sess", {{"PAN", PAN_SESSION}, {"TILT", TILT_SESSION}, {"SLIDE", SLIDE_SESSION}}},
                                    {"at", {{"PAN", 7.5}, {"TILT", 7.5}, {"SLIDE", 7.5}}}}));
  // Storing also updates the keys the state holds, not just the messages it sends out.
  EXPECT_EQ(st->keys[4].rt->slot, 4);
}

TEST_F(MotionRealtime, ARefusedStoreNamesTheKeyAndTheAxesInOrder) {
  // PAN accepts K2 while TILT and SLIDE refuse it, so the message has to name just the two that
  // failed. K1 is accepted by all three, but without a position.
  respond = [](const std::string& link, const std::string& job, std::size_t) {
    if (job == "slots") return Reply{Json{{"stored", nullptr}}};
    if (job == "slot poses") return Reply{Json{{"poses", Json::object()}}};
    if (job == "store K2" && link != "pan") return Reply{Json{{"ok", false}, {"here", nullptr}, {"pos", nullptr}}};
    if (job.rfind("store K", 0) == 0) return Reply{Json{{"ok", true}, {"here", nullptr}, {"pos", nullptr}}};
    return Reply{Json{{"final", 0.0}}};
  };
  MotionKeys keys{mkey(0, {{"SLIDE", 0.0}}), mkey(5, {{"SLIDE", 5.0}})};
  // An old stamp with a slot of its own, 9, makes it visible at the end whether the refused store
  // left K2's record alone or replaced it.
  keys[1].rt = SlotStamp{.slot = 9, .sess = {}, .at = std::nullopt};
  const auto st = state("realtime", three_units(), keys);
  try {
    st->rt_prepare();
    FAIL() << "no refusal";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "K2 could not be stored on TILT, SLIDE.");
  }
  ASSERT_EQ(rt_keys().size(), 1u) << "K1's record went out before K2 was visited";
  // The member has to be there even when it is empty: an "at" without entries is not the same as a
  // missing "at".
  EXPECT_EQ(rt_keys()[0]["rt"].contains("at"), true);
  EXPECT_EQ(rt_keys()[0]["rt"]["at"], Json::object()) << "no position reported: no entry";
  EXPECT_EQ(st->keys[1].rt, keys[1].rt) << "the refused key keeps its old record";
}

TEST_F(MotionRealtime, TakingOverStoredKeysWithinTheirLimits) {
  // One stored pose against one key. `recorded` is the position noted when the key was stored, if
  // there is one; `kept` is the position the key ends up with and is read only where `taken` is
  // true.
  struct Case {
    const char* sdk;
    double value;
    std::optional<double> recorded;
    double stored;
    bool taken;
    double kept;
  };
  // A reading is compared after whole turns are taken off a pan: 370.2 becomes 10.2, which is 0.2
  // from the key at 10. Without a record 0.5 off still passes and 0.7 does not; with a recorded
  // 10.0 the limit is tighter, as 0.1 passes and 0.2 does not. The slider passes at 0.05 and fails
  // at 0.2.
  for (const Case c : {Case{"pan", 10.0, std::nullopt, 370.2, true, 10.2},
                       {"pan", 10.0, 10.0, 10.1, true, 10.1},
                       {"pan", 10.0, 10.0, 10.2, false, 0},
                       {"pan", 10.0, std::nullopt, 10.5, true, 10.5},
                       {"pan", 10.0, std::nullopt, 10.7, false, 0},
                       {"slide", 20.0, std::nullopt, 20.05, true, 20.05},
                       {"slide", 20.0, std::nullopt, 20.2, false, 0}}) {
    SCOPED_TRACE(std::string(c.sdk) + " stored " + std::to_string(c.stored));
    // The checks below read the last text and expect no progress at all after a refusal, so
    // messages of the case before must be gone.
    bridge->clear();
    const bool is_pan = std::string(c.sdk) == "pan";
    ScriptedLink& link = is_pan ? *pan : *slide;
    const std::string axis = is_pan ? "PAN" : "SLIDE";
    // Set again in each pass because it reads this pass's `c` by reference. The pose is filed
    // under the text "0", since slots are member names in this answer.
    respond = [&](const std::string&, const std::string&, std::size_t) {
      return Reply{Json{{"poses", {{"0", c.stored}}}}};
    };
    MotionKey k = mkey(0, {{axis, c.value}});
    // The empty `sess` keeps this stamp from matching the present connection, so the key can only
    // be accepted by comparing positions.
    if (c.recorded) k.rt = SlotStamp{.slot = 0, .sess = {}, .at = AxisValues{{axis, *c.recorded}}};
    const auto st = state("realtime", {{axis, {is_pan ? pan : slide, c.sdk}}}, {k});
    EXPECT_EQ(st->adopt_stored(1), c.taken);
    if (c.taken) {
      EXPECT_EQ(*st->keys[0].rt->at->find(axis), c.kept);
      EXPECT_EQ(texts().back(), "The keys are stored on the units as P1 -- using them as they are.");
    } else {
      EXPECT_TRUE(progress().empty()) << "an answer of false changes and says nothing";
    }
    (void)link;
    // A new run state and new links for the next case, so neither jobs nor their counts carry
    // over.
    renew();
    pan = std::make_shared<ScriptedLink>(clock);
    slide = std::make_shared<ScriptedLink>(clock);
  }
}

TEST_F(MotionRealtime, RefusalsBeforeTheStartMakeNoFolderAndMoveNothing) {
  plan = Json{{"out_folder", ""}, {"session", "x"}};
  const MotionKeys keys{mkey(0, {{"SLIDE", 0.0}}), mkey(10, {{"SLIDE", 10.0}})};
  // play() returns the text a run ended with: empty after a normal finish, "stopped" after a STOP,
  // otherwise the reason, as here.
  EXPECT_EQ(play("ctimelapse", three_units(), keys), "Choose an output folder.");
  EXPECT_TRUE(slide->jobs().empty());
  EXPECT_FALSE(run->folder());
}

// Answers for a slider-only real-time move: nothing stored yet, every store at
// the key, the unit's own moves reach their key in 7.6 s after setting off 0.5 s
// after the command.
class SliderMove : public MotionRealtime {
 protected:
  SliderMove() {
    plan = Json{{"mode", "realtime"}, {"out_folder", tmp.path().string()}, {"session", "dolly"}};
    // Captures `this`, so `values` and `refuse_at` are read when a job is answered. A test can
    // therefore set `refuse_at` after the fixture is built and still change the answers.
    respond = [this](const std::string&, const std::string& job, std::size_t nth) {
      if (job == "slots") return Reply{Json{{"stored", Json::array()}}};
      if (job == "slot poses") return Reply{Json{{"poses", Json::object()}}};
      if (job.rfind("store K", 0) == 0) {
        // "store K" is seven characters long, so the rest is the key's number: "store K3" gives 3,
        // index 2, and the unit reports 10.0.
        const double pos = values.at(static_cast<std::size_t>(std::stoi(job.substr(7)) - 1));
        return Reply{Json{{"ok", true}, {"here", nullptr}, {"pos", pos}}};
      }
      if (job == "where") return Reply{Json{{"pos", values.back()}}};
      if (job == "play SLIDE") {
        // `nth` counts the "play SLIDE" jobs from 0, and job 0 is the move to K2. A `refuse_at` of
        // 1 thus refuses the move to K3.
        if (refuse_at && nth == *refuse_at) {
          return Reply{Json{{"t_move", nullptr}, {"t_end", nullptr}, {"final", 10.0}, {"samples", Json::array()},
                            {"t_cmd", clock->now()}, {"reached", false}, {"error", "P3 holds no stored position"}}};
        }
        // Play number nth runs from values[nth] to values[nth + 1]. With three values there are
        // two such moves; a third would make at() throw instead of passing unnoticed.
        const double to = values.at(nth + 1);
        // Times count from the command: off at 0.5 s and at rest at 8.1 s gives the 7.6 s the
        // record and the report must show. The two samples sit at just those moments.
        return Reply{Json{{"t_cmd", clock->now()}, {"t_move", 0.5}, {"t_end", 8.1}, {"reached", true},
                          {"why", "reached"}, {"est", nullptr}, {"max_gap", 0.0}, {"final", to},
                          {"samples", Json::array({Json::array({0.5, values.at(nth)}), Json::array({8.1, to})})},
                          {"other_samples", Json::object()}}};
      }
      return Reply{Json{{"final", 0.0}, {"reached", true}}};
    };
  }
  MotionKeys keys() const {
    MotionKeys k;
    // Keys 8 s apart, at 0, 8 and 16 s: two segments planned at 8 s each and a move length of 16
    // s.
    for (std::size_t i = 0; i < values.size(); ++i) k.push_back(mkey(8.0 * static_cast<double>(i), {{"SLIDE", values[i]}}));
    return k;
  }
  std::vector<double> values{0.0, 5.0, 10.0};
  // Left empty, no segment is refused.
  std::optional<std::size_t> refuse_at;
};

TEST_F(SliderMove, ARealTimeMoveStoresTheKeysPlaysTheSegmentsAndWritesItsEndFiles) {
  EXPECT_EQ(play("realtime", {{"SLIDE", {slide, "slide"}}}, keys()), "");
  const std::vector<std::string> names = job_names(*slide);
  // Three keys make two segments, and each is one move played by the unit itself.
  EXPECT_EQ(std::count(names.begin(), names.end(), "play SLIDE"), 2);
  ASSERT_TRUE(run->folder());
  const fs::path dir = *run->folder();
  // rfind with position 0 looks only at the start of the text, so a result of 0 means the name
  // begins with this prefix.
  EXPECT_EQ(dir.filename().string().rfind("dolly_move_", 0), 0u) << dir;

  const std::vector<CsvRow> rows = read_csv(dir / "realtime_log.csv");
  // The header and two samples for each of the two segments.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (CsvRow{"segment", "axis", "t_s", "pos", "curve"}));
  EXPECT_EQ(rows[1][0], "1");
  EXPECT_EQ(rows[3][0], "2");
  EXPECT_EQ(rows[1][2].substr(0, 1), "-") << "the first reading comes before the planned start: " << rows[1][2];
  // Each reading with the curve's value at its time: the readings come from the
  // unit's samples (0.5 s and 8.1 s after each command), the times count from
  // the segment's planned start.
  EXPECT_EQ(tmp.read(dir / "realtime_log.csv"),
            "segment,axis,t_s,pos,curve\r\n"
            "1,SLIDE,-0.790,0.0,0.0\r\n"
            "1,SLIDE,6.810,5.0,4.762\r\n"
            "2,SLIDE,-0.780,5.0,4.896\r\n"
            "2,SLIDE,6.820,10.0,9.762\r\n");

  const Json record = load_json_file(dir / "move.json").value;
  ASSERT_EQ(record.at("segments").size(), 2u);
  const std::vector<std::string> members = json_keys(record.at("segments")[0]);
  // Compared as a list, so the order of the members in the file is checked along with their names.
  EXPECT_EQ(members, (std::vector<std::string>{"segment", "axis", "planned_s", "took_s", "started_s", "speed", "accel",
                                               "final", "unit_s", "linked", "max_gap"}));
  EXPECT_EQ(record.at("segments")[0].at("took_s"), 7.6);
  // Each segment as the unit played it: planned 8 s, reached its key 7.6 s
  // after setting off, at the speed and acceleration the plan sent.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(record.at("segments").at(i), (Json{{"segment", i + 1}, {"axis", "SLIDE"}, {"planned_s", 8.0}, {"took_s", 7.6},
                                              {"started_s", -0.79}, {"speed", 0.214}, {"accel", 0.5},
                                              {"final", values.at(i + 1)}, {"unit_s", nullptr}, {"linked", false},
                                              {"max_gap", 0.0}}));
  }
  EXPECT_EQ(record.at("keys")[2].at("rt").at("slot"), 2);

  std::size_t learned = 0;
  for (const Json& p : progress()) learned += p.contains("learned") ? 1 : 0;
  // The learned timing is handed over once for the whole run, not once per segment.
  EXPECT_EQ(learned, 1u);
  const std::vector<std::string> said = texts();
  ASSERT_FALSE(said.empty());
  // The figure in brackets is taken minus planned for a segment: 7.6 - 8.0 = -0.4.
  EXPECT_EQ(said.back().rfind("Move finished -- planned 16.0 s: SLIDE 7.6 s (-0.4), set off ", 0), 0u) << said.back();
  bool play_start = false;
  for (const Json& p : progress()) {
    if (p.value("text", "") == "Playing the move") {
      // Assigned rather than or-ed, so if the text came more than once the last message would
      // decide. The length is that of the whole move, 16 s, not of one segment.
      play_start = p.contains("play_start") && p.at("length") == 16.0;
    }
  }
  EXPECT_TRUE(play_start);
}

TEST_F(SliderMove, ARefusedSegmentForgetsTheKeysAndKeepsTheEndFilesOfTheSegmentsBefore) {
  // Lets segment 1 finish and refuses segment 2, so there is one played segment to write down
  // before the run ends with an error.
  refuse_at = 1;
  EXPECT_EQ(play("realtime", {{"SLIDE", {slide, "slide"}}}, keys()),
            "the move to K3 was refused (P3 holds no stored position) -- start again: the keys are stored on the "
            "units again first");
  ASSERT_TRUE(run->folder());
  const Json record = load_json_file(*run->folder() / "move.json").value;
  EXPECT_EQ(record.at("segments").size(), 1u);
  // With no session in the stamp the key matches no connection, which is what makes the next start
  // store it again, as the message promises.
  EXPECT_EQ(record.at("keys")[0].at("rt").at("sess"), Json::object()) << "every key forgotten";
  EXPECT_EQ(read_csv(*run->folder() / "realtime_log.csv").size(), 3u) << "segment 1's readings only";
  EXPECT_EQ(slide->count("stop_all"), 1u);
  for (const std::string& t : texts()) EXPECT_EQ(t.rfind("Move finished", 0), std::string::npos) << t;
}

TEST_F(SliderMove, StopInTheSecondSegmentWritesTheEndFilesOfTheFirst) {
  // A copy of the fixture's answers. The new responder replaces `respond`, and calling `respond`
  // from inside it would call itself without end.
  const auto old = respond;
  respond = [this, old](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "play SLIDE" && nth == 1) {
      run->cancel();  // the window's STOP while the second segment plays
      // The job stays unanswered, so the run cannot finish by the segment ending; it has to notice
      // the STOP while it waits.
      return Reply::hold();
    }
    return old(link, job, nth);
  };
  EXPECT_EQ(play("realtime", {{"SLIDE", {slide, "slide"}}}, keys()), "stopped");
  ASSERT_TRUE(run->folder());
  const Json record = load_json_file(*run->folder() / "move.json").value;
  EXPECT_EQ(record.at("segments").size(), 1u);
  // The header and segment 1's two readings; the segment cut off by the STOP adds none.
  EXPECT_EQ(read_csv(*run->folder() / "realtime_log.csv").size(), 3u);
  EXPECT_EQ(slide->count("stop_all"), 1u) << "the wait that saw STOP halted the link";
  for (const Json& p : progress()) {
    EXPECT_FALSE(p.contains("learned")) << "nothing handed over after a STOP";
    EXPECT_NE(p.value("text", "").rfind("Move finished", 0), 0u);
  }
}

TEST_F(SliderMove, APreviewWithoutAnOutputFolderWritesNothing) {
  // An empty folder is allowed for a preview, whereas a continuous time-lapse with the same
  // setting is refused before it starts.
  plan["out_folder"] = "";
  EXPECT_EQ(play("preview", {{"SLIDE", {slide, "slide"}}}, keys()), "");
  EXPECT_FALSE(run->folder());
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  EXPECT_EQ(texts().back().rfind("Preview finished", 0), 0u) << texts().back();
}

TEST_F(SliderMove, ASecondRunOnTheSameConnectionStoresNothing) {
  EXPECT_EQ(play("realtime", {{"SLIDE", {slide, "slide"}}}, keys()), "");
  MotionKeys stored = keys();
  // Carries the first run's records over into the keys the way a caller would: slot and position
  // from each message, the session from the link that is still connected.
  for (const Json& r : rt_keys()) {
    stored[r.at("i").get<std::size_t>()].rt =
        SlotStamp{.slot = r.at("rt").at("slot").get<std::int64_t>(), .sess = AxisTexts{{"SLIDE", slide->session()}},
                  .at = AxisValues{{"SLIDE", r.at("rt").at("at").at("SLIDE").get<double>()}}};
  }
  const auto old = respond;
  respond = [old](const std::string& link, const std::string& job, std::size_t nth) {
    // The stamps alone would not spare the storing. The unit must also say it holds the three
    // slots, where the fixture's own answer is that it holds none.
    if (job == "slots") return Reply{Json{{"stored", Json::array({0, 1, 2})}}};
    return old(link, job, nth);
  };
  // The link goes on listing the first run's jobs, and those include the stores. Only the names
  // from this index on belong to the second run.
  const std::size_t before = slide->jobs().size();
  renew();  // the earlier jobs are all settled: counting starts again
  EXPECT_EQ(play("realtime", {{"SLIDE", {slide, "slide"}}}, stored), "");
  const std::vector<std::string> names = job_names(*slide);
  for (std::size_t i = before; i < names.size(); ++i) EXPECT_EQ(names[i].rfind("store K", 0), std::string::npos);
}

TEST_F(SliderMove, AContinuousTimeLapseShootsWhileTheUnitsMoveAndCatchesUpAtTheEnd) {
  plan["interval"] = 2.0;
  auto camera = std::make_shared<FakeCamera>("card");
  // each segment's move takes 7 s of clock time after it was submitted
  const auto old = respond;
  // Clock time at which each play was first asked for. A held job is asked again with the same
  // `nth`, so only the first time is noted; otherwise the 7 s would start over at each question
  // and never pass.
  std::map<std::size_t, double> asked;
  respond = [this, old, &asked](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "play SLIDE") {
      if (!asked.count(nth)) asked[nth] = clock->now();
      if (clock->now() < asked[nth] + 7.0) return Reply::hold();
    }
    return old(link, job, nth);
  };
  EXPECT_EQ(play("ctimelapse", {{"SLIDE", {slide, "slide"}}}, keys(), std::nullopt, camera), "");
  ASSERT_TRUE(run->folder());
  EXPECT_EQ(run->folder()->filename().string().rfind("dolly_ctl_", 0), 0u);
  const std::vector<CsvRow> rows = read_csv(*run->folder() / "motion_log.csv");
  ASSERT_EQ(rows.size(), 10u) << "16 s at 2 s: nine frames";
  // frames during the first segment come on the interval from the planned start
  EXPECT_EQ(rows[1][0], "1");
  // The second frame is due at 2.0 s, one interval after the planned start. It may come slightly
  // late, as the run looks at the clock in passes, but not early.
  const double t1 = std::stod(rows[2][1]);
  EXPECT_GE(t1, 2.0);
  EXPECT_LT(t1, 2.1) << "a pass every 0.02 s";
  EXPECT_EQ(rows[9][1], "16.000") << "frames still owed at the end take the move's length";
  // The photo stays on the camera's card, so the row names it with ".card"; its sidecar is still
  // written into the run's folder.
  EXPECT_EQ(rows[1][2], "dolly_f0001.card");
  EXPECT_TRUE(fs::exists(*run->folder() / "dolly_f0001.xmp"));
  EXPECT_EQ(bridge->count("motion_photo"), 0u);
}

TEST_F(SliderMove, AContinuousTimeLapsesSidecarAndRowCarryTheFramesTimeTargetAndReading) {
  plan["interval"] = 2.0;
  // A reading far from the targets keeps the two apart in the files: the last frame's target is
  // 10.0 while its measured position must be 4.25.
  slide->script([](LinkScript& s) { s.positions["slide"] = 4.25; });
  const auto camera = std::make_shared<FakeCamera>("card");
  EXPECT_EQ(play("ctimelapse", {{"SLIDE", {slide, "slide"}}}, keys(), std::nullopt, camera), "");
  ASSERT_TRUE(run->folder());
  const fs::path dir = *run->folder();
  // The last frame, owed at the end, is taken at the move's length: 16 s.
  EXPECT_EQ(tmp.read(dir / "dolly_f0009.xmp"), xmp_sidecar_text({{"Tool", std::string("Pivotta 1.2.0")},
                                                                 {"Pass", std::string("continuous")},
                                                                 {"Frame", std::int64_t{9}},
                                                                 {"MoveTimeS", std::string("16.000")},
                                                                 {"SlidePos", std::string("4.250")}}));
  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  ASSERT_EQ(rows.size(), 10u);
  const std::string text = tmp.read(dir / "motion_log.csv");
  // The fields holding JSON are quoted for CSV, with each inner quote doubled. The clock time
  // cannot be known beforehand, so it is taken from the row itself; the rest is compared character
  // by character.
  const std::string last = "9,16.000,dolly_f0009.card,\"{\"\"SLIDE\"\": 10.0}\",\"{\"\"SLIDE\"\": 4.25}\"," +
                           rows[9].at(5) + ",\"{\"\"SLIDE\"\": \"\"moving\"\"}\"\r\n";
  EXPECT_TRUE(text.ends_with(last)) << text;
}

// Each photo of a continuous time-lapse, and the raw twin the camera's server
// wrote beside it, is synced with its folder before the row that names it
// (see tests/support/app/disk_order.h).
TEST_F(SliderMove, AContinuousTimeLapsesPhotosAndTheirTwinsAreSyncedBeforeTheirRows) {
  // 16 s at 2 s gives frames at 0, 2, ... 16, which is the nine names expected below.
  plan["interval"] = 2.0;
  const auto camera = std::make_shared<UnsyncedCamera>(tiny_jpeg(), "dcc", fs::path(), ".NEF");
  // Set up before the run, so that the photos' syncs and the rows are both seen as they happen.
  DiskOrder order;
  EXPECT_EQ(play("ctimelapse", {{"SLIDE", {slide, "slide"}}}, keys(), std::nullopt, camera), "");
  // Nine, although each photo has a raw twin: a row names the photo alone. The twins count in the
  // check after this one.
  EXPECT_EQ(order.named().size(), 9u);
  EXPECT_EQ(order.unsynced(), std::vector<std::string>{});
}

}  // namespace
}  // namespace pivotta::testing

// The panorama run on scripted links and a virtual clock: a new run and its
// records, moves only where the pitch changes, STOP in a pan move, a resume
// after a crash and after the link connected again, the eta, failures of the
// camera, of a move and of the start, and refusals before anything moves.
#include "tests/app/panorama/run_fixture.h"
#include "tests/support/app/disk_order.h"
#include "tests/support/app/kill_trials.h"

#include "app/panorama/pano_planning.h"
#include "app/panorama/shot_order.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

TEST_F(PanoRunTest, NoCameraNoTiltHead) {
  tilt_start.reset();
  const std::string done = shoot(one_row(4), false);
  EXPECT_EQ(done, "");
  const Json meta = session();
  EXPECT_EQ(json_keys(meta), (std::vector<std::string>{"tool", "kind", "started", "plan", "yaw_start", "tilt_start",
                                                  "base_shutter", "photo_folder", "shots", "yaw_last", "yaw_epoch",
                                                  "yaw_start_now", "finished"}));
  EXPECT_TRUE(meta.at("tilt_start").is_null());
  EXPECT_EQ(meta.at("yaw_start"), 100.0);
  EXPECT_EQ(meta.at("yaw_epoch"), "run.1");
  EXPECT_EQ(meta.at("photo_folder"), folder().string());
  EXPECT_EQ(shots_from_json(meta.at("shots")), one_row(4));
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (CsvRow{"photo", "row", "pos", "bracket", "ev", "shutter", "yaw_target", "yaw", "pitch_target",
                             "pitch", "time"}));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], "");
    EXPECT_EQ(rows[i][2], std::to_string(i));
    EXPECT_EQ(rows[i][4], "+0");
    EXPECT_EQ(rows[i][9], "0.000");  // the plan's pitch0
  }
  EXPECT_EQ(rows[2][6], "90.000");
  EXPECT_EQ(rows[2][7], "1.000");  // reached 101, one past the start
  EXPECT_EQ(job_count(*pan, "move YAW"), 4u);
  EXPECT_EQ(job_count(*pan, "where"), 1u);
  EXPECT_EQ(bridge->count("pano_photo"), 0u);
  EXPECT_FALSE(fs::exists(folder() / (folder().filename().string() + ".pto")));
  // each position pauses 0.3 s per frame in 0.05 s slices
  const std::vector<double> sleeps = clock->sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), PAUSE_SLICE_S), static_cast<std::ptrdiff_t>(sleeps.size()));
  EXPECT_GE(sleeps.size(), 4u * 6);
  EXPECT_LE(sleeps.size(), 4u * 7);
  EXPECT_EQ(progress("shot").back()["text"], "Position 4 of 4 done");
  EXPECT_EQ(progress("move")[1]["text"], "Turning to 90.0°");
}

TEST_F(PanoRunTest, TiltsOnlyWhenThePitchChangesAndLogsThePitchReached) {
  plan.tilt_ref = Json{{"level", 25.0}, {"lowest", 80.0}, {"highest", -40.0}};
  plan.tilt_up = false;  // the head's angle falls as the camera looks up
  std::vector<Shot> shots = shot_list({{30, 3, "row"}, {0, 4, "row"}});
  const std::string done = shoot(shots);
  EXPECT_EQ(done, "");
  EXPECT_EQ(job_count(*tilt, "move PITCH"), 2u);
  const std::vector<Json> moves = progress("move");
  EXPECT_EQ(moves[0].at("text"), "Row 1: tilting to +0.0°");
  EXPECT_EQ(moves[5].at("text"), "Row 2: tilting to +30.0°");
  // the start head angle 20 is 5 above the level: pitch0 5; the tilts reached 20 and 30
  const Json meta = session();
  EXPECT_EQ(meta.at("plan").at("pitch0"), 5.0);
  EXPECT_EQ(meta.at("tilt_start"), 20.0);
  const std::vector<CsvRow> rows = log_rows();
  EXPECT_EQ(rows[1][9], "5.000");
  EXPECT_EQ(rows[5][9], "-5.000");
  EXPECT_EQ(rows[5][8], "30.000");
}

TEST_F(PanoRunTest, StopInAPanMove) {
  engine = std::make_shared<FakeCamera>();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "move YAW" && nth == 2) {
      run->cancel();
      return Reply::hold();
    }
    return default_reply(link, job, nth);
  };
  const std::string done = shoot(one_row(6));
  EXPECT_EQ(done, "stopped");
  EXPECT_EQ(pan->count("stop_all"), 1u);
  EXPECT_EQ(tilt->count("stop_all"), 1u);
  EXPECT_FALSE(session().contains("finished"));
  EXPECT_EQ(log_rows().size(), 3u);
  EXPECT_EQ(progress("shot").size(), 2u);
  EXPECT_EQ(bridge->count("pano_photo"), 2u);
  // one rig link serving both axes is stopped once
  bridge->clear();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "move YAW") {
      run->cancel();
      return Reply::hold();
    }
    return default_reply(link, job, nth);
  };
  auto rig = pan;
  run = std::make_shared<PanoRun>(bridge, plan, RunAxes{{"YAW", {rig, "pan"}}, {"PITCH", {rig, "tilt"}}}, engine,
                                  one_row(2), std::nullopt, clock);
  const std::size_t before = rig->count("stop_all");
  EXPECT_EQ(finish(), "stopped");
  EXPECT_EQ(rig->count("stop_all"), before + 1);
}

TEST_F(PanoRunTest, AMoveWithoutAFinalLogsNoYawAndRecordsTheTarget) {
  plan.pan_right = false;
  yaw_finals = {std::nullopt, std::nullopt};
  shoot(one_row(2), false);
  const std::vector<CsvRow> rows = log_rows();
  EXPECT_EQ(rows[2][7], "");
  EXPECT_EQ(rows[2][6], "180.000");
  EXPECT_EQ(session()["yaw_last"], 100.0 - 180.0);
}

// A stopped session as a run leaves it: 10 positions of a 3-frame bracket, no
// camera; positions 1 to 4 complete, position 5 with two rows.
fs::path stopped_session(const fs::path& parent, const PanoPlan& plan, const std::vector<Shot>& shots,
                         const Json& extra) {
  const fs::path dir = parent / "pano_20240531_140209";
  fs::create_directories(dir);
  Json meta = session_record({.started = "2024-05-31T14:02:09",
                              .plan = plan,
                              .yaw_start = 100.0,
                              .tilt_start = std::nullopt,
                              .photo_folder = dir.string(),
                              .shots = shots});
  for (const auto& [k, v] : extra.items()) meta[k] = v;
  write_session_json(dir / "session.json", meta);
  std::vector<FrameRow> frames;
  for (int pos = 1; pos <= 5; ++pos) {
    for (int b = 1; b <= (pos == 5 ? 2 : 3); ++b) {
      frames.push_back(FrameRow{.row = 1, .pos = pos, .bracket = b, .ev = "+0", .yaw_target = "0.000",
                                .pitch_target = "0.000", .pitch = "0.000", .time = "t"});
    }
  }
  std::string text = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n";
  for (const FrameRow& f : frames) text += csv_row_text(f.log_fields());
  write_file_atomic(dir / "pano_log.csv", text);
  return dir;
}

TEST_F(PanoRunTest, ResumeShootsAPartialPositionAgain) {
  plan.bracket = "aeb";
  plan.frames = 3;
  plan.settle = 20.0 - 0.9;  // with the 0.9 s of three frames without a camera, 20 s a position
  const fs::path dir = stopped_session(tmp.path(), plan, one_row(10), Json{{"yaw_last", 10.0}, {"yaw_epoch", "run.1"},
                                                                          {"yaw_start_now", 100.0}});
  const std::string done = resume_from(dir, false);
  EXPECT_EQ(done, "");
  EXPECT_EQ(job_count(*pan, "where"), 0u);  // the same link: the head is not read
  EXPECT_EQ(job_count(*pan, "move YAW"), 6u);
  const std::vector<Json> moves = progress("move");
  EXPECT_EQ(moves.front().at("index"), 4);
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 1u + 12 + 6 * 3);
  EXPECT_EQ(rows[13][2], "5");
  EXPECT_EQ(rows[13][3], "1");
  const Json meta = session();
  EXPECT_EQ(meta.at("resumed").size(), 1u);
  EXPECT_EQ(meta.at("started"), "2024-05-31T14:02:09");
  EXPECT_TRUE(meta.contains("finished"));
  EXPECT_EQ(json_keys(meta).back(), "finished");
  // eta after the first position shot (index 4 of 10): 20 s x 5 left / 1 shot, the job slices aside
  const Json first = progress("shot").front();
  EXPECT_EQ(first.at("index"), 5);
  EXPECT_NEAR(first.at("eta").get<double>(), 100.0, 1.0);
  // a second resume of a finished session appends one more time and removes "finished" until it ends
  EXPECT_EQ(resume_from(dir, false), "");
  EXPECT_EQ(session()["resumed"].size(), 2u);
}

TEST_F(PanoRunTest, ResumeAfterTheLinkConnectedAgainAddsWholeTurns) {
  yaw_start = 370.4;
  const fs::path dir = stopped_session(tmp.path(), plan, one_row(10),
                                       Json{{"yaw_last", 10.0}, {"yaw_epoch", "old.1"}, {"yaw_start_now", 0.0}});
  const std::string done = resume_from(dir, false);
  EXPECT_EQ(done, "");
  EXPECT_EQ(job_count(*pan, "where"), 1u);
  EXPECT_EQ(session()["yaw_start_now"], 360.0);
  EXPECT_EQ(session()["yaw_epoch"], "run.1");
}

TEST_F(PanoRunTest, AStoredRecordOfTheWrongShapeEndsTheResume) {
  const fs::path dir = stopped_session(tmp.path(), plan, one_row(10), Json::object());
  Json meta = load_json_file(dir / "session.json").value;
  meta["plan"].erase("focal");
  write_session_json(dir / "session.json", meta);
  EXPECT_EQ(resume_from(dir, false), "ValueError: the stored plan's \"focal\" is missing or not a number");
  meta["plan"]["focal"] = 24.0;
  meta["shots"][3]["pos"] = "four";
  write_session_json(dir / "session.json", meta);
  bridge->clear();
  EXPECT_EQ(resume_from(dir, false), "ValueError: a stored shot's \"pos\" is missing or not a whole number");
  EXPECT_TRUE(pan->jobs().empty());
}

// A bracketed panorama stopped after two positions, then its log damaged: the
// search does not offer it and names why, and a resume built anyway reads the
// folder itself, refuses and changes nothing. Before, it removed the six photos
// (the projects still naming them) and shot the panorama again under the same
// names.
TEST_F(PanoRunTest, AResumeThatCannotReadTheLogTouchesNothing) {
  plan.bracket = "aeb";
  plan.frames = 3;
  auto camera = std::make_shared<FakeCamera>();
  camera->fail_at(7, std::make_exception_ptr(capture::CaptureTimeout("no photo after 90 s")));
  engine = camera;
  ASSERT_EQ(shoot(one_row(4), false), "no photo arrived in time (no photo after 90 s)");
  const fs::path dir = folder();
  ASSERT_EQ(log_rows().size(), 7u);
  const std::string log = read_file_bytes(dir / "pano_log.csv");
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string reason;
  };
  // The log with line `n` (from 1) changed by `edit`.
  const auto edit_line = [&](std::size_t n, const std::function<std::string(std::string)>& edit) {
    std::string text;
    std::size_t at = 0;
    for (std::size_t line = 1; at < log.size(); ++line) {
      const std::size_t end = log.find("\r\n", at);
      const std::string one = log.substr(at, end - at);
      text += (line == n ? edit(one) : one) + "\r\n";
      at = end + 2;
    }
    write_file_atomic(dir / "pano_log.csv", text);
  };
  // A row passed over was a position shot again over its logged photos.
  const std::vector<Case> cases = {
      {"log removed", [&] { fs::remove(dir / "pano_log.csv"); }, "the log pano_log.csv is missing"},
      {"a folder in the log's place",
       [&] {
         fs::remove(dir / "pano_log.csv");
         fs::create_directory(dir / "pano_log.csv");
       },
       "the log pano_log.csv cannot be read (it is not a regular file)"},
      {"a pos that is no number",
       [&] {
         edit_line(5, [](std::string row) {
           const std::size_t pos = row.find(",1,2,") + 3;
           return row.replace(pos, 1, "x");
         });
       },
       "the log pano_log.csv is damaged at line 5 (its pos 'x' is not a whole number)"},
      {"an empty row number",
       [&] { edit_line(2, [](std::string row) { return row.replace(row.find(",1,1,") + 1, 1, ""); }); },
       "the log pano_log.csv is damaged at line 2 (its row '' is not a whole number)"},
      {"a row that lost a field",
       [&] { edit_line(3, [](const std::string& row) { return row.substr(0, row.rfind(',')); }); },
       "the log pano_log.csv is damaged at line 3 (10 field(s) where the header has 11)"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "pano_log.csv");
    write_file_atomic(dir / "pano_log.csv", log);
    c.damage();
    const std::map<std::string, std::string> before = file_contents(dir);
    const PanoSearch found = stopped_sessions(tmp.path().string());
    EXPECT_TRUE(found.sessions.empty()) << c.name;
    EXPECT_EQ(found.not_offered,
              (std::vector<std::string>{dir.filename().string() + " is not offered for RESUME: " + c.reason + "."}))
        << c.name;
    const std::size_t moves = job_count(*pan, "move YAW");
    EXPECT_EQ(resume_from(dir, false), "Not carried on: " + c.reason + "; nothing in the session folder was changed")
        << c.name;
    EXPECT_EQ(file_contents(dir), before) << c.name;
    EXPECT_EQ(job_count(*pan, "move YAW"), moves) << c.name << ": the head turned";
  }
}

TEST_F(PanoRunTest, ACameraTimeOutEndsTheRunAndTheSessionResumesThere) {
  auto camera = std::make_shared<FakeCamera>();
  camera->fail_at(7, std::make_exception_ptr(capture::CaptureTimeout("no photo after 90 s")));
  engine = camera;
  const std::string done = shoot(one_row(8), false);
  EXPECT_EQ(done, "no photo arrived in time (no photo after 90 s)");
  EXPECT_EQ(log_rows().size(), 7u);
  EXPECT_FALSE(session().contains("finished"));
  EXPECT_EQ(camera->targets()[6].filename(), "pano_r01_p007");
  EXPECT_EQ(camera->timeouts()[0], 90.0);
  EXPECT_EQ(bridge->count("pano_photo"), 6u);
  const std::vector<BridgeCall> photos = bridge->calls("pano_photo");
  ASSERT_TRUE(photos[0].bytes);
  EXPECT_EQ(photos[0].bytes->substr(0, 2), "\xFF\xD8");
  // the resume shoots from position 7
  bridge->clear();
  engine = std::make_shared<FakeCamera>();
  ASSERT_EQ(resume_from(folder(), false), "");
  EXPECT_EQ(progress("move").front()["index"], 6);
  EXPECT_EQ(log_rows().size(), 9u);
}

TEST_F(PanoRunTest, FailuresEndTheRunWithTheirText) {
  struct Case {
    const char* name;
    std::function<void(PanoRunTest&)> set_up;
    std::string want;
    bool session_written;
  };
  const std::vector<Case> cases = {
      {"a failing move",
       [](PanoRunTest& t) {
         t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) {
           if (job == "move YAW" && nth == 1) {
             return Reply{std::nullopt, std::make_exception_ptr(Abort("PAN: the axis did not start moving"))};
           }
           return t.default_reply(link, job, nth);
         };
       },
       "PAN: the axis did not start moving", true},
      {"no pan position", [](PanoRunTest& t) { t.yaw_start = NAN; }, std::string(PAN_NO_POSITION), false},
      {"no tilt position", [](PanoRunTest& t) { t.tilt_start.reset(); }, std::string(TILT_NO_POSITION), false},
      {"an even bracket",
       [](PanoRunTest& t) {
         t.plan.bracket = "aeb";
         t.plan.frames = 4;
       },
       "The bracket needs an odd number of frames (3, 5, 7 or 9).", false},
      {"a link that is gone", [](PanoRunTest& t) { t.pan->die("link lost"); }, "the unit disconnected (link lost)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanoRunTest t;
    c.set_up(t);
    if (std::isnan(t.yaw_start)) {
      t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) {
        if (job == "where" && link == "pan") return Reply{Json{{"pos", nullptr}}};
        return t.default_reply(link, job, nth);
      };
    }
    EXPECT_EQ(t.shoot(one_row(3)), c.want);
    EXPECT_EQ(fs::exists(t.folder() / "session.json"), c.session_written);
    EXPECT_TRUE(fs::is_directory(t.folder()));
    t.run.reset();
  }
}

TEST_F(PanoRunTest, SameSecondStartsGetTheirOwnFolders) {
  shoot(one_row(1), false);
  const fs::path first = folder();
  bridge->clear();
  shoot(one_row(1), false);
  EXPECT_NE(folder(), first);
  EXPECT_EQ(folder().filename().string(), first.filename().string() + "_2");
}

// Each frame a camera's server, or another program in a watch folder, wrote
// without syncing it is synced with its folder before the row that names it,
// and so is a raw twin written beside it (see tests/support/app/disk_order.h).
TEST_F(PanoRunTest, EachPhotoIsSyncedBeforeTheRowThatNamesIt) {
  const fs::path watch = tmp / "watch";
  fs::create_directories(watch);
  for (const std::string twin : {"", ".NEF"}) {
    for (const std::string kind : {"dcc", "watch"}) {
      engine = std::make_shared<UnsyncedCamera>(tiny_jpeg(), kind, watch, twin);
      DiskOrder order;
      EXPECT_EQ(shoot(one_row(3)), "") << kind << twin;
      EXPECT_EQ(order.named().size(), 3u) << kind << twin;
      EXPECT_EQ(order.unsynced(), std::vector<std::string>{}) << kind << twin;
    }
  }
}

}  // namespace
}  // namespace pivotta::testing

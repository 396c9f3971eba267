// The focus stack run on a scripted slider link and a virtual clock: a new
// stack and its files, a descending stack without a camera, STOP in a move, a
// resume after a torn log line, resumes that find the folder damaged (and
// touch nothing in it), the lone move, and the faults that end a run.
#include "app/stack/stack_run.h"
#include "app/stack/stack_plan.h"

#include <gtest/gtest.h>

#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/disk_order.h"
#include "tests/support/app/fake_camera.h"
#include "tests/support/app/json_keys.h"
#include "tests/support/app/kill_trials.h"
#include "tests/support/app/log_cuts.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/reply_loop.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

// A watch folder into which no photo comes.
class WatchTimesOut final : public capture::CameraEngine {
 public:
  std::string kind() const override { return "watch"; }
  capture::EngineStatus status() override { return {true, "ready", {}}; }
  void prepare(const fs::path&) override {}
  std::vector<fs::path> collect(const capture::CollectRequest& request) override {
    if (request.timeout != 7.0 || request.count != 1) return {};
    throw capture::CaptureTimeout("the watch folder's photo did not come");
  }
};

class StackRunTest : public ::testing::Test {
 protected:
  using Responder = std::function<Reply(std::size_t nth)>;

  StackRunTest() {
    plan.out_folder = tmp.path().string();
    plan.session = "bug";
    plan.engine = "dcc";
    plan.settle = 1.0;
    plan.return_near = true;
    plan.positions = {50.0, 51.0, 52.0, 53.0};
    clock->on_advance([this](double) { drive(); });
  }
  ~StackRunTest() override {
    clock->on_advance({});
    if (run && run->done()) run->join_for(INFINITY);
  }

  // Each move reports its target (cm) plus `offset_cm` as reached.
  double offset_cm = 0.0001;
  Responder respond = [this](std::size_t nth) {
    (void)nth;
    return Reply{Json{{"final", Json(nullptr)}}};
  };

  void drive() {
    std::lock_guard lock(drive_mutex_);
    const std::vector<SubmittedJob> jobs = link->jobs();
    while (settled_ < jobs.size()) {
      Reply r = respond(settled_);
      // a null "final" stands for "reached the target", unless the test wants none
      if (r.result && r.result->contains("final") && (*r.result)["final"].is_null() && !nulls_) {
        (*r.result)["final"] = targets_at(settled_) + offset_cm;
      }
      if (r.result) {
        link->settle(settled_, *r.result);
      } else if (r.error) {
        link->fail(settled_, r.error);
      } else {
        break;
      }
      ++settled_;
    }
  }
  // The target of move `nth` in cm as the run goes: the positions from the
  // start index, then the near end.
  double targets_at(std::size_t nth) const {
    std::vector<double> order(plan.positions.begin() + static_cast<std::ptrdiff_t>(start_), plan.positions.end());
    if (goto_) order = {*goto_};
    order.push_back(plan.positions.front());
    return order[std::min(nth, order.size() - 1)] / 10.0;
  }

  std::string go(std::optional<StackResume> resume = std::nullopt, std::optional<double> goto_mm = std::nullopt) {
    start_ = resume ? static_cast<std::size_t>(resume->done) : 0;
    goto_ = goto_mm;
    settled_ = 0;
    link = std::make_shared<ScriptedLink>(clock);
    run = std::make_shared<StackRun>(StackRun::Setup{.bridge = bridge,
                                                     .plan = plan,
                                                     .link = link,
                                                     .sdk = "slide",
                                                     .engine = engine,
                                                     .goto_mm = goto_mm,
                                                     .resume = resume,
                                                     .clock = clock});
    bridge->clear();
    run->start();
    EXPECT_TRUE(bridge->wait_for("stack_done", 1, 60.0));
    EXPECT_TRUE(run->join_for(INFINITY));
    const std::vector<BridgeCall> done = bridge->calls("stack_done");
    EXPECT_EQ(done.size(), 1u);
    return done.empty() ? "(no done)" : done.back().args[0].get<std::string>();
  }

  fs::path folder() const { return run->folder().value_or(fs::path()); }
  Json session() const { return load_json_file(folder() / "session.json").value; }
  std::vector<CsvRow> log_rows() const { return read_csv(folder() / "stack_log.csv"); }
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const BridgeCall& c : bridge->calls("stack_progress")) out.push_back(c.args[0]);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Json& p : progress()) out.push_back(p.value("phase", "") + "|" + p.value("text", ""));
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::shared_ptr<ScriptedLink> link;
  std::shared_ptr<capture::CameraEngine> engine = std::make_shared<FakeCamera>();
  StackPlan plan;
  TempDir tmp;
  std::shared_ptr<StackRun> run;
  bool nulls_ = false;

 private:
  std::mutex drive_mutex_;
  std::size_t settled_ = 0;
  std::size_t start_ = 0;
  std::optional<double> goto_;
};

TEST_F(StackRunTest, ANewStackAndItsFiles) {
  EXPECT_EQ(go(), "");
  EXPECT_EQ(folder().parent_path(), tmp.path());
  EXPECT_TRUE(folder().filename().string().starts_with("bug_"));
  const Json meta = session();
  EXPECT_EQ(json_keys(meta), (std::vector<std::string>{"tool", "kind", "started", "plan", "photo_folder", "finished"}));
  EXPECT_EQ(meta.at("tool"), "Pivotta 1.2.0");
  EXPECT_EQ(meta.at("kind"), "focus_stack");
  EXPECT_EQ(meta.at("plan"), plan.to_json());
  EXPECT_EQ(meta.at("photo_folder"), folder().string());
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (CsvRow{"photo", "frame", "target_mm", "slide_mm", "depth_mm", "time"}));
  EXPECT_EQ(rows[1][0], "bug_001.jpg");
  EXPECT_EQ(rows[2], (CsvRow{"bug_002.jpg", "2", "51.000", "51.001", "1.000", rows[2][5]}));
  EXPECT_EQ(rows[4][4], "3.000");
  const std::string bytes = read_file_bytes(folder() / "stack_log.csv");
  EXPECT_TRUE(bytes.starts_with("photo,frame,target_mm,slide_mm,depth_mm,time\r\nbug_001.jpg,1,50.000,"));
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  // four moves to the positions and the way back
  ASSERT_EQ(link->jobs().size(), 5u);
  for (const SubmittedJob& j : link->jobs()) EXPECT_EQ(j.name, "move SLIDE");
  EXPECT_EQ(bridge->count("stack_photo"), 4u);
  EXPECT_EQ(bridge->calls("stack_photo")[0].args[0], (folder() / "bug_001.jpg").string());
  const auto cam = std::static_pointer_cast<FakeCamera>(engine);
  EXPECT_EQ(cam->prepared(), std::vector<fs::path>{folder()});
  EXPECT_EQ(cam->timeouts(), std::vector<double>(4, 90.0));
  const std::vector<std::string> t = texts();
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 6),
            (std::vector<std::string>{"move|To the near end: 50.00 mm", "shoot|Photo 1 of 4", "shot|Photo 1 of 4 done",
                                      "move|Step 1 of 3: 51.00 mm", "shoot|Photo 2 of 4", "shot|Photo 2 of 4 done"}));
  EXPECT_EQ(t.back(), "move|Back to the near end: 50.00 mm");
  EXPECT_EQ(progress()[0]["index"], 0);
  EXPECT_EQ(progress()[2]["index"], 1);
  EXPECT_EQ(progress().back().contains("index"), false);
  // signals in order for one position: move, shoot, photo, shot
  const std::vector<std::string> names = bridge->names();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"stack_progress", "stack_progress", "stack_photo", "stack_progress"}));
  ASSERT_EQ(run->rows().size(), 4u);
  EXPECT_EQ(run->rows()[3].path, (folder() / "bug_004.jpg").string());
}

// Each photo a camera's server, or another program in a watch folder, wrote
// without syncing it is synced with its folder before the row that names it,
// and so is a raw twin written beside it (see tests/support/app/disk_order.h).
TEST_F(StackRunTest, EachPhotoIsSyncedBeforeTheRowThatNamesIt) {
  const fs::path watch = tmp / "watch";
  fs::create_directories(watch);
  for (const std::string twin : {"", ".ARW"}) {
    for (const std::string kind : {"dcc", "watch"}) {
      plan.engine = kind;
      plan.watch = watch.string();
      engine = std::make_shared<UnsyncedCamera>(tiny_jpeg(), kind, watch, twin);
      DiskOrder order;
      EXPECT_EQ(go(), "") << kind << twin;
      EXPECT_EQ(order.named().size(), 4u) << kind << twin;
      EXPECT_EQ(order.unsynced(), std::vector<std::string>{}) << kind << twin;
    }
  }
}

// Each photo's sidecar carries its frame of the stack, the stack's size, the
// slider's reading and the depth of the row logged for it.
TEST_F(StackRunTest, EachPhotosSidecarCarriesItsRowsValues) {
  EXPECT_EQ(go(), "");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(tmp.read(folder() / "bug_002.xmp"), xmp_sidecar_text({{"Tool", std::string("Pivotta 1.2.0")},
                                                                  {"Pass", std::string("focus_stack")},
                                                                  {"StackFrame", std::int64_t{2}},
                                                                  {"StackFrames", std::int64_t{4}},
                                                                  {"SlideMm", std::string("51.001")},
                                                                  {"StackDepthMm", std::string("1.000")},
                                                                  {"CapturedAt", rows[2].at(5)}}));
  // Without a reading of the slider its field is left out.
  plan.positions = {50.0};
  nulls_ = true;
  EXPECT_EQ(go(), "");
  EXPECT_EQ(tmp.read(folder() / "bug_001.xmp"), xmp_sidecar_text({{"Tool", std::string("Pivotta 1.2.0")},
                                                                  {"Pass", std::string("focus_stack")},
                                                                  {"StackFrame", std::int64_t{1}},
                                                                  {"StackFrames", std::int64_t{1}},
                                                                  {"StackDepthMm", std::string("0.000")},
                                                                  {"CapturedAt", log_rows()[1].at(5)}}));
}

TEST_F(StackRunTest, DescendingWithoutACamera) {
  engine = nullptr;
  plan.positions = {60.0, 59.5, 59.0};
  plan.settle = 0.0;
  plan.return_near = false;
  EXPECT_EQ(go(), "");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1][0], "");
  EXPECT_EQ(rows[3][4], "1.000");  // the depth still counts up
  EXPECT_EQ(session()["photo_folder"], folder().string());
  EXPECT_EQ(bridge->count("stack_photo"), 0u);
  EXPECT_EQ(link->jobs().size(), 3u);  // no way back
  // each position pauses 0.3 s in 0.05 s slices, nothing else
  const std::vector<double> sleeps = clock->sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), PAUSE_SLICE_S), static_cast<std::ptrdiff_t>(sleeps.size()));
  EXPECT_GE(sleeps.size(), 3u * 6);
  EXPECT_LE(sleeps.size(), 3u * 7);
}

TEST_F(StackRunTest, OnePositionAndNoReading) {
  plan.positions = {50.0};
  nulls_ = true;
  EXPECT_EQ(go(), "");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][3], "");  // the move reported no position
  EXPECT_EQ(link->jobs().size(), 1u);  // no way back with one position
  EXPECT_EQ(texts().front(), "move|To the near end: 50.00 mm");
  EXPECT_TRUE(session().contains("finished"));
  EXPECT_FALSE(run->moved_mm());  // a stack is no lone move
}

TEST_F(StackRunTest, StopInAMove) {
  respond = [this](std::size_t nth) {
    if (nth == 2) {
      run->cancel();
      return Reply::hold();
    }
    return Reply{Json{{"final", Json(nullptr)}}};
  };
  EXPECT_EQ(go(), "stopped");
  EXPECT_GE(link->count("stop_all"), 1u);
  EXPECT_FALSE(session().contains("finished"));
  EXPECT_EQ(log_rows().size(), 3u);  // the header and two photos
}

TEST_F(StackRunTest, ResumeAfterATornLine) {
  plan.positions = {50.0, 51.0, 52.0, 53.0, 54.0};
  const fs::path dir = tmp / "bug_20240501_140309";
  tmp.write("bug_20240501_140309/stack_log.csv",
            "photo,frame,target_mm,slide_mm,depth_mm,time\r\n"
            "bug_001.jpg,1,50.000,50.001,0.000,2024-05-01T14:03:10\r\n"
            "bug_002.jpg,2,51.000,51.001,1.000,2024-05-01T14:03:20\r\n"
            "bug_003.jpg,3,52.0");
  Json meta = stack_session_record("2024-05-01T14:03:09", plan.to_json(), dir.string());
  meta["finished"] = "stale";
  write_stack_record(dir, meta);
  ASSERT_EQ(check_stopped_stack(dir, "bug"), (StackCheck{2, "", 4, {"bug_001.jpg", "bug_002.jpg"}}));
  EXPECT_EQ(go(StackResume{dir, meta, 2}), "");
  EXPECT_EQ(folder(), dir);
  EXPECT_EQ(texts().front(), "move|Back to photo 3: 52.00 mm");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 6u);  // one header, five photos
  EXPECT_EQ(rows[3][0], "bug_003.jpg");
  EXPECT_EQ(rows[3][1], "3");
  const Json after = session();
  EXPECT_EQ(json_keys(after), (std::vector<std::string>{"tool", "kind", "started", "plan", "photo_folder", "resumed",
                                                   "finished"}));
  EXPECT_EQ(after.at("resumed").size(), 1u);
  EXPECT_NE(after.at("finished"), "stale");
  EXPECT_EQ(run->rows().size(), 3u);
  // the eta counts only this run's photos
  const Json last_shot = progress()[progress().size() - 2];
  EXPECT_EQ(last_shot.at("index"), 5);
  EXPECT_EQ(last_shot.at("eta"), 0.0);
}

// The time left after each photo, a new stack's and a resumed one's: every
// photo here takes the settle's 10 s (and a move's wait step), so the time
// left is 10 s for each photo still to take. A resumed stack reckons only
// with the photos it took itself: counted from the stack's first photo, its
// first shots' times would be spread over photos taken before it started.
TEST_F(StackRunTest, TheTimeLeftAfterEachPhotoOfANewAndAResumedStack) {
  plan.settle = 10.0;
  const auto etas = [this] {
    std::vector<double> out;
    for (const Json& p : progress()) {
      if (p.value("phase", "") == "shot") out.push_back(p.at("eta").get<double>());
    }
    return out;
  };
  const auto expect_left = [](const std::vector<double>& got, const std::vector<int>& photos_left) {
    ASSERT_EQ(got.size(), photos_left.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k], 10.0 * photos_left[k], 0.5) << "after shot " << k + 1 << " of this run";
    }
  };

  plan.positions = {50.0, 51.0, 52.0, 53.0};
  EXPECT_EQ(go(), "");
  expect_left(etas(), {3, 2, 1, 0});

  // Five positions, stopped after two photos, then carried on from the third.
  plan.positions = {50.0, 51.0, 52.0, 53.0, 54.0};
  auto camera = std::make_shared<FakeCamera>();
  camera->fail_at(3, std::make_exception_ptr(capture::CaptureTimeout("no photo after 90 s")));
  engine = camera;
  ASSERT_EQ(go(), "no photo arrived in time (no photo after 90 s)");
  const fs::path dir = folder();
  const StackCheck check = check_stopped_stack(dir, "bug");
  ASSERT_EQ(check.done, 2);
  engine = std::make_shared<FakeCamera>();
  EXPECT_EQ(go(StackResume{dir, session(), check.done}), "");
  EXPECT_EQ(texts().front(), "move|Back to photo 3: 52.00 mm");
  expect_left(etas(), {2, 1, 0});
}

// A stack stopped after four photos, then its log damaged: the resume, given
// any count of photos done, reads the folder itself, refuses and changes
// nothing. Before, it removed every photo after the count it was given (all
// of them with 0) and shot the stack again under the same names.
TEST_F(StackRunTest, AResumeThatCannotReadTheLogTouchesNothing) {
  plan.positions = {50.0, 51.0, 52.0, 53.0, 54.0, 55.0};
  auto camera = std::make_shared<FakeCamera>();
  camera->fail_at(5, std::make_exception_ptr(capture::CaptureTimeout("no photo after 90 s")));
  engine = camera;
  ASSERT_EQ(go(), "no photo arrived in time (no photo after 90 s)");
  const fs::path dir = folder();
  const Json meta = session();
  ASSERT_EQ(log_rows().size(), 5u);
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string reason;
  };
  const std::string log = read_file_bytes(dir / "stack_log.csv");
  // The log without its line `n` (from 1), or with that line's last field gone.
  const auto without_line = [&](std::size_t n, bool field_only) {
    std::string text;
    std::size_t at = 0;
    for (std::size_t line = 1; at < log.size(); ++line) {
      const std::size_t end = log.find('\n', at) + 1;
      std::string one = log.substr(at, end - at);
      if (line == n) one = field_only ? one.substr(0, one.rfind(',')) + "\r\n" : std::string();
      text += one;
      at = end;
    }
    write_file_atomic(dir / "stack_log.csv", text);
  };
  const std::vector<Case> cases = {
      {"log removed", [&] { fs::remove(dir / "stack_log.csv"); }, "the log stack_log.csv is missing"},
      {"a row that lost a field", [&] { without_line(3, true); },
       "the log stack_log.csv is damaged at line 3 (5 field(s) where the header has 6)"},
      {"a row removed", [&] { without_line(3, false); }, "the log stack_log.csv has no row of frame 2"},
      {"a folder in the log's place",
       [&] {
         fs::remove(dir / "stack_log.csv");
         fs::create_directory(dir / "stack_log.csv");
       },
       "the log stack_log.csv cannot be read (it is not a regular file)"},
      {"the log's size cannot be read",
       [&] {
         fs::remove(dir / "stack_log.csv");
         fs::create_symlink("stack_log.csv", dir / "stack_log.csv");
       },
       "the log stack_log.csv cannot be read ([Errno 40] Too many levels of symbolic links)"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "stack_log.csv");
    write_file_atomic(dir / "stack_log.csv", log);
    c.damage();
    const std::map<std::string, std::string> before = file_contents(dir);
    for (const std::int64_t done : {0, 4}) {
      EXPECT_EQ(go(StackResume{dir, meta, done}), "Not carried on: " + c.reason + "; nothing in the session folder was changed")
          << c.name;
      EXPECT_EQ(file_contents(dir), before) << c.name;
      EXPECT_TRUE(link->jobs().empty()) << c.name << ": the slider moved";
    }
  }
  // The log back whole: a resume handed a count of 0 carries on after the
  // four rows the log holds, and every photo logged before stays as it was.
  fs::remove_all(dir / "stack_log.csv");
  write_file_atomic(dir / "stack_log.csv", log);
  const std::map<std::string, std::string> logged = file_contents(dir);
  EXPECT_EQ(go(StackResume{dir, meta, 0}), "");
  EXPECT_EQ(texts().front(), "move|Back to photo 5: 54.00 mm");
  EXPECT_EQ(run->resume()->done, 4);
  EXPECT_EQ(log_rows().size(), 7u);
  const std::map<std::string, std::string> after = file_contents(dir);
  for (const char* name : {"bug_001.jpg", "bug_001.xmp", "bug_002.jpg", "bug_004.jpg", "bug_004.xmp"}) {
    EXPECT_EQ(after.at(name), logged.at(name)) << name;
  }
}

// However a power cut left the last row, the search offers the whole rows
// and the resume cuts the torn line off before it appends, so each frame has
// one row. Before, a row cut after its "\r" counted as a photo while the
// resume cut it: the stack carried on one frame late and that photo kept no
// row.
TEST_F(StackRunTest, AResumeCarriesOnAfterTheWholeRowsHoweverTheLastWasCut) {
  plan.positions = {50.0, 51.0, 52.0, 53.0, 54.0};
  const std::string header = "photo,frame,target_mm,slide_mm,depth_mm,time\r\n";
  const auto row = [](int frame) {
    return "bug_00" + std::to_string(frame) + ".jpg," + std::to_string(frame) + "," + std::to_string(49 + frame) +
           ".000," + std::to_string(49 + frame) + ".001,0.000,2024-05-01T14:03:1" + std::to_string(frame) + "\r\n";
  };
  int n = 0;
  for (const LogCut& cut : row_cuts(row(3), 2)) {
    SCOPED_TRACE(cut.name);
    const fs::path out = tmp / ("out" + std::to_string(++n));
    const fs::path dir = out / "bug_20240501_140309";
    fs::create_directories(dir);
    write_file_atomic(dir / "stack_log.csv", header + row(1) + row(2) + cut.text);
    const Json meta = stack_session_record("2024-05-01T14:03:09", plan.to_json(), dir.string());
    write_stack_record(dir, meta);
    const StackSearch found = stopped_stacks(out);
    ASSERT_EQ(found.stacks.size(), 1u);
    EXPECT_EQ(found.refused, (std::vector<std::string>{(dir / "stack_log.csv").string() +
                                                       " line 4 is cut short: left out."}));
    EXPECT_EQ(go(StackResume{dir, meta, found.stacks[0].done}), "");
    EXPECT_EQ(texts().front(), "move|Back to photo 3: 52.00 mm");
    const std::string text = read_file_bytes(dir / "stack_log.csv");
    EXPECT_TRUE(text.starts_with(header + row(1) + row(2) + "bug_003.jpg,3,52.000,")) << text;
    std::vector<std::string> frames;
    for (const CsvRow& r : log_rows()) frames.push_back(r.at(1));
    EXPECT_EQ(frames, (std::vector<std::string>{"frame", "1", "2", "3", "4", "5"}));
  }
}

// A resumed stack's log that cannot be looked at is never started afresh.
TEST_F(StackRunTest, AResumedLogThatCannotBeLookedAtIsNeverReplaced) {
  const fs::path dir = tmp / "bug_1";
  fs::create_directories(dir);
  fs::create_symlink("stack_log.csv", dir / "stack_log.csv");
  EXPECT_THROW(open_stack_log(dir), OsError);
  EXPECT_TRUE(fs::is_symlink(dir / "stack_log.csv"));
  fs::remove(dir / "stack_log.csv");
  EXPECT_THROW(open_stack_log(dir), OsError);
  EXPECT_FALSE(fs::exists(dir / "stack_log.csv"));
  // an empty one (a header a power cut took) gets its header
  write_file_atomic(dir / "stack_log.csv", "");
  { CsvWriter log = open_stack_log(dir); }
  EXPECT_EQ(read_file_bytes(dir / "stack_log.csv"), "photo,frame,target_mm,slide_mm,depth_mm,time\r\n");
}

TEST_F(StackRunTest, TheLoneMove) {
  EXPECT_EQ(go(std::nullopt, 65.0), "moved");
  ASSERT_TRUE(run->moved_mm());
  EXPECT_NEAR(*run->moved_mm(), 65.001, 1e-9);  // the move's measured end, in mm
  EXPECT_FALSE(run->folder());
  EXPECT_EQ(bridge->count("stack_progress"), 0u);
  EXPECT_EQ(link->jobs().size(), 1u);
  EXPECT_EQ(fs::directory_iterator(tmp.path()), fs::directory_iterator());
}

TEST_F(StackRunTest, FaultsEndTheRun) {
  // a move the job refuses: its text; nothing photographed there
  respond = [](std::size_t nth) {
    if (nth == 1) return Reply{std::nullopt, std::make_exception_ptr(Abort("SLIDE: 51.0 is outside the safe travel"))};
    return Reply{Json{{"final", Json(nullptr)}}};
  };
  EXPECT_EQ(go(), "SLIDE: 51.0 is outside the safe travel");
  EXPECT_EQ(log_rows().size(), 2u);
  EXPECT_FALSE(session().contains("finished"));

  // the watch folder's time-out
  respond = [](std::size_t) { return Reply{Json{{"final", Json(nullptr)}}}; };
  plan.engine = "watch";
  plan.wait = 7;
  plan.watch = tmp.path().string();
  engine = std::make_shared<WatchTimesOut>();
  EXPECT_EQ(go(), "no photo arrived in time (the watch folder's photo did not come)");
  EXPECT_EQ(texts()[1], "wait|Fire the camera now -- photo 1 of 4");
  EXPECT_EQ(session()["photo_folder"], tmp.path().string());
}

}  // namespace
}  // namespace pivotta::testing

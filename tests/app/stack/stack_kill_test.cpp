// A focus stack killed at any step: forked children run a four-position stack
// (a scripted slider, a camera writing real JPEGs) and are killed with SIGKILL
// right after each of its writes in turn (the writers' seam counts them, so
// the Nth is the same write every time) or a few yields after one (a random
// moment, inside a write as often as not). Killed exactly after a write, the
// folder holds what the order of the writes says and nothing else: the log's
// header, then the record, then per photo the photo, its sidecar, its preview
// shown and its row. Whatever the moment, nothing is torn; then the
// stopped-stack search and a resumed run carry the stack to its end: each
// frame logged once with its photo and whole sidecar, the photos logged before
// the kill untouched, and the frame the kill left on disk shot again over its
// namesake. The same for a kill during a resume (its record, the cut of a
// torn row, its first new shot), carried on by a second resume.
#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/runs/xmp_sidecar.h"
#include "app/stack/stack_run.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_camera.h"  // the fixtures' JPEG
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

constexpr int POSITIONS = 4;

std::string photo(int frame) { return "bug_00" + std::to_string(frame) + ".jpg"; }
std::string sidecar(int frame) { return "bug_00" + std::to_string(frame) + ".xmp"; }

// Per frame, in this order: the photo, its sidecar, its preview, its row.
void frame_steps(std::vector<Step>& steps, int frame) {
  steps.push_back(Step::file(photo(frame)));
  steps.push_back(Step::file(sidecar(frame)));
  steps.push_back(Step::shown());
  steps.push_back(Step::row("stack_log.csv"));
}

// A new stack: the log's header, the record, the frames, the finished record.
std::vector<Step> new_stack_steps() {
  std::vector<Step> steps = {Step::log("stack_log.csv", 0), Step::record()};
  for (int f = 1; f <= POSITIONS; ++f) frame_steps(steps, f);
  steps.push_back(Step::record(0, true));
  return steps;
}

// A resume after `done` rows whose log ends in a torn line: the record with
// its resume, the torn line cut, then the frames still to take.
std::vector<Step> resumed_steps(int done) {
  std::vector<Step> steps = {Step::record(1), Step::cut("stack_log.csv")};
  for (int f = done + 1; f <= POSITIONS; ++f) frame_steps(steps, f);
  steps.push_back(Step::record(1, true));
  return steps;
}

StackPlan kill_plan(const fs::path& out) {
  StackPlan plan;
  plan.out_folder = out.string();
  plan.session = "bug";
  plan.engine = "dcc";
  plan.settle = 0.5;
  plan.return_near = true;
  for (int i = 0; i < POSITIONS; ++i) plan.positions.push_back(50.0 + i);
  return plan;
}

// Runs a stack (new, or resumed) on a scripted slider whose every move lands;
// `shown` hears each preview. The done text.
std::string run_stack(const StackPlan& plan, std::optional<StackResume> resume,
                      std::shared_ptr<capture::CameraEngine> camera, const std::function<void()>& shown = {}) {
  auto clock = std::make_shared<VirtualClock>();
  auto bridge = std::make_shared<RecordingBridge>();
  auto link = std::make_shared<ScriptedLink>(clock);
  std::size_t settled = 0;
  std::mutex drive;
  clock->on_advance([&](double) {
    std::lock_guard lock(drive);
    const std::vector<SubmittedJob> jobs = link->jobs();
    for (; settled < jobs.size(); ++settled) link->settle(settled, Json{{"final", nullptr}});
  });
  bridge->on_record([&](const BridgeCall& call) {
    if (shown && call.signal == "stack_photo") shown();
  });
  auto run = std::make_shared<StackRun>(
      StackRun::Setup{.bridge = bridge, .plan = plan, .link = link, .engine = camera, .resume = resume, .clock = clock});
  run->start();
  EXPECT_TRUE(bridge->wait_for("stack_done", 1, 60.0));
  EXPECT_TRUE(run->join_for(INFINITY));
  clock->on_advance({});
  const std::vector<BridgeCall> done = bridge->calls("stack_done");
  return done.empty() ? "(no done)" : done.back().args[0].get<std::string>();
}

std::shared_ptr<KillCamera> camera(const std::string& tag) {
  return std::make_shared<KillCamera>(tiny_jpeg(), tag);
}

// In a child: the stack (or its resume) killed at the trial's write.
void killed_stack(const KillTrial& trial, const StackPlan& plan, std::optional<StackResume> resume,
                  const std::string& tag) {
  SelfKill kill(trial.at, trial.spin);
  KillAtWrites writes(kill);
  run_stack(plan, std::move(resume), camera(tag), [&kill] { kill.pass(); });
}

// Nothing is torn (but a torn last row the test put there itself) and every
// logged frame has its photo and its own whole sidecar.
void expect_logged_whole(const fs::path& dir, const std::string& trial, bool torn_log = false) {
  std::vector<std::string> torn = torn_files(dir, true);
  if (torn_log) std::erase_if(torn, [](const std::string& t) { return t.starts_with("stack_log.csv:"); });
  EXPECT_TRUE(torn.empty()) << trial << ": " << ::testing::PrintToString(torn);
  if (!fs::exists(dir / "stack_log.csv")) return;
  const std::vector<CsvRow> rows = read_csv(dir / "stack_log.csv");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() != rows[0].size()) continue;  // the torn row
    const fs::path side = sidecar_path(dir / rows[r][0]);
    EXPECT_TRUE(fs::exists(dir / rows[r][0])) << trial << ": no photo " << rows[r][0];
    ASSERT_TRUE(fs::exists(side)) << trial << ": no sidecar for " << rows[r][0];
    EXPECT_TRUE(is_own_sidecar(read_file_bytes(side))) << trial;
  }
}

// A finished stack: each frame's row once, in order, its photo (taken by the
// run `tags[f - 1]` names) and its own whole sidecar, and no other file.
void expect_whole_stack(const fs::path& dir, const std::vector<std::string>& tags, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, false).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, false));
  EXPECT_TRUE(load_json_file(dir / "session.json").value.contains("finished")) << trial;
  const std::vector<CsvRow> rows = read_csv(dir / "stack_log.csv");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(POSITIONS) + 1) << trial;
  std::set<std::string> expected = {"session.json", "stack_log.csv"};
  for (int f = 1; f <= POSITIONS; ++f) {
    const CsvRow& row = rows[static_cast<std::size_t>(f)];
    EXPECT_EQ(row[1], std::to_string(f)) << trial;
    EXPECT_EQ(row[0], photo(f)) << trial;
    EXPECT_TRUE(taken_by(dir / row[0], tags[static_cast<std::size_t>(f - 1)]))
        << trial << ": " << row[0] << " is not the one run " << tags[static_cast<std::size_t>(f - 1)] << " took";
    expected.insert({photo(f), sidecar(f)});
    EXPECT_TRUE(is_own_sidecar(read_file_bytes(dir / sidecar(f)))) << trial;
  }
  const std::vector<std::string> names = file_names(dir);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << trial;
}

// Carries the stack in `out` on to its end with a camera tagged `tag`; the
// tags of its frames: `before` for those logged before, `tag` for the rest.
// False when there was nothing to carry on.
bool resume_to_end(const fs::path& out, const std::vector<std::string>& before, const std::string& tag,
                   const std::string& trial) {
  const StackSearch found = stopped_stacks(out);
  EXPECT_TRUE(found.not_offered.empty()) << trial << ": " << ::testing::PrintToString(found.not_offered);
  if (found.stacks.empty()) return false;
  EXPECT_EQ(found.stacks.size(), 1u) << trial;
  const StoppedStack& s = found.stacks.front();
  std::vector<std::string> tags(before.begin(), before.begin() + s.done);
  tags.resize(POSITIONS, tag);
  EXPECT_EQ(run_stack(StackPlan::from_json(s.meta.at("plan")), StackResume{s.folder, s.meta, s.done}, camera(tag)), "")
      << trial;
  expect_whole_stack(s.folder, tags, trial);
  return true;
}

TEST(StackKilled, AfterEveryWriteTheFolderHoldsWhatTheOrderSaysAndTheResumeFinishesIt) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const std::vector<Step> steps = new_stack_steps();
  const int n = static_cast<int>(steps.size());
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), n, n / 2, 20261227);
  run_in_children(trials, [](const KillTrial& trial) { killed_stack(trial, kill_plan(trial.folder), {}, "A"); });
  std::size_t resumed = 0;
  for (const KillTrial& trial : trials) {
    const std::string name = trial.name();
    const fs::path dir = only_folder(trial.folder);
    if (trial.spin == 0) {
      EXPECT_EQ(folder_state(dir), state_after({}, steps, static_cast<std::size_t>(trial.at))) << name;
    }
    expect_logged_whole(dir, name);
    if (resume_to_end(trial.folder, std::vector<std::string>(POSITIONS, "A"), "B", name)) {
      ++resumed;
    } else {
      // nothing to carry on: killed before the record, or every position had its row
      const FolderState left = folder_state(dir);
      EXPECT_TRUE(!left.files.count("session.json") || left.rows.at("stack_log.csv") == POSITIONS) << name;
    }
  }
  EXPECT_GT(resumed, static_cast<std::size_t>(n) / 2) << "most kills left a stack to carry on";
}

TEST(StackKilled, DuringAResumeTheFolderHoldsWhatTheOrderSaysAndASecondResumeFinishesIt) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  // Stopped after two rows: photo 3 came after the camera's time-out (its
  // file stays), and a power cut tore a half row onto the log's end.
  const fs::path out = tmp.path() / "stopped";
  auto first = camera("A");
  first->leave_at(3);
  ASSERT_NE(run_stack(kill_plan(out), std::nullopt, first), "");
  const fs::path stopped = only_folder(out);
  {
    std::string log = read_file_bytes(stopped / "stack_log.csv");
    ASSERT_EQ(read_csv(stopped / "stack_log.csv").size(), 3u) << log;
    log += "bug_003.jpg,3,52.0";
    write_file_atomic(stopped / "stack_log.csv", log);
  }
  const FolderState before = folder_state(stopped);
  ASSERT_TRUE(before.files.count(photo(3)));
  const std::vector<Step> steps = resumed_steps(2);
  const int n = static_cast<int>(steps.size());
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), n, n / 2, 20270101);
  for (const KillTrial& trial : trials) fs::copy(stopped, trial.folder / stopped.filename(), fs::copy_options::recursive);
  run_in_children(trials, [](const KillTrial& trial) {
    const StackSearch found = stopped_stacks(trial.folder);
    if (found.stacks.size() != 1) return;
    const StoppedStack& s = found.stacks.front();
    killed_stack(trial, StackPlan::from_json(s.meta.at("plan")), StackResume{s.folder, s.meta, s.done}, "B");
  });
  for (const KillTrial& trial : trials) {
    const std::string name = "resume " + trial.name();
    const fs::path dir = trial.folder / stopped.filename();
    if (trial.spin == 0) {
      EXPECT_EQ(folder_state(dir), state_after(before, steps, static_cast<std::size_t>(trial.at))) << name;
    }
    const FolderState left = folder_state(dir);
    expect_logged_whole(dir, name, left.torn.count("stack_log.csv") > 0);
    const std::vector<std::string> tags = {"A", "A", "B", "B"};
    // nothing to carry on once every position has its row
    EXPECT_TRUE(resume_to_end(trial.folder, tags, "C", name) || left.rows.at("stack_log.csv") == POSITIONS) << name;
  }
}

}  // namespace
}  // namespace pivotta::testing

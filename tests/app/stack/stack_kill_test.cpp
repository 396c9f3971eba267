// A focus stack killed at any step: forked children run a four-position stack
// (a scripted slider, a camera writing real JPEGs) and are killed with SIGKILL
// exactly at each write boundary (the record, then per photo: the photo, its
// sidecar, its row) or a few yields after one (a random moment, inside a
// write as often as not). Whatever the moment, nothing is torn; then the
// stopped-stack search and a resumed run carry the stack to its end: each
// frame logged once, every logged photo with its whole sidecar, no leftover
// of an interrupted write and no second file of one frame.
#include <gtest/gtest.h>

#include <set>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/runs/xmp_sidecar.h"
#include "app/stack/stack_run.h"
#include "tests/app/panorama/run_fixture.h"  // FakeCamera's JPEG
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"

namespace pivotta::testing {
namespace {

constexpr int POSITIONS = 4;
// The record, then for each position: the camera reached, the photo, its
// sidecar and its row.
constexpr int BOUNDARIES = 1 + 4 * POSITIONS;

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

// Runs a stack (new, or resumed) to its end on a scripted slider whose every
// move lands; `passed` hears each write boundary. The done text.
std::string run_stack(const StackPlan& plan, std::optional<StackResume> resume, const std::function<void()>& passed) {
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
    if (!passed) return;
    if (call.signal == "stack_photo") passed();  // the sidecar is written
    if (call.signal == "stack_progress") {
      const Json& d = call.args[0];
      if (d.at("phase") == "shot") passed();  // the row is written
      if (d.at("phase") == "move" && d.contains("index") && !resume && d.at("index") == 0) passed();  // the record
    }
  });
  auto run = std::make_shared<StackRun>(StackRun::Setup{
      .bridge = bridge,
      .plan = plan,
      .link = link,
      .engine = std::make_shared<BoundaryCamera>(pano_fixture("landscape_90x60.jpg"), passed),
      .resume = resume,
      .clock = clock});
  run->start();
  EXPECT_TRUE(bridge->wait_for("stack_done", 1, 60.0));
  EXPECT_TRUE(run->join_for(INFINITY));
  clock->on_advance({});
  const std::vector<BridgeCall> done = bridge->calls("stack_done");
  return done.empty() ? "(no done)" : done.back().args[0].get<std::string>();
}

// What a finished stack's folder must hold: each frame's row once, in order,
// its photo and whole own sidecar, and no other file of a frame.
void expect_whole_stack(const fs::path& dir, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, false).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, false));
  const Json meta = load_json_file(dir / "session.json").value;
  EXPECT_TRUE(meta.contains("finished")) << trial;
  const std::vector<CsvRow> rows = read_csv(dir / "stack_log.csv");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(POSITIONS) + 1) << trial;
  std::set<std::string> expected = {"session.json", "stack_log.csv"};
  for (int f = 1; f <= POSITIONS; ++f) {
    const CsvRow& row = rows[static_cast<std::size_t>(f)];
    EXPECT_EQ(row[1], std::to_string(f)) << trial;
    const fs::path photo = dir / row[0];
    expected.insert(row[0]);
    expected.insert(sidecar_path(photo).filename().string());
    ASSERT_TRUE(fs::exists(sidecar_path(photo))) << trial << ": no sidecar for " << row[0];
    EXPECT_TRUE(is_own_sidecar(read_file_bytes(sidecar_path(photo)))) << trial;
  }
  const std::vector<std::string> names = file_names(dir);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << trial;
}

TEST(StackKilled, AtEveryWriteBoundaryAndAtRandomMomentsTheResumeFinishesTheStackWhole) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), BOUNDARIES, BOUNDARIES / 2, 20261227);
  run_in_children(trials, [](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    run_stack(kill_plan(trial.folder), std::nullopt, [&kill] { kill.pass(); });
  });
  std::size_t resumed = 0;
  for (const KillTrial& trial : trials) {
    const std::string name = trial.name();
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(trial.folder)) folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u) << name;
    const fs::path dir = folders[0];
    EXPECT_TRUE(torn_files(dir, true).empty()) << name << ": " << ::testing::PrintToString(torn_files(dir, true));
    if (!fs::exists(dir / "session.json")) {
      // killed before the stack had its record: nothing to carry on
      EXPECT_TRUE(stopped_stacks(trial.folder).empty()) << name;
      continue;
    }
    const std::vector<StoppedStack> found = stopped_stacks(trial.folder);
    if (found.empty()) {
      // every position had its row; the record may still lack "finished"
      EXPECT_EQ(read_csv(dir / "stack_log.csv").size(), static_cast<std::size_t>(POSITIONS) + 1) << name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << name;
    const StoppedStack& s = found.front();
    const StackPlan plan = StackPlan::from_json(s.meta.at("plan"));
    EXPECT_EQ(run_stack(plan, StackResume{s.folder, s.meta, s.done}, {}), "") << name;
    expect_whole_stack(dir, name);
    ++resumed;
  }
  EXPECT_GT(resumed, static_cast<std::size_t>(BOUNDARIES) / 2) << "most kills left a stack to carry on";
}

}  // namespace
}  // namespace pivotta::testing

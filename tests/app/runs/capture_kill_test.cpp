// What a turntable capture killed at any moment leaves behind: forked children
// run a capture each (scripted links, a camera writing real files), several at
// once, and each is killed with SIGKILL at a random moment (a random report of
// its run, or a little after it while the run goes on), or ends itself right
// after its Nth log row. Whatever the moment, "session.json" parses, the log
// parses once its cut last line is trimmed, and every logged row's photo and
// whole sidecar are there.

#include "tests/app/runs/capture_fixture.h"

#include <cstdlib>
#include <random>

#include "app/core/session_files.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"

namespace pivotta {
namespace {

using namespace pivotta::testing;

// A capture of 2 rings x 6 stops in `out`; calls `tick` at every report, and
// ends the process right after row `exit_after_row` when it is given.
void child_capture(const fs::path& out, const std::function<void()>& tick, int exit_after_row = 0) {
  CaptureRunTest t;
  t.plan["out_folder"] = out.string();
  t.plan["rings"] = 2;
  t.plan["stops"] = 6;
  t.engine = turntable_camera();
  int rows = 0;
  t.bridge->on_record([&](const BridgeCall& call) {
    if (call.signal != "run_progress") return;
    if (tick) tick();
    if (call.args[0].at("phase") == "shot" && exit_after_row > 0 && ++rows == exit_after_row) std::_Exit(0);
  });
  t.capture();
}

struct Left {
  bool session = false;
  std::size_t rows = 0;
  bool finished = false;
};

// Checks what a killed capture left in `out`; what it found.
Left check_left(const fs::path& out, const std::string& trial) {
  Left left;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(out)) folders.push_back(e.path());
  if (folders.empty()) return left;
  EXPECT_EQ(folders.size(), 1u) << trial;
  const fs::path dir = folders[0];
  if (fs::exists(dir / "session.json")) {
    const LoadedJson meta = load_json_file(dir / "session.json");
    EXPECT_EQ(meta.state, FileState::ok) << trial << " session.json torn";
    left.session = true;
    left.finished = meta.value.contains("finished");
  }
  if (!fs::exists(dir / "capture_log.csv")) return left;
  const fs::path copy = out / "log_copy.csv";
  fs::copy_file(dir / "capture_log.csv", copy);
  trim_cut_row(copy);
  const std::vector<CsvRow> rows = read_csv(copy);
  fs::remove(copy);
  if (rows.empty()) return left;
  EXPECT_EQ(rows[0], CsvRow(CSV_FIELDS.begin(), CSV_FIELDS.end())) << trial;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    if (row.size() != CSV_FIELDS.size()) {
      ADD_FAILURE() << trial << ": a row of " << row.size() << " fields";
      continue;
    }
    ++left.rows;
    const fs::path photo = dir / row[0];
    EXPECT_TRUE(fs::exists(photo)) << trial << " " << row[0];
    const fs::path side = sidecar_path(photo);
    if (!fs::exists(side)) {
      ADD_FAILURE() << trial << " no sidecar " << side;
      continue;
    }
    const std::string text = read_file_bytes(side);
    EXPECT_TRUE(text.ends_with("<?xpacket end=\"w\"?>\n")) << trial << " torn sidecar " << side;
    EXPECT_TRUE(is_own_sidecar(text)) << trial;
  }
  return left;
}

// A trial per case, each with a new folder under `root`: killed at report
// `at` (from 1; `spin` yields after it), or ended right after row `at`.
KillTrial trial_in(const fs::path& root, int index, int at, int spin = 0) {
  KillTrial t{.index = index, .at = at, .spin = spin, .folder = root / ("t" + std::to_string(index))};
  fs::create_directories(t.folder);
  return t;
}

TEST(CaptureKilled, AtRandomMomentsNothingWrittenIsTornOrLost) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir root;
  std::mt19937 rng(20241112);
  std::uniform_int_distribution<int> ticks(1, 70);
  std::uniform_int_distribution<int> yields(0, 3000);
  std::vector<KillTrial> trials;
  for (int trial = 0; trial < 50; ++trial) {
    const int at = ticks(rng);
    trials.push_back(trial_in(root.path(), trial, at, yields(rng)));
  }
  run_in_children(trials, [](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    child_capture(trial.folder, [&kill] { kill.pass(); });
  });
  std::size_t with_rows = 0;
  for (const KillTrial& trial : trials) {
    const Left left = check_left(trial.folder, trial.name());
    with_rows += left.rows > 0 ? 1 : 0;
  }
  EXPECT_GT(with_rows, 10u) << "most kills landed while rows were being written";
}

TEST(CaptureKilled, EndedRightAfterARowKeepsExactlyTheRowsWritten) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir root;
  std::vector<KillTrial> trials;
  for (int n : {1, 6, 7, 11}) trials.push_back(trial_in(root.path(), static_cast<int>(trials.size()), n));
  run_in_children(trials, [](const KillTrial& trial) { child_capture(trial.folder, nullptr, trial.at); });
  for (const KillTrial& trial : trials) {
    const Left left = check_left(trial.folder, "exit after row " + std::to_string(trial.at));
    EXPECT_TRUE(left.session);
    EXPECT_EQ(left.rows, static_cast<std::size_t>(trial.at));
    EXPECT_FALSE(left.finished);
  }
}

}  // namespace
}  // namespace pivotta

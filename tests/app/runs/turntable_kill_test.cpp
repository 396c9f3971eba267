// A turntable capture killed at any step, then opened as the PHOTOGRAMMETRY
// tab opens it and followed by a new capture: forked children run a capture
// of 2 rings x 3 stops with a camera writing real JPEGs and are killed with
// SIGKILL right after each of the run's writes in turn (the writers' seam
// counts them, so the Nth is the same write every time) or a few yields after
// one. Killed exactly after a write, the folder holds what the order of the
// writes says and nothing else: the record, the log's header, then per photo
// the photo, its sidecar, its preview shown and its row, and at the end the
// finished record. Whatever the moment, nothing is torn, the session reader
// reads the folder whole (every logged photo found, each with its whole
// sidecar; no leftover taken for a photo), and a new capture in the same
// output folder (beside every third) makes its own folder and finishes whole.
#include <gtest/gtest.h>

#include "app/core/session_files.h"
#include "app/exports/session_reader.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/runs/capture_fixture.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"

namespace pivotta {
namespace {

using namespace pivotta::testing;

constexpr int STOPS = 3;
constexpr int RINGS = 2;

// The record, the log's header, the stops (ring 2 turns back: positions 3, 2,
// 1), the finished record.
std::vector<Step> capture_steps() {
  std::vector<Step> steps = {Step::record(), Step::log("capture_log.csv", 0)};
  for (int ring = 1; ring <= RINGS; ++ring) {
    for (int k = 1; k <= STOPS; ++k) {
      const int stop = ring % 2 == 1 ? k : STOPS + 1 - k;
      const std::string stem = "pot_r0" + std::to_string(ring) + "_s00" + std::to_string(stop);
      steps.push_back(Step::file(stem + ".jpg"));
      steps.push_back(Step::file(stem + ".xmp"));
      steps.push_back(Step::shown());
      steps.push_back(Step::row("capture_log.csv"));
    }
  }
  steps.push_back(Step::record(0, true));
  return steps;
}

class TurntableKill : public CaptureRunTest {
 public:
  TurntableKill(const fs::path& out, const std::function<void()>& shown) {
    plan["out_folder"] = out.string();
    plan["rings"] = RINGS;
    plan["stops"] = STOPS;
    engine = std::make_shared<KillCamera>(fs::path(test_fixtures_dir()) / "pano" / "landscape_90x60.jpg", "A");
    bridge->on_record([shown](const BridgeCall& call) {
      if (shown && call.signal == "run_photo") shown();
    });
  }
};

// What the session reader makes of a capture's folder; the photos it found.
std::size_t read_whole(const fs::path& dir, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, true).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, true));
  if (!fs::exists(dir / "capture_log.csv") || read_csv(dir / "capture_log.csv").size() < 2) return 0;
  const std::shared_ptr<const Session> session = Session::load(dir);
  EXPECT_EQ(session->missing(), 0) << trial;
  for (const PhotoRecord& p : session->photos) {
    if (!p.path) continue;
    EXPECT_FALSE(is_write_leftover(p.path->filename().string())) << trial;
    const fs::path side = sidecar_path(*p.path);
    EXPECT_TRUE(fs::exists(side) && is_own_sidecar(read_file_bytes(side))) << trial << " " << side;
  }
  return session->photos.size();
}

TEST(TurntableKilled, AfterEveryWriteTheFolderHoldsWhatTheOrderSaysAndReadsWhole) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const std::vector<Step> steps = capture_steps();
  const int n = static_cast<int>(steps.size());
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), n, n / 2, 20261227);
  run_in_children(trials, [](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    KillAtWrites writes(kill);
    TurntableKill t(trial.folder, [&kill] { kill.pass(); });
    t.capture();
  });
  for (const KillTrial& trial : trials) {
    const std::string name = trial.name();
    std::vector<fs::path> killed;
    for (const auto& e : fs::directory_iterator(trial.folder)) killed.push_back(e.path());
    ASSERT_EQ(killed.size(), 1u) << name;
    read_whole(killed[0], name);
    if (trial.spin == 0) {
      EXPECT_EQ(folder_state(killed[0]), state_after({}, steps, static_cast<std::size_t>(trial.at))) << name;
    }
    if (trial.index % 3 != 0) continue;  // a new capture beside every third
    TurntableKill again(trial.folder, {});
    EXPECT_EQ(again.capture(), "") << name;
    EXPECT_NE(again.folder(), killed[0]) << name;
    EXPECT_EQ(read_whole(again.folder(), name), static_cast<std::size_t>(RINGS * STOPS)) << name;
    EXPECT_TRUE(torn_files(again.folder(), false).empty()) << name;
  }
}

}  // namespace
}  // namespace pivotta

// A turntable capture killed at any step, then opened as the PHOTOGRAMMETRY
// tab opens it and followed by a new capture: forked children run a capture
// of 2 rings x 3 stops with a camera writing real JPEGs and are killed with
// SIGKILL exactly at each write boundary (the camera reached, the photo, the
// sidecar and row) or a few yields after one. Whatever the moment, nothing is
// torn, the session reader reads the folder whole (every logged photo found,
// each with its whole sidecar; no leftover taken for a photo), and a new
// capture in the same output folder (beside every third) makes its own folder
// and finishes whole.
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

constexpr int STOPS = 6;
// Per stop: the camera reached, the photo, then its sidecar and row (the
// "shot" report).
constexpr int BOUNDARIES = 3 * STOPS;

class TurntableKill : public CaptureRunTest {
 public:
  TurntableKill(const fs::path& out, const std::function<void()>& passed) {
    plan["out_folder"] = out.string();
    plan["rings"] = 2;
    plan["stops"] = STOPS / 2;
    engine = std::make_shared<BoundaryCamera>(fs::path(test_fixtures_dir()) / "pano" / "landscape_90x60.jpg", passed);
    bridge->on_record([passed](const BridgeCall& call) {
      if (passed && call.signal == "run_progress" && call.args[0].at("phase") == "shot") passed();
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

TEST(TurntableKilled, AtEveryWriteBoundaryTheFolderReadsWholeAndANewCaptureFinishesBesideIt) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), BOUNDARIES, BOUNDARIES / 2, 20261227);
  run_in_children(trials, [](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    TurntableKill t(trial.folder, [&kill] { kill.pass(); });
    t.capture();
  });
  for (const KillTrial& trial : trials) {
    const std::string name = trial.name();
    std::vector<fs::path> killed;
    for (const auto& e : fs::directory_iterator(trial.folder)) killed.push_back(e.path());
    ASSERT_EQ(killed.size(), 1u) << name;
    const std::size_t photos = read_whole(killed[0], name);
    if (trial.spin == 0 && trial.at % 3 == 0) {
      EXPECT_EQ(photos, static_cast<std::size_t>(trial.at / 3)) << name;
    }
    if (trial.index % 3 != 0) continue;  // a new capture beside every third
    TurntableKill again(trial.folder, {});
    EXPECT_EQ(again.capture(), "") << name;
    EXPECT_NE(again.folder(), killed[0]) << name;
    EXPECT_EQ(read_whole(again.folder(), name), static_cast<std::size_t>(STOPS)) << name;
    EXPECT_TRUE(torn_files(again.folder(), false).empty()) << name;
  }
}

}  // namespace
}  // namespace pivotta

// A time-lapse and a stop-motion run killed at any step: forked children run
// four frames on a scripted slider with a camera writing real JPEGs and are
// killed with SIGKILL exactly at each write boundary (the move record, then
// per frame: the photo, its sidecar, its row) or a few yields after one. These
// runs carry on only in memory, so what must hold is that nothing is torn,
// the record and the log read whole, every logged photo has its whole sidecar,
// and a new run started in the same output folder (beside every third) makes
// its own folder and finishes whole beside the leftovers.
#include <gtest/gtest.h>


#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/keyframes/motion_fixture.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"

namespace pivotta::testing {
namespace {

constexpr int FRAMES = 4;
// The record, then per frame: the camera reached, the photo, its sidecar, its row.
constexpr int BOUNDARIES = 1 + 4 * FRAMES;

class MotionKill : public MotionTest {
 public:
  MotionKill(const fs::path& out, const std::string& mode, const std::function<void()>& passed) : mode_(mode) {
    plan = Json{{"frames", FRAMES}, {"interval", 0}, {"settle", 0}, {"precise", false},
                {"out_folder", out.string()}, {"session", "tl"}};
    camera = std::make_shared<BoundaryCamera>(tiny_jpeg(), passed);
    bridge->on_record([this, passed](const BridgeCall& call) {
      // CONTINUE as soon as a stop-motion run pauses for the scene
      if (call.signal == "motion_pause") run->resume();
      if (!passed) return;
      if (call.signal == "motion_photo") passed();  // the sidecar is written
      if (call.signal != "motion_progress") return;
      const Json& d = call.args[0];
      if (d.contains("eta")) passed();  // the frame's row is written
      if (d.value("frame", -1) == 0 && !d.contains("eta")) passed();  // the record
    });
  }
  std::string go() {
    return play(mode_, {{"SLIDE", {slide, "slide"}}}, {mkey(0, {{"SLIDE", 0.0}}), mkey(10, {{"SLIDE", 10.0}})},
                std::nullopt, camera);
  }
  std::string mode_;
  void TestBody() override {}
  std::shared_ptr<capture::CameraEngine> camera;
};

// What a motion folder holds: a whole record, a whole log, a whole sidecar
// beside every logged photo; the number of rows.
std::size_t check_motion_folder(const fs::path& dir, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, true).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, true));
  if (!fs::exists(dir / "motion_log.csv")) return 0;
  EXPECT_EQ(load_json_file(dir / "move.json").state, FileState::ok) << trial;
  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r][0], std::to_string(r)) << trial;
    const fs::path photo = dir / rows[r][2];
    EXPECT_TRUE(fs::exists(photo)) << trial << " " << rows[r][2];
    EXPECT_TRUE(fs::exists(sidecar_path(photo))) << trial << ": no sidecar for " << rows[r][2];
  }
  return rows.empty() ? 0 : rows.size() - 1;
}

void kill_then_run_again(const std::string& mode) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const std::vector<KillTrial> trials =
      kill_trials(tmp.path(), BOUNDARIES, BOUNDARIES / 2, mode == "timelapse" ? 7u : 11u);
  run_in_children(trials, [&mode](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    MotionKill t(trial.folder, mode, [&kill] { kill.pass(); });
    t.go();
  });
  for (const KillTrial& trial : trials) {
    const std::string name = mode + " " + trial.name();
    std::vector<fs::path> killed;
    for (const auto& e : fs::directory_iterator(trial.folder)) killed.push_back(e.path());
    ASSERT_EQ(killed.size(), 1u) << name;
    check_motion_folder(killed[0], name);
    if (trial.spin == 0 && trial.at % 4 == 1) {
      // right after a row: exactly the frames up to it are logged
      EXPECT_EQ(check_motion_folder(killed[0], name), static_cast<std::size_t>(trial.at / 4)) << name;
    }
    if (trial.index % 3 != 0) continue;  // a new run beside every third
    MotionKill again(trial.folder, mode, {});
    EXPECT_EQ(again.go(), "") << name;
    const fs::path dir = *again.run->folder();
    EXPECT_NE(dir, killed[0]) << name;
    EXPECT_EQ(check_motion_folder(dir, name), static_cast<std::size_t>(FRAMES)) << name;
    EXPECT_TRUE(torn_files(dir, false).empty()) << name;
  }
}

TEST(MotionKilled, ATimeLapseAtEveryWriteBoundaryAndAtRandomMoments) { kill_then_run_again("timelapse"); }

TEST(MotionKilled, AStopMotionAtEveryWriteBoundaryAndAtRandomMoments) { kill_then_run_again("stopmotion"); }

}  // namespace
}  // namespace pivotta::testing

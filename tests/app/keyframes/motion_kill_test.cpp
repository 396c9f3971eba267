// A time-lapse, a stop-motion and a continuous time-lapse killed at any step:
// forked children run their frames on a scripted slider with a camera writing
// real JPEGs and are killed with SIGKILL right after each of the run's writes
// in turn (the writers' seam counts them, so the Nth is the same write every
// time) or a few yields after one. Killed exactly after a write, the folder
// holds what the order of the writes says and nothing else: the move record
// and the log's header (a continuous time-lapse writes its move record, and
// its position log, at the end), then per frame the photo, its sidecar, its
// preview shown and its row. These runs carry on only in memory, so what must
// also hold is that nothing is torn, every logged photo has its whole sidecar,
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
// The continuous time-lapse: 16 s at 4 s a frame.
constexpr int CT_FRAMES = 5;

struct Mode {
  const char* name;
  int frames;
};

std::vector<Step> motion_steps(const Mode& mode) {
  const bool continuous = std::string(mode.name) == "ctimelapse";
  std::vector<Step> steps;
  if (!continuous) steps.push_back(Step::file("move.json"));
  steps.push_back(Step::log("motion_log.csv", 0));
  for (int f = 1; f <= mode.frames; ++f) {
    const std::string photo = "tl_f000" + std::to_string(f);
    steps.push_back(Step::file(photo + ".jpg"));
    steps.push_back(Step::file(photo + ".xmp"));
    steps.push_back(Step::shown());
    steps.push_back(Step::row("motion_log.csv"));
  }
  if (continuous) {
    steps.push_back(Step::log("realtime_log.csv", 4));  // two readings of each segment
    steps.push_back(Step::file("move.json"));
  }
  return steps;
}

class MotionKill : public MotionTest {
 public:
  MotionKill(const fs::path& out, const Mode& mode, const std::function<void()>& shown) : mode_(mode.name) {
    plan = Json{{"mode", mode_},  {"frames", FRAMES},          {"interval", mode_ == "ctimelapse" ? 4 : 0},
                {"settle", 0},    {"precise", false},          {"out_folder", out.string()},
                {"session", "tl"}};
    camera = std::make_shared<KillCamera>(tiny_jpeg(), "A");
    // A slider that holds no stored key, stores each, and plays each segment
    // of the continuous time-lapse at once, with its readings.
    respond = [](const std::string&, const std::string& job, std::size_t nth) {
      if (job == "slots") return Reply{Json{{"stored", Json::array()}}};
      if (job == "slot poses") return Reply{Json{{"poses", Json::object()}}};
      if (job.rfind("store K", 0) == 0) {
        return Reply{Json{{"ok", true}, {"here", nullptr}, {"pos", 5.0 * (std::stoi(job.substr(7)) - 1)}}};
      }
      if (job == "play SLIDE") {
        const double from = 5.0 * static_cast<double>(nth);
        return Reply{Json{{"t_cmd", 0.0}, {"t_move", 0.5}, {"t_end", 8.1}, {"reached", true}, {"why", "reached"},
                          {"est", nullptr}, {"max_gap", 0.0}, {"final", from + 5.0},
                          {"samples", Json::array({Json::array({0.5, from}), Json::array({8.1, from + 5.0})})},
                          {"other_samples", Json::object()}}};
      }
      return Reply{Json{{"final", 0.0}, {"reached", true}, {"pos", 0.0}}};
    };
    bridge->on_record([this, shown](const BridgeCall& call) {
      // CONTINUE as soon as a stop-motion run pauses for the scene
      if (call.signal == "motion_pause") run->resume();
      if (shown && call.signal == "motion_photo") shown();
    });
  }
  std::string go() {
    MotionKeys keys = {mkey(0, {{"SLIDE", 0.0}}), mkey(8, {{"SLIDE", 5.0}}), mkey(16, {{"SLIDE", 10.0}})};
    return play(mode_, {{"SLIDE", {slide, "slide"}}}, std::move(keys), std::nullopt, camera);
  }
  std::string mode_;
  void TestBody() override {}
  std::shared_ptr<capture::CameraEngine> camera;
};

// What a motion folder holds: a whole record when there is one, a whole log,
// a whole sidecar beside every logged photo; the number of rows.
std::size_t check_motion_folder(const fs::path& dir, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, true).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, true));
  if (fs::exists(dir / "move.json")) {
    EXPECT_EQ(load_json_file(dir / "move.json").state, FileState::ok) << trial;
  }
  if (!fs::exists(dir / "motion_log.csv")) return 0;
  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r][0], std::to_string(r)) << trial;
    const fs::path photo = dir / rows[r][2];
    EXPECT_TRUE(fs::exists(photo)) << trial << " " << rows[r][2];
    EXPECT_TRUE(fs::exists(sidecar_path(photo))) << trial << ": no sidecar for " << rows[r][2];
  }
  return rows.empty() ? 0 : rows.size() - 1;
}

void kill_then_run_again(const Mode& mode) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const std::vector<Step> steps = motion_steps(mode);
  const int n = static_cast<int>(steps.size());
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), n, n / 2, static_cast<unsigned>(n) * 7u);
  run_in_children(trials, [&mode](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    KillAtWrites writes(kill);
    MotionKill t(trial.folder, mode, [&kill] { kill.pass(); });
    t.go();
  });
  for (const KillTrial& trial : trials) {
    const std::string name = std::string(mode.name) + " " + trial.name();
    std::vector<fs::path> killed;
    for (const auto& e : fs::directory_iterator(trial.folder)) killed.push_back(e.path());
    ASSERT_EQ(killed.size(), 1u) << name;
    check_motion_folder(killed[0], name);
    if (trial.spin == 0) {
      EXPECT_EQ(folder_state(killed[0]), state_after({}, steps, static_cast<std::size_t>(trial.at))) << name;
    }
    if (trial.index % 3 != 0) continue;  // a new run beside every third
    MotionKill again(trial.folder, mode, {});
    EXPECT_EQ(again.go(), "") << name;
    const fs::path dir = *again.run->folder();
    EXPECT_NE(dir, killed[0]) << name;
    EXPECT_EQ(folder_state(dir), state_after({}, steps, steps.size())) << name;
    EXPECT_EQ(check_motion_folder(dir, name), static_cast<std::size_t>(mode.frames)) << name;
    EXPECT_TRUE(torn_files(dir, false).empty()) << name;
  }
}

TEST(MotionKilled, ATimeLapseAfterEveryWriteAndAtRandomMoments) { kill_then_run_again({"timelapse", FRAMES}); }

TEST(MotionKilled, AStopMotionAfterEveryWriteAndAtRandomMoments) { kill_then_run_again({"stopmotion", FRAMES}); }

TEST(MotionKilled, AContinuousTimeLapseAfterEveryWriteAndAtRandomMoments) {
  kill_then_run_again({"ctimelapse", CT_FRAMES});
}

}  // namespace
}  // namespace pivotta::testing

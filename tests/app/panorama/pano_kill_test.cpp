// A panorama killed at any step: forked children shoot a row of four positions
// (a scripted pan head, a camera writing real JPEGs, a bracket of three frames
// in one case) and are killed with SIGKILL exactly at each write boundary (the
// session record at the start and after every turn, each frame's photo, its
// sidecar and its row) or a few yields after one. Whatever the moment, nothing
// is torn; then the stopped-panorama search and a resumed run, built as the
// tab builds it, carry the panorama to its end: each frame logged once, every
// logged photo with its whole sidecar, no leftover of an interrupted write and
// no second file of one frame.
#include <gtest/gtest.h>

#include <set>

#include "app/panorama/pano_planning.h"
#include "app/panorama/projects.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/panorama/run_fixture.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"

namespace pivotta::testing {
namespace {

struct Shape {
  const char* name;
  const char* bracket;  // "none" or "aeb"
  int frames;           // per position
  int positions;
};

// Where a run is cut: the record at the start, then per position each frame's
// camera reached (the first: the record after the turn is written) and its
// photo, each frame's sidecar (its row follows it at once), and the
// position's last row.
int boundaries(const Shape& shape) { return 1 + shape.positions * (1 + 3 * shape.frames); }

class PanoKill : public PanoRunTest {
 public:
  PanoKill(const fs::path& out, const Shape& shape, std::function<void()> passed) {
    plan.out_folder = out.string();
    plan.bracket = shape.bracket;
    plan.frames = shape.frames;
    engine = std::make_shared<BoundaryCamera>(pano_fixture("landscape_90x60.jpg"), passed);
    bridge->on_record([passed](const BridgeCall& call) {
      if (!passed) return;
      if (call.signal == "pano_photo") passed();  // the sidecar is written
      if (call.signal != "pano_progress") return;
      const Json& d = call.args[0];
      if (d.at("phase") == "move" && d.at("index") == 0) passed();  // the record
      if (d.at("phase") == "shot") passed();                      // the position's last row
    });
  }
};

void expect_whole_pano(const fs::path& dir, const Shape& shape, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, false).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, false));
  const Json meta = load_json_file(dir / "session.json").value;
  EXPECT_TRUE(meta.contains("finished")) << trial;
  const std::vector<FrameRow> frames = read_pano_frames(dir);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(shape.positions * shape.frames)) << trial;
  std::set<std::string> expected = {"session.json", "pano_log.csv", papywizard_path(dir).filename().string(),
                                    hugin_path(dir, false).filename().string()};
  std::set<std::pair<std::int64_t, std::int64_t>> seen;
  for (const FrameRow& f : frames) {
    seen.insert({f.pos, f.bracket.value_or(0)});
    expected.insert(f.photo);
    const fs::path side = sidecar_path(path_from_utf8(f.path));
    expected.insert(side.filename().string());
    ASSERT_TRUE(fs::exists(side)) << trial << ": no sidecar for " << f.photo;
    EXPECT_TRUE(is_own_sidecar(read_file_bytes(side))) << trial;
  }
  EXPECT_EQ(seen.size(), frames.size()) << trial << ": a frame logged twice";
  const std::vector<std::string> names = file_names(dir);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << trial;
}

void kill_and_resume(const Shape& shape) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  const int bounds = boundaries(shape);
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), bounds, bounds / 2, 20261227 + shape.frames);
  run_in_children(trials, [&shape](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    PanoKill t(trial.folder, shape, [&kill] { kill.pass(); });
    t.shoot(one_row(shape.positions), false);
  });
  std::size_t resumed = 0;
  for (const KillTrial& trial : trials) {
    const std::string name = std::string(shape.name) + " " + trial.name();
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(trial.folder)) folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u) << name;
    const fs::path dir = folders[0];
    EXPECT_TRUE(torn_files(dir, true).empty()) << name << ": " << ::testing::PrintToString(torn_files(dir, true));
    const std::vector<StoppedPano> found = stopped_sessions(trial.folder.string());
    if (found.empty()) {
      // killed before the record, or after it was marked finished
      EXPECT_TRUE(!fs::exists(dir / "session.json") || load_json_file(dir / "session.json").value.contains("finished"))
          << name << ": a stopped panorama not offered";
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << name;
    // As the tab's RESUME builds the run.
    PanoKill t(trial.folder, shape, {});
    const StoppedPano& s = found.front();
    const PanoPlan stored = PanoPlan::from_json(s.meta.at("plan"));
    const std::vector<Shot> shots = shots_from_json(s.meta.at("shots"));
    t.run = std::make_shared<PanoRun>(t.bridge, stored, t.axes(false), t.engine, shots,
                                      ResumeRecord{s.folder, s.meta, read_pano_frames(s.folder)}, t.clock);
    EXPECT_EQ(t.finish(), "") << name;
    expect_whole_pano(dir, shape, name);
    ++resumed;
  }
  EXPECT_GT(resumed, static_cast<std::size_t>(bounds) / 2) << "most kills left a panorama to carry on";
}

TEST(PanoKilled, OneFramePerPositionAtEveryBoundaryAndAtRandomMoments) {
  kill_and_resume({"single", "none", 1, 4});
}

TEST(PanoKilled, ABracketOfThreeAtEveryBoundaryAndAtRandomMoments) {
  kill_and_resume({"bracket", "aeb", 3, 2});
}

}  // namespace
}  // namespace pivotta::testing

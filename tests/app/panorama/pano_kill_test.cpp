// A panorama killed at any step: forked children shoot a row of positions (a
// scripted pan head, a camera writing real JPEGs, a bracket of three frames in
// one case) and are killed with SIGKILL right after each of its writes in turn
// (the writers' seam counts them, so the Nth is the same write every time) or
// a few yields after one. Killed exactly after a write, the folder holds what
// the order of the writes says and nothing else: the log's header, then the
// record; per position the record with where the head turned, the bracket's
// photos, then per frame its sidecar, its preview shown and its row; at the
// end the projects and the finished record. Whatever the moment, nothing is
// torn; then the stopped-panorama search and a resumed run, built as the tab
// builds it, carry the panorama to its end: each frame logged once with its
// photo and whole sidecar, the photos of the positions logged whole before the
// kill untouched, the others shot again over their namesakes. The same for a
// kill during a resume (its record, the log rewritten with the whole positions,
// its first new shot), carried on by a second resume.
#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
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

std::string stem(const Shape& shape, int pos, int frame) {
  std::string s = "pano_r01_p00" + std::to_string(pos);
  if (shape.frames > 1) s += "_b" + std::to_string(frame);
  return s;
}

// One position: the record with the turn, the photos, then per frame its
// sidecar, its preview and its row.
void position_steps(std::vector<Step>& steps, const Shape& shape, int pos, std::size_t resumed) {
  steps.push_back(Step::record(resumed));
  for (int b = 1; b <= shape.frames; ++b) steps.push_back(Step::file(stem(shape, pos, b) + ".jpg"));
  for (int b = 1; b <= shape.frames; ++b) {
    steps.push_back(Step::file(stem(shape, pos, b) + ".xmp"));
    steps.push_back(Step::shown());
    steps.push_back(Step::row("pano_log.csv"));
  }
}

// The end: the two projects, then the finished record.
void end_steps(std::vector<Step>& steps, const fs::path& dir, std::size_t resumed) {
  steps.push_back(Step::file(papywizard_path(dir).filename().string()));
  steps.push_back(Step::file(hugin_path(dir, false).filename().string()));
  steps.push_back(Step::record(resumed, true));
}

// A new panorama in `dir`: the log's header, the record, the positions, the end.
std::vector<Step> new_pano_steps(const Shape& shape, const fs::path& dir) {
  std::vector<Step> steps = {Step::log("pano_log.csv", 0), Step::record()};
  for (int p = 1; p <= shape.positions; ++p) position_steps(steps, shape, p, 0);
  end_steps(steps, dir, 0);
  return steps;
}

// A resume whose first `whole` positions are complete: the record with its
// resume, the log rewritten with their rows, the others, the end.
std::vector<Step> resumed_steps(const Shape& shape, const fs::path& dir, int whole) {
  std::vector<Step> steps = {Step::record(1), Step::log("pano_log.csv", static_cast<std::size_t>(whole * shape.frames))};
  for (int p = whole + 1; p <= shape.positions; ++p) position_steps(steps, shape, p, 1);
  end_steps(steps, dir, 1);
  return steps;
}

class PanoKill : public PanoRunTest {
 public:
  PanoKill(const fs::path& out, const Shape& shape, const std::string& tag, std::function<void()> shown = {}) {
    plan.out_folder = out.string();
    plan.bracket = shape.bracket;
    plan.frames = shape.frames;
    engine = camera = std::make_shared<KillCamera>(pano_fixture("landscape_90x60.jpg"), tag);
    bridge->on_record([shown](const BridgeCall& call) {
      if (shown && call.signal == "pano_photo") shown();
    });
  }
  // As the tab's RESUME builds the run, from the search's newest session.
  std::string resume(const StoppedPano& s) {
    run = std::make_shared<PanoRun>(bridge, PanoPlan::from_json(s.meta.at("plan")), axes(false), engine,
                                    shots_from_json(s.meta.at("shots")), ResumeRecord{s.folder, s.meta, s.frames}, clock);
    return finish();
  }
  std::shared_ptr<KillCamera> camera;
};

// Nothing is torn and every logged frame has its photo and its own whole sidecar.
void expect_logged_whole(const fs::path& dir, const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, true).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, true));
  for (const FrameRow& f : read_pano_frames(dir, load_json_file(dir / "session.json").value)) {
    const fs::path side = sidecar_path(path_from_utf8(f.path));
    EXPECT_TRUE(fs::exists(path_from_utf8(f.path))) << trial << ": no photo " << f.photo;
    ASSERT_TRUE(fs::exists(side)) << trial << ": no sidecar for " << f.photo;
    EXPECT_TRUE(is_own_sidecar(read_file_bytes(side))) << trial;
  }
}

// A finished panorama: each frame logged once, with its photo (taken by the
// run that `tag_of` names for its position) and its own whole sidecar; the
// projects; no other file.
void expect_whole_pano(const fs::path& dir, const Shape& shape, const std::function<std::string(int pos)>& tag_of,
                       const std::string& trial) {
  EXPECT_TRUE(torn_files(dir, false).empty()) << trial << ": " << ::testing::PrintToString(torn_files(dir, false));
  EXPECT_TRUE(load_json_file(dir / "session.json").value.contains("finished")) << trial;
  const std::vector<FrameRow> frames = read_pano_frames(dir, load_json_file(dir / "session.json").value);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(shape.positions * shape.frames)) << trial;
  std::set<std::string> expected = {"session.json", "pano_log.csv", papywizard_path(dir).filename().string(),
                                    hugin_path(dir, false).filename().string()};
  std::set<std::pair<std::int64_t, std::int64_t>> seen;
  for (const FrameRow& f : frames) {
    seen.insert({f.pos, f.bracket.value_or(0)});
    expected.insert({f.photo, sidecar_path(path_from_utf8(f.photo)).string()});
    const std::string tag = tag_of(static_cast<int>(f.pos));
    EXPECT_TRUE(taken_by(path_from_utf8(f.path), tag)) << trial << ": " << f.photo << " is not the one run " << tag << " took";
    EXPECT_TRUE(is_own_sidecar(read_file_bytes(sidecar_path(path_from_utf8(f.path))))) << trial;
  }
  EXPECT_EQ(seen.size(), frames.size()) << trial << ": a frame logged twice";
  const std::vector<std::string> names = file_names(dir);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << trial;
}

// Carries the panorama in `out` on to its end with a camera tagged `tag`: the
// positions complete before keep `before`'s photos. False when there was
// nothing to carry on.
bool resume_to_end(const fs::path& out, const Shape& shape, const std::function<std::string(int)>& before,
                   const std::string& tag, const std::string& trial) {
  const PanoSearch found = stopped_sessions(out.string());
  EXPECT_TRUE(found.not_offered.empty()) << trial << ": " << ::testing::PrintToString(found.not_offered);
  if (found.sessions.empty()) return false;
  EXPECT_EQ(found.sessions.size(), 1u) << trial;
  const StoppedPano& s = found.sessions.front();
  const std::set<std::pair<std::int64_t, std::int64_t>> whole =
      complete_positions(s.frames, static_cast<std::size_t>(shape.frames));
  PanoKill t(out, shape, tag);
  EXPECT_EQ(t.resume(s), "") << trial;
  expect_whole_pano(s.folder, shape, [&](int pos) { return whole.count({1, pos}) ? before(pos) : tag; }, trial);
  return true;
}

void kill_and_resume(const Shape& shape) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  TempDir tmp;
  // The steps name the folder's projects: the trials' folders all get one name.
  const std::vector<Step> probe = new_pano_steps(shape, "x");
  const int n = static_cast<int>(probe.size());
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), n, n / 2, 20261227 + shape.frames);
  run_in_children(trials, [&shape](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    KillAtWrites writes(kill);
    PanoKill t(trial.folder, shape, "A", [&kill] { kill.pass(); });
    t.shoot(one_row(shape.positions), false);
  });
  std::size_t resumed = 0;
  for (const KillTrial& trial : trials) {
    const std::string name = std::string(shape.name) + " " + trial.name();
    const fs::path dir = only_folder(trial.folder);
    if (trial.spin == 0) {
      EXPECT_EQ(folder_state(dir), state_after({}, new_pano_steps(shape, dir), static_cast<std::size_t>(trial.at)))
          << name;
    }
    expect_logged_whole(dir, name);
    if (resume_to_end(trial.folder, shape, [](int) { return "A"; }, "B", name)) {
      ++resumed;
    } else {
      // killed before the record, or after it was marked finished
      EXPECT_TRUE(!fs::exists(dir / "session.json") || load_json_file(dir / "session.json").value.contains("finished"))
          << name << ": a stopped panorama not offered";
    }
  }
  EXPECT_GT(resumed, static_cast<std::size_t>(n) / 2) << "most kills left a panorama to carry on";
}

TEST(PanoKilled, OneFramePerPositionAfterEveryWriteAndAtRandomMoments) { kill_and_resume({"single", "none", 1, 4}); }

TEST(PanoKilled, ABracketOfThreeAfterEveryWriteAndAtRandomMoments) { kill_and_resume({"bracket", "aeb", 3, 2}); }

TEST(PanoKilled, DuringAResumeTheFolderHoldsWhatTheOrderSaysAndASecondResumeFinishesIt) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  const Shape shape{"bracket", "aeb", 3, 3};
  TempDir tmp;
  // Stopped in position 2: its second photo came after the camera's time-out
  // (the bracket's photos so far stay, unlogged), and a sidecar that failed
  // once left its first frame's sidecar and row in the log.
  const fs::path out = tmp.path() / "stopped";
  fs::create_directories(out);
  {
    PanoKill first(out, shape, "A");
    first.camera->leave_at(5);
    ASSERT_NE(first.shoot(one_row(shape.positions), false), "");
  }
  const fs::path stopped = only_folder(out);
  {
    std::vector<FrameRow> rows = read_pano_frames(stopped, load_json_file(stopped / "session.json").value);
    ASSERT_EQ(rows.size(), 3u);
    FrameRow partial = rows.front();
    partial.pos = 2;
    partial.photo = stem(shape, 2, 1) + ".jpg";
    write_xmp_sidecar(stopped / partial.photo, {{"Pass", std::string("panorama")}});
    std::string log = read_file_bytes(stopped / "pano_log.csv") + csv_row_text(partial.log_fields());
    write_file_atomic(stopped / "pano_log.csv", log);
  }
  const FolderState before = folder_state(stopped);
  ASSERT_EQ(before.rows.at("pano_log.csv"), 4u);
  ASSERT_TRUE(before.files.count(stem(shape, 2, 2) + ".jpg"));
  const std::vector<Step> steps = resumed_steps(shape, stopped, 1);
  const int n = static_cast<int>(steps.size());
  const std::vector<KillTrial> trials = kill_trials(tmp.path(), n, n / 2, 20270101);
  for (const KillTrial& trial : trials) fs::copy(stopped, trial.folder / stopped.filename(), fs::copy_options::recursive);
  run_in_children(trials, [&shape](const KillTrial& trial) {
    const PanoSearch found = stopped_sessions(trial.folder.string());
    if (found.sessions.size() != 1) return;
    SelfKill kill(trial.at, trial.spin);
    KillAtWrites writes(kill);
    PanoKill t(trial.folder, shape, "B", [&kill] { kill.pass(); });
    t.resume(found.sessions.front());
  });
  for (const KillTrial& trial : trials) {
    const std::string name = "resume " + trial.name();
    const fs::path dir = trial.folder / stopped.filename();
    // Each trial's copy has its own folder name only for its projects' names.
    if (trial.spin == 0) {
      EXPECT_EQ(folder_state(dir), state_after(before, resumed_steps(shape, dir, 1), static_cast<std::size_t>(trial.at)))
          << name;
    }
    expect_logged_whole(dir, name);
    const auto tags = [](int pos) { return pos == 1 ? "A" : "B"; };
    EXPECT_TRUE(resume_to_end(trial.folder, shape, tags, "C", name) ||
                load_json_file(dir / "session.json").value.contains("finished"))
        << name;
  }
}

}  // namespace
}  // namespace pivotta::testing

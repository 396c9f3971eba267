// The exports killed at any step: forked children export a turntable session
// (RealityCapture sidecars, the Metashape files, the spin viewer) and are
// killed with SIGKILL exactly as each step or photo reports its progress, or a
// few yields after. Whatever the moment, nothing in the session is torn, and
// an export run again afterwards leaves the same files, byte for byte, as an
// export that ran through.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/exports/export_job.h"
#include "app/exports/session_reader.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/kill_trials.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

constexpr const char* NAME = "vase_20241112_143005";

ExportOptions chosen() {
  ExportOptions o;
  o.rc = true;
  o.ms = true;
  o.viewer = true;
  o.viewer_width = 64;
  o.focal = 24.0;
  o.sensor = 36.0;
  return o;
}

// Exports the session in `folder`; `passed` hears each progress report.
void export_session(const fs::path& folder, const std::function<void()>& passed) {
  auto bridge = std::make_shared<RecordingBridge>();
  bridge->on_record([passed](const BridgeCall& call) {
    if (passed && call.signal == "export_progress") passed();
  });
  ExportJob::create(bridge, Session::load(folder), chosen())->run();
}

TEST(ExportKilled, ARunAfterAKillAtAnyStepLeavesWhatAnExportThatRanThroughLeaves) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  const FixtureSession shape = turntable({.rings = 1, .stops = 4});
  TempDir tmp;
  write_session(tmp / "whole" / NAME, shape);
  export_session(tmp / "whole" / NAME, {});
  const std::map<std::string, std::string> expected = file_contents(tmp / "whole", {.mask_root = true});

  // How many reports an export makes: one boundary each.
  int reports = 0;
  write_session(tmp / "count" / NAME, shape);
  export_session(tmp / "count" / NAME, [&reports] { ++reports; });
  ASSERT_GT(reports, 3);

  const std::vector<KillTrial> trials = kill_trials(tmp / "trials", reports, reports, 20261227);
  for (const KillTrial& trial : trials) write_session(trial.folder / NAME, shape);
  run_in_children(trials, [](const KillTrial& trial) {
    SelfKill kill(trial.at, trial.spin);
    export_session(trial.folder / NAME, [&kill] { kill.pass(); });
  });
  for (const KillTrial& trial : trials) {
    EXPECT_TRUE(torn_files(trial.folder, true, false).empty())
        << trial.name() << ": " << ::testing::PrintToString(torn_files(trial.folder, true, false));
    export_session(trial.folder / NAME, {});
    EXPECT_EQ(file_contents(trial.folder, {.mask_root = true}), expected) << trial.name();
  }
}

}  // namespace
}  // namespace pivotta

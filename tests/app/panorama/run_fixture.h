#pragma once
// What the panorama run's tests share: scripted links for the pan and tilt heads
// on a virtual clock whose every step lets a responder settle the jobs the run
// has submitted (in order, per link), a recording hub, a temporary output
// folder, the fake camera, and readers of what the run left in its session
// folder.

#include <filesystem>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/source_paths.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/panorama/pano_run.h"
#include "capture/errors.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_camera.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/reply_loop.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

inline fs::path pano_fixture(const char* name) { return fs::path(::pivotta::testing::test_fixtures_dir()) / "pano" / name; }

class PanoRunTest : public ::testing::Test {
 public:
  PanoRunTest() {
    pan->script([](LinkScript& s) { s.epoch = "run.1"; });
    tilt->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0A:02";
      s.epoch = "run.2";
    });
    plan.out_folder = tmp.path().string();
    plan.session = "pano";
    plan.zenith = false;
    clock->on_advance([this](double) { drive(); });
  }

  ~PanoRunTest() override {
    clock->on_advance({});
    if (run && run->done()) run->join_for(INFINITY);
  }

  // Where the heads stand at the start, and what each move reports: by default
  // a move reports its own target as reached, found from `finals` or worked out
  // from the plan's start and the shots in order.
  double yaw_start = 100.0;
  std::optional<double> tilt_start = 20.0;
  Responder respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    return default_reply(link, job, nth);
  };
  std::vector<std::optional<double>> yaw_finals;  // by YAW move, when given

  Reply default_reply(const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "where") {
      const std::optional<double> pos = link == "pan" ? std::optional<double>(yaw_start) : tilt_start;
      return {Json{{"pos", pos ? Json(*pos) : Json(nullptr)}}};
    }
    if (job == "move YAW") {
      if (nth < yaw_finals.size()) return {Json{{"final", yaw_finals[nth] ? Json(*yaw_finals[nth]) : Json(nullptr)}}};
      return {Json{{"final", yaw_start + 1.0 * static_cast<double>(nth)}}};
    }
    if (job == "move PITCH") return {Json{{"final", tilt_start.value_or(0.0) + 10.0 * static_cast<double>(nth)}}};
    return {Json::object()};
  }

  // The jobs of each link, settled in order by the responder.
  void drive() { replies_.drive({{"pan", pan.get()}, {"tilt", tilt.get()}}, respond); }

  RunAxes axes(bool with_tilt = true) const {
    RunAxes a = {{"YAW", {pan, "pan"}}};
    if (with_tilt) a.push_back({"PITCH", {tilt, "tilt"}});
    return a;
  }

  // Runs a new panorama to its end and returns its done text.
  std::string shoot(const std::vector<Shot>& shots, bool with_tilt = true) {
    run = std::make_shared<PanoRun>(bridge, plan, axes(with_tilt), engine, shots, std::nullopt, clock);
    return finish();
  }
  std::string resume_from(const fs::path& folder, bool with_tilt = true) {
    run = PanoRun::resuming(bridge, read_resume(folder), axes(with_tilt), engine, clock);
    return finish();
  }
  std::string finish() {
    bridge->clear();
    return run_to_end(*bridge, *run, "pano_done");
  }

  fs::path folder() const { return run->folder().value_or(fs::path()); }
  Json session() const { return load_json_file(folder() / "session.json").value; }
  std::vector<CsvRow> log_rows() const { return read_csv(folder() / "pano_log.csv"); }
  std::vector<Json> progress(const std::string& phase) const {
    std::vector<Json> out;
    for (const BridgeCall& c : bridge->calls("pano_progress")) {
      if (c.args[0].at("phase") == phase) out.push_back(c.args[0]);
    }
    return out;
  }
  std::size_t job_count(const ScriptedLink& link, const std::string& name) const { return link.job_count(name); }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::shared_ptr<ScriptedLink> pan = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> tilt = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<capture::CameraEngine> engine;
  PanoPlan plan;
  TempDir tmp;
  std::shared_ptr<PanoRun> run;
  void TestBody() override {}

 private:
  ReplyLoop replies_;
};

// One row of `n` positions at `pitch`.
inline std::vector<Shot> one_row(int n, double pitch = 0.0) {
  std::vector<Shot> shots;
  for (int i = 0; i < n; ++i) shots.push_back({1, i + 1, 360.0 / n * i, pitch, "row", n});
  return shots;
}

}  // namespace pivotta::testing

#pragma once
// What the turntable capture's tests share: scripted links for the turntable,
// the tilt head and the slider on a virtual clock whose every step lets a
// responder settle the jobs the run has submitted (in order, per link), a
// recording hub, a temporary output folder, a fake camera of each kind, and
// readers of what the run left in its session folder.
//
// The default responder is an ideal rig: a turntable move lands `turn_err`
// past the stop the run is turning to (worked out from the run's last "move"
// report and its state, as the capture's rules place a stop), a reading gives
// where the axis stands, the way back lands on the start.

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/source_paths.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/runs/capture_run.h"
#include "capture/errors.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_camera.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/reply_loop.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

// The turntable tests' camera: its photos end in ".JPG", as a camera names them.
inline std::shared_ptr<FakeCamera> turntable_camera(std::string kind = "dcc", fs::path watch = {}) {
  auto camera = std::make_shared<FakeCamera>(std::move(kind), std::move(watch));
  camera->set_ext(".JPG");
  return camera;
}

class CaptureRunTest : public ::testing::Test {
 public:
  CaptureRunTest() {
    turn->script([](LinkScript& s) { s.epoch = "run.1"; });
    tilt->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0A:02";
      s.epoch = "run.2";
    });
    slide->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0A:03";
      s.epoch = "run.3";
    });
    plan = Json{{"session", "pot"},      {"out_folder", tmp.path().string()},
                {"stops", 4},            {"rings", 1},
                {"shots", 1},            {"direction", 1},
                {"precise", true},       {"settle", 0.0},
                {"mask_pass", false},    {"alternate", true},
                {"return_to_start", false}, {"engine", "dcc"},
                {"tilt_step_head", 0.0}, {"tilt_ring1_head", nullptr},
                {"slide_step", 0.0},     {"autofocus", false},
                {"watch_timeout", 0}};
    clock->on_advance([this](double) { drive(); });
  }

  ~CaptureRunTest() override {
    clock->on_advance({});
    if (run && run->done()) run->join_for(INFINITY);
  }

  std::optional<double> turn_pos = 10.0;
  std::optional<double> tilt_pos;
  std::optional<double> slide_pos;
  double turn_err = 0.01;
  std::vector<std::optional<double>> tilt_finals;   // by TILT move; missing: lands on the reading
  std::vector<std::optional<double>> slide_finals;  // by SLIDE move
  Responder respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    return ideal(link, job, nth);
  };

  static Json pos_json(const std::optional<double>& x) { return x ? Json(*x) : Json(nullptr); }

  // Where the run is turning to now, from its last "move" report and its state.
  double turning_to() const {
    const std::vector<BridgeCall> moves = progress_calls("move");
    const std::string t = moves.back().args[0].at("text").get<std::string>();
    std::smatch m;
    std::regex_search(t, m, std::regex("(\\d+) of (\\d+)"));
    const double j = std::stod(m[1]) - 1.0;
    const double stops = std::stod(m[2]);
    const ResumeState st = run->state();
    const double dir = plan.value("direction", 1) >= 0 ? 1.0 : -1.0;
    const bool alt = plan.value("alternate", true) &&
                     plan.value("rings", 1) * (plan.value("mask_pass", false) && engine ? 2 : 1) > 1;
    return *st.turn0 + dir * ((alt ? 0.0 : static_cast<double>(st.lap) * 360.0) + j * 360.0 / stops);
  }

  Reply ideal(const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "where") {
      if (link == "turn") return {Json{{"pos", pos_json(turn_pos)}}};
      if (link == "tilt") return {Json{{"pos", pos_json(tilt_pos)}}};
      return {Json{{"pos", pos_json(slide_pos)}}};
    }
    if (job == "move TURN") {
      const double final = turning_to() + turn_err;
      turn_pos = final;
      return {Json{{"target", final - turn_err},
                   {"final", final},
                   {"error", turn_err},
                   {"retried", false},
                   {"nudged", false},
                   {"seconds", 2.35}}};
    }
    if (job == "move TILT") {
      if (nth < tilt_finals.size()) tilt_pos = tilt_finals[nth];
      return {Json{{"final", pos_json(tilt_pos)}, {"error", 0.0}, {"seconds", 1.0}}};
    }
    if (job == "move SLIDE") {
      if (nth < slide_finals.size()) slide_pos = slide_finals[nth];
      return {Json{{"final", pos_json(slide_pos)}, {"error", 0.0}, {"seconds", 1.0}}};
    }
    if (job == "return TURN") {
      turn_pos = run->state().turn0;
      return {Json{{"final", pos_json(turn_pos)}}};
    }
    return {Json::object()};
  }

  void drive() { replies_.drive(links(), respond); }

  // Jobs a stopped run left unanswered stay unanswered (their run is gone).
  void forget_pending() { replies_.forget_pending(links()); }

  NamedLinks links() const {
    return {{"turn", turn.get()}, {"tilt", tilt.get()}, {"slide", slide.get()}};
  }

  RunAxes axes(bool with_tilt = false, bool with_slide = false) const {
    RunAxes a = {{"TURN", {turn, "pan"}}};
    if (with_tilt) a.push_back({"TILT", {tilt, "tilt"}});
    if (with_slide) a.push_back({"SLIDE", {slide, "slide"}});
    return a;
  }

  // Builds and runs a capture to its end; its done text.
  std::string capture(const std::optional<ResumeState>& resume = std::nullopt, bool only_return = false,
                      bool with_tilt = false, bool with_slide = false) {
    run = std::make_shared<CaptureRun>(bridge, plan, axes(with_tilt, with_slide), engine, resume, only_return, clock);
    return finish();
  }
  std::string finish() {
    bridge->clear();
    return run_to_end(*bridge, *run, "run_done");
  }

  fs::path folder() const { return run->folder().value_or(fs::path()); }
  Json session() const { return load_json_file(folder() / "session.json").value; }
  std::vector<CsvRow> log_rows() const { return read_csv(folder() / "capture_log.csv"); }
  // The log's rows as column -> text, header left out.
  std::vector<std::map<std::string, std::string>> log_records() const {
    const std::vector<CsvRow> rows = log_rows();
    std::vector<std::map<std::string, std::string>> out;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      std::map<std::string, std::string> m;
      for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) m[rows[0][c]] = rows[r][c];
      out.push_back(m);
    }
    return out;
  }
  std::vector<BridgeCall> progress_calls(const std::string& phase) const {
    std::vector<BridgeCall> out;
    for (const BridgeCall& c : bridge->calls("run_progress")) {
      if (c.args[0].value("phase", "") == phase) out.push_back(c);
    }
    return out;
  }
  std::vector<std::string> progress_texts(const std::string& phase) const {
    std::vector<std::string> out;
    for (const BridgeCall& c : progress_calls(phase)) out.push_back(c.args[0].value("text", ""));
    return out;
  }
  std::size_t job_count(const ScriptedLink& link, const std::string& name) const { return link.job_count(name); }
  std::vector<std::string> job_names(const ScriptedLink& link) const { return link.job_names(); }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::shared_ptr<ScriptedLink> turn = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> tilt = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> slide = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<capture::CameraEngine> engine;
  Json plan;
  TempDir tmp;
  std::shared_ptr<CaptureRun> run;
  void TestBody() override {}

 private:
  ReplyLoop replies_;
};

}  // namespace pivotta::testing

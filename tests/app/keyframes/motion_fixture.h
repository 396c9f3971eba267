#pragma once
// What the motion run's tests share: scripted links for a pan head, a tilt
// head and a slider (each its own unit) and a linked rig (one link serving PAN
// and TILT), on a virtual clock whose every step lets a responder settle the
// jobs the run has submitted, in order per link; a recording hub, a temporary
// output folder, keys made from a short list, and a run state built from them
// whose steps a test may call on its own thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/keyframes/motion_run.h"
#include "app/keyframes/motion_run_state.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_camera.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/reply_loop.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

inline constexpr const char* PAN_SESSION = "02:5A:11:00:0A:01@1700000000.000";
inline constexpr const char* TILT_SESSION = "02:5A:11:00:0A:02@1700000000.000";
inline constexpr const char* SLIDE_SESSION = "02:5A:11:00:0B:01@1700000000.000";
inline constexpr const char* RIG_SESSION = "02:5A:11:00:0C:01@1700000000.000";

// A key at `t` with these values, read on these connections.
inline MotionKey mkey(double t, std::initializer_list<std::pair<std::string, double>> v,
                      std::optional<AxisTexts> sess = std::nullopt) {
  MotionKey k;
  k.t = t;
  for (const auto& [a, x] : v) k.v.set(a, x);
  k.sess = std::move(sess);
  return k;
}

class MotionTest : public ::testing::Test {
 public:
  MotionTest() {
    pan->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0A:01";
      s.session = PAN_SESSION;
    });
    tilt->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0A:02";
      s.session = TILT_SESSION;
    });
    slide->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0B:01";
      s.session = SLIDE_SESSION;
    });
    rig->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0C:01";
      s.session = RIG_SESSION;
      s.rig = true;
    });
    clock->on_advance([this](double) { drive(); });
  }
  ~MotionTest() override {
    clock->on_advance({});
    if (run && run->done()) run->join_for(INFINITY);
  }

  // By default every job answers an empty record.
  Responder respond = [](const std::string&, const std::string&, std::size_t) { return Reply{Json::object()}; };

  // A job settled already (a link serving it) is passed over.
  void drive() { replies_.drive(named_links(), respond); }

  // Forgets what was settled: call after replacing a link.
  void renew() { replies_.renew(); }

  NamedLinks named_links() const {
    return {{"pan", pan.get()}, {"tilt", tilt.get()}, {"slide", slide.get()}, {"rig", rig.get()}};
  }

  // PAN, TILT, SLIDE each on its own unit.
  MotionAxes three_units() const { return {{"PAN", {pan, "pan"}}, {"TILT", {tilt, "tilt"}}, {"SLIDE", {slide, "slide"}}}; }
  // PAN and TILT on a linked rig's head, SLIDE on its own.
  MotionAxes rig_axes() const { return {{"PAN", {rig, "pan"}}, {"TILT", {rig, "tilt"}}, {"SLIDE", {slide, "slide"}}}; }

  std::shared_ptr<MotionRunState> state(const std::string& mode, MotionAxes axes, MotionKeys keys,
                                        std::optional<AxisValues> pose = std::nullopt,
                                        std::optional<AxisValues> approach = std::nullopt,
                                        std::shared_ptr<capture::CameraEngine> camera = nullptr) {
    return std::make_shared<MotionRunState>(bridge, mode, plan, std::move(axes), std::move(keys), std::move(camera),
                                            std::move(pose), std::move(approach), clock);
  }

  // Runs a whole run on its thread to its end and returns its done text.
  std::string play(const std::string& mode, MotionAxes axes, MotionKeys keys,
                   std::optional<AxisValues> pose = std::nullopt, std::shared_ptr<capture::CameraEngine> camera = nullptr,
                   const std::function<void(MotionRun&)>& before = {}) {
    run = std::make_shared<MotionRun>(bridge, mode, plan, std::move(axes), std::move(keys), std::move(camera),
                                      std::move(pose), std::nullopt, clock);
    bridge->clear();
    if (before) before(*run);
    return run_to_end(*bridge, *run, "motion_done");
  }

  // The names of the jobs submitted to a link, in order.
  static std::vector<std::string> job_names(const ScriptedLink& link) { return link.job_names(); }
  std::vector<Json> progress() const {
    std::vector<Json> out;
    for (const BridgeCall& c : bridge->calls("motion_progress")) out.push_back(c.args[0]);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Json& p : progress()) {
      if (p.contains("text")) out.push_back(p.at("text").get<std::string>());
    }
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::shared_ptr<ScriptedLink> pan = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> tilt = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> slide = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> rig = std::make_shared<ScriptedLink>(clock);
  Json plan = Json::object();
  TempDir tmp;
  std::shared_ptr<MotionRun> run;

 private:
  ReplyLoop replies_{{.skip_settled = true}};
};

}  // namespace pivotta::testing

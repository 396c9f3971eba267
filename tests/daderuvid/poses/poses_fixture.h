#pragma once
// A stored-pose group over a fake session on a virtual clock, with a focus gate
// that records the command names it is asked about.

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/api/poses.h"
#include "daderuvid/logging.h"
#include "tests/support/fake_pose_session.h"
#include "tests/support/virtual_clock.h"

namespace posetest {

using namespace daderuvid;
using daderuvid::testing::FakePoseSession;
using daderuvid::testing::VirtualClock;

struct Rig {
  explicit Rig(DeviceFamily family, PoseKind kind = PoseKind::KEYPOSE, PoseControllerOptions options = {})
      : session(std::make_shared<FakePoseSession>(family)) {
    options.time = clock.timebase();
    if (!options.focus_gate) options.focus_gate = [this](std::string_view command) { gated.emplace_back(command); };
    poses = std::make_unique<PoseController>(session, kind, std::move(options));
  }

  VirtualClock clock;
  std::shared_ptr<FakePoseSession> session;
  std::vector<std::string> gated;
  std::unique_ptr<PoseController> poses;
};

// Runs the call and returns the public error it raised, failing when it raised none.
template <class E, class Call>
E raised(Call&& call) {
  try {
    call();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "no error of the expected kind";
  return E("none", "none");
}

// Collects log lines while alive.
struct LogLines {
  LogLines() {
    DaderuvidLog::set_minimum_level(DaderuvidLogLevel::TRACE);
    DaderuvidLog::set_sink([this](DaderuvidLogLevel level, const std::string& text) {
      lines.push_back(std::string(level_name(level)) + ": " + text);
    });
  }
  ~LogLines() { DaderuvidLog::reset(); }
  std::vector<std::string> lines;
};

}  // namespace posetest

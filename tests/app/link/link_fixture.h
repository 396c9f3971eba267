#pragma once
// Unit links for the link-state tests: a link over the stepped simulator's
// backend (its thread is not started; a test plays the link's thread where it
// needs one), reporting to a recording hub, on the simulator's virtual clock.
// `connected` stores the axes a connection maps, as the link's thread does.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/abort.h"
#include "app/link/unit_link.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::testing {

inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

inline Json rec(const char* text) {
  return Json::parse(text);
}

// A job that answers 1 and does nothing else.
inline Json answer_one(ILink&, UnitDevice&) {
  return Json(1);
}

// The Abort a settled future failed with; none when it holds a result.
inline std::optional<Abort> abort_of(const JobFuture& future) {
  try {
    future.get();
  } catch (const Abort& e) {
    return e;
  }
  return std::nullopt;
}

inline ScanRow pan_row() {
  ScanRow row;
  row.name = "ZudaREZ V2";
  row.mac = PAN_MAC;
  row.id = "00:A1";
  row.role = "pan";
  return row;
}

// The axes a connection maps: a lone head, a rig with tilt, a slider.
inline const std::map<std::string, std::string> HEAD_AXES{{"pan", "HEAD"}};
inline const std::map<std::string, std::string> RIG_AXES{
    {"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}};

class LinkFixture : public ::testing::Test {
 protected:
  std::shared_ptr<UnitLink> make_link(ScanRow row = pan_row(), std::string display = "Pan ZudaREZ") {
    // The simulator's fixture owns its backend; the link borrows it.
    std::shared_ptr<UnitBackend> backend(std::shared_ptr<void>(), &sim.backend());
    return std::make_shared<UnitLink>(backend, std::move(row), bridge, std::move(display), sim.clock());
  }
  std::shared_ptr<UnitLink> connected(const std::map<std::string, std::string>& axes = RIG_AXES) {
    auto link = make_link();
    link->set_connected(Json::object(), axes, axes.size() > 1, axes.contains("tilt") && axes.size() > 1);
    return link;
  }

  SimStepped sim;
  RecordingBridge bridge;
};

}  // namespace pivotta::testing

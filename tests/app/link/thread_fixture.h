#pragma once
// The link's thread under test: a UnitLink over a ScriptedBackend on a
// VirtualClock, reporting to a recording hub, and a ScriptedUnitDevice for the
// connect to hand out. A test either runs the whole thread body on the test
// thread (run() returns once the link has ended) or plays single passes of
// the loop (loop_pass) after marking the link connected.

// The scripted device first: Qt's slots and emit macros, which the hub's
// header brings in, would rename its members.
#include "tests/support/app/scripted_unit_device.h"
#include "tests/support/app/scripted_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/errors.h"
#include "app/link/unit_link.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::testing {

inline ScanRow row_named(std::string name, std::string mac = "D2:4F:86:3A:C1:5B") {
  ScanRow row;
  row.name = std::move(name);
  row.mac = std::move(mac);
  row.id = row.mac.size() >= 5 ? row.mac.substr(row.mac.size() - 5) : "?";
  return row;
}

class ThreadFixture : public ::testing::Test {
 protected:
  ThreadFixture() {
    dev = std::make_shared<ScriptedUnitDevice>(clock);
    backend = std::make_shared<ScriptedBackend>();
  }

  std::shared_ptr<UnitLink> make(ScanRow row = row_named("ZudaREZ V2"), std::string display = "Pan ZudaREZ") {
    link = std::make_shared<UnitLink>(backend, std::move(row), bridge, std::move(display), clock);
    return link;
  }
  // A link marked connected with these axes, for tests that play passes.
  std::shared_ptr<UnitLink> connected(const std::map<std::string, std::string>& axes) {
    make();
    link->set_connected(Json::object(), axes, axes.size() > 1, axes.contains("tilt") && axes.size() > 1);
    return link;
  }
  // The hub's calls, without the status reports and log lines.
  std::vector<std::string> hub_signals() const {
    std::vector<std::string> out;
    for (const auto& call : bridge.calls()) {
      if (call.signal != "status" && call.signal != "log") out.push_back(call.signal);
    }
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& call : bridge.calls("log")) out.push_back(call.args[0].get<std::string>());
    return out;
  }
  std::vector<Json> reports() const {
    std::vector<Json> out;
    for (const auto& call : bridge.calls("status")) out.push_back(call.args[1]);
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(1000.0, 1.7e9);
  RecordingBridge bridge;
  std::shared_ptr<ScriptedUnitDevice> dev;
  std::shared_ptr<ScriptedBackend> backend;
  std::shared_ptr<UnitLink> link;
};

}  // namespace pivotta::testing

#pragma once
// A mover on a virtual clock, a fake link and a scripted unit, for the drive
// and go_to tests.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/motion/mover.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_mover_link.h"
#include "tests/support/app/scripted_unit_device.h"

namespace pivotta {

class MoverTest : public ::testing::Test {
 protected:
  Mover make(const std::string& sdk = "pan", std::optional<Limits> limits = std::nullopt,
             const Json& profile = Json()) {
    return Mover(link, dev, sdk, label_of(sdk), std::make_shared<Model>(sdk, profile), clock, limits);
  }

  static std::string label_of(const std::string& sdk) {
    std::string label = sdk;
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return label;
  }

  // A reading of the pan axis that stands since `wall` seconds.
  static daderuvid::DeviceStatus pan_at(double wall, std::optional<double> pan) {
    daderuvid::DeviceStatus status;
    status.at = wall;
    status.pose.pan_deg = pan;
    return status;
  }

  // Calls `action` once, the first time the clock reaches `t`.
  void at_time(double t, std::function<void()> action) {
    auto done = std::make_shared<bool>(false);
    clock->on_advance([t, done, action = std::move(action)](double now) {
      if (!*done && now >= t) {
        *done = true;
        action();
      }
    });
  }

  // The settle arguments of every stop, in order.
  std::vector<double> stops() const {
    std::vector<double> out;
    for (const auto& call : dev.calls("stop")) out.push_back(call.args[0].get<double>());
    return out;
  }

  std::shared_ptr<testing::VirtualClock> clock = std::make_shared<testing::VirtualClock>();
  testing::FakeMoverLink link;
  testing::ScriptedUnitDevice dev{clock};
};

}  // namespace pivotta

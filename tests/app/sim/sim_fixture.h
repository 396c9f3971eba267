#pragma once
// The simulator's tests drive it stepped on a virtual clock: every advance of
// the clock (a sleep of the simulator's own calls, or the test's advance)
// steps the connected units through the clock's advance hook, so a test on one
// thread is deterministic. Units are opened through the backend as the
// application opens them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/sim/sim_device.h"
#include "app/sim/sim_world.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta::testing {

inline const std::string PAN_MAC{SimWorld::PAN_HEAD};
inline const std::string TILT_MAC{SimWorld::TILT_HEAD};
inline const std::string SLIDER_MAC{SimWorld::SLIDER};

class SimStepped {
 public:
  explicit SimStepped(SimOptions options = {}) : clock_(std::make_shared<VirtualClock>(1000.0, 1.7e9)) {
    options.clock = clock_;
    options.drive = SimDrive::Stepped;
    if (!options.seed) options.seed = 7;
    backend_ = std::make_shared<SimBackend>(std::move(options));
    clock_->on_advance([weak = std::weak_ptr<SimBackend>(backend_)](double now) {
      if (const auto backend = weak.lock()) backend->step_to(now);
    });
  }
  ~SimStepped() { clock_->on_advance({}); }
  SimStepped(const SimStepped&) = delete;
  SimStepped& operator=(const SimStepped&) = delete;

  std::shared_ptr<SimDevice> connect(const std::string& mac, std::vector<std::string> modules = {}) {
    ConnectRequest request;
    request.mac = mac;
    if (!modules.empty()) request.with_modules = std::move(modules);
    return std::dynamic_pointer_cast<SimDevice>(backend_->connect(request));
  }
  std::shared_ptr<SimDevice> rig() { return connect(PAN_MAC, {TILT_MAC, SLIDER_MAC}); }

  // Lets `seconds` pass.
  void run(double seconds) const { clock_->advance(seconds); }
  double now() const { return clock_->now(); }

  SimBackend& backend() const { return *backend_; }
  SimFaults& faults() const { return backend_->faults(); }
  // Qualified: the scripted unit device of tests/support names a SimAxis of its own here.
  pivotta::SimAxis& axis(const std::string& mac) const { return *backend_->world().find(mac)->axis; }
  // Puts a unit's axis at rest at `pos`.
  void place(const std::string& mac, double pos) const { axis(mac).place(pos, now()); }
  const std::shared_ptr<VirtualClock>& clock() const { return clock_; }

 private:
  std::shared_ptr<VirtualClock> clock_;
  std::shared_ptr<SimBackend> backend_;
};

}  // namespace pivotta::testing

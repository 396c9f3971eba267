// RealBackend: the UnitBackend of the device library, for units in Bluetooth
// range. Its scan opens a radio of its own for each scan (apart from the radios
// of connected units), listens for the full length and lists every unit of
// every rig (rows_of_rigs); when that road fails it falls back to the library's
// public discovery, one row per rig (rows_of_seen), and only a failure there
// too is raised. Its connect opens one unit or a rig's head with its modules
// through the library and wraps the Device in a RealUnitDevice.
//
// The radio comes from the options' factory, so tests hand in the library's
// scripted radio; without one the library's desktop radio is used.
//
// Threads: scan on the scan worker, connect on a link's thread; several at once.
// Time: the options' clock, through the library's time base.
#pragma once

#include <functional>
#include <memory>

#include "app/core/clock.h"
#include "app/core/unit_device.h"
#include "daderuvid/transport/base.h"

namespace pivotta {

using RadioFactory = std::function<std::shared_ptr<daderuvid::Transport>()>;

struct RealBackendOptions {
  ClockRef clock = nullptr;       // none: the real clock
  RadioFactory make_radio = {};   // none: the library's desktop radio, and discovery's own
};

class RealBackend final : public UnitBackend {
 public:
  explicit RealBackend(RealBackendOptions options = {});

  bool simulated() const override { return false; }
  // The units in range after `seconds` of listening (a positive number).
  ScanRows scan(double seconds) override;
  // The library's connect with the request's unit, modules, time-out, stop and
  // a session whose status polling runs at the request's interval.
  std::shared_ptr<UnitDevice> connect(const ConnectRequest& request) override;

 private:
  std::shared_ptr<daderuvid::Transport> radio() const;

  RealBackendOptions options_;
};

}  // namespace pivotta

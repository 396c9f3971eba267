/*
 * Carries scan and connect requests over to the device library. A scan first uses a radio it opens
 * and disposes of itself, and any exception on that road leads to a second attempt through
 * discover. A connect translates the request into library options and wraps the resulting device.
 * Both take their clock and radio factory from options_, which is filled in by the constructor.
 */
#include "app/link/real_backend.h"

#include <utility>

#include "app/core/helpers.h"
#include "app/core/real_unit_device.h"
#include "app/link/link_rules.h"
#include "app/link/unit_scan.h"
#include "daderuvid/api/connect_steps.h"

namespace pivotta {

RealBackend::RealBackend(RealBackendOptions options) : options_(std::move(options)) {
  // scan and connect use the clock without testing it, so the gap is filled here.
  if (!options_.clock) options_.clock = real_clock();
}

std::shared_ptr<daderuvid::Transport> RealBackend::radio() const {
  return options_.make_radio ? options_.make_radio() : daderuvid::connecting::radio();
}

ScanRows RealBackend::scan(double seconds) {
  const ClockRef clock = options_.clock;
  try {
    const std::shared_ptr<daderuvid::Transport> radio = this->radio();
    std::vector<daderuvid::Rig> rigs;
    try {
      // The until callback always answers false, so the scan is not cut short by the first rig
      // found and runs to its timeout.
      rigs = daderuvid::connecting::scan(
          *radio, {.until = [](const std::vector<daderuvid::Rig>&) { return false; },
                   .timeout = seconds,
                   .clock = [clock] { return clock->now(); },
                   .sleep = [clock](double s) { clock->sleep(s); }});
    } catch (...) {
      // The radio is released before the exception travels on to the outer handler, so the
      // fallback does not start while this one is still open.
      try_or([&] { radio->dispose(); });
      throw;
    }
    // The rigs are already held by value, so the radio can go before the rows are built; a failure
    // while building them also leads to the fallback.
    try_or([&] { radio->dispose(); });
    return rows_of_rigs(rigs);
  } catch (...) {
    // Any failure of the main road (no radio, a refused scan, an odd record)
    // drops its rows; the public discovery is asked instead.
  }
  std::shared_ptr<daderuvid::Transport> own;
  // Made outside the try below: if the factory throws, the caller gets that exception and there is
  // no radio to dispose of.
  if (options_.make_radio) own = options_.make_radio();
  try {
    ScanRows rows = rows_of_seen(daderuvid::discover({.seconds = seconds, .transport = own}));
    if (own) try_or([&] { own->dispose(); });
    return rows;
  } catch (...) {
    if (own) try_or([&] { own->dispose(); });
    throw;
  }
}

std::shared_ptr<UnitDevice> RealBackend::connect(const ConnectRequest& request) {
  daderuvid::ConnectOptions options;
  options.mac = request.mac;
  if (request.with_modules) options.with_modules = *request.with_modules;
  options.timeout = request.timeout;
  options.config = session_config(request);
  options.stop = request.stop;
  daderuvid::connecting::ConnectHooks hooks{.clock = options_.clock->timebase(), .make_radio = options_.make_radio};
  std::shared_ptr<daderuvid::Device> device =
      daderuvid::connecting::connect_with(options, std::source_location::current(), hooks);
  return std::make_shared<RealUnitDevice>(std::move(device));
}

}  // namespace pivotta

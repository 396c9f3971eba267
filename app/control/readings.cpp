/*
 * Finds a device axis's continuous position in a status report and turns it into the reading
 * shown. upos supplies the raw value, zero_state tells whether a zero point still counts, and
 * axis_view must be given only a live one, since it does not check.
 */
#include "app/control/readings.h"

#include <cmath>

#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

std::optional<double> number_in(const std::vector<std::pair<std::string, std::optional<double>>>& group,
                                 const std::string& sdk) {
  const std::optional<double>* v = entry_of(group, sdk);
  // A reading that is not finite is no reading.
  if (v == nullptr || !*v || !std::isfinite(**v)) return std::nullopt;
  return *v;
}

}  // namespace

std::optional<double> upos(const StatusReport& status, const std::string& sdk) {
  if (const auto u = number_in(status.upos, sdk)) return u;
  return number_in(status.pos, sdk);
}

ZeroState zero_state(const ZeroPoint& zero, const std::optional<AxisPlace>& place,
                     const std::optional<std::string>& epoch) {
  // Tested first, so an axis out of use keeps its zero point whatever the link.
  if (!place) return ZeroState::dormant;
  if (place->mac != zero.mac || place->sdk != zero.sdk) return ZeroState::dead;
  if (!epoch || *epoch != zero.epoch) return ZeroState::dead;
  return ZeroState::live;
}

std::optional<double> axis_view(const std::string& logical, std::optional<double> raw, std::optional<double> zero,
                                const Json& tilt_ref) {
  if (!raw) return std::nullopt;
  if (logical == "TILT") {
    if (tilt_ref.is_object() && tilt_ref_ok(tilt_ref)) return pitch_of(tilt_ref, *raw);
    return raw;
  }
  // A zeroed axis is not folded: raw 725 with zero 5 reads 720; without a zero, PAN at -30 reads
  // 330.
  if (zero) return *raw - *zero;
  if (logical == "PAN" || logical == "TURN") return daderuvid::pyfmt::mod(*raw, 360.0);
  return raw;
}

std::string zero_line(const std::string& logical) {
  return logical + " reads 0 here now (the readout only; stored positions and keys are unchanged).";
}

}  // namespace pivotta

#include "app/control/readings.h"

#include <cmath>

#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

std::optional<double> number_in(const Json& status, const char* group, const std::string& sdk) {
  if (!status.is_object()) return std::nullopt;
  const auto g = status.find(group);
  if (g == status.end() || !g->is_object()) return std::nullopt;
  const auto v = g->find(sdk);
  if (v == g->end() || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  // A reading that is not finite is no reading.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

std::optional<double> upos(const Json& status, const std::string& sdk) {
  if (const auto u = number_in(status, "upos", sdk)) return u;
  return number_in(status, "pos", sdk);
}

ZeroState zero_state(const ZeroPoint& zero, const std::optional<AxisPlace>& place,
                     const std::optional<std::string>& epoch) {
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
  if (zero) return *raw - *zero;
  if (logical == "PAN" || logical == "TURN") return daderuvid::pyfmt::mod(*raw, 360.0);
  return raw;
}

std::string zero_line(const std::string& logical) {
  return logical + " reads 0 here now (the readout only; stored positions and keys are unchanged).";
}

}  // namespace pivotta

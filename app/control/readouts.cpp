/*
 * Builds the texts, widths and colours of the position readouts and the status strip from plain
 * values. readout_text starts from fmt_pos and rewrites or extends that text by axis;
 * strip_label_style takes its battery colours from battery_colour. Nothing is kept between calls,
 * so the blink phase and the last battery reading come from the caller.
 */
#include "app/control/readouts.h"

#include <algorithm>
#include <cmath>

#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/units/link_events.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

int decimals(const std::string& logical) { return logical == "SLIDE" ? 3 : 2; }

}  // namespace

std::string fmt_pos(std::optional<double> value, const std::string& logical) {
  if (!value) return "--";
  return pyfmt::fixed(*value, decimals(logical));
}

ReadoutText readout_text(const std::string& logical, std::optional<double> p, std::optional<double> wound,
                         std::optional<double> zero, const Json& ref, std::optional<double> upos) {
  ReadoutText out{fmt_pos(p, logical), std::nullopt};
  // Measured on the unwrapped reading so that turns count: upos 370 with zero 10 gives 360 and not
  // 0.
  if (zero && p) out.text = pyfmt::fixed_signed(upos.value_or(*p) - *zero, decimals(logical));
  if ((logical == "PAN" || logical == "TURN") && p) {
    const double w = wound && std::isfinite(*wound) ? *wound : 0.0;
    // Whole turns are rounded, halves to even: 200 degrees gives 1 turn, 180 gives 0, 540 gives 2.
    const std::int64_t turns = pyfmt::round_int(w / 360.0);
    if (!zero) out.text = pyfmt::fixed(pyfmt::mod(*p, 360.0), 2);
    if (turns != 0) {
      out.text += "   " + std::string(turns > 0 ? "+" : "") + std::to_string(turns) + " TURN" +
                  (std::llabs(turns) > 1 ? "S" : "");
    }
    // The sign is dropped and exactly 180 is not yet far; a wind-up of -200 is.
    out.wound_far = std::fabs(w) > 180.0;
  }
  if (logical == "TILT" && p && ref.is_object() && !ref.empty() && tilt_ref_ok(ref)) {
    out.text += "   PITCH " + pyfmt::fixed_signed(pitch_of(ref, *p), 1);
  }
  return out;
}

int strip_label_width(std::size_t n) {
  // At least 1, or the division below would fail with no units.
  const int count = static_cast<int>(std::max<std::size_t>(n, 1));
  // Clamped to 120 and 240: two units give 315 and so 240, four give 135, five give 99 and so 120.
  return std::max(120, std::min(240, 720 / count - 45));
}

std::string strip_state_text(bool simulate, std::size_t shown, bool any_link) {
  std::string text = simulate ? "SIMULATED  -  " : "";
  if (shown > 0) return text + std::to_string(shown) + " CONNECTED";
  return text + (any_link ? "CONNECTING..." : "NOT CONNECTED");
}

std::vector<std::string> strip_units(const ByKey<Json>& link_info, const ByKey<RigMembers>& rigs) {
  std::vector<std::string> out;
  const auto add = [&out](const std::string& mac) {
    // The first sighting fixes the place, so a rig member that is linked itself is not listed
    // twice.
    if (std::find(out.begin(), out.end(), mac) == out.end()) out.push_back(mac);
  };
  for (const auto& [mac, info] : link_info) {
    add(mac);
    if (const auto rig = rigs.find(mac); rig != rigs.end()) {
      for (const std::string& m : rig_member_list(rig->second)) add(m);
    }
  }
  return out;
}

std::string battery_colour(std::optional<double> pct) {
  if (!pct) return std::string(C_TEXT_DIM);
  if (*pct > 50.0) return std::string(C_GREEN);
  if (*pct >= 20.0) return std::string(C_WARN);
  return std::string(C_RED);
}

std::string percent_text(std::optional<double> pct) {
  if (!pct || !std::isfinite(*pct)) return "";
  return "  " + std::to_string(pyfmt::round_int(*pct)) + "%";
}

bool busy_moving(const std::string& busy) { return busy == "pose" || busy == "tune" || busy.starts_with("move"); }

std::string battery_note(std::optional<std::pair<double, std::string>> last) {
  std::string note =
      "\nBattery: not reported -- the pan head passes on no level for this unit right now; check it on the unit "
      "itself.";
  if (last && std::isfinite(last->first)) {
    note += " Last reading: " + std::to_string(pyfmt::round_int(last->first)) + " % at " + last->second + ".";
  }
  return note;
}

std::string strip_label_style(std::optional<double> pct, bool moving, bool blink_on) {
  // A charge of 50 or less outranks the moving colour; below 10 the label turns muted whenever
  // blink_on is false.
  if (pct && *pct <= 50.0) {
    std::string colour = battery_colour(pct);
    if (*pct < 10.0 && !blink_on) colour = std::string(C_TEXT_MUTED);
    return "color:" + colour + ";";
  }
  return moving ? "color:" + std::string(C_TEAL_LT) + ";" : "";
}

}  // namespace pivotta

/*
 * Turns one axis's tuning record into report lines for a reader without technical knowledge. Two
 * readers, number() and pairs(), take each figure from the record and give nothing for a wrong
 * shape, so describe_tuning() can test plain values and leave out a line whose figures are not all
 * there. The lines are independent of each other and come in a fixed order between a heading and
 * an empty line.
 */
#include "app/tuning/tuning_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "app/core/constants.h"
#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// A number under `key`, or none when the key is missing or holds anything else.
std::optional<double> number(const Json& r, const char* key) {
  if (!r.is_object()) return std::nullopt;
  auto it = r.find(key);
  if (it == r.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The (first, second) number pairs of a list under `key`; entries of any other
// shape are skipped, and anything but a list gives none.
std::vector<std::pair<double, double>> pairs(const Json& r, const char* key) {
  std::vector<std::pair<double, double>> out;
  if (!r.is_object()) return out;
  auto it = r.find(key);
  if (it == r.end() || !it->is_array()) return out;
  for (const Json& p : *it) {
    // One bad entry costs only itself; the good ones keep their stored order, which the speed line
    // relies on.
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) continue;
    double a = p[0].get<double>();
    double b = p[1].get<double>();
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    out.emplace_back(a, b);
  }
  return out;
}

// The words for the + and the - direction: "down"/"up" on a TILT axis whose
// taught reference tells which way is down, else "+" and "-".
std::pair<std::string, std::string> direction_words(const std::string& logical, const Json& ref) {
  std::pair<std::string, std::string> words{"+", "-"};
  if (logical == "TILT" && ref.is_object() && !ref.empty() && tilt_ref_ok(ref)) {
    // A sign of -1 means that moving - lowers the camera, so the words become "up" for + and
    // "down" for -.
    double dn = tilt_down_sign(ref);
    words.first = dn > 0 ? "down" : "up";
    words.second = dn < 0 ? "down" : "up";
  }
  return words;
}

}  // namespace

namespace detail {
std::string tuning_pct(double x) {
  return pyfmt::fixed(x * 100.0, x < 0.01 ? 1 : 0) + "%";
}
}  // namespace detail

std::vector<std::string> describe_tuning(const std::string& display, const std::string& logical,
                                         const Json& record, const Json& tilt_ref) {
  const std::string u(axis_unit(logical));
  // side is the direction of travel, +1 or -1. An error of -0.12 while moving - gives a positive
  // product and reads "past"; the same error while moving + reads "short".
  auto say = [&](double v, double side) -> std::string {
    if (v == 0.0) return "none";
    return pyfmt::fixed(std::abs(v), 2) + u + " " + (v * side > 0 ? "past" : "short");
  };
  // Gives the span of the pairs' second values and ignores the first. The list must not be empty,
  // since front() is read at once; both uses below test that beforehand.
  auto rng = [&](const std::vector<std::pair<double, double>>& pts) -> std::string {
    double lo = pts.front().second;
    double hi = lo;
    for (const auto& p : pts) {
      lo = std::min(lo, p.second);
      hi = std::max(hi, p.second);
    }
    return pyfmt::fixed(lo, 2) + "-" + pyfmt::fixed(hi, 2) + u;
  };

  std::vector<std::string> lines;
  lines.push_back(logical + "  --  " + display);

  const auto err_max = number(record, "err_max");
  const auto err_mean = number(record, "err_mean");
  const auto step_s = number(record, "step_s");
  const auto step = number(record, "step");
  // All four figures go into one sentence, so a single missing one drops the whole line.
  if (err_max && err_mean && step_s && step) {
    lines.push_back("  Lands on a position within +/-" + pyfmt::fixed(*err_max, 2) + u + " (typically " +
                    pyfmt::fixed(*err_mean, 2) + u + "), about " + pyfmt::fixed(*step_s, 0) +
                    " s per precise move of " + pyfmt::repr(*step) + u + ".");
  }

  const auto bias_pos = number(record, "bias_pos");
  const auto bias_neg = number(record, "bias_neg");
  const auto raw = number(record, "err_raw_max");
  // Two zero biases mean there is nothing to allow for, so the line is left out. With only one at
  // zero it stays, and that side reads "none".
  if (bias_pos && bias_neg && raw && (*bias_pos != 0.0 || *bias_neg != 0.0)) {
    auto [plus, minus] = direction_words(logical, tilt_ref);
    lines.push_back("  Steady landing error learned, moving " + plus + " / " + minus + ": " + say(*bias_pos, 1.0) +
                    " / " + say(*bias_neg, -1.0) + "; every precise move now allows for it" +
                    " (before that, the test moves landed within +/-" + pyfmt::fixed(*raw, 2) + u + ").");
  }

  const auto rates = pairs(record, "rates");
  if (!rates.empty()) {
    // The first and last pairs are taken as the slow and the fast end without sorting, so the
    // wording holds only for rates stored from slow to fast.
    const auto& lo = rates.front();
    const auto& hi = rates.back();
    lines.push_back("  Speed: " + pyfmt::fixed(lo.second, 2) + u + "/s at " + detail::tuning_pct(lo.first) +
                    " up to " + pyfmt::fixed(hi.second, 2) + u + "/s at " + detail::tuning_pct(hi.first) +
                    " joystick.");
  }

  if (const auto latency = number(record, "latency")) {
    lines.push_back("  Starts moving about " + pyfmt::fixed(*latency, 1) + " s after a command.");
  }

  const auto coasts_pos = pairs(record, "coasts_pos");
  const auto coasts_neg = pairs(record, "coasts_neg");
  const auto coasts = pairs(record, "coasts");
  // The split by direction needs both lists. With only one of them filled, the report falls back
  // to the combined "coasts", or says nothing if that is empty too.
  if (!coasts_pos.empty() && !coasts_neg.empty()) {
    auto [plus, minus] = direction_words(logical, tilt_ref);
    lines.push_back("  Carries on after a stop: moving " + plus + " " + rng(coasts_pos) + ", moving " + minus + " " +
                    rng(coasts_neg) + " (now allowed for on every move).");
  } else if (!coasts.empty()) {
    lines.push_back("  Carries on " + rng(coasts) + " after a stop (now allowed for on every move).");
  }

  // "ends" is a single pair, not a list of pairs, so it is wrapped in a one-entry list to get the
  // same shape check: [1.5, 80] becomes [[1.5, 80]] and yields one pair. A missing key becomes
  // null, which pairs() skips. The contains() test must come before the read, as the const record
  // cannot gain the key.
  const auto ends = pairs(Json{{"ends", Json::array({record.is_object() && record.contains("ends")
                                                          ? record["ends"]
                                                          : Json()})}},
                          "ends");
  if (!ends.empty()) {
    // The unit is written out as cm here rather than taken from the logical axis.
    lines.push_back("  Travel " + pyfmt::fixed(ends.front().first, 2) + " to " + pyfmt::fixed(ends.front().second, 2) +
                    " cm; moves now stop " + pyfmt::repr(END_MARGIN) + " cm short of each end.");
  }

  if (logical == "TURN" && err_max) {
    lines.push_back(
        "  For photogrammetry use Precise; Fast suits spin animations (the real angle of every photo is "
        "recorded either way).");
  }
  // Keeps this report apart from whatever is appended next; a record with no usable figure still
  // gives the heading and this line.
  lines.emplace_back();
  return lines;
}

}  // namespace pivotta

/*
 * Turns one axis's stored tuning record into figures for motion: the rate at a speed, the speed
 * for a rate, and how far the axis carries on after a stop. The record is first checked for
 * impossible values, and one such value sets the whole record aside; figures that merely cannot be
 * read fall back one by one. Without tuned points the nominal top speed of the axis stands in.
 * Learned corrections lie on top of the tuned carry-on in one table per side, replaced as a whole
 * while the tuned figures stay as they were read.
 */
#include "app/motion/axis_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr double NOMINAL_COAST_S = 0.8;  // carry-on of an untuned axis: this much travel
constexpr double BELOW_FIRST_MIN = 0.5;  // carry-on below the first tuned speed: at least this share
constexpr double ABOVE_LAST_MAX = 2.0;   // above the last: at most this multiple
constexpr double LEARNED_FLOOR = 0.5;    // learned run-on never takes a carry-on below this share
constexpr double RUN_ON_MAX = 3.0;
// Thirty halvings of the range 0 to 1 leave an interval of about 1e-9.
constexpr int SPEED_HALVINGS = 30;
constexpr double SPEED_FLOOR = 1e-06;  // learned speeds are compared in ratio from here
constexpr double RATE_MIN = 0.001;      // the smallest rate a tuning writes (3 decimals)
constexpr double RATE_TOP_FACTOR = 100.0;  // no axis runs this many times its nominal top speed

// A finite JSON number; booleans are not numbers.
std::optional<double> strict_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double x = value.get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// A value read as a real: a finite number, or a text that reads whole as one
// (surrounding blanks and a leading "+" allowed).
std::optional<double> as_real(const Json& value) {
  if (const auto x = strict_number(value)) return x;
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t\r\n");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // from_chars does not accept a leading plus, so it is skipped here. The text "+-5" keeps its
  // plus and is therefore rejected.
  if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  double x = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, x);
  // Stopping before the end means trailing text, so "12abc" is no number rather than 12.
  if (ec != std::errc{} || ptr != end || !std::isfinite(x)) return std::nullopt;
  return x;
}

// Missing, null, an empty text, list or object, or a number (or numeric text)
// equal to zero: the record leaves the figure at its default.
bool is_empty(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string() || value.is_array() || value.is_object()) {
    if (value.empty()) return true;
  }
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return true;
  // A boolean is neither empty nor a number, so false is reported as unreadable instead of quietly
  // taking the default.
  if (value.is_boolean()) return false;
  const auto x = as_real(value);
  return x && *x == 0.0;
}

// Returns a reference into the record, or to one shared null when the key is missing. The record
// must outlive the reference.
const Json& field(const Json& record, const char* key) {
  static const Json null_value;
  const auto it = record.find(key);
  return it == record.end() ? null_value : *it;
}

// A figure of the record: `fallback` when it is empty, the number otherwise;
// an unreadable one takes `fallback` and is named in `problems`.
double figure(const Json& record, const char* key, double fallback, std::vector<std::string>& problems) {
  const Json& value = field(record, key);
  if (is_empty(value)) return fallback;
  if (const auto x = as_real(value)) return *x;
  problems.emplace_back(key);
  return fallback;
}

// The record's rates; none when an entry is not a pair of numbers.
std::optional<SpeedPoints> read_rates(const Json& value) {
  SpeedPoints out;
  if (is_empty(value)) return out;
  if (!value.is_array()) return std::nullopt;
  for (const Json& entry : value) {
    if (!entry.is_array() || entry.size() != 2) return std::nullopt;
    if (is_empty(entry[0]) || is_empty(entry[1])) continue;
    const auto speed = as_real(entry[0]);
    const auto rate = as_real(entry[1]);
    if (!speed || !rate) return std::nullopt;
    out.emplace_back(*speed, *rate);
  }
  // rate() takes the first and last points as the lowest and highest speed and walks neighbouring
  // pairs, so it depends on this order.
  std::sort(out.begin(), out.end());
  return out;
}

// One unreadable entry rejects the list. The number of entries is not checked here; those who use
// the ends test for two.
std::optional<std::vector<double>> read_ends(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<double> out;
  for (const Json& entry : value) {
    const auto x = as_real(entry);
    if (!x) return std::nullopt;
    out.push_back(*x);
  }
  return out;
}

// The distance between a tuning's landing tests, the most its landings can miss by.
double landing_step(std::string_view sdk) {
  if (sdk == "slide") return 1.0;
  return sdk == "tilt" ? 5.0 : 10.0;
}

std::string text_of(double x) { return daderuvid::pyfmt::repr(x); }

}  // namespace

// Returns the first reason to distrust the whole record, or none. Entries that cannot be read are
// passed over, because the constructor deals with those by falling back to defaults.
std::optional<std::string> tuning_set_aside(std::string_view sdk, const Json& record) {
  const AxisSpec& spec = sdk_axis(sdk);
  if (!record.is_object()) return std::nullopt;
  if (const Json& rates = field(record, "rates"); rates.is_array()) {
    for (const Json& entry : rates) {
      if (!entry.is_array() || entry.size() != 2) continue;
      const auto speed = as_real(entry[0]);
      const auto rate = as_real(entry[1]);
      if (!speed || !rate || *speed == 0.0 || *rate == 0.0) continue;
      const std::string point = "the rate " + text_of(*rate) + " at speed " + text_of(*speed);
      if (*rate < 0.0) return point + " is below zero";
      if (*rate < RATE_MIN) return point + " is smaller than any a tuning measures";
      // The limit scales with the speed of the point: with a nominal top rate of 20, a point at
      // speed 0.5 may show at most 100 * 20 * 0.5 = 1000.
      if (*rate > RATE_TOP_FACTOR * spec.rps * std::fabs(*speed)) {
        return point + " is more than " + text_of(RATE_TOP_FACTOR) + " times the axis's top speed";
      }
    }
  }
  const double step = landing_step(sdk);
  for (const char* key : {"bias", "bias_pos", "bias_neg"}) {
    const Json& value = field(record, key);
    // Each key is read as the constructor reads it: the shared bias may be numeric text, the two
    // sided ones must be real numbers.
    const auto x = std::string_view(key) == "bias" ? as_real(value) : strict_number(value);
    // A slide with a bias of 1.5 is set aside, since its step is 1; a tilt axis with the same
    // figure passes, since its step is 5.
    if (x && std::fabs(*x) > step) {
      const std::string unit = spec.unit == "cm" ? " cm" : std::string(spec.unit);
      return "its " + std::string(key) + " " + text_of(*x) + " is more than the " + text_of(step) + unit +
             " between a tuning's landing tests";
    }
  }
  if (const auto ends = read_ends(field(record, "ends")); ends && ends->size() == 2) {
    const std::string pair = "its ends " + text_of((*ends)[0]) + " and " + text_of((*ends)[1]);
    if (!((*ends)[0] < (*ends)[1])) return pair + " are out of order";
    // The safe travel lies END_MARGIN inside each end: none would refuse every move.
    if (!((*ends)[0] + END_MARGIN < (*ends)[1] - END_MARGIN)) return pair + " leave no travel between them";
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- free functions

SpeedPoints monotone(const SpeedPoints& pairs) {
  SpeedPoints sorted;
  for (const auto& [speed, carry] : pairs) {
    if (speed != 0.0) sorted.emplace_back(speed, carry);
  }
  std::sort(sorted.begin(), sorted.end());
  double running = 0.0;
  for (auto& point : sorted) {
    running = std::max(running, point.second);
    point.second = running;
  }
  return sorted;
}

// One malformed or unreadable entry empties the whole table. A zero speed only drops its pair,
// while a zero carry is kept as a figure, unlike a zero rate in read_rates.
SpeedPoints monotone(const Json& pairs) {
  if (!pairs.is_array()) return {};
  SpeedPoints kept;
  for (const Json& entry : pairs) {
    if (!entry.is_array() || entry.size() != 2) return {};
    if (is_empty(entry[0])) continue;
    const auto speed = as_real(entry[0]);
    const auto carry = as_real(entry[1]);
    if (!speed || !carry) return {};
    kept.emplace_back(*speed, *carry);
  }
  return monotone(kept);
}

// The slope of the least-squares line through the samples from skip_s on. Positions 10, 12, 14 at
// times 1, 2, 3 have means 2 and 12, so 4 / 2 gives a rate of 2. Fewer than three samples, or
// samples all at one time, give none.
std::optional<double> fit_rate(const Samples& samples, double skip_s) {
  double sum_t = 0.0;
  double sum_p = 0.0;
  std::size_t n = 0;
  for (const auto& [t, p] : samples) {
    if (t >= skip_s) {
      sum_t += t;
      sum_p += p;
      ++n;
    }
  }
  if (n < 3) return std::nullopt;
  const double mt = sum_t / static_cast<double>(n);
  const double mp = sum_p / static_cast<double>(n);
  double den = 0.0;
  double num = 0.0;
  for (const auto& [t, p] : samples) {
    if (t >= skip_s) {
      den += (t - mt) * (t - mt);
      num += (t - mt) * (p - mp);
    }
  }
  if (den == 0.0) return std::nullopt;
  return num / den;
}

// ---------------------------------------------------------------- construction

Model::Model(std::string_view sdk_name, const Json& profile) : sdk(sdk_name), spec(sdk_axis(sdk_name)) {
  static const Json empty_record = Json::object();
  const std::optional<std::string> set_aside = tuning_set_aside(sdk, profile);
  const Json& record = profile.is_object() && !set_aside ? profile : empty_record;
  std::vector<std::string> problems;

  if (auto read = read_rates(field(record, "rates"))) {
    rates = std::move(*read);
  } else {
    problems.emplace_back("rates");
  }
  coasts = monotone(field(record, "coasts"));
  coasts_side.pos = monotone(field(record, "coasts_pos"));
  coasts_side.neg = monotone(field(record, "coasts_neg"));
  bias = figure(record, "bias", 0.0, problems);
  const auto bias_pos = strict_number(field(record, "bias_pos"));
  const auto bias_neg = strict_number(field(record, "bias_neg"));
  // The sided values count only as a pair. Otherwise the shared bias is mirrored, so 0.3 becomes
  // 0.3 on the positive side and -0.3 on the negative.
  if (bias_pos && bias_neg) {
    bias_side = {*bias_pos, *bias_neg};
  } else {
    bias_side = {bias, -bias};
  }
  ends = read_ends(field(record, "ends"));
  tuned = !rates.empty();
  latency = figure(record, "latency", LATENCY, problems);
  err_max = figure(record, "err_max", 0.0, problems);
  const Json& logical_value = field(record, "logical");
  if (logical_value.is_string()) logical = logical_value.get<std::string>();
  // Both sides start with an empty table rather than a null one, so no correction applies until
  // set_extra puts one in.
  extra.pos.store(std::make_shared<const ExtraTable>());
  extra.neg.store(std::make_shared<const ExtraTable>());

  if (set_aside) {
    problem_ = "the tuning of " + sdk + " is set aside (" + *set_aside +
               "): the axis runs on its nominal figures until it is tuned again";
  } else if (!problems.empty()) {
    std::string names;
    for (const std::string& name : problems) names += (names.empty() ? "" : ", ") + name;
    problem_ = "unreadable tuning figures of " + sdk + " (" + names + "): their defaults are used";
  }
}

// ---------------------------------------------------------------- figures

double Model::rate(double speed) const {
  const double s = std::fabs(speed);
  if (rates.empty()) return spec.rps * s;
  const auto& [s0, r0] = rates.front();
  // Dividing by s0 works because read_rates drops points whose speed is zero.
  if (s <= s0) return r0 * s / s0;
  for (std::size_t i = 0; i + 1 < rates.size(); ++i) {
    const auto& [a, ra] = rates[i];
    const auto& [b, rb] = rates[i + 1];
    // For two points of equal speed the pair before them, or the test against the first point,
    // answers first, so the division does not meet a zero width.
    if (a <= s && s <= b) return ra + (rb - ra) * (s - a) / (b - a);
  }
  const auto& [sn, rn] = rates.back();
  return rn * s / sn;
}

// Inverts rate() by halving, which takes for granted that the rate does not fall as speed rises.
// The result has no sign: an untuned axis with a top rate of 20 gives about 0.25 for a wanted 5 or
// -5. A wish beyond the rate at full speed gives 1.0, and zero or NaN gives 0.
double Model::speed_for(double wanted) const {
  const double r = std::fabs(wanted);
  if (!(r > 0.0)) return 0.0;
  if (rate(1.0) < r) return 1.0;
  double lo = 0.0;
  double hi = 1.0;
  for (int i = 0; i < SPEED_HALVINGS; ++i) {
    const double mid = (lo + hi) / 2.0;
    if (rate(mid) < r) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return (lo + hi) / 2.0;
}

// Carry-on travel at s from one table. With 1 at 0.2 and 4 at 0.8, speed 0.5 gives 2.5 and speed
// 1.0 gives 4 * 1.25 = 5. Speed 0.05 would scale to 0.25 but is held at 0.5. A figure from the
// table is not less than one resolution step.
double Model::coast_on(const SpeedPoints& pts, double s) const {
  if (pts.empty()) return rate(s) * NOMINAL_COAST_S;
  double c = 0.0;
  const auto& [s0, c0] = pts.front();
  const auto& [sn, cn] = pts.back();
  if (s <= s0) {
    c = c0 * (s0 == 0.0 ? 1.0 : std::max(BELOW_FIRST_MIN, s / s0));
  } else if (s >= sn) {
    c = cn * std::min(ABOVE_LAST_MAX, s / sn);
  } else {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const auto& [a, ca] = pts[i];
      const auto& [b, cb] = pts[i + 1];
      if (a <= s && s <= b) {
        c = b > a ? ca + (cb - ca) * (s - a) / (b - a) : cb;
        break;
      }
    }
  }
  return std::max(spec.res, c);
}

double Model::coast(double speed, std::optional<double> side, CoastOptions options) const {
  const double s = std::fabs(speed);
  // With no side given, the longer carry-on of the two directions is the answer.
  if (!side) return std::max(coast(s, 1.0, options), coast(s, -1.0, options));
  const double key = *side >= 0.0 ? 1.0 : -1.0;
  const SpeedPoints& own = coasts_side[key];
  // A side without its own table uses the shared one; when that is empty too, coast_on falls back
  // to the nominal figure.
  const double base = coast_on(own.empty() ? coasts : own, s);
  if (options.tuned) return base;
  const double e = extra_for(s, key);
  // The learned part is a time, turned into travel by the rate. With a base of 4, a rate of 10 and
  // a correction of -0.3 the sum is 1, but half the base holds the result at 2.
  return std::max({spec.res, LEARNED_FLOOR * base, base + rate(s) * e});
}

// The carry-on expressed as time at the current rate: 4 of travel at a rate of 10 is 0.4 s. An
// axis with no rate gives 0 instead of a division by zero, and the cap limits very slow rates.
double Model::run_on(double speed, std::optional<double> side) const {
  const double r = rate(speed);
  if (!(r > 0.0)) return 0.0;
  return std::min(RUN_ON_MAX, coast(speed, side) / r);
}

double Model::extra_for(double speed, double side) const {
  // This reference keeps the table alive while best points into it, even if set_extra replaces it
  // meanwhile.
  const ExtraRef table = extra_table(side);
  if (table->empty()) return 0.0;
  const double s = std::max(std::fabs(speed), SPEED_FLOOR);
  const std::pair<double, double>* best = nullptr;
  double best_gap = 0.0;
  for (const auto& entry : *table) {
    // Nearness is by ratio, not difference: for speed 0.22, an entry at 0.4 (factor 1.8) beats one
    // at 0.1 (factor 2.2). The floor keeps the logarithm away from zero, and a tie keeps the
    // earlier entry.
    const double gap = std::fabs(std::log(std::max(entry.first, SPEED_FLOOR) / s));
    if (!best || gap < best_gap) {
      best = &entry;
      best_gap = gap;
    }
  }
  return best->second;
}

double Model::bias_for(double side) const {
  return bias_side[side];
}

// The travel left after taking END_MARGIN off both ends. Without exactly two ends there are no
// limits, which callers must tell apart from a limit of zero.
std::optional<Limits> Model::soft_limits() const {
  if (!ends || ends->size() != 2) return std::nullopt;
  return Limits{(*ends)[0] + END_MARGIN, (*ends)[1] - END_MARGIN};
}

ExtraRef Model::extra_table(double side) const {
  ExtraRef table = extra[side].load();
  if (!table) {
    static const ExtraRef none = std::make_shared<const ExtraTable>();
    return none;
  }
  return table;
}

// Swaps in a complete new table instead of editing the old one, so a caller still holding the
// previous table goes on reading it unchanged.
void Model::set_extra(double side, ExtraTable table) {
  extra[side].store(std::make_shared<const ExtraTable>(std::move(table)));
}

}  // namespace pivotta

/*
 * Turns a measured tuning into its JSON record and checks such a record for broken rules. Writing
 * leaves out the figures a tuning did not get, apart from the start delay, which becomes null.
 * Checking takes the record as untyped JSON, so each value's type is tested before it is read, and
 * the texts gather in one list, so that one pass reports several broken rules. Both halves rest on
 * the same key names and must change together.
 */
#include "app/jobs/tuning_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "app/core/helpers.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double SPEED_MATCH = 1e-9;  // a stored speed this close to a planned one is that speed
constexpr double TILT_TOP = 0.3;      // a TILT tuning never runs at or above this speed

// These must stay the same eight keys that to_json writes from the landing figures, or
// check_profile would report a complete record as partial.
constexpr std::array<const char*, 8> LANDING_KEYS{"bias_pos", "bias_neg",    "bias",   "err_mean",
                                                  "err_max",  "err_raw_max", "step_s", "step"};

// Speed pairs as the record writes them: the speed as given, the value rounded.
Json pairs_json(const SpeedPoints& points) {
  // Starting from an explicit array makes an empty list come out as [] rather than null, which
  // check_profile reports for these keys.
  Json out = Json::array();
  for (const auto& [speed, value] : points) out.push_back(Json::array({speed, r3(value)}));
  return out;
}

bool is_real(const Json& value) {
  return value.is_number() && std::isfinite(value.get<double>());
}

// Whether `speed` is one of `planned`, and allowed on this tuning.
bool planned_speed(double speed, std::span<const double> planned, bool tilt) {
  // With the planned speeds in use this shuts out 0.4 and 0.6, while 0.2 still passes.
  if (tilt && speed >= TILT_TOP) return false;
  // The tolerance absorbs floating-point noise only: 0.1000000005 counts as 0.1, but 0.101 matches
  // nothing.
  return std::any_of(planned.begin(), planned.end(),
                     [&](double s) { return std::fabs(s - speed) < SPEED_MATCH; });
}

// The rules of one list of [speed, value] pairs.
void check_pairs(const Json& record, const char* key, std::span<const double> planned, bool tilt,
                 bool carry_on, std::vector<std::string>& broken) {
  const auto it = record.find(key);
  // An absent list breaks no rule here, and a null one has already been reported by
  // check_profile's loop over all keys.
  if (it == record.end() || it->is_null()) return;
  const std::string name(key);
  if (!it->is_array()) {
    broken.push_back(name + ": not a list of [speed, value] pairs");
    return;
  }
  std::size_t n = 0;
  for (const Json& entry : *it) {
    // Counted before the shape test, so malformed entries keep their place and the number in the
    // text is the 1-based position in the list.
    ++n;
    if (!entry.is_array() || entry.size() != 2 || !is_real(entry[0]) || !is_real(entry[1])) {
      broken.push_back(name + ": entry " + std::to_string(n) + " is not a [speed, value] pair");
      continue;
    }
    const double speed = entry[0].get<double>();
    const double value = entry[1].get<double>();
    // No skip follows a wrong speed: an entry such as [0.15, -1.0] in a carry-on list yields two
    // texts, one for the speed and one for the value.
    if (!planned_speed(speed, planned, tilt)) {
      broken.push_back(name + ": speed " + pyfmt::repr(speed) + " is not one of the " +
                       (carry_on ? "carry-on" : "swept") + " speeds" + (tilt ? " of a TILT tuning" : ""));
    }
    if (carry_on && value < 0.0) {
      broken.push_back(name + ": the carry-on at speed " + pyfmt::repr(speed) + " is below 0.0");
    }
  }
}

}  // namespace

Json TuningProfile::to_json() const {
  Json out = Json::object();
  out["sdk"] = sdk;
  out["logical"] = logical;
  out["tuned"] = tuned;
  out["firmware"] = firmware;
  if (ends) out["ends"] = Json::array({r3(ends->first), r3(ends->second)});
  out["rates"] = pairs_json(rates);
  out["latency"] = latency ? Json(r3(*latency)) : Json(nullptr);
  // Both directions are written even if one list is empty, which keeps the rule that neither key
  // stands without the other.
  if (carry) {
    out["coasts_pos"] = pairs_json(carry->pos);
    out["coasts_neg"] = pairs_json(carry->neg);
  }
  out["coasts"] = pairs_json(coasts);
  if (landing) {
    out["bias_pos"] = r3(landing->bias_pos);
    out["bias_neg"] = r3(landing->bias_neg);
    out["bias"] = r3(landing->bias);
    out["err_mean"] = r3(landing->err_mean);
    out["err_max"] = r3(landing->err_max);
    out["err_raw_max"] = r3(landing->err_raw_max);
    out["step_s"] = r3(landing->step_s);
    out["step"] = r3(landing->step);
  }
  return out;
}

std::vector<std::string> check_profile(const Json& record) {
  std::vector<std::string> broken;
  // The lookups by key below need an object, so anything else ends the check with this single
  // text.
  if (!record.is_object()) return {"the record is not an object"};

  for (const auto& [key, value] : record.items()) {
    if (value.is_null() && key != "latency") broken.push_back(key + ": null");
  }

  const auto logical = record.find("logical");
  const bool tilt = logical != record.end() && logical->is_string() && logical->get<std::string>() == "TILT";
  check_pairs(record, "rates", SWEEP_SPEEDS, tilt, false, broken);
  for (const char* key : {"coasts_pos", "coasts_neg", "coasts"}) {
    check_pairs(record, key, CARRY_SPEEDS, tilt, true, broken);
  }

  if (const auto ends = record.find("ends"); ends != record.end() && !ends->is_null()) {
    if (!ends->is_array() || ends->size() != 2 || !is_real((*ends)[0]) || !is_real((*ends)[1])) {
      broken.emplace_back("ends: not a pair of numbers");
    }
  }

  // Only the presence of the keys counts here, so a null list still pairs with its partner.
  if (record.contains("coasts_pos") != record.contains("coasts_neg")) {
    broken.emplace_back("coasts_pos and coasts_neg: one without the other");
  }

  // Names the absent keys for the text: a record holding all but "err_max" and "step" gives
  // "landing figures: err_max, step missing", while one with none of the eight gives no text.
  std::string missing;
  std::size_t present = 0;
  for (const char* key : LANDING_KEYS) {
    if (record.contains(key)) {
      ++present;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(key);
    }
  }
  if (present != 0 && present != LANDING_KEYS.size()) {
    broken.push_back("landing figures: " + missing + " missing");
  }

  // What would keep every axis model from using the record at all.
  const auto sdk = record.find("sdk");
  if (sdk != record.end() && sdk->is_string() && is_sdk_axis(sdk->get<std::string>())) {
    if (const auto why = tuning_set_aside(sdk->get<std::string>(), record)) broken.push_back("set aside: " + *why);
  }
  return broken;
}

}  // namespace pivotta

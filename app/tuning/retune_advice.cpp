/*
 * Turns stored tuning records and a link's recent figures into warning lines, each paired with a
 * key so that it need not be given twice. Both public functions walk the axes in the order given
 * and pass each finding through a Noting, which checks the caller's set and fills the returned
 * Advice. The caller's set is not changed here: the returned keys must be merged into it before
 * the next call, or the same lines come back.
 */
#include "app/tuning/retune_advice.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/core/constants.h"
#include "app/core/text_case.h"
#include "app/core/texts.h"
#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

const std::string& tune_tab() {
  static const std::string name = ascii_upper(std::string(TUNE_NAME));
  return name;
}

// Adds `key` unless the set given in or this call already holds it.
class Noting {
 public:
  // Keeps references to both arguments, so it must not outlive them; each advice function makes
  // one beside its own Advice.
  Noting(const std::set<AdviceKey>& noted, Advice& out) : noted_(noted), out_(out) {}
  bool seen(const AdviceKey& key) const { return noted_.count(key) > 0 || added_.count(key) > 0; }
  // Does not test the key itself: callers ask seen() first, or the key would be listed twice. Each
  // call appends one key and one line, so the two lists stay parallel.
  void add(const AdviceKey& key, std::string line) {
    added_.insert(key);
    out_.keys.push_back(key);
    out_.lines.push_back(std::move(line));
  }

 private:
  const std::set<AdviceKey>& noted_;
  std::set<AdviceKey> added_;
  Advice& out_;
};

// The record's err_max when it is a usable number (present, a number, not zero).
std::optional<double> err_max_of(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("err_max");
  if (it == record.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  // A zero would leave the limits in landing_advice resting on the floor alone, which is 0 for a
  // non-SDK axis, so it counts as no figure.
  if (v == 0.0 || !std::isfinite(v)) return std::nullopt;
  return v;
}

double floor_of(const std::string& sdk) {
  // Keeps the limits from shrinking below twice the axis's eps, however small err_max is. The name
  // is tested first, so sdk_axis() is not asked about an unknown one.
  return is_sdk_axis(sdk) ? 2.0 * sdk_axis(sdk).eps : 0.0;
}

}  // namespace

LinkFigures LinkFigures::of(const ILink& link, const std::string& sdk) {
  LinkFigures f;
  f.landings = link.landings(sdk);
  f.leans = link.leans(sdk);
  f.push = link.pushes(sdk);
  f.carry_extras = link.carry_extras(sdk);
  return f;
}

Advice role_advice(const std::vector<AdviceAxis>& axes, const std::set<AdviceKey>& noted) {
  Advice out;
  Noting noting(noted, out);
  for (const AdviceAxis& a : axes) {
    if (!a.record.is_object()) continue;
    auto it = a.record.find("logical");
    if (it == a.record.end() || !it->is_string()) continue;
    const std::string tuned_as = it->get<std::string>();
    if (tuned_as.empty() || tuned_as == a.logical) continue;
    // The tag is the present role, not the tuned one: an axis tuned as PAN and used as TURN is
    // noted under "TURN", and moving it to a third role gives a new key and a new line.
    AdviceKey key{a.mac, a.sdk, a.logical, 0};
    if (noting.seen(key)) continue;
    noting.add(key, a.display + " was tuned as " + tuned_as + " and is now used as " + a.logical + ". Re-tune it on the " +
                        tune_tab() + " tab: the load and the moves are different now.");
  }
  return out;
}

Advice landing_advice(const std::vector<AdviceAxis>& axes, const std::set<AdviceKey>& noted) {
  Advice out;
  Noting noting(noted, out);
  for (const AdviceAxis& a : axes) {
    if (!a.figures) continue;
    const auto err_max = err_max_of(a.record);
    if (!err_max) continue;
    const LinkFigures& f = *a.figures;
    const double floor = floor_of(a.sdk);
    const std::string unit(axis_unit(a.logical));
    const std::string begin = a.logical + " (" + a.display;

    const double limit = std::max(RETUNE_FACTOR * *err_max, floor);
    // Counts misses to either side; a landing exactly on the limit does not count.
    const auto bad = std::count_if(f.landings.begin(), f.landings.end(), [&](double e) { return std::abs(e) > limit; });
    if (bad >= RETUNE_COUNT) {
      AdviceKey key{a.mac, a.sdk, "drift", 0};
      if (!noting.seen(key)) {
        noting.add(key, begin + ") has landed more than " + pyfmt::fixed(limit, 2) + unit + " off " +
                            std::to_string(bad) +
                            " times recently -- more than its tuning expects. If the camera, lens or mounting "
                            "changed, re-tune it on the " +
                            tune_tab() + " tab.");
        // Skips the other checks only in the call that gives the drift line. Once its key is
        // noted, later calls go on to lean, push and carry even while the drift lasts.
        continue;
      }
    }

    // Half the tuned error, but not below the floor: err_max 0.30 with a floor of 0.10 gives 0.15.
    const double threshold = std::max(0.5 * *err_max, floor);
    for (const auto& [side, lean] : f.leans) {
      AdviceKey key{a.mac, a.sdk, "lean", side};
      // The negated comparison also drops a NaN lean, which a plain "<=" test would let through.
      if (!(std::abs(lean) > threshold) || noting.seen(key)) continue;
      // The product takes out the approach direction: a lean of -0.2 is "past" the aim when coming
      // from above (side -1) and "short of" it when coming from below (side +1).
      const std::string way = lean * side > 0 ? "past" : "short of";
      std::string words;
      if (a.logical == "TILT" && a.tilt_ref.is_object() && !a.tilt_ref.empty() && tilt_ref_ok(a.tilt_ref)) {
        words = std::string("tilting ") + (side == tilt_down_sign(a.tilt_ref) ? "down" : "up");
      } else {
        words = std::string("moving ") + (side > 0 ? "+" : "-");
      }
      noting.add(key, begin + ") lands about " + pyfmt::fixed(std::abs(lean), 2) + unit + " " + way +
                          " its aim when " + words + ". Runs now allow for it; balancing the camera or re-tuning on the " +
                          tune_tab() + " tab would remove it.");
    }

    // Any value but exactly 0 is reported, with no threshold applied here. The check still needs a
    // usable err_max, because the loop leaves earlier without one.
    if (f.push != 0.0) {
      AdviceKey key{a.mac, a.sdk, "push", 0};
      if (!noting.seen(key)) {
        noting.add(key, begin + ") moved " + pyfmt::fixed(std::abs(f.push), 1) + unit + " " +
                            (f.push > 0 ? "on" : "back") +
                            " by itself after it stopped. Something is pushing it: a camera cable or plug pressing "
                            "against the rig, or the camera out of balance. Precise moves can't hold against that -- "
                            "free the cable (a right-angle plug helps) and balance the camera.");
      }
    }

    std::optional<double> worst;
    for (const auto& [side, by_speed] : f.carry_extras) {
      for (const auto& [speed, extra] : by_speed) {
        if (!worst || extra > *worst) worst = extra;
      }
    }
    // The largest extra over both levels of the map decides, so one slow stop at one speed is
    // enough; with no entries it is 0 and nothing is said.
    const double w = worst.value_or(0.0);
    if (w >= 0.4) {
      AdviceKey key{a.mac, a.sdk, "carry", 0};
      if (!noting.seen(key)) {
        noting.add(key, begin + ") keeps moving about " + pyfmt::fixed(w, 1) +
                            " s longer after a stop than when it was tuned -- usually a busy radio (several units on "
                            "one adapter) or low batteries. Precise moves now stop earlier to allow for it.");
      }
    }
  }
  return out;
}

}  // namespace pivotta

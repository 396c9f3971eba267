// Advice to tune an axis again, written to the log: when a unit axis now serves
// another logical axis than the one it was tuned as (role advice), and when
// what its link recorded on this connection no longer fits the stored tuning
// (landing advice: landings that drift, a steady lean, something pushing the
// axis, longer run-on after a stop).
//
// Each piece of advice has a key and is given once while the program runs: the
// window keeps the keys given so far and hands them in; the functions return
// the new lines and the keys to add. Role keys carry the logical axis name as
// their tag ("PAN"), the landing keys "drift", "lean", "push" or "carry", so a
// role key never equals a landing key.
//
// Pure functions over plain inputs, safe on any thread; the window reads the
// link's figures (each one a consistent snapshot) and the records first.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/values.h"

namespace pivotta {

// What a link recorded of one device axis on this connection.
struct LinkFigures {
  std::vector<double> landings;                         // final reading minus target, oldest first
  std::map<int, double> leans;                          // per approach side (+1 from below, -1 from above)
  double push = 0.0;                                    // largest movement by itself after a stop, signed
  std::map<int, std::map<double, double>> carry_extras;  // side -> speed -> extra run-on seconds

  // The link's four figures of `sdk`, each read once.
  static LinkFigures of(const ILink& link, const std::string& sdk);
};

// One logical axis as the checks see it, in the window's axis order.
struct AdviceAxis {
  std::string logical;  // "TURN", "PAN", "TILT", "SLIDE"
  std::string mac;
  std::string sdk;      // "pan", "tilt", "slide"
  std::string display;  // the unit's display name
  Json record;          // the stored tuning record; null when the axis was never tuned
  std::optional<LinkFigures> figures;  // none: the unit has no link
  Json tilt_ref;        // the unit's taught tilt reference in its link's frame; null when none
};

// (MAC, device axis, tag, side): side is +1 or -1 for a lean, 0 otherwise.
using AdviceKey = std::tuple<std::string, std::string, std::string, int>;

struct Advice {
  std::vector<std::string> lines;  // warning lines, in axis order
  std::vector<AdviceKey> keys;     // to add to the noted set, each once
};

// Role advice: an axis whose record names another logical axis than the one it
// serves now. A record without a "logical" text gives none.
Advice role_advice(const std::vector<AdviceAxis>& axes, const std::set<AdviceKey>& noted);

// Landing advice over each axis's recorded figures against its stored
// "err_max". An axis without a link or a usable "err_max" gets none; drift
// silences the lean, push and carry advice of its axis in the same call.
Advice landing_advice(const std::vector<AdviceAxis>& axes, const std::set<AdviceKey>& noted);

}  // namespace pivotta

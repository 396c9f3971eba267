/*
 * Compares the motion keys with the rig's present state and words the result for the user.
 * frame_changed and outside_limits return an empty text when there is nothing to report, and stop
 * at the first key or axis that fails. adopt_keys is the one function that changes the keys: it
 * moves pan and tilt values by whole turns and renews their connection markers. It leaves TILT
 * alone when a key's marker names another unit, so the old marker is still there for frame_changed
 * to find. Facts about the window come in as arguments and callbacks, and nothing is kept between
 * calls.
 */
#include "app/keyframes/motion_checks.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/text_case.h"
#include "app/keyframes/curves.h"
#include "app/keyframes/rt_jobs.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

std::string text_of(const Json& row, const char* key) {
  if (!row.is_object()) return {};
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Finds the first head that serves as the tilt axis. A "use_as" of tilt decides by itself, auto
// defers to the row's role, and anything else, a missing setting included, rules the head out. The
// address comes back in upper case, the form frame_changed compares with.
std::string tilt_unit_mac(const Json& units, const std::function<Json(const std::string&)>& entry) {
  if (!units.is_array()) return {};
  for (const Json& row : units) {
    const std::string mac = text_of(row, "mac");
    if (unit_kind(text_of(row, "name")) != "head") continue;
    const std::string use = text_of(entry ? entry(mac) : Json::object(), "use_as");
    if (use == "tilt" || (text_of(row, "role") == "tilt" && use == "auto")) return ascii_upper(mac);
  }
  return {};
}

std::string frame_changed(const std::optional<std::string>& tilt_now, const MotionKeys& keys,
                          const std::function<std::string()>& tilt_mac) {
  if (!tilt_now) return {};
  const std::string now = ascii_upper(*tilt_now);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const MotionKey& k = keys[i];
    const std::string* sess = k.sess ? k.sess->find("TILT") : nullptr;
    if (!sess) continue;
    // The unit is the part of the marker before the '@', so "unit@3" gives "UNIT"; a marker
    // without one is taken whole.
    const std::string was = ascii_upper(sess->substr(0, sess->find('@')));
    // An unknown unit on either side proves no change, so it raises no message.
    if (was.empty() || now.empty() || was == now) continue;
    // A tilt driven from any address other than the tilt head's own counts as linked into the rig.
    // Since the key's unit differs from the present one, the earlier state is worded as the
    // opposite.
    const bool rig_now = now != (tilt_mac ? tilt_mac() : std::string());
    const char* present = rig_now ? "linked into the rig" : "on its own";
    const char* earlier = rig_now ? "on its own" : "linked into a rig";
    const std::size_t n = i + 1;
    return fmt::format(
        "K{} (P{}) was set with the tilt head {}; it is {} now, and reads the other way round. Set the keys "
        "again: pose the rig, SET START HERE, then SET END HERE (and ADD KEY).",
        n, n, earlier, present);
  }
  return {};
}

// Describes a goto by how far each axis has to travel, leaving out axes that are already there or
// whose position is unknown. If none is left, the line says "already there".
std::string goto_line(const std::string& what, const GotoPose& pose, const MotionKeys& keys,
                      const std::function<std::optional<GotoAxis>(const std::string&)>& axis) {
  // Where the matching key's pose was stored on the units.
  const AxisValues* at = nullptr;
  for (const MotionKey& k : keys) {
    bool match = true;
    for (const auto& [name, target] : pose) {
      if (!target) continue;  // an empty target value matches every key
      const double* v = k.v.find(name);
      // Written as a negated "less than" so that a NaN also counts as no match.
      if (!v || !(std::fabs(*v - *target) < 1e-6)) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    // The first matching key settles the search, even if it has no stored pose; later keys with
    // the same pose are not tried.
    if (k.rt && k.rt->at && !k.rt->at->empty()) at = &*k.rt->at;
    break;
  }
  std::string parts;
  for (const auto& [name, target] : pose) {
    if (!target) continue;
    const std::optional<GotoAxis> a = axis ? axis(name) : std::nullopt;
    if (!a || !a->cur) continue;
    const double cur = *a->cur;
    if (at) {
      // An axis already within reach of the stored pose counts as arrived, even if the key's own
      // value differs slightly from what was stored.
      if (const double* stored = at->find(name); stored && std::fabs(cur - *stored) <= pose_reached(a->sdk)) continue;
    }
    const double d = *target - cur;
    const std::string unit(axis_unit(name));
    const bool cm = unit == "cm";
    // Travel too small to matter is left out; 0.04 degrees, for instance, would print as zero.
    if (std::fabs(d) < (cm ? 0.01 : 0.05)) continue;
    std::string part = name + " " + pyfmt::fixed_signed(d, cm ? 2 : 1) + unit;
    if ((name == "PAN" || name == "TURN") && a->turned && std::fabs(d) > 30.0) {
      const double tw = *a->turned;
      // Compares the twist after the move with the twist now. At 200 degrees turned, a move of
      // -150 leaves 50 and unwinds, while +40 leads to 240 and winds further.
      part += std::fabs(tw + d) < std::fabs(tw) ? " (unwinding)" : " (winding further)";
    }
    if (!parts.empty()) parts += ", ";
    parts += part;
  }
  return what + ": " + (parts.empty() ? std::string("already there") : parts) + ".";
}

// Brings keys from an earlier connection into the present turn count and returns the axes it
// handled. An axis is listed even when the shift came out as zero turns, since its markers were
// still renewed.
std::vector<std::string> adopt_keys(MotionKeys& keys, const std::vector<AdoptAxis>& axes) {
  std::vector<std::string> adopted;
  for (const AdoptAxis& a : axes) {
    if (a.sdk != "pan" && a.sdk != "tilt") continue;
    std::vector<MotionKey*> ks;
    for (MotionKey& k : keys) {
      if (k.v.contains(a.axis)) ks.push_back(&k);
    }
    if (ks.empty()) continue;
    const auto mark_of = [&](const MotionKey* k) -> const std::string* {
      return k->sess ? k->sess->find(a.axis) : nullptr;
    };
    const bool all_marked = std::all_of(ks.begin(), ks.end(), [&](const MotionKey* k) {
      const std::string* m = mark_of(k);
      return m && *m == a.session;
    });
    // Once every key carries the present marker there is nothing to do, so repeated calls do not
    // shift the keys again.
    if (all_marked) continue;
    if (a.axis == "TILT") {
      const std::string mine = ascii_upper(a.mac);
      const bool other = std::any_of(ks.begin(), ks.end(), [&](const MotionKey* k) {
        const std::string* m = mark_of(k);
        if (!m) return false;
        const std::string unit = ascii_upper(m->substr(0, m->find('@')));
        return !unit.empty() && unit != mine;
      });
      // Keys set with another tilt unit may read the other way round, which whole turns cannot put
      // right.
      if (other) continue;
    }
    // Without a present reading the markers stay as they are, so a later call can still adopt the
    // keys.
    if (!a.now) continue;
    // The first key is taken to the turn nearest the present position: at 725 degrees, a key at 10
    // gives 715 / 360, rounded to 2 turns, and moves to 730. All keys of the axis get this same
    // shift, which keeps the distances between them.
    const double turns = std::nearbyint((*a.now - *ks.front()->v.find(a.axis)) / 360.0);
    const double shift = turns * 360.0;
    for (MotionKey* k : ks) {
      k->v.set(a.axis, *k->v.find(a.axis) + shift);
      if (!k->sess) k->sess = AxisTexts{};
      k->sess->set(a.axis, a.session);
    }
    adopted.push_back(a.axis);
  }
  return adopted;
}

std::string adopt_warning(const std::vector<std::string>& axes) {
  std::string names;
  for (const std::string& a : axes) names += (names.empty() ? "" : ", ") + a;
  return names +
         ": these keys were set before this connection, so the turns made since are not known -- the head now takes "
         "the shortest way to them. Check the camera cable before a move; pose the keys again (SET START / END "
         "HERE) to make them exact.";
}

// Reports the first axis that leaves its limits. Given a pose, it checks that pose alone;
// otherwise it checks the keys and the curve between them, because an eased curve can pass beyond
// its keys. Axes without limits are skipped.
std::string outside_limits(const std::vector<LimitAxis>& axes, const MotionKeys& keys,
                           const std::optional<AxisValues>& pose) {
  const auto label = [](std::size_t i) { return fmt::format("K{} (P{})", i + 1, i + 1); };
  for (const LimitAxis& a : axes) {
    if (!a.lim) continue;
    auto [low, high] = *a.lim;
    // Here the range is widened to take in the keys and the pose, so none of these can fail by
    // itself. What remains to be caught is a curve that runs past the outermost key.
    if (a.numeric_ok) {
      std::vector<double> values;
      for (const MotionKey& k : keys) {
        if (const double* v = k.v.find(a.axis)) values.push_back(*v);
      }
      if (pose) {
        if (const double* v = pose->find(a.axis)) values.push_back(*v);
      }
      if (!values.empty()) {
        low = std::min(low, *std::min_element(values.begin(), values.end()));
        high = std::max(high, *std::max_element(values.begin(), values.end()));
      }
    }
    const std::string unit(axis_unit(a.axis));
    const bool cm = unit == "cm";
    const double tol = cm ? 0.05 : LIMIT_KEY_TOL;
    std::vector<std::pair<std::optional<std::string>, double>> points;
    if (pose) {
      const double* v = pose->find(a.axis);
      if (!v) continue;
      std::optional<std::string> who;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const double* kv = keys[i].v.find(a.axis);
        // A pose equal to a key's value borrows that key's label. The 1e9 stands for a key without
        // this axis and keeps it from matching.
        if (std::fabs((kv ? *kv : 1e9) - *v) < 0.000001) {
          who = label(i);
          break;
        }
      }
      points.emplace_back(who, *v);
    } else {
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (const double* kv = keys[i].v.find(a.axis)) points.emplace_back(label(i), *kv);
      }
      const Curves curves = motion_curves(keys, {std::string_view(a.axis)});
      const AxisCurve* curve = find_curve(curves, a.axis);
      if (!curve) continue;
      const double L = motion_length(keys);
      // Samples the move at 201 evenly spaced times, both ends included; a 20 s move is checked
      // every 0.1 s. These points carry no label, as they belong to no key.
      for (int j = 0; j <= 200; ++j) {
        if (const auto v = curve->value(L * j / 200.0)) points.emplace_back(std::nullopt, *v);
      }
    }
    // The worst labelled failure, else the worst of all; the earliest among equals.
    const std::pair<std::optional<std::string>, double>* chosen = nullptr;
    double worst = 0.0;
    bool chosen_labelled = false;
    for (const auto& pt : points) {
      // The distance outside the range, negative when inside: with limits -30 to 60, a value of 62
      // gives 2. The negated test below also passes over a NaN.
      const double over = std::max(low - pt.second, pt.second - high);
      if (!(over > tol)) continue;
      const bool labelled = pt.first.has_value();
      // A labelled point wins even over a larger overshoot, because it names a key the user can
      // store again: K2 at 1.0 over is reported rather than a curve point at 1.4 over.
      if (!chosen || (labelled && !chosen_labelled) || (labelled == chosen_labelled && over > worst)) {
        chosen = &pt;
        worst = over;
        chosen_labelled = labelled;
      }
    }
    if (!chosen) continue;
    const std::string who = chosen->first.value_or("The move between the keys");
    const std::string amount = cm ? pyfmt::fixed(worst, 2) + " cm" : pyfmt::fixed(worst, 1) + "°";
    if (a.axis == "TILT") {
      const double down = a.down.value_or(1.0);
      const bool low_side = chosen->second < low;
      // The sign of "down" says which way the tilt values run. If it is negative, falling below
      // the low limit means the lowest taught tilt; if positive or not given, the same side is the
      // highest.
      const char* side = low_side == (down < 0) ? "lowest" : "highest";
      const std::string kept = a.down ? " (the tool keeps " + pyfmt::fixed(a.kept, 0) + "° clear of it)" : "";
      std::string target = "the keys";
      if (chosen->first) {
        const std::string& l = *chosen->first;
        const std::size_t open = l.find('('), close = l.find(')');
        // Takes the slot name out of the label, so "K2 (P2)" gives "P2".
        target = l.substr(open + 1, close - open - 1);
      }
      return who + ": TILT goes " + amount + " closer to the " + side + " tilt you taught than the tool allows" + kept +
             ". Store " + target +
             " again a little inside it, or SET LIMITS again on CONTROL if they are from an earlier setup (they are "
             "kept per tilt head).";
    }
    return who + ": " + a.axis + " goes " + amount +
           " closer to the end of its tuned travel than the tool allows. Store it again a little further in.";
  }
  return {};
}

}  // namespace pivotta

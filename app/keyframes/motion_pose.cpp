// Turn alignment at the start of a run, and bringing the rig to a pose: by the
// precise approach of every axis, or by a unit's own move to a key it holds in
// a pose slot on this connection.
#include <cmath>
#include <map>

#include "app/core/helpers.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/small_jobs.h"
#include "app/keyframes/motion_run_rules.h"
#include "app/keyframes/motion_run_state.h"
#include "app/keyframes/pose_timing.h"
#include "app/keyframes/rt_jobs.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// Queues a position read on the axis's own unit and returns at once. The sdk name is copied into
// the job, which runs later and must not depend on the axis reference still being valid.
JobFuture submit_where(const MotionAxis& a) {
  const std::string sdk = a.sdk;
  return a.link->submit("where", [sdk](ILink& link, UnitDevice& dev) { return job_where(link, dev, sdk); });
}

// Queues a move of one axis to `target` on its unit. Everything the job needs is captured by
// value, for the same reason as in submit_where.
JobFuture submit_goto(const std::string& name, const MotionAxis& a, double target, bool precise, double approach) {
  const std::string sdk = a.sdk;
  return a.link->submit("move " + name, [sdk, target, precise, approach](ILink& link, UnitDevice& dev) {
    return job_goto(link, dev, sdk, target, precise, {.approach = approach});
  });
}

// The position in a read's result. A result that is not an object, or has a missing or non-numeric
// "pos", gives none, so callers treat the axis as unread instead of as standing at 0.
std::optional<double> pos_of(const Json& result) {
  if (!result.is_object()) return std::nullopt;
  const auto it = result.find("pos");
  if (it == result.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<double> number_of(const Json& result, const char* key) {
  if (!result.is_object()) return std::nullopt;
  const auto it = result.find(key);
  if (it == result.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// An axis without an entry gets an approach of 0.0.
double approach_of(const AxisValues& approach, const std::string& axis) {
  const double* d = approach.find(axis);
  return d ? *d : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- turns

void MotionRunState::align_turns() {
  // Keys recorded under another session may count the same direction in different turns, so each
  // turning axis is compared with where its unit reads now. The slide is left out.
  for (const auto& [name, a] : axes) {
    if (a.sdk == "slide") continue;
    std::vector<MotionKey*> holding;
    for (MotionKey& k : keys) {
      // Pointers into `keys`, so the shift below changes the run's own keys. `keys` must not grow
      // or shrink while they are held.
      if (k.v.contains(name)) holding.push_back(&k);
    }
    if (holding.empty()) continue;
    const std::string session = a.link->session();
    bool all_here = true;
    // One key with no session recorded for this axis, or with a different one, is enough to
    // require the read. Only when every holding key carries the current session is the axis left
    // alone.
    for (const MotionKey* k : holding) {
      const std::string* s = k->sess ? k->sess->find(name) : nullptr;
      if (!s || *s != session) all_here = false;
    }
    if (all_here) continue;
    const RunResults r = wait({{name, submit_where(a)}});
    const std::optional<double> pos = pos_of(r.front().second);
    // Without a reading there is nothing to align to, and the keys keep their values.
    if (!pos) continue;
    const double shift = turn_shift(*pos, *holding.front()->value(name));
    if (shift == 0.0) continue;
    // The shift comes from the first holding key but goes to all of them, so the distances between
    // keys survive: with a shift of 360, keys at 10 and 50 become 370 and 410, still 40 apart.
    for (MotionKey* k : holding) k->v.set(name, *k->value(name) + shift);
    // The pose moves with the keys; otherwise pose_goto would no longer find the key it equals.
    if (pose) {
      if (const double* p = pose->find(name)) pose->set(name, *p + shift);
    }
  }
}

// ---------------------------------------------------------------- the precise approach

RunResults MotionRunState::goto_pose(const AxisValues& target_pose, bool precise, const AxisValues& app) {
  // All moves are queued before the wait, so one axis does not hold back the next. Axes outside
  // the run and targets that are not finite are skipped and have no entry in the results.
  RunFutures futs;
  for (const auto& [name, target] : target_pose) {
    const MotionAxis* a = axis(name);
    if (!a || !std::isfinite(target)) continue;
    futs.emplace_back(name, submit_goto(name, *a, target, precise, approach_of(app, name)));
  }
  return wait(futs);
}

// ---------------------------------------------------------------- the unit's own move

void MotionRunState::pose_goto(const AxisValues& target_pose, const AxisValues& app) {
  // 1. the targets of the run's axes
  AxisValues targets;
  for (const auto& [name, target] : target_pose) {
    if (axis(name) && std::isfinite(target)) targets.set(name, target);
  }
  if (targets.empty()) return;

  // 2. the key the pose is, read once
  std::optional<std::int64_t> slot;
  AxisTexts sess;
  AxisValues at;
  for (const MotionKey& k : keys) {
    // A key matches when it holds every target axis within KEY_MATCH; further axes in the key do
    // not matter. The negated comparison also rejects a NaN.
    bool match = true;
    for (const auto& [name, target] : targets) {
      const std::optional<double> v = k.value(name);
      if (!v || !(std::fabs(*v - target) < KEY_MATCH)) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    if (k.rt) {
      slot = k.rt->slot;
      sess = k.rt->sess;
      at = k.rt->at.value_or(AxisValues{});
    }
    // The first matching key decides, even without stored data. In that case `slot` stays empty
    // and every axis still away from its target takes the precise approach.
    break;
  }

  // 3. where the axis's unit holds that key
  const StoredAt stored_at = [&, targets](const std::string& name) -> std::optional<double> {
    const double* p = at.find(name);
    if (!p || !slot) return std::nullopt;
    const MotionAxis* a = axis(name);
    const std::string* s = sess.find(name);
    if (!a || !s || *s != a->link->session()) return std::nullopt;
    const double* t = targets.find(name);
    // A stored position counts only near the target. With a tolerance of 0.1, a stored 10.15
    // serves a target of 10.0, but 10.25 does not.
    if (!t || std::fabs(*p - *t) > 2.0 * pose_reached(a->sdk)) return std::nullopt;
    return *p;
  };

  // 4. every axis read at once
  RunFutures reads;
  for (const auto& [name, target] : targets) reads.emplace_back(name, submit_where(*axis(name)));
  const RunResults read = wait(reads);
  std::map<std::string, std::optional<double>> here;
  for (const auto& [name, r] : read) here[name] = pos_of(r);

  // 5. already there
  std::set<std::string> done;
  // Loops over a temporary copy, since the body erases from `targets`. An axis is there when it
  // stands within tolerance of either the target or the unit's stored position for the key.
  for (const auto& [name, target] : AxisValues(targets)) {
    const std::optional<double> cur = here[name];
    const double tol = pose_reached(axis(name)->sdk);
    const std::optional<double> sa = stored_at(name);
    if (cur && (std::fabs(*cur - target) <= tol || (sa && std::fabs(*cur - *sa) <= tol))) {
      done.insert(name);
      targets.erase(name);
    }
  }
  if (targets.empty()) return;

  // 6. the axes by unit
  std::vector<std::pair<std::string, std::vector<std::string>>> by_link;
  for (const auto& [name, target] : targets) {
    const std::string mac = axis(name)->link->mac();
    // Groups by unit, because one own move is sent per unit, not per axis. The linear search keeps
    // units in the order they first appear.
    auto it = std::find_if(by_link.begin(), by_link.end(), [&](const auto& g) { return g.first == mac; });
    if (it == by_link.end()) {
      by_link.emplace_back(mac, std::vector<std::string>{});
      it = std::prev(by_link.end());
    }
    it->second.push_back(name);
  }

  // 7. one own move per unit that qualifies
  RunFutures moves;
  for (const auto& [mac, group] : by_link) {
    const std::shared_ptr<ILink>& link = axis(group.front())->link;
    const std::string session = link->session();
    bool ok = slot.has_value();
    // A slot stored under an earlier session is not relied on, so one axis without the current
    // session rules out the whole group.
    for (const std::string& name : group) {
      const std::string* s = sess.find(name);
      if (!s || *s != session) ok = false;
    }
    std::vector<std::string> big;
    for (const std::string& name : group) {
      const std::optional<double> cur = here[name];
      const std::string& sdk = axis(name)->sdk;
      if (!cur) {
        ok = false;
        continue;
      }
      const double d = *targets.find(name) - *cur;
      // One unread axis, or a turn longer than HALF_TURN, sends the whole group to the precise
      // approach. Shorter distances than rt_min_move do not disqualify it; they only keep the axis
      // out of `big`.
      if (sdk != "slide" && std::fabs(d) > HALF_TURN) {
        ok = false;
      } else if (std::fabs(d) >= rt_min_move(sdk)) {
        big.push_back(name);
      }
    }
    // An own move needs at least one axis with far enough to go. If others in the group are too
    // close, it is used only on a rig link.
    if (big.empty() || (big.size() < group.size() && !link->rig())) ok = false;
    if (!ok) continue;
    const std::string a0 = big.front();
    const std::string sdk = axis(a0)->sdk;
    const double d0 = *targets.find(a0) - *here[a0];
    const std::optional<double> sa0 = stored_at(a0);
    // The expected time follows from the first far axis, its distance and the own-move speed and
    // acceleration, plus a margin. The target handed over is the stored position where there is
    // one, since that is where the slot leads.
    PoseMoveArgs args{.slot = *slot,
                      .speed = OWN_MOVE_SPEED,
                      .accel = OWN_MOVE_ACCEL,
                      .t_send = clock->now(),
                      .expect_s = pose_seconds(d0, OWN_MOVE_SPEED, OWN_MOVE_ACCEL, sdk, link->rig()) + OWN_MOVE_EXTRA_S,
                      .target = sa0 ? *sa0 : *targets.find(a0)};
    moves.emplace_back(a0, link->submit("move " + a0, [sdk, args](ILink& l, UnitDevice& dev) {
      return job_pose_move(l, dev, sdk, args);
    }));
  }

  // 8. what the own moves did
  if (!moves.empty()) {
    const RunResults results = wait(moves);
    for (const auto& [name, r] : results) {
      const double target = *targets.find(name);
      const auto error = r.find("error");
      if (error != r.end() && error->is_string() && !error->get<std::string>().empty()) {
        say(Json{{"text", name + ": the unit's own move to the key was refused (" + error->get<std::string>() +
                              ") -- moving there by the precise approach; the keys are stored again before the "
                              "next run."},
                 {"info", true}});
        // A refusal drops the stored state, so later runs store the keys afresh. The axis is not
        // marked done here and normally falls to step 9.
        forget_stored();
      } else if (json_true(r, "reached")) {
        done.insert(name);
        rig_also_there(name, targets, stored_at, done);
        continue;
      } else {
        const std::optional<double> fin0 = number_of(r, "final");
        const auto why = r.find("why");
        std::string text = name + ": the unit's own move " +
                           (why != r.end() && why->is_string() ? why->get<std::string>() : std::string("ended"));
        if (fin0) text += " " + pyfmt::fixed(std::fabs(*fin0 - target), 2) + " from the key";
        say(Json{{"text", text + " -- finishing it with the precise approach."}, {"info", true}});
      }
      // After a refusal or an early end, a final position within tolerance still counts as arrived
      // and spares the axis a second move.
      const std::optional<double> fin = number_of(r, "final");
      if (fin && std::fabs(*fin - target) <= pose_reached(axis(name)->sdk)) done.insert(name);
    }
  }

  // 9. the precise approach for the rest
  RunFutures rest;
  // Takes whatever is not confirmed in place: groups that did not qualify, axes that could not be
  // read, and own moves that fell short.
  for (const auto& [name, target] : targets) {
    if (done.count(name)) continue;
    rest.emplace_back(name, submit_goto(name, *axis(name), target, true, approach_of(app, name)));
  }
  wait(rest);
}

// The own move is reported for one axis only, so on a rig the unit's other axes are read again.
// Those within tolerance of the target or the stored position join `done`; an unread or distant
// one stays out, and pose_goto finishes it with the precise approach.
void MotionRunState::rig_also_there(const std::string& a, const AxisValues& targets, const StoredAt& stored_at,
                                    std::set<std::string>& done) {
  const std::shared_ptr<ILink>& link = axis(a)->link;
  if (!link->rig()) return;
  RunFutures reads;
  for (const auto& [name, target] : targets) {
    if (done.count(name) || axis(name)->link != link) continue;
    reads.emplace_back(name, submit_where(*axis(name)));
  }
  if (reads.empty()) return;
  const RunResults read = wait(reads);
  for (const auto& [name, r] : read) {
    const std::optional<double> cur = pos_of(r);
    const double target = *targets.find(name);
    const double tol = pose_reached(axis(name)->sdk);
    const std::optional<double> sb = stored_at(name);
    if (cur && (std::fabs(*cur - target) <= tol || (sb && std::fabs(*cur - *sb) <= tol))) done.insert(name);
  }
}

}  // namespace pivotta

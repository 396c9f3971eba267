// UnitLink: what one connection learns of each axis (landing errors, leans,
// extra run-on, pushes, pulse gains) and forgetting it.

#include <cmath>

#include "app/link/learning.h"
#include "app/link/unit_link.h"

namespace pivotta {

namespace {

// The figures of one axis from a map keyed by (axis, side), by side.
std::map<int, double> sides_of(const std::map<std::pair<std::string, int>, double>& figures,
                               const std::string& sdk) {
  // A side with no figure is left out of the result, so a caller can tell "nothing learned" from a
  // learned 0.0. Callers hold mutex_, because the map is read by reference.
  std::map<int, double> out;
  for (const int side : {1, -1}) {
    if (const auto it = figures.find({sdk, side}); it != figures.end()) out.emplace(side, it->second);
  }
  return out;
}

}  // namespace

// Keeps the newest LANDINGS_KEPT errors per axis, oldest first. A NaN or infinite error is dropped
// before it can enter the record.
void UnitLink::note_landing(const std::string& sdk, double error) {
  if (!std::isfinite(error)) return;
  std::lock_guard lock(mutex_);
  std::deque<double>& kept = landings_[sdk];
  kept.push_back(error);
  while (kept.size() > LANDINGS_KEPT) kept.pop_front();
}

std::vector<double> UnitLink::landings(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto it = landings_.find(sdk);
  if (it == landings_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

// The side is reduced through side_key, as in learn_landing, so both reach the same entry. An axis
// and side with nothing learned reads as 0.0.
double UnitLink::lean(const std::string& sdk, double side) const {
  std::lock_guard lock(mutex_);
  const auto it = lean_.find({sdk, side_key(side)});
  return it == lean_.end() ? 0.0 : it->second;
}

void UnitLink::learn_landing(const std::string& sdk, double side, double error, Model& model) {
  if (!std::isfinite(side) || !std::isfinite(error)) return;
  const double cap = lean_cap(model);
  std::lock_guard lock(mutex_);
  // The first landing creates the entry at 0.0, the same start that lean() reports for an
  // unlearned side.
  double& held = lean_[{sdk, side_key(side)}];
  held = next_lean(held, error, cap);
}

std::map<int, double> UnitLink::leans(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return sides_of(lean_, sdk);
}

void UnitLink::learn_carry(const std::string& sdk, double side, double speed, std::optional<double> carried,
                           Model& model) {
  // No usable observation leaves both the table and the model untouched.
  const std::optional<double> observed = observed_extra(model, side, speed, carried);
  if (!observed) return;
  // Speeds are stored and looked up under this key alone, which is what lets the search below
  // compare doubles exactly.
  const double key = carry_key(speed);
  const double s = side_key(side);
  std::lock_guard lock(mutex_);
  ExtraTable& table = carry_[sdk][s];
  auto it = table.begin();
  while (it != table.end() && it->first != key) ++it;
  // A speed not learned yet starts from the nearest learned speed's figure.
  const double old = it != table.end() ? it->second : model.extra_for(key, s);
  const double next = next_carry(old, *observed);
  if (it != table.end()) {
    it->second = next;
  } else {
    // New speeds go on the end, so the table stands in the order of learning, not of speed.
    table.emplace_back(key, next);
  }
  // The model gets the whole table again while the lock is still held, so its extras and carry_
  // change together.
  model.set_extra(s, table);
}

std::map<int, std::map<double, double>> UnitLink::carry_extras(const std::string& sdk) const {
  std::map<int, std::map<double, double>> out;
  std::lock_guard lock(mutex_);
  const auto it = carry_.find(sdk);
  if (it == carry_.end()) return out;
  for (const int side : {1, -1}) {
    const ExtraTable& table = it->second[side];
    // An axis learned on one side only has an empty table for the other, which is left out.
    // Copying into a map also sorts the entries by speed.
    if (!table.empty()) out.emplace(side, std::map<double, double>(table.begin(), table.end()));
  }
  return out;
}

// Keeps the push of largest size with its sign: after 0.3, a push of -0.5 replaces it, and a later
// 0.4 changes nothing. An infinite value would never be displaced, so non-finite ones are refused.
void UnitLink::note_push(const std::string& sdk, double moved) {
  if (!std::isfinite(moved)) return;
  std::lock_guard lock(mutex_);
  const auto it = push_.find(sdk);
  const double held = it == push_.end() ? 0.0 : it->second;
  if (std::fabs(moved) > std::fabs(held)) push_.insert_or_assign(sdk, moved);
}

double UnitLink::pushes(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  const auto it = push_.find(sdk);
  return it == push_.end() ? 0.0 : it->second;
}

double UnitLink::pulse_gain(const std::string& sdk, double side) const {
  std::lock_guard lock(mutex_);
  const auto it = pulse_.find({sdk, side_key(side)});
  return it == pulse_.end() ? 1.0 : it->second;
}

void UnitLink::learn_pulse(const std::string& sdk, double side, double k_obs) {
  if (!std::isfinite(side) || !std::isfinite(k_obs)) return;
  std::lock_guard lock(mutex_);
  // An existing gain is left as it is; a first observation starts from 1.0, the neutral gain
  // pulse_gain() reports for an unlearned side.
  const auto [it, fresh] = pulse_.try_emplace({sdk, side_key(side)}, 1.0);
  it->second = next_pulse(it->second, k_obs);
}

std::map<int, double> UnitLink::pulse_gains(const std::string& sdk) const {
  std::lock_guard lock(mutex_);
  return sides_of(pulse_, sdk);
}

// Without an axis name this forgets every axis. Leans, pulse gains and run-on extras go; landings_
// and push_ are kept.
void UnitLink::forget_lean(const std::optional<std::string>& sdk) {
  const auto matches = [&sdk](const std::string& axis) { return !sdk || axis == *sdk; };
  std::lock_guard lock(mutex_);
  std::erase_if(lean_, [&](const auto& entry) { return matches(entry.first.first); });
  std::erase_if(pulse_, [&](const auto& entry) { return matches(entry.first.first); });
  std::erase_if(carry_, [&](const auto& entry) { return matches(entry.first); });
  // learn_carry also gave its tables to the models and starts a new speed from the model's figure,
  // so erasing carry_ alone would let forgotten extras return.
  for (const auto& [axis, model] : models_) {
    if (!matches(axis)) continue;
    model->set_extra(1.0, {});
    model->set_extra(-1.0, {});
  }
}

}  // namespace pivotta

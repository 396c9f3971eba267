#pragma once
// A MoverLink for tests of the mover and the unit jobs: it unwraps positions as
// a unit link does (angular axes continue past ±180, per axis, for the life of
// the fake), answers STOP from a flag the test sets (from any thread, a virtual
// clock's advance hook included), counts status reports and records what a
// move teaches (learn_carry, note_push). A test that wants learning to happen
// hands on_learn_carry a function that changes the model the way a link would.
// Thread-safe; reads no time.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ilink.h"
#include "app/link/travel.h"

namespace pivotta::testing {

struct CarryCall {
  std::string sdk;
  double side = 0.0;
  double speed = 0.0;
  std::optional<double> carried;

  friend bool operator==(const CarryCall&, const CarryCall&) = default;
};

struct PushCall {
  std::string sdk;
  double moved = 0.0;

  friend bool operator==(const PushCall&, const PushCall&) = default;
};

class FakeMoverLink : public MoverLink {
 public:
  // ---- the test's side
  // STOP (true) or clear it (false).
  void request_stop(bool requested = true);
  std::vector<CarryCall> carries() const;
  std::vector<PushCall> pushes() const;
  std::size_t reports() const;
  // Called (outside the fake's lock) for every learn_carry, after it is recorded.
  void on_learn_carry(std::function<void(const CarryCall&, Model&)> learn);
  // The last unwrapped position of an axis; none before its first reading.
  std::optional<double> last_unwrapped(const std::string& sdk) const;

  // ---- MoverLink
  std::optional<double> unwrapped(const std::string& sdk, std::optional<double> raw) override;
  bool stop_requested() const override;
  void report_maybe(UnitDevice& dev) override;
  void learn_carry(const std::string& sdk, double side, double speed, std::optional<double> carried,
                   Model& model) override;
  void note_push(const std::string& sdk, double moved) override;

 private:
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;  // guards what follows
  std::map<std::string, UnwrapRecord> unwrap_;
  std::vector<CarryCall> carries_;
  std::vector<PushCall> pushes_;
  std::size_t reports_ = 0;
  std::function<void(const CarryCall&, Model&)> learn_;
};

}  // namespace pivotta::testing

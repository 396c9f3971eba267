// SimFaults: the named faults a simulator's units can be given, each keyed by a
// unit's address in the simulated world. A fault holds wherever that unit
// serves, alone or as the head or a module of a linked rig; clear() lifts every
// fault of an address. What a caller of the unit sees:
//
//   drop(mac, after_s)       after_s seconds from the call, every unit connected
//                            by then that holds mac loses its link: is_connected
//                            false, no more readings, later calls raise
//                            RuntimeError "SIM: <mac> dropped off" (stop never
//                            raises). A unit connected after that is not touched.
//   refuse_connect(mac, n, text)  the next n connections that involve mac fail,
//                            after the connection's wait, with RuntimeError text.
//   stall(mac)               the axis takes no speed and no plan: it does not
//                            start, and numeric and stored-pose moves never arrive
//                            (a stop still reaches it).
//   freeze_readings(mac)     no reading is published: status().at stops.
//   fail_store(mac, slot)    storing into slot is not confirmed: false, nothing kept.
//   no_store_in_place(mac)   the unit offers no in-place store (empty).
//   fail_pose_read(mac, slot)  the slot's pose cannot be read back (empty).
//   refuse_pose_move(mac, text)  moves to a stored pose raise ValueError text.
//   battery(mac, percent)    the unit's battery reads percent (also as a module).
//   fail_shutter(mac)        the shutter signal raises RuntimeError.
//
// Thread-safe: one mutex guards the table; tests set faults from their thread
// while the units' clocks and callers read them. Time: drop() reads the clock
// given at construction.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"

namespace pivotta {

class SimFaults {
 public:
  explicit SimFaults(ClockRef clock);

  void drop(const std::string& mac, double after_s);
  void refuse_connect(const std::string& mac, int times, const std::string& text);
  void stall(const std::string& mac, bool on = true);
  void freeze_readings(const std::string& mac, bool on = true);
  void fail_store(const std::string& mac, std::int64_t slot);
  void no_store_in_place(const std::string& mac);
  void fail_pose_read(const std::string& mac, std::int64_t slot);
  void refuse_pose_move(const std::string& mac, const std::string& text);
  void battery(const std::string& mac, double percent);
  void fail_shutter(const std::string& mac);
  // Lifts every fault of the address.
  void clear(const std::string& mac);

  // ---- what the units ask; `members` are the addresses a unit holds

  // The first member dropped by `now` for a unit connected at `connected_at`.
  std::optional<std::string> dropped(const std::vector<std::string>& members, double connected_at,
                                     double now) const;
  // Counts one refused connection and gives its text, when one is due.
  std::optional<std::string> take_refusal(const std::vector<std::string>& members);
  bool stalled(const std::string& mac) const;
  bool frozen(const std::vector<std::string>& members) const;
  bool store_fails(const std::vector<std::string>& members, std::int64_t slot) const;
  bool in_place_missing(const std::vector<std::string>& members) const;
  bool pose_read_fails(const std::vector<std::string>& members, std::int64_t slot) const;
  std::optional<std::string> pose_move_refusal(const std::vector<std::string>& members) const;
  std::optional<double> battery_of(const std::string& mac) const;
  bool shutter_fails(const std::vector<std::string>& members) const;

 private:
  struct Knobs {
    std::optional<double> drop_at;
    int refusals = 0;
    std::string refusal_text;
    bool stalled = false;
    bool frozen = false;
    std::set<std::int64_t> failed_stores;
    bool no_in_place = false;
    std::set<std::int64_t> failed_reads;
    std::optional<std::string> pose_refusal;
    std::optional<double> battery;
    bool shutter_fails = false;
  };

  // The first member (address and knobs) whose knobs pass `test`, under the lock.
  template <class Table, class Test>
  static auto first(Table& knobs, const std::vector<std::string>& members, Test test)
      -> decltype(&*knobs.begin());

  const ClockRef clock_;
  mutable std::mutex mutex_;  // guards knobs_
  std::map<std::string, Knobs, std::less<>> knobs_;
};

}  // namespace pivotta

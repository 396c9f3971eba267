#pragma once
// What the CONTROL tab's stored positions tell the MOTION tab. Key K(i+1) lives
// in pose slot i of every unit, so storing or clearing a position can move or
// drop a motion key; the window holds the MOTION page through this interface and
// calls it from the GUI thread only.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pivotta {

class PoseSlotWatcher {
 public:
  virtual ~PoseSlotWatcher() = default;
  // How many motion keys there are: a slot below this belongs to a key.
  virtual std::size_t key_count() const = 0;
  // P(slot+1) was stored on every pose link; a key in that slot follows it.
  virtual void p_stored(std::int64_t slot) = 0;
  // P(slot+1) and every later slot were cleared (none: all of them); the keys
  // held there are stored again before the next move.
  virtual void p_cleared(std::optional<std::int64_t> slot) = 0;
};

}  // namespace pivotta

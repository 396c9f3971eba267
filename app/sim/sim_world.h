// The simulated world and the backend that opens its units.
//
// SimWorld: a fixed table of three simulated units, two heads and a slider,
// each owning one SimAxis. Every connection to a unit drives that same axis, so
// positions persist across connections for the life of the world; a kind
// column (head, slider) keys each unit's axis. It also gives the scan rows.
//
// SimBackend: the UnitBackend of `--simulate`. It owns one world, the units'
// faults (SimFaults) and the camera on the slider's shutter cable (SimCamera).
// Its scan takes 1.2 s and answers the world's rows; its connect takes 1.0 s
// and answers a SimDevice, alone or a linked rig; it opens no radio.
//
// Drive. Threaded: every connected unit runs a clock thread of its own that
// steps its axes every 0.01 s by the clock's elapsed time and publishes its
// status at least 0.25 s apart; for the application and for end-to-end runs
// (with a real or time-warped clock). Stepped: no threads; the test's virtual
// clock calls step_to() after each advance (its advance hook), which steps
// every connected unit in 0.01 s ticks up to that time and publishes on the
// same schedule, so a job run on one thread is deterministic.
//
// Randomness: one std::mt19937_64 from the seed (none: std::random_device)
// seeds two streams per connected unit, one for its clock and one for its
// caller; draws take the top 53 bits, the same on every standard library.
//
// Threads: scan on the scan worker, connect on each link's thread (several at
// once); step_to on whichever thread advanced the clock. The world is built
// whole at construction and never changes shape. Time: every wait, `now` and
// `at` goes through the options' clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/scan_row.h"
#include "app/core/unit_device.h"
#include "app/sim/sim_axis.h"
#include "app/sim/sim_camera.h"
#include "app/sim/sim_faults.h"

namespace pivotta {

// A uniform random source that gives the same numbers on every standard
// library: std::mt19937_64, each draw from the top 53 bits of one output.
class SimRandom {
 public:
  explicit SimRandom(std::uint64_t seed) : gen_(seed) {}
  std::uint64_t next() { return gen_(); }
  // In [0, 1).
  double uniform01() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }
  // In [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform01(); }

 private:
  std::mt19937_64 gen_;
};

// One unit of the simulated world.
struct SimUnitEntry {
  std::string mac;       // upper-case address
  std::string name;      // the model's display name
  std::string role;      // "pan" or "tilt" for a head, "-" otherwise
  std::string kind;      // "head" or "slider": keys the unit's axis
  double battery = 0.0;  // percent; never drains
  std::shared_ptr<SimAxis> axis;
};

class SimWorld {
 public:
  static constexpr std::string_view PAN_HEAD = "02:5A:11:00:00:A1";
  static constexpr std::string_view TILT_HEAD = "02:5A:11:00:00:B2";
  static constexpr std::string_view SLIDER = "02:5A:11:00:00:C3";

  SimWorld();
  SimWorld(const SimWorld&) = delete;
  SimWorld& operator=(const SimWorld&) = delete;

  // The three units in table order: the scan rows, their signals and groups
  // follow it.
  const std::vector<SimUnitEntry>& units() const noexcept { return units_; }
  // The unit with this address (exact text); null when there is none.
  const SimUnitEntry* find(std::string_view mac) const noexcept;
  // One new row per unit, in table order: its own group and master, signal
  // -48 - 6 * position, firmware "sim".
  ScanRows scan() const;

 private:
  std::vector<SimUnitEntry> units_;
};

enum class SimDrive { Threaded, Stepped };

struct SimOptions {
  ClockRef clock = nullptr;                          // none: the real clock
  std::optional<std::uint64_t> seed = std::nullopt;  // none: from std::random_device
  SimDrive drive = SimDrive::Threaded;
  std::shared_ptr<SimFaults> faults = nullptr;               // none: a new set on the clock
  std::optional<std::filesystem::path> card = std::nullopt;  // the camera's card; none: no photo
};

namespace detail {

class SimUnitCore;

// What a backend shares with the units it opened; they keep it alive.
class SimContext {
 public:
  SimContext(ClockRef clock, SimDrive drive, std::shared_ptr<SimFaults> faults,
             std::optional<std::filesystem::path> card);

  const ClockRef clock;
  const SimDrive drive;
  SimWorld world;
  const std::shared_ptr<SimFaults> faults;
  SimCamera camera;

  // Stepped drive: a unit to step until it is gone.
  void enlist(const std::shared_ptr<SimUnitCore>& unit);
  void step_to(double now);

 private:
  std::mutex step_mutex_;   // one stepping pass at a time
  std::mutex units_mutex_;  // guards units_
  std::vector<std::weak_ptr<SimUnitCore>> units_;
};

}  // namespace detail

class SimBackend final : public UnitBackend {
 public:
  static constexpr double SCAN_S = 1.2;
  static constexpr double CONNECT_S = 1.0;

  explicit SimBackend(SimOptions options = {});

  bool simulated() const override { return true; }
  // Waits 1.2 s, whatever `seconds` says, then the world's rows.
  ScanRows scan(double seconds) override;
  // Waits 1.0 s, whatever the time-out says, then opens the unit: alone, or
  // with the modules of `with_modules` that are in the world and differ from
  // the unit (others are dropped without a word). KeyError with the quoted
  // address for a unit not in the world: no unit, no thread.
  std::shared_ptr<UnitDevice> connect(const ConnectRequest& request) override;

  // Stepped drive: moves every connected unit on to `now` in 0.01 s ticks.
  // Threaded drive: nothing (the units' clocks run themselves).
  void step_to(double now);

  SimWorld& world() noexcept { return context_->world; }
  SimFaults& faults() noexcept { return *context_->faults; }
  SimCamera& camera() noexcept { return context_->camera; }
  const ClockRef& clock() const noexcept { return context_->clock; }
  SimDrive drive() const noexcept { return context_->drive; }

 private:
  const std::shared_ptr<detail::SimContext> context_;
  std::mutex seeds_mutex_;  // guards seeds_
  SimRandom seeds_;
};

}  // namespace pivotta

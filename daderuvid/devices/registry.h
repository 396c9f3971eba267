#pragma once
// One advertising unit as the scan sees it (DaderuvidDevice), the layout a
// master and its modules work as (DeviceSetup), identification of a unit's
// model by its advertised name, the two advertisement tests of the scan, and
// the matching of units to the catalogue's layouts.
//
// A unit record is one shared object, held as DeviceRef by the device book,
// its published lists, rigs, layouts and a device session. A newer
// advertisement of the unit makes a new record (copy_with_new_adv_data), so a
// holder of the older one keeps the older advertisement and signal strength.
// Only last_seen, missed_scans and setup change after construction; any thread
// may read and write them safely, and the methods that write them are const
// because every holder sees the record as const.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daderuvid/devices/handle.h"
#include "daderuvid/devices/model_type.h"
#include "daderuvid/protocol/dore.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

class DaderuvidDevice;
using DeviceRef = std::shared_ptr<const DaderuvidDevice>;

// Whether two references name the same unit: both empty, or records that are
// equal (same handle id).
bool same_unit(const DeviceRef& a, const DeviceRef& b) noexcept;

// A layout: the unit that heads it, the layout type and the further modules in
// layout order. Equal when the masters are the same unit, the types are equal
// and the modules are the same units in the same order.
struct DeviceSetup {
  DeviceRef master_device;
  DdvSetup setup_type;
  std::vector<DeviceRef> slave_devices = {};

  friend bool operator==(const DeviceSetup& a, const DeviceSetup& b) noexcept;
};

namespace detail {
struct StoredSetup;
}

class DaderuvidDevice : public std::enable_shared_from_this<DaderuvidDevice> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // What a record is made of; pass by name:
  //   DaderuvidDevice::create({.ble_device = handle, .model = ZUDA_REZ(),
  //                            .adv_data = adv, .rssi = -61});
  struct Options {
    std::shared_ptr<const DeviceHandle> ble_device;  // must not be empty
    const DaderuvidDeviceModel& model;
    LibDaderuvidDoreAdvData adv_data;
    std::int64_t rssi;
    std::optional<DeviceSetup> setup = std::nullopt;
    NowFn clock = {};  // empty: monotonic_now
  };

  // Reads the clock once into last_seen; missed_scans starts at 0. An empty
  // handle is an ArgumentError (a record without a handle could never be
  // compared or connected).
  static DeviceRef create(Options options);

  DaderuvidDevice(Passkey, Options&& options);
  ~DaderuvidDevice();
  DaderuvidDevice(const DaderuvidDevice&) = delete;
  DaderuvidDevice& operator=(const DaderuvidDevice&) = delete;

  const std::shared_ptr<const DeviceHandle>& ble_device() const noexcept { return ble_device_; }
  const DaderuvidDeviceModel& model() const noexcept { return *model_; }
  const LibDaderuvidDoreAdvData& adv_data() const noexcept { return adv_data_; }
  std::int64_t rssi() const noexcept { return rssi_; }

  // The unit's layout, none until the device session stores one. Any thread.
  std::optional<DeviceSetup> setup() const;
  // Replaces the layout (none clears it). Any thread. A layout that names this
  // very record (as master or module) does not keep it alive: the reference
  // to itself is held weakly, so no cycle forms.
  void set_setup(std::optional<DeviceSetup> setup) const;

  // Seconds on the record's clock when the unit was last heard.
  double last_seen() const noexcept { return last_seen_.load(); }
  // Sweeps in which the unit was missing; nothing in the library counts them up.
  std::int64_t missed_scans() const noexcept { return missed_scans_.load(); }

  // Computed on every read.
  const std::string& display_name() const noexcept;
  // The last two MAC bytes as upper-case hex joined by a colon ("9A:0B"). A MAC
  // of fewer than two bytes is a RangeError.
  std::string short_id() const;
  // True unless the advertisement flags an old slide module.
  bool is_calibrated() const noexcept;
  bool is_tilted() const noexcept;
  // Main firmware version, "major.minor" in decimal ("0.116").
  std::string firmware_version() const;
  // Radio chip firmware version, likewise.
  std::string esp32_version() const;

  // Marks the unit as heard now: last_seen from the clock, missed_scans 0.
  void seen() const;
  // True when missed_scans >= max_missed_scans or more than timeout seconds
  // passed since last_seen (the clock is read once). Each reason is logged at
  // DEBUG.
  bool should_remove(double timeout, std::int64_t max_missed_scans) const;
  // A new record of the same handle, model, layout and clock with this
  // advertisement and signal strength; fresh last_seen, missed_scans 0. This
  // record is left as it is.
  DeviceRef copy_with_new_adv_data(LibDaderuvidDoreAdvData new_adv_data, std::int64_t new_rssi) const;

  // DaderuvidDevice('ZudaREZ V1' 9A:0B TILT_ONLY rssi=-61)
  std::string text() const;

  // Equal exactly when the handles' ids are equal; the hash follows the id.
  friend bool operator==(const DaderuvidDevice& a, const DaderuvidDevice& b);
  std::size_t hash() const;

 private:
  std::shared_ptr<const detail::StoredSetup> store(std::optional<DeviceSetup> setup) const;

  const std::shared_ptr<const DeviceHandle> ble_device_;
  const DaderuvidDeviceModel* const model_;
  const LibDaderuvidDoreAdvData adv_data_;
  const std::int64_t rssi_;
  const NowFn clock_;
  // Replaced whole under setup_mutex_, never changed in place. (A mutex rather
  // than std::atomic<std::shared_ptr>: the latter's load in libstdc++ 12 releases
  // its internal lock with relaxed order, a race that ThreadSanitizer reports.)
  mutable std::mutex setup_mutex_;
  mutable std::shared_ptr<const detail::StoredSetup> setup_;
  mutable std::atomic<double> last_seen_;
  mutable std::atomic<std::int64_t> missed_scans_;
};

// The model whose advertised name is exactly device_name (letter case counts,
// no trimming), trying the catalogue, then its renamed variants, then the
// hand-held models; nullptr for the empty name or an unknown one.
const DaderuvidDeviceModel* identify_daderuvid_device(std::string_view device_name);

// A unit that advertises POSSIBLE_CANBUS_MASTER, or whose CAN-bus pairing flag
// is set.
bool is_canbus_master(const DaderuvidDevice& device) noexcept;
// A unit that advertises GROUP_MEMBER with its CAN-bus pairing flag set: the
// scan leaves it out. A group member without the flag is listed.
bool should_hide_from_device_scanner(const DaderuvidDevice& device) noexcept;

// ------------------------------------------------------------------ layout matching
//
// Which catalogue layout a master and its modules form. Every row of a model's
// layouts names the master's own type first and then one type per module slot;
// a row must take every given unit. Decisions go to the log at DEBUG.

// The first given unit, in the given order, that heads a row taking all the
// given units, with the first such row of its model; none when no row does.
// Modules are listed in the row's slot order. A StateError ("the layout has no
// module of type ...") leaves it when one unit is given twice and the repeat
// cannot fill a slot. An empty reference among the units is an ArgumentError.
std::optional<DeviceSetup> prepare_setup(const std::vector<DeviceRef>& devices);

// A layout with two or more ZudaREZ units (master or modules) fits only when at
// least one of them is tilted and one upright.
bool check_dual_zuda_rez_axis(const DeviceSetup& setup);
// A RireVEDO V3 (or V3 PRO) master with exactly one ZudaREZ module: whether that
// module's tilt fits the layout. Every other layout fits.
bool is_single_zuda_rez_leg(const DeviceSetup& setup);
// Whether the layout's master is one of the catalogue entries granted live
// mode (by entry, not by device type).
bool has_live_mode(const DeviceSetup& setup);

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::DaderuvidDevice> {
  std::size_t operator()(const daderuvid::DaderuvidDevice& device) const { return device.hash(); }
};

#include "daderuvid/devices/registry.h"

#include <utility>

#include <fmt/format.h>

#include "daderuvid/concurrency.h"
#include "daderuvid/devices/known_models.h"
#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace detail {

// A record's layout as the record keeps it. A reference to the record itself
// is kept as a mark instead of a pointer: the device session stores layouts
// headed by the session's own record, and a strong pointer there would keep
// the record alive in a cycle.
struct StoredSetup {
  struct Slot {
    DeviceRef unit;     // empty when `self`
    bool self = false;  // the record that holds this layout
  };
  Slot master;
  DdvSetup setup_type;
  std::vector<Slot> slaves;
};

}  // namespace detail

double monotonic_clock() { return detail::monotonic_seconds(); }

bool same_unit(const DeviceRef& a, const DeviceRef& b) noexcept {
  if (a == b) return true;
  if (!a || !b) return false;
  try {
    return *a == *b;
  } catch (...) {
    // A handle whose id cannot be read names no unit we could match.
    return false;
  }
}

bool operator==(const DeviceSetup& a, const DeviceSetup& b) noexcept {
  if (!same_unit(a.master_device, b.master_device)) return false;
  if (!(a.setup_type == b.setup_type)) return false;
  if (a.slave_devices.size() != b.slave_devices.size()) return false;
  for (std::size_t i = 0; i < a.slave_devices.size(); ++i) {
    if (!same_unit(a.slave_devices[i], b.slave_devices[i])) return false;
  }
  return true;
}

// ------------------------------------------------------------------ DaderuvidDevice

namespace {

Clock or_monotonic(Clock clock) {
  if (clock) return clock;
  return &monotonic_clock;
}

std::string version_text(std::int64_t major, std::int64_t minor) { return fmt::format("{}.{}", major, minor); }

}  // namespace

DeviceRef DaderuvidDevice::create(Options options) {
  if (!options.ble_device) throw ArgumentError("a unit record needs a device handle");
  return std::make_shared<const DaderuvidDevice>(Passkey{}, std::move(options));
}

DaderuvidDevice::DaderuvidDevice(Passkey, Options&& options)
    : ble_device_(std::move(options.ble_device)),
      model_(&options.model),
      adv_data_(std::move(options.adv_data)),
      rssi_(options.rssi),
      clock_(or_monotonic(std::move(options.clock))),
      setup_(store(std::move(options.setup))),
      last_seen_(clock_()),
      missed_scans_(0) {}

DaderuvidDevice::~DaderuvidDevice() = default;

std::shared_ptr<const detail::StoredSetup> DaderuvidDevice::store(std::optional<DeviceSetup> setup) const {
  if (!setup) return nullptr;
  auto slot = [this](DeviceRef& unit) {
    if (unit.get() == this) return detail::StoredSetup::Slot{nullptr, true};
    return detail::StoredSetup::Slot{std::move(unit), false};
  };
  auto stored = std::make_shared<detail::StoredSetup>(detail::StoredSetup{
      .master = slot(setup->master_device),
      .setup_type = setup->setup_type,
      .slaves = {},
  });
  stored->slaves.reserve(setup->slave_devices.size());
  for (DeviceRef& unit : setup->slave_devices) stored->slaves.push_back(slot(unit));
  return stored;
}

std::optional<DeviceSetup> DaderuvidDevice::setup() const {
  const std::shared_ptr<const detail::StoredSetup> stored = setup_.load();
  if (!stored) return std::nullopt;
  auto unit = [this](const detail::StoredSetup::Slot& slot) -> DeviceRef {
    return slot.self ? shared_from_this() : slot.unit;
  };
  DeviceSetup out{.master_device = unit(stored->master), .setup_type = stored->setup_type, .slave_devices = {}};
  out.slave_devices.reserve(stored->slaves.size());
  for (const auto& slot : stored->slaves) out.slave_devices.push_back(unit(slot));
  return out;
}

void DaderuvidDevice::set_setup(std::optional<DeviceSetup> setup) const { setup_.store(store(std::move(setup))); }

const std::string& DaderuvidDevice::display_name() const noexcept { return model_->display_name(); }

std::string DaderuvidDevice::short_id() const {
  const auto tail = sublist(adv_data_.mac, length(adv_data_.mac) - 2);
  return fmt::format("{:02X}:{:02X}", tail[0], tail[1]);
}

bool DaderuvidDevice::is_calibrated() const noexcept { return !adv_data_.old_slide_module_connected; }

bool DaderuvidDevice::is_tilted() const noexcept { return adv_data_.is_tilted; }

std::string DaderuvidDevice::firmware_version() const {
  return version_text(adv_data_.device_firmware_version_major, adv_data_.device_firmware_version_minor);
}

std::string DaderuvidDevice::esp32_version() const {
  return version_text(adv_data_.esp32_firmware_version_major, adv_data_.esp32_firmware_version_minor);
}

void DaderuvidDevice::seen() const {
  last_seen_.store(clock_());
  missed_scans_.store(0);
}

bool DaderuvidDevice::should_remove(double timeout, std::int64_t max_missed_scans) const {
  const double elapsed = clock_() - last_seen_.load();
  const std::int64_t missed = missed_scans_.load();
  const bool too_many_missed = missed >= max_missed_scans;
  const bool timed_out = elapsed > timeout;
  if (too_many_missed) {
    DaderuvidLog::debug([&] { return fmt::format("{} {} did not appear in the scan", display_name(), missed); });
  }
  if (timed_out) {
    DaderuvidLog::debug([&] { return display_name() + " " + pyfmt::fixed(elapsed, 0) + " seconds missing"; });
  }
  return too_many_missed || timed_out;
}

DeviceRef DaderuvidDevice::copy_with_new_adv_data(LibDaderuvidDoreAdvData new_adv_data, std::int64_t new_rssi) const {
  return create({
      .ble_device = ble_device_,
      .model = *model_,
      .adv_data = std::move(new_adv_data),
      .rssi = new_rssi,
      .setup = setup(),
      .clock = clock_,
  });
}

std::string DaderuvidDevice::text() const {
  return fmt::format("DaderuvidDevice('{}' {} {} rssi={})", display_name(), short_id(), adv_data_.setup.name(), rssi_);
}

bool operator==(const DaderuvidDevice& a, const DaderuvidDevice& b) {
  if (&a == &b) return true;
  return a.ble_device_->id() == b.ble_device_->id();
}

std::size_t DaderuvidDevice::hash() const { return std::hash<std::string>{}(ble_device_->id()); }

// ------------------------------------------------------------------ identification

const DaderuvidDeviceModel* identify_daderuvid_device(std::string_view device_name) {
  if (device_name.empty()) return nullptr;
  for (const DaderuvidDeviceModel& model : known_models()) {
    if (model.ble_adv_name() == device_name) return &model;
  }
  return nullptr;
}

bool is_canbus_master(const DaderuvidDevice& device) noexcept {
  const LibDaderuvidDoreAdvData& adv = device.adv_data();
  return adv.setup == DdvSetup::POSSIBLE_CANBUS_MASTER || adv.canbus_pairing_active;
}

bool should_hide_from_device_scanner(const DaderuvidDevice& device) noexcept {
  const LibDaderuvidDoreAdvData& adv = device.adv_data();
  return adv.setup == DdvSetup::GROUP_MEMBER && adv.canbus_pairing_active;
}

}  // namespace daderuvid

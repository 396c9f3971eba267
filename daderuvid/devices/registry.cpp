#include "daderuvid/devices/registry.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/concurrency.h"
#include "daderuvid/devices/known_models.h"
#include "daderuvid/devices/models.h"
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

NowFn or_monotonic(NowFn clock) {
  if (clock) return clock;
  return &monotonic_now;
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
  std::shared_ptr<const detail::StoredSetup> stored;
  {
    std::lock_guard lock(setup_mutex_);
    stored = setup_;
  }
  if (!stored) return std::nullopt;
  auto unit = [this](const detail::StoredSetup::Slot& slot) -> DeviceRef {
    return slot.self ? shared_from_this() : slot.unit;
  };
  DeviceSetup out{.master_device = unit(stored->master), .setup_type = stored->setup_type, .slave_devices = {}};
  out.slave_devices.reserve(stored->slaves.size());
  for (const auto& slot : stored->slaves) out.slave_devices.push_back(unit(slot));
  return out;
}

void DaderuvidDevice::set_setup(std::optional<DeviceSetup> setup) const {
  std::shared_ptr<const detail::StoredSetup> stored = store(std::move(setup));
  {
    std::lock_guard lock(setup_mutex_);
    std::swap(stored, setup_);
  }
  // The layout replaced is released here, outside the lock: releasing it may
  // destroy records, whose own destruction must not run under our mutex.
}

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

// ------------------------------------------------------------------ layout matching

namespace daderuvid {

namespace {

using D = DdvDevice;
using S = DdvSetup;

// The layouts in which a ZudaREZ master works as the pan axis, and those in
// which it works as the tilt axis.
constexpr DdvSetup PAN_ROLE_SETUPS[] = {
    S::PAN_ONLY,        S::PAN_TILT,           S::PAN_AND_SLIDE,           S::PAN_AND_DOLLY,
    S::PAN_AND_JIB,     S::PAN_AND_JIB_DARUVUZ, S::PAN_TILT_AND_SLIDE,      S::PAN_TILT_AND_DOLLY,
    S::PAN_TILT_AND_JIB, S::PAN_TILT_AND_JIB_DARUVUZ,
};
constexpr DdvSetup TILT_ROLE_SETUPS[] = {
    S::TILT_ONLY, S::TILT_AND_SLIDE, S::TILT_AND_DOLLY, S::TILT_AND_JIB, S::TILT_AND_JIB_DARUVUZ,
};

template <class Range, class T>
bool contains(const Range& range, const T& value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

std::optional<DdvDevice> type_of(const DeviceRef& unit) {
  if (!unit) return std::nullopt;
  return unit->model().device_type();
}

std::string quoted_type_names(const std::vector<DdvDevice>& types) {
  std::string out = "[";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    out += "'";
    out += types[i].name();
    out += "'";
  }
  return out + "]";
}

// The unit of `required` type to fill the next module slot: the first not yet
// picked, else (one unit given twice) the first of that type again; never the
// master.
const DeviceRef& pick_slave(const std::vector<DeviceRef>& devices, const DeviceRef& master, DdvDevice required,
                            const std::vector<DeviceRef>& already) {
  auto fits = [&](const DeviceRef& unit) { return type_of(unit) == required && !same_unit(unit, master); };
  for (const DeviceRef& unit : devices) {
    if (!fits(unit)) continue;
    const bool picked = std::any_of(already.begin(), already.end(), [&](const DeviceRef& p) { return same_unit(p, unit); });
    if (!picked) return unit;
  }
  for (const DeviceRef& unit : devices) {
    if (fits(unit)) return unit;
  }
  throw StateError("the layout has no module of type " + std::string(required.name()));
}

std::optional<DeviceSetup> match_setup(const std::vector<DeviceRef>& devices, const std::vector<DdvDevice>& current_types,
                                       const DeviceRef& master, const DeviceSetupSpec& spec) {
  const std::vector<DdvDevice>& row = spec.devices();
  if (row.size() != devices.size()) return std::nullopt;

  std::vector<DdvDevice> remaining = current_types;
  for (const DdvDevice type : row) {
    const auto it = std::find(remaining.begin(), remaining.end(), type);
    if (it == remaining.end()) return std::nullopt;
    remaining.erase(it);
  }

  if (master->model().device_type() == D::ZUDA_REZ) {
    if (master->is_tilted() && contains(PAN_ROLE_SETUPS, spec.setup())) {
      DaderuvidLog::debug([] { return std::string("ZudaREZ tilted, skipping the pan setup"); });
      return std::nullopt;
    }
    if (!master->is_tilted() && contains(TILT_ROLE_SETUPS, spec.setup())) {
      DaderuvidLog::debug([] { return std::string("ZudaREZ upright, skipping the tilt setup"); });
      return std::nullopt;
    }
  }

  std::vector<DeviceRef> modules;
  modules.reserve(row.size() - 1);
  for (std::size_t i = 1; i < row.size(); ++i) modules.push_back(pick_slave(devices, master, row[i], modules));

  DeviceSetup candidate{.master_device = master, .setup_type = spec.setup(), .slave_devices = std::move(modules)};
  if (!check_dual_zuda_rez_axis(candidate)) {
    DaderuvidLog::debug([] { return std::string("two ZudaREZs claim the same axis"); });
    return std::nullopt;
  }
  if (!is_single_zuda_rez_leg(candidate)) {
    DaderuvidLog::debug([] { return std::string("the lone ZudaREZ's tilt does not fit this setup"); });
    return std::nullopt;
  }
  DaderuvidLog::debug([&] { return "matching setup: " + std::string(spec.setup().name()); });
  return candidate;
}

// Whether some module (never the master) has one of the types.
bool any_slave_type(const DeviceSetup& setup, std::initializer_list<DdvDevice> types) {
  return std::any_of(setup.slave_devices.begin(), setup.slave_devices.end(), [&](const DeviceRef& unit) {
    const auto type = type_of(unit);
    return type && contains(types, *type);
  });
}

}  // namespace

std::optional<DeviceSetup> prepare_setup(const std::vector<DeviceRef>& devices) {
  if (devices.empty()) return std::nullopt;
  for (const DeviceRef& unit : devices) {
    if (!unit) throw ArgumentError("layout matching needs unit records, not empty references");
  }

  std::vector<DeviceRef> with_setups;
  for (const DeviceRef& unit : devices) {
    if (!unit->model().device_setups().empty()) with_setups.push_back(unit);
  }
  if (with_setups.empty()) {
    DaderuvidLog::debug([] { return std::string("no device with a predefined setup"); });
    return std::nullopt;
  }

  std::vector<DdvDevice> current_types;
  current_types.reserve(devices.size());
  for (const DeviceRef& unit : devices) current_types.push_back(unit->model().device_type());
  DaderuvidLog::debug([&] { return "device types at hand: " + quoted_type_names(current_types); });

  for (const DeviceRef& master : with_setups) {
    for (const DeviceSetupSpec& spec : master->model().device_setups()) {
      if (auto matched = match_setup(devices, current_types, master, spec)) return matched;
    }
  }
  DaderuvidLog::debug([] { return std::string("no setup matches the given devices"); });
  return std::nullopt;
}

bool check_dual_zuda_rez_axis(const DeviceSetup& setup) {
  std::vector<const DaderuvidDevice*> zuda_rezs;
  if (type_of(setup.master_device) == D::ZUDA_REZ) zuda_rezs.push_back(setup.master_device.get());
  for (const DeviceRef& unit : setup.slave_devices) {
    if (type_of(unit) == D::ZUDA_REZ) zuda_rezs.push_back(unit.get());
  }
  if (zuda_rezs.size() < 2) return true;
  const bool any_tilted = std::any_of(zuda_rezs.begin(), zuda_rezs.end(), [](auto* u) { return u->is_tilted(); });
  const bool any_upright = std::any_of(zuda_rezs.begin(), zuda_rezs.end(), [](auto* u) { return !u->is_tilted(); });
  return any_tilted && any_upright;
}

bool is_single_zuda_rez_leg(const DeviceSetup& setup) {
  const auto master_type = type_of(setup.master_device);
  if (master_type != D::RIRE_VEDO_V3 && master_type != D::RIRE_VEDO_PRO_V3) return true;
  const DaderuvidDevice* zuda_rez = nullptr;
  std::size_t count = 0;
  for (const DeviceRef& unit : setup.slave_devices) {
    if (type_of(unit) == D::ZUDA_REZ) {
      zuda_rez = unit.get();
      ++count;
    }
  }
  if (count != 1) return true;
  const bool tilted = zuda_rez->is_tilted();
  const DdvSetup type = setup.setup_type;
  if (type == S::PAN_TILT) return tilted;
  if (type == S::PAN_TILT_AND_SLIDE) {
    return any_slave_type(setup, {D::ZUVOVA_ZUV_PRO, D::SLIDE_MODULE, D::SLIDE_MODULE_V3}) ? tilted : true;
  }
  if (type == S::PAN_TILT_AND_DOLLY) return any_slave_type(setup, {D::RUDOD_IDA_V2, D::DUDER_UZED_V2}) ? tilted : true;
  if (type == S::PAN_TILT_AND_JIB_DARUVUZ) return true;
  if (type == S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ || type == S::PAN_TILT_DOLLY_AND_SLIDER) return tilted;
  return true;
}

bool has_live_mode(const DeviceSetup& setup) {
  if (!setup.master_device) return false;
  const DaderuvidDeviceModel* model = &setup.master_device->model();
  const DaderuvidDeviceModel* const live[] = {
      &RIRE_VEDO_V3(), &RIRE_VEDO_PRO_V3(), &ZUDA_REZ_FM(),    &RUDOD_IDA_V2(),
      &DUZAZ_IZ(),     &DUDER_UZED_V2(),    &RADIZA_ZEZI_V1(), &ZUVOVA_ZUV_FM(),
  };
  return contains(live, model);
}

}  // namespace daderuvid

/*
 * Supplies the inputs of DaderuvidDevice::create so that a test states only what it cares about.
 * unit() wraps the id in a FakeHandle, expands an Adv into complete advertisement data and passes
 * on the clock function. A test that drives time keeps its TestClock and gives the record fn();
 * both work on the same shared values.
 */
#pragma once
// Small builders for unit records: a handle with a fixed id, a settable clock
// that counts its readings, and advertisements with only the fields a test
// cares about.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/devices/registry.h"

namespace daderuvid::testing {

class FakeHandle final : public DeviceHandle {
 public:
  explicit FakeHandle(std::string id, std::string name = {}) : id_(std::move(id)), name_(std::move(name)) {}
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }

 private:
  std::string id_;
  std::string name_;
};

inline std::shared_ptr<const DeviceHandle> handle(std::string id) { return std::make_shared<FakeHandle>(std::move(id)); }

// A clock a test moves by hand; counts how often it was read.
struct TestClock {
  // Held by shared pointer so that the clock, its copies and the functions from fn() see one time
  // and one count.
  std::shared_ptr<double> now = std::make_shared<double>(100.0);
  std::shared_ptr<int> reads = std::make_shared<int>(0);

  NowFn fn() const {
    // Captures the pointers and not the clock object, so the function stays usable after the
    // TestClock is gone.
    return [now = now, reads = reads] {
      ++*reads;
      return *now;
    };
  }
  // Can be const because it changes the shared value and not the pointer.
  void set(double t) const { *now = t; }
  void advance(double dt) const { *now += dt; }
};

// An aggregate, so tests name just the fields they change; designated initialisers must follow the
// declaration order here.
struct Adv {
  std::vector<std::int64_t> mac = {0x12, 0x34, 0x56, 0x78, 0x9A, 0x0B};
  std::int64_t group_id = 0;
  DdvSetup setup = DdvSetup::NONE;
  bool is_tilted = false;
  bool old_slide_module_connected = false;
  bool canbus_pairing_active = false;
  std::int64_t device_major = 0, device_minor = 0, esp32_major = 0, esp32_minor = 0;

  LibDaderuvidDoreAdvData build() const {
    return LibDaderuvidDoreAdvData{
        .mac = mac,
        .group_id = group_id,
        .setup = setup,
        .wifi_channel = 0,
        .wifi_state = EspWifiState::NONE,
        .is_tilted = is_tilted,
        .old_slide_module_connected = old_slide_module_connected,
        .esp32_firmware_version_minor = esp32_minor,
        .esp32_firmware_version_major = esp32_major,
        .device_firmware_version_minor = device_minor,
        .device_firmware_version_major = device_major,
        .canbus_pairing_active = canbus_pairing_active,
    };
  }
};

// Leaving out the clock passes an empty function on to create().
inline DeviceRef unit(std::string id, const DaderuvidDeviceModel& model, Adv adv = {}, std::int64_t rssi = -60,
                      NowFn clock = {}) {
  return DaderuvidDevice::create(
      {.ble_device = handle(std::move(id)), .model = model, .adv_data = adv.build(), .rssi = rssi, .clock = std::move(clock)});
}

}  // namespace daderuvid::testing

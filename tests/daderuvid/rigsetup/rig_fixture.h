#pragma once
// A session on a virtual unit for the pairing and rig set-up tests, with a purely
// virtual clock: the waits of pairing and of the layout waits pass without real
// pauses, and a hook can change the unit between two pauses.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/session/pairing.h"
#include "daderuvid/session/rig_setup.h"
#include "daderuvid/session/session.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/session/session_fixture.h"
#include "tests/support/fake_transport.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/virtual_unit.h"

namespace daderuvid::testing {

// Short pairing times; the pause between polls is kept apart from the layout
// waits' pause so the two can be told apart in the recorded sleeps.
inline SessionConfig rig_config() {
  SessionConfig c = fast_config();
  c.pair_poll_interval = 0.25;
  c.pair_poll_timeout = 0.05;
  c.pair_timeout = 5.0;
  return c;
}

inline LibDaderuvidDoreAdvData adv_record(std::int64_t mac_last, std::int64_t group_id = 0xFFFF,
                                          DdvSetup setup = DdvSetup::GROUP_MEMBER, bool pairing = false) {
  return LibDaderuvidDoreAdvData{.mac = {0x10, 0x20, 0x30, 0x40, 0x50, mac_last},
                                 .group_id = group_id,
                                 .setup = setup,
                                 .wifi_channel = 0,
                                 .wifi_state = EspWifiState::NONE,
                                 .is_tilted = false,
                                 .old_slide_module_connected = false,
                                 .esp32_firmware_version_minor = 0,
                                 .esp32_firmware_version_major = 0,
                                 .device_firmware_version_minor = 0,
                                 .device_firmware_version_major = 0,
                                 .canbus_pairing_active = pairing};
}

// A unit record as a scan makes it, without a radio behind it.
inline DeviceRef unit_record(const DaderuvidDeviceModel& model, LibDaderuvidDoreAdvData adv) {
  static int next = 0;
  return DaderuvidDevice::create({.ble_device = std::make_shared<FakeRadioHandle>("R" + std::to_string(++next), ""),
                                  .model = model,
                                  .adv_data = std::move(adv),
                                  .rssi = -60});
}

inline FakeAdvertisement master_adv(std::uint16_t group_id = 0xFFFF, DdvSetup setup = DdvSetup::PAN_TILT,
                                    bool pairing = false) {
  FakeAdvertisement adv;
  adv.group_id = group_id;
  adv.setup = setup;
  adv.canbus_pairing_active = pairing;
  return adv;
}

class RigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (session_) session_->close();
    if (unit_) unit_->shutdown();
    transport_->dispose();
  }

  void open(VirtualFamily family = VirtualFamily::HEAD, FakeAdvertisement adv = master_adv(),
            VirtualUnit::Options options = {}, SessionConfig config = rig_config()) {
    const DaderuvidDeviceModel& model = model_for(family);
    transport_->start_scan();
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>("M1", ""), model.ble_adv_name(),
                                   adv.service_data(model), -50);
    ASSERT_TRUE(transport_->flush());
    const auto entries = transport_->book().entries();
    ASSERT_FALSE(entries.empty());
    device_ = entries.at(0);
    time_ = clock_.timebase();
    session_ = DaderuvidSession::open(*transport_, device_, config, time_);
    link_ = transport_->links().at(0);
    unit_ = VirtualUnit::create(family, options);
    unit_->attach(link_);
  }

  // A rig of the open session's master; recognised rigs keep the modules' order.
  Rig rig(std::vector<DeviceRef> slaves, DdvSetup setup, bool recognised = false) const {
    std::optional<DeviceSetup> resolved;
    if (recognised) resolved = DeviceSetup{.master_device = device_, .setup_type = setup, .slave_devices = slaves};
    return Rig(device_, std::move(slaves), setup, std::move(resolved));
  }

  const CommandSet& commands() const { return session_->commands(); }

  // After each pause, the hook gets the pause's running number (1, 2, ...).
  void on_pause(std::function<void(std::size_t)> hook) {
    clock_.on_sleep([this, hook = std::move(hook)](double) { hook(clock_.sleep_count()); });
  }
  // The time spent in the pauses of layout waits.
  double layout_wait_time() const {
    double total = 0.0;
    for (double s : clock_.sleeps()) {
      if (s == LAYOUT_POLL_PAUSE) total += s;
    }
    return total;
  }

  // The frames written to the unit, without the status, I/O-control status and
  // pairing readout requests of the waits and polls.
  std::vector<Bytes> commands_sent() const {
    const Bytes status = commands().status_get().encode();
    const Bytes ioctl = commands().ioctl_status_get().encode();
    const Bytes info = commands().canbus_info_get().encode();
    std::vector<Bytes> out;
    for (const auto& w : link_->writes()) {
      if (w.packet != status && w.packet != ioctl && w.packet != info) out.push_back(w.packet);
    }
    return out;
  }
  std::size_t writes_of(const DaderuvidCommand& command) const {
    const Bytes packet = command.encode();
    const auto writes = link_->writes();
    return static_cast<std::size_t>(
        std::count_if(writes.begin(), writes.end(), [&](const FakeWrite& w) { return w.packet == packet; }));
  }
  bool logged(const std::string& line) const {
    const auto texts = log_.texts();
    return std::find(texts.begin(), texts.end(), line) != texts.end();
  }
  std::vector<std::string> lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& t : log_.texts()) {
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    }
    return out;
  }

  LogCapture log_;
  std::shared_ptr<FakeTransport> transport_ = FakeTransport::create();
  // Time moves only when something sleeps; every pause is recorded. open()
  // hands the session its time base, and the tests pass the same to the waits.
  VirtualClock clock_;
  TimebaseRef time_;
  DeviceRef device_;
  std::shared_ptr<DaderuvidSession> session_;
  std::shared_ptr<FakeDeviceLink> link_;
  std::shared_ptr<VirtualUnit> unit_;
};

}  // namespace daderuvid::testing

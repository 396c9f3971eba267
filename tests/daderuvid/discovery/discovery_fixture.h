#pragma once
// A radio whose units advertise themselves whenever a scan starts and whose
// connections are answered by virtual units, for the discovery and connection
// tests. It wraps the fake radio and forwards everything else to it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/devices/models.h"
#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid::testing {

struct ScriptedUnit {
  std::string id;
  const DaderuvidDeviceModel* model;
  FakeAdvertisement adv;
  std::int64_t rssi = -50;
  std::optional<VirtualFamily> answers = std::nullopt;  // the virtual unit behind a connection
  std::optional<DdvSetup> reports = std::nullopt;       // the layout its status carries
  // Answers every command with a status frame cut short (its checksum still
  // sound), as a unit of unknown firmware might.
  bool garbled = false;
  VirtualUnit::Options options = {};                  // of the virtual unit
  std::function<void(VirtualModel&)> prepare = {};    // sets the virtual unit up first
};

class ScriptedRadio final : public Transport {
 public:
  explicit ScriptedRadio(std::vector<ScriptedUnit> units) : units_(std::move(units)) {}
  ~ScriptedRadio() override {
    for (auto& v : virtual_units()) v->shutdown();
    fake_->dispose();
  }

  std::shared_ptr<EventStream<DeviceList>> devices() override { return fake_->devices(); }
  std::shared_ptr<EventStream<DeviceRef>> device_updates() override { return fake_->device_updates(); }
  bool is_scanning() const override { return fake_->is_scanning(); }
  void start_scan() override {
    fake_->start_scan();
    for (const auto& u : units_) {
      fake_->push_advertisement(std::make_shared<FakeRadioHandle>(u.id, ""), u.model->ble_adv_name(),
                                u.adv.service_data(*u.model), u.rssi);
    }
    fake_->flush();
  }
  void stop_scan() override { fake_->stop_scan(); }
  void clear_devices() override { fake_->clear_devices(); }
  std::shared_ptr<DeviceLink> connect(const DeviceRef& device) override {
    auto link = fake_->connect(device);
    for (const auto& u : units_) {
      if (u.id != device->ble_device()->id() || !u.answers) continue;
      auto unit = VirtualUnit::create(*u.answers, u.options);
      unit->update_model([&](VirtualModel& m) {
        if (u.reports) m.setup = *u.reports;
        if (u.prepare) u.prepare(m);
      });
      auto fake_link = std::dynamic_pointer_cast<FakeDeviceLink>(link);
      if (u.garbled) {
        const Bytes full = unit->status_reply(unit->model());
        const std::vector<std::int64_t> cells(full.begin(), full.begin() + 8);
        std::weak_ptr<FakeDeviceLink> weak = fake_link;
        fake_link->set_write_handler([weak, cells](Channel channel, const Bytes&) {
          if (auto l = weak.lock()) l->push_notification(channel, VirtualUnit::close_reply(cells));
        });
      } else {
        unit->attach(fake_link);
      }
      std::lock_guard lock(mutex_);
      virtual_.push_back(unit);
    }
    return link;
  }
  void dispose() override { fake_->dispose(); }

  FakeTransport& fake() { return *fake_; }
  bool is_disposed() const { return fake_->is_disposed(); }
  // Links still connected.
  std::size_t open_links() const {
    std::size_t n = 0;
    for (const auto& l : fake_->links()) n += l->is_connected() ? 1 : 0;
    return n;
  }
  std::vector<std::shared_ptr<VirtualUnit>> virtual_units() const {
    std::lock_guard lock(mutex_);
    return virtual_;
  }
  // The first virtual unit a connection made.
  std::shared_ptr<VirtualUnit> unit() const {
    auto all = virtual_units();
    return all.empty() ? nullptr : all.front();
  }

 private:
  std::shared_ptr<FakeTransport> fake_ = FakeTransport::create();
  std::vector<ScriptedUnit> units_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<VirtualUnit>> virtual_;
};

inline FakeAdvertisement adv(std::vector<std::uint8_t> mac, DdvSetup setup, std::uint16_t group = 0) {
  FakeAdvertisement a;
  a.mac = std::move(mac);
  a.setup = setup;
  a.group_id = group;
  a.device_major = 0;
  a.device_minor = 116;
  return a;
}

// The reason of the public error a call raises; "" when it raised none.
template <class F>
std::string reason_of(F&& call, std::string* message = nullptr) {
  try {
    call();
  } catch (const Error& e) {
    if (message) *message = e.message;
    return e.reason;
  }
  return "";
}

}  // namespace daderuvid::testing

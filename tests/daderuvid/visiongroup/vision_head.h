#pragma once
// A head on the fake radio that relays a Vision Module: every general status it
// sends carries the vision bytes a test sets, it answers the module's settings
// request with a settings reply, and its I/O-control status with a group id.
// The session under test is a real one, opened on that link.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "daderuvid/devices/hand_models.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/vision.h"
#include "daderuvid/session/session.h"
#include "tests/daderuvid/session/session_fixture.h"
#include "tests/support/fake_transport.h"
#include "tests/support/virtual_unit.h"

namespace daderuvid::testing {

// The reply bytes of a head's general status: type 2, then zeros, with the
// given byte values at their offsets.
inline Bytes general_status(const std::map<std::size_t, std::int64_t>& bytes) {
  std::vector<std::int64_t> cells(120, 0);
  cells[0] = LibHeadModuleMk2BleResponse::GENERAL_STATUS.value();
  for (const auto& [at, value] : bytes) cells.at(at) = value;
  return VirtualUnit::close_reply(std::move(cells));
}

// The vision-module-connected bit of byte 37.
inline constexpr std::int64_t VISION_CONNECTED = 0x08;

// A vision settings reply (type 27) with the given bytes.
inline Bytes vision_settings_reply(const std::map<std::size_t, std::int64_t>& bytes) {
  std::vector<std::int64_t> cells(18, 0);
  cells[0] = LibHeadModuleMk2BleResponse::VISION_MODULE_SETTINGS_DATA.value();
  for (const auto& [at, value] : bytes) cells.at(at) = value;
  return VirtualUnit::close_reply(std::move(cells));
}

// The frame a vision sub-command builder writes, as the session would send it.
inline Bytes vision_frame(PacketBuilder build) {
  return DaderuvidCommand{.name = "expected", .channel = Channel::DATA, .build = std::move(build)}.encode();
}

class VisionHeadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (session_) session_->close();
    transport_->dispose();
  }

  // Opens a session on a unit of `model` advertising `group`; the head answers
  // as described above.
  void open(const DaderuvidDeviceModel& model = RIRE_VEDO_V3(), std::uint16_t advertised_group = 0xFFFF) {
    transport_->start_scan();
    FakeAdvertisement adv;
    adv.group_id = advertised_group;
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>("U1", ""), model.ble_adv_name(),
                                   adv.service_data(model), -50);
    ASSERT_TRUE(transport_->flush());
    const auto entries = transport_->book().entries();
    ASSERT_FALSE(entries.empty()) << model.display_name();
    device_ = entries.at(0);
    session_ = DaderuvidSession::open(*transport_, device_, fast_config(), clock_.timebase());
    link_ = transport_->links().at(0);
    link_->set_write_handler([this](Channel channel, const Bytes& packet) { answer(channel, packet); });
  }

  // Every later general status carries these bytes.
  void set_status(std::map<std::size_t, std::int64_t> bytes) {
    std::lock_guard lock(mutex_);
    status_bytes_ = std::move(bytes);
  }
  void set_settings(std::map<std::size_t, std::int64_t> bytes) {
    std::lock_guard lock(mutex_);
    settings_bytes_ = std::move(bytes);
  }
  // The group the head's I/O-control status reports (0xFFFF: none).
  void set_group(std::int64_t group) {
    std::lock_guard lock(mutex_);
    group_ = group;
  }
  // The head answers settings requests with a general status instead.
  void answer_settings_with_status() {
    std::lock_guard lock(mutex_);
    settings_as_status_ = true;
  }

  // The head sends a general status on its own; returns once it is decoded.
  void report_status(std::map<std::size_t, std::int64_t> bytes) {
    set_status(bytes);
    const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
    ASSERT_NE(head, nullptr);
    const auto before = head->general_status.load();
    link_->push_notification(Channel::DATA, general_status(bytes));
    ASSERT_TRUE(eventually([&] { return head->general_status.load() != before; }));
  }

  // The vision frames written to the head, in order.
  std::vector<Bytes> vision_writes() const {
    std::vector<Bytes> out;
    for (const auto& w : link_->writes()) {
      if (w.channel == Channel::DATA && w.packet.size() > 2 && w.packet[1] == vision::VISION_OPCODE) {
        out.push_back(w.packet);
      }
    }
    return out;
  }

  std::shared_ptr<FakeTransport> transport_ = FakeTransport::create();
  VirtualClock clock_;
  DeviceRef device_;
  std::shared_ptr<DaderuvidSession> session_;
  std::shared_ptr<FakeDeviceLink> link_;

 private:
  void answer(Channel channel, const Bytes& packet) {
    std::lock_guard lock(mutex_);
    if (channel == Channel::IO_CTRL) {
      VirtualModel model;
      model.group_id = group_;
      link_->push_notification(Channel::IO_CTRL, VirtualUnit::ioctl_status_reply(model));
      return;
    }
    const bool settings_request = packet.size() > 2 && packet[1] == vision::VISION_OPCODE && packet[2] == 10;
    if (settings_request && !settings_as_status_) {
      link_->push_notification(Channel::DATA, vision_settings_reply(settings_bytes_));
    } else {
      link_->push_notification(Channel::DATA, general_status(status_bytes_));
    }
  }

  mutable std::mutex mutex_;
  std::map<std::size_t, std::int64_t> status_bytes_ = {{37, VISION_CONNECTED}};
  std::map<std::size_t, std::int64_t> settings_bytes_;
  std::int64_t group_ = 0xFFFF;
  bool settings_as_status_ = false;
};

}  // namespace daderuvid::testing

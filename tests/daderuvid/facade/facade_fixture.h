#pragma once
// A Device over a session on the fake radio, with a virtual unit of any model
// on the far side and the session's virtual clock as the Device's time base.
// Frames the unit received are named by matching them, byte for byte, against
// commands built from the unit's own catalogue.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "daderuvid/api/device.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/devices/hand_models.h"
#include "daderuvid/devices/models.h"
#include "tests/daderuvid/session/session_fixture.h"

namespace daderuvid {

// Reaches the Device's private operations for the checks that need them.
struct DeviceTestPeer {
  static std::vector<RigAxis> drivable(const Device& d) { return d.drivable(); }
  static std::optional<DdvSetup> layout(const Device& d) { return d.layout(); }
  static std::vector<std::string> held(const Device& d) {
    std::vector<std::string> out;
    const auto groups = d.held();
    if (groups & Device::PAN_TILT) out.emplace_back("pan_tilt");
    if (groups & Device::SLIDE) out.emplace_back("slide");
    if (groups & Device::JIB) out.emplace_back("jib");
    if (groups & Device::DOLLY) out.emplace_back("dolly");
    return out;
  }
  static double ignored(Device& d, std::string_view key, double value) { return d.ignored(key, value); }
  static std::optional<std::string> layout_dissolved(const Device& d) { return d.layout_dissolved(); }
  static std::int64_t setup_value(const Device& d) { return d.setup_value(); }
  static bool rig_has_dolly(const Device& d) { return d.rig_has_dolly(); }
  static DaderuvidCommand free_move(const Device& d, double l, double a) { return d.dolly_free_move(l, a); }
  static DaderuvidCommand drive_along(const Device& d, double s) { return d.dolly_drive_along(s); }
  static void ensure_motors_powered(Device& d) { d.ensure_motors_powered(); }
  static bool motors_powered(const Device& d) { return d.motors_powered_.load(); }
  static bool dolly_path_ok(const Device& d) { return d.dolly_path_ok(); }
};

namespace testing {

struct UnitSpec {
  const DaderuvidDeviceModel* model;
  VirtualFamily family;
  std::optional<DdvSetup> reports = std::nullopt;  // the layout the unit's status carries
  DdvSetup advertises = DdvSetup::PAN_TILT;
  bool tilted = false;
};

class DeviceTest : public SessionTest {
 protected:
  void TearDown() override {
    dev_.reset();  // disconnects
    SessionTest::TearDown();
  }

  void open_unit(const UnitSpec& spec, VirtualUnit::Options options = {}, SessionConfig config = fast_config()) {
    transport_->start_scan();
    FakeAdvertisement adv;
    adv.setup = spec.advertises;
    adv.is_tilted = spec.tilted;
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>("U1", ""), spec.model->ble_adv_name(),
                                   adv.service_data(*spec.model), -50);
    ASSERT_TRUE(transport_->flush());
    const auto entries = transport_->book().entries();
    ASSERT_FALSE(entries.empty()) << spec.model->display_name();
    device_ = entries.at(0);
    session_ = DaderuvidSession::open(*transport_, device_, config, clock_.timebase());
    link_ = transport_->links().at(0);
    unit_ = VirtualUnit::create(spec.family, options);
    if (spec.reports) unit_->update_model([&](VirtualModel& m) { m.setup = *spec.reports; });
    unit_->attach(link_);
    dev_ = Device::create(session_, {.time = clock_.timebase()});
  }

  void open_head(std::optional<DdvSetup> reports = DdvSetup::PAN_TILT, VirtualUnit::Options options = {}) {
    open_unit({.model = &RIRE_VEDO_V3(), .family = VirtualFamily::HEAD, .reports = reports}, options);
  }

  // The frames the unit received from `from` on, each named.
  std::vector<std::string> frames(std::size_t from = 0, bool reads = true) const {
    std::vector<std::string> out;
    const auto received = unit_->received();
    for (std::size_t i = from; i < received.size(); ++i) {
      std::string name = name_of(received[i]);
      if (!reads && name == "read") continue;
      out.push_back(std::move(name));
    }
    return out;
  }
  std::size_t mark() const { return unit_->received().size(); }

  // Waits until the drive-position reader's background read has arrived, so
  // that it does not interleave with what a test records next.
  void settle_background_read(std::size_t reads_before) {
    ASSERT_TRUE(eventually([&] { return count_named("read") > reads_before; }));
  }
  std::size_t count_named(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& f : frames()) n += f == name ? 1 : 0;
    return n;
  }

  // Names for the commands a Device sends; a frame matching none is "?<code>".
  std::string name_of(const ReceivedFrame& frame) const {
    const CommandSet& c = session_->commands();
    std::vector<std::pair<std::string, std::function<DaderuvidCommand()>>> table{
        {"status", [&] { return c.status_get(); }},
        {"version", [&] { return c.version_get(); }},
        {"settings", [&] { return c.settings_get(); }},
        {"remote_version", [&] { return c.remote_version_get(); }},
        {"read", [&] { return c.numeric_position_read(CommandSet::CURRENT_POSITION_INDEX); }},
        {"abort", [&] { return c.motion_abort(); }},
        {"pan_tilt(0,0)", [&] { return c.manual_pan_tilt(0, 0); }},
        {"slide(0)", [&] { return c.manual_slide(0); }},
        {"jib(0,0)", [&] { return c.manual_jib_pan_tilt(0, 0); }},
        {"shift(0,0)", [&] { return c.point().shift(0, 0); }},
        {"transition_abort", [&] { return c.point().transition_abort(); }},
        {"tripod_move(0)", [&] { return c.settings().tripod_move(0); }},
        {"free(0,0)", [&] { return c.manual_free_move({}); }},
        {"power_on", [&] { return c.settings().high_power_mode(true); }},
        {"live_on", [&] { return c.settings().live_mode(true); }},
    };
    for (const auto& [label, make] : extra_) table.emplace_back(label, make);
    for (const auto& [label, make] : table) {
      try {
        const DaderuvidCommand command = make();
        if (command.channel == frame.channel && command.encode() == frame.packet) return label;
      } catch (const SessionError&) {
        // the family has no such command
      }
    }
    return "?" + (frame.code ? std::to_string(*frame.code) : std::string("-"));
  }
  // Names one more command for name_of.
  void name(std::string label, std::function<DaderuvidCommand()> make) {
    extra_.emplace_back(std::move(label), std::move(make));
  }

  std::shared_ptr<Device> dev_;
  std::vector<std::pair<std::string, std::function<DaderuvidCommand()>>> extra_;
};

// The public error `fn` throws, of the wanted kind; fails the test otherwise.
template <class E>
E error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "other error: " << e.what();
    throw;
  }
  ADD_FAILURE() << "no error";
  return E("none", "none");
}

}  // namespace testing
}  // namespace daderuvid

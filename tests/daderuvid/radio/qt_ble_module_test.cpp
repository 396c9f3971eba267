// The desktop radio's Bluetooth module when it cannot be loaded (missing, of
// another build, damaged): each scan, connection
// and Vision Module open fails at once, every time, with the radio's failure for
// a machine without a radio, naming Qt Bluetooth and the module, which the
// library's interface turns into its no_radio; nothing crashes and nothing is
// left running. The cases run in children of the test program in which the
// module fails each way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

#include "daderuvid/api/connect.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/transport/bleak_transport.h"
#include "daderuvid/transport/qt_ble_stack.h"
#include "daderuvid/transport/vision_radio.h"
#include "tests/daderuvid/units/units_fixture.h"
#include "tests/support/core_application.h"
#include "tests/support/fake_ble_stack.h"
#include "tests/support/without_libraries.h"

namespace daderuvid {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string MODULE = testsupport::module_file("daderuvid_qtble");

class QtBleModule : public ::testing::Test {
 protected:
  // Runs the calling case again in a child without the module; true when this is
  // that child, which then runs the checks.
  static bool in_child() {
    if (testsupport::in_child_without_libraries()) return true;
    testsupport::expect_pass_without_libraries({MODULE});
    return false;
  }

  // The radio's own failure for a module that is no library, and the loader's
  // reason after it (which names the file it tried).
  static void expect_no_radio(const std::string& message) {
    EXPECT_THAT(message,
                StartsWith("the desktop radio needs Qt Bluetooth, " + testsupport::expected_module_text(MODULE)));
  }

  void SetUp() override {
    if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
    app_.emplace();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::optional<testsupport::CoreApplication> app_;
};

TEST_F(QtBleModule, OneThatCannotBeLoadedMakesEachUseOfTheRadioFailAsNoRadio) {
  if (!in_child()) return;
  BleakTransport transport;
  const DeviceRef unit = DaderuvidDevice::create(
      {.ble_device = std::make_shared<BleDeviceHandle>(testing::FakeBleStack::peripheral("AA:BB:CC:DD:EE:01", "")),
       .model = RIRE_VEDO_V3(),
       .adv_data = testing::Adv{}.build(),
       .rssi = -60});
  struct Use {
    const char* name;
    std::function<void()> call;
  };
  const Use uses[] = {
      {"a scan", [&] { transport.start_scan(); }},
      {"a connection", [&] { (void)transport.connect(unit); }},
      {"a Vision Module's open", [] { VisionModuleRadio("VISION-01", std::nullopt, 0.5); }},
      {"a record of a device Qt reported",
       [] {
         const QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("AA:BB:CC:DD:EE:02")), QStringLiteral("V"), 0);
         (void)qt_ble_peripheral(info);
       }},
  };
  // The first use tries the module; every later one gets the same refusal.
  for (int round = 0; round < 2; ++round) {
    for (const Use& use : uses) {
      SCOPED_TRACE(std::string(use.name) + ", round " + std::to_string(round));
      try {
        use.call();
        ADD_FAILURE() << "it went ahead without the module";
      } catch (const TransportError& e) {
        EXPECT_EQ(e.failure, TransportFailure::ADAPTER_UNAVAILABLE);
        expect_no_radio(e.message);
      }
    }
  }
  EXPECT_FALSE(transport.is_scanning());
  transport.dispose();
}

TEST_F(QtBleModule, OneThatCannotBeLoadedIsNoRadioToAProgram) {
  if (!in_child()) return;
  try {
    (void)discover({.seconds = 0.5});
    ADD_FAILURE() << "a scan ran without the module";
  } catch (const ConnectionError& e) {
    EXPECT_EQ(e.reason, "no_radio");
    expect_no_radio(e.message);
  }
}

}  // namespace
}  // namespace daderuvid

#include <exception>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/concurrency.h"
#include "daderuvid/transport/bleak_transport.h"
#include "daderuvid/transport/qt_ble_stack.h"
#include "tests/support/core_application.h"
#include "tests/support/fake_ble_stack.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

namespace daderuvid {
namespace {

class QtBleStackTest : public ::testing::Test {
 private:
  testsupport::CoreApplication app_;
};

// This machine has no Bluetooth adapter: the scan start must be refused with a text
// that names the adapter, within a bounded wait.
TEST_F(QtBleStackTest, ScanStartWithoutAnAdapterIsRefused) {
  LoopThread loop("daderuvid-ble");
  QtBleStack stack;
  std::shared_ptr<BleScanner> scanner;
  std::string text;
  try {
    loop.run<int>(
        [&](Completer<int> done) {
          scanner = stack.make_scanner([](const BlePeripheral&, const BleAdvertisement&) {});
          scanner->start([done](std::exception_ptr failure) {
            if (failure) done.set_exception(failure);
            else done.set_value(0);
          });
        },
        30.0);
  } catch (const BleStackError& e) {
    text = e.what();
  }
  loop.call([s = std::move(scanner)] {});
  loop.stop();
  EXPECT_NE(text.find("unavailable"), std::string::npos) << text;
}

// A read asked of a client that never connected has nothing to read from: it must
// complete once, at once, with the stack's error and no value, and the client must
// still go away cleanly.
TEST_F(QtBleStackTest, ReadOnAClientThatNeverConnectedFailsAtOnce) {
  LoopThread loop("daderuvid-ble");
  QtBleStack stack;
  std::shared_ptr<BleClient> client;
  int completions = 0;
  std::exception_ptr failure;
  BleBytes value = {0xff};
  loop.run<int>(
      [&](Completer<int> done) {
        QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("AA:BB:CC:DD:EE:01")), QStringLiteral("DazOze"), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        client = stack.make_client(qt_ble_peripheral(info), [] {}, 5.0);
        const auto characteristic = std::make_shared<testing::FakeCharacteristic>(
            "c2720639-bdfc-4b8e-896d-b5bea0479976", std::vector<std::string>{"read"});
        client->read(characteristic, [&](std::exception_ptr f, BleBytes v) {
          ++completions;
          failure = f;
          value = std::move(v);
        });
        done.set_value(0);
      },
      30.0);
  loop.call([c = std::move(client)] {});
  loop.stop();
  EXPECT_EQ(completions, 1);
  ASSERT_NE(failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(failure), BleStackError);
  EXPECT_TRUE(value.empty());
}

// The same refusal through the radio: the adapter-unavailable failure with its
// message, the stack's text as the cause, and a radio that is idle afterwards.
TEST_F(QtBleStackTest, RadioScanWithoutAnAdapterFailsAsAdapterUnavailable) {
  BleakTransport transport;
  try {
    transport.start_scan();
    FAIL() << "the scan started";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.failure, TransportFailure::ADAPTER_UNAVAILABLE);
    EXPECT_EQ(e.message, "the Bluetooth adapter is unavailable");
    EXPECT_NE(e.text().find(" -- "), std::string::npos) << e.text();
  }
  EXPECT_FALSE(transport.is_scanning());
  transport.dispose();
}

}  // namespace
}  // namespace daderuvid

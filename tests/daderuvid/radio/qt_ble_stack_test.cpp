#include <exception>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/concurrency.h"
#include "daderuvid/transport/qt_ble_stack.h"

#include <QCoreApplication>

namespace daderuvid {
namespace {

class QtBleStackTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "qt_ble_stack";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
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

}  // namespace
}  // namespace daderuvid

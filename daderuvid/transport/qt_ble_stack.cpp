#include "daderuvid/transport/qt_ble_stack.h"

#include <utility>

#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/transport/base.h"
#include "daderuvid/transport/module/qt_ble.h"
#include "platform/shared_library.h"

namespace daderuvid {

namespace {

// The library's log and number texts, lent to the module, which keeps no copy of
// the library's state.
constexpr qt_ble::Host HOST{.warning = &DaderuvidLog::warning, .fixed = &pyfmt::fixed};

// Qt Bluetooth is reached through the radio's own module, loaded when the first
// scanner or client is made, not when the program starts. Loaded once per
// process; a failure stays.
const qt_ble::Api& stack_module() {
  static const auto loaded =
      platform::load_module_table<qt_ble::Api>(DADERUVID_QT_BLE_MODULE, qt_ble::ENTRY, DADERUVID_QT_BLE_MODULE_VERSION);
  if (loaded.table == nullptr) {
    throw TransportError(TransportFailure::ADAPTER_UNAVAILABLE,
                         loaded.unavailable("the desktop radio needs Qt Bluetooth"));
  }
  return *loaded.table;
}

}  // namespace

BlePeripheral qt_ble_peripheral(const QBluetoothDeviceInfo& info) { return stack_module().peripheral(info); }

std::unique_ptr<BleScanner> QtBleStack::make_scanner(BleDetection on_sighting) {
  return stack_module().scanner(HOST, std::move(on_sighting));
}

std::unique_ptr<BleClient> QtBleStack::make_client(const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                                   double connect_timeout) {
  return stack_module().client(HOST, peripheral, std::move(on_disconnected), connect_timeout);
}

}  // namespace daderuvid

#pragma once
// What the desktop radio's Bluetooth module (libdaderuvid_qtble) gives the device
// library: the scanner and clients of ble_stack.h on Qt Bluetooth, which only the
// module links, so that a program built on the library loads Qt Bluetooth, and
// Qt Network and the Kerberos libraries under it, at the radio's first scan or
// connection, not at its start. The library and the module are built together;
// the module states its
// build's version through daderuvid_qt_ble_version(), and another build's is refused.
//
// The module's exported function daderuvid_qt_ble() gives its table. The
// module holds none of the library's state: what it logs and the numbers it
// writes go through the library's functions in `Host`. The stack's failures are
// BleStackError, thrown or handed to a completion as ble_stack.h says. Threading
// as ble_stack.h: everything it makes is made, used and destroyed on the radio's
// loop thread, a thread with a running Qt event loop; no time is read but the
// client's connect time-out, a Qt timer.

#include <functional>
#include <memory>
#include <string>

#include "daderuvid/transport/ble_stack.h"

class QBluetoothDeviceInfo;

namespace daderuvid::qt_ble {

inline constexpr const char* ENTRY = "daderuvid_qt_ble";

// What the library lends the stack; it outlives every object the stack makes.
struct Host {
  // A warning for the library's log; `text` is called only when the log takes it.
  void (*warning)(const std::function<std::string()>& text) = nullptr;
  // `value` with `digits` decimals, as the library writes numbers.
  std::string (*fixed)(double value, int digits) = nullptr;
};

struct Api {
  // BleStack::make_scanner and make_client on Qt Bluetooth. A peripheral that
  // this stack did not report is refused with DEVICE_NOT_FOUND.
  std::unique_ptr<BleScanner> (*scanner)(const Host& host, BleDetection on_sighting) = nullptr;
  std::unique_ptr<BleClient> (*client)(const Host& host, const BlePeripheral& peripheral,
                                       BleDisconnected on_disconnected, double connect_timeout) = nullptr;
  // The stack's record of a device Qt reported, with what `client` needs to reach it.
  BlePeripheral (*peripheral)(const QBluetoothDeviceInfo& info) = nullptr;
};

}  // namespace daderuvid::qt_ble

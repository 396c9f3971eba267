#pragma once
// The Bluetooth LE central stack on Qt Bluetooth: scanning with
// QBluetoothDeviceDiscoveryAgent, connections with QLowEnergyController, adapter
// presence and power from QBluetoothLocalDevice. Every object it makes must be made,
// used and destroyed on one thread with a running Qt event loop (the radio's loop
// thread); see ble_stack.h for the contract.
//
// Qt Bluetooth is reached through the desktop radio's own module
// (transport/module/qt_ble.h), loaded by the first scanner or client made in the
// process, so that a program built on the library does not load it, nor Qt
// Network and the Kerberos libraries under it, at its start. When the module
// cannot be loaded, each make_scanner, make_client and qt_ble_peripheral throws
// the radio's TransportError ADAPTER_UNAVAILABLE (the program's no_radio), naming
// Qt Bluetooth, the module and the loader's reason; the failure stays for the
// process.

#include <memory>

#include "daderuvid/transport/ble_stack.h"

class QBluetoothDeviceInfo;

namespace daderuvid {

// The stack's record of a device Qt reported, with what make_client needs to reach it.
BlePeripheral qt_ble_peripheral(const QBluetoothDeviceInfo& info);

class QtBleStack final : public BleStack {
 public:
  std::unique_ptr<BleScanner> make_scanner(BleDetection on_sighting) override;
  std::unique_ptr<BleClient> make_client(const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                         double connect_timeout) override;
};

}  // namespace daderuvid

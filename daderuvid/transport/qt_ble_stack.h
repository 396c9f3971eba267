#pragma once
// The Bluetooth LE central stack on Qt Bluetooth: scanning with
// QBluetoothDeviceDiscoveryAgent, connections with QLowEnergyController, adapter
// presence and power from QBluetoothLocalDevice. Every object it makes must be made,
// used and destroyed on one thread with a running Qt event loop (the radio's loop
// thread); see ble_stack.h for the contract.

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

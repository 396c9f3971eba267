#pragma once
// What a transport hands out for each peripheral it hears: two read-only
// texts, and nothing else. A transport derives its own handle type from this
// interface; records of one unit share their handle.

#include <string>

namespace daderuvid {

class DeviceHandle {
 public:
  virtual ~DeviceHandle();

  // The radio's identifier of the peripheral (the Bluetooth address for the
  // desktop radio). Records are equal and hash alike exactly when their
  // handles' ids are equal, so it must be stable for one peripheral and differ
  // between peripherals.
  virtual std::string id() const = 0;
  // The name the radio reports for the peripheral; may be empty.
  virtual std::string name() const = 0;

 protected:
  DeviceHandle() = default;
  DeviceHandle(const DeviceHandle&) = default;
  DeviceHandle& operator=(const DeviceHandle&) = default;
};

}  // namespace daderuvid

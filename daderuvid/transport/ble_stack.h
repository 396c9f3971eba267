#pragma once
// The Bluetooth LE central stack as the desktop radio sees it: a scanner, a client
// per peripheral, its services and characteristics, and the stack's own error type.
// The radio talks only to this interface; the Qt adapter (qt_ble_stack.h) is the
// real one, tests use a scripted fake.
//
// Threading: every call into a stack object, the destruction of a scanner or client
// included, happens on the radio's event-loop thread, and the stack calls every
// callback (completions, sightings, notifications, disconnections) on that thread.
// Operations are asynchronous: each takes a completion that the stack calls exactly
// once, with an empty pointer on success or the failure (a read adds the value it
// got); it may run inside the call that started the operation (a refusal found at
// once) or later.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace daderuvid {

using BleBytes = std::vector<std::uint8_t>;

// The stack's own failure. `kind` sets apart the two failures that callers react to
// differently; everything else (adapter trouble, refused permission, GATT errors) is
// OTHER and is told apart by its text.
class BleStackError : public std::runtime_error {
 public:
  enum class Kind { OTHER, DEVICE_NOT_FOUND, TIMED_OUT };

  explicit BleStackError(const std::string& message, Kind kind = Kind::OTHER)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Whatever a stack needs beyond address and name to reach a peripheral again.
class BlePeripheralDetail {
 public:
  virtual ~BlePeripheralDetail() = default;
};

// The stack's record of one advertising peripheral.
struct BlePeripheral {
  std::string address;  // the platform's address text
  std::string name;     // empty when the peripheral has none
  std::shared_ptr<const BlePeripheralDetail> detail = {};
};

// One advertisement report.
struct BleAdvertisement {
  std::optional<std::string> local_name;
  // Service UUID text (lower case) to the service's data, in the order reported.
  std::vector<std::pair<std::string, BleBytes>> service_data;
  int rssi = 0;  // dBm
};

// Property names as the radio tests them: "read", "write", "write-without-response",
// "notify", "indicate".
class BleCharacteristic {
 public:
  virtual ~BleCharacteristic() = default;
  virtual std::string uuid() const = 0;  // 36-character text as the stack reports it
  virtual std::vector<std::string> properties() const = 0;
};

struct BleService {
  std::string uuid;
  std::vector<std::shared_ptr<BleCharacteristic>> characteristics;
};

using BleDone = std::function<void(std::exception_ptr)>;
// A read's completion: the failure, or an empty pointer and the value.
using BleValueDone = std::function<void(std::exception_ptr, BleBytes)>;
using BleDetection = std::function<void(const BlePeripheral&, const BleAdvertisement&)>;
using BleNotification = std::function<void(const BleCharacteristic&, const BleBytes&)>;
using BleDisconnected = std::function<void()>;

class BleScanner {
 public:
  virtual ~BleScanner() = default;
  // Starts scanning without a time limit; sightings go to the detection callback
  // from the moment the scan runs until it is stopped or destroyed.
  virtual void start(BleDone done) = 0;
  virtual void stop(BleDone done) = 0;
};

class BleClient {
 public:
  virtual ~BleClient() = default;
  // Connects and discovers every service with its characteristics, bounded by the
  // client's connect time-out (a BleStackError of kind TIMED_OUT when it runs out).
  virtual void connect(BleDone done) = 0;
  // The discovered services, in the stack's order; empty before connect succeeded.
  virtual std::vector<BleService> services() const = 0;
  // Enables notifications (or indications) on the characteristic; every value it
  // then sends goes to `on_value`.
  virtual void start_notify(const std::shared_ptr<BleCharacteristic>& characteristic, BleNotification on_value,
                            BleDone done) = 0;
  // With response: `done` runs once the peripheral acknowledged the write.
  virtual void write(const std::shared_ptr<BleCharacteristic>& characteristic, BleBytes data, bool with_response,
                     BleDone done) = 0;
  // Reads the characteristic's current value from the peripheral; `done` gets it
  // once the peripheral has answered.
  virtual void read(const std::shared_ptr<BleCharacteristic>& characteristic, BleValueDone done) = 0;
  // Ends the connection; `done` runs once it has ended. Without a connection it
  // completes at once.
  virtual void disconnect(BleDone done) = 0;
};

class BleStack {
 public:
  virtual ~BleStack() = default;
  virtual std::unique_ptr<BleScanner> make_scanner(BleDetection on_sighting) = 0;
  // `on_disconnected` runs whenever an established connection ends, whoever ended it.
  virtual std::unique_ptr<BleClient> make_client(const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                                 double connect_timeout) = 0;
};

}  // namespace daderuvid

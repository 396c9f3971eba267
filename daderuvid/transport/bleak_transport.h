#pragma once
// The desktop Bluetooth radio: scanning, the device book of units in range with its
// sweep of silent units, and GATT links to single units, on a Bluetooth LE central
// stack (Qt Bluetooth unless a test hands in another).
//
// Threads: every call into the stack and every stack callback runs on the radio's
// loop thread "daderuvid-ble"; the callback pump "daderuvid-ble-pump" runs the
// advertisement intake and the sweeps and publishes every event, so listeners
// never run on the loop thread. Callers block on their own thread, each wait
// bounded. Both threads start with the first scan or connection; dispose ends them.

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "daderuvid/concurrency.h"
#include "daderuvid/devices/handle.h"
#include "daderuvid/transport/base.h"
#include "daderuvid/transport/ble_core.h"
#include "daderuvid/transport/ble_stack.h"

class QTimer;

namespace daderuvid {

// The radio's handle of one advertising peripheral. Handles compare and hash by id
// alone, so handles made from different advertisements of one peripheral are
// interchangeable.
class BleDeviceHandle final : public DeviceHandle {
 public:
  explicit BleDeviceHandle(BlePeripheral peripheral);

  const BlePeripheral& peripheral() const { return peripheral_; }
  // The peripheral's address text.
  std::string id() const override { return peripheral_.address; }
  // The peripheral's name; empty when it has none.
  std::string name() const override { return peripheral_.name; }

  // BleDeviceHandle(AA:BB:CC:DD:EE:FF, RireVEDO) / BleDeviceHandle(AA:BB:CC:DD:EE:FF, )
  std::string text() const;
  std::size_t hash() const;
  friend bool operator==(const BleDeviceHandle& a, const BleDeviceHandle& b) { return a.id() == b.id(); }

 private:
  BlePeripheral peripheral_;
};

// Seconds, except the smoothing factor; pass by name.
struct BleakTransportOptions {
  double device_timeout = 3.0;
  double sweep_interval = 1.0;
  double rssi_smoothing = 0.2;
  double connect_timeout = 20.0;
  // How much longer than connect_timeout a connect's caller waits for the whole
  // connect (notifications enabled included) before it gives up.
  double connect_grace = 5.0;
  double write_timeout = 10.0;
  double disconnect_timeout = 5.0;
  // The Bluetooth LE central stack; empty: Qt Bluetooth.
  std::shared_ptr<BleStack> stack = {};
};

// How long dispose waits for the loop thread and for the pump.
inline constexpr double STOP_GRACE = 5.0;
inline constexpr double PUMP_GRACE = 2.0;

namespace detail {
struct BleRadio;
}

class BleakTransport final : public Transport {
 public:
  using Options = BleakTransportOptions;

  BleakTransport();
  explicit BleakTransport(Options options);
  // Disposes the radio (the end of its scoped use).
  ~BleakTransport() override;
  BleakTransport(const BleakTransport&) = delete;
  BleakTransport& operator=(const BleakTransport&) = delete;

  std::shared_ptr<EventStream<DeviceList>> devices() override;
  std::shared_ptr<EventStream<DeviceRef>> device_updates() override;
  bool is_scanning() const override;
  void start_scan() override;
  void stop_scan() override;
  void clear_devices() override;
  std::shared_ptr<DeviceLink> connect(const DeviceRef& device) override;
  void dispose() override;

  // Settings, read at each use; any thread, no value refused.
  double sweep_interval() const;
  void set_sweep_interval(double seconds);
  double connect_timeout() const;
  void set_connect_timeout(double seconds);
  double write_timeout() const;
  void set_write_timeout(double seconds);
  double disconnect_timeout() const;
  void set_disconnect_timeout(double seconds);
  // Kept in the device book.
  double device_timeout() const;
  void set_device_timeout(double seconds);
  double rssi_smoothing() const;
  void set_rssi_smoothing(double factor);

  // BleakTransport(2 devices, 1 connections, scanning)
  std::string text() const;

 private:
  std::shared_ptr<detail::BleRadio> radio_;
};

// One GATT connection to a unit, made by BleakTransport::connect.
class BleDeviceLink final : public DeviceLink, public std::enable_shared_from_this<BleDeviceLink> {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  BleDeviceLink(Passkey, DeviceRef device, BlePeripheral peripheral, std::shared_ptr<detail::BleRadio> owner);
  ~BleDeviceLink() override;
  BleDeviceLink(const BleDeviceLink&) = delete;
  BleDeviceLink& operator=(const BleDeviceLink&) = delete;

  const DeviceRef& device() const override { return device_; }
  bool is_connected() const override { return state_.load() == CONNECTED; }
  std::shared_ptr<EventStream<bool>> connection_changes() override { return connection_; }
  std::shared_ptr<EventStream<Bytes>> notifications(Channel channel) override;
  void write(Channel channel, const Bytes& packet) override;
  void request_low_latency() override;
  void disconnect() override;

 private:
  friend class BleakTransport;
  struct WriteJob;
  using Characteristic = std::shared_ptr<BleCharacteristic>;

  // Loop-thread tasks.
  LoopTask<void> start_task(double timeout);
  LoopTask<void> write_task(Channel channel, Bytes packet, double timeout);
  LoopTask<void> disconnect_task(bool quietly);
  void enable_notifications(std::size_t index, const Completer<void>& done);
  BleNotification make_sink(Channel channel);
  void on_disconnected();
  void publish_loss();
  void next_write();
  void abandon_write(const std::shared_ptr<WriteJob>& job);
  // Frees the write turn if write `seq` still holds it, and starts the next write.
  std::function<void()> turn_release(std::uint64_t seq);
  // The half-open close after a failed start: no event, the radio's list untouched.
  void hard_close();
  void close_streams();
  // Whether the calling thread is inside a callback of the link's streams, or
  // is the loop thread.
  bool called_back() const;

  const DeviceRef device_;
  const BlePeripheral peripheral_;
  const std::shared_ptr<detail::BleRadio> owner_;
  std::array<std::shared_ptr<EventStream<Bytes>>, 2> notifications_;
  std::shared_ptr<EventStream<bool>> connection_;
  // One state for the connected flag and the end of the connected period, so that
  // exactly one false is published however a loss and disconnect() interleave: a
  // loss queued on the pump that disconnect() overtakes is published by disconnect().
  enum : int { STARTING, CONNECTED, LOSS_QUEUED, LOSS_PUBLISHING, ENDED };
  std::atomic<int> state_{STARTING};
  Signal loss_published_;
  std::atomic<bool> closed_{false};
  // Set once the call that set closed_ has published the false it owed (or
  // failed to): from then on every caller may close the streams.
  Signal last_event_out_;
  std::atomic<bool> warned_low_latency_{false};

  // Loop thread only.
  std::shared_ptr<BleClient> client_;
  ChannelMap<Characteristic> writers_;
  ChannelMap<Characteristic> readers_;
  // The write turn: queued writes in the order they asked, and the one the stack
  // holds. An abandoned write keeps the turn until the stack answers it or the write
  // time-out runs out, so no two writes with response are ever in flight.
  std::deque<std::shared_ptr<WriteJob>> write_queue_;
  std::shared_ptr<WriteJob> in_flight_;
  std::uint64_t write_seq_ = 0;
};

namespace detail {

// The failure that stands for a refused scan start (or a Vision Module that could
// not be reached): permission words first, then adapter words, else `what`; the
// failure itself is the cause.
TransportError classify(const std::exception_ptr& error, const std::string& what);

// The name under which a sighting goes to the device book: the first of the local
// name and the peripheral's name that names a known model, else the first that is
// not empty, else empty.
std::string advertised_name(const BlePeripheral& peripheral, const BleAdvertisement& advertisement);

// The unqualified type name of a handle ("NoneType" for none), for the refusal of
// handles another kind of radio made.
std::string handle_type_name(const DeviceHandle* handle);

}  // namespace detail

}  // namespace daderuvid

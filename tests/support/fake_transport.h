#pragma once
// A radio for tests: a Transport and its DeviceLinks with no Bluetooth behind them.
// Like the desktop radio it keeps a DeviceBook, publishes every device list, unit
// update, notification and loss of connection on a real callback pump thread, and
// performs one write with response at a time per link. A test drives the far side:
// it pushes advertisements, notifications and connection losses, scripts failures
// of the next start, stop, connect or write, and reads back what was written.

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/concurrency.h"
#include "daderuvid/transport/ble_core.h"

namespace daderuvid::testing {

// The fake radio's own handle type; connect() refuses any other.
class FakeRadioHandle final : public DeviceHandle {
 public:
  FakeRadioHandle(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {}
  std::string id() const override { return id_; }
  std::string name() const override { return name_; }

 private:
  std::string id_;
  std::string name_;
};

// The 13 advertisement bytes a unit sends, from the fields a test cares about.
struct FakeAdvertisement {
  std::vector<std::uint8_t> mac = {0x12, 0x34, 0x56, 0x78, 0x9A, 0x0B};
  DdvSetup setup = DdvSetup::PAN_TILT;
  std::uint16_t group_id = 0;
  bool canbus_pairing_active = false;
  bool is_tilted = false;
  std::uint8_t device_major = 0, device_minor = 0, esp32_major = 0, esp32_minor = 0;

  Bytes payload() const;
  // The payload under the model's service UUID, as a scan reports it.
  ServiceData service_data(const DaderuvidDeviceModel& model) const;
};

// The operations whose next call a test can make fail.
enum class FakeOperation { START_SCAN, STOP_SCAN, CONNECT, WRITE };

// What one write put on the air.
struct FakeWrite {
  Channel channel;
  std::string characteristic_uuid;
  Bytes packet;

  bool operator==(const FakeWrite&) const = default;
};

// The GATT table a unit of this model exposes when the test sets none: one
// service with the model's four characteristics ("write" and "notify").
std::vector<GattService> default_gatt(const DaderuvidDeviceModel& model);

class FakeTransport;

class FakeDeviceLink final : public DeviceLink, public std::enable_shared_from_this<FakeDeviceLink> {
 public:
  // Runs on the writing thread for every write while the link's write turn is
  // held; it may throw (a TransportError fails the write), block, or answer with
  // push_notification.
  using WriteHandler = std::function<void(Channel, const Bytes&)>;

  FakeDeviceLink(DeviceRef device, std::weak_ptr<FakeTransport> owner, ResolvedChannels<GattCharacteristic> channels);

  // DeviceLink
  const DeviceRef& device() const override { return device_; }
  bool is_connected() const override { return connected_.load(); }
  std::shared_ptr<EventStream<bool>> connection_changes() override { return connection_; }
  std::shared_ptr<EventStream<Bytes>> notifications(Channel channel) override;
  void write(Channel channel, const Bytes& packet) override;
  void request_low_latency() override;
  void disconnect() override;

  // The far side, for tests.
  // A packet from the unit on `channel`, published on the pump thread.
  void push_notification(Channel channel, Bytes packet);
  // The unit drops the connection: false is published once, on the pump thread.
  void drop_connection();
  void set_write_handler(WriteHandler handler);
  // Everything written so far, in the order the writes reached the unit.
  std::vector<FakeWrite> writes() const;
  // The most writes that were ever inside the unit at once (1 when serialised).
  std::size_t max_writes_in_flight() const;
  std::size_t low_latency_requests() const;
  const ResolvedChannels<GattCharacteristic>& channels() const { return channels_; }

 private:
  friend class FakeTransport;
  void mark_connected() { connected_.store(true); }
  void close_streams();

  const DeviceRef device_;
  const std::weak_ptr<FakeTransport> owner_;
  const ResolvedChannels<GattCharacteristic> channels_;
  const std::shared_ptr<EventStream<Bytes>> data_;
  const std::shared_ptr<EventStream<Bytes>> io_ctrl_;
  const std::shared_ptr<EventStream<bool>> connection_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> closing_{false};
  Signal last_event_out_;  // set once the first disconnect() has published its false
  FifoLock write_turn_;

  mutable std::mutex mutex_;  // guards what follows
  WriteHandler write_handler_;
  std::vector<FakeWrite> writes_;
  std::size_t in_flight_ = 0;
  std::size_t max_in_flight_ = 0;
  std::size_t low_latency_requests_ = 0;
};

class FakeTransport final : public Transport, public std::enable_shared_from_this<FakeTransport> {
 public:
  struct Options {
    DeviceBook::Options book = {};
    // Bounds a write's wait for its turn behind earlier writes of the link.
    double write_timeout = 10.0;
  };

  static std::shared_ptr<FakeTransport> create();
  static std::shared_ptr<FakeTransport> create(Options options);
  ~FakeTransport() override;

  // Transport
  std::shared_ptr<EventStream<DeviceList>> devices() override { return book_.devices(); }
  std::shared_ptr<EventStream<DeviceRef>> device_updates() override { return book_.device_updates(); }
  bool is_scanning() const override { return scanning_.load(); }
  void start_scan() override;
  void stop_scan() override;
  void clear_devices() override;
  std::shared_ptr<DeviceLink> connect(const DeviceRef& device) override;
  void dispose() override;

  // The far side, for tests.
  // An advertisement report, judged by the book on the pump thread; ignored (like
  // the desktop radio's) unless a scan runs.
  void push_advertisement(std::shared_ptr<const FakeRadioHandle> handle, std::string advertised_name,
                          ServiceData service_data, std::int64_t rssi);
  // One sweep pass of the book, on the pump thread.
  void sweep();
  // Waits until the pump has run everything posted before; false when it did not
  // within a few seconds (or the pump is closed).
  bool flush();
  // The next call of `operation` fails with `error` (failures queue up in order);
  // the second form throws any failure, not only the transport's own.
  void fail_next(FakeOperation operation, TransportError error);
  void fail_next(FakeOperation operation, std::exception_ptr failure);
  // The GATT table a unit (by handle id) exposes from its next connect on.
  void set_gatt(const std::string& handle_id, std::vector<GattService> services);

  DeviceBook& book() { return book_; }
  bool is_disposed() const { return disposed_.load(); }
  // The pump thread, once it runs.
  std::optional<ThreadIdent> pump_thread() const { return pump_.thread_ident(); }
  // Links connect() returned that are not disconnected yet.
  std::vector<std::shared_ptr<FakeDeviceLink>> links() const;
  std::size_t scanner_starts() const;
  double write_timeout() const { return write_timeout_; }

 private:
  friend class FakeDeviceLink;
  explicit FakeTransport(Options options);

  void deliver(std::function<void()> job) { pump_.post(std::move(job)); }
  void forget(const FakeDeviceLink* link);
  // The scripted failure of this call of `operation`, if one is queued.
  std::exception_ptr take_failure(FakeOperation operation);

  DeviceBook book_;
  CallbackPump pump_;
  const double write_timeout_;
  std::atomic<bool> scanning_{false};
  std::atomic<bool> disposed_{false};
  std::mutex scan_mutex_;  // serialises start_scan, stop_scan and dispose

  mutable std::mutex mutex_;  // guards what follows
  std::vector<std::shared_ptr<FakeDeviceLink>> links_;
  std::map<FakeOperation, std::deque<std::exception_ptr>> failures_;
  std::map<std::string, std::vector<GattService>> gatt_;
  std::size_t scanner_starts_ = 0;
};

}  // namespace daderuvid::testing

/*
 * Simulates a Bluetooth transport in memory, from scanning and advertising through connecting to
 * writes and notifications. Events injected by the test go through deliver, while connect, write
 * and disconnect do their work on the caller's thread. Scan starts and stops, connects and writes
 * first ask for a scripted failure, and each failure is used up by the operation that throws it. A
 * link points back to its transport weakly, and the transport lists the link until its disconnect
 * takes it off. Disposal disconnects the links before it closes the device book and then the pump.
 */
#include "tests/support/fake_transport.h"

#include <algorithm>
#include <typeinfo>

#include <fmt/format.h>

#include "daderuvid/logging.h"

namespace daderuvid::testing {

namespace {

// Adds unless the stream is closed, also when it closes in the meantime.
template <class T>
void emit(const std::shared_ptr<EventStream<T>>& stream, const T& event) {
  if (stream->is_closed()) return;
  try {
    stream->add(event);
  } catch (const StateError&) {
  }
}

}  // namespace

// Packs the fields into 13 bytes; byte 3 stays zero, and a MAC shorter than six bytes leaves the
// rest of bytes 4 to 9 zero. For example, device_minor 5 with the tilt flag gives 11 in byte 1,
// group_id 0x1234 gives 0x12 then 0x34, and device_major 2 with esp32_major 3 gives 0x23 in the
// last byte.
Bytes FakeAdvertisement::payload() const {
  Bytes out(13, 0);
  out[0] = static_cast<std::uint8_t>((setup.value() & 0x7F) | (canbus_pairing_active ? 0x20 : 0));
  out[1] = static_cast<std::uint8_t>(((device_minor & 0x7F) << 1) | (is_tilted ? 1 : 0));
  out[2] = esp32_minor;
  for (std::size_t i = 0; i < 6 && i < mac.size(); ++i) out[4 + i] = mac[i];
  out[10] = static_cast<std::uint8_t>(group_id >> 8);
  out[11] = static_cast<std::uint8_t>(group_id & 0xFF);
  out[12] = static_cast<std::uint8_t>(((device_major & 0x0F) << 4) | (esp32_major & 0x0F));
  return out;
}

ServiceData FakeAdvertisement::service_data(const DaderuvidDeviceModel& model) const {
  return {{model.service_uuid(), payload()}};
}

// The layout connect uses for a handle that has no entry from set_gatt.
std::vector<GattService> default_gatt(const DaderuvidDeviceModel& model) {
  return {GattService{
      .uuid = model.service_uuid(),
      .characteristics = {{model.data_write_uuid(), {"write"}},
                          {model.data_read_uuid(), {"notify"}},
                          {model.ioctl_write_uuid(), {"write"}},
                          {model.ioctl_read_uuid(), {"notify"}}},
  }};
}

// ---------------------------------------------------------------- FakeDeviceLink

FakeDeviceLink::FakeDeviceLink(DeviceRef device, std::weak_ptr<FakeTransport> owner,
                               ResolvedChannels<GattCharacteristic> channels)
    : device_(std::move(device)),
      owner_(std::move(owner)),
      channels_(std::move(channels)),
      data_(EventStream<Bytes>::create("ble.data")),
      io_ctrl_(EventStream<Bytes>::create("ble.ioCtrl")),
      connection_(EventStream<bool>::create("ble.connection")) {}

std::shared_ptr<EventStream<Bytes>> FakeDeviceLink::notifications(Channel channel) {
  return channel == Channel::DATA ? data_ : io_ctrl_;
}

void FakeDeviceLink::write(Channel channel, const Bytes& packet) {
  if (!connected_.load()) {
    throw TransportError(TransportFailure::NOT_CONNECTED, device_->display_name() + " is not connected");
  }
  // A link can outlive its transport; it then uses a 10 second limit and meets no scripted
  // failures.
  const auto owner = owner_.lock();
  const double timeout = owner ? owner->write_timeout() : 10.0;
  if (!write_turn_.acquire(timeout)) {
    throw TransportError(TransportFailure::TIMEOUT,
                         fmt::format("could not write on {} within {:.0f} s", channel_name(channel), timeout));
  }
  // Gives the turn back on every way out, including a throw from a scripted failure or from the
  // handler; otherwise the next write would wait for its full timeout.
  detail::AtScopeExit release([this] { write_turn_.release(); });
  if (owner) {
    // Thrown before the write is recorded, so a write failed this way does not show up in
    // writes().
    if (auto failure = owner->take_failure(FakeOperation::WRITE)) std::rethrow_exception(failure);
  }
  const GattCharacteristic* target = channels_.writers.find(channel);
  WriteHandler handler;
  {
    // The handler is copied under the lock but called after it is released, so it may itself call
    // writes() or set_write_handler() without blocking on mutex_.
    std::lock_guard lock(mutex_);
    writes_.push_back(FakeWrite{channel, target ? target->uuid : std::string(), packet});
    max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    handler = write_handler_;
  }
  // Declared after the release guard and therefore run before it: the count drops while the turn
  // is still held. In the other order the next writer could count this finished write and push the
  // maximum to 2 without any overlap.
  detail::AtScopeExit done([this] {
    std::lock_guard lock(mutex_);
    --in_flight_;
  });
  if (handler) handler(channel, packet);
}

void FakeDeviceLink::request_low_latency() {
  std::lock_guard lock(mutex_);
  ++low_latency_requests_;
}

// The exchange on closing_ picks one caller to do the real work. It publishes false only if the
// link was still connected, so a disconnect after drop_connection sends no second false.
void FakeDeviceLink::disconnect() {
  // As the desktop link: a later call closes the streams too, once the first
  // has published its false, unless it comes from inside a callback of the
  // link, which the first may be waiting for.
  if (closing_.exchange(true)) {
    const auto calling_back = [](const auto& stream) { return stream->is_delivering_here(); };
    if (calling_back(connection_) || calling_back(data_) || calling_back(io_ctrl_)) return;
    last_event_out_.wait();
    close_streams();
    return;
  }
  {
    // Set even if publishing throws, since later callers wait on this signal before they close the
    // streams.
    const detail::AtScopeExit out([this] { last_event_out_.set(); });
    const bool was_connected = connected_.exchange(false);
    if (was_connected) emit(connection_, false);
  }
  close_streams();
  if (const auto owner = owner_.lock()) owner->forget(this);
}

void FakeDeviceLink::close_streams() {
  // Can run more than once for a link, as a later disconnect call closes the streams as well.
  data_->close();
  io_ctrl_->close();
  connection_->close();
}

void FakeDeviceLink::push_notification(Channel channel, Bytes packet) {
  const auto owner = owner_.lock();
  if (!owner) return;
  // The closure holds the stream itself rather than the link, so a delivery still pending does not
  // depend on the link being alive. Once the transport is gone the packet is dropped.
  owner->deliver([stream = notifications(channel), packet = std::move(packet)] { emit(stream, packet); });
}

// Only the call that flips connected_ publishes the loss. The streams stay open until disconnect
// closes them.
void FakeDeviceLink::drop_connection() {
  if (!connected_.exchange(false)) return;
  if (const auto owner = owner_.lock()) owner->deliver([stream = connection_] { emit(stream, false); });
  DaderuvidLog::info([&] { return device_->display_name() + " disconnected"; });
}

// Applies to writes that begin afterwards; one already past its recording step keeps the handler
// it copied.
void FakeDeviceLink::set_write_handler(WriteHandler handler) {
  std::lock_guard lock(mutex_);
  write_handler_ = std::move(handler);
}

std::vector<FakeWrite> FakeDeviceLink::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::size_t FakeDeviceLink::max_writes_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

std::size_t FakeDeviceLink::low_latency_requests() const {
  std::lock_guard lock(mutex_);
  return low_latency_requests_;
}

// ---------------------------------------------------------------- FakeTransport

std::shared_ptr<FakeTransport> FakeTransport::create() { return create(Options{}); }

std::shared_ptr<FakeTransport> FakeTransport::create(Options options) {
  auto transport = std::shared_ptr<FakeTransport>(new FakeTransport(std::move(options)));
  // Started only once a shared_ptr owns the transport, because connect hands weak_from_this() to
  // its links.
  transport->pump_.start();
  return transport;
}

FakeTransport::FakeTransport(Options options)
    : book_("ble", std::move(options.book)), pump_("fake"), write_timeout_(options.write_timeout) {}

// Queued advertisements and sweeps capture a bare this, so the pump is closed before the members
// they use are destroyed.
FakeTransport::~FakeTransport() { pump_.close(); }

void FakeTransport::start_scan() {
  std::lock_guard scan(scan_mutex_);
  if (disposed_.load()) throw TransportError(TransportFailure::NOT_CONNECTED, "transport disposed");
  // A start during a running scan succeeds without being counted and leaves any scripted failure
  // queued for a later start.
  if (scanning_.load()) return;
  if (auto failure = take_failure(FakeOperation::START_SCAN)) std::rethrow_exception(failure);
  {
    // Taken only now because take_failure locks mutex_ itself. A start that failed above is not
    // counted.
    std::lock_guard lock(mutex_);
    ++scanner_starts_;
  }
  scanning_.store(true);
}

void FakeTransport::stop_scan() {
  std::lock_guard scan(scan_mutex_);
  // Cleared before the scripted failure is thrown, so a stop that fails still ends the reporting
  // of advertisements.
  scanning_.store(false);
  if (disposed_.load()) return;
  if (auto failure = take_failure(FakeOperation::STOP_SCAN)) std::rethrow_exception(failure);
}

void FakeTransport::clear_devices() { book_.clear(); }

std::shared_ptr<DeviceLink> FakeTransport::connect(const DeviceRef& device) {
  if (disposed_.load()) throw TransportError(TransportFailure::NOT_CONNECTED, "transport disposed");
  const DeviceHandle* handle = device ? device->ble_device().get() : nullptr;
  // A null device or missing handle also ends up here, since the cast of a null pointer gives
  // null. The check comes before take_failure, so a foreign handle does not use up a scripted
  // connect failure.
  if (dynamic_cast<const FakeRadioHandle*>(handle) == nullptr) {
    const std::string type = handle ? typeid(*handle).name() : "none";
    throw TransportError(TransportFailure::CONNECTION_FAILED,
                         "FakeTransport only connects to handles it produced itself, got " + type);
  }
  if (auto failure = take_failure(FakeOperation::CONNECT)) std::rethrow_exception(failure);
  std::vector<GattService> services;
  {
    std::lock_guard lock(mutex_);
    const auto it = gatt_.find(handle->id());
    services = it != gatt_.end() ? it->second : default_gatt(device->model());
  }
  std::vector<std::pair<std::string, GattCharacteristic>> discovered;
  // Flattens the services into one list for resolve_channels, so channels may be spread over
  // several services: two services of two characteristics give four pairs.
  for (const auto& service : services) {
    for (const auto& characteristic : service.characteristics) discovered.emplace_back(characteristic.uuid, characteristic);
  }
  auto channels = resolve_channels(device->model(), discovered, device->display_name());
  auto link = std::make_shared<FakeDeviceLink>(device, weak_from_this(), std::move(channels));
  link->mark_connected();
  std::lock_guard lock(mutex_);
  links_.push_back(link);
  return link;
}

void FakeTransport::dispose() {
  {
    // Shares the lock with start_scan, so a concurrent start either sees disposed_ and throws or
    // has its scanning_ flag cleared here.
    std::lock_guard scan(scan_mutex_);
    if (disposed_.exchange(true)) return;
    scanning_.store(false);
  }
  // links() returns a copy, which matters because each disconnect calls forget and erases from
  // links_ during the loop.
  for (const auto& link : links()) link->disconnect();
  book_.forget_all();
  book_.close();
  pump_.close();
}

void FakeTransport::push_advertisement(std::shared_ptr<const FakeRadioHandle> handle, std::string advertised_name,
                                       ServiceData service_data, std::int64_t rssi) {
  // Checked when the advertisement is pushed and not again on delivery, so one queued before
  // stop_scan is still ingested.
  if (!scanning_.load() || disposed_.load()) return;
  deliver([this, handle = std::move(handle), name = std::move(advertised_name), data = std::move(service_data), rssi] {
    try {
      book_.ingest(handle, name, data, rssi);
    } catch (...) {
      const auto failure = std::current_exception();
      DaderuvidLog::warning([&] {
        const std::string who = handle->name().empty() ? handle->id() : handle->name();
        return who + " could not be handled: " + cause_text(failure);
      });
    }
  });
}

void FakeTransport::sweep() {
  deliver([this] { book_.sweep(); });
}

// Relies on deliveries running in order: once the signal is set, those queued earlier have run.
// The result is false after 10 seconds. The shared signal stays valid for a task that runs after
// the wait has given up.
bool FakeTransport::flush() {
  auto done = std::make_shared<Signal>();
  deliver([done] { done->set(); });
  return done->wait(10.0);
}

void FakeTransport::fail_next(FakeOperation operation, TransportError error) {
  fail_next(operation, std::make_exception_ptr(std::move(error)));
}

// Failures queue up per operation: two queued for CONNECT fail the next two connects in that
// order, and the third goes through.
void FakeTransport::fail_next(FakeOperation operation, std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  failures_[operation].push_back(std::move(failure));
}

std::exception_ptr FakeTransport::take_failure(FakeOperation operation) {
  std::lock_guard lock(mutex_);
  auto& queue = failures_[operation];
  if (queue.empty()) return nullptr;
  std::exception_ptr failure = std::move(queue.front());
  queue.pop_front();
  return failure;
}

// Read at connect time, so links that are already open keep the channels they resolved.
void FakeTransport::set_gatt(const std::string& handle_id, std::vector<GattService> services) {
  std::lock_guard lock(mutex_);
  gatt_[handle_id] = std::move(services);
}

std::vector<std::shared_ptr<FakeDeviceLink>> FakeTransport::links() const {
  std::lock_guard lock(mutex_);
  return links_;
}

std::size_t FakeTransport::scanner_starts() const {
  std::lock_guard lock(mutex_);
  return scanner_starts_;
}

// Matches by address only and does not dereference the pointer; a link no longer listed is simply
// not found.
void FakeTransport::forget(const FakeDeviceLink* link) {
  std::lock_guard lock(mutex_);
  std::erase_if(links_, [&](const auto& l) { return l.get() == link; });
}

}  // namespace daderuvid::testing

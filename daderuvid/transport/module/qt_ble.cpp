// The desktop radio's Bluetooth module: the BleStack on Qt Bluetooth.
#include "daderuvid/transport/module/qt_ble.h"

#include <algorithm>
#include <deque>
#include <utility>

// After the library headers: Qt's keyword macros must not reach them.
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

namespace daderuvid::qt_ble {
namespace {

// Lower case without braces, for instance "0000180f-0000-1000-8000-00805f9b34fb". Service,
// characteristic and service-data UUIDs all pass through here, so their texts can be compared
// directly.
std::string uuid_text(const QBluetoothUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toLower().toStdString(); }

// Failures travel as exception pointers because they are handed to completion callbacks from
// inside Qt signals, where a throw would have no caller to reach. A null pointer in the same
// position means success.
std::exception_ptr stack_failure(const std::string& message, BleStackError::Kind kind = BleStackError::Kind::OTHER) {
  return std::make_exception_ptr(BleStackError(message, kind));
}

// "<what>: <Qt's own text>", or just `what` when Qt says nothing more.
std::string with_detail(const std::string& what, const QString& detail) {
  const std::string extra = detail.toStdString();
  // Drops the detail when it is empty or repeats `what`, so "the scan failed" does not become "the
  // scan failed: the scan failed".
  if (extra.empty() || extra == what) return what;
  return what + ": " + extra;
}

// The adapter's presence and power, asked before a scan starts so that a machine
// without a radio gets a clear refusal instead of an agent that never reports.
std::exception_ptr adapter_problem() {
  // The three checks go from the most to the least specific absence: no adapter at all, a default
  // adapter that Qt cannot use, and one that is switched off. A null result lets the scan go on.
  if (QBluetoothLocalDevice::allDevices().isEmpty()) {
    return stack_failure("the Bluetooth adapter is unavailable: no adapter found");
  }
  QBluetoothLocalDevice local;
  if (!local.isValid()) return stack_failure("the Bluetooth adapter is unavailable");
  if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) {
    return stack_failure("the Bluetooth adapter is powered off");
  }
  return nullptr;
}

// Gives the common causes a fixed wording in front of Qt's own text. Errors without a case of
// their own become "the scan failed", so the result is not empty whatever Qt reports; `start`
// relies on that when it tests `start_error_`.
std::string discovery_error_text(QBluetoothDeviceDiscoveryAgent::Error error, const QString& detail) {
  switch (error) {
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
      return with_detail("the Bluetooth adapter is powered off", detail);
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
      return with_detail("the Bluetooth adapter is unavailable", detail);
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
      return with_detail("Bluetooth permission denied", detail);
    case QBluetoothDeviceDiscoveryAgent::LocationServiceTurnedOffError:
      return with_detail("the location service is turned off", detail);
    default:
      return with_detail("the scan failed", detail);
  }
}

// Sorts connection errors into kinds: an unknown remote device is marked DEVICE_NOT_FOUND, while
// the rest keep the default kind OTHER and differ by text. A connection time-out does not come
// through here; `on_connect_timeout` builds that failure with TIMED_OUT.
std::exception_ptr controller_failure(QLowEnergyController::Error error, const QString& detail) {
  switch (error) {
    case QLowEnergyController::UnknownRemoteDeviceError:
      return stack_failure(with_detail("the device was not found", detail), BleStackError::Kind::DEVICE_NOT_FOUND);
    case QLowEnergyController::InvalidBluetoothAdapterError:
      return stack_failure(with_detail("the Bluetooth adapter is unavailable", detail));
    case QLowEnergyController::MissingPermissionsError:
    case QLowEnergyController::AuthorizationError:
      return stack_failure(with_detail("Bluetooth permission denied", detail));
    default:
      return stack_failure(with_detail("the connection failed", detail));
  }
}

// The Qt device record behind a BlePeripheral, needed to connect to it again.
struct QtPeripheralDetail final : BlePeripheralDetail {
  explicit QtPeripheralDetail(QBluetoothDeviceInfo info_) : info(std::move(info_)) {}
  QBluetoothDeviceInfo info;
};

// Besides the readable address and name, the peripheral carries a copy of the whole Qt record
// behind a shared pointer, so it stays connectable after the scan agent that reported it is gone.
BlePeripheral peripheral_of(const QBluetoothDeviceInfo& info) {
  BlePeripheral peripheral;
  // Platforms that hide addresses (the address is then null) identify devices by a UUID.
  peripheral.address = info.address().isNull() ? uuid_text(info.deviceUuid()) : info.address().toString().toStdString();
  peripheral.name = info.name().toStdString();
  peripheral.detail = std::make_shared<const QtPeripheralDetail>(info);
  return peripheral;
}

BleAdvertisement advertisement_of(const QBluetoothDeviceInfo& info) {
  BleAdvertisement advertisement;
  // A device without a name leaves `local_name` at its default instead of setting it to an empty
  // text.
  if (!info.name().isEmpty()) advertisement.local_name = info.name().toStdString();
  const auto data = info.serviceData();
  for (auto it = data.cbegin(); it != data.cend(); ++it) {
    const QByteArray& bytes = it.value();
    // Service data is binary and may contain zero bytes, so it is copied by its range and not as a
    // C string.
    advertisement.service_data.emplace_back(uuid_text(it.key()), BleBytes(bytes.begin(), bytes.end()));
  }
  advertisement.rssi = info.rssi();
  return advertisement;
}

// Qt objects are handed to deferred deletion: a stack object may be dropped from
// inside one of its own signals, and a thread that ends deletes what is still pending.
void retire(QObject* object) {
  if (object == nullptr) return;
  // Cutting the connections first matters because deletion comes later: the handlers capture
  // `this` of the scanner or client, and a signal arriving in between would otherwise call into a
  // destroyed object.
  QObject::disconnect(object, nullptr, nullptr, nullptr);
  object->deleteLater();
}

// ---------------------------------------------------------------- scanner

class QtBleScanner final : public BleScanner {
 public:
  // The scanner keeps a reference to `host`, so the host must outlive it. No Qt object is made
  // until `start`.
  QtBleScanner(const Host& host, BleDetection on_sighting) : host_(host), on_sighting_(std::move(on_sighting)) {}
  ~QtBleScanner() override {
    if (agent_ != nullptr && agent_->isActive()) agent_->stop();
    retire(agent_);
  }

  void start(BleDone done) override {
    // Starting a scan that already runs succeeds at once and leaves the running agent untouched.
    if (agent_ != nullptr && agent_->isActive()) {
      done(nullptr);
      return;
    }
    if (auto problem = adapter_problem()) {
      done(problem);
      return;
    }
    // A finished or failed agent is replaced, not restarted, so no signal of the old scan can
    // reach the handlers of the new one. `retire` accepts the null pointer of the first start.
    retire(agent_);
    agent_ = new QBluetoothDeviceDiscoveryAgent;
    agent_->setLowEnergyDiscoveryTimeout(0);  // scan until stopped
    // New devices and updates of known ones both lead to `report`, so one device can be sighted
    // many times, with fresh signal strength and service data. The agent is also the context
    // object of these connections, which ties them to its lifetime.
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, agent_,
                     [this](const QBluetoothDeviceInfo& info) { report(info); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, agent_,
                     [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { report(info); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, agent_,
                     [this](QBluetoothDeviceDiscoveryAgent::Error error) { on_error(error); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::canceled, agent_, [this] { on_ended(); });
    QObject::connect(agent_, &QBluetoothDeviceDiscoveryAgent::finished, agent_, [this] { on_ended(); });
    // While this flag is set, `on_error` stores its text instead of logging it. An error raised
    // from inside the agent's start call thus reaches the caller through `done`, and `done` runs
    // once.
    starting_ = true;
    start_error_.clear();
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    starting_ = false;
    // There are two ways to fail here: the agent reported an error during the call, or it stayed
    // silent but is not active. Errors that come after this point belong to a running scan and go
    // to `on_error`'s other branches.
    if (!start_error_.empty()) {
      done(stack_failure(start_error_));
    } else if (!agent_->isActive()) {
      done(stack_failure("the scan did not start"));
    } else {
      done(nullptr);
    }
  }

  // Completes through `canceled`, `finished` or an error, whichever the agent reports first. With
  // no scan running it succeeds at once.
  void stop(BleDone done) override {
    if (agent_ == nullptr || !agent_->isActive()) {
      done(nullptr);
      return;
    }
    // Stored before the agent is told to stop, since the ending signal may be emitted from inside
    // that call; set afterwards, the callback would miss it.
    pending_stop_ = std::move(done);
    agent_->stop();
    // Some backends stop at once and report nothing more.
    if (pending_stop_ && !agent_->isActive()) std::exchange(pending_stop_, nullptr)(nullptr);
  }

 private:
  void report(const QBluetoothDeviceInfo& info) {
    // A bit test, not an equality test: a device that offers both classic and low-energy Bluetooth
    // has both bits set and passes, while one with classic Bluetooth alone is dropped.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    on_sighting_(peripheral_of(info), advertisement_of(info));
  }

  // One error has one receiver: the `start` in progress, else the waiting `stop`, else the log,
  // because a scan that breaks off by itself has no callback left to tell.
  void on_error(QBluetoothDeviceDiscoveryAgent::Error error) {
    const std::string text = discovery_error_text(error, agent_->errorString());
    if (starting_) {
      start_error_ = text;
    } else if (pending_stop_) {
      std::exchange(pending_stop_, nullptr)(stack_failure(text));
    } else {
      host_.warning([&] { return "the scan ended: " + text; });
    }
  }

  void on_ended() {
    // The exchange empties the member before the callback runs, so a second ending signal finds
    // nothing to complete and the callback may call `stop` again without its new entry being
    // wiped. A scan that ends with no `stop` waiting is ignored.
    if (pending_stop_) std::exchange(pending_stop_, nullptr)(nullptr);
  }

  const Host& host_;
  BleDetection on_sighting_;
  QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
  // True just during the agent's start call inside `start`.
  bool starting_ = false;
  std::string start_error_;
  // Empty unless a `stop` is waiting for the agent to report its end.
  BleDone pending_stop_;
};

// ---------------------------------------------------------------- client

class QtBleCharacteristic final : public BleCharacteristic {
 public:
  QtBleCharacteristic(QLowEnergyService* service, QLowEnergyCharacteristic characteristic)
      : service_(service), characteristic_(std::move(characteristic)) {}

  std::string uuid() const override { return uuid_text(characteristic_.uuid()); }
  std::vector<std::string> properties() const override {
    // The flags can be combined, so each is tested by itself: a characteristic with Read and
    // Notify set gives "read", "notify".
    const auto p = characteristic_.properties();
    std::vector<std::string> out;
    if (p & QLowEnergyCharacteristic::Read) out.emplace_back("read");
    if (p & QLowEnergyCharacteristic::Write) out.emplace_back("write");
    if (p & QLowEnergyCharacteristic::WriteNoResponse) out.emplace_back("write-without-response");
    if (p & QLowEnergyCharacteristic::Notify) out.emplace_back("notify");
    if (p & QLowEnergyCharacteristic::Indicate) out.emplace_back("indicate");
    return out;
  }

  QLowEnergyService* service() const { return service_.data(); }
  const QLowEnergyCharacteristic& characteristic() const { return characteristic_; }

 private:
  // A QPointer turns null when the service object is deleted. Callers may keep a wrapper longer
  // than the client, and `service()` then returns null instead of a dangling pointer.
  QPointer<QLowEnergyService> service_;
  QLowEnergyCharacteristic characteristic_;
};

// One connection to one device, driven by Qt signals. `connect` runs in steps: link up, services
// listed, details of each service discovered, and then `connected_` is set and the callback runs.
// Later operations put their callback into a queue, and the matching signal, a service error or
// the loss of the connection takes it out again. The timer and the signals need a thread with a
// running Qt event loop.
class QtBleClient final : public BleClient {
 public:
  QtBleClient(const Host& host, QBluetoothDeviceInfo info, BleDisconnected on_disconnected, double connect_timeout)
      : host_(host),
        info_(std::move(info)),
        on_disconnected_(std::move(on_disconnected)),
        connect_timeout_(connect_timeout) {}

  ~QtBleClient() override {
    // The services go before the controller they were created from. The controller's signals are
    // cut before the disconnect request, because `disconnected` could otherwise arrive while the
    // members are being torn down. Callbacks still queued are dropped without being called.
    for (QLowEnergyService* service : services_) retire(service);
    if (controller_ != nullptr && controller_->state() != QLowEnergyController::UnconnectedState) {
      QObject::disconnect(controller_, nullptr, nullptr, nullptr);
      controller_->disconnectFromDevice();
    }
    retire(timer_);
    retire(controller_);
  }

  void connect(BleDone done) override {
    // `controller_` is not reset after a failure or a disconnection, so a client serves for a
    // single attempt; connecting again takes a new client.
    if (controller_ != nullptr) {
      done(stack_failure("the client was already connected once"));
      return;
    }
    // Kept before anything is started, as the controller may report an error from inside
    // `connectToDevice`. Being non-empty is also the mark by which the other handlers know that
    // the set-up is still running.
    pending_connect_ = std::move(done);
    controller_ = QLowEnergyController::createCentral(info_);
    // A raised link is not yet success: it leads to service discovery, and `discoveryFinished`
    // leads on to `discover_details`.
    QObject::connect(controller_, &QLowEnergyController::connected, controller_,
                     [this] { controller_->discoverServices(); });
    QObject::connect(controller_, &QLowEnergyController::discoveryFinished, controller_, [this] { discover_details(); });
    QObject::connect(controller_, &QLowEnergyController::errorOccurred, controller_,
                     [this](QLowEnergyController::Error error) { on_controller_error(error); });
    QObject::connect(controller_, &QLowEnergyController::disconnected, controller_, [this] { on_disconnected(); });
    // The controller has no time-out of its own that can be set: the connect step,
    // service discovery included, is bounded here.
    timer_ = new QTimer;
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { on_connect_timeout(); });
    // Seconds to milliseconds, 10.0 giving 10000. The upper bound of 2.0e9 stays below the largest
    // 32-bit int, 2147483647, so the cast cannot overflow, and a negative time-out becomes 0.
    const double ms = std::clamp(connect_timeout_ * 1000.0, 0.0, 2.0e9);
    timer_->start(static_cast<int>(ms));
    controller_->connectToDevice();
  }

  // Lists what discovery found at the time of the call. Before a completed `connect` the list can
  // be empty or lack characteristics.
  std::vector<BleService> services() const override {
    std::vector<BleService> out;
    for (QLowEnergyService* service : services_) {
      BleService entry;
      entry.uuid = uuid_text(service->serviceUuid());
      for (const auto& characteristic : service->characteristics()) {
        entry.characteristics.push_back(std::make_shared<QtBleCharacteristic>(service, characteristic));
      }
      out.push_back(std::move(entry));
    }
    return out;
  }

  void start_notify(const std::shared_ptr<BleCharacteristic>& characteristic, BleNotification on_value,
                    BleDone done) override {
    // The cast gives null for a characteristic of another implementation, and `service()` gives
    // null once the service object is deleted. Both are refused here together with a client that
    // is not connected; `write` and `read` make the same test.
    const auto* ours = dynamic_cast<const QtBleCharacteristic*>(characteristic.get());
    QLowEnergyService* service = ours != nullptr ? ours->service() : nullptr;
    if (service == nullptr || !connected_) {
      done(stack_failure("the characteristic is not part of a connected service"));
      return;
    }
    // Subscribing means writing this descriptor on the device, so a characteristic without one
    // cannot be subscribed to and is refused before anything is queued.
    const auto descriptor = ours->characteristic().descriptor(
        QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    if (!descriptor.isValid()) {
      done(stack_failure("the characteristic " + ours->uuid() + " has no client characteristic configuration"));
      return;
    }
    // Notifications win when the characteristic offers both: Notify with Indicate writes 0100,
    // Indicate without Notify writes 0200.
    const bool notify = (ours->characteristic().properties() & QLowEnergyCharacteristic::Notify) != 0;
    // The sink is in place before the descriptor is written, so a value sent right after the
    // device accepts the subscription finds its receiver. The sink holds the caller's wrapper,
    // which keeps it alive and lets `on_value` pass back the same object.
    sinks_.push_back(Sink{service, ours->characteristic(), characteristic, std::move(on_value)});
    // Queued before the write for the same reason as in `read`. `on_descriptor_written` or
    // `on_service_error` completes it.
    pending_descriptors_.push_back(PendingDescriptor{service, descriptor, std::move(done)});
    // The configuration value, little-endian: bit 0 enables notifications, bit 1 indications.
    service->writeDescriptor(descriptor, notify ? QByteArray::fromHex("0100") : QByteArray::fromHex("0200"));
  }

  void write(const std::shared_ptr<BleCharacteristic>& characteristic, BleBytes data, bool with_response,
             BleDone done) override {
    const auto* ours = dynamic_cast<const QtBleCharacteristic*>(characteristic.get());
    QLowEnergyService* service = ours != nullptr ? ours->service() : nullptr;
    if (service == nullptr || !connected_) {
      done(stack_failure("the characteristic is not part of a connected service"));
      return;
    }
    // This constructor copies the bytes, so the array does not depend on `data` after the function
    // returns.
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    if (!with_response) {
      service->writeCharacteristic(ours->characteristic(), bytes, QLowEnergyService::WriteWithoutResponse);
      // Without a response there is no confirmation to wait for. Success here means that the bytes
      // were handed to Qt, not that the device received them.
      done(nullptr);
      return;
    }
    // Several writes may wait at once; `on_written` completes the oldest one for the same
    // characteristic.
    pending_writes_.push_back(PendingWrite{service, ours->characteristic(), std::move(done)});
    service->writeCharacteristic(ours->characteristic(), bytes, QLowEnergyService::WriteWithResponse);
  }

  void read(const std::shared_ptr<BleCharacteristic>& characteristic, BleValueDone done) override {
    const auto* ours = dynamic_cast<const QtBleCharacteristic*>(characteristic.get());
    QLowEnergyService* service = ours != nullptr ? ours->service() : nullptr;
    if (service == nullptr || !connected_) {
      done(stack_failure("the characteristic is not part of a connected service"), {});
      return;
    }
    // Queued before the call: Qt may report a refusal from inside it.
    pending_reads_.push_back(PendingRead{service, ours->characteristic(), std::move(done)});
    service->readCharacteristic(ours->characteristic());
  }

  void disconnect(BleDone done) override {
    if (controller_ == nullptr || controller_->state() == QLowEnergyController::UnconnectedState) {
      done(nullptr);
      return;
    }
    // Read before the request, since `disconnectFromDevice` changes the state. It separates a link
    // that exists, whose end Qt will signal, from an attempt that is still connecting.
    const bool established = connected_ || controller_->state() == QLowEnergyController::ConnectedState ||
                             controller_->state() == QLowEnergyController::DiscoveringState ||
                             controller_->state() == QLowEnergyController::DiscoveredState ||
                             controller_->state() == QLowEnergyController::ClosingState;
    controller_->disconnectFromDevice();
    if (!established || controller_->state() == QLowEnergyController::UnconnectedState) {
      // An attempt still under way is abandoned; Qt reports no disconnection for it.
      done(nullptr);
      return;
    }
    // A list, because several callers may ask while the link is closing; `finish_disconnects`
    // answers them together.
    pending_disconnects_.push_back(std::move(done));
  }

 private:
  struct Sink {
    // Compared by address against the service that emitted a signal. The client owns the service
    // until its destructor, so the pointer stays valid as long as the sink does.
    QLowEnergyService* service;
    QLowEnergyCharacteristic characteristic;
    std::shared_ptr<BleCharacteristic> wrapper;
    BleNotification on_value;
  };
  struct PendingDescriptor {
    QLowEnergyService* service;
    QLowEnergyDescriptor descriptor;
    BleDone done;
  };
  struct PendingWrite {
    QLowEnergyService* service;
    QLowEnergyCharacteristic characteristic;
    BleDone done;
  };
  struct PendingRead {
    QLowEnergyService* service;
    QLowEnergyCharacteristic characteristic;
    BleValueDone done;
  };

  // Builds the service objects once the controller knows the service UUIDs. Each handler captures
  // its service, because the signals name a characteristic or descriptor but not the service it
  // came from.
  void discover_details() {
    const auto uuids = controller_->services();
    for (const auto& uuid : uuids) {
      QLowEnergyService* service = controller_->createServiceObject(uuid);
      // Qt returns null for a service it cannot create; such a service is left out and the others
      // go on.
      if (service == nullptr) continue;
      // Created without a parent, so the client owns it and retires it in the destructor.
      services_.push_back(service);
      QObject::connect(service, &QLowEnergyService::stateChanged, service,
                       [this](QLowEnergyService::ServiceState) { check_discovered(); });
      QObject::connect(service, &QLowEnergyService::characteristicChanged, service,
                       [this, service](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                         on_value(service, c, value);
                       });
      QObject::connect(service, &QLowEnergyService::characteristicWritten, service,
                       [this, service](const QLowEnergyCharacteristic& c, const QByteArray&) {
                         on_written(service, c);
                       });
      QObject::connect(service, &QLowEnergyService::characteristicRead, service,
                       [this, service](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                         on_read(service, c, value);
                       });
      QObject::connect(service, &QLowEnergyService::descriptorWritten, service,
                       [this, service](const QLowEnergyDescriptor& d, const QByteArray&) {
                         on_descriptor_written(service, d);
                       });
      QObject::connect(service, &QLowEnergyService::errorOccurred, service,
                       [this, service](QLowEnergyService::ServiceError error) { on_service_error(service, error); });
    }
    // A second loop, so that discovery starts when `services_` is complete. If it began in the
    // loop above, a service that finished quickly could let `check_discovered` report success with
    // part of the list. Values are skipped here to keep the set-up short; `read` fetches one when
    // it is asked for.
    for (QLowEnergyService* service : services_) service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    // Needed for a device without services: no state would change, and the connect would otherwise
    // wait for its time-out.
    check_discovered();
  }

  // Runs on each state change and completes the connect when the last service has settled. With
  // three services, two discovered and one still discovering, it returns and waits for the next
  // change.
  void check_discovered() {
    if (!pending_connect_) return;
    for (QLowEnergyService* service : services_) {
      const auto state = service->state();
      // An invalid service counts as settled too, since it will not become discovered and would
      // hold up the connect until the time-out.
      if (state != QLowEnergyService::RemoteServiceDiscovered && state != QLowEnergyService::InvalidService) return;
    }
    timer_->stop();
    // Set before the callback, so the callback can already call `start_notify`, `write` or `read`.
    connected_ = true;
    std::exchange(pending_connect_, nullptr)(nullptr);
  }

  void on_connect_timeout() {
    if (!pending_connect_) return;
    // Taken out before the disconnect request: `disconnected` or an error may be signalled from
    // inside it, and would then complete the connect with a different reason than TIMED_OUT.
    auto done = std::exchange(pending_connect_, nullptr);
    controller_->disconnectFromDevice();
    done(stack_failure("no connection within " + host_.fixed(connect_timeout_, 0) + " s",
                       BleStackError::Kind::TIMED_OUT));
  }

  // An error goes to the connect in progress, else to the callers waiting in `disconnect`, else to
  // the log. It leaves the queued reads and writes alone; these end when the `disconnected` signal
  // comes.
  void on_controller_error(QLowEnergyController::Error error) {
    auto failure = controller_failure(error, controller_->errorString());
    if (pending_connect_) {
      timer_->stop();
      std::exchange(pending_connect_, nullptr)(failure);
      return;
    }
    if (!pending_disconnects_.empty()) {
      finish_disconnects(failure);
      return;
    }
    host_.warning([&] { return "Bluetooth connection error: " + controller_->errorString().toStdString(); });
  }

  void on_disconnected() {
    // Cleared first, so an operation started from one of the callbacks below is refused at once
    // and does not join a queue that nobody will serve.
    const bool was_connected = std::exchange(connected_, false);
    // Operations still waiting can no longer complete.
    const auto lost = stack_failure("the connection ended");
    // The queues are moved to locals before any callback runs, so the loops do not walk a
    // container that a callback could change. The explicit clear gives the members a defined empty
    // state, which a move alone does not promise.
    auto descriptors = std::move(pending_descriptors_);
    auto writes = std::move(pending_writes_);
    auto reads = std::move(pending_reads_);
    pending_descriptors_.clear();
    pending_writes_.clear();
    pending_reads_.clear();
    for (auto& pending : descriptors) pending.done(lost);
    for (auto& pending : writes) pending.done(lost);
    for (auto& pending : reads) pending.done(lost, {});
    if (pending_connect_) {
      timer_->stop();
      std::exchange(pending_connect_, nullptr)(stack_failure("the connection ended while it was being set up"));
      return;
    }
    // Waiting `disconnect` calls succeed first, then the owner is told. `on_disconnected_` runs
    // for a requested disconnection as well as for a lost link, but not for a connection whose
    // set-up did not finish.
    finish_disconnects(nullptr);
    if (was_connected && on_disconnected_) on_disconnected_();
  }

  void finish_disconnects(const std::exception_ptr& failure) {
    auto waiting = std::move(pending_disconnects_);
    pending_disconnects_.clear();
    for (auto& done : waiting) done(failure);
  }

  void on_value(QLowEnergyService* service, const QLowEnergyCharacteristic& characteristic, const QByteArray& value) {
    const BleBytes bytes(value.begin(), value.end());
    for (const auto& sink : sinks_) {
      // Every matching sink gets the value, so two subscriptions to one characteristic are both
      // served. The service is compared as well as the characteristic.
      if (sink.service == service && sink.characteristic == characteristic) sink.on_value(*sink.wrapper, bytes);
    }
  }

  void on_written(QLowEnergyService* service, const QLowEnergyCharacteristic& characteristic) {
    const auto it = std::find_if(pending_writes_.begin(), pending_writes_.end(), [&](const PendingWrite& p) {
      return p.service == service && p.characteristic == characteristic;
    });
    // A confirmation with no waiting entry is ignored.
    if (it == pending_writes_.end()) return;
    // The callback is moved out and the entry erased before the call. It may start another write,
    // and adding to the deque would make `it` invalid. The other completion handlers keep the same
    // order.
    auto done = std::move(it->done);
    pending_writes_.erase(it);
    done(nullptr);
  }

  void on_read(QLowEnergyService* service, const QLowEnergyCharacteristic& characteristic, const QByteArray& value) {
    // The search starts at the front, so two reads of one characteristic complete in the order
    // they were issued.
    const auto it = std::find_if(pending_reads_.begin(), pending_reads_.end(), [&](const PendingRead& p) {
      return p.service == service && p.characteristic == characteristic;
    });
    if (it == pending_reads_.end()) return;
    auto done = std::move(it->done);
    pending_reads_.erase(it);
    done(nullptr, BleBytes(value.begin(), value.end()));
  }

  void on_descriptor_written(QLowEnergyService* service, const QLowEnergyDescriptor& descriptor) {
    // Matched by descriptor, so subscriptions to different characteristics of one service can wait
    // side by side.
    const auto it = std::find_if(pending_descriptors_.begin(), pending_descriptors_.end(),
                                 [&](const PendingDescriptor& p) { return p.service == service && p.descriptor == descriptor; });
    if (it == pending_descriptors_.end()) return;
    auto done = std::move(it->done);
    pending_descriptors_.erase(it);
    done(nullptr);
  }

  // Qt's error names the service but not the operation's target, so the oldest waiting entry of
  // that service takes the failure. A specific error looks in its own queue; OperationError tries
  // writes, then reads, then descriptors. With one write and one read waiting, an OperationError
  // fails the write and leaves the read queued.
  void on_service_error(QLowEnergyService* service, QLowEnergyService::ServiceError error) {
    const auto failure = stack_failure(error == QLowEnergyService::CharacteristicWriteError ? "the write failed"
                                       : error == QLowEnergyService::CharacteristicReadError ? "the read failed"
                                       : error == QLowEnergyService::DescriptorWriteError
                                           ? "notifications could not be enabled"
                                           : "the GATT operation failed");
    const auto of_service = [service](const auto& p) { return p.service == service; };
    if (error == QLowEnergyService::CharacteristicWriteError || error == QLowEnergyService::OperationError) {
      const auto it = std::find_if(pending_writes_.begin(), pending_writes_.end(), of_service);
      if (it != pending_writes_.end()) {
        auto done = std::move(it->done);
        pending_writes_.erase(it);
        done(failure);
        return;
      }
    }
    if (error == QLowEnergyService::CharacteristicReadError || error == QLowEnergyService::OperationError) {
      const auto it = std::find_if(pending_reads_.begin(), pending_reads_.end(), of_service);
      if (it != pending_reads_.end()) {
        auto done = std::move(it->done);
        pending_reads_.erase(it);
        done(failure, {});
        return;
      }
    }
    if (error == QLowEnergyService::DescriptorWriteError || error == QLowEnergyService::OperationError) {
      const auto it = std::find_if(pending_descriptors_.begin(), pending_descriptors_.end(), of_service);
      if (it != pending_descriptors_.end()) {
        auto done = std::move(it->done);
        pending_descriptors_.erase(it);
        done(failure);
        return;
      }
    }
    // Reached when no queued operation took the error. During set-up the queues are empty, because
    // operations are refused until `connected_` is set, so the error belongs to discovery and
    // fails the connect.
    if (pending_connect_) {
      timer_->stop();
      std::exchange(pending_connect_, nullptr)(stack_failure("the services could not be discovered"));
    }
  }

  const Host& host_;
  const QBluetoothDeviceInfo info_;
  // May be empty; it is tested before it is called.
  const BleDisconnected on_disconnected_;
  const double connect_timeout_;
  // Null until `connect`, then kept until the destructor.
  QLowEnergyController* controller_ = nullptr;
  QTimer* timer_ = nullptr;
  std::vector<QLowEnergyService*> services_;
  // True from the end of service discovery until the `disconnected` signal. A raised link alone
  // does not set it.
  bool connected_ = false;
  BleDone pending_connect_;
  std::vector<BleDone> pending_disconnects_;
  std::vector<Sink> sinks_;
  // Deques in order of issue: new entries go to the back, and completions are searched for from
  // the front.
  std::deque<PendingDescriptor> pending_descriptors_;
  std::deque<PendingWrite> pending_writes_;
  std::deque<PendingRead> pending_reads_;
};

std::unique_ptr<BleScanner> scanner(const Host& host, BleDetection on_sighting) {
  return std::make_unique<QtBleScanner>(host, std::move(on_sighting));
}

std::unique_ptr<BleClient> client(const Host& host, const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                  double connect_timeout) {
  // Guards against a peripheral without a Qt record, such as one from another stack. There is no
  // callback yet to carry the failure, so this one is thrown.
  const auto* detail = dynamic_cast<const QtPeripheralDetail*>(peripheral.detail.get());
  if (detail == nullptr) {
    throw BleStackError("the peripheral " + peripheral.address + " was not found by this Bluetooth stack",
                        BleStackError::Kind::DEVICE_NOT_FOUND);
  }
  return std::make_unique<QtBleClient>(host, detail->info, std::move(on_disconnected), connect_timeout);
}

// The function table that is the module's whole interface besides its version. It has static
// storage, so the pointer handed out below stays valid while the module is loaded, and callers
// must not free it.
constexpr Api API{.scanner = scanner, .client = client, .peripheral = peripheral_of};

}  // namespace

}  // namespace daderuvid::qt_ble

// The version of the build that made this module (see platform/shared_library.cmake).
extern "C" const char* daderuvid_qt_ble_version() { return PIVOTTA_MODULE_VERSION; }

// C linkage keeps the symbol name unmangled, so it can be looked up by its plain text after the
// module is loaded.
extern "C" const daderuvid::qt_ble::Api* daderuvid_qt_ble() {
  return &daderuvid::qt_ble::API;
}

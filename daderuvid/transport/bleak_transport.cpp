/*
 * Runs the desktop Bluetooth radio: callers on ordinary threads block while the stack's work runs
 * on one event-loop thread, and what the stack reports is handed to listeners on a separate pump
 * thread. A scan, connect or write is wrapped in a LoopTask, submitted to the loop and waited for
 * with a time limit, and loop or stack failures come back as TransportErrors. In the other
 * direction, advertisements feed the device book and notifications feed a link's streams, both as
 * pump jobs. The transport and its links share one radio object, which has to be woken before work
 * is submitted and is released after the scan has stopped.
 */
#include "daderuvid/transport/bleak_transport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <system_error>
#include <typeinfo>
#include <utility>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include <fmt/format.h>

#include "daderuvid/devices/registry.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/transport/qt_ble_stack.h"

// After the library headers: Qt's keyword macros must not reach them.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace daderuvid {

namespace detail {

// Shared by the transport and its links, so it outlives the transport while somebody still holds a
// link. The links list points back at those links, which makes a reference cycle;
// BleDeviceLink::disconnect() breaks it through forget(). It must be owned by a shared_ptr,
// because the tasks call shared_from_this() and weak_from_this().
struct BleRadio : std::enable_shared_from_this<BleRadio> {
  explicit BleRadio(const BleakTransportOptions& options)
      : sweep_interval(options.sweep_interval),
        connect_timeout(options.connect_timeout),
        connect_grace(options.connect_grace),
        write_timeout(options.write_timeout),
        disconnect_timeout(options.disconnect_timeout),
        book("ble", DeviceBook::Options{.device_timeout = options.device_timeout,
                                        .rssi_smoothing = options.rssi_smoothing}),
        stack(options.stack ? options.stack : std::make_shared<QtBleStack>()) {}

  std::atomic<double> sweep_interval;
  std::atomic<double> connect_timeout;
  // Seconds the caller of connect() waits beyond the client's own connect time-out. With a
  // time-out of 10 and a grace of 5 the stack gives up at 10 s and its specific error still
  // reaches a caller that waits 15 s. Enabling the notifications has to fit into the same total.
  const double connect_grace;
  std::atomic<double> write_timeout;
  std::atomic<double> disconnect_timeout;
  DeviceBook book;

  // Guards links, and also orders the disposed check in connect() against the copy made in
  // release().
  mutable std::mutex links_mutex;
  std::vector<std::shared_ptr<BleDeviceLink>> links;

  // Turns true on the loop once the stack confirms the start, and false before the stack is asked
  // to stop, so sightings outside that span are dropped.
  std::atomic<bool> scanning{false};
  std::atomic<bool> disposed{false};

  // Loop thread only.
  std::shared_ptr<BleScanner> scanner;
  QTimer* sweeper = nullptr;

  // Declared before loop and pump: members are destroyed in reverse order, so both of those go
  // before this reference to the stack does.
  const std::shared_ptr<BleStack> stack;
  LoopThread loop{"daderuvid-ble"};
  CallbackPump pump{"ble"};

  bool on_loop_thread() const { return loop.thread_ident() == current_thread_ident(); }

  // Tells only about this moment, since disposal may begin right after the check. That is why
  // connect() looks at the flag again under links_mutex.
  void assert_usable() const {
    if (disposed.load()) throw TransportError(TransportFailure::NOT_CONNECTED, "transport disposed");
  }

  // Starts the loop thread, then the pump. A refusal reaches the caller as the
  // radio's own failure for the work: without a QCoreApplication there is no
  // usable radio at all (the adapter's failure, no_radio to a program), while a
  // stopped loop is a radio that went away.
  void wake(const std::string& what) {
    try {
      loop.start();
      pump.start();
    } catch (const StateError& e) {
      const TransportFailure failure = QCoreApplication::instance() == nullptr
                                           ? TransportFailure::ADAPTER_UNAVAILABLE
                                           : TransportFailure::NOT_CONNECTED;
      throw TransportError(failure, "could not " + what + ": " + e.what(), std::current_exception());
    }
  }

  // Listeners run on the pump rather than on the loop. One that calls write() from its callback
  // blocks the pump while the loop stays free to complete that write; on the loop it would wait
  // for itself.
  void deliver(std::function<void()> job) { pump.post(std::move(job)); }

  // Waits for the task and translates what went wrong with the waiting. A TransportError set by
  // the task passes unchanged, and exception types not listed here also keep their own type.
  // `what` is a verb phrase, because it is put behind "could not".
  template <class T>
  T submit(LoopTask<T> task, double timeout, const std::string& what) {
    try {
      return loop.run<T>(std::move(task), timeout);
    } catch (const TransportError&) {
      throw;
    } catch (const TimeoutError&) {
      throw TransportError(TransportFailure::TIMEOUT, "could not " + what + " within " + pyfmt::fixed(timeout, 0) + " s",
                           std::current_exception());
    } catch (const CancelledError&) {
      throw TransportError(TransportFailure::NOT_CONNECTED, what + ": the radio stopped", std::current_exception());
    } catch (const StateError& e) {
      throw TransportError(TransportFailure::NOT_CONNECTED, "could not " + what + ": " + e.what(),
                           std::current_exception());
    }
  }

  // Closing work never waits for itself and never fails for transport reasons.
  void teardown(LoopTask<void> task, double timeout, const std::string& what) {
    // Blocking here on the loop thread would stop the very thread that has to run the task, so the
    // work is only posted and its outcome is not awaited.
    if (on_loop_thread()) {
      try {
        loop.post<void>(std::move(task));
      } catch (const StateError&) {
        // The loop is stopped: there is nothing left to close on it.
      }
      return;
    }
    // A time-out is swallowed as well, since submit() has already turned it into a TransportError.
    // The caller then goes on after at most `timeout` seconds.
    try {
      submit<void>(std::move(task), timeout, what);
    } catch (const TransportError&) {
    }
  }

  void forget(const BleDeviceLink* link) {
    // The declaration order matters: locals die in reverse, so the mutex is released first and a
    // link destructor triggered here runs without it. A link that is not in the list is ignored.
    std::shared_ptr<BleDeviceLink> gone;  // released after the lock
    std::lock_guard lock(links_mutex);
    const auto it = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.get() == link; });
    if (it == links.end()) return;
    gone = std::move(*it);
    links.erase(it);
  }

  std::size_t link_count() const {
    std::lock_guard lock(links_mutex);
    return links.size();
  }

  // ---------------------------------------------------------------- scanning

  LoopTask<void> begin_scan() {
    // The sighting callback holds the radio weakly, because the radio keeps the scanner and the
    // scanner keeps the callback; a strong pointer would close a cycle. The start completion holds
    // the scanner strongly, which keeps it alive until the stack answers.
    return [self = shared_from_this()](Completer<void> done) {
      std::weak_ptr<BleRadio> weak = self;
      std::shared_ptr<BleScanner> scanner;
      try {
        scanner = self->stack->make_scanner([weak](const BlePeripheral& peripheral, const BleAdvertisement& ad) {
          if (auto radio = weak.lock()) radio->on_advertisement(peripheral, ad);
        });
      } catch (const BleStackError&) {
        done.set_exception(std::make_exception_ptr(classify(std::current_exception(), "could not start the scan")));
        return;
      }
      // Cancelling answers the waiting caller at once, but the stack's start is still under way.
      // Its completion runs later and looks at cancel_requested() to undo the scan.
      done.on_cancel([done] { done.set_cancelled(); });
      scanner->start([weak, scanner, done](std::exception_ptr failure) {
        auto radio = weak.lock();
        if (failure) {
          if (radio) radio->retire(scanner);
          if (is_stack_failure(failure)) {
            done.set_exception(std::make_exception_ptr(classify(failure, "could not start the scan")));
          } else {
            done.set_exception(failure);
          }
          return;
        }
        if (!radio || done.cancel_requested()) {
          // The caller gave up waiting: a scan nobody will stop is not left running.
          scanner->stop([](std::exception_ptr) {});
          if (radio) radio->retire(scanner);
          return;
        }
        // The scanner and the flag are set before the caller is released, so after start_scan()
        // returns, is_scanning() is true and a stop finds the scanner to stop. Sightings that came
        // before the flag was set have been dropped.
        radio->scanner = scanner;
        radio->scanning.store(true);
        radio->schedule_sweeps();
        done.set_value();
      });
    };
  }

  LoopTask<void> end_scan() {
    return [self = shared_from_this()](Completer<void> done) {
      // The flag and the timer go first, so the radio counts as idle even if the stack is slow or
      // fails to stop. Taking the scanner out of the member makes a second stop find nothing and
      // succeed immediately.
      self->scanning.store(false);
      self->cancel_sweeper();
      auto scanner = std::exchange(self->scanner, nullptr);
      if (!scanner) {
        done.set_value();
        return;
      }
      done.on_cancel([done] { done.set_cancelled(); });
      std::weak_ptr<BleRadio> weak = self;
      scanner->stop([weak, scanner, done](std::exception_ptr failure) {
        if (auto radio = weak.lock()) radio->retire(scanner);
        if (failure && !is_stack_failure(failure)) {
          done.set_exception(failure);
          return;
        }
        if (failure) {
          // A stack that refuses to stop costs a warning and the call still succeeds, since the
          // radio's own state is already reset.
          DaderuvidLog::warning([&] { return "could not stop the scan: " + failure_text(failure); });
        }
        done.set_value();
      });
    };
  }

  // Stack objects are dropped as a later event on the loop, never inside their
  // own callbacks.
  template <class T>
  void retire(std::shared_ptr<T> object) {
    // The job drops its own reference when it runs on the loop. If a completion still holds the
    // object in its captures, the object lives until that holder goes too.
    loop.call([object = std::move(object)]() mutable { object.reset(); });
  }

  void on_advertisement(const BlePeripheral& peripheral, const BleAdvertisement& advertisement) {
    // The flags are tested here and not again on the pump, so a report queued just before a stop
    // still reaches the book. Both arguments are copied into the job because it runs after this
    // callback has returned.
    if (!scanning.load() || disposed.load()) return;
    deliver([weak = weak_from_this(), peripheral, advertisement] {
      if (auto radio = weak.lock()) radio->ingest_guarded(peripheral, advertisement);
    });
  }

  void ingest_guarded(const BlePeripheral& peripheral, const BleAdvertisement& advertisement) {
    // The payload parser's errors leave the book unchanged and end here as a warning, so one
    // malformed report does not disturb the handling of the next. An unnamed peripheral is logged
    // under its address.
    try {
      book.ingest(std::make_shared<const BleDeviceHandle>(peripheral), advertised_name(peripheral, advertisement),
                  advertisement.service_data, advertisement.rssi);
    } catch (...) {
      const auto failure = std::current_exception();
      DaderuvidLog::warning([&] {
        const std::string& name = peripheral.name.empty() ? peripheral.address : peripheral.name;
        return name + " could not be handled: " + failure_text(failure);
      });
    }
  }

  // The sweep task: a pass one interval after the start and after every pass, the
  // interval read again each time; it ends once the radio stops scanning.
  void schedule_sweeps() {
    cancel_sweeper();
    // Parented to the loop's context, the timer belongs to the loop thread. A QTimer must be
    // started and stopped on its own thread, so this method and cancel_sweeper() have to run
    // there.
    sweeper = new QTimer(loop.context());
    sweeper->setObjectName(QStringLiteral("daderuvid-ble-sweep"));
    sweeper->setSingleShot(true);
    sweeper->setTimerType(Qt::PreciseTimer);
    QObject::connect(sweeper, &QTimer::timeout, sweeper, [this] {
      if (!scanning.load() || disposed.load()) {
        cancel_sweeper();
        return;
      }
      // The pass itself runs on the pump, so a slow listener of the device list does not hold up
      // the loop. The timer is armed again without waiting for the pass to finish.
      deliver([weak = weak_from_this()] {
        if (auto radio = weak.lock()) radio->book.sweep();
      });
      sweeper->start(milliseconds(sweep_interval.load()));
    });
    sweeper->start(milliseconds(sweep_interval.load()));
  }

  void cancel_sweeper() {
    // The member is cleared before the timer goes. The sweep's own timeout handler can call this,
    // and deleting the sender while its signal is being delivered would pull it from under Qt;
    // deleteLater() postpones that to a later event.
    QTimer* timer = std::exchange(sweeper, nullptr);
    if (timer == nullptr) return;
    timer->stop();
    timer->deleteLater();
  }

  static int milliseconds(double seconds) {
    // Written as a negated comparison so that NaN gives 0 too, along with zero and negative
    // values. 1.5 becomes 1500, while 3,000,000 s would be 3.0e9 ms and is cut to 2.0e9, which
    // still fits a 32-bit int; infinity is cut likewise.
    if (!(seconds > 0.0)) return 0;
    return static_cast<int>(std::min(seconds * 1000.0, 2.0e9));
  }

  static std::string failure_text(const std::exception_ptr& failure) { return cause_text(failure); }

  // The stack's own error, an operating-system error or a stack time-out.
  static bool is_stack_failure(const std::exception_ptr& failure) {
    // The pointer must not be empty, as rethrowing an empty one is undefined; callers test it
    // first. The answer decides whether a failure is reworded as a transport problem or logged, or
    // else reaches the caller with its own type.
    try {
      std::rethrow_exception(failure);
    } catch (const BleStackError&) {
      return true;
    } catch (const std::system_error&) {
      return true;
    } catch (const TimeoutError&) {
      return true;
    } catch (...) {
      return false;
    }
  }

  // Disposal after the scan stopped: links, book, loop thread, pump, in that order.
  void release() {
    // The exchange lets one call through and makes later ones return. The flag also has to go up
    // before the links are copied, or a link finishing its connect at that moment could be missed
    // by both sides.
    if (disposed.exchange(true)) return;
    // A copy is walked because disconnect() ends in forget(), which locks the same mutex and
    // erases from the list. Iterating the list itself under the lock would deadlock.
    std::vector<std::shared_ptr<BleDeviceLink>> open;
    {
      std::lock_guard lock(links_mutex);
      open = links;
    }
    for (const auto& link : open) link->disconnect();
    // Emptying silently and then closing means that listeners see the streams end without a last
    // empty list.
    book.forget_all();
    book.close();
    const auto would_not_stop = [](const std::string& what, double grace) {
      DaderuvidLog::warning(
          [&] { return what + " did not stop within " + pyfmt::fixed(grace, 0) + " s and was left running"; });
    };
    // The loop stops before the pump because its callbacks post jobs to the pump: the source of
    // jobs goes before their consumer.
    if (!loop.stop(STOP_GRACE)) would_not_stop("the radio's loop (" + loop.name() + ")", STOP_GRACE);
    if (!pump.close(PUMP_GRACE)) would_not_stop("the radio's pump (" + pump.name() + ")", PUMP_GRACE);
  }

  void stop_scan() {
    // Without a running loop nothing could execute end_scan(), so clearing the flag is all that is
    // done. Otherwise this waits up to the connect time-out and may throw a TransportError.
    if (disposed.load() || !loop.is_running()) {
      scanning.store(false);
      return;
    }
    submit<void>(end_scan(), connect_timeout.load(), "stop the scan");
  }
};

namespace {

std::string lower(std::string text) {
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which bytes of UTF-8 text can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

void emit_event(const auto& stream, const auto& event) {
  if (stream->is_closed()) return;
  try {
    stream->add(event);
  } catch (const StateError&) {
    // Closed in the meantime: the event is dropped.
  }
}

}  // namespace

// Sorts by words in the error text, since the stack's error kind does not set these cases apart.
// Permission words are tested first: "adapter unavailable: permission denied" becomes
// PERMISSION_DENIED. The other two outcomes share one failure code and differ in their message;
// the original error stays attached as the cause.
TransportError classify(const std::exception_ptr& error, const std::string& what) {
  const std::string text = lower(cause_text(error));
  if (contains_any(text, {"permission", "denied", "unauthorized", "not authorized"})) {
    return TransportError(TransportFailure::PERMISSION_DENIED,
                          "the scan was refused: the operating system has not granted Bluetooth permission", error);
  }
  if (contains_any(text, {"powered off", "unavailable", "no adapter", "turned off"})) {
    return TransportError(TransportFailure::ADAPTER_UNAVAILABLE, "the Bluetooth adapter is unavailable", error);
  }
  return TransportError(TransportFailure::ADAPTER_UNAVAILABLE, what, error);
}

// A name that identifies a model beats one that does not, whichever source it comes from. If the
// local name is unknown but the peripheral's name matches a model, the latter is returned. With no
// match the local name wins unless it is empty, and the result can be empty.
std::string advertised_name(const BlePeripheral& peripheral, const BleAdvertisement& advertisement) {
  const std::string local = advertisement.local_name.value_or("");
  for (const std::string* name : {&local, &peripheral.name}) {
    if (!name->empty() && identify_daderuvid_device(*name) != nullptr) return *name;
  }
  return !local.empty() ? local : peripheral.name;
}

std::string handle_type_name(const DeviceHandle* handle) {
  if (handle == nullptr) return "NoneType";
  std::string name = typeid(*handle).name();
#if defined(__GNUG__)
  // If demangling fails, the raw type name is kept. The buffer comes from malloc and is therefore
  // released with free, which accepts null.
  int status = 0;
  char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) name = demangled;
  std::free(demangled);
#endif
  for (const char* prefix : {"class ", "struct "}) {
    if (name.rfind(prefix, 0) == 0) name.erase(0, std::char_traits<char>::length(prefix));
  }
  // Without template arguments' qualifiers getting in the way: the last "::" outside <>.
  int depth = 0;
  // Start of the unqualified name. For "daderuvid::detail::Box<std::string>" the separators at 9
  // and 17 move it to 11 and then 19, while the one inside the angle brackets is skipped at depth
  // 1, leaving "Box<std::string>".
  std::size_t cut = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name.compare(i, 2, "::") == 0) cut = i + 2;
  }
  return name.substr(cut);
}

}  // namespace detail

using detail::BleRadio;

// ---------------------------------------------------------------- BleDeviceHandle

BleDeviceHandle::BleDeviceHandle(BlePeripheral peripheral) : peripheral_(std::move(peripheral)) {}

std::string BleDeviceHandle::text() const { return "BleDeviceHandle(" + id() + ", " + name() + ")"; }

// Built from the id alone, so handles with the same id hash alike even when their names differ.
// Hashed containers need equality to agree with this.
std::size_t BleDeviceHandle::hash() const { return std::hash<std::string>{}(id()); }

// ---------------------------------------------------------------- BleakTransport

BleakTransport::BleakTransport() : BleakTransport(Options{}) {}

BleakTransport::BleakTransport(Options options) : radio_(std::make_shared<BleRadio>(options)) {}

BleakTransport::~BleakTransport() {
  try {
    dispose();
  } catch (...) {
    // The scan could not be stopped; the radio goes all the same, since nothing can
    // use it once its owner is gone.
    const auto failure = std::current_exception();
    DaderuvidLog::warning([&] { return "could not stop the scan: " + cause_text(failure); });
    radio_->scanning.store(false);
    radio_->release();
  }
}

std::shared_ptr<EventStream<DeviceList>> BleakTransport::devices() { return radio_->book.devices(); }
std::shared_ptr<EventStream<DeviceRef>> BleakTransport::device_updates() { return radio_->book.device_updates(); }
bool BleakTransport::is_scanning() const { return radio_->scanning.load(); }

void BleakTransport::start_scan() {
  radio_->assert_usable();
  // Starting twice is harmless: a scan that already runs is left as it is.
  if (radio_->scanning.load()) return;
  radio_->wake("start the scan");
  radio_->submit<void>(radio_->begin_scan(), radio_->connect_timeout.load(), "start the scan");
}

void BleakTransport::stop_scan() { radio_->stop_scan(); }

void BleakTransport::clear_devices() { radio_->book.clear(); }

std::shared_ptr<DeviceLink> BleakTransport::connect(const DeviceRef& device) {
  radio_->assert_usable();
  // A null device gives a null handle, and dynamic_cast passes null through, so a missing device,
  // a missing handle and a foreign handle type end in the same error below.
  const DeviceHandle* raw = device ? device->ble_device().get() : nullptr;
  const auto* handle = dynamic_cast<const BleDeviceHandle*>(raw);
  if (handle == nullptr) {
    throw TransportError(TransportFailure::CONNECTION_FAILED,
                         "BleakTransport only connects to handles it produced itself, got " +
                             detail::handle_type_name(raw));
  }
  const std::string what = "connect to " + device->display_name();
  radio_->wake(what);
  auto link = std::make_shared<BleDeviceLink>(BleDeviceLink::Passkey{}, device, handle->peripheral(), radio_);
  // Read once, so the stack's limit, the error text and the caller's wait agree even if another
  // thread changes the setting meanwhile.
  const double timeout = radio_->connect_timeout.load();
  try {
    radio_->submit<void>(link->start_task(timeout), timeout + radio_->connect_grace, what);
  } catch (const TransportError&) {
    // The stack may still be connecting or be half connected when the wait fails. The link is not
    // in the radio's list yet, so nobody else would close it.
    link->hard_close();
    throw;
  }
  // Disposal sets its flag before it copies the list under the same mutex: a link
  // that connected while disposal ran is either in that copy or sees the flag here,
  // and is then closed rather than left open with nobody to close it.
  bool late = false;
  {
    std::lock_guard lock(radio_->links_mutex);
    late = radio_->disposed.load();
    if (!late) radio_->links.push_back(link);
  }
  if (late) {
    // Runs after the mutex is released, because disconnect() calls forget(), which takes it again.
    link->disconnect();
    throw TransportError(TransportFailure::NOT_CONNECTED, "transport disposed");
  }
  return link;
}

void BleakTransport::dispose() {
  if (radio_->disposed.load()) return;
  // If stopping the scan throws, release() is not reached and the disposed flag stays down, so
  // dispose() can be called again. The destructor cannot retry and releases the radio anyway.
  radio_->stop_scan();
  radio_->release();
}

// The setters store their value unchecked and leave running work alone: an armed sweep timer keeps
// its old interval until it is next started, and a waiting call keeps the time-out it began with.
double BleakTransport::sweep_interval() const { return radio_->sweep_interval.load(); }
void BleakTransport::set_sweep_interval(double seconds) { radio_->sweep_interval.store(seconds); }
double BleakTransport::connect_timeout() const { return radio_->connect_timeout.load(); }
void BleakTransport::set_connect_timeout(double seconds) { radio_->connect_timeout.store(seconds); }
double BleakTransport::write_timeout() const { return radio_->write_timeout.load(); }
void BleakTransport::set_write_timeout(double seconds) { radio_->write_timeout.store(seconds); }
double BleakTransport::disconnect_timeout() const { return radio_->disconnect_timeout.load(); }
void BleakTransport::set_disconnect_timeout(double seconds) { radio_->disconnect_timeout.store(seconds); }
double BleakTransport::device_timeout() const { return radio_->book.device_timeout(); }
void BleakTransport::set_device_timeout(double seconds) { radio_->book.set_device_timeout(seconds); }
double BleakTransport::rssi_smoothing() const { return radio_->book.rssi_smoothing(); }
void BleakTransport::set_rssi_smoothing(double factor) { radio_->book.set_rssi_smoothing(factor); }

std::string BleakTransport::text() const {
  return fmt::format("BleakTransport({} devices, {} connections, {})", radio_->book.size(), radio_->link_count(),
                     radio_->scanning.load() ? "scanning" : "idle");
}

// ---------------------------------------------------------------- BleDeviceLink

struct BleDeviceLink::WriteJob {
  // One write on its way to the peripheral, shared by the queue, the in-flight slot and the
  // stack's completion. It is told apart by pointer, so two writes with equal packets remain
  // separate jobs.
  Channel channel;
  Bytes packet;
  double timeout;  // the caller's wait, also the longest an abandoned write holds the turn
  Completer<void> done;
};

namespace {
// Index into the notification streams. Whatever is not DATA lands on 1, so a further channel would
// share that stream.
std::size_t slot(Channel channel) { return channel == Channel::DATA ? 0 : 1; }
}  // namespace

BleDeviceLink::BleDeviceLink(Passkey, DeviceRef device, BlePeripheral peripheral, std::shared_ptr<BleRadio> owner)
    : device_(std::move(device)), peripheral_(std::move(peripheral)), owner_(std::move(owner)) {
  // The streams exist before the start task runs, because make_sink() captures them when
  // notifications are enabled.
  for (Channel channel : CHANNELS) {
    notifications_[slot(channel)] = EventStream<Bytes>::create("ble." + std::string(channel_value(channel)));
  }
  connection_ = EventStream<bool>::create("ble.connection");
}

BleDeviceLink::~BleDeviceLink() {
  // The client is a stack object: it goes on the loop thread, as a later event.
  if (client_) owner_->retire(std::move(client_));
}

std::shared_ptr<EventStream<Bytes>> BleDeviceLink::notifications(Channel channel) {
  return notifications_.at(slot(channel));
}

LoopTask<void> BleDeviceLink::start_task(double timeout) {
  // Steps on the loop: make the client, connect, resolve the channels, then enable the
  // notifications one after another. The client's callbacks hold the link weakly, since the link
  // owns the client and a strong pointer would keep both alive.
  return [self = shared_from_this(), timeout](Completer<void> done) {
    const std::string name = self->device_->display_name();
    const auto connect_failure = [name, timeout](const std::exception_ptr& failure) -> std::exception_ptr {
      try {
        std::rethrow_exception(failure);
      } catch (const BleStackError& e) {
        if (e.kind() == BleStackError::Kind::DEVICE_NOT_FOUND) {
          return std::make_exception_ptr(TransportError(TransportFailure::CONNECTION_FAILED, name + " not found", failure));
        }
        if (e.kind() == BleStackError::Kind::TIMED_OUT) {
          return std::make_exception_ptr(TransportError(
              TransportFailure::TIMEOUT, name + " did not connect within " + pyfmt::fixed(timeout, 0) + " s", failure));
        }
      } catch (const TimeoutError&) {
        return std::make_exception_ptr(TransportError(
            TransportFailure::TIMEOUT, name + " did not connect within " + pyfmt::fixed(timeout, 0) + " s", failure));
      } catch (...) {
      }
      // Stack errors of kind OTHER and operating-system errors get here and become
      // CONNECTION_FAILED; a failure from outside the stack is returned as it came.
      if (!BleRadio::is_stack_failure(failure)) return failure;
      return std::make_exception_ptr(TransportError(TransportFailure::CONNECTION_FAILED, name + " could not connect", failure));
    };
    std::weak_ptr<BleDeviceLink> weak = self;
    try {
      self->client_ = self->owner_->stack->make_client(
          self->peripheral_,
          [weak] {
            if (auto link = weak.lock()) link->on_disconnected();
          },
          timeout);
    } catch (...) {
      done.set_exception(connect_failure(std::current_exception()));
      return;
    }
    done.on_cancel([done] { done.set_cancelled(); });
    self->client_->connect([weak, done, connect_failure](std::exception_ptr failure) {
      auto link = weak.lock();
      // After a cancelled wait the caller has its answer already and hard_close() asks for the
      // disconnect, so the remaining steps are skipped.
      if (!link || done.cancel_requested()) return;
      if (failure) {
        done.set_exception(connect_failure(failure));
        return;
      }
      try {
        std::vector<std::pair<std::string, Characteristic>> discovered;
        for (const auto& service : link->client_->services()) {
          for (const auto& characteristic : service.characteristics) {
            // Services are flattened in discovery order. The order counts: when two services
            // expose the same UUID, the later characteristic gets the role.
            discovered.emplace_back(characteristic->uuid(), characteristic);
          }
        }
        auto resolved = resolve_channels(link->device_->model(), discovered, link->device_->display_name());
        link->writers_ = std::move(resolved.writers);
        link->readers_ = std::move(resolved.readers);
      } catch (...) {
        // A missing characteristic keeps its own error here instead of being reported as a failed
        // connection.
        done.set_exception(std::current_exception());
        return;
      }
      link->enable_notifications(0, done);
    });
  };
}

void BleDeviceLink::enable_notifications(std::size_t index, const Completer<void>& done) {
  if (done.cancel_requested()) return;
  // The method calls itself from each completion, as a loop over asynchronous steps. With two
  // readers it runs for 0 and 1 and finishes at 2. One request at a time suits GATT, where a
  // client may have a single request outstanding. The state turns CONNECTED before the caller is
  // released, so its first write is not refused.
  if (index >= readers_.entries.size()) {
    state_.store(CONNECTED);
    done.set_value();
    return;
  }
  const auto& [channel, characteristic] = readers_.entries[index];
  std::weak_ptr<BleDeviceLink> weak = weak_from_this();
  const Channel which = channel;
  client_->start_notify(characteristic, make_sink(channel), [weak, index, done, which](std::exception_ptr failure) {
    auto link = weak.lock();
    if (!link) return;
    if (failure) {
      if (!BleRadio::is_stack_failure(failure)) {
        done.set_exception(failure);
        return;
      }
      done.set_exception(std::make_exception_ptr(TransportError(
          TransportFailure::CONNECTION_FAILED,
          link->device_->display_name() + " on " + std::string(channel_name(which)) + ": notifications could not be enabled",
          failure)));
      return;
    }
    link->enable_notifications(index + 1, done);
  });
}

BleNotification BleDeviceLink::make_sink(Channel channel) {
  // Captures the stream and a weak radio rather than the link: the link owns the client that holds
  // this sink, so a strong pointer would form a cycle. The bytes are copied because the job runs
  // after the callback returned.
  return [owner = std::weak_ptr<BleRadio>(owner_), stream = notifications_[slot(channel)]](const BleCharacteristic&,
                                                                                            const BleBytes& value) {
    auto radio = owner.lock();
    if (!radio) return;
    radio->deliver([stream, payload = Bytes(value.begin(), value.end())] { detail::emit_event(stream, payload); });
  };
}

void BleDeviceLink::on_disconnected() {
  // Counts only when the link was CONNECTED. The stack reports a disconnection that disconnect()
  // asked for as well, and by then the state is ENDED, so no second event follows. The queued job
  // holds the link strongly, to keep it alive until the loss is out.
  int expected = CONNECTED;
  if (!state_.compare_exchange_strong(expected, LOSS_QUEUED)) return;
  owner_->deliver([self = shared_from_this()] { self->publish_loss(); });
  DaderuvidLog::info([&] { return device_->display_name() + " disconnected"; });
}

void BleDeviceLink::publish_loss() {
  // Two steps let disconnect() tell a loss it can still take over (LOSS_QUEUED) from one being
  // published now (LOSS_PUBLISHING), for which it has to wait.
  int expected = LOSS_QUEUED;
  if (!state_.compare_exchange_strong(expected, LOSS_PUBLISHING)) return;  // disconnect() took it over
  detail::emit_event(connection_, false);
  state_.store(ENDED);
  loss_published_.set();
}

void BleDeviceLink::write(Channel channel, const Bytes& packet) {
  if (!is_connected()) {
    throw TransportError(TransportFailure::NOT_CONNECTED, device_->display_name() + " is not connected");
  }
  // One value serves as the caller's wait and as the job's limit. Time spent queued behind other
  // writes counts against it.
  const double timeout = owner_->write_timeout.load();
  owner_->submit<void>(write_task(channel, packet, timeout), timeout, "write on " + std::string(channel_name(channel)));
}

LoopTask<void> BleDeviceLink::write_task(Channel channel, Bytes packet, double timeout) {
  return [self = shared_from_this(), channel, packet = std::move(packet), timeout](Completer<void> done) mutable {
    auto job = std::make_shared<WriteJob>(WriteJob{channel, std::move(packet), timeout, done});
    std::weak_ptr<BleDeviceLink> weak = self;
    // Registered before the job is queued. When the link is already gone there is no queue to tidy
    // up, and the waiting caller is simply released.
    done.on_cancel([weak, job] {
      if (auto link = weak.lock()) {
        link->abandon_write(job);
      } else {
        job->done.set_cancelled();
      }
    });
    self->write_queue_.push_back(std::move(job));
    self->next_write();
  };
}

void BleDeviceLink::abandon_write(const std::shared_ptr<WriteJob>& job) {
  // A write still waiting for its turn leaves the queue unsent. One the stack holds
  // keeps the turn until the stack answers it, or at most one more write time-out:
  // the caller learns of its time-out at once all the same.
  const auto it = std::find(write_queue_.begin(), write_queue_.end(), job);
  if (it != write_queue_.end()) {
    write_queue_.erase(it);
  } else if (job == in_flight_) {
    // While a write is in flight, write_seq_ is its number, since next_write() counts up only when
    // the turn is free. With a time-out of 5 s the caller gives up after 5 and the turn is freed
    // about 5 s later at the latest. The loop's context makes the timer fire on the loop thread.
    QTimer::singleShot(BleRadio::milliseconds(job->timeout), owner_->loop.context(),
                       turn_release(write_seq_));
  }
  job->done.set_cancelled();
}

std::function<void()> BleDeviceLink::turn_release(std::uint64_t seq) {
  return [weak = weak_from_this(), seq] {
    auto link = weak.lock();
    // The number guards against late answers. Say write 7 timed out, its timer freed the turn and
    // write 8 went out: when the stack finally answers 7, write_seq_ is 8 and nothing happens.
    // Without the test, 8 would lose its turn and write 9 would overlap it.
    if (!link || link->write_seq_ != seq || !link->in_flight_) return;
    link->in_flight_.reset();
    link->next_write();
  };
}

void BleDeviceLink::next_write() {
  // One write is in flight at a time, which keeps packets of both channels in the order they were
  // queued.
  if (in_flight_ || write_queue_.empty()) return;
  auto job = write_queue_.front();
  write_queue_.pop_front();
  // The slot and the number are set before the stack is called, because its completion may run
  // inside that call and release() checks both.
  in_flight_ = job;
  const std::uint64_t seq = ++write_seq_;
  const auto release = turn_release(seq);
  const Characteristic* writer = writers_.find(job->channel);
  if (writer == nullptr || !client_) {
    job->done.set_exception(std::make_exception_ptr(
        TransportError(TransportFailure::NOT_CONNECTED, device_->display_name() + " is not connected")));
    release();
    return;
  }
  // The write asks for a response, so success means that the peripheral acknowledged the packet.
  // The completion answers the caller first and then passes the turn on.
  client_->write(*writer, job->packet, true, [job, release](std::exception_ptr failure) {
    if (!failure) {
      job->done.set_value();
    } else if (BleRadio::is_stack_failure(failure)) {
      job->done.set_exception(std::make_exception_ptr(TransportError(
          TransportFailure::CONNECTION_FAILED, std::string(channel_name(job->channel)) + ": write failed", failure)));
    } else {
      job->done.set_exception(failure);
    }
    release();
  });
}

void BleDeviceLink::request_low_latency() {
  // The exchange limits the message to one per link, however often it is requested.
  if (warned_low_latency_.exchange(true)) return;
  DaderuvidLog::debug([&] {
    return device_->display_name() +
           ": the Bluetooth stack offers no connection-interval request; skipped, the operating system picks the "
           "interval on the desktop";
  });
}

LoopTask<void> BleDeviceLink::disconnect_task(bool quietly) {
  return [self = shared_from_this(), quietly](Completer<void> done) {
    // No client exists if the stack failed to make one. With `quietly` set, failures are dropped
    // altogether; otherwise a stack failure is logged and the task still succeeds.
    if (!self->client_) {
      done.set_value();
      return;
    }
    done.on_cancel([done] { done.set_cancelled(); });
    self->client_->disconnect([done, quietly](std::exception_ptr failure) {
      if (failure && !quietly) {
        if (BleRadio::is_stack_failure(failure)) {
          DaderuvidLog::warning([&] { return "disconnect on shutdown failed: " + cause_text(failure); });
        } else {
          done.set_exception(failure);
          return;
        }
      }
      done.set_value();
    });
  };
}

void BleDeviceLink::disconnect() {
  if (closed_.exchange(true)) {
    // Another call disconnects, or did: this one, too, returns only once the
    // streams are closed and no callback of the link runs on another thread.
    // It closes them itself once the first call has published its false, which
    // an earlier close would drop. From inside such a callback, or on the loop
    // thread, whose work the first call may be waiting for, it returns at once.
    if (called_back()) return;
    last_event_out_.wait();
    close_streams();
    return;
  }
  // Covers an exception on the way out: without it, other callers of disconnect() would wait
  // forever for the event.
  const detail::AtScopeExit out([this] { last_event_out_.set(); });
  // Ends the connected period; `publish` tells whether this call owes the false.
  bool publish = false;
  for (int seen = state_.load();;) {
    if (seen == CONNECTED || seen == LOSS_QUEUED) {
      // A failed exchange reloads `seen`, so the loop judges the new state. Taking over a
      // LOSS_QUEUED state makes the queued publish_loss() find ENDED and do nothing, which leaves
      // exactly one false.
      if (state_.compare_exchange_weak(seen, ENDED)) {
        publish = true;
        break;
      }
    } else {
      // On the pump thread this call comes from a listener of that very event, and waiting would
      // block the publication it waits for. Elsewhere the wait is bounded by the disconnect
      // time-out.
      if (seen == LOSS_PUBLISHING && owner_->pump.thread_ident() != current_thread_ident()) {
        // The pump is publishing the loss right now: the streams close after it.
        loss_published_.wait(owner_->disconnect_timeout.load());
      }
      break;
    }
  }
  if (owner_->loop.is_running()) {
    owner_->teardown(disconnect_task(false), owner_->disconnect_timeout.load(),
                     "disconnect " + device_->display_name());
  }
  // Published after the teardown attempt and before the streams close, as a closed stream would
  // drop it.
  if (publish) detail::emit_event(connection_, false);
  last_event_out_.set();
  close_streams();
  owner_->forget(this);
}

void BleDeviceLink::hard_close() {
  // Meant for a link that connect() does not hand out: no false is published. A later disconnect()
  // finds closed_ set and the event already out, so it does not hang.
  if (closed_.exchange(true)) return;
  last_event_out_.set();  // nothing is published
  if (owner_->loop.is_running()) {
    owner_->teardown(disconnect_task(true), owner_->disconnect_timeout.load(), "close a half-open link");
  }
  close_streams();
}

void BleDeviceLink::close_streams() {
  // A repeated disconnect() comes here as well as the first, so a stream may be closed more than
  // once.
  for (const auto& stream : notifications_) stream->close();
  connection_->close();
}

bool BleDeviceLink::called_back() const {
  // True when the calling thread is one that a waiting disconnect() could depend on: the loop
  // thread, or a thread inside one of this link's stream deliveries.
  if (owner_->on_loop_thread() || connection_->is_delivering_here()) return true;
  return std::any_of(notifications_.begin(), notifications_.end(),
                     [](const auto& stream) { return stream->is_delivering_here(); });
}

}  // namespace daderuvid

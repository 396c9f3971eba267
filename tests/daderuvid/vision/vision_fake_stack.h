/*
 * Runs the radio's Bluetooth code against a Script instead of hardware. FakeVisionStack makes the
 * scanner and the client, which hold shared ownership of it, note their calls through record() and
 * take their outcomes from the script. The first recorded call fixes the loop thread, and post()
 * then queues work to that thread, so a call must be recorded before anything is posted. The stack
 * has to be owned by a shared_ptr, since making a scanner or client and sending a notification
 * rely on shared_from_this().
 */
#pragma once
// A scripted Bluetooth LE stack for the Vision Module radio: one scan that shows
// the scripted sightings, a client whose connect, notifications, writes, reads and
// disconnect follow the script, and a journal of every call with a check that it
// came on one thread (the radio's loop thread). Completions are queued to a later
// turn of that thread's event loop, as a real stack's would be.

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/transport/ble_stack.h"
#include "daderuvid/transport/vision_radio.h"
#include "tests/support/hex.h"

namespace daderuvid::vision_testing {

class FakeCharacteristic final : public BleCharacteristic {
 public:
  FakeCharacteristic(std::string uuid, std::vector<std::string> properties)
      : uuid_(std::move(uuid)), properties_(std::move(properties)) {}
  std::string uuid() const override { return uuid_; }
  std::vector<std::string> properties() const override { return properties_; }

 private:
  std::string uuid_;
  std::vector<std::string> properties_;
};

inline const std::string FIRST = VISION_CHARACTERISTICS[0];
inline const std::string SECOND = VISION_CHARACTERISTICS[1];

// A module's characteristics with the given properties, one service each.
inline std::vector<BleService> module_services(std::vector<std::string> first, std::vector<std::string> second) {
  // The two characteristics sit in different services, so code that looks into only one service
  // cannot find both.
  return {
      {"0000180a-0000-1000-8000-00805f9b34fb", {std::make_shared<FakeCharacteristic>(FIRST, std::move(first))}},
      {"5a861ccb-0000-0000-0000-000000000000", {std::make_shared<FakeCharacteristic>(SECOND, std::move(second))}},
  };
}

// The failures given as text turn into a BleStackError, and an empty text means success. The flags
// for hanging leave the call without any completion, which lets a test reach the radio's
// time-outs.
struct Script {
  std::string scan_start_failure;  // non-empty: the scan start fails with this stack error
  std::vector<std::pair<BlePeripheral, BleAdvertisement>> sightings;  // shown once the scan runs
  std::string client_failure;      // non-empty: making the client fails with this stack error
  // An exception pointer and not a text, so that connecting can fail with any type of exception;
  // null means success.
  std::exception_ptr connect_failure;
  // Takes precedence over connect_failure, since the call returns before that is looked at.
  bool connect_hangs = false;
  std::vector<BleService> services = module_services({"read", "notify"}, {"write"});
  std::string notify_failure;
  // Notifications the module sends while a write is in flight, one list per write.
  std::vector<std::vector<BleBytes>> notify_on_write;
  // Does not hold back the notifications scripted for the same write; those are still sent first.
  std::string write_failure;
  BleBytes read_value;
  bool read_hangs = false;
  // The client counts as disconnected even when this failure is reported.
  std::string disconnect_failure;
};

class FakeVisionStack final : public BleStack, public std::enable_shared_from_this<FakeVisionStack> {
 public:
  explicit FakeVisionStack(Script script) : script_(std::move(script)) {}

  std::vector<std::string> journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
  }
  bool off_thread_calls() const { return off_thread_.load(); }
  int alive() const { return alive_.load(); }  // scanners and clients not yet destroyed

  // Sends a notification from the module on the loop thread and waits until the
  // radio's callback has had it.
  void notify(BleBytes value) {
    // The promise is shared with the queued function, so it stays alive until both sides are done
    // with it.
    auto delivered = std::make_shared<std::promise<void>>();
    auto done = delivered->get_future();
    post([self = shared_from_this(), value, delivered] {
      // The callback is tested when the function runs, not when it is queued, because the client
      // may have been destroyed in between. The promise is fulfilled either way, so the caller
      // does not wait in vain.
      if (self->on_value_) self->on_value_(*self->notifying_, value);
      delivered->set_value();
    });
    // Blocks the caller, so this must not be called on the loop thread: the delivery it waits for
    // could then never run.
    done.wait();
  }

  std::unique_ptr<BleScanner> make_scanner(BleDetection on_sighting) override;
  std::unique_ptr<BleClient> make_client(const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                         double connect_timeout) override;

  // Internals shared with the fake objects.
  void record(std::string entry) {
    // The first caller's thread becomes the reference for all later checks, and its event
    // dispatcher serves as the object that queued calls are sent to.
    if (thread_ == nullptr) {
      thread_ = QThread::currentThread();
      dispatcher_ = QAbstractEventDispatcher::instance();
    }
    if (QThread::currentThread() != thread_) off_thread_.store(true);
    // The test reads the journal from its own thread while the loop thread may still be adding to
    // it.
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(entry));
  }
  // A queued connection defers the function even when posted from the loop thread itself, so a
  // completion never runs inside the call that caused it. Functions run in the order they were
  // posted.
  void post(std::function<void()> fn) { QMetaObject::invokeMethod(dispatcher_, std::move(fn), Qt::QueuedConnection); }
  void destroyed() {
    // Destruction is checked for the right thread like a call but leaves no journal entry.
    if (thread_ != nullptr && QThread::currentThread() != thread_) off_thread_.store(true);
    alive_.fetch_sub(1);
  }

  Script script_;
  // Set when notifications start successfully and cleared when a client is destroyed, so a
  // notification without a listener is dropped.
  BleNotification on_value_;
  std::shared_ptr<BleCharacteristic> notifying_;
  // Belongs to the stack and is never reset, so a second client continues the numbering of
  // notify_on_write.
  std::size_t writes_ = 0;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> journal_;
  QThread* thread_ = nullptr;
  QObject* dispatcher_ = nullptr;
  // Atomic like the count below, because the test thread reads them while the loop thread works.
  std::atomic<bool> off_thread_{false};
  std::atomic<int> alive_{0};

  friend class FakeScanner;
  friend class FakeClient;
};

// A null result stands for success, so callers can both test it and pass it straight to a
// completion.
inline std::exception_ptr stack_error(const std::string& text) {
  return text.empty() ? nullptr : std::make_exception_ptr(BleStackError(text));
}

class FakeScanner final : public BleScanner {
 public:
  FakeScanner(std::shared_ptr<FakeVisionStack> stack, BleDetection on_sighting)
      : stack_(std::move(stack)), on_sighting_(std::move(on_sighting)), alive_(std::make_shared<bool>(true)) {
    stack_->alive_.fetch_add(1);
  }
  // Clearing the flag first makes sightings still in the queue do nothing instead of reaching a
  // destroyed scanner.
  ~FakeScanner() override {
    *alive_ = false;
    stack_->destroyed();
  }
  void start(BleDone done) override {
    stack_->record("scan-start");
    auto failure = stack_error(stack_->script_.scan_start_failure);
    // Posted before the sightings, so the radio learns that the scan has started before it sees
    // the first peripheral.
    stack_->post([done, failure] { done(failure); });
    if (failure) return;
    for (const auto& [peripheral, adv] : stack_->script_.sightings) {
      // The flag is captured by shared pointer because it must outlive the scanner; this is used
      // only after the flag has been checked.
      stack_->post([alive = alive_, this, peripheral, adv] {
        if (*alive) on_sighting_(peripheral, adv);
      });
    }
  }
  // Sightings already queued are not withdrawn by stopping; they still arrive as long as the
  // scanner exists.
  void stop(BleDone done) override {
    stack_->record("scan-stop");
    stack_->post([done] { done(nullptr); });
  }

 private:
  std::shared_ptr<FakeVisionStack> stack_;
  BleDetection on_sighting_;
  std::shared_ptr<bool> alive_;
};

class FakeClient final : public BleClient, public BleValueReader {
 public:
  FakeClient(std::shared_ptr<FakeVisionStack> stack, BlePeripheral peripheral)
      : stack_(std::move(stack)), peripheral_(std::move(peripheral)) {
    stack_->alive_.fetch_add(1);
  }
  ~FakeClient() override {
    // Notifications still queued then find no callback and are dropped.
    stack_->on_value_ = nullptr;
    stack_->destroyed();
  }
  void connect(BleDone done) override {
    stack_->record("connect " + peripheral_.address);
    if (stack_->script_.connect_hangs) return;
    auto failure = stack_->script_.connect_failure;
    stack_->post([done, failure] { done(failure); });
    // Set at once, before the queued completion runs, so services() already returns the scripted
    // list when the radio hears of the connection.
    if (!failure) connected_ = true;
  }
  std::vector<BleService> services() const override { return connected_ ? stack_->script_.services : std::vector<BleService>{}; }
  void start_notify(const std::shared_ptr<BleCharacteristic>& characteristic, BleNotification on_value,
                    BleDone done) override {
    stack_->record("notify " + characteristic->uuid());
    auto failure = stack_error(stack_->script_.notify_failure);
    // On failure no callback is stored, so later notifications go nowhere.
    if (!failure) {
      stack_->on_value_ = std::move(on_value);
      stack_->notifying_ = characteristic;
    }
    stack_->post([done, failure] { done(failure); });
  }
  void write(const std::shared_ptr<BleCharacteristic>& characteristic, BleBytes data, bool with_response,
             BleDone done) override {
    stack_->record("write " + characteristic->uuid() + " " + testsupport::to_hex(data) +
                   (with_response ? " with response" : " without response"));
    // Counts failed writes too, so the index into notify_on_write is simply the order of the write
    // calls.
    const std::size_t n = stack_->writes_++;
    if (n < stack_->script_.notify_on_write.size()) {
      // Queued ahead of the write's own completion, so the radio receives these while it is still
      // waiting for the write. With two values scripted, the order is value, value, done.
      for (const auto& value : stack_->script_.notify_on_write[n]) {
        stack_->post([stack = stack_, value] {
          if (stack->on_value_) stack->on_value_(*stack->notifying_, value);
        });
      }
    }
    auto failure = stack_error(stack_->script_.write_failure);
    stack_->post([done, failure] { done(failure); });
  }
  void read(const std::shared_ptr<BleCharacteristic>& characteristic,
            std::function<void(std::exception_ptr, BleBytes)> done) override {
    stack_->record("read " + characteristic->uuid());
    if (stack_->script_.read_hangs) return;
    // The value is copied when the read is called, and the read has no scripted failure: it either
    // succeeds or hangs.
    stack_->post([done, value = stack_->script_.read_value] { done(nullptr, value); });
  }
  void disconnect(BleDone done) override {
    stack_->record("disconnect " + peripheral_.address);
    connected_ = false;
    auto failure = stack_error(stack_->script_.disconnect_failure);
    stack_->post([done, failure] { done(failure); });
  }

 private:
  std::shared_ptr<FakeVisionStack> stack_;
  BlePeripheral peripheral_;
  bool connected_ = false;
};

inline std::unique_ptr<BleScanner> FakeVisionStack::make_scanner(BleDetection on_sighting) {
  record("scanner");
  return std::make_unique<FakeScanner>(shared_from_this(), std::move(on_sighting));
}

// The disconnect callback is left unused, so this client never reports a lost connection.
inline std::unique_ptr<BleClient> FakeVisionStack::make_client(const BlePeripheral& peripheral, BleDisconnected,
                                                               double connect_timeout) {
  // The time-out is journaled in whole milliseconds, so 2.5 seconds reads "2500 ms". The entry
  // comes before the scripted failure and is therefore present even when no client is made.
  record("client " + peripheral.address + " " + std::to_string(static_cast<int>(connect_timeout * 1000)) + " ms");
  if (auto failure = stack_error(script_.client_failure)) std::rethrow_exception(failure);
  return std::make_unique<FakeClient>(shared_from_this(), peripheral);
}

}  // namespace daderuvid::vision_testing

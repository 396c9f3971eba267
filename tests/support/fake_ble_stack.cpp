/*
 * Plays a Bluetooth LE stack in memory: scanners and clients answer as a test has configured them,
 * and each call leaves a line in a journal the test can count or wait for. The radio's calls
 * arrive on its named loop thread, while the test sets behaviour and triggers events from its own.
 * Test-side events are queued to the loop thread through an anchor object, so they reach the
 * radio's callbacks there. Completions are called at once, held until the test releases them, or
 * kept forever. Settings, journal and lists of live objects sit in one State under one mutex,
 * which is released before a completion or callback runs.
 */
#include "tests/support/fake_ble_stack.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/session/session.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

namespace daderuvid::testing {

namespace {
// Completions take an exception_ptr: null means success, and a failure travels wrapped instead of
// being thrown across the loop.
std::exception_ptr stack_failure(const std::string& text, BleStackError::Kind kind = BleStackError::Kind::OTHER) {
  return std::make_exception_ptr(BleStackError(text, kind));
}

}  // namespace

class FakeScanner;
class FakeClient;

// Shared by the stack, its scanners and clients, and the queued calls, each holding a shared_ptr,
// so it lasts until the last of them is gone. The mutex guards the fields below except the
// constant loop name.
struct FakeBleStack::State {
  explicit State(std::string loop_name_) : loop_name(QString::fromStdString(loop_name_)) {}

  const QString loop_name;  // every stack call must come on the thread of this name
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::string> journal;
  std::map<std::string, Unit> units;
  std::string scan_refusal;
  std::string stop_failure;
  bool hang_start = false;
  std::vector<std::pair<BlePeripheral, BleAdvertisement>> in_range;
  int off_loop = 0;
  QObject* anchor = nullptr;  // lives on the loop thread; queued calls target it
  // Not owned. Scanners and clients enter themselves when built and erase themselves when
  // destroyed.
  std::vector<FakeScanner*> scanners;
  std::vector<FakeClient*> clients;
  int scanners_made = 0;

  void note(std::string entry) {
    {
      std::lock_guard lock(mutex);
      // Threads are compared by object name, so the radio must name its loop thread exactly as the
      // stack was told.
      if (QThread::currentThread()->objectName() != loop_name) ++off_loop;
      journal.push_back(std::move(entry));
    }
    // Signalled after the lock is released, so a thread in wait_for can take the mutex at once.
    changed.notify_all();
  }

  // On the loop thread, at the radio's first call.
  void adopt_loop() {
    std::lock_guard lock(mutex);
    // A QObject belongs to the thread that creates it, so creating it here is what directs queued
    // calls to the loop thread. Later calls keep the first one.
    if (anchor == nullptr) anchor = new QObject;
  }

  // False until the radio has made its first scanner or client, as there is no loop to post to.
  // True says only that the call was queued, not that it found a scanner or client to act on.
  bool post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (anchor == nullptr) return false;
    // A queued call never runs inside invokeMethod, so fn may lock the mutex that is held here.
    return QMetaObject::invokeMethod(anchor, std::move(fn), Qt::QueuedConnection);
  }

  Unit unit(const std::string& address) {
    std::lock_guard lock(mutex);
    const auto it = units.find(address);
    // Returns a copy, usable without the lock; an address never set behaves as a default Unit.
    return it == units.end() ? Unit{} : it->second;
  }
};

class FakeScanner final : public BleScanner {
 public:
  FakeScanner(std::shared_ptr<FakeBleStack::State> state, BleDetection on_sighting)
      : state_(std::move(state)), on_sighting_(std::move(on_sighting)) {
    std::lock_guard lock(state_->mutex);
    state_->scanners.push_back(this);
    // Serials count up from 1 and are not reused, unlike memory addresses, so a queued sighting
    // cannot reach a later scanner by mistake.
    serial_ = ++state_->scanners_made;
  }
  ~FakeScanner() override {
    // note() locks the same mutex, which is not recursive, so it must come before the lock below.
    state_->note("scanner-destroyed");
    std::lock_guard lock(state_->mutex);
    std::erase(state_->scanners, this);
  }

  void start(BleDone done) override {
    state_->note("scan-start");
    std::string refusal;
    bool hang = false;
    {
      std::lock_guard lock(state_->mutex);
      // Copied out so that done runs without the mutex; it may call straight back into the stack.
      refusal = state_->scan_refusal;
      hang = state_->hang_start;
    }
    if (hang) {
      // The completion is kept but not called, and running_ stays false, so sightings are dropped
      // too.
      held_ = std::move(done);
      return;
    }
    if (!refusal.empty()) {
      done(stack_failure(refusal));
      return;
    }
    running_ = true;
    // Success is reported before any sighting is queued, so the caller sees the start complete
    // first.
    done(nullptr);
    std::vector<std::pair<BlePeripheral, BleAdvertisement>> in_range;
    {
      std::lock_guard lock(state_->mutex);
      in_range = state_->in_range;
    }
    for (const auto& [peripheral, advertisement] : in_range) {
      // Later, and only while this scanner lives: the radio may drop it first.
      state_->post([state = state_, serial = serial_, peripheral, advertisement] {
        if (FakeScanner* scanner = of_serial(*state, serial)) scanner->sight(peripheral, advertisement);
      });
    }
  }

  void stop(BleDone done) override {
    state_->note("scan-stop");
    // Sightings end here even when the stop is then reported as failed.
    running_ = false;
    std::string failure;
    {
      std::lock_guard lock(state_->mutex);
      failure = state_->stop_failure;
    }
    done(failure.empty() ? nullptr : stack_failure(failure));
  }

  void sight(const BlePeripheral& peripheral, const BleAdvertisement& advertisement) {
    if (running_) on_sighting_(peripheral, advertisement);
  }

 private:
  static FakeScanner* of_serial(FakeBleStack::State& state, int serial) {
    std::lock_guard lock(state.mutex);
    for (FakeScanner* scanner : state.scanners) {
      // The pointer is used after the lock is released, which relies on scanners being destroyed
      // on the loop thread as well.
      if (scanner->serial_ == serial) return scanner;
    }
    return nullptr;
  }

  std::shared_ptr<FakeBleStack::State> state_;
  BleDetection on_sighting_;
  int serial_ = 0;
  bool running_ = false;
  BleDone held_;
};

// One connection to one address. Its behaviour comes from the Unit copied at connect, and
// completions the test wants to delay are parked in the held members until finish_connect,
// finish_disconnect or ack releases them.
class FakeClient final : public BleClient {
 public:
  FakeClient(std::shared_ptr<FakeBleStack::State> state, std::string address, BleDisconnected on_disconnected)
      : state_(std::move(state)), address_(std::move(address)), on_disconnected_(std::move(on_disconnected)) {
    std::lock_guard lock(state_->mutex);
    state_->clients.push_back(this);
  }
  ~FakeClient() override {
    state_->note("client-destroyed " + address_);
    std::lock_guard lock(state_->mutex);
    std::erase(state_->clients, this);
  }

  const std::string& address() const { return address_; }

  void connect(BleDone done) override {
    state_->note("connect " + address_);
    // Later set_unit calls do not affect this client until it connects again.
    unit_ = state_->unit(address_);
    // A ready-made error takes precedence over the connect mode below.
    if (unit_.connect_error) {
      done(unit_.connect_error);
      return;
    }
    switch (unit_.connect) {
      case FakeBleStack::Connect::SUCCEED:
        // Set before done, so that services() already lists them if the completion asks.
        connected_ = true;
        done(nullptr);
        return;
      case FakeBleStack::Connect::NOT_FOUND:
        done(stack_failure("device " + address_ + " was not found", BleStackError::Kind::DEVICE_NOT_FOUND));
        return;
      case FakeBleStack::Connect::FAIL:
        done(stack_failure("connection refused by " + address_));
        return;
      case FakeBleStack::Connect::TIME_OUT:
        done(stack_failure("no connection in time", BleStackError::Kind::TIMED_OUT));
        return;
      // HOLD can be completed later by finish_connect; HANG parks the completion where nothing
      // calls it.
      case FakeBleStack::Connect::HOLD:
        held_connect_ = std::move(done);
        return;
      case FakeBleStack::Connect::HANG:
        held_.push_back(std::move(done));
        return;
    }
  }

  bool finish_connect() {
    if (!held_connect_) return false;
    state_->note("connect-done " + address_);
    connected_ = true;
    // The member is emptied before the call, so a second finish_connect returns false and a
    // completion that connects again can park a new one.
    std::exchange(held_connect_, nullptr)(nullptr);
    return true;
  }

  std::vector<BleService> services() const override { return connected_ ? unit_.services : std::vector<BleService>{}; }

  void start_notify(const std::shared_ptr<BleCharacteristic>& characteristic, BleNotification on_value,
                    BleDone done) override {
    const std::string uuid = characteristic->uuid();
    state_->note("notify " + address_ + " " + uuid);
    if (unit_.hang_notify) {
      held_.push_back(std::move(done));
      return;
    }
    if (uuid == unit_.failing_notify_uuid) {
      done(stack_failure("the descriptor write failed"));
      return;
    }
    // Registered before done, so a value sent right after the completion finds its sink.
    sinks_.emplace_back(characteristic, std::move(on_value));
    done(nullptr);
  }

  void write(const std::shared_ptr<BleCharacteristic>& characteristic, BleBytes data, bool with_response,
             BleDone done) override {
    state_->note(fmt::format("write {} {} {}{}", address_, characteristic->uuid(), daderuvid::detail::hex(data),
                             with_response ? "" : " (no response)"));
    // Writes are numbered from 0 over the client's life. With two entries in notify_on_write, the
    // first and second writes trigger notifications and the third triggers none.
    const std::size_t n = writes_++;
    if (n < unit_.notify_on_write.size()) {
      // The answers go out before the write completes, even when it is then held or fails, so the
      // radio must cope with a reply that overtakes its write.
      for (const auto& [uuid, value] : unit_.notify_on_write[n]) deliver(uuid, value);
    }
    if (!unit_.write_failure.empty()) {
      done(stack_failure(unit_.write_failure));
    } else if (unit_.hold_writes) {
      held_writes_.push_back(std::move(done));
    } else {
      done(nullptr);
    }
  }

  void read(const std::shared_ptr<BleCharacteristic>& characteristic, BleValueDone done) override {
    const std::string uuid = characteristic->uuid();
    state_->note("read " + address_ + " " + uuid);
    if (unit_.hang_reads) {
      held_reads_.push_back(std::move(done));
      return;
    }
    if (!unit_.read_failure.empty()) {
      done(stack_failure(unit_.read_failure), {});
      return;
    }
    const auto it = unit_.values.find(uuid);
    // A characteristic without a configured value reads as empty, not as an error.
    done(nullptr, it == unit_.values.end() ? BleBytes{} : it->second);
  }

  void disconnect(BleDone done) override {
    state_->note("disconnect " + address_);
    if (!unit_.disconnect_failure.empty()) {
      // A failed disconnect leaves the client connected and does not call on_disconnected_.
      done(stack_failure(unit_.disconnect_failure));
      return;
    }
    if (unit_.hold_disconnects) {
      held_disconnects_.push_back(std::move(done));
      return;
    }
    end_connection(done);
  }

  bool finish_disconnect() {
    // Held disconnects are completed oldest first, one per call.
    if (held_disconnects_.empty()) return false;
    auto done = std::move(held_disconnects_.front());
    held_disconnects_.pop_front();
    state_->note("disconnect-done " + address_);
    end_connection(done);
    return true;
  }

  void end_connection(const BleDone& done) {
    // Clearing the flag first keeps on_disconnected_ to one call per connection: after a drop(), a
    // disconnect still completes but does not report the loss again.
    const bool was = std::exchange(connected_, false);
    // The completion runs before the disconnect callback.
    done(nullptr);
    if (was && on_disconnected_) on_disconnected_();
  }

  // A loss the radio did not ask for: only the callback tells of it, and a client that is not
  // connected ignores it.
  void drop() {
    if (!std::exchange(connected_, false)) return;
    if (on_disconnected_) on_disconnected_();
  }

  void deliver(const std::string& uuid, const BleBytes& value) {
    for (const auto& [characteristic, sink] : sinks_) {
      // Every sink registered for the uuid gets the value; with none, it is dropped silently.
      if (characteristic->uuid() == uuid) sink(*characteristic, value);
    }
  }

  bool ack(const std::string& failure) {
    if (held_writes_.empty()) return false;
    // Writes are acknowledged in the order they were made. An empty failure text means success.
    auto done = std::move(held_writes_.front());
    held_writes_.pop_front();
    state_->note("write-done " + address_);
    done(failure.empty() ? nullptr : stack_failure(failure));
    return true;
  }

 private:
  std::shared_ptr<FakeBleStack::State> state_;
  const std::string address_;
  BleDisconnected on_disconnected_;
  FakeBleStack::Unit unit_;
  bool connected_ = false;
  std::vector<std::pair<std::shared_ptr<BleCharacteristic>, BleNotification>> sinks_;
  std::vector<BleDone> held_;  // completions that never come
  BleDone held_connect_;
  std::deque<BleDone> held_disconnects_;
  // Nothing completes these, so a hung read stays open.
  std::vector<BleValueDone> held_reads_;
  std::deque<BleDone> held_writes_;
  std::size_t writes_ = 0;
};

namespace {
// The newest live client of an address; on the loop thread.
FakeClient* client_of(FakeBleStack::State& state, const std::string& address) {
  std::lock_guard lock(state.mutex);
  // Clients are appended as they are built, so searching from the back finds the newest when a
  // reconnect overlaps an old client.
  for (auto it = state.clients.rbegin(); it != state.clients.rend(); ++it) {
    if ((*it)->address() == address) return *it;
  }
  return nullptr;
}
}  // namespace

std::vector<BleService> FakeBleStack::unit_services() {
  const auto make = [](const char* uuid, std::vector<std::string> props) {
    // New objects on each call, so units set up from separate calls share no characteristic.
    return std::make_shared<FakeCharacteristic>(uuid, std::move(props));
  };
  return {BleService{"4baee7eb-2122-4502-98e9-1ee792bd5602",
                     {make("5a861ccb-687b-459a-af01-347792f07a0c", {"write"}),
                      make("c2720639-bdfc-4b8e-896d-b5bea0479976", {"notify"}),
                      make("7da5b2e6-071c-4601-9fde-ecaf291d0a04", {"write"}),
                      make("eaa8212a-3551-4e98-adeb-0b68957a215a", {"notify"})}}};
}

BlePeripheral FakeBleStack::peripheral(std::string address, std::string name) {
  return BlePeripheral{std::move(address), std::move(name), nullptr};
}

FakeBleStack::FakeBleStack(std::string loop_name) : state_(std::make_shared<State>(std::move(loop_name))) {}

FakeBleStack::~FakeBleStack() {
  // The radio that used this stack is disposed by now: its loop thread has ended.
  delete state_->anchor;
}

void FakeBleStack::set_unit(const std::string& address, Unit unit) {
  std::lock_guard lock(state_->mutex);
  state_->units[address] = std::move(unit);
}

void FakeBleStack::refuse_scan_start(std::string text) {
  std::lock_guard lock(state_->mutex);
  state_->scan_refusal = std::move(text);
}

void FakeBleStack::hang_scan_start(bool hang) {
  std::lock_guard lock(state_->mutex);
  state_->hang_start = hang;
}

void FakeBleStack::fail_scan_stop(std::string text) {
  std::lock_guard lock(state_->mutex);
  state_->stop_failure = std::move(text);
}

void FakeBleStack::advertise(BlePeripheral peripheral, BleAdvertisement advertisement) {
  std::lock_guard lock(state_->mutex);
  // Reaches only scans started from now on, each of which gets the whole list; sight() serves
  // scans already running.
  state_->in_range.emplace_back(std::move(peripheral), std::move(advertisement));
}

bool FakeBleStack::sight(const BlePeripheral& peripheral, const BleAdvertisement& advertisement) {
  return state_->post([state = state_, peripheral, advertisement] {
    std::vector<FakeScanner*> scanners;
    {
      std::lock_guard lock(state->mutex);
      // Copied so that the callbacks run without the mutex.
      scanners = state->scanners;
    }
    for (FakeScanner* scanner : scanners) scanner->sight(peripheral, advertisement);
  });
}

bool FakeBleStack::drop(const std::string& address) {
  return state_->post([state = state_, address] {
    // The client is looked up when the call runs on the loop, not when it is posted, so drop() can
    // return true and still find nobody.
    if (FakeClient* client = client_of(*state, address)) client->drop();
  });
}

bool FakeBleStack::notify(const std::string& address, const std::string& uuid, BleBytes value) {
  return state_->post([state = state_, address, uuid, value] {
    if (FakeClient* client = client_of(*state, address)) client->deliver(uuid, value);
  });
}

bool FakeBleStack::ack_write(const std::string& address, const std::string& failure) {
  return state_->post([state = state_, address, failure] {
    if (FakeClient* client = client_of(*state, address)) client->ack(failure);
  });
}

bool FakeBleStack::finish_connect(const std::string& address) {
  return state_->post([state = state_, address] {
    if (FakeClient* client = client_of(*state, address)) client->finish_connect();
  });
}

bool FakeBleStack::finish_disconnect(const std::string& address) {
  return state_->post([state = state_, address] {
    if (FakeClient* client = client_of(*state, address)) client->finish_disconnect();
  });
}

bool FakeBleStack::on_loop(std::function<void()> fn) { return state_->post(std::move(fn)); }

std::vector<std::string> FakeBleStack::journal() const {
  std::lock_guard lock(state_->mutex);
  return state_->journal;
}

std::size_t FakeBleStack::count(const std::string& prefix) const {
  std::lock_guard lock(state_->mutex);
  // Matches at the start of an entry only: "write " counts "write A ..." but not "write-done A",
  // while "connect" counts "connect-done A" too.
  return static_cast<std::size_t>(std::count_if(state_->journal.begin(), state_->journal.end(),
                                                [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

bool FakeBleStack::wait_for(const std::string& prefix, std::size_t n, double seconds) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
    // Counts the whole journal, not just entries made since the call. To wait for one more after
    // two matches, pass n = 3.
    return static_cast<std::size_t>(std::count_if(state_->journal.begin(), state_->journal.end(), [&](const auto& e) {
             return e.rfind(prefix, 0) == 0;
           })) >= n;
  });
}

int FakeBleStack::off_loop_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->off_loop;
}

int FakeBleStack::scanners_alive() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->scanners.size());
}

int FakeBleStack::clients_alive() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->clients.size());
}

std::unique_ptr<BleScanner> FakeBleStack::make_scanner(BleDetection on_sighting) {
  // Must happen on the loop thread, before the test posts anything: until then post() refuses.
  state_->adopt_loop();
  state_->note("make-scanner");
  return std::make_unique<FakeScanner>(state_, std::move(on_sighting));
}

std::unique_ptr<BleClient> FakeBleStack::make_client(const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                                     double connect_timeout) {
  state_->adopt_loop();
  state_->note(fmt::format("make-client {} {}", peripheral.address, connect_timeout));
  const std::string refusal = state_->unit(peripheral.address).client_failure;
  // Thrown from here, not passed to a completion. The journal already has the make-client entry,
  // but no client was built, so clients_alive() is unchanged.
  if (!refusal.empty()) throw BleStackError(refusal);
  return std::make_unique<FakeClient>(state_, peripheral.address, std::move(on_disconnected));
}

}  // namespace daderuvid::testing

// The desktop radio over a scripted Bluetooth stack. The radio runs a real Qt
// event loop: its sweeps, write turns and time-outs are Qt timers and waits in
// real time, so a test waits for the event it expects (with a bound that only
// ends a failing test) or sets a short time-out that is meant to expire.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/models.h"
#include "daderuvid/transport/bleak_transport.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/units/units_fixture.h"
#include "tests/support/event_stream_peer.h"
#include "tests/support/fake_ble_stack.h"
#include "tests/support/polling.h"
#include "tests/support/removal_race.h"

#include <QCoreApplication>

namespace daderuvid {
namespace {

using testing::FakeBleStack;

const std::string ADDRESS = "AA:BB:CC:DD:EE:01";
// The scripted stack knows characteristics by UUID. A write on Channel::DATA appears in its
// journal under DATA_WRITE and one on Channel::IO_CTRL under IOCTL_WRITE; what it notifies on
// DATA_READ comes out of the link's DATA stream.
const std::string DATA_WRITE = "5a861ccb-687b-459a-af01-347792f07a0c";
const std::string DATA_READ = "c2720639-bdfc-4b8e-896d-b5bea0479976";
const std::string IOCTL_WRITE = "7da5b2e6-071c-4601-9fde-ecaf291d0a04";

// Builds a new device on each call, around a BleDeviceHandle, the kind of handle the radio
// accepts. Tests call it again for the same address instead of keeping the object.
DeviceRef unit_at(const std::string& address) {
  return DaderuvidDevice::create({.ble_device = std::make_shared<BleDeviceHandle>(FakeBleStack::peripheral(address, "")),
                                  .model = RIRE_VEDO_V3(),
                                  .adv_data = testing::Adv{}.build(),
                                  .rssi = -60});
}

// Only byte 9 of the payload differs between calls; the name, the service and the signal strength
// stay fixed.
BleAdvertisement advertisement(std::uint8_t mac_last) {
  Bytes payload(13, 0);
  payload[9] = mac_last;
  return BleAdvertisement{RIRE_VEDO_V3().ble_adv_name(), {{RIRE_VEDO_V3().service_uuid(), payload}}, -50};
}

// Turns a TransportError into its message so that a test can compare it in one line. When nothing
// is thrown, *failure keeps its earlier value and the marker text comes back. Any other exception
// passes through, which on a std::thread would end the program.
std::string transport_failure(const std::function<void()>& fn, TransportFailure* failure = nullptr) {
  try {
    fn();
  } catch (const TransportError& e) {
    if (failure) *failure = e.failure;
    return e.message;
  }
  return "<no TransportError>";
}

// Collects events published on a stream, with the thread that published each.
template <class T>
struct Recorder {
  // The callback runs on whichever thread publishes, so the identity stored here tells the pump
  // from the test's own thread. The lock is needed because the test counts events while others may
  // still be arriving.
  explicit Recorder(const std::shared_ptr<EventStream<T>>& stream) {
    stream->tap([this](const T& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
      threads.push_back(current_thread_ident());
    });
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
  // Waits for at least n events, not exactly n, so a test that allows no extra event has to check
  // size() as well.
  bool wait_for(std::size_t n, double seconds = 5.0) {
    return testsupport::eventually([&] { return size() >= n; }, seconds);
  }
  std::mutex mutex;
  std::vector<T> events;
  std::vector<ThreadIdent> threads;
};

class BleakTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  // Members would be destroyed in reverse order of declaration, taking the application first.
  // These resets bring the radio down while the application its Qt loop relies on still exists.
  void TearDown() override {
    transport_.reset();
    stack_.reset();
    app_.reset();
  }

  // The options are taken by value so that the scripted stack can be put into them. The reference
  // stays valid until TearDown or another call, which would replace the radio.
  BleakTransport& radio(BleakTransportOptions options = {}) {
    options.stack = stack_;
    transport_ = std::make_unique<BleakTransport>(options);
    return *transport_;
  }

  std::shared_ptr<FakeBleStack> stack_ = std::make_shared<FakeBleStack>();
  std::unique_ptr<BleakTransport> transport_;

 private:
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so they are
  // members declared before app_ and not locals of SetUp.
  int argc_ = 1;
  char name_[16] = "bleak_transport";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

// ---------------------------------------------------------------- scanning

TEST_F(BleakTransportTest, RefusedStartsAreClassifiedAndLeaveTheRadioIdle) {
  struct Case {
    const char* stack_text;
    TransportFailure failure;
    const char* message;
  };
  // The capitals in the first text show that case does not matter, and the second shows that a
  // permission problem wins when the text also says powered off. The last one has the failure of a
  // missing adapter but keeps the general message.
  const Case cases[] = {
      {"Access DENIED by policy", TransportFailure::PERMISSION_DENIED,
       "the scan was refused: the operating system has not granted Bluetooth permission"},
      {"permission denied, and the adapter is powered off", TransportFailure::PERMISSION_DENIED,
       "the scan was refused: the operating system has not granted Bluetooth permission"},
      {"the radio is powered off", TransportFailure::ADAPTER_UNAVAILABLE, "the Bluetooth adapter is unavailable"},
      {"Bluetooth turned off", TransportFailure::ADAPTER_UNAVAILABLE, "the Bluetooth adapter is unavailable"},
      {"adapter not found", TransportFailure::ADAPTER_UNAVAILABLE, "could not start the scan"},
  };
  auto& transport = radio();
  // One radio goes through all the refusals, so each case also shows that the one before it left
  // the radio able to try again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stack_text);
    stack_->refuse_scan_start(c.stack_text);
    TransportFailure failure{};
    EXPECT_EQ(transport_failure([&] { transport.start_scan(); }, &failure), c.message);
    EXPECT_EQ(failure, c.failure);
    EXPECT_FALSE(transport.is_scanning());
  }
  // A later start tries again and succeeds.
  stack_->refuse_scan_start("");
  transport.start_scan();
  EXPECT_TRUE(transport.is_scanning());
}

TEST_F(BleakTransportTest, SecondStartKeepsOneScannerAndStopsAreIdempotent) {
  auto& transport = radio();
  transport.stop_scan();  // never woken: returns at once, starts nothing
  EXPECT_EQ(stack_->journal().size(), 0u);
  transport.start_scan();
  transport.start_scan();
  EXPECT_EQ(stack_->count("scan-start"), 1u);
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, scanning)");
  transport.stop_scan();
  transport.stop_scan();
  EXPECT_EQ(stack_->count("scan-stop"), 1u);
  EXPECT_FALSE(transport.is_scanning());
  transport.start_scan();  // a new scanner after a stop
  EXPECT_EQ(stack_->count("make-scanner"), 2u);
  // The starts and stops were called on the test's thread; zero means that the radio moved each of
  // them to its loop before it touched the stack.
  EXPECT_EQ(stack_->off_loop_calls(), 0);
}

TEST_F(BleakTransportTest, FailingScannerStopIsLoggedAndTheRadioEndsIdle) {
  testing::LogCapture log;
  auto& transport = radio();
  transport.start_scan();
  // Armed only after the start has succeeded. The error does not reach the caller of stop_scan: it
  // ends in the log with the stack's own text, and the radio counts as idle all the same.
  stack_->fail_scan_stop("the stack is busy");
  transport.stop_scan();
  EXPECT_FALSE(transport.is_scanning());
  const auto texts = log.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "could not stop the scan: the stack is busy"), texts.end());
}

TEST_F(BleakTransportTest, ReportsReachTheBookOnThePumpOnlyWhileScanning) {
  auto& transport = radio();
  Recorder<DeviceList> lists(transport.devices());
  transport.start_scan();
  ASSERT_TRUE(stack_->sight(FakeBleStack::peripheral(ADDRESS, ""), advertisement(1)));
  ASSERT_TRUE(lists.wait_for(1));
  EXPECT_EQ(lists.events[0].size(), 1u);
  // The list was published on another thread than the one that started the scan.
  EXPECT_NE(lists.threads[0], current_thread_ident());
  EXPECT_EQ(transport.text(), "BleakTransport(1 devices, 0 connections, scanning)");
  transport.stop_scan();
  // Sighted between the two scans, this unit must not enter the book, neither now nor when
  // scanning resumes.
  stack_->sight(FakeBleStack::peripheral("AA:BB:CC:DD:EE:02", ""), advertisement(2));
  // A report heard once scanning again passes the loop and the pump after the one
  // above: when its list arrives, the ignored report would have arrived first.
  transport.start_scan();
  ASSERT_TRUE(stack_->sight(FakeBleStack::peripheral("AA:BB:CC:DD:EE:03", ""), advertisement(3)));
  ASSERT_TRUE(lists.wait_for(2));
  EXPECT_EQ(lists.size(), 2u);
  // The two entries are 01 and 03: the book kept its first unit over the stop and start, and 02 is
  // absent.
  ASSERT_EQ(lists.events[1].size(), 2u);
  EXPECT_EQ(lists.events[1][1]->ble_device()->id(), "AA:BB:CC:DD:EE:03");
}

TEST_F(BleakTransportTest, FirstSweepComesOneIntervalAfterTheStart) {
  auto& transport = radio({.sweep_interval = 0.3});
  Recorder<DeviceList> lists(transport.devices());
  transport.start_scan();
  stack_->sight(FakeBleStack::peripheral(ADDRESS, ""), advertisement(1));
  ASSERT_TRUE(lists.wait_for(1));
  // Stopped before the time-out changes, so that no sweep of this first scan can drop the unit
  // before the clock below is read.
  transport.stop_scan();
  // Every unit is stale from now on; only a sweep pass can drop it.
  transport.set_device_timeout(-1.0);
  // Read before start_scan, so the measured time covers the whole interval. A sweep made directly
  // at the start would give a value near zero.
  const auto started = std::chrono::steady_clock::now();
  transport.start_scan();
  ASSERT_TRUE(lists.wait_for(2));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(lists.events[1].empty());
  // The interval is 0.3 s; the bound of 0.25 s leaves room for timer tolerance. There is no upper
  // bound, since a busy machine may be late.
  EXPECT_GE(elapsed, 0.25);
}

// ---------------------------------------------------------------- connecting

TEST_F(BleakTransportTest, ConnectRefusesForeignHandlesAndDisposedRadios) {
  auto& transport = radio();
  TransportFailure failure{};
  // testing::unit carries a FakeHandle, which is turned down by its type before the stack is asked
  // for anything.
  EXPECT_EQ(transport_failure([&] { transport.connect(testing::unit("x", RIRE_VEDO_V3())); }, &failure),
            "BleakTransport only connects to handles it produced itself, got FakeHandle");
  EXPECT_EQ(failure, TransportFailure::CONNECTION_FAILED);
  transport.dispose();
  EXPECT_EQ(transport_failure([&] { transport.connect(unit_at(ADDRESS)); }, &failure), "transport disposed");
  EXPECT_EQ(transport_failure([&] { transport.start_scan(); }), "transport disposed");
  // None of the three refused calls reached the stack, not even to make a scanner.
  EXPECT_EQ(stack_->journal().size(), 0u);
}

TEST_F(BleakTransportTest, ConnectStepFailuresAndTheWaitTimeOut) {
  struct Case {
    FakeBleStack::Connect connect;
    bool hang_notify;
    TransportFailure failure;
    std::string message;
  };
  // The caller waits for the sum of both values, 1 s, while the stack has 0.5 s to connect.
  // Messages show whole seconds, so the stack's bound appears as 0 s and the caller's as 1 s.
  auto& transport = radio({.connect_timeout = 0.5, .connect_grace = 0.5});
  const std::string name = unit_at(ADDRESS)->display_name();
  // In the last case the connection itself succeeds and enabling notifications hangs, so it is the
  // caller's wait that runs out.
  const Case cases[] = {
      {FakeBleStack::Connect::NOT_FOUND, false, TransportFailure::CONNECTION_FAILED, name + " not found"},
      {FakeBleStack::Connect::FAIL, false, TransportFailure::CONNECTION_FAILED, name + " could not connect"},
      // The stack's own connect bound, against the caller's wait of connect_timeout + connect_grace.
      {FakeBleStack::Connect::TIME_OUT, false, TransportFailure::TIMEOUT, name + " did not connect within 0 s"},
      {FakeBleStack::Connect::SUCCEED, true, TransportFailure::TIMEOUT, "could not connect to " + name + " within 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    stack_->set_unit(ADDRESS, {.connect = c.connect, .hang_notify = c.hang_notify});
    TransportFailure failure{};
    EXPECT_EQ(transport_failure([&] { transport.connect(unit_at(ADDRESS)); }, &failure), c.message);
    EXPECT_EQ(failure, c.failure);
    // A failed attempt must leave no entry behind; the next case connects to the same address on
    // the same radio.
    EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, idle)");
  }
}

TEST_F(BleakTransportTest, HalfOpenLinkIsClosedWithoutEvents) {
  auto services = FakeBleStack::unit_services();
  services[0].characteristics.pop_back();  // no I/O-control read characteristic
  stack_->set_unit(ADDRESS, {.services = services});
  auto& transport = radio();
  TransportFailure failure{};
  const std::string message = transport_failure([&] { transport.connect(unit_at(ADDRESS)); }, &failure);
  EXPECT_EQ(failure, TransportFailure::CHARACTERISTIC_NOT_FOUND);
  EXPECT_NE(message.find("IO_CTRL/read(eaa8212a-3551-4e98-adeb-0b68957a215a)"), std::string::npos) << message;
  // The characteristics are checked before any notification is enabled, so an incomplete unit
  // never gets that far.
  EXPECT_EQ(stack_->count("notify"), 0u);
  // Waited for and not merely counted, so the test does not depend on the close being finished
  // when connect throws.
  EXPECT_TRUE(stack_->wait_for("disconnect " + ADDRESS));

  // Notifications fail on the second read characteristic after the first succeeded.
  stack_->set_unit(ADDRESS, {.failing_notify_uuid = "eaa8212a-3551-4e98-adeb-0b68957a215a"});
  // The message names the channel whose notifications failed, here the second one, after DATA had
  // already been enabled.
  EXPECT_EQ(transport_failure([&] { transport.connect(unit_at(ADDRESS)); }, &failure),
            unit_at(ADDRESS)->display_name() + " on IO_CTRL: notifications could not be enabled");
  EXPECT_EQ(failure, TransportFailure::CONNECTION_FAILED);
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, idle)");
}

TEST_F(BleakTransportTest, ConnectedLinkCarriesNotificationsOnThePump) {
  auto& transport = radio();
  auto link = transport.connect(unit_at(ADDRESS));
  EXPECT_TRUE(link->is_connected());
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 1 connections, idle)");
  Recorder<Bytes> data(link->notifications(Channel::DATA));
  Recorder<Bytes> ioctl(link->notifications(Channel::IO_CTRL));
  Recorder<bool> changes(link->connection_changes());
  stack_->notify(ADDRESS, DATA_READ, {1, 2});
  // An empty packet is still a notification: it has to arrive as an event of its own and not be
  // dropped.
  stack_->notify(ADDRESS, DATA_READ, {});
  stack_->notify(ADDRESS, "eaa8212a-3551-4e98-adeb-0b68957a215a", {9});
  // Each stream is waited for by itself; no order between the two channels is checked.
  ASSERT_TRUE(data.wait_for(2));
  ASSERT_TRUE(ioctl.wait_for(1));
  EXPECT_EQ(data.events, (std::vector<Bytes>{{1, 2}, {}}));
  EXPECT_NE(data.threads[0], current_thread_ident());
  EXPECT_EQ(changes.size(), 0u);
  link->disconnect();
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, idle)");
}

// ---------------------------------------------------------------- writes

TEST_F(BleakTransportTest, WritesGoOutOneAtATimeInOrder) {
  // With hold_writes the stack leaves each write unanswered until ack_write, and write blocks its
  // caller meanwhile, so the writes need threads of their own.
  stack_->set_unit(ADDRESS, {.hold_writes = true});
  auto& transport = radio();
  auto link = transport.connect(unit_at(ADDRESS));
  std::vector<std::thread> writers;
  std::atomic<int> done{0};
  const auto write = [&](Channel channel, Bytes packet) {
    if (transport_failure([&] { link->write(channel, packet); }) == "<no TransportError>") ++done;
  };
  writers.emplace_back(write, Channel::DATA, Bytes{1});
  // Once the first write has reached the stack it holds the turn, which settles the order before
  // the second thread starts.
  ASSERT_TRUE(stack_->wait_for("write"));
  // Set just before the second write is called, so it does not say whether that write is queued
  // yet. The order checked at the end holds either way.
  Signal second_called;
  writers.emplace_back([&] {
    second_called.set();
    write(Channel::IO_CTRL, Bytes{2});
  });
  ASSERT_TRUE(second_called.wait(5.0));
  stack_->ack_write(ADDRESS);
  ASSERT_TRUE(stack_->wait_for("write " + ADDRESS + " " + IOCTL_WRITE));
  stack_->ack_write(ADDRESS);
  for (auto& t : writers) t.join();
  EXPECT_EQ(done.load(), 2);
  // The second write reached the stack only after the first was acknowledged (that a
  // write queued behind an unanswered one is never sent early is the time-out test's).
  const auto journal = stack_->journal();
  const auto first = std::find(journal.begin(), journal.end(), "write " + ADDRESS + " " + DATA_WRITE + " 01");
  const auto acknowledged = std::find(journal.begin(), journal.end(), "write-done " + ADDRESS);
  const auto second = std::find(journal.begin(), journal.end(), "write " + ADDRESS + " " + IOCTL_WRITE + " 02");
  // Only the second write needs this check. A missing entry makes std::find return end(), which
  // fails the comparisons below for the other two but would pass as being after the
  // acknowledgement.
  ASSERT_NE(second, journal.end());
  EXPECT_LT(first, acknowledged);
  EXPECT_LT(acknowledged, second);
  link->disconnect();
}

TEST_F(BleakTransportTest, TimedOutWritesKeepTheTurnAndQueuedOnesAreNeverSent) {
  stack_->set_unit(ADDRESS, {.hold_writes = true});
  auto& transport = radio({.write_timeout = 0.3});
  auto link = transport.connect(unit_at(ADDRESS));
  std::string first_error;
  std::thread first([&] { first_error = transport_failure([&] { link->write(Channel::DATA, {1}); }); });
  // Without this wait the second write could take the turn first, and the two would swap roles.
  ASSERT_TRUE(stack_->wait_for("write"));
  // Queued behind the unanswered write, it runs out of time without being sent.
  TransportFailure failure{};
  // The first write has timed out a moment earlier, yet the second still does not go out: giving
  // up on a write does not hand on its turn while the stack owes an answer.
  EXPECT_EQ(transport_failure([&] { link->write(Channel::DATA, {2}); }, &failure), "could not write on DATA within 0 s");
  EXPECT_EQ(failure, TransportFailure::TIMEOUT);
  first.join();
  EXPECT_EQ(first_error, "could not write on DATA within 0 s");
  // The space after the word matters: it keeps the write-done entries out of the count.
  EXPECT_EQ(stack_->count("write "), 1u);
  // Once the stack answers the abandoned write, the next write goes out.
  transport.set_write_timeout(5.0);
  // This answers the first write, whose caller has long since left with a time-out.
  stack_->ack_write(ADDRESS);
  ASSERT_TRUE(stack_->wait_for("write-done"));
  std::string third_error = "<none>";
  std::thread third([&] { third_error = transport_failure([&] { link->write(Channel::DATA, {3}); }); });
  ASSERT_TRUE(stack_->wait_for("write " + ADDRESS + " " + DATA_WRITE + " 03"));
  stack_->ack_write(ADDRESS);
  third.join();
  EXPECT_EQ(third_error, "<no TransportError>");
  // The two are 01 and 03; 02 was given up while queued and did not go out later.
  EXPECT_EQ(stack_->count("write "), 2u);
  link->disconnect();
}

TEST_F(BleakTransportTest, AnUnansweredWriteHoldsTheTurnForOneMoreWriteTimeoutAtMost) {
  stack_->set_unit(ADDRESS, {.hold_writes = true});
  auto& transport = radio({.write_timeout = 0.2});
  auto link = transport.connect(unit_at(ADDRESS));
  EXPECT_EQ(transport_failure([&] { link->write(Channel::DATA, {1}); }), "could not write on DATA within 0 s");
  // The second write gets a longer time-out than the first, so that it can outlast the wait for
  // the turn.
  transport.set_write_timeout(5.0);
  std::thread second([&] { transport_failure([&] { link->write(Channel::DATA, {2}); }); });
  // The stack never answers the first write: the turn comes free by itself.
  EXPECT_TRUE(stack_->wait_for("write " + ADDRESS + " " + DATA_WRITE + " 02"));
  // Two answers are owed by now, one for the abandoned first write and one for the second.
  stack_->ack_write(ADDRESS);
  stack_->ack_write(ADDRESS);
  second.join();
  link->disconnect();
}

TEST_F(BleakTransportTest, WriteFailuresAndWritesOnAClosedLink) {
  stack_->set_unit(ADDRESS, {.write_failure = "GATT error 0x0e"});
  auto& transport = radio();
  auto link = transport.connect(unit_at(ADDRESS));
  TransportFailure failure{};
  EXPECT_EQ(transport_failure([&] { link->write(Channel::IO_CTRL, {1}); }, &failure), "IO_CTRL: write failed");
  EXPECT_EQ(failure, TransportFailure::CONNECTION_FAILED);
  // A failed write is reported to its caller but does not close the link; only the disconnect
  // below does.
  EXPECT_TRUE(link->is_connected());
  link->disconnect();
  // A closed link refuses a write as NOT_CONNECTED, a different failure from a write the stack
  // turned down. The link still knows its device, which names it in the message.
  EXPECT_EQ(transport_failure([&] { link->write(Channel::DATA, {1}); }, &failure),
            link->device()->display_name() + " is not connected");
  EXPECT_EQ(failure, TransportFailure::NOT_CONNECTED);
}

// ---------------------------------------------------------------- closing

TEST_F(BleakTransportTest, LossPublishesOneFalseOnThePumpAndLeavesTheLinkListed) {
  testing::LogCapture log;
  auto& transport = radio();
  auto link = transport.connect(unit_at(ADDRESS));
  Recorder<bool> changes(link->connection_changes());
  stack_->drop(ADDRESS);
  ASSERT_TRUE(changes.wait_for(1));
  EXPECT_FALSE(changes.events[0]);
  EXPECT_NE(changes.threads[0], current_thread_ident());
  EXPECT_FALSE(link->is_connected());
  // After a loss the link is no longer connected but still counts as one of the radio's
  // connections, until its owner calls disconnect.
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 1 connections, idle)");
  link->disconnect();
  link->disconnect();
  // The loss has already published the false, so neither of the disconnects adds another; what
  // they do is close the stream and take the link off the list.
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_TRUE(link->connection_changes()->is_closed());
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, idle)");
  const auto texts = log.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), link->device()->display_name() + " disconnected"), texts.end());
}

TEST_F(BleakTransportTest, LossRacingDisconnectPublishesExactlyOneFalse) {
  auto& transport = radio();
  transport.start_scan();
  Recorder<DeviceList> lists(transport.devices());
  // Which side wins varies from run to run, so the race is repeated. The round number also goes
  // into the advertisement, so each report differs from the one before, and round n waits for list
  // n + 1.
  for (std::uint8_t round = 0; round < 20; ++round) {
    auto link = transport.connect(unit_at(ADDRESS));
    Recorder<bool> changes(link->connection_changes());
    stack_->drop(ADDRESS);
    // Called straight after the drop, without waiting for it to be noticed: either the loss or
    // this call may publish the false, but not both.
    link->disconnect();
    // The loss, if it was queued, went to the pump before this report: once the
    // report's list has arrived, a second false would have been published.
    stack_->sight(FakeBleStack::peripheral("AA:BB:CC:DD:EE:02", ""), advertisement(round));
    ASSERT_TRUE(lists.wait_for(round + 1u));
    EXPECT_EQ(changes.size(), 1u) << "round " << int(round);
  }
}

TEST_F(BleakTransportTest, DisconnectRunsOnTheLoopAndPublishesOnTheCaller) {
  auto& transport = radio();
  auto link = transport.connect(unit_at(ADDRESS));
  Recorder<bool> changes(link->connection_changes());
  link->disconnect();
  EXPECT_EQ(stack_->count("disconnect " + ADDRESS), 1u);
  EXPECT_EQ(stack_->off_loop_calls(), 0);
  // No wait is needed here: disconnect publishes on its caller's thread, so the event is there
  // when it returns.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes.threads[0], current_thread_ident());
  EXPECT_TRUE(link->notifications(Channel::DATA)->is_closed());

  // A link closed from a callback on the loop thread returns without waiting.
  auto second = transport.connect(unit_at(ADDRESS));
  std::atomic<bool> returned{false};
  // If disconnect waited for the loop while running on it, the loop could never reach the work
  // being waited for and both would hang.
  stack_->on_loop([&] {
    second->disconnect();
    returned = true;
  });
  // The 2 asks for a second such entry in the journal, as the first link left one for the same
  // address.
  ASSERT_TRUE(stack_->wait_for("disconnect " + ADDRESS, 2));
  EXPECT_TRUE(returned.load());
}

class BleLinkClosingTest : public BleakTransportTest {};

// Two threads disconnect a link while a notification callback runs on the pump,
// the second once the first waits for it: neither returns before the callback
// has ended, and the false of the disconnect is published once.
TEST_F(BleLinkClosingTest, ASecondDisconnectWaitsForACallbackRunningElsewhere) {
  auto& transport = radio();
  auto link = transport.connect(unit_at(ADDRESS));
  Recorder<bool> changes(link->connection_changes());
  const auto data = link->notifications(Channel::DATA);
  testsupport::HeldCallback held;
  (void)data->tap([&](const Bytes&) { held.hold(); });
  ASSERT_TRUE(stack_->notify(ADDRESS, DATA_READ, {1}));
  // The callback is held on the DATA stream, so that is where the predicate looks for a disconnect
  // that is waiting.
  testsupport::expect_both_wait(
      held, [&](int) { link->disconnect(); }, [&] { return EventStreamTestPeer::waiting(*data); });
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, idle)");
}

TEST_F(BleakTransportTest, DisposalClosesLinksBeforeTheBookAndStopsTheThreads) {
  testing::LogCapture log;
  auto& transport = radio();
  transport.start_scan();
  auto link = transport.connect(unit_at(ADDRESS));
  auto devices = transport.devices();
  std::vector<bool> book_open_at_link_close;
  // Runs when disposal closes the link and notes whether the book is still open at that moment.
  // The single true expected below means that one event came, and that it came before the book
  // closed.
  link->connection_changes()->tap([&](const bool&) { book_open_at_link_close.push_back(!devices->is_closed()); });
  transport.dispose();
  EXPECT_EQ(book_open_at_link_close, std::vector<bool>{true});
  EXPECT_TRUE(devices->is_closed());
  EXPECT_FALSE(transport.is_scanning());
  const auto journal = stack_->journal();
  const auto stop = std::find(journal.begin(), journal.end(), "scan-stop");
  const auto disconnect = std::find(journal.begin(), journal.end(), "disconnect " + ADDRESS);
  ASSERT_NE(stop, journal.end());
  // Checked before the comparison because a missing disconnect would be end(), which counts as
  // later than the stop.
  ASSERT_NE(disconnect, journal.end());
  EXPECT_LT(stop, disconnect);
  EXPECT_EQ(stack_->off_loop_calls(), 0);
  transport.dispose();  // a second call does nothing
  transport.stop_scan();
  transport.clear_devices();  // the closed book publishes nothing
  // The log is read after the repeated calls, so those must not produce a warning either.
  for (const auto& [level, text] : log.entries()) EXPECT_LT(severity(level), severity(DaderuvidLogLevel::WARNING)) << text;
}

TEST_F(BleakTransportTest, ALinkThatConnectsWhileDisposalRunsIsClosedAndRefused) {
  // Disposal is held inside the disconnect of the link it found open; meanwhile a
  // connect it did not find finishes. That link must not stay open.
  const std::string late = "AA:BB:CC:DD:EE:02";
  stack_->set_unit(ADDRESS, {.hold_disconnects = true});
  stack_->set_unit(late, {.connect = FakeBleStack::Connect::HOLD});
  auto& transport = radio({.disconnect_timeout = 30.0});  // only a failing test waits it out
  auto first = transport.connect(unit_at(ADDRESS));
  std::string refusal;
  TransportFailure failure{};
  std::thread connecting([&] { refusal = transport_failure([&] { transport.connect(unit_at(late)); }, &failure); });
  // The connect has to be under way before disposal begins; otherwise it would be refused at the
  // door and never reach the stack.
  ASSERT_TRUE(stack_->wait_for("connect " + late));
  std::thread disposing([&] { transport.dispose(); });
  ASSERT_TRUE(stack_->wait_for("disconnect " + ADDRESS));  // the flag is set, the links are copied
  stack_->finish_connect(late);
  // Joined while the first disconnect is still held, so the late connect gets its refusal during
  // disposal and not after it.
  connecting.join();
  stack_->finish_disconnect(ADDRESS);
  disposing.join();
  EXPECT_EQ(refusal, "transport disposed");
  EXPECT_EQ(failure, TransportFailure::NOT_CONNECTED);
  // The late link did connect in the stack, so the refusal alone is not enough: it must also be
  // closed, exactly once.
  EXPECT_EQ(stack_->count("disconnect " + late), 1u);
  EXPECT_FALSE(first->is_connected());
  EXPECT_EQ(stack_->off_loop_calls(), 0);
}

TEST_F(BleakTransportTest, NeverWokenRadioDisposesWithoutThreads) {
  testing::LogCapture log;
  auto& transport = radio();
  EXPECT_EQ(transport.text(), "BleakTransport(0 devices, 0 connections, idle)");
  // With no scan or connection before it, disposal has nothing to stop: it logs nothing and makes
  // no call to the stack. Asking for the text did not wake the radio either.
  transport.dispose();
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(stack_->journal().size(), 0u);
}

// ---------------------------------------------------------------- small pieces

TEST(BleDeviceHandleTest, ComparesByAddressAndShowsItsTexts) {
  const BleDeviceHandle named(FakeBleStack::peripheral(ADDRESS, "RireVEDO"));
  const BleDeviceHandle unnamed(FakeBleStack::peripheral(ADDRESS, ""));
  // Both handles have the same address and different names. Equal handles must have equal hashes
  // for hashed containers to work, so the name may count in neither.
  EXPECT_EQ(named, unnamed);
  EXPECT_EQ(named.hash(), unnamed.hash());
  EXPECT_EQ(named.text(), "BleDeviceHandle(" + ADDRESS + ", RireVEDO)");
  EXPECT_EQ(unnamed.text(), "BleDeviceHandle(" + ADDRESS + ", )");
}

TEST(AdvertisedNameTest, PrefersTheNameOfAKnownModel) {
  const std::string model = RIRE_VEDO_V3().ble_adv_name();
  struct Case {
    // Keeps an advertisement without a name apart from one with an empty name; the table expects
    // the same result for both.
    std::optional<std::string> local;
    std::string device;
    std::string expected;
  };
  // A known model's name wins from whichever side it comes, even over another local name. Without
  // one, the local name goes before the device's, which is used when the local name is missing or
  // empty.
  const Case cases[] = {
      {"", model, model},
      {std::nullopt, model, model},
      {"Other", model, model},
      {model, "Other", model},
      {"Local", "Other", "Local"},
      {"", "Other", "Other"},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    BleAdvertisement ad;
    ad.local_name = c.local;
    EXPECT_EQ(detail::advertised_name(FakeBleStack::peripheral(ADDRESS, c.device), ad), c.expected);
  }
}

}  // namespace
}  // namespace daderuvid

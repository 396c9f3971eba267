/*
 * Tests the in-memory transport that other tests use in place of a radio, so that its threads,
 * errors and clean-up can be relied on there. Advertisements and notifications are handed to a
 * pump thread, which publishes them; flush waits until it has caught up, and a test has to call it
 * before looking at results. Connecting, writing and disconnecting happen on the calling thread.
 * Failures can be scripted per operation, and a link records the writes that succeeded. Disposing
 * ends the scan, the links and the device streams together.
 */
#include "tests/support/fake_transport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "daderuvid/devices/models.h"

namespace daderuvid::testing {
namespace {

class FakeTransportTest : public ::testing::Test {
 protected:
  // Some tests dispose the transport themselves, so this relies on a second dispose being
  // harmless.
  void TearDown() override { transport_->dispose(); }

  // Scans the unit in and returns its record.
  DeviceRef discover(const std::string& id, FakeAdvertisement adv = {}) {
    // Calling this again while a scan is running changes nothing, so a test may discover several
    // times.
    transport_->start_scan();
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>(id, ""), RIRE_VEDO_V3().ble_adv_name(),
                                   adv.service_data(RIRE_VEDO_V3()), -50);
    // The advertisement is handled on the pump thread; without the flush the unit might not be in
    // the book yet.
    EXPECT_TRUE(transport_->flush());
    for (const auto& entry : transport_->book().entries()) {
      if (entry->ble_device()->id() == id) return entry;
    }
    ADD_FAILURE() << id << " was not discovered";
    return nullptr;
  }

  std::shared_ptr<FakeDeviceLink> connect(const DeviceRef& device) {
    // The fake transport creates the link itself, so the static cast holds. Tests need the fake
    // type for its scripted drops, pushed notifications and write records.
    return std::static_pointer_cast<FakeDeviceLink>(transport_->connect(device));
  }

  std::shared_ptr<FakeTransport> transport_ = FakeTransport::create();
};

// The same advertisement is pushed before, during and after the scan, and only the middle one is
// published. The flush after each push matters most for the two that must publish nothing: without
// it the check could pass just because the pump had not run yet.
TEST_F(FakeTransportTest, AdvertisementsArePublishedOnThePumpThreadOnlyWhileScanning) {
  std::vector<ThreadIdent> threads;
  transport_->devices()->tap([&](const DeviceList&) { threads.push_back(current_thread_ident()); });
  const auto handle = std::make_shared<FakeRadioHandle>("A", "");
  const auto data = FakeAdvertisement{}.service_data(RIRE_VEDO_V3());
  transport_->push_advertisement(handle, RIRE_VEDO_V3().ble_adv_name(), data, -50);  // not scanning
  ASSERT_TRUE(transport_->flush());
  EXPECT_TRUE(threads.empty());

  transport_->start_scan();
  EXPECT_TRUE(transport_->is_scanning());
  transport_->push_advertisement(handle, RIRE_VEDO_V3().ble_adv_name(), data, -50);
  ASSERT_TRUE(transport_->flush());
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0], transport_->pump_thread());
  EXPECT_NE(threads[0], current_thread_ident());

  transport_->stop_scan();
  EXPECT_FALSE(transport_->is_scanning());
  transport_->push_advertisement(handle, RIRE_VEDO_V3().ble_adv_name(), data, -50);
  ASSERT_TRUE(transport_->flush());
  EXPECT_EQ(threads.size(), 1u);
}

// Two starts in a row count as one scanner, and stopping twice is harmless. Only a start that
// follows a stop raises the count to 2.
TEST_F(FakeTransportTest, ASecondStartWhileScanningStartsNoSecondScanner) {
  transport_->start_scan();
  transport_->start_scan();
  EXPECT_EQ(transport_->scanner_starts(), 1u);
  transport_->stop_scan();
  transport_->stop_scan();
  transport_->start_scan();
  EXPECT_EQ(transport_->scanner_starts(), 2u);
}

// A scripted failure is used up by the next call of its operation, so the same call succeeds right
// after it. A failed start leaves the transport not scanning, and a failed connect leaves no link
// behind.
TEST_F(FakeTransportTest, ScriptedFailuresComeOnceInOrder) {
  transport_->fail_next(FakeOperation::START_SCAN,
                        TransportError(TransportFailure::PERMISSION_DENIED, "the scan was refused"));
  try {
    transport_->start_scan();
    FAIL() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::PERMISSION_DENIED);
  }
  EXPECT_FALSE(transport_->is_scanning());
  transport_->start_scan();
  EXPECT_TRUE(transport_->is_scanning());

  const DeviceRef unit = discover("A");
  transport_->fail_next(FakeOperation::CONNECT, TransportError(TransportFailure::TIMEOUT, "x did not connect"));
  EXPECT_THROW(transport_->connect(unit), TransportError);
  EXPECT_TRUE(transport_->links().empty());
  const auto link = connect(unit);
  transport_->fail_next(FakeOperation::WRITE, TransportError(TransportFailure::CONNECTION_FAILED, "DATA: write failed"));
  EXPECT_THROW(link->write(Channel::DATA, {1}), TransportError);
  link->write(Channel::DATA, {2});  // a failed write leaves the link usable
  // Of the two writes only the second is recorded, since the first failed before it reached the
  // unit.
  ASSERT_EQ(link->writes().size(), 1u);
  EXPECT_EQ(link->writes()[0].packet, Bytes{2});
}

TEST_F(FakeTransportTest, ConnectRefusesForeignHandlesAndADisposedTransport) {
  // A handle that satisfies the interface but was not made by the fake. The transport must refuse
  // it rather than treat it as one of its own.
  class OtherHandle final : public DeviceHandle {
   public:
    std::string id() const override { return "Z"; }
    std::string name() const override { return ""; }
  };
  const auto foreign = DaderuvidDevice::create({.ble_device = std::make_shared<OtherHandle>(),
                                                .model = RIRE_VEDO_V3(),
                                                .adv_data = detail::vision_module_stand_in("Z"),
                                                .rssi = -50});
  try {
    transport_->connect(foreign);
    FAIL() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::CONNECTION_FAILED);
    // Only the start of the message is compared, because the rest describes the handle that was
    // passed.
    EXPECT_EQ(error.message.rfind("FakeTransport only connects to handles it produced itself, got ", 0), 0u);
  }
  const DeviceRef unit = discover("A");
  transport_->dispose();
  try {
    transport_->connect(unit);
    FAIL() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::NOT_CONNECTED);
    EXPECT_EQ(error.message, "transport disposed");
  }
  EXPECT_THROW(transport_->start_scan(), TransportError);
  // Starting a scan after disposal is an error, but stopping one is not, so clean-up code may stop
  // without checking.
  transport_->stop_scan();  // returns at once
}

// The unit's attribute table is replaced before connecting, with the last characteristic of the
// first service removed. The error has to name the channel, the direction and the identifier that
// are missing, and no half-made link may remain.
TEST_F(FakeTransportTest, AUnitWithoutAModelCharacteristicFailsToConnect) {
  const DeviceRef unit = discover("A");
  auto gatt = default_gatt(RIRE_VEDO_V3());
  gatt[0].characteristics.pop_back();  // the I/O-control read characteristic
  transport_->set_gatt("A", gatt);
  try {
    transport_->connect(unit);
    FAIL() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::CHARACTERISTIC_NOT_FOUND);
    EXPECT_EQ(error.message, unit->display_name() +
                                 " does not expose: IO_CTRL/read(eaa8212a-3551-4e98-adeb-0b68957a215a). The firmware "
                                 "may be outdated");
  }
  EXPECT_TRUE(transport_->links().empty());
}

// Each channel has one stream of its own, and asking for it again returns the same object. Order
// is checked within a channel: {1} before {2} on DATA, with {9} arriving on IO_CTRL alone.
TEST_F(FakeTransportTest, NotificationsArriveInOrderOnThePumpPerChannel) {
  const auto link = connect(discover("A"));
  std::vector<Bytes> data;
  std::vector<Bytes> io;
  std::vector<ThreadIdent> threads;
  link->notifications(Channel::DATA)->tap([&](const Bytes& b) {
    data.push_back(b);
    threads.push_back(current_thread_ident());
  });
  link->notifications(Channel::IO_CTRL)->tap([&](const Bytes& b) { io.push_back(b); });
  EXPECT_EQ(link->notifications(Channel::DATA), link->notifications(Channel::DATA));
  EXPECT_EQ(link->notifications(Channel::DATA)->name(), "ble.data");
  EXPECT_EQ(link->notifications(Channel::IO_CTRL)->name(), "ble.ioCtrl");
  link->push_notification(Channel::DATA, {1});
  link->push_notification(Channel::IO_CTRL, {9});
  link->push_notification(Channel::DATA, {2});
  ASSERT_TRUE(transport_->flush());
  EXPECT_EQ(data, (std::vector<Bytes>{{1}, {2}}));
  EXPECT_EQ(io, (std::vector<Bytes>{{9}}));
  EXPECT_EQ(threads[0], transport_->pump_thread());
}

// A lost connection is reported by the pump thread, which is why a flush comes before the check.
// The second drop finds the link already down and reports nothing.
TEST_F(FakeTransportTest, ALostConnectionPublishesFalseOnceAndWritesAreRefused) {
  const auto link = connect(discover("A"));
  std::vector<bool> changes;
  link->connection_changes()->tap([&](bool c) { changes.push_back(c); });
  link->drop_connection();
  link->drop_connection();
  ASSERT_TRUE(transport_->flush());
  EXPECT_EQ(changes, std::vector<bool>{false});
  EXPECT_FALSE(link->is_connected());
  try {
    link->write(Channel::DATA, {1});
    FAIL() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::NOT_CONNECTED);
    EXPECT_EQ(error.message, link->device()->display_name() + " is not connected");
  }
  EXPECT_TRUE(link->writes().empty());
  // Disconnecting is still needed after a loss: the link was already reported as down, so nothing
  // more is published, but this call closes the stream.
  link->disconnect();  // a lost link publishes nothing more on its own disconnect
  EXPECT_EQ(changes, std::vector<bool>{false});
  EXPECT_TRUE(link->connection_changes()->is_closed());
}

// Unlike a lost connection, a deliberate disconnect reports on the caller's thread before it
// returns, so no flush is needed. The link also leaves the transport's list.
TEST_F(FakeTransportTest, DisconnectPublishesFalseOnTheCallingThreadAndOnlyOnce) {
  const auto link = connect(discover("A"));
  std::vector<ThreadIdent> threads;
  link->connection_changes()->tap([&](bool) { threads.push_back(current_thread_ident()); });
  link->disconnect();
  link->disconnect();
  EXPECT_EQ(threads, std::vector<ThreadIdent>{current_thread_ident()});
  EXPECT_TRUE(transport_->links().empty());
  link->push_notification(Channel::DATA, {1});  // dropped without error
  EXPECT_TRUE(transport_->flush());
}

// The first writer is held inside the handler while the others queue up behind it. All four must
// get through in the end, with no more than one inside at any moment.
TEST_F(FakeTransportTest, WritesOfOneLinkReachTheUnitOneAtATime) {
  const auto link = connect(discover("A"));
  Signal release;
  std::atomic<int> entered{0};
  link->set_write_handler([&](Channel, const Bytes&) {
    ++entered;
    release.wait(5.0);
  });
  std::vector<std::thread> writers;
  // i is captured by value because the loop changes it while the threads are starting; by
  // reference, several writers could send the same byte.
  for (std::uint8_t i = 0; i < 4; ++i) writers.emplace_back([&, i] { link->write(Channel::DATA, {i}); });
  while (entered.load() == 0) std::this_thread::yield();
  release.set();
  for (auto& t : writers) t.join();
  EXPECT_EQ(link->writes().size(), 4u);
  EXPECT_EQ(link->max_writes_in_flight(), 1u);
  EXPECT_EQ(link->writes()[0].characteristic_uuid, RIRE_VEDO_V3().data_write_uuid());
}

TEST_F(FakeTransportTest, AWriteThatWaitsTooLongForItsTurnTimesOutUnsent) {
  // The limit is set very low so that the second write gives up quickly while the first one holds
  // the turn.
  transport_ = FakeTransport::create({.write_timeout = 0.05});
  const auto link = connect(discover("A"));
  Signal release;
  Signal entered;
  link->set_write_handler([&](Channel, const Bytes&) {
    entered.set();
    release.wait(5.0);
  });
  std::thread first([&] { link->write(Channel::DATA, {1}); });
  ASSERT_TRUE(entered.wait(5.0));
  try {
    link->write(Channel::IO_CTRL, {2});
    // FAIL would return from the test while the first thread is still joinable, and destroying
    // such a thread ends the program. This records the failure and goes on to the join.
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure, TransportFailure::TIMEOUT);
    // The limit is printed in whole seconds, so 0.05 appears as 0.
    EXPECT_EQ(error.message, "could not write on IO_CTRL within 0 s");
  }
  release.set();
  first.join();
  // Only the first write is recorded: the one that timed out was never sent, so its packet cannot
  // turn up later.
  EXPECT_EQ(link->writes().size(), 1u);
}

// Disposing disconnects the open link on the calling thread, so the change is visible without a
// flush, and the second dispose adds no further event.
TEST_F(FakeTransportTest, DisposeDisconnectsLinksAndClosesTheBook) {
  const auto link = connect(discover("A"));
  std::vector<bool> changes;
  link->connection_changes()->tap([&](bool c) { changes.push_back(c); });
  transport_->dispose();
  transport_->dispose();
  EXPECT_EQ(changes, std::vector<bool>{false});
  EXPECT_TRUE(transport_->devices()->is_closed());
  EXPECT_FALSE(transport_->is_scanning());
  transport_->clear_devices();  // the closed book publishes nothing and does not fail
}

}  // namespace
}  // namespace daderuvid::testing

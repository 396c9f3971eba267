/*
 * Tests the table of discovered units, from a raw advertisement to the published records. An
 * advertisement goes in through ingest, which either yields a record or nothing; an accepted one
 * is published as a unit event followed by the whole list. Entries are matched by the address
 * inside the advertisement, refreshed in place, and dropped by a sweep, a clear or a change to a
 * hidden state. The fixture drives a hand-set clock and records both streams, so silence and event
 * order can be checked exactly. The tests outside the fixture use a second thread to check that
 * publications stay in order without blocking callers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/transport/ble_core.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/support/fake_transport.h"

namespace daderuvid {
namespace {

using testing::FakeAdvertisement;
using testing::FakeRadioHandle;

// The handle's own name is empty because the advertised name is passed to ingest separately, and
// that one decides the model.
std::shared_ptr<const DeviceHandle> handle(const std::string& id) { return std::make_shared<FakeRadioHandle>(id, ""); }

// The last address byte is what tells test units apart; two advertisements with the same value
// belong to the same entry whatever handle they arrive with.
FakeAdvertisement with_mac(std::uint8_t last) {
  FakeAdvertisement adv;
  adv.mac.back() = last;
  return adv;
}

// A book on a clock the test moves, with every publication recorded in order.
class DeviceBookTest : public ::testing::Test {
 protected:
  // Both taps also write to one shared list, since two separate recordings could not show which
  // stream published first.
  void SetUp() override {
    book_.devices()->tap([this](const DeviceList& list) {
      lists_.push_back(list);
      order_.push_back("list");
    });
    book_.device_updates()->tap([this](const DeviceRef& unit) {
      updates_.push_back(unit);
      order_.push_back("unit");
    });
  }

  // Name and payload are taken from the same model, so the advertisement is accepted unless the
  // test alters adv itself.
  DeviceRef feed(const std::string& id, const FakeAdvertisement& adv, std::int64_t rssi = -60,
                 const DaderuvidDeviceModel& model = RIRE_VEDO_V3()) {
    return book_.ingest(handle(id), model.ble_adv_name(), adv.service_data(model), rssi);
  }

  std::size_t trace_lines() const {
    std::size_t n = 0;
    for (const auto& [level, text] : log_.entries()) n += level == DaderuvidLogLevel::TRACE;
    return n;
  }
  std::size_t warnings() const {
    std::size_t n = 0;
    for (const auto& [level, text] : log_.entries()) n += level == DaderuvidLogLevel::WARNING;
    return n;
  }

  testing::LogCapture log_;
  std::shared_ptr<double> now_ = std::make_shared<double>(100.0);
  // The clock copies the shared pointer, so a write through now_ is what the book reads next. now_
  // has to stay declared above book_: members are initialised in declaration order, and this
  // initialiser reads it.
  DeviceBook book_{"ble", {.clock = [now = now_] { return *now; }}};
  std::vector<DeviceList> lists_;
  std::vector<DeviceRef> updates_;
  std::vector<std::string> order_;
};

TEST_F(DeviceBookTest, StreamNamesAndTextForm) {
  EXPECT_EQ(book_.devices()->name(), "ble.devices");
  EXPECT_EQ(book_.device_updates()->name(), "ble.deviceUpdates");
  feed("A", with_mac(1));
  feed("B", with_mac(2));
  EXPECT_EQ(book_.text(), "DeviceBook(2 devices)");
}

// A listener of unit events hears of a new unit before the list that contains it, and new units go
// to the end of the list.
TEST_F(DeviceBookTest, ANewUnitIsAppendedAndPublishedUnitFirst) {
  const DeviceRef first = feed("A", with_mac(1), -55);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rssi(), -55);
  EXPECT_EQ(&first->model(), &RIRE_VEDO_V3());
  EXPECT_EQ(first->last_seen(), 100.0);
  const DeviceRef second = feed("B", with_mac(2), -70);
  EXPECT_EQ(order_, (std::vector<std::string>{"unit", "list", "unit", "list"}));
  ASSERT_EQ(lists_.size(), 2u);
  EXPECT_EQ(lists_[1], (DeviceList{first, second}));
  EXPECT_EQ(updates_, (std::vector<DeviceRef>{first, second}));
  EXPECT_EQ(trace_lines(), 2u);
}

// A refresh replaces the record instead of changing it, so a listener can keep an old one as a
// fixed snapshot. The unit keeps its position, so A stays ahead of B although it was heard last.
TEST_F(DeviceBookTest, AKnownUnitGetsANewRecordInItsPlaceWithASmoothedSignal) {
  const DeviceRef a = feed("A", with_mac(1), -60);
  const DeviceRef b = feed("B", with_mac(2), -60);
  *now_ = 101.0;
  const DeviceRef a2 = feed("A", with_mac(1), -70);
  ASSERT_TRUE(a2);
  EXPECT_NE(a2.get(), a.get());
  // The new reading moves the old value by a fifth of the difference: -60 + 0.2 * (-70 + 60) =
  // -62.
  EXPECT_EQ(a2->rssi(), -62);
  EXPECT_EQ(a->rssi(), -60);  // the older record is never changed
  EXPECT_EQ(a2->last_seen(), 101.0);
  EXPECT_EQ(book_.entries(), (DeviceList{a2, b}));
  EXPECT_EQ(lists_.back()[0].get(), a2.get());
  EXPECT_EQ(updates_.back().get(), a2.get());
  // Only the signal changed: no further trace description.
  EXPECT_EQ(trace_lines(), 2u);

  // A changed group id alters the advertised content, which is described in the log again, unlike
  // a mere change of signal.
  auto regrouped = with_mac(1);
  regrouped.group_id = 7;
  feed("A", regrouped);
  EXPECT_EQ(trace_lines(), 3u);
}

// The second advertisement has the same address but another handle and another model's name. It
// still refreshes the existing entry, and the handle and model from the first sighting are kept.
TEST_F(DeviceBookTest, TheFirstHandleAndModelStayWithTheEntry) {
  const DeviceRef a = feed("A", with_mac(1));
  const DeviceRef refreshed = feed("other-handle", with_mac(1), -60, RIRE_VEDO_PRO_V3());
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(book_.size(), 1u);
  EXPECT_EQ(refreshed->ble_device()->id(), "A");
  EXPECT_EQ(&refreshed->model(), &RIRE_VEDO_V3());
}

TEST_F(DeviceBookTest, AReadingOfZeroOrMoreStartsAtNoSignalAndSmoothsFromThere) {
  EXPECT_EQ(feed("A", with_mac(1), 0)->rssi(), NO_SIGNAL);
  EXPECT_EQ(feed("A", with_mac(1), 4)->rssi(), NO_SIGNAL);
  // With no earlier signal to smooth from, the first negative reading is taken whole. The next one
  // is smoothed again: -70 + 0.2 * (-10) = -72.
  EXPECT_EQ(feed("A", with_mac(1), -70)->rssi(), -70);
  EXPECT_EQ(feed("A", with_mac(1), -80)->rssi(), -72);
}

TEST_F(DeviceBookTest, ASmoothingFactorSetLaterAppliesFromTheNextAdvertisement) {
  feed("A", with_mac(1), -60);
  // At a factor of 1.0 the old value has no weight left, so -60 followed by -90 gives -90.
  book_.set_rssi_smoothing(1.0);
  EXPECT_EQ(feed("A", with_mac(1), -90)->rssi(), -90);
}

// Every row must end in a null result with no entry, no publication and no log line. The silence
// matters because advertisements from unrelated devices arrive constantly, and some rows differ
// from an accepted one in a single respect, such as the case of the name.
TEST_F(DeviceBookTest, AdvertisementsThatLeadToNoEntryChangeNothing) {
  const Bytes payload = FakeAdvertisement{}.payload();
  const std::string uuid = RIRE_VEDO_V3().service_uuid();
  FakeAdvertisement booting;
  booting.setup = DdvSetup::BOOTING_UP;
  FakeAdvertisement ignored;
  ignored.setup = DdvSetup::IGNORE;
  struct Row {
    const char* what;
    std::string name;
    ServiceData data;
  };
  const Row rows[] = {
      {"name of no model, no shape", "NotOurs", {{"180f", Bytes(5, 0)}}},
      {"empty name", "", {{"0000fe9f-0000-1000-8000-00805f9b34fb", Bytes(13, 0)}}},
      {"name differs in case", "dazoze", {}},
      {"no service data", RIRE_VEDO_V3().ble_adv_name(), {}},
      {"empty payload", RIRE_VEDO_V3().ble_adv_name(), {{uuid, Bytes{}}}},
      {"booting up", RIRE_VEDO_V3().ble_adv_name(), booting.service_data(RIRE_VEDO_V3())},
      {"ignore", RIRE_VEDO_V3().ble_adv_name(), ignored.service_data(RIRE_VEDO_V3())},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(book_.ingest(handle("A"), row.name, row.data, -50), nullptr) << row.what;
  }
  EXPECT_EQ(book_.size(), 0u);
  EXPECT_TRUE(order_.empty());
  EXPECT_TRUE(log_.entries().empty());
}

// An empty payload is passed over quietly, but one that is present and too short to parse raises
// an error. The error has to come before the table is touched: B is not added and no second list
// goes out.
TEST_F(DeviceBookTest, AShortPayloadFailsAndLeavesTheTableAsItWas) {
  feed("A", with_mac(1));
  const ServiceData short_data{{RIRE_VEDO_V3().service_uuid(), Bytes(11, 0)}};
  EXPECT_THROW(book_.ingest(handle("B"), RIRE_VEDO_V3().ble_adv_name(), short_data, -50), ArgumentError);
  EXPECT_EQ(book_.size(), 1u);
  EXPECT_EQ(lists_.size(), 1u);
}

// The warning is remembered by name, and neither clear nor forget_all resets that memory. Repeated
// advertisements of one unknown unit therefore cannot flood the log, while a different name still
// gets its own warning.
TEST_F(DeviceBookTest, AnUnknownNameOfOurShapeIsReportedOncePerBookLife) {
  const ServiceData shaped{{"0000fe9f-0000-1000-8000-00805f9b34fb", Bytes(13, 0)}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(book_.ingest(handle("X"), "Mystery", shaped, -50), nullptr);
  book_.clear();
  book_.forget_all();
  book_.ingest(handle("X"), "Mystery", shaped, -50);
  EXPECT_EQ(warnings(), 1u);
  book_.ingest(handle("Y"), "Mystery2", shaped, -50);
  EXPECT_EQ(warnings(), 2u);
}

// The booting advertisement at 102.0 must not renew the last sighting. At 103.5 the unit has been
// silent for 3.5 s counted from 100.0 and is dropped; counted from 102.0 it would be 1.5 s and it
// would stay.
TEST_F(DeviceBookTest, AKnownUnitThatStartsBootingIsNotRefreshedAndIsSweptOut) {
  const DeviceRef a = feed("A", with_mac(1));
  auto booting = with_mac(1);
  booting.setup = DdvSetup::BOOTING_UP;
  *now_ = 102.0;
  EXPECT_EQ(feed("A", booting), nullptr);
  EXPECT_EQ(book_.entries(), DeviceList{a});
  *now_ = 103.5;
  EXPECT_TRUE(book_.sweep());
  EXPECT_EQ(book_.size(), 0u);
}

// Both conditions are needed to hide a unit: it is a group member and its pairing flag is set. An
// unlisted unit is ignored without any event, while a listed one is removed at once, without
// waiting for a sweep, and only the shorter list is published.
TEST_F(DeviceBookTest, AGroupMemberInPairingIsHiddenAndDroppedWithoutAUnitEvent) {
  FakeAdvertisement hidden = with_mac(1);
  hidden.setup = DdvSetup::GROUP_MEMBER;
  hidden.canbus_pairing_active = true;
  EXPECT_EQ(feed("A", hidden), nullptr);
  EXPECT_TRUE(order_.empty());

  const DeviceRef b = feed("B", with_mac(2));
  feed("C", with_mac(3));
  order_.clear();
  auto b_hidden = hidden;
  b_hidden.mac.back() = 2;
  EXPECT_EQ(feed("B", b_hidden), nullptr);
  EXPECT_EQ(order_, std::vector<std::string>{"list"});
  ASSERT_EQ(lists_.back().size(), 1u);
  EXPECT_EQ(lists_.back()[0]->ble_device()->id(), "C");
  // The same advertisement again finds nothing left to remove, so C remains as the single entry.
  EXPECT_EQ(feed("B", b_hidden), nullptr);
  EXPECT_EQ(book_.size(), 1u);

  FakeAdvertisement member = with_mac(4);
  member.setup = DdvSetup::GROUP_MEMBER;  // without the pairing flag it is listed
  EXPECT_TRUE(feed("D", member));
}

// This model is accepted without service data, so the missing facts are filled in: the address is
// read from the handle's id, the setup state is NONE and the firmware is "0.0". Its trace
// consequently has an empty raw line.
TEST_F(DeviceBookTest, TheVisionModuleIsRecognisedByItsNameAlone) {
  const DeviceRef vm = book_.ingest(handle("AA:BB:CC:DD:EE:FF"), VISION_MODULE().ble_adv_name(), {}, -40);
  ASSERT_TRUE(vm);
  EXPECT_EQ(&vm->model(), &VISION_MODULE());
  EXPECT_EQ(vm->adv_data().mac, (std::vector<std::int64_t>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(vm->adv_data().setup, DdvSetup::NONE);
  EXPECT_EQ(vm->firmware_version(), "0.0");
  ASSERT_EQ(log_.texts().size(), 1u);
  EXPECT_EQ(log_.texts()[0].substr(0, 22), "ADV DazOze\n  raw: \n  s");
  // A second sighting refreshes the same entry.
  EXPECT_TRUE(book_.ingest(handle("AA:BB:CC:DD:EE:FF"), "DazOze", {{"x", Bytes(13, 0)}}, -50));
  EXPECT_EQ(book_.size(), 1u);
}

TEST(DeviceBookTraceTest, ANewUnitsTraceIsWrittenBeforeItIsPublishedAlsoWhileAnotherThreadPublishes) {
  // Another thread is publishing (its tap holds it) when a new unit comes in; the
  // log sink, writing the unit's trace, lets that thread go on and waits until it
  // has stopped publishing. Nothing of the unit may have been published by then.
  DeviceBook book("ble");
  Signal in_tap, go_on, other_done;
  std::atomic<int> lists{0};
  std::atomic<bool> unit_seen{false};
  book.devices()->tap([&](const DeviceList& list) {
    // Only the first list, the empty one from the clear, is held up. Blocking later ones too would
    // stall the delivery the test wants to see at the end.
    if (lists.fetch_add(1) == 0) {
      in_tap.set();
      go_on.wait(10.0);
    }
    if (!list.empty()) unit_seen = true;
  });
  book.device_updates()->tap([&](const DeviceRef&) { unit_seen = true; });
  std::vector<bool> seen_while_tracing;
  DaderuvidLog::reset();
  DaderuvidLog::set_minimum_level(DaderuvidLogLevel::TRACE);
  DaderuvidLog::set_sink([&](DaderuvidLogLevel, const std::string& text) {
    // Other log lines must pass through, because releasing the other thread on one of them would
    // spoil the order being tested.
    if (!text.starts_with("ADV ")) return;
    go_on.set();
    // Once the other thread is done, anything queued for publication would have been delivered by
    // it. A unit queued before its trace was written would therefore already show in unit_seen.
    other_done.wait(10.0);
    seen_while_tracing.push_back(unit_seen.load());
  });
  std::thread other([&] {
    book.clear();
    other_done.set();
  });
  ASSERT_TRUE(in_tap.wait(10.0));
  ASSERT_TRUE(book.ingest(handle("A"), RIRE_VEDO_V3().ble_adv_name(),
                          with_mac(1).service_data(RIRE_VEDO_V3()), -60));
  other.join();
  // The sink refers to locals of this test, so it must be taken out before they go.
  DaderuvidLog::reset();
  EXPECT_EQ(seen_while_tracing, std::vector<bool>{false});
  EXPECT_TRUE(unit_seen.load());  // published once the trace was written
  EXPECT_EQ(lists.load(), 2);
}

// At 103.1 A has been silent for 3.1 s and goes, while B, seen at 100.1, is exactly at the 3.0 s
// limit and stays.
TEST_F(DeviceBookTest, SweepDropsOnlyUnitsSilentStrictlyLongerThanTheTimeOut) {
  feed("A", with_mac(1));  // seen at 100.0
  *now_ = 100.1;
  feed("B", with_mac(2));
  *now_ = 103.0;
  EXPECT_FALSE(book_.sweep());  // exactly 3.0 s: stays
  EXPECT_EQ(lists_.size(), 2u);
  *now_ = 103.1;
  EXPECT_TRUE(book_.sweep());
  ASSERT_EQ(book_.size(), 1u);
  EXPECT_EQ(book_.entries()[0]->ble_device()->id(), "B");
  EXPECT_EQ(lists_.size(), 3u);
  EXPECT_EQ(updates_.size(), 2u);  // removal sends no unit event
}

// Four units expire together, yet listeners get one final list rather than four shrinking ones.
TEST_F(DeviceBookTest, ASweepThatDropsSeveralPublishesOneList) {
  for (std::uint8_t i = 1; i <= 4; ++i) feed(std::to_string(i), with_mac(i));
  lists_.clear();
  *now_ = 110.0;
  EXPECT_TRUE(book_.sweep());
  ASSERT_EQ(lists_.size(), 1u);
  EXPECT_TRUE(lists_[0].empty());
}

TEST_F(DeviceBookTest, ANewTimeOutAppliesFromTheNextSweep) {
  feed("A", with_mac(1));
  *now_ = 101.0;
  EXPECT_FALSE(book_.sweep());
  // The unit has been silent for 1.0 s: within the limit of the first sweep, beyond the new 0.5 s.
  // The change itself drops nothing; it takes a sweep.
  book_.set_device_timeout(0.5);
  EXPECT_TRUE(book_.sweep());
}

// Clearing publishes even when the table was already empty. forget_all empties the table silently,
// so listeners keep the last list they were given.
TEST_F(DeviceBookTest, ClearPublishesAnEmptyListForgetAllPublishesNothing) {
  book_.clear();
  ASSERT_EQ(lists_.size(), 1u);
  EXPECT_TRUE(lists_[0].empty());
  feed("A", with_mac(1));
  lists_.clear();
  book_.forget_all();
  EXPECT_EQ(book_.size(), 0u);
  EXPECT_TRUE(lists_.empty());
}

// Closing ends the two streams, not the table: ingest still returns records and counts them, and
// even an explicit publish stays without effect on listeners.
TEST_F(DeviceBookTest, AfterCloseTheTableWorksButNothingIsPublished) {
  book_.close();
  EXPECT_TRUE(book_.devices()->is_closed());
  EXPECT_TRUE(book_.device_updates()->is_closed());
  EXPECT_TRUE(feed("A", with_mac(1)));
  EXPECT_TRUE(feed("B", with_mac(2)));
  EXPECT_EQ(book_.size(), 2u);
  book_.clear();
  book_.publish();
  EXPECT_TRUE(order_.empty());
}

// A delivered list keeps its contents when the table grows or is emptied, so listeners may hold on
// to it.
TEST_F(DeviceBookTest, PublishedListsAreCopies) {
  feed("A", with_mac(1));
  const DeviceList delivered = lists_.back();
  feed("B", with_mac(2));
  book_.forget_all();
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(lists_.back().size(), 2u);
}

TEST_F(DeviceBookTest, ATapMayCallBackIntoTheBook) {
  // A listener that clears the book on the first list: its empty list is published
  // after the list it is reacting to, not in the middle of it, and nothing deadlocks.
  bool cleared = false;
  book_.devices()->tap([&](const DeviceList& list) {
    // The book calls this listener again for the empty list its own clear produces; the check for
    // a non-empty list and the flag keep it from clearing a second time.
    if (!cleared && !list.empty()) {
      cleared = true;
      book_.clear();
    }
  });
  feed("A", with_mac(1));
  ASSERT_EQ(lists_.size(), 2u);
  EXPECT_EQ(lists_[0].size(), 1u);
  EXPECT_TRUE(lists_[1].empty());
  EXPECT_EQ(book_.size(), 0u);
}

TEST(DeviceBookThreads, AClearWhileAListenerBlocksNeitherWaitsNorOvertakes) {
  // A listener on the ingesting thread is stuck inside the delivery of a list. A
  // clear on another thread must not wait for it (the book's lock is not held
  // while publishing), and its empty list must go out after the list being
  // delivered, never in the middle of it.
  DeviceBook book("ble");
  std::mutex mutex;
  std::vector<std::string> trace;
  Signal inside;
  Signal go;
  book.devices()->tap([&](const DeviceList& list) {
    const std::string what = list.empty() ? "[]" : "L" + std::to_string(list.size());
    {
      // The mutex is released before the wait below. If it were held, a list overtaking this one
      // would block here and its "begin" could not show up in the wrong place.
      std::lock_guard lock(mutex);
      trace.push_back("begin " + what);
    }
    if (!list.empty()) {
      inside.set();
      go.wait(5.0);
    }
    std::lock_guard lock(mutex);
    trace.push_back("end " + what);
  });
  std::thread ingester(
      [&] { book.ingest(handle("A"), RIRE_VEDO_V3().ble_adv_name(), with_mac(1).service_data(RIRE_VEDO_V3()), -50); });
  ASSERT_TRUE(inside.wait(5.0));
  book.clear();
  const bool cleared_while_blocked = !go.is_set();
  EXPECT_EQ(book.size(), 0u);
  go.set();
  // Joining first makes sure both deliveries have ended before the trace is read.
  ingester.join();
  EXPECT_TRUE(cleared_while_blocked);
  EXPECT_EQ(trace, (std::vector<std::string>{"begin L1", "end L1", "begin []", "end []"}));
}

}  // namespace
}  // namespace daderuvid

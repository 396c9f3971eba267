// The discovered-unit record: construction, derived properties, the time-out
// rule on an injected clock, copies, equality, the layout it carries, and
// identification by advertised name.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "daderuvid/devices/firmware_models.h"
#include "daderuvid/devices/hand_models.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/devices/registry.h"
#include "daderuvid/failures.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/daderuvid/units/units_fixture.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testing::Adv;
using testing::handle;
using testing::LogCapture;
using testing::TestClock;
using testing::unit;

// Exercises unit records made through create() or the unit() builder, from construction to
// recognition by name. Cases about time hand the record a TestClock function and then move the
// clock by hand, so each elapsed time is a chosen number rather than a wait. Cases about removal
// also hold a LogCapture while they call should_remove, because the reason for a removal shows up
// only in its log text. Later cases follow a record through copying, equality and the layout it
// carries, and the last ones go from an advertised name and raw payload to the finished record.
TEST(UnitRecord, ConstructionReadsTheClockOnce) {
  TestClock clock;
  clock.set(42.5);
  const DeviceRef d = unit("AA", ZUDA_REZ(), {}, -61, clock.fn());
  EXPECT_EQ(*clock.reads, 1);
  EXPECT_EQ(d->last_seen(), 42.5);
  EXPECT_EQ(d->missed_scans(), 0);
  EXPECT_EQ(d->rssi(), -61);
  EXPECT_FALSE(d->setup().has_value());
  EXPECT_EQ(&d->model(), &ZUDA_REZ());
}

TEST(UnitRecord, RefusesAnEmptyHandle) {
  // The other fields hold values that the remaining tests use successfully, so the null handle is
  // what gets refused.
  EXPECT_THROW(DaderuvidDevice::create({.ble_device = nullptr, .model = ZUDA_REZ(), .adv_data = Adv{}.build(), .rssi = -60}),
               ArgumentError);
}

// Each row feeds one advertisement and checks what is computed from it. The short id is the last
// two address bytes as two-digit upper-case hex, so 0x9A, 0x0B gives "9A:0B" and 0, 5 gives
// "00:05". Versions are major and minor joined by a dot without padding, so 0 and 116 give
// "0.116".
TEST(UnitRecord, DerivedProperties) {
  struct Case {
    std::vector<std::int64_t> mac;
    std::int64_t major, minor, esp_major, esp_minor;
    // The calibrated column is the opposite of this flag in each row: a connected old slide module
    // makes the unit uncalibrated.
    bool old_slide;
    const char* short_id;
    const char* firmware;
    const char* esp32;
    bool calibrated;
  };
  // The last row has a two-byte address, the shortest from which a short id can still be cut.
  const Case cases[] = {
      {{0x12, 0x34, 0x56, 0x78, 0x9A, 0x0B}, 1, 5, 0, 34, false, "9A:0B", "1.5", "0.34", true},
      {{0, 0, 0, 0, 0, 5}, 0, 116, 0, 0, true, "00:05", "0.116", "0.0", false},
      {{0xff, 0xfe}, 15, 127, 15, 255, false, "FF:FE", "15.127", "15.255", true},
  };
  for (const Case& c : cases) {
    const DeviceRef d = unit("id", ZUDA_REZ(),
                             Adv{.mac = c.mac,
                                 .old_slide_module_connected = c.old_slide,
                                 .device_major = c.major,
                                 .device_minor = c.minor,
                                 .esp32_major = c.esp_major,
                                 .esp32_minor = c.esp_minor});
    EXPECT_EQ(d->short_id(), c.short_id);
    EXPECT_EQ(d->firmware_version(), c.firmware);
    EXPECT_EQ(d->esp32_version(), c.esp32);
    EXPECT_EQ(d->is_calibrated(), c.calibrated) << c.short_id;
  }
  EXPECT_EQ(unit("t", ZUDA_REZ(), Adv{.is_tilted = true})->is_tilted(), true);
  EXPECT_EQ(unit("t", ZUDA_REZ())->display_name(), "ZudaREZ V1");
}

// The short id starts two bytes before the end of the address. With one byte that start is 1 - 2 =
// -1, which must surface as a RangeError and not as a shortened id.
TEST(UnitRecord, ShortIdOfTooShortMacIsARangeError) {
  const DeviceRef d = unit("id", ZUDA_REZ(), Adv{.mac = {7}});
  try {
    (void)d->short_id();
    FAIL() << "no error";
  } catch (const RangeError& e) {
    // The full text is compared, so both the computed start and the length are part of what must
    // stay stable.
    EXPECT_STREQ(e.what(), "sublist start out of range: -1 (length 1)");
  }
}

TEST(UnitRecord, TextForm) {
  // The address is the Adv default ending in 0x9A, 0x0B, which is where 9A:0B in the text comes
  // from; the handle id "id" does not appear in it.
  const DeviceRef d = unit("id", ZUDA_REZ(), Adv{.setup = DdvSetup::TILT_ONLY}, -61);
  EXPECT_EQ(d->text(), "DaderuvidDevice('ZudaREZ V1' 9A:0B TILT_ONLY rssi=-61)");
}

// ------------------------------------------------------------ should_remove

TEST(UnitRecordTimeout, BoundaryIsStrict) {
  LogCapture log;
  TestClock clock;
  const DeviceRef d = unit("id", ZUDA_REZ(), {}, -60, clock.fn());
  // A missed-scan limit of 2^30 is far above the record's count of zero, so only the elapsed time
  // can decide here.
  const std::int64_t many = 1073741824;

  // The clock goes from 100.0 to 103.0, so exactly 3.0 seconds have passed. That equals the limit
  // without exceeding it, so the unit stays and nothing is logged.
  clock.advance(3.0);
  EXPECT_FALSE(d->should_remove(3.0, many));
  EXPECT_TRUE(log.texts().empty());

  // The next double above 103.0 is the smallest step past the limit, and it is enough to remove
  // the unit. The message still says 3 because the seconds are rounded.
  clock.set(std::nextafter(*clock.now, 1e9));
  EXPECT_TRUE(d->should_remove(3.0, many));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"ZudaREZ V1 3 seconds missing"});
  EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::DEBUG);
}

TEST(UnitRecordTimeout, SecondsAreRoundedHalfToEven) {
  const std::pair<double, const char*> cases[] = {{2.5, "2"}, {3.5, "4"}, {4.49, "4"}, {10.51, "11"}};
  for (const auto& [elapsed, text] : cases) {
    LogCapture log;
    TestClock clock;
    // Starting from zero makes the elapsed time exactly the table's value; subtracting a start of
    // 100.0 could shift a value such as 4.49 slightly.
    clock.set(0.0);
    const DeviceRef d = unit("id", ZUDA_REZ(), {}, -60, clock.fn());
    clock.set(elapsed);
    EXPECT_TRUE(d->should_remove(1.0, 1 << 30));
    EXPECT_EQ(log.texts(), std::vector<std::string>{std::string("ZudaREZ V1 ") + text + " seconds missing"});
  }
}

TEST(UnitRecordTimeout, CountLimitOfZeroRemovesAtOnce) {
  LogCapture log;
  TestClock clock;
  const DeviceRef d = unit("id", RIRE_VEDO_V3(), {}, -60, clock.fn());
  // A new record has missed 0 scans, and 0 already reaches a limit of 0, so the count test is "at
  // or above" while the time test is "above". No time has passed, so only the count message
  // appears.
  EXPECT_TRUE(d->should_remove(3.0, 0));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"RireVEDO V3 0 did not appear in the scan"});

  // Both reasons in one call: both messages, count first; the clock is read once.
  const int before = *clock.reads;
  clock.advance(10.0);
  // The count 0 is above -5 and 10 seconds is above 3.0, so both reasons hold.
  EXPECT_TRUE(d->should_remove(3.0, -5));
  EXPECT_EQ(*clock.reads, before + 1);
  // The capture keeps adding up, so the first text is still the one from the earlier call.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"RireVEDO V3 0 did not appear in the scan",
                                                   "RireVEDO V3 0 did not appear in the scan",
                                                   "RireVEDO V3 10 seconds missing"}));
  // Zero missed scans is below 1 and 10 seconds is below 30. This also shows that the earlier
  // should_remove calls did not raise the missed count themselves.
  EXPECT_FALSE(d->should_remove(30.0, 1));
}

TEST(UnitRecordTimeout, SeenRestartsTheMeasurement) {
  TestClock clock;
  const DeviceRef d = unit("id", ZUDA_REZ(), {}, -60, clock.fn());
  clock.advance(5.0);
  EXPECT_TRUE(d->should_remove(3.0, 1 << 30));
  // Being seen takes a fresh clock reading of 105.0, so the same limits that had just removed the
  // unit now keep it. At 108.5 the gap is 3.5 seconds and the unit is due again.
  d->seen();
  EXPECT_EQ(d->last_seen(), *clock.now);
  EXPECT_EQ(d->missed_scans(), 0);
  EXPECT_FALSE(d->should_remove(3.0, 1 << 30));
  clock.advance(3.5);
  EXPECT_TRUE(d->should_remove(3.0, 1 << 30));
}

// Without an injected clock the record must measure on the same scale as monotonic_now(), or the
// comparison would mean nothing. The limit of an hour keeps a slow test machine from tripping the
// time-out.
TEST(UnitRecordTimeout, DefaultClockIsMonotonic) {
  const DeviceRef d = unit("id", ZUDA_REZ());
  EXPECT_LE(d->last_seen(), monotonic_now());
  EXPECT_FALSE(d->should_remove(3600.0, 1 << 30));
}

// ------------------------------------------------------------ copies and equality

TEST(UnitRecordCopy, KeepsHandleModelLayoutAndClock) {
  TestClock clock;
  const DeviceRef master = unit("M", RIRE_VEDO_V3());
  const DeviceRef d = DaderuvidDevice::create({.ble_device = handle("AA"),
                                               .model = ZUDA_REZ(),
                                               .adv_data = Adv{.setup = DdvSetup::PAN_ONLY}.build(),
                                               .rssi = -70,
                                               .setup = DeviceSetup{.master_device = master, .setup_type = DdvSetup::PAN_TILT},
                                               .clock = clock.fn()});
  // Time moves between the original and the copy, so the two last_seen values, 100.0 and 102.0,
  // show that the copy took its own reading and left the original's alone.
  clock.advance(2.0);
  const DeviceRef copy = d->copy_with_new_adv_data(Adv{.setup = DdvSetup::TILT_ONLY, .is_tilted = true}.build(), -50);

  EXPECT_NE(copy.get(), d.get());
  EXPECT_EQ(copy->ble_device(), d->ble_device());
  EXPECT_EQ(&copy->model(), &d->model());
  EXPECT_EQ(copy->setup(), d->setup());
  EXPECT_EQ(copy->setup()->master_device.get(), master.get());
  EXPECT_EQ(copy->rssi(), -50);
  EXPECT_EQ(copy->adv_data().setup, DdvSetup::TILT_ONLY);
  EXPECT_EQ(copy->last_seen(), 102.0);  // read from the same clock
  EXPECT_EQ(d->last_seen(), 100.0);
  EXPECT_EQ(d->rssi(), -70);
  EXPECT_EQ(d->adv_data().setup, DdvSetup::PAN_ONLY);
  // The two records differ in advertisement, signal strength and time, yet compare equal because
  // they share a handle.
  EXPECT_EQ(*copy, *d);
}

// The first two records share an id but differ in model, advertisement and signal strength; the
// third matches the first in all but the id. Equality and hash must therefore rest on the id
// alone, so that equal records also hash alike.
TEST(UnitRecordEquality, FollowsTheHandleIdOnly) {
  const DeviceRef a = unit("AA:BB", ZUDA_REZ(), Adv{.setup = DdvSetup::PAN_ONLY}, -40);
  const DeviceRef b = unit("AA:BB", RIRE_VEDO_V3(), Adv{.mac = {1, 2, 3, 4, 5, 6}}, -90);
  const DeviceRef c = unit("AA:BC", ZUDA_REZ(), Adv{.setup = DdvSetup::PAN_ONLY}, -40);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_NE(*a, *c);
  EXPECT_TRUE(same_unit(a, b));
  EXPECT_FALSE(same_unit(a, c));
  // A null reference differs from a real unit but counts as the same as another null.
  EXPECT_FALSE(same_unit(a, nullptr));
  EXPECT_TRUE(same_unit(nullptr, nullptr));

  EXPECT_EQ(std::hash<DaderuvidDevice>{}(*a), a->hash());
}

// ------------------------------------------------------------ the layout a record carries

TEST(UnitRecordSetup, LayoutsCompareUnitsByIdentity) {
  const DeviceRef m = unit("M", RIRE_VEDO_V3());
  // A separate record with the same handle id. Layouts naming one or the other compare equal, so a
  // rescan that replaces a record does not by itself change a layout.
  const DeviceRef m_again = unit("M", RIRE_VEDO_V3());
  const DeviceRef z = unit("Z", ZUDA_REZ());
  const DeviceSetup a{.master_device = m, .setup_type = DdvSetup::PAN_TILT, .slave_devices = {z}};
  EXPECT_EQ(a, (DeviceSetup{.master_device = m_again, .setup_type = DdvSetup::PAN_TILT, .slave_devices = {z}}));
  // Each inequality changes one aspect: the setup type, the list of slaves, then the roles of the
  // two units.
  EXPECT_NE(a, (DeviceSetup{.master_device = m, .setup_type = DdvSetup::PAN_ONLY, .slave_devices = {z}}));
  EXPECT_NE(a, (DeviceSetup{.master_device = m, .setup_type = DdvSetup::PAN_TILT}));
  EXPECT_NE(a, (DeviceSetup{.master_device = z, .setup_type = DdvSetup::PAN_TILT, .slave_devices = {m}}));
}

TEST(UnitRecordSetup, ALayoutNamingItsOwnRecordDoesNotKeepItAlive) {
  DeviceRef d = unit("AA", RIRE_VEDO_V3());
  const DeviceRef other = unit("BB", ZUDA_REZ());
  // The record appears in its own layout both as master and as slave. If it held owning references
  // to itself, its count could never reach zero.
  d->set_setup(DeviceSetup{.master_device = d, .setup_type = DdvSetup::PAN_TILT, .slave_devices = {other, d}});
  {
    // The layout handed out holds owning references to d, so the block ends its life before the
    // lifetime checks below.
    const auto s = d->setup();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->master_device.get(), d.get());
    EXPECT_EQ(s->slave_devices.at(0).get(), other.get());
    EXPECT_EQ(s->slave_devices.at(1).get(), d.get());
  }

  // A weak pointer watches the record without extending its life.
  const std::weak_ptr<const DaderuvidDevice> watch = d;
  // A copy keeps the older record as its layout's master, as the layout named it.
  DeviceRef copy = d->copy_with_new_adv_data(Adv{}.build(), -40);
  EXPECT_EQ(copy->setup()->master_device.get(), d.get());
  EXPECT_EQ(copy->setup()->slave_devices.at(1).get(), d.get());
  d.reset();
  EXPECT_FALSE(watch.expired());  // the copy's layout holds it
  copy.reset();
  EXPECT_TRUE(watch.expired());   // nothing held it in a cycle

  const DeviceRef e = unit("CC", ZUDA_REZ());
  // A layout that names its own record must also be removable, leaving no setup behind.
  e->set_setup(DeviceSetup{.master_device = e, .setup_type = DdvSetup::TILT_ONLY});
  e->set_setup(std::nullopt);
  EXPECT_FALSE(e->setup().has_value());
}

// One thread keeps replacing the layout while the other reads it. Each layout read must be whole:
// the right master and one of the two types being written.
TEST(UnitRecordSetup, WrittenOnOneThreadReadOnAnother) {
  const DeviceRef d = unit("AA", RIRE_VEDO_V3());
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      d->set_setup(DeviceSetup{.master_device = d, .setup_type = i % 2 ? DdvSetup::PAN_TILT : DdvSetup::PAN_ONLY});
    }
  });
  int seen_layouts = 0;
  for (int i = 0; i < 2000; ++i) {
    // The reader may get here before the first write, so an absent layout is allowed. How many
    // layouts it sees depends on scheduling and is not checked.
    if (auto s = d->setup()) {
      EXPECT_EQ(s->master_device.get(), d.get());
      EXPECT_TRUE(s->setup_type == DdvSetup::PAN_TILT || s->setup_type == DdvSetup::PAN_ONLY);
      ++seen_layouts;
    }
  }
  // The join must come first: it guarantees that the writes have finished, so a layout has to be
  // present, and a std::thread may not be destroyed while joinable.
  writer.join();
  EXPECT_TRUE(d->setup().has_value());
  (void)seen_layouts;
}

// ------------------------------------------------------------ identification

TEST(Identification, ByAdvertisedName) {
  // Models are compared by address, so the lookup must return the registry's own object and not an
  // equal copy; null means not recognised.
  const std::pair<const char*, const DaderuvidDeviceModel*> cases[] = {
      {"VaraZedE3", &RIRE_VEDO_V3()},
      {"ZudaRez", &ZUDA_REZ()},
      {"DazOze", &VISION_MODULE()},
      {"DiredAzAv", &DUDERUZEDPRO_NEW_BLE()},
      {"DivazAru2", &DIRAZEVID2_NEW_BLE()},
      {"DaruRozE3", &ZUVOVAZUVV3()},
      {"RizevOvE2", &DUDERUZEDV2_NEW_BLE()},
      {"RidiDevO1", &GIMBAL_MODULE_V1()},
      {"", nullptr},
      {"varazede3", nullptr},   // letter case counts
      {"VaraZedE3 ", nullptr},  // no trimming
      {" VaraZedE3", nullptr},
      {"VaraZed", nullptr},     // whole name only
      {"TEST", nullptr},        // the test model is not recognised
      {"Unknown", nullptr},
  };
  for (const auto& [name, model] : cases) EXPECT_EQ(identify_daderuvid_device(name), model) << name;
}

TEST(Identification, EveryAdvertisingModelIsFoundUnderItsOwnName) {
  for (const DaderuvidDeviceModel& model : ALL_DEVICES()) {
    // A model without an advertised name cannot be looked up, since the empty name yields null.
    if (model.ble_adv_name().empty()) continue;
    // Comparing addresses also catches two models sharing one name, because the lookup could
    // return only one of them.
    EXPECT_EQ(identify_daderuvid_device(model.ble_adv_name()), &model) << model.ble_adv_name();
  }
}

// Service data as it arrives (the 13-byte advertisement) decides the two scan
// tests; the name decides the model.
TEST(Identification, ServiceDataDecidesTheScanTests) {
  struct Case {
    const char* name;
    const char* payload;
    const char* setup;
    // True in these rows when the setup is POSSIBLE_CANBUS_MASTER or when the pairing bit 0x20 is
    // set.
    bool canbus_master;
    // Hiding takes both a GROUP_MEMBER setup and the pairing bit: 0x2C = 0x20 + 0x0C is hidden,
    // while 0x0C lacks the bit and 0x23 has another setup.
    bool hidden;
    // Follows bit 0x80 alone: 0x8C and 0x84 have it set and are uncalibrated.
    bool calibrated;
  };
  // Byte 0: setup in the low five bits, 0x20 CAN-bus pairing, 0x80 old slide module.
  const Case cases[] = {
      {"VaraZedE3", "03 0B 03 64 11 22 33 44 55 66 12 34 21", "PAN_TILT", false, false, true},
      {"VaraZedE3", "1F 0B 03 64 11 22 33 44 55 66 12 34 21", "POSSIBLE_CANBUS_MASTER", true, false, true},
      {"VaraZedE3", "23 0B 03 64 11 22 33 44 55 66 12 34 21", "PAN_TILT", true, false, true},
      {"ZudaRez", "0C 00 00 00 11 22 33 44 55 66 00 07", "GROUP_MEMBER", false, false, true},
      {"ZudaRez", "2C 00 00 00 11 22 33 44 55 66 00 07", "GROUP_MEMBER", true, true, true},
      {"ZudaRez", "8C 00 00 00 11 22 33 44 55 66 00 07", "GROUP_MEMBER", false, false, false},
      {"SldMdlV3", "84 00 00 00 11 22 33 44 55 66 00 07", "SLIDE_ONLY", false, false, false},
  };
  for (const Case& c : cases) {
    const DaderuvidDeviceModel* model = identify_daderuvid_device(c.name);
    // Ends the test here, because the model is dereferenced just below.
    ASSERT_NE(model, nullptr) << c.name;
    const DeviceRef d = DaderuvidDevice::create({.ble_device = handle("x"),
                                                 .model = *model,
                                                 .adv_data = DaderuvidDore::adv_parse(testsupport::hex_bytes(c.payload)),
                                                 .rssi = -60});
    EXPECT_EQ(d->adv_data().setup.name(), c.setup) << c.payload;
    EXPECT_EQ(is_canbus_master(*d), c.canbus_master) << c.payload;
    EXPECT_EQ(should_hide_from_device_scanner(*d), c.hidden) << c.payload;
    EXPECT_EQ(d->is_calibrated(), c.calibrated) << c.payload;
    // Every payload carries the same address bytes, 11 to 66, so the short id never varies.
    EXPECT_EQ(d->short_id(), "55:66");
  }
}

}  // namespace
}  // namespace daderuvid

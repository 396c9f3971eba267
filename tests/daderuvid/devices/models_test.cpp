/*
 * Holds the device catalogue to a hand-written copy of its data, so that a change to a model, a
 * layout row or the order of a collection shows up as a failing test. One table lists the models
 * with their key, row count and service suffix, and many tests loop over it, while others walk
 * known_models() or spell out chosen cases. Models are compared by address, because a model equals
 * only itself, whereas layout rows are compared by value. Row numbers in names and messages count
 * from 1 and indexes from 0, so row 24 is rows[23].
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/known_models.h"
#include "daderuvid/devices/models.h"
#include "tests/daderuvid/devices/model_fields.h"

namespace daderuvid {
namespace {

using testing_models::row;
using testing_models::without_master;
using D = DdvDevice;
using S = DdvSetup;
using Accessor = const DaderuvidDeviceModel& (*)();

constexpr const char* DATA_WRITE = "5a861ccb-687b-459a-af01-347792f07a0c";
constexpr const char* DATA_READ = "c2720639-bdfc-4b8e-896d-b5bea0479976";
constexpr const char* IOCTL_WRITE = "7da5b2e6-071c-4601-9fde-ecaf291d0a04";
constexpr const char* IOCTL_READ = "eaa8212a-3551-4e98-adeb-0b68957a215a";
// Holds 32 of the 36 characters of a service identifier; the four-character suffix from the table
// completes it. For example, "5597" gives the identifier of RIRE_VEDO_V3.
constexpr const char* SERVICE_PREFIX = "4baee7eb-2122-4502-98e9-1ee792bd";

// Every model in table order, with its key, its number of layout rows and
// the suffix of its service identifier.
struct Entry {
  const char* key;
  // A function pointer, not a reference, so filling the table fetches no model. The record is
  // looked up when a test makes the call.
  Accessor model;
  std::size_t rows;
  const char* service_suffix;  // "" for the two models without a radio
};
// Built on the first call and kept for the rest of the run, so references to its entries stay
// valid. The order is part of the data: one test compares it with BY_NAME() entry by entry, and
// another refers to positions 31 and 32 directly.
const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {"dedIri", DED_IRI, 11, "5602"},
      {"zudaRez", ZUDA_REZ, 51, "5576"},
      {"zidaVavAD", ZUDA_REZ_FM, 52, "5594"},
      {"rireVedo", RIRE_VEDO, 34, "5574"},
      {"rireVedoNewBLE", RIRE_VEDO_NEW_BLE, 34, "5574"},
      {"rireVedoPro", RIRE_VEDO_PRO, 34, "5574"},
      {"rireVedoV2", RIRE_VEDO_V2, 34, "5588"},
      {"rireVedoProV2", RIRE_VEDO_PRO_V2, 34, "5589"},
      {"rireVedoProV2NewBLE", RIRE_VEDO_PRO_V2_NEW_BLE, 34, "5589"},
      {"rireVedoV3", RIRE_VEDO_V3, 76, "5597"},
      {"rireVedoProV3", RIRE_VEDO_PRO_V3, 72, "5598"},
      {"rireVedoProV3NewBLE", RIRE_VEDO_PRO_V3_NEW_BLE, 76, "5598"},
      {"dorazOvirPro", DORAZ_OVIR_PRO, 1, "5587"},
      {"dorazOvirProF4", DORAZ_OVIR_PRO_F4, 1, "5590"},
      {"zuvovaZuv", ZUVOVA_ZUV, 1, "5577"},
      {"zuvovaZuvFM", ZUVOVA_ZUV_FM, 1, "5595"},
      {"zuvovaZuvPro", ZUVOVA_ZUV_PRO, 1, "5578"},
      {"slideModule", SLIDE_MODULE, 1, "5575"},
      {"slideModuleV3", SLIDE_MODULE_V3, 1, "5584"},
      {"radizaZeziV1", RADIZA_ZEZI_V1, 1, "5603"},
      {"rudodIda", RUDOD_IDA, 1, "5579"},
      {"dirazEviD2", RUDOD_IDA_V2, 1, "5591"},
      {"duderUzed", DUDER_UZED, 1, "5581"},
      {"duderUzedV2", DUDER_UZED_V2, 1, "5581"},
      {"duderUzedPro", DUDER_UZED_PRO, 1, "5580"},
      {"vevAda", VEV_ADA, 2, "5582"},
      {"vevAdaMk2", VEV_ADA_MK2, 2, "5586"},
      {"vevAdaV3", VEV_ADA_V3, 1, "5599"},
      {"darUvuzV3", JIB_DARUVUZ_V3, 1, "5601"},
      {"doriroZ", DORIRO_Z, 1, "5593"},
      {"doriroZRapid", DORIRO_Z_RAPID, 1, "5596"},
      {"focusModuleV3", FOCUS_MODULE_V3, 0, ""},
      {"panModuleV3", PAN_MODULE_V3, 0, ""},
      {"duzazIz", DUZAZ_IZ, 1, "5604"},
      {"visionModule", VISION_MODULE, 0, "5577"},
      {"testDevice", TEST_DEVICE, 0, "5577"},
  };
  return entries;
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char may hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Turns a sequence of models into pointers that can be compared and printed in one expectation.
// The loop has to bind by reference: a model cannot be copied, and the address of a copy would
// identify nothing.
std::vector<const DaderuvidDeviceModel*> addresses(const ModelSequence& models) {
  std::vector<const DaderuvidDeviceModel*> out;
  for (const DaderuvidDeviceModel& m : models) out.push_back(&m);
  return out;
}

// ---------------------------------------------------------------------------
// Collections and lookups

TEST(Catalogue, ByNameHoldsEveryModelUnderItsKeyInTableOrder) {
  const auto& by_name = BY_NAME();
  // This has to stop the test on a mismatch, since the loop below uses the size of by_name to
  // index table() as well.
  ASSERT_EQ(by_name.size(), table().size());
  ASSERT_EQ(by_name.size(), 36u);
  for (std::size_t i = 0; i < by_name.size(); ++i) {
    EXPECT_EQ(by_name[i].key, table()[i].key) << "entry " << i;
    // Comparing addresses proves that the entry refers to the accessor's own record and not to
    // another model with equal fields.
    EXPECT_EQ(&by_name[i].model.get(), &table()[i].model()) << table()[i].key;
    EXPECT_EQ(model_by_name(table()[i].key), &table()[i].model()) << table()[i].key;
  }
  EXPECT_EQ(model_by_name("testDevice"), &TEST_DEVICE());
  // The match is exact. One capital letter is enough to miss, and a miss is reported as a null
  // pointer.
  EXPECT_EQ(model_by_name("TestDevice"), nullptr);
  EXPECT_EQ(model_by_name("zudaRezV1"), nullptr);  // a firmware name, not a key
  EXPECT_EQ(model_by_name(""), nullptr);
}

TEST(Catalogue, AccessorsGiveOneDistinctRecordEach) {
  std::set<const DaderuvidDeviceModel*> seen;
  for (const Entry& e : table()) {
    // Two calls must return the same object. An accessor that built a new model each time would
    // break every comparison by identity.
    EXPECT_EQ(&e.model(), &e.model()) << e.key;
    seen.insert(&e.model());
  }
  EXPECT_EQ(seen.size(), 36u);
}

TEST(Catalogue, AllDevicesInScanOrderIsEveryModelButTheTestDevice) {
  // The order itself is under test, so moving an entry here or in the catalogue is a failure even
  // when the same models remain.
  const std::vector<Accessor> order = {
      RIRE_VEDO,        RIRE_VEDO_NEW_BLE, SLIDE_MODULE,     ZUDA_REZ,
      ZUVOVA_ZUV,       ZUVOVA_ZUV_PRO,    RUDOD_IDA,        DUDER_UZED_PRO,
      DUDER_UZED,       DUDER_UZED_V2,     RIRE_VEDO_PRO,    VEV_ADA,
      SLIDE_MODULE_V3,  VEV_ADA_MK2,       DORAZ_OVIR_PRO,   RIRE_VEDO_V2,
      RIRE_VEDO_PRO_V2, RIRE_VEDO_PRO_V2_NEW_BLE, DORAZ_OVIR_PRO_F4, RUDOD_IDA_V2,
      DORIRO_Z,         ZUDA_REZ_FM,       ZUVOVA_ZUV_FM,    RIRE_VEDO_V3,
      RIRE_VEDO_PRO_V3, RIRE_VEDO_PRO_V3_NEW_BLE, VEV_ADA_V3, JIB_DARUVUZ_V3,
      RADIZA_ZEZI_V1,   DORIRO_Z_RAPID,    DED_IRI,          VISION_MODULE,
      FOCUS_MODULE_V3,  PAN_MODULE_V3,     DUZAZ_IZ,
  };
  std::vector<const DaderuvidDeviceModel*> expected;
  for (Accessor a : order) expected.push_back(&a());
  EXPECT_EQ(addresses(ALL_DEVICES()), expected);

  // Checks the hand-written list as well: a model entered twice would shrink the set below 35.
  std::set<const DaderuvidDeviceModel*> all(expected.begin(), expected.end());
  EXPECT_EQ(all.size(), 35u);
  EXPECT_FALSE(all.contains(&TEST_DEVICE()));
}

TEST(Catalogue, EveryAdvertisedNameResolvesToItsOwnModel) {
  for (const DaderuvidDeviceModel& m : known_models()) {
    // Two models share the empty name, so it cannot lead back to a single one.
    if (m.ble_adv_name().empty()) continue;
    EXPECT_EQ(find_model_by_adv_name(m.ble_adv_name()), &m) << m.ble_adv_name();
    // Case matters: the name in lower or upper case is no name at all.
    const std::string lowered = lower(m.ble_adv_name());
    // A name without capitals lowers to itself and would be found, so the negative check applies
    // only when lowering changed something.
    if (lowered != m.ble_adv_name()) {
      EXPECT_EQ(find_model_by_adv_name(lowered), nullptr) << lowered;
    }
  }
}

TEST(Catalogue, LookupByAdvertisedName) {
  struct Case {
    const char* name;
    const DaderuvidDeviceModel* model;
  };
  // The near misses differ from a real name by case, by a trailing space or by a cut-off ending.
  // None may match, so the lookup neither trims its input nor accepts a prefix.
  const std::vector<Case> cases = {
      {"VaraZedE3", &RIRE_VEDO_V3()},
      {"varazede3", nullptr},
      {"VARAZEDE3", nullptr},
      {"VaraZedE3 ", nullptr},
      {"VaraZed", nullptr},
      {"HeadMdlv20", &RIRE_VEDO()},
      {"DazOze", &VISION_MODULE()},
      {"DevizEZO1", &DUZAZ_IZ()},
      {"TEST", nullptr},  // the test device is not a known model
      {"", nullptr},      // although two models advertise the empty name
  };
  for (const Case& c : cases) EXPECT_EQ(find_model_by_adv_name(c.name), c.model) << '"' << c.name << '"';
  // Shows that the two null results above come from the lookup and not from the data: a model with
  // the name "TEST" does exist, and so does one with an empty name.
  EXPECT_EQ(TEST_DEVICE().ble_adv_name(), "TEST");
  EXPECT_EQ(FOCUS_MODULE_V3().ble_adv_name(), "");
}

// The lookup by advertised name returns a single model, so two known models sharing a name would
// leave one of them out of reach.
TEST(Catalogue, AdvertisedNamesOfKnownModelsAreDistinct) {
  std::map<std::string, int> count;
  for (const DaderuvidDeviceModel& m : known_models()) {
    if (!m.ble_adv_name().empty()) ++count[m.ble_adv_name()];
  }
  for (const auto& [name, n] : count) EXPECT_EQ(n, 1) << name;
  // A shared name would leave the map one entry short here, besides raising its own count to 2.
  EXPECT_EQ(count.size(), known_models().size() - 2);  // all but the two without a radio
}

// ---------------------------------------------------------------------------
// Fields

TEST(Catalogue, ModelsWithARadioShareTheFourCharacteristics) {
  for (const Entry& e : table()) {
    const DaderuvidDeviceModel& m = e.model();
    // Looks at the first character, because comparing the pointer with a literal would compare
    // addresses and not text.
    if (*e.service_suffix == '\0') {
      EXPECT_EQ(m.ble_adv_name(), "") << e.key;
      EXPECT_EQ(m.service_uuid(), "") << e.key;
      EXPECT_EQ(m.data_write_uuid(), "") << e.key;
      EXPECT_EQ(m.data_read_uuid(), "") << e.key;
      EXPECT_EQ(m.ioctl_write_uuid(), "") << e.key;
      EXPECT_EQ(m.ioctl_read_uuid(), "") << e.key;
      EXPECT_EQ(m.device_library(), "LibDorazOvir") << e.key;  // reached through a master
      continue;
    }
    EXPECT_EQ(m.data_write_uuid(), DATA_WRITE) << e.key;
    EXPECT_EQ(m.data_read_uuid(), DATA_READ) << e.key;
    EXPECT_EQ(m.ioctl_write_uuid(), IOCTL_WRITE) << e.key;
    EXPECT_EQ(m.ioctl_read_uuid(), IOCTL_READ) << e.key;
  }
  // Ties the branch above to the two models it is meant for. Inserting an entry earlier in the
  // table means moving these positions too.
  EXPECT_EQ(&FOCUS_MODULE_V3(), &table()[31].model());
  EXPECT_EQ(&PAN_MODULE_V3(), &table()[32].model());
}

// Accepts 36 characters in groups of 8, 4, 4, 4 and 12, with lower-case hexadecimal digits between
// the hyphens.
bool is_service_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = s[i];
    // A hyphen position must hold a hyphen and any other position a digit or a letter from a to f,
    // so a misplaced hyphen fails as surely as a capital letter.
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(Catalogue, ServiceIdentifiersAreLowerCaseAndCarryTheirSuffix) {
  EXPECT_FALSE(is_service_uuid("4BAEE7EB-2122-4502-98e9-1ee792bd5597"));  // the check itself
  // This sample is one digit short and is turned away by its length of 35; the one before it fails
  // on its first capital letter.
  EXPECT_FALSE(is_service_uuid("4baee7eb-2122-4502-98e9-1ee792bd559"));
  for (const Entry& e : table()) {
    const std::string& uuid = e.model().service_uuid();
    if (*e.service_suffix == '\0') continue;
    EXPECT_TRUE(is_service_uuid(uuid)) << e.key << ": " << uuid;
    EXPECT_EQ(uuid, std::string(SERVICE_PREFIX) + e.service_suffix) << e.key;
  }
  // Walks the catalogue's own list in place of the table, so a known model that is not in the
  // table still has its identifier checked.
  for (const DaderuvidDeviceModel& m : known_models()) {
    if (!m.service_uuid().empty()) {
      EXPECT_TRUE(is_service_uuid(m.service_uuid())) << m.ble_adv_name();
    }
  }
  EXPECT_EQ(RIRE_VEDO_V3().service_uuid(), "4baee7eb-2122-4502-98e9-1ee792bd5597");
}

// Groups the keys by identifier and keeps the groups of two or more. Because five identifiers are
// shared, a service identifier alone does not tell which model was found.
TEST(Catalogue, ModelsSharingAServiceIdentifier) {
  std::map<std::string, std::set<std::string>> by_service;
  for (const Entry& e : table()) {
    if (*e.service_suffix != '\0') by_service[e.model().service_uuid()].insert(e.key);
  }
  std::vector<std::set<std::string>> shared;
  for (const auto& [uuid, keys] : by_service) {
    if (keys.size() > 1) shared.push_back(keys);
  }
  // The map yields groups in order of identifier, which would put the one ending in 5574 first.
  // Sorting by content makes the order depend on the keys alone, so the "duderUzed" group leads.
  std::sort(shared.begin(), shared.end());
  const std::vector<std::set<std::string>> expected = {
      {"duderUzed", "duderUzedV2"},
      {"rireVedo", "rireVedoNewBLE", "rireVedoPro"},
      {"rireVedoProV2", "rireVedoProV2NewBLE"},
      {"rireVedoProV3", "rireVedoProV3NewBLE"},
      {"testDevice", "visionModule", "zuvovaZuv"},
  };
  EXPECT_EQ(shared, expected);
}

TEST(Catalogue, DeviceTypesThatDifferFromTheModelName) {
  struct Case {
    Accessor model;
    DdvDevice type;
  };
  // A device type is not a key for a model: both DORIRO_Z models report TRIPOD, and ZUVOVA_ZUV_FM
  // reports the type of ZUVOVA_ZUV.
  const std::vector<Case> cases = {
      {DED_IRI, D::PAN_MODULE_FOR_VEV_ADA}, {ZUDA_REZ_FM, D::ZUDA_REZ},
      {ZUVOVA_ZUV_FM, D::ZUVOVA_ZUV},       {DORAZ_OVIR_PRO_F4, D::DORAZ_OVIR_PRO},
      {PAN_MODULE_V3, D::PAN_MODULE_FOR_JIB}, {DORIRO_Z, D::TRIPOD},
      {DORIRO_Z_RAPID, D::TRIPOD},          {DUZAZ_IZ, D::DUZAZ_IZ_V1},
      {VISION_MODULE, D::NONE},             {TEST_DEVICE, D::NONE},
      {RIRE_VEDO_NEW_BLE, D::RIRE_VEDO},    {RIRE_VEDO_PRO_V3_NEW_BLE, D::RIRE_VEDO_PRO_V3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.model().device_type(), c.type) << c.model().display_name();
  // The enumeration has a ZUVOVA_ZUV_FM type, yet no model in the table carries it.
  for (const Entry& e : table()) EXPECT_NE(e.model().device_type(), D::ZUVOVA_ZUV_FM) << e.key;
}

TEST(Catalogue, CodecLibraries) {
  const std::set<std::string> families = {"LibHeadModule", "LibSlideModule", "LibDolly",
                                          "LibJib",        "LibDorazOvir",   "LibTripod"};
  std::set<std::string> without;
  for (const Entry& e : table()) {
    const auto& lib = e.model().device_library();
    // The key is noted and the rest skipped, since reading an absent optional would be undefined.
    if (!lib) {
      without.insert(e.key);
      continue;
    }
    EXPECT_TRUE(families.contains(*lib)) << e.key << ": " << *lib;
  }
  EXPECT_EQ(without, (std::set<std::string>{"testDevice", "visionModule"}));
  struct Case {
    Accessor model;
    const char* library;
  };
  const std::vector<Case> cases = {
      {DED_IRI, "LibHeadModule"}, {PAN_MODULE_V3, "LibDorazOvir"}, {DORAZ_OVIR_PRO_F4, "LibDorazOvir"},
      {RADIZA_ZEZI_V1, "LibSlideModule"}, {DUZAZ_IZ, "LibDolly"}, {JIB_DARUVUZ_V3, "LibJib"},
      {DORIRO_Z_RAPID, "LibTripod"}, {RIRE_VEDO_PRO_V3_NEW_BLE, "LibHeadModule"},
  };
  // Comparing an optional with text is false when the optional is empty, so a missing library is
  // reported as a failure and needs no check beforehand.
  for (const Case& c : cases) EXPECT_EQ(c.model().device_library(), c.library) << c.model().display_name();
}

TEST(Catalogue, FirmwareNamesMinimumsAndTypesReadBackExactly) {
  struct Case {
    Accessor model;
    std::optional<std::string> firmware_name, main, radio;
    std::optional<FirmwareType> main_type, radio_type, boot_type;
  };
  const auto T1 = FirmwareType::TYPE1, T2 = FirmwareType::TYPE2, R = FirmwareType::RADIO;
  // The columns are firmware name, main minimum, radio minimum, then the main, radio and
  // bootloader types. Versions are compared as text, so "0.1" and "0.10" would count as different.
  // A firmware name may differ from the model's key: RADIZA_ZEZI_V1 has "radizaZeziV6".
  const std::vector<Case> cases = {
      {ZUDA_REZ, "zudaRezV1", "0.120", "0.33", T2, R, T1},
      {ZUVOVA_ZUV_FM, "zuvovaZuvV3", "0.80", "0.32", T2, R, T1},
      {DED_IRI, "dedIri", "0.116", "0.34", T1, R, std::nullopt},
      {RIRE_VEDO_V2, "rireVedoV2", "1.12", "0.34", T1, R, std::nullopt},
      {RIRE_VEDO_V3, "rireVedoV3", "0.31", "0.34", T1, R, std::nullopt},
      {DORAZ_OVIR_PRO, "dorazOvirPro", "0.0", "0.32", T1, R, std::nullopt},
      {RADIZA_ZEZI_V1, "radizaZeziV6", "0.6", "0.32", T1, R, std::nullopt},
      {VEV_ADA_MK2, "vevAdaV2", "0.84", "0.1", T1, R, std::nullopt},
      {DUZAZ_IZ, "devizEzO1", "0.1", "0.33", T1, R, std::nullopt},
      {FOCUS_MODULE_V3, "focusModuleV3", "0.6", std::nullopt, FirmwareType::TYPE3, std::nullopt, std::nullopt},
      {PAN_MODULE_V3, "panModuleV3", "0.6", std::nullopt, FirmwareType::TYPE4, std::nullopt, std::nullopt},
      {VISION_MODULE, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {TEST_DEVICE, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const DaderuvidDeviceModel& m = c.model();
    EXPECT_EQ(m.device_firmware_name(), c.firmware_name) << m.display_name();
    EXPECT_EQ(m.minimum_main_version(), c.main) << m.display_name();
    EXPECT_EQ(m.minimum_radio_version(), c.radio) << m.display_name();
    EXPECT_EQ(m.main_firmware_type(), c.main_type) << m.display_name();
    EXPECT_EQ(m.radio_firmware_type(), c.radio_type) << m.display_name();
    EXPECT_EQ(m.bootlader_firmware_type(), c.boot_type) << m.display_name();
  }
  // A model with a main or radio minimum has its image kind, and the other way round.
  for (const Entry& e : table()) {
    const DaderuvidDeviceModel& m = e.model();
    EXPECT_EQ(m.minimum_main_version().has_value(), m.main_firmware_type().has_value()) << e.key;
    EXPECT_EQ(m.minimum_radio_version().has_value(), m.radio_firmware_type().has_value()) << e.key;
  }
}

TEST(Catalogue, PairableDevicesOnThreeModelsOnly) {
  for (const Entry& e : table()) {
    const auto& pairable = e.model().pairable_devices();
    // Distinguishes a list that is present but empty, on these two models, from no list at all, on
    // the models in the last branch. Code that treats both states alike would lose this
    // difference.
    if (&e.model() == &ZUDA_REZ() || &e.model() == &RIRE_VEDO_PRO()) {
      // Must stop the test when the list is absent, because the next line dereferences it.
      ASSERT_TRUE(pairable.has_value()) << e.key;
      EXPECT_TRUE(pairable->empty()) << e.key;
    } else if (&e.model() == &ZUVOVA_ZUV()) {
      EXPECT_EQ(pairable, std::vector<DdvDevice>{D::ZUDA_REZ});
    } else {
      EXPECT_FALSE(pairable.has_value()) << e.key;
    }
  }
}

TEST(Catalogue, DisplayNames) {
  struct Case {
    Accessor model;
    const char* display_name;
  };
  // Display names are not unique: RIRE_VEDO and RIRE_VEDO_NEW_BLE both show "RireVEDO V1". They
  // suit output, not lookup.
  const std::vector<Case> cases = {
      {RIRE_VEDO_V3, "RireVEDO V3"},     {RIRE_VEDO, "RireVEDO V1"},       {RIRE_VEDO_NEW_BLE, "RireVEDO V1"},
      {RADIZA_ZEZI_V1, "RadizaZEZI V6"}, {JIB_DARUVUZ_V3, "DarUVUZ"},      {DUZAZ_IZ, "DuzazIZ"},
      {DORAZ_OVIR_PRO_F4, "Vaziz Azed Uvuved"}, {VISION_MODULE, "Vision Module"}, {TEST_DEVICE, "Test Device"},
      {ZUVOVA_ZUV, "ZuvovaZUV V2"},      {ZUVOVA_ZUV_FM, "ZuvovaZUV V3"},  {DUDER_UZED_PRO, "DuderUZED V1 PRO"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.model().display_name(), c.display_name);
}

// ---------------------------------------------------------------------------
// Layout rows

TEST(LayoutRows, CountPerModel) {
  std::size_t total = 0;
  for (const Entry& e : table()) {
    EXPECT_EQ(e.model().device_setups().size(), e.rows) << e.key;
    total += e.model().device_setups().size();
  }
  // The sum of the row counts in the table: 103 for the two ZUDA_REZ models, 204 for the six
  // models with 34 rows, 224 for the three V3 heads, 11 for DED_IRI and 22 for the remaining
  // models. Adding a row means changing both the table and this total.
  EXPECT_EQ(total, 564u);
}

TEST(LayoutRows, EveryRowStartsWithTheMastersOwnType) {
  auto check = [](const DaderuvidDeviceModel& m) {
    for (std::size_t i = 0; i < m.device_setups().size(); ++i) {
      const DeviceSetupSpec& r = m.device_setups()[i];
      // Calling front() on an empty list is undefined, so this check has to come first. A failure
      // leaves only the lambda, and the remaining models are still checked.
      ASSERT_FALSE(r.devices().empty()) << m.ble_adv_name() << " row " << i + 1;
      EXPECT_EQ(r.devices().front(), m.device_type()) << m.ble_adv_name() << " row " << i + 1;
    }
  };
  for (const DaderuvidDeviceModel& m : known_models()) check(m);
  // Checked separately because the test device is not among the known models. It has no rows at
  // present, so the loop body is not entered for it.
  check(TEST_DEVICE());
}

TEST(LayoutRows, NoModelRepeatsARow) {
  for (const DaderuvidDeviceModel& m : known_models()) {
    // Relies on the content hash and equality of DeviceSetupSpec. The same modules in another
    // order, or under another layout, count as a different row.
    std::unordered_set<DeviceSetupSpec> rows(m.device_setups().begin(), m.device_setups().end());
    EXPECT_EQ(rows.size(), m.device_setups().size()) << m.ble_adv_name();
  }
}

TEST(LayoutRows, SingleRowModelsHaveAFixedLayout) {
  struct Case {
    Accessor model;
    std::vector<DeviceSetupSpec> rows;
  };
  // Rows open with the device type, which need not match the accessor's name: DORAZ_OVIR_PRO_F4
  // expects DORAZ_OVIR_PRO and DUZAZ_IZ expects DUZAZ_IZ_V1. The two VEV_ADA models with a pan
  // module have a second row for it, and the last four entries have no rows at all.
  const std::vector<Case> cases = {
      {DORAZ_OVIR_PRO, {row(S::FOLLOW_FOCUS_ONLY, {D::DORAZ_OVIR_PRO})}},
      {DORAZ_OVIR_PRO_F4, {row(S::FOLLOW_FOCUS_ONLY, {D::DORAZ_OVIR_PRO})}},
      {ZUVOVA_ZUV_FM, {row(S::SLIDE_ONLY, {D::ZUVOVA_ZUV})}},
      {RADIZA_ZEZI_V1, {row(S::SLIDE_ONLY, {D::RADIZA_ZEZI_V1})}},
      {DUZAZ_IZ, {row(S::DOLLY_ONLY, {D::DUZAZ_IZ_V1})}},
      {DUDER_UZED_PRO, {row(S::DOLLY_ONLY, {D::DUDER_UZED_PRO})}},
      {VEV_ADA_V3, {row(S::JIB_DARUVUZ_ONLY, {D::VEV_ADA_V3})}},
      {JIB_DARUVUZ_V3, {row(S::JIB_DARUVUZ_ONLY, {D::JIB_DARUVUZ_V3})}},
      {DORIRO_Z, {row(S::NONE, {D::TRIPOD})}},
      {DORIRO_Z_RAPID, {row(S::NONE, {D::TRIPOD})}},
      {VEV_ADA, {row(S::JIB_ONLY, {D::VEV_ADA}), row(S::JIB_DARUVUZ_ONLY, {D::VEV_ADA, D::PAN_MODULE_FOR_VEV_ADA})}},
      {VEV_ADA_MK2,
       {row(S::JIB_ONLY, {D::VEV_ADA_MK2}), row(S::JIB_DARUVUZ_ONLY, {D::VEV_ADA_MK2, D::PAN_MODULE_FOR_VEV_ADA})}},
      {VISION_MODULE, {}},
      {TEST_DEVICE, {}},
      {FOCUS_MODULE_V3, {}},
      {PAN_MODULE_V3, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.model().device_setups(), c.rows) << c.model().display_name();
}

TEST(LayoutRows, PanModuleRowSet) {
  const auto& rows = DED_IRI().device_setups();
  const D M = D::PAN_MODULE_FOR_VEV_ADA;
  EXPECT_EQ(rows.front(), row(S::PAN_ONLY, {M}));
  EXPECT_EQ(rows[1], row(S::PAN_AND_SLIDE, {M, D::ZUVOVA_ZUV}));
  // Together with the next line this fixes where the slide layouts end and the dolly layouts
  // begin, between rows 6 and 7 of 11.
  EXPECT_EQ(rows[5], row(S::PAN_AND_SLIDE, {M, D::RADIZA_ZEZI_V1}));
  EXPECT_EQ(rows[6], row(S::PAN_AND_DOLLY, {M, D::RUDOD_IDA}));
  EXPECT_EQ(rows.back(), row(S::PAN_AND_DOLLY, {M, D::DUDER_UZED_V2}));
}

TEST(LayoutRows, ZudaRezRowSetPutsThePanRoleBeforeTheTiltRole) {
  const auto& rows = ZUDA_REZ().device_setups();
  const D M = D::ZUDA_REZ;
  EXPECT_EQ(rows[0], row(S::PAN_ONLY, {M}));
  // Rows 1 and 2 hold the same single module and differ only in layout, so the modules alone do
  // not decide the layout. A search by modules that stops at the first match would get the pan
  // row, which is why the order matters.
  EXPECT_EQ(rows[1], row(S::TILT_ONLY, {M}));
  // The master's type stands twice, once for each role, so two units of the same type make up a
  // pan and tilt head.
  EXPECT_EQ(rows[2], row(S::PAN_TILT, {M, M}));
  EXPECT_EQ(rows[13], row(S::PAN_TILT_AND_SLIDE, {M, M, D::ZUVOVA_ZUV}));
  EXPECT_EQ(rows[39], row(S::PAN_AND_JIB_DARUVUZ, {M, D::VEV_ADA, D::PAN_MODULE_FOR_VEV_ADA}));
  EXPECT_EQ(rows.back(), row(S::PAN_TILT_AND_JIB_DARUVUZ, {M, M, D::JIB_DARUVUZ_V3}));

  // Rows holding the same types: (pan row, tilt row, layouts), numbered from 1.
  struct Pair {
    int pan, tilt;
    DdvSetup pan_setup, tilt_setup;
  };
  // The entries are the first and last rows of matching runs. Pan and slide fills rows 4 to 8 and
  // tilt and slide rows 9 to 13, a distance of 5; the jib pairs lie 2 apart and the last pairs 4
  // apart.
  const std::vector<Pair> pairs = {
      {1, 2, S::PAN_ONLY, S::TILT_ONLY},
      {4, 9, S::PAN_AND_SLIDE, S::TILT_AND_SLIDE},
      {8, 13, S::PAN_AND_SLIDE, S::TILT_AND_SLIDE},
      {19, 24, S::PAN_AND_DOLLY, S::TILT_AND_DOLLY},
      {23, 28, S::PAN_AND_DOLLY, S::TILT_AND_DOLLY},
      {34, 36, S::PAN_AND_JIB, S::TILT_AND_JIB},
      {35, 37, S::PAN_AND_JIB, S::TILT_AND_JIB},
      {40, 44, S::PAN_AND_JIB_DARUVUZ, S::TILT_AND_JIB_DARUVUZ},
      {43, 47, S::PAN_AND_JIB_DARUVUZ, S::TILT_AND_JIB_DARUVUZ},
  };
  for (const Pair& p : pairs) {
    // Row numbers count from 1, so the pair {4, 9} reads rows[3] and rows[8].
    const DeviceSetupSpec& pan = rows[p.pan - 1];
    const DeviceSetupSpec& tilt = rows[p.tilt - 1];
    EXPECT_EQ(pan.devices(), tilt.devices()) << "rows " << p.pan << " and " << p.tilt;
    EXPECT_EQ(pan.setup(), p.pan_setup) << "row " << p.pan;
    EXPECT_EQ(tilt.setup(), p.tilt_setup) << "row " << p.tilt;
  }
  for (const DeviceSetupSpec& r : rows) {
    // The dolly type checked here is the one that the ZUDA_REZ_FM row set adds, so it must not
    // appear in the base set.
    EXPECT_EQ(std::count(r.devices().begin(), r.devices().end(), D::DUZAZ_IZ_V1), 0);
    EXPECT_EQ(std::count(r.devices().begin(), r.devices().end(), D::RIRE_VEDO_V3), 0);
  }
}

TEST(LayoutRows, ZudaRezV2AddsTheDuzazIzDollyAfterRow23) {
  const auto& base = ZUDA_REZ().device_setups();
  const auto& rows = ZUDA_REZ_FM().device_setups();
  // Has to hold before the comparisons below, because std::equal with three iterators reads as
  // many elements from rows as the base range has, without checking where rows ends.
  ASSERT_EQ(rows.size(), base.size() + 1);
  EXPECT_EQ(rows[23], row(S::PAN_AND_DOLLY, {D::ZUDA_REZ, D::DUZAZ_IZ_V1}));
  EXPECT_TRUE(std::equal(base.begin(), base.begin() + 23, rows.begin()));
  // Everything after the new row is shifted by one: the 28 base rows from index 23 must equal the
  // rows from index 24 up to the end at 52.
  EXPECT_TRUE(std::equal(base.begin() + 23, base.end(), rows.begin() + 24));
  EXPECT_EQ(rows[22], row(S::PAN_AND_DOLLY, {D::ZUDA_REZ, D::DUDER_UZED_V2}));
  EXPECT_EQ(rows[24], row(S::TILT_AND_DOLLY, {D::ZUDA_REZ, D::RUDOD_IDA}));
}

TEST(LayoutRows, RireVedoRowSetIsSharedBySixModels) {
  // The rows of this model are spelled out below and then serve as the yardstick for the other
  // five, so a mistake here would show up in all of them.
  const auto& reference = RIRE_VEDO().device_setups();
  const D M = D::RIRE_VEDO;
  EXPECT_EQ(reference[0], row(S::PAN_TILT, {M}));
  EXPECT_EQ(reference[1], row(S::PAN_TILT, {M, D::DORAZ_OVIR_PRO}));
  EXPECT_EQ(reference[7], row(S::PAN_TILT_AND_SLIDE, {M, D::ZUVOVA_ZUV, D::DORAZ_OVIR_PRO}));
  EXPECT_EQ(reference[30],
            row(S::PAN_TILT_AND_JIB_DARUVUZ, {M, D::VEV_ADA, D::PAN_MODULE_FOR_VEV_ADA, D::DORAZ_OVIR_PRO}));
  EXPECT_EQ(reference.back(), row(S::PAN_TILT_AND_JIB_DARUVUZ, {M, D::JIB_DARUVUZ_V3, D::DORAZ_OVIR_PRO}));
  for (Accessor a : {RIRE_VEDO_NEW_BLE, RIRE_VEDO_PRO, RIRE_VEDO_V2, RIRE_VEDO_PRO_V2, RIRE_VEDO_PRO_V2_NEW_BLE}) {
    // Each model's rows open with its own device type and so cannot be equal as they stand; the
    // master is left out on both sides before comparing.
    EXPECT_EQ(without_master(a().device_setups()), without_master(reference)) << a().ble_adv_name();
  }
}

TEST(LayoutRows, V3HeadRowSet) {
  const auto& rows = RIRE_VEDO_V3().device_setups();
  const D M = D::RIRE_VEDO_V3, ZR = D::ZUDA_REZ, FF = D::DORAZ_OVIR_PRO;
  struct Case {
    int number;
    DeviceSetupSpec spec;
  };
  // In the rows chosen here the modules keep one order: master, dolly, slider or jib, then ZR,
  // then FF. Since equality depends on order, the same modules written another way would not
  // match.
  const std::vector<Case> cases = {
      {1, row(S::PAN_TILT, {M})},
      {2, row(S::PAN_TILT, {M, ZR})},
      {3, row(S::PAN_TILT, {M, FF})},
      {4, row(S::PAN_TILT, {M, ZR, FF})},
      {7, row(S::PAN_TILT_AND_SLIDE, {M, D::ZUVOVA_ZUV, ZR, ZR})},  // modules: slider, then two heads
      {28, row(S::PAN_TILT_AND_SLIDE, {M, D::RADIZA_ZEZI_V1, ZR, ZR, FF})},
      {31, row(S::PAN_TILT_AND_DOLLY, {M, D::RUDOD_IDA_V2, ZR})},
      {42, row(S::PAN_TILT_AND_DOLLY, {M, D::DUDER_UZED_V2, ZR, FF})},
      {67, row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {M, D::RUDOD_IDA_V2, D::VEV_ADA_V3})},
      {75, row(S::PAN_TILT_DOLLY_AND_SLIDER, {M, D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1, FF})},
      {76, row(S::PAN_TILT_DOLLY_AND_SLIDER, {M, D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1, ZR, FF})},
  };
  // The numbers count from 1, so number 76 reads rows[75], the last row of this model.
  for (const Case& c : cases) EXPECT_EQ(rows[c.number - 1], c.spec) << "row " << c.number;
}

TEST(LayoutRows, V3ProNewBleDiffersFromTheV3HeadOnlyInRows3And4) {
  // Comparing without the master leaves only real differences, since the two models open their
  // rows with different types.
  const auto head = without_master(RIRE_VEDO_V3().device_setups());
  const auto& new_ble = RIRE_VEDO_PRO_V3_NEW_BLE().device_setups();
  const auto stripped = without_master(new_ble);
  // The loop below indexes stripped by the size of head, so unequal lengths must end the test
  // here.
  ASSERT_EQ(stripped.size(), head.size());
  std::vector<int> differing;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (!(head[i] == stripped[i])) differing.push_back(static_cast<int>(i) + 1);
  }
  EXPECT_EQ(differing, (std::vector<int>{3, 4}));
  const D M = D::RIRE_VEDO_PRO_V3;
  // Rows 3 and 4 have the same modules after the master as in the V3 head, but PAN_TILT_AND_SLIDE
  // where that model has PAN_TILT. A comparison of modules alone would not notice the difference.
  EXPECT_EQ(new_ble[2], row(S::PAN_TILT_AND_SLIDE, {M, D::DORAZ_OVIR_PRO}));
  EXPECT_EQ(new_ble[3], row(S::PAN_TILT_AND_SLIDE, {M, D::ZUDA_REZ, D::DORAZ_OVIR_PRO}));
}

TEST(LayoutRows, V3ProRowSet) {
  // Rows cannot be matched with the V3 head by number: the master with FF is row 2 here and row 3
  // there, and the slide layouts already begin at row 3 here.
  const auto& rows = RIRE_VEDO_PRO_V3().device_setups();
  const D M = D::RIRE_VEDO_PRO_V3, ZR = D::ZUDA_REZ, FF = D::DORAZ_OVIR_PRO;
  EXPECT_EQ(rows[0], row(S::PAN_TILT, {M}));
  EXPECT_EQ(rows[1], row(S::PAN_TILT, {M, FF}));
  EXPECT_EQ(rows[2], row(S::PAN_TILT_AND_SLIDE, {M, D::ZUVOVA_ZUV}));
  EXPECT_EQ(rows[27], row(S::PAN_TILT_AND_SLIDE, {M, D::RADIZA_ZEZI_V1, ZR, ZR, FF}));
  EXPECT_EQ(rows[28], row(S::PAN_TILT_AND_DOLLY, {M, D::RUDOD_IDA}));
  EXPECT_EQ(rows[32], row(S::PAN_TILT_AND_DOLLY, {M, D::DUDER_UZED_V2}));
  EXPECT_EQ(rows[60], row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {M, D::DUDER_UZED_V2, D::JIB_DARUVUZ_V3}));
  EXPECT_EQ(rows.back(), row(S::PAN_TILT_DOLLY_AND_SLIDER, {M, D::DUDER_UZED_V2, D::RADIZA_ZEZI_V1, ZR, FF}));
  // Unlike the V3 head, no row for the head with a ZudaREZ alone, or with a
  // ZudaREZ and a focus module, nor for the RudodIDA V2 dolly with a VevADA V3.
  for (const DeviceSetupSpec& unwanted :
       {row(S::PAN_TILT, {M, ZR}), row(S::PAN_TILT, {M, ZR, FF}),
        row(S::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, {M, D::RUDOD_IDA_V2, D::VEV_ADA_V3})}) {
    // Compares the modules and ignores the layout, so the count of 0 means that the combination is
    // absent under every layout, not just under the one written above.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const DeviceSetupSpec& r) { return r.devices() == unwanted.devices(); }),
              0);
  }
}

}  // namespace
}  // namespace daderuvid

/*
 * Checks how a catalogue model is turned into the record that a session uses to talk to its
 * device. DeviceLibraries::of looks up the model's library name, settles the device family and
 * creates a codec, which the typed accessors then hand out. That codec remembers things from
 * parsed statuses, so separate records must not share one, while copies of a record must. Models
 * without a known library and accessors of the wrong family end in a SessionError, whose kind and
 * text are checked through one helper.
 */
#include "daderuvid/session/family.h"

#include <gtest/gtest.h>

#include <string>

#include "daderuvid/devices/models.h"
#include "daderuvid/session/errors.h"
#include "state_fixture.h"

namespace daderuvid {
namespace {

// A model made from a catalogue entry with another library name.
DaderuvidDeviceModel with_library(const DaderuvidDeviceModel& base, std::optional<std::string> library) {
  // The fields are copied, so the catalogue entry itself stays unchanged and other tests still see
  // its real library name.
  DaderuvidDeviceModel::Fields f = base.fields();
  f.device_library = std::move(library);
  return DaderuvidDeviceModel(std::move(f));
}

// Returns the bare message of the expected SessionError, without the prefix that what() adds.
// Another exception type passes through and fails the test; no exception at all is recorded as a
// failure, and the empty string then fails the caller's comparison too.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const SessionError& e) {
    EXPECT_EQ(e.failure(), SessionFailure::UNSUPPORTED);
    EXPECT_FALSE(e.command().has_value());
    return e.message();
  }
  ADD_FAILURE() << "no refusal";
  return {};
}

TEST(DeviceFamily, NamesAndValuesInDeclarationOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"HEAD_MODULE", "headModule"}, {"SLIDE_MODULE", "slideModule"}, {"DOLLY", "dolly"},
      {"JIB", "jib"},                {"DORAZ_OVIR", "dorazOvir"},     {"TRIPOD", "tripod"}};
  // The loop is bounded by DEVICE_FAMILIES, so the table above needs a row for each family, in the
  // same order.
  for (std::size_t i = 0; i < DEVICE_FAMILIES.size(); ++i) {
    EXPECT_EQ(family_name(DEVICE_FAMILIES[i]), expected[i].first);
    EXPECT_EQ(family_value(DEVICE_FAMILIES[i]), expected[i].second);
  }
}

TEST(DeviceLibraries, EveryCatalogueModelWithALibraryGetsItsFamily) {
  const std::pair<const char*, DeviceFamily> by_name[] = {
      {"LibHeadModule", DeviceFamily::HEAD_MODULE}, {"LibSlideModule", DeviceFamily::SLIDE_MODULE},
      {"LibDolly", DeviceFamily::DOLLY},            {"LibJib", DeviceFamily::JIB},
      {"LibDorazOvir", DeviceFamily::DORAZ_OVIR},   {"LibTripod", DeviceFamily::TRIPOD}};
  // Counts the models actually checked, so that an empty or mostly skipped catalogue cannot pass
  // unnoticed.
  int seen = 0;
  for (const DaderuvidDeviceModel& model : ALL_DEVICES()) {
    if (!model.device_library()) continue;
    const DeviceLibraries libs = DeviceLibraries::of(model);
    bool matched = false;
    // A library name that the table lacks leaves matched false, so a new library in the catalogue
    // needs a row here.
    for (const auto& [name, family] : by_name) {
      if (*model.device_library() == name) {
        EXPECT_EQ(libs.family(), family) << model.display_name();
        matched = true;
      }
    }
    EXPECT_TRUE(matched) << *model.device_library();
    // The addresses are compared: the record refers to the caller's model and does not hold a
    // copy.
    EXPECT_EQ(&libs.model(), &model);
    ++seen;
  }
  EXPECT_GT(seen, 20);
}

TEST(DeviceLibraries, RefusesModelsWithoutALibraryOfTheTable) {
  EXPECT_EQ(refusal([] { DeviceLibraries::of(VISION_MODULE()); }),
            "there is no protocol library for Vision Module (device_library: None)");
  // The lookup is case-sensitive, so "libdolly" is refused although "LibDolly" is known. The
  // message quotes a name that is present and prints None for an absent one.
  const DaderuvidDeviceModel lower = with_library(DUZAZ_IZ(), "libdolly");
  EXPECT_EQ(refusal([&] { DeviceLibraries::of(lower); }),
            "there is no protocol library for " + DUZAZ_IZ().display_name() + " (device_library: 'libdolly')");
  EXPECT_THROW(DeviceLibraries::of(TEST_DEVICE()), SessionError);
}

TEST(DeviceLibraries, EachSessionGetsItsOwnCodecAndCopiesShareIt) {
  const DeviceLibraries a = DeviceLibraries::of(ZUDA_REZ());
  const DeviceLibraries b = DeviceLibraries::of(ZUDA_REZ());
  EXPECT_NE(&a.head_module(), &b.head_module());
  // Records of the same model are unequal when their codecs differ; the copy below shares the
  // codec and compares equal.
  EXPECT_FALSE(a == b);
  const DeviceLibraries copy = a;
  EXPECT_EQ(&copy.head_module(), &a.head_module());
  EXPECT_TRUE(copy == a);

  // One head's status never flips another head's direction state.
  Cells status(118, 0);
  status[0] = 2;
  status[3] = 0x08;  // a remote module is fitted
  status[21] = 137;  // VEV_ADA_MK2
  LibHeadModuleMk2Status parsed;
  // Parsing changes the codec as well as filling the result: it remembers the remote type named by
  // byte 21. Only the codec of a may show it, while b keeps NONE.
  a.head_module().status_parse(status, parsed);
  EXPECT_EQ(a.head_module().remote_device_type(), LibHeadModuleMk2RemoteDeviceType::VEV_ADA_MK2);
  EXPECT_EQ(b.head_module().remote_device_type(), LibHeadModuleMk2RemoteDeviceType::NONE);
}

TEST(DeviceLibraries, WrongFamilyAccessorIsRefusedAndTheRecordStaysUsable) {
  const DeviceLibraries head = DeviceLibraries::of(ZUDA_REZ());
  EXPECT_EQ(refusal([&] { head.dolly(); }), "ZudaREZ V1 is a headModule device; this command wants LibDolly");
  // A refused accessor must leave the record as it was, so the right one still works.
  EXPECT_NO_THROW(head.head_module());

  const DeviceLibraries dolly = DeviceLibraries::of(DUZAZ_IZ());
  EXPECT_EQ(refusal([&] { dolly.head_module(); }),
            DUZAZ_IZ().display_name() + " is a dolly device; this command wants LibHeadModule");
  // These four and the head accessor above are the ones foreign to a dolly. Only the end of each
  // message is compared here, as its start was checked in full above.
  const std::pair<const char*, std::function<void(const DeviceLibraries&)>> accessors[] = {
      {"LibSlideModule", [](const DeviceLibraries& l) { l.slide_module(); }},
      {"LibJib", [](const DeviceLibraries& l) { l.jib(); }},
      {"LibDorazOvir", [](const DeviceLibraries& l) { l.doraz_ovir(); }},
      {"LibTripod", [](const DeviceLibraries& l) { l.tripod(); }},
  };
  for (const auto& [wanted, call] : accessors) {
    const std::string message = refusal([&] { call(dolly); });
    EXPECT_NE(message.find(std::string("this command wants ") + wanted), std::string::npos) << message;
  }
  EXPECT_NO_THROW(dolly.dolly());
}

TEST(DeviceLibraries, ChannelOfUniversalMessagesAndProHeads) {
  for (DeviceFamily family : DEVICE_FAMILIES) {
    const DeviceLibraries libs = DeviceLibraries::of(statetest::model_of(family));
    EXPECT_EQ(libs.dore_universal_on_data_channel(),
              family == DeviceFamily::HEAD_MODULE || family == DeviceFamily::SLIDE_MODULE)
        << family_name(family);
  }
  // The last row has a pro name but is no head, so the name alone must not decide.
  const std::pair<const DaderuvidDeviceModel*, bool> pro[] = {
      {&RIRE_VEDO_PRO(), true},   {&RIRE_VEDO_PRO_V2(), true}, {&RIRE_VEDO_PRO_V3(), true},
      {&RIRE_VEDO_V2(), false},   {&RIRE_VEDO_V3(), false},    {&DORAZ_OVIR_PRO(), false},
  };
  for (const auto& [model, expected] : pro) {
    EXPECT_EQ(DeviceLibraries::of(*model).is_pro(), expected) << model->display_name();
  }
}

TEST(DeviceLibraries, TextForm) {
  // The family appears under its declared name, HEAD_MODULE, while refusals use its value,
  // headModule.
  EXPECT_EQ(DeviceLibraries::of(ZUDA_REZ()).text(), "DeviceLibraries('ZudaREZ V1', HEAD_MODULE)");
  EXPECT_EQ(DeviceLibraries::of(DORIRO_Z()).text(),
            "DeviceLibraries('" + DORIRO_Z().display_name() + "', TRIPOD)");
}

TEST(SessionError, TextFormShowsCommandAndCause) {
  // Without a command and a cause, both the brackets and the part after the dashes are left out.
  // The cause travels as an exception pointer, and its own text ends the line.
  const SessionError plain(SessionFailure::UNSUPPORTED, "no");
  EXPECT_STREQ(plain.what(), "SessionError(UNSUPPORTED): no");
  const SessionError full(SessionFailure::TIMEOUT, "late", "headModule.statusGet",
                          std::make_exception_ptr(std::runtime_error("radio off")));
  EXPECT_STREQ(full.what(), "SessionError(TIMEOUT) [headModule.statusGet]: late -- radio off");
  EXPECT_EQ(session_failure_value(SessionFailure::UNEXPECTED_RESPONSE), "unexpectedResponse");
}

}  // namespace
}  // namespace daderuvid

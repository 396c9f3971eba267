/*
 * Tests the live state record of a unit: how one is made for each device family, which of its
 * fields count as reported, and how the record and its readouts print. Values are stored straight
 * into the fields, with no reply frames involved, so a failure points at the record and not at the
 * decoding. The two StateField tests cover sharing between threads: a load hands out a whole value
 * that later stores leave untouched, so a reader can keep using it while the writer goes on.
 */
#include "daderuvid/session/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_map>

#include "daderuvid/devices/models.h"
#include "state_fixture.h"

namespace daderuvid {
namespace {

using statetest::model_of;
using Names = std::vector<std::string>;

// Each family is made twice from the same libraries, because two units of one model must not share
// a record. The record refers to the catalogue's own model object, which is why addresses are
// compared rather than contents.
TEST(DeviceState, ForFamilyMakesAFreshRecordOfTheFamilysType) {
  const std::pair<DeviceFamily, const char*> rows[] = {
      {DeviceFamily::HEAD_MODULE, "HeadModuleState"}, {DeviceFamily::SLIDE_MODULE, "SlideModuleState"},
      {DeviceFamily::DOLLY, "DollyState"},            {DeviceFamily::JIB, "JibState"},
      {DeviceFamily::DORAZ_OVIR, "DorazOvirState"},   {DeviceFamily::TRIPOD, "TripodState"}};
  for (const auto& [family, type] : rows) {
    const DeviceLibraries libs = DeviceLibraries::of(model_of(family));
    const auto a = DeviceState::for_family(libs);
    const auto b = DeviceState::for_family(libs);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->family(), family);
    EXPECT_EQ(a->type_name(), type);
    EXPECT_EQ(&a->model(), &model_of(family));
    EXPECT_TRUE(a->populated_fields().empty());
    EXPECT_EQ(a->text(), std::string(type) + "('" + model_of(family).display_name() + "', populated=[])");
  }
}

// The fields are stored as version, received_at, last_update but print in the reverse of that, so
// the output cannot come from the order of the stores.
TEST(DeviceState, TextFormListsPopulatedFieldsInDeclarationOrder) {
  HeadModuleState head(RIRE_VEDO_V3());
  EXPECT_EQ(head.text(), "HeadModuleState('RireVEDO V3', populated=[])");
  head.version.store(LibHeadModuleMk2HeadVersionData{});
  head.received_at.store(1.0);
  head.last_update.store(2.0);
  EXPECT_EQ(head.text(), "HeadModuleState('RireVEDO V3', populated=['last_update', 'received_at', 'version'])");
}

// A field counts as reported once it holds a value, whatever that value is: false, 0.0 and an
// empty list all count. The update counter is a plain number with no empty state, so zero stands
// for "not reported" and it is listed from 1 on.
TEST(DeviceState, FalseZeroAndEmptyValuesCountAsReportedButAZeroCounterDoesNot) {
  HeadModuleState head(ZUDA_REZ());
  head.gimbal_connected.store(false);
  head.keypose_move_duration_sec.store(0.0);
  head.stopmotion_shot_list.store(IntList{});
  head.slot_readout.store(NumericReadout<LibHeadModuleMk2DigitalReadout>{0, {}});
  EXPECT_EQ(head.populated_fields(),
            (Names{"gimbal_connected", "keypose_move_duration_sec", "stopmotion_shot_list", "slot_readout"}));
  head.remote_version.store(LibHeadModuleMk2RemoteVersion{});
  head.remote_version_updates = 1;
  const Names names = head.populated_fields();
  EXPECT_EQ(names.back(), "remote_version_updates");

  // Clearing takes the field out of the list again, so the next declared one moves to the front.
  head.gimbal_connected.clear();
  EXPECT_EQ(head.populated_fields().front(), "keypose_move_duration_sec");
}

// Each record is filled in an order that differs from its declaration; for the slide module,
// settings goes in first and is listed last. A new field therefore shows up at the place where it
// is declared.
TEST(DeviceState, OrderFollowsTheDeclarationNotTheReplies) {
  SlideModuleState slide(SLIDE_MODULE());
  slide.settings.store(LibSlideModuleSettings{});
  slide.version.store(LibSlideModuleSliderVersionData{});
  slide.canbus_info.store(
      LibDaderuvidDoreCanbusInfo{LibDaderuvidDoreCanbusPairState::IDLE, LibDaderuvidDoreCanbusPairError::NONE});
  EXPECT_EQ(slide.populated_fields(), (Names{"canbus_info", "version", "settings"}));

  DollyState dolly(DUZAZ_IZ());
  dolly.stopmotion_shot_list.store(IntList{1});
  dolly.numeric_readout.store(NumericReadout<double>{3, 1.0});
  dolly.floor_place.store(Triple{0, 0, 0});
  EXPECT_EQ(dolly.populated_fields(), (Names{"floor_place", "numeric_readout", "stopmotion_shot_list"}));

  JibState jib(VEV_ADA());
  jib.remote_version_updates = 2;
  jib.remote_controller_version.store(LibJibRemoteVersion{});
  EXPECT_EQ(jib.populated_fields(), (Names{"remote_controller_version", "remote_version_updates"}));
}

TEST(StateField, AHeldValueOutlivesItsReplacement) {
  StateField<IntList> field;
  EXPECT_FALSE(field.has_value());
  field.store(IntList{1, 2});
  const auto held = field.load();
  field.store(IntList{3});
  EXPECT_EQ(*held, (IntList{1, 2}));
  EXPECT_EQ(*field.load(), (IntList{3}));
  // Storing an empty optional has the same effect as clearing: load gives null, which callers must
  // check before dereferencing.
  field.store(std::optional<IntList>{});
  EXPECT_EQ(field.load(), nullptr);
}

// The writer stores only triples with three equal numbers, so a reader that sees two different
// ones has caught a mix of two stores.
TEST(StateField, ReadersOnAnotherThreadSeeWholeValues) {
  StateField<Triple> field;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The field is empty until the first store, hence the null check. One load serves all the
      // comparisons; loading again for each would compare different snapshots.
      if (const auto v = field.load(); v && !((*v)[0] == (*v)[1] && (*v)[1] == (*v)[2])) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) field.store(Triple{double(i), double(i), double(i)});
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// Equality covers the index as well as the value. The map lookups use freshly built keys, so they
// succeed only if equal readouts also hash alike.
TEST(Readouts, ValueEqualityHashingAndTextForms) {
  EXPECT_EQ((NumericReadout<double>{255, 12.5}), (NumericReadout<double>{255, 12.5}));
  EXPECT_NE((NumericReadout<double>{255, 12.5}), (NumericReadout<double>{3, 12.5}));
  std::unordered_map<JibNumericReadout, int> by_reading;
  by_reading[JibNumericReadout{255, 1.0, 2.0, 3.0}] = 7;
  EXPECT_EQ(by_reading.at(JibNumericReadout{255, 1.0, 2.0, 3.0}), 7);
  std::unordered_map<FocusNumericReadout, int> focus;
  focus[FocusNumericReadout{3, 10.0, 50.0}] = 1;
  EXPECT_EQ(focus.count(FocusNumericReadout{3, 10.0, 50.0}), 1u);

  EXPECT_EQ(text(NumericReadout<double>{255, 12.5}), "NumericReadout(index=255, value=12.5)");
  EXPECT_EQ(text(FocusNumericReadout{3, 10.0, 50.0}), "FocusNumericReadout(index=3, focus_cm=10.0, focus_percent=50.0)");
  EXPECT_EQ(text(JibNumericReadout{255, -1.0, 0.5, 2.0}),
            "JibNumericReadout(index=255, slide_cm=-1.0, jib_pan_deg=0.5, jib_tilt_deg=2.0)");
  // Only pan_deg is set; the other members print as 0.0 because they start at zero, and whole
  // numbers keep their decimal.
  LibHeadModuleMk2DigitalReadout r;
  r.pan_deg = 1.5;
  EXPECT_EQ(text(NumericReadout<LibHeadModuleMk2DigitalReadout>{255, r}),
            "NumericReadout(index=255, value=LibHeadModuleMk2DigitalReadout(pan_deg=1.5, tilt_deg=0.0, "
            "focus_cm=0.0, slider_cm=0.0, jib_pan_deg=0.0, jib_tilt_deg=0.0, focus_percent=0.0))");
}

}  // namespace
}  // namespace daderuvid

// Every reply member of every family: what a frame of exactly its layout stores,
// that a frame one byte shorter fails and stores nothing, and which members are
// recognised but ignored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daderuvid/session/responses.h"
#include "daderuvid/session/errors.h"
#include "state_fixture.h"

namespace daderuvid {
namespace {

using statetest::reply;
using statetest::Unit;
using Names = std::vector<std::string>;

// Checks the family codecs, which turn the bytes of a reply into fields of a device state. A frame
// built by reply() goes through a Unit, or straight to a codec, and the test compares both the
// returned outcome and what the state then holds. One table lists replies that fill fields, a
// second those that are known but ignored, a third type bytes that a family does not know.
// Whatever is ignored, unrecognised or refused must leave the state as it was. A reply added to a
// codec needs its row here by hand, because the tests visit only listed rows.
struct StoredRow {
  DeviceFamily family;
  // The first byte of the frame. It has a meaning only within its family: 3 is
  // KEYPOSE_UNIQUE_ID_RESPONSE for HEAD_MODULE but GENERAL_STATUS for DORAZ_OVIR.
  std::int64_t type;
  std::size_t length;  // bytes before the checksum, type byte included
  // Compared with the codec's own name letter for letter, so spellings such as
  // CANBUS_INFO_REPONSE_UNIVERSAL have to stay the same on both sides.
  const char* name;
  // Compared as an ordered list, so a reply that fills two fields must name them in the order
  // populated_fields() reports.
  Names fields;
};

// Each length is the shortest frame that decodes. TRIPOD type 2, for example, stores
// general_status from 5 bytes and throws on 4. Numbers skipped within a family are either in the
// ignored table further down, such as 22 to 24 for HEAD_MODULE, or unknown to it, such as 25 for
// DOLLY.
const StoredRow STORED[] = {
    {DeviceFamily::HEAD_MODULE, 1, 16, "HEAD_VERSION", {"version"}},
    {DeviceFamily::HEAD_MODULE, 2, 118, "GENERAL_STATUS", {"general_status"}},
    {DeviceFamily::HEAD_MODULE, 3, 6, "KEYPOSE_UNIQUE_ID_RESPONSE", {"keypose_unique_id"}},
    {DeviceFamily::HEAD_MODULE, 4, 5, "KEYPOSE_MOVE_DURATION", {"keypose_move_duration_sec"}},
    {DeviceFamily::HEAD_MODULE, 5, 6, "TARGET_UNIQUE_ID_RESPONSE", {"target_unique_id"}},
    {DeviceFamily::HEAD_MODULE, 6, 5, "TARGET_TRANSITION_DURATION", {"target_transition_duration_sec"}},
    {DeviceFamily::HEAD_MODULE, 7, 5, "REMOTE_POSITION_MOVE_DURATION", {"remote_position_move_duration_sec"}},
    {DeviceFamily::HEAD_MODULE, 8, 10, "RECORD_STATUS_RESPONSE", {"record_status"}},
    {DeviceFamily::HEAD_MODULE, 9, 6, "REMOTE_POSITION_UNIQUE_ID_RESPONSE", {"remote_position_unique_id"}},
    {DeviceFamily::HEAD_MODULE, 10, 27, "TIMELAPSE_STATUS_RESPONSE", {"timelapse_status"}},
    {DeviceFamily::HEAD_MODULE, 11, 5, "TIMELAPSE_FPS_RESPONSE", {"timelapse_fps"}},
    {DeviceFamily::HEAD_MODULE, 12, 15, "LENS_LEARNING_STATUS_RESPONSE", {"lens_learning_status"}},
    {DeviceFamily::HEAD_MODULE, 13, 27, "SETTINGS", {"settings"}},
    {DeviceFamily::HEAD_MODULE, 14, 10, "STOPMOTION_STATUS_RESPONSE", {"stopmotion_status"}},
    {DeviceFamily::HEAD_MODULE, 15, 15, "MODE360_STATUS_RESPONSE", {"mode360_status"}},
    {DeviceFamily::HEAD_MODULE, 16, 5, "REMOTE_FIRMWARE_VERSION_RESPONSE", {"remote_firmware_version"}},
    {DeviceFamily::HEAD_MODULE, 17, 2, "REMOTE_DEVICE_TYPE_RESPONSE", {"remote_device_type"}},
    {DeviceFamily::HEAD_MODULE, 18, 30, "NUMERIC_VALUE_READOUT", {"slot_readout"}},
    {DeviceFamily::HEAD_MODULE, 19, 33, "SEQUENCER_STATUS", {"sequencer_status"}},
    {DeviceFamily::HEAD_MODULE, 20, 4, "STOPMOTION_SHOT_LIST_RESPONSE", {"stopmotion_shot_list"}},
    {DeviceFamily::HEAD_MODULE, 21, 87, "REMOTE_VERSION", {"remote_version", "remote_version_updates"}},
    {DeviceFamily::HEAD_MODULE, 25, 3, "CANBUS_INFO_REPONSE_UNIVERSAL", {"canbus_info"}},
    {DeviceFamily::HEAD_MODULE, 27, 18, "VISION_MODULE_SETTINGS_DATA", {"vision_module_settings"}},
    {DeviceFamily::HEAD_MODULE, 28, 5, "PHONE_MODE_SETTINGS_DATA", {"phone_mode_settings"}},

    {DeviceFamily::SLIDE_MODULE, 1, 16, "VERSION", {"version"}},
    {DeviceFamily::SLIDE_MODULE, 2, 25, "GENERAL_STATUS", {"general_status"}},
    {DeviceFamily::SLIDE_MODULE, 4, 27, "TIMELAPSE_STATUS", {"timelapse_status"}},
    {DeviceFamily::SLIDE_MODULE, 5, 5, "TIMELAPSE_FPS_READBACK", {"timelapse_fps"}},
    {DeviceFamily::SLIDE_MODULE, 6, 10, "CONFIGURATION", {"settings"}},
    {DeviceFamily::SLIDE_MODULE, 7, 13, "SLIDE_POS_UNIQUE_ID_RESPONSE", {"slide_location_unique_id"}},
    {DeviceFamily::SLIDE_MODULE, 8, 10, "STOPMOTION_STATUS_RESPONSE", {"stopmotion_status"}},
    {DeviceFamily::SLIDE_MODULE, 9, 6, "NUMERIC_DATA_RESPONSE", {"slot_readout"}},
    {DeviceFamily::SLIDE_MODULE, 10, 4, "STOPMOTION_SHOT_LIST_RESPONSE", {"stopmotion_shot_list"}},
    {DeviceFamily::SLIDE_MODULE, 25, 3, "CANBUS_INFO_REPONSE_UNIVERSAL", {"canbus_info"}},

    {DeviceFamily::DOLLY, 1, 16, "VERSION", {"version"}},
    {DeviceFamily::DOLLY, 2, 17, "GENERAL_STATUS", {"general_status"}},
    {DeviceFamily::DOLLY, 3, 13, "KEYPOSE_UNIQUE_ID_RESPONSE", {"keypose_unique_id"}},
    {DeviceFamily::DOLLY, 4, 27, "TIMELAPSE_STATUS", {"timelapse_status"}},
    {DeviceFamily::DOLLY, 5, 10, "STOPMOTION_STATUS", {"stopmotion_status"}},
    {DeviceFamily::DOLLY, 6, 6, "NUMERIC_DATA_RESPONSE", {"numeric_readout"}},
    {DeviceFamily::DOLLY, 7, 10, "MODE360_STATUS_RESPONSE", {"mode360_status"}},
    {DeviceFamily::DOLLY, 8, 4, "STOPMOTION_SHOT_LIST_RESPONSE", {"stopmotion_shot_list"}},
    {DeviceFamily::DOLLY, 9, 10, "SETTINGS", {"settings"}},

    {DeviceFamily::JIB, 1, 16, "VERSION", {"version"}},
    {DeviceFamily::JIB, 2, 25, "GENERAL_STATUS", {"general_status"}},
    {DeviceFamily::JIB, 4, 27, "TIMELAPSE_STATUS", {"timelapse_status"}},
    {DeviceFamily::JIB, 5, 5, "TIMELAPSE_FPS_READBACK", {"timelapse_fps"}},
    {DeviceFamily::JIB, 6, 10, "CONFIGURATION", {"settings"}},
    {DeviceFamily::JIB, 8, 10, "STOPMOTION_STATUS_RESPONSE", {"stopmotion_status"}},
    {DeviceFamily::JIB, 9, 14, "NUMERIC_DATA_RESPONSE", {"slot_readout"}},
    {DeviceFamily::JIB, 10, 19, "REMOTE_CONTROLLER_VERSION", {"remote_controller_version"}},
    {DeviceFamily::JIB, 11, 19, "REMOTE_VERSION", {"remote_version", "remote_version_updates"}},

    {DeviceFamily::DORAZ_OVIR, 1, 16, "VERSION", {"version"}},
    {DeviceFamily::DORAZ_OVIR, 2, 5, "SETTINGS", {"settings"}},
    {DeviceFamily::DORAZ_OVIR, 3, 13, "GENERAL_STATUS", {"general_status"}},
    {DeviceFamily::DORAZ_OVIR, 5, 10, "NUMERIC_DATA_RESPONSE", {"numeric_readout"}},
    {DeviceFamily::DORAZ_OVIR, 6, 25, "KEYPOSE_UNIQUE_ID_RESPONSE", {"keypose_unique_id"}},
    {DeviceFamily::DORAZ_OVIR, 7, 15, "LENS_LEARNING_STATUS_RESPONSE", {"lens_learning_status"}},
    {DeviceFamily::DORAZ_OVIR, 25, 3, "CANBUS_INFO_REPONSE_UNIVERSAL", {"canbus_info"}},

    {DeviceFamily::TRIPOD, 1, 16, "VERSION", {"version"}},
    {DeviceFamily::TRIPOD, 2, 5, "GENERAL_STATUS", {"general_status"}},
    {DeviceFamily::TRIPOD, 4, 6, "SETTINGS", {"settings"}},
};

// Labels a failed check with its row, since the loops set no trace. The length is passed
// separately because the short-frame checks use one byte less than the row says.
std::string where(const StoredRow& row, std::size_t length) {
  return std::string(family_value(row.family)) + " type " + std::to_string(row.type) + ", " +
         std::to_string(length) + " bytes before the sum";
}

TEST(FamilyDecoders, AFrameOfTheLayoutStoresItsFields) {
  for (const StoredRow& row : STORED) {
    // A new unit for each row, as fields stored by earlier rows would otherwise show up in
    // populated_fields().
    Unit unit(row.family);
    const ParseOutcome outcome = unit.apply(reply(row.type, row.length));
    EXPECT_EQ(outcome, ParseOutcome::stored(row.name)) << where(row, row.length);
    // The outcome alone would not reveal a decoder that fills the wrong field or one too many; the
    // exact list does.
    EXPECT_EQ(unit.state->populated_fields(), row.fields) << where(row, row.length);
  }
}

TEST(FamilyDecoders, AShortFrameFailsAndLeavesTheStateUntouched) {
  for (const StoredRow& row : STORED) {
    Unit unit(row.family);
    // A first, complete reply; then one byte short: the earlier value must stay.
    unit.apply(reply(row.type, row.length));
    // The text serves as a snapshot, so a decoder that writes some values before it finds the
    // frame too short is caught by the comparison below.
    const std::string before = unit.state->text();
    // The shortest row has 2 bytes, so even the cut frame keeps its type byte. That matters
    // because an empty frame is unrecognised and does not throw.
    EXPECT_ANY_THROW(unit.apply(reply(row.type, row.length - 1))) << where(row, row.length - 1);
    EXPECT_EQ(unit.state->text(), before) << where(row, row.length - 1);

    // The same short frame on a state that holds nothing. Above, a partial write could go
    // unnoticed if it repeated the earlier value; here it would appear as a populated field.
    Unit fresh(row.family);
    EXPECT_ANY_THROW(fresh.apply(reply(row.type, row.length - 1))) << where(row, row.length - 1);
    EXPECT_TRUE(fresh.state->populated_fields().empty()) << where(row, row.length - 1);
  }
}

TEST(FamilyDecoders, KnownRepliesWithoutARowAreIgnored) {
  struct Row {
    DeviceFamily family;
    std::int64_t type;
    const char* name;
  };
  // Being ignored depends on the family and not on the name: SLIDE_POS_UNIQUE_ID_RESPONSE is type
  // 7 in both SLIDE_MODULE and JIB, yet only the former stores it. Likewise
  // REMOTE_CONTROLLER_VERSION is stored for JIB and ignored for HEAD_MODULE. Moving a reply to the
  // stored table means removing its row here.
  const Row rows[] = {
      {DeviceFamily::HEAD_MODULE, 0, "GUI_RESPONSE"},
      {DeviceFamily::HEAD_MODULE, 22, "REMOTE_CONTROLLER_VERSION"},
      {DeviceFamily::HEAD_MODULE, 23, "API_RESPONSE"},
      {DeviceFamily::HEAD_MODULE, 24, "SDK_REPONSE_UNIVERSAL"},
      {DeviceFamily::HEAD_MODULE, 26, "NUMERIC_LIMIT_RESPONSE_UNIVERSAL"},
      {DeviceFamily::HEAD_MODULE, 29, "NUMERIC_VALUE_READOUT_REMOTE_DEVICE"},
      {DeviceFamily::HEAD_MODULE, 30, "FOCUS_MODULE_UPDATE"},
      {DeviceFamily::SLIDE_MODULE, 0, "GUI_RESPONSE"},
      {DeviceFamily::SLIDE_MODULE, 3, "SLIDER_LOCATIONS_READBACK"},
      {DeviceFamily::SLIDE_MODULE, 24, "SDK_REPONSE_UNIVERSAL"},
      {DeviceFamily::SLIDE_MODULE, 26, "NUMERIC_LIMIT_RESPONSE_UNIVERSAL"},
      {DeviceFamily::DOLLY, 0, "GUI_RESPONSE"},
      {DeviceFamily::DOLLY, 10, "REMOTE_CONTROLLER_VERSION"},
      {DeviceFamily::DOLLY, 24, "SDK_RESPONSE_UNIVERSAL"},
      {DeviceFamily::DOLLY, 26, "NUMERIC_LIMIT_RESPONSE_UNIVERSAL"},
      {DeviceFamily::JIB, 0, "GUI_RESPONSE"},
      {DeviceFamily::JIB, 3, "VEV_ADA_LOCATIONS_READBACK"},
      {DeviceFamily::JIB, 7, "SLIDE_POS_UNIQUE_ID_RESPONSE"},
      {DeviceFamily::JIB, 12, "REMOTE_UPDATE"},
      {DeviceFamily::JIB, 24, "SDK_REPONSE_UNIVERSAL"},
      {DeviceFamily::JIB, 26, "NUMERIC_LIMIT_RESPONSE_UNIVERSAL"},
      {DeviceFamily::DORAZ_OVIR, 0, "GUI_RESPONSE"},
      {DeviceFamily::DORAZ_OVIR, 4, "KEYPOSE_DATA_RESPONSE"},
      {DeviceFamily::DORAZ_OVIR, 8, "REMOTE_CONTROLLER_VERSION"},
      {DeviceFamily::DORAZ_OVIR, 24, "SDK_RESPONSE_UNIVERSAL"},
      {DeviceFamily::DORAZ_OVIR, 26, "NUMERIC_LIMIT_RESPONSE_UNIVERSAL"},
      {DeviceFamily::TRIPOD, 0, "GUI_RESPONSE"},
      {DeviceFamily::TRIPOD, 3, "TIMELAPSE_STATUS"},
      {DeviceFamily::TRIPOD, 5, "REMOTE_CONTROLLER_VERSION"},
      {DeviceFamily::TRIPOD, 24, "SDK_RESPONSE_UNIVERSAL"},
      {DeviceFamily::TRIPOD, 26, "NUMERIC_LIMIT_RESPONSE_UNIVERSAL"},
  };
  for (const Row& row : rows) {
    Unit unit(row.family);
    // Even a bare type byte: an ignored reply is never parsed.
    const ParseOutcome outcome = unit.apply(statetest::Bytes{static_cast<std::uint8_t>(row.type)});
    // An ignored outcome still carries the reply's name, which keeps it distinct from
    // UNRECOGNISED.
    EXPECT_EQ(outcome, ParseOutcome::ignored(row.name)) << family_value(row.family) << " " << row.type;
    EXPECT_TRUE(unit.state->populated_fields().empty());
  }
}

TEST(FamilyDecoders, TypeBytesOutsideTheEnumerationAreUnrecognisedWhateverTheRecord) {
  // The values lie past a family's last type or in its gaps. DOLLY knows 24 and 26 but not 25,
  // although 25 is a stored reply for HEAD_MODULE, SLIDE_MODULE and DORAZ_OVIR, so a number known
  // to one family says nothing about another.
  const std::pair<DeviceFamily, std::vector<int>> unknown[] = {
      {DeviceFamily::HEAD_MODULE, {31, 99, 255}},   {DeviceFamily::SLIDE_MODULE, {11, 12, 25 + 2, 200}},
      {DeviceFamily::DOLLY, {11, 12, 25, 27}},        {DeviceFamily::JIB, {13, 25, 27}},
      {DeviceFamily::DORAZ_OVIR, {9, 23, 27}},        {DeviceFamily::TRIPOD, {6, 23, 25, 27}},
  };
  // A record of another family: an unknown byte must not even look at it.
  Unit other(DeviceFamily::TRIPOD);
  for (const auto& [family, types] : unknown) {
    const FamilyCodec& codec = FamilyCodec::for_family(family);
    // The libraries match the codec's family, so the record is the only thing that could be
    // foreign here.
    const ParseContext ctx{DeviceLibraries::of(statetest::model_of(family)), false};
    // A frame without even a type byte is reported as unrecognised and is not an error.
    EXPECT_EQ(codec.apply(statetest::Bytes{}, *other.state, ctx), UNRECOGNISED);
    for (int type : types) {
      EXPECT_EQ(codec.apply(reply(type, 40), *other.state, ctx), UNRECOGNISED) << family_value(family) << type;
    }
  }
  // One record is shared by every family in the loop, so a single check at the end is enough: a
  // write by any of the codecs would still be visible.
  EXPECT_TRUE(other.state->populated_fields().empty());
}

// The counterpart to the test above: once the type byte is known, a record or libraries of another
// family are refused with an exception instead of being passed over.
TEST(FamilyDecoders, AKnownReplyForAnotherFamilysRecordOrLibrariesIsRefused) {
  Unit head(DeviceFamily::HEAD_MODULE);
  Unit dolly(DeviceFamily::DOLLY);
  const FamilyCodec& head_codec = FamilyCodec::for_family(DeviceFamily::HEAD_MODULE);
  // Written out as try and catch because the message is compared too; ADD_FAILURE covers the path
  // on which nothing is thrown.
  try {
    // Type 1 with 16 bytes is a complete HEAD_VERSION reply, and the context is the head's own, so
    // only the record is wrong.
    head_codec.apply(reply(1, 16), *dolly.state, head.ctx);
    ADD_FAILURE() << "no refusal";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(),
                 "got DollyState, expected HeadModuleState: the codec and the device state are not from the same family");
  }
  // Now the record fits and the context is the foreign part.
  EXPECT_THROW(head_codec.apply(reply(1, 16), *head.state, dolly.ctx), SessionError);
  // Both refusals have to come before anything is written, in the codec's own record as well as in
  // the foreign one.
  EXPECT_TRUE(head.state->populated_fields().empty());
  EXPECT_TRUE(dolly.state->populated_fields().empty());
}

TEST(FamilyDecoders, OneSharedDecoderPerFamily) {
  for (DeviceFamily family : DEVICE_FAMILIES) {
    // Addresses are compared, not contents: two calls for one family must return the same object.
    EXPECT_EQ(&FamilyCodec::for_family(family), &FamilyCodec::for_family(family));
  }
  // A pointer cast yields null on the wrong type, so a family wired to another's codec shows up as
  // a failed check instead of an exception. The loop above follows DEVICE_FAMILIES by itself, but
  // a new family needs its own line here.
  EXPECT_NE(dynamic_cast<const HeadModuleCodec*>(&FamilyCodec::for_family(DeviceFamily::HEAD_MODULE)), nullptr);
  EXPECT_NE(dynamic_cast<const SlideModuleCodec*>(&FamilyCodec::for_family(DeviceFamily::SLIDE_MODULE)), nullptr);
  EXPECT_NE(dynamic_cast<const DollyCodec*>(&FamilyCodec::for_family(DeviceFamily::DOLLY)), nullptr);
  EXPECT_NE(dynamic_cast<const JibCodec*>(&FamilyCodec::for_family(DeviceFamily::JIB)), nullptr);
  EXPECT_NE(dynamic_cast<const DorazOvirCodec*>(&FamilyCodec::for_family(DeviceFamily::DORAZ_OVIR)), nullptr);
  EXPECT_NE(dynamic_cast<const TripodCodec*>(&FamilyCodec::for_family(DeviceFamily::TRIPOD)), nullptr);
}

TEST(ParseOutcome, EqualityAndTextForm) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ParseOutcome::stored("GENERAL_STATUS"), (ParseOutcome{"GENERAL_STATUS", true}));
  // Equality takes the applied flag into account, while text() leaves it out: both outcomes print
  // as SETTINGS.
  EXPECT_NE(ParseOutcome::stored("SETTINGS"), ParseOutcome::ignored("SETTINGS"));
  EXPECT_EQ(ParseOutcome::stored("SETTINGS").text(), "SETTINGS");
  EXPECT_EQ(ParseOutcome::ignored("SETTINGS").text(), "SETTINGS");
  EXPECT_EQ(UNRECOGNISED.text(), "unrecognised");
  EXPECT_FALSE(UNRECOGNISED.recognised());
  EXPECT_FALSE(UNRECOGNISED.applied);
  const ParseOutcome empty_name = ParseOutcome::ignored("");
  EXPECT_TRUE(empty_name.recognised());
  // The text can match that of UNRECOGNISED although recognised() is true, so code that needs to
  // tell the two apart should ask recognised().
  EXPECT_EQ(empty_name.text(), "unrecognised");
}

}  // namespace
}  // namespace daderuvid

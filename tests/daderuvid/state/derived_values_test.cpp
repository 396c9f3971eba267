// The values the decoders work out themselves, the family-independent replies,
// the sign fix of 32-bit readouts and the warning for unrecognised frames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daderuvid/logging.h"
#include "daderuvid/session/responses.h"
#include "state_fixture.h"

namespace daderuvid {
namespace {

using statetest::Bytes;
using statetest::reply;
using statetest::Unit;

// ---------------------------------------------------------------- head

TEST(HeadDecoder, GeneralStatusLengthDecidesTheDerivedValues) {
  struct Row {
    std::size_t length;  // before the sum
    bool gimbal;
    bool acceleration;
  };
  // The lengths sit on both sides of each threshold. The gimbal flags come from byte 118, so they
  // need 119 bytes; the acceleration ends at byte 125, so it needs 126. A length of 125 cuts the
  // last axis in half and must give no triple at all.
  const Row rows[] = {{118, false, false}, {119, true, false}, {120, true, false}, {125, true, false},
                      {126, true, true}};
  for (const Row& row : rows) {
    Unit unit(DeviceFamily::HEAD_MODULE);
    auto& head = unit.as<HeadModuleState>();
    // A complete earlier status, so that a shorter one must empty what it lacks.
    unit.apply(reply(2, 126, {{118, 0x60}, {121, 0x64}}));
    // At length 118, index 118 is already the first checksum byte, so that row sets nothing there.
    const Bytes frame = row.length > 118 ? reply(2, row.length, {{118, 0x20}}) : reply(2, row.length);
    EXPECT_EQ(unit.apply(frame), ParseOutcome::stored("GENERAL_STATUS"));
    EXPECT_TRUE(head.general_status.has_value()) << row.length;
    EXPECT_EQ(head.gimbal_connected.has_value(), row.gimbal) << row.length;
    EXPECT_EQ(head.gimbal_locked.has_value(), row.gimbal) << row.length;
    EXPECT_EQ(head.acceleration_ms2.has_value(), row.acceleration) << row.length;
  }
}

TEST(HeadDecoder, StatusWithByte118ButNotByte119KeepsTheRollFlags) {
  Unit unit(DeviceFamily::HEAD_MODULE);
  auto& head = unit.as<HeadModuleState>();
  // Byte 118 is the last one ahead of the sum here. Its bits 0x01 and 0x02 give the two roll
  // flags, while the battery level, whose byte 119 is absent, must read 0.0 instead of a checksum
  // byte.
  unit.apply(reply(2, 119, {{118, 0x03}}));
  const auto status = head.general_status.load();
  EXPECT_EQ(status->is_roll_connected, 1);
  EXPECT_EQ(status->roll_axis_is_vertical_mode_enabled, 1);
  EXPECT_EQ(status->battery_level_remote_turntable_zuda_rez, 0.0);

  // With byte 119 present the level is filled in, 255 reading as 100.0. Bit 0x02 is now clear, so
  // the vertical flag must follow the newer status.
  unit.apply(reply(2, 120, {{118, 0x01}, {119, 0xFF}}));
  EXPECT_EQ(head.general_status.load()->roll_axis_is_vertical_mode_enabled, 0);
  EXPECT_EQ(head.general_status.load()->battery_level_remote_turntable_zuda_rez, 100.0);
}

TEST(HeadDecoder, GimbalFlagsAreBits0x20And0x40OfByte118) {
  // 0x9F is the complement of 0x60: with the other six bits set, both flags must still be false.
  const std::pair<std::uint8_t, std::pair<bool, bool>> rows[] = {
      {0x60, {true, true}}, {0x20, {true, false}}, {0x40, {false, true}}, {0x9F, {false, false}}};
  for (const auto& [byte, flags] : rows) {
    Unit unit(DeviceFamily::HEAD_MODULE);
    auto& head = unit.as<HeadModuleState>();
    unit.apply(reply(2, 120, {{118, byte}}));
    EXPECT_EQ(*head.gimbal_connected.load(), flags.first) << int(byte);
    EXPECT_EQ(*head.gimbal_locked.load(), flags.second) << int(byte);
  }
}

TEST(HeadDecoder, AccelerometerTripleIncludingAnAllZeroReading) {
  Unit unit(DeviceFamily::HEAD_MODULE);
  auto& head = unit.as<HeadModuleState>();
  // Each axis is a signed big-endian 16-bit number of hundredths: FF 9C is -100 and gives -1.0, 00
  // 64 is 100 and gives 1.0, 03 E8 is 1000 and gives 10.0.
  unit.apply(reply(2, 126, {{120, 0xFF}, {121, 0x9C}, {122, 0x00}, {123, 0x64}, {124, 0x03}, {125, 0xE8}}));
  EXPECT_EQ(*head.acceleration_ms2.load(), (Triple{-1.0, 1.0, 10.0}));
  // For the head, six zero bytes are a real reading and are stored as such; the tripod treats the
  // same bytes as no reading.
  unit.apply(reply(2, 126));
  EXPECT_EQ(*head.acceleration_ms2.load(), (Triple{0.0, 0.0, 0.0}));
}

TEST(HeadDecoder, NumericReadoutGoesToTheLiveOrTheSlotField) {
  Unit unit(DeviceFamily::HEAD_MODULE);
  auto& head = unit.as<HeadModuleState>();
  // Byte 1 is the index, and 255 marks the live position. Bytes 2 to 5 hold the pan in
  // thousandths: 0x000003E8 is 1000, so 1.0 degree.
  unit.apply(reply(18, 30, {{1, 255}, {2, 0x00}, {3, 0x00}, {4, 0x03}, {5, 0xE8}}));
  const auto live = head.numeric_readout.load();
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->index, 255);
  EXPECT_EQ(live->value.pan_deg, 1.0);
  EXPECT_FALSE(head.slot_readout.has_value());

  unit.apply(reply(18, 30, {{1, 3}}));
  EXPECT_EQ(head.slot_readout.load()->index, 3);
  // Comparing the pointers shows that the slot reply did not replace the live record, not even
  // with an equal one.
  EXPECT_EQ(head.numeric_readout.load(), live);
}

TEST(HeadDecoder, FocusPercentageIsTheWideReadingOfBytes26To29) {
  // The four bytes form a signed 32-bit number of thousandths: 0x000186A0 is 100000, so 100.0;
  // 0xFFFFFC18 is -1000, so -1.0; 0x0000C350 is 50000, so 50.0.
  const std::pair<std::array<std::uint8_t, 4>, double> rows[] = {
      {{0x00, 0x01, 0x86, 0xA0}, 100.0}, {{0xFF, 0xFF, 0xFC, 0x18}, -1.0}, {{0x00, 0x00, 0xC3, 0x50}, 50.0}};
  for (const auto& [b, percent] : rows) {
    Unit unit(DeviceFamily::HEAD_MODULE);
    // Index 255 files the reply under numeric_readout, which the next line dereferences; another
    // index would leave that field empty on a fresh unit.
    unit.apply(reply(18, 30, {{1, 255}, {26, b[0]}, {27, b[1]}, {28, b[2]}, {29, b[3]}}));
    EXPECT_EQ(unit.as<HeadModuleState>().numeric_readout.load()->value.focus_percent, percent);
  }
  // Never read from the checksum: a frame that ends early keeps the parser's value.
  const std::vector<std::int64_t> v = {18, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0,  0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // The two 0xFF cells are the sum and sit at 28 and 29, where the lower half of the percentage
  // would be. Reading them would give 65.535, so the second argument, 2.5, must come back
  // unchanged.
  EXPECT_EQ(detail::focus_percent(v, 2.5), 2.5);
}

TEST(HeadDecoder, RemoteVersionRepliesAreCounted) {
  Unit unit(DeviceFamily::HEAD_MODULE);
  auto& head = unit.as<HeadModuleState>();
  unit.apply(reply(21, 87, {{1, 1}}));
  unit.apply(reply(21, 87, {{1, 2}}));
  unit.apply(reply(22, 87));
  // Type 21 raises the counter on each reply, even though only the latest content is kept. The
  // type 22 reply, whose byte 1 is zero, must neither count nor overwrite the ready flag of 2.
  EXPECT_EQ(head.remote_version_updates.load(), 2);
  EXPECT_EQ(head.remote_version.load()->ready_flag, 2);
}

TEST(HeadDecoder, SettingsNeedByte32OnlyWithLiveMode) {
  Unit without(DeviceFamily::HEAD_MODULE, false);
  EXPECT_EQ(without.apply(reply(13, 30)), ParseOutcome::stored("SETTINGS"));
  Unit with(DeviceFamily::HEAD_MODULE, true);
  // Thirty bytes were enough for the unit without live mode, but here byte 32 is required. The
  // failure must come before anything is stored, so the settings stay empty until the 33-byte
  // reply.
  EXPECT_ANY_THROW(with.apply(reply(13, 30)));
  EXPECT_FALSE(with.as<HeadModuleState>().settings.has_value());
  with.apply(reply(13, 33, {{32, 1}}));
  EXPECT_EQ(with.as<HeadModuleState>().settings.load()->live_mode_enabled, 1);
}

// A shot list frame reporting `count` shots, every flag set.
Bytes shot_list(std::int64_t type, std::int64_t count) {
  // Three header bytes carry the type and the 16-bit count, then one bit per shot covers shots 0
  // to count inclusive. A count of 174 needs 174 / 8 + 1 = 22 flag bytes, so 25 in all.
  const std::size_t length = 3 + static_cast<std::size_t>(count / 8) + 1;
  Bytes data(length, 0xFF);
  data[0] = static_cast<std::uint8_t>(type);
  data[1] = static_cast<std::uint8_t>((count >> 8) & 0xFF);
  data[2] = static_cast<std::uint8_t>(count & 0xFF);
  // The fixture's frame supplies the right size, two checksum bytes included. Its content is then
  // overwritten, so its own sum no longer fits and must be worked out again.
  Bytes frame = reply(type, length);
  std::copy(data.begin(), data.end(), frame.begin());
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += frame[i];
  // The sum goes in high byte first. Even the longest list used here, 178 bytes, stays below
  // 65536, so two bytes hold it.
  frame[length] = static_cast<std::uint8_t>(sum >> 8);
  frame[length + 1] = static_cast<std::uint8_t>(sum);
  return frame;
}

TEST(ShotLists, LongListsFitAndUnreportedShotsStayZero) {
  const DeviceFamily families[] = {DeviceFamily::HEAD_MODULE, DeviceFamily::SLIDE_MODULE, DeviceFamily::DOLLY};
  // Paired with families by position: the shot list is type 20 for the head, 10 for the slide and
  // 8 for the dolly.
  const std::int64_t types[] = {20, 10, 8};
  for (std::size_t f = 0; f < 3; ++f) {
    // With 174 the last flag byte also has a set bit for shot 175, which must be dropped because
    // it lies beyond the count. With 175 the last byte is used up exactly. The larger counts
    // exercise lists of well over a hundred flag bytes.
    for (std::int64_t count : {std::int64_t{174}, std::int64_t{175}, std::int64_t{1000}, std::int64_t{1399}}) {
      Unit unit(families[f]);
      EXPECT_EQ(unit.apply(shot_list(types[f], count)).applied, true) << count;
      std::shared_ptr<const IntList> list;
      // The three state classes each have their own list field, so the cast that succeeds picks
      // the one to read. If none did, the null check below would stop the test.
      if (auto* h = dynamic_cast<HeadModuleState*>(unit.state.get())) list = h->stopmotion_shot_list.load();
      if (auto* s = dynamic_cast<SlideModuleState*>(unit.state.get())) list = s->stopmotion_shot_list.load();
      if (auto* d = dynamic_cast<DollyState*>(unit.state.get())) list = d->stopmotion_shot_list.load();
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->size(), SHOT_LIST_SIZE);
      EXPECT_EQ((*list)[static_cast<std::size_t>(count)], 1) << count;
      // The element after shot 1399 is left alone, since it may lie past the end of the list.
      if (count < 1399) {
        EXPECT_EQ((*list)[static_cast<std::size_t>(count + 1)], 0) << count;
      }
    }
  }
}

// ---------------------------------------------------------------- slide, jib, dolly

TEST(SlideDecoder, ReadoutsAreRoundedAndFiledByIndex) {
  Unit unit(DeviceFamily::SLIDE_MODULE);
  auto& slide = unit.as<SlideModuleState>();
  // 0xFFFFFC18 is -1000 as a signed number, so the readout becomes -1.0. Index 255 files it as the
  // live readout.
  unit.apply(reply(9, 6, {{1, 255}, {2, 0xFF}, {3, 0xFF}, {4, 0xFC}, {5, 0x18}}));
  EXPECT_EQ(*slide.numeric_readout.load(), (NumericReadout<double>{255, -1.0}));
  EXPECT_FALSE(slide.slot_readout.has_value());
  // Slot 0 is an ordinary slot, not a sign of a missing index. 0x000007D1 is 2001 and must come
  // out as exactly 2.001, which is where the rounding matters.
  unit.apply(reply(9, 6, {{1, 0}, {4, 0x07}, {5, 0xD1}}));
  EXPECT_EQ(*slide.slot_readout.load(), (NumericReadout<double>{0, 2.001}));
  EXPECT_EQ(slide.numeric_readout.load()->index, 255);
}

TEST(SlideAndJibDecoders, AccelerationNeedsThe33ByteStatus) {
  for (DeviceFamily family : {DeviceFamily::SLIDE_MODULE, DeviceFamily::JIB}) {
    Unit unit(family);
    // The frame is 33 bytes long once its two checksum bytes are added. The acceleration takes
    // bytes 25 to 30, so a status one byte shorter must clear the value stored here.
    unit.apply(reply(2, 31, {{25, 0x00}, {26, 0x64}}));
    // Asking for field names lets one loop serve both families, whose state classes differ.
    const auto names = unit.state->populated_fields();
    EXPECT_EQ(std::count(names.begin(), names.end(), "acceleration_ms2"), 1) << family_value(family);
    unit.apply(reply(2, 30));
    const auto after = unit.state->populated_fields();
    EXPECT_EQ(std::count(after.begin(), after.end(), "acceleration_ms2"), 0) << family_value(family);
  }
}

TEST(JibDecoder, ReadoutsAreFoldedAfterTheDirectionRule) {
  // Until a status says otherwise the jib negates slide and tilt: raw FF FF FC 18
  // (4294966.296) arrives negated and folds to +1.0; raw 1000 arrives as -1.0.
  Unit unit(DeviceFamily::JIB);
  auto& jib = unit.as<JibState>();
  // The middle value, in bytes 6 to 9, is not subject to the negation: the same raw FF FF FC 18
  // that gives slide +1.0 gives -1.0 there.
  unit.apply(reply(9, 14, {{1, 255}, {2, 0xFF}, {3, 0xFF}, {4, 0xFC}, {5, 0x18}, {6, 0xFF}, {7, 0xFF}, {8, 0xFC},
                           {9, 0x18}, {12, 0x03}, {13, 0xE8}}));
  EXPECT_EQ(*jib.numeric_readout.load(), (JibNumericReadout{255, 1.0, -1.0, -1.0}));

  // A status with a negative set-up angle estimate turns the rule off.
  unit.apply(reply(2, 25, {{19, 0xFF}, {20, 0x9C}}));
  // The status just applied put -100 in bytes 19 and 20. The same raw slide and tilt values now
  // keep their own signs, -1.0 and 1.0, so the outcome of a readout depends on the status that
  // came before it.
  unit.apply(reply(9, 14, {{1, 4}, {2, 0xFF}, {3, 0xFF}, {4, 0xFC}, {5, 0x18}, {12, 0x03}, {13, 0xE8}}));
  EXPECT_EQ(*jib.slot_readout.load(), (JibNumericReadout{4, -1.0, 0.0, 1.0}));
  EXPECT_EQ(jib.numeric_readout.load()->index, 255);
}

TEST(JibDecoder, OnlyRemoteVersionRepliesAreCounted) {
  Unit unit(DeviceFamily::JIB);
  auto& jib = unit.as<JibState>();
  unit.apply(reply(11, 19));
  unit.apply(reply(11, 19, {{1, 1}}));
  unit.apply(reply(10, 19, {{1, 7}}));
  // Type 11 is counted and type 10 is not. Each has its own record, so the later ready flag of 7
  // must not reach remote_version.
  EXPECT_EQ(jib.remote_version_updates.load(), 2);
  EXPECT_EQ(jib.remote_version.load()->ready_flag, 1);
  EXPECT_EQ(jib.remote_controller_version.load()->ready_flag, 7);
}

TEST(DollyDecoder, FloorPlaceAccelerationAndUnroundedSignedReadouts) {
  Unit unit(DeviceFamily::DOLLY);
  auto& dolly = unit.as<DollyState>();
  // Acceleration takes bytes 18 to 23 in hundredths. The floor place follows with two 16-bit
  // values in tenths, -100 and 500 giving -10.0 and 50.0, and one 32-bit value in thousandths,
  // 0x00015F90 or 90000 giving 90.0.
  unit.apply(reply(2, 32, {{18, 0x00}, {19, 0x64}, {24, 0xFF}, {25, 0x9C}, {26, 0x01}, {27, 0xF4}, {28, 0x00},
                           {29, 0x01}, {30, 0x5F}, {31, 0x90}}));
  EXPECT_EQ(*dolly.floor_place.load(), (Triple{-10.0, 50.0, 90.0}));
  EXPECT_EQ(*dolly.acceleration_ms2.load(), (Triple{1.0, 0.0, 0.0}));
  // One byte less cuts the floor place but leaves the acceleration whole; at 23 bytes the
  // acceleration loses its last byte too.
  unit.apply(reply(2, 31));
  EXPECT_FALSE(dolly.floor_place.has_value());
  EXPECT_TRUE(dolly.acceleration_ms2.has_value());
  unit.apply(reply(2, 23));
  EXPECT_FALSE(dolly.acceleration_ms2.has_value());

  // The dolly files a readout with index 3 in numeric_readout as well, where the head, slide and
  // jib would use the slot field.
  unit.apply(reply(6, 6, {{1, 3}, {2, 0xFF}, {3, 0xFF}, {4, 0xFC}, {5, 0x17}}));
  EXPECT_EQ(dolly.numeric_readout.load()->index, 3);
  // The value is about -1.001, but it is not rounded, so the expectation goes through signed_cm to
  // get the same floating-point remainder.
  EXPECT_EQ(dolly.numeric_readout.load()->value, signed_cm(4294966.295));
}

// ---------------------------------------------------------------- tripod, focus motor

TEST(TripodDecoder, AnAllZeroReadingIsNoReading) {
  Unit unit(DeviceFamily::TRIPOD);
  auto& tripod = unit.as<TripodState>();
  unit.apply(reply(2, 11, {{5, 0x00}, {6, 0x64}, {7, 0xFF}, {8, 0x9C}}));
  EXPECT_EQ(*tripod.acceleration_ms2.load(), (Triple{1.0, -1.0, 0.0}));
  // The frame is long enough, yet zero on all three axes clears the earlier triple.
  unit.apply(reply(2, 11));
  EXPECT_FALSE(tripod.acceleration_ms2.has_value());
  // A non-zero reading comes first, so that the emptiness afterwards must come from the 10-byte
  // frame, which lacks the last acceleration byte, and not from the zero rule.
  unit.apply(reply(2, 11, {{5, 1}}));
  unit.apply(reply(2, 10));
  EXPECT_FALSE(tripod.acceleration_ms2.has_value());
  EXPECT_TRUE(tripod.general_status.has_value());
  EXPECT_ANY_THROW(unit.apply(reply(2, 11, {{1, 4}})));  // no such tripod state
}

TEST(FocusDecoder, EveryReadoutIsTheCurrentOneAndUnsigned) {
  Unit unit(DeviceFamily::DORAZ_OVIR);
  auto& focus = unit.as<DorazOvirState>();
  // Position and percentage are 32-bit thousandths in bytes 2 to 5 and 6 to 9: 0x2710 is 10000, so
  // 10.0, and 0xC350 is 50000, so 50.0.
  unit.apply(reply(5, 10, {{1, 255}, {4, 0x27}, {5, 0x10}, {8, 0xC3}, {9, 0x50}}));
  EXPECT_EQ(*focus.numeric_readout.load(), (FocusNumericReadout{255, 10.0, 50.0}));
  // Index 3 replaces the readout stored under 255, and four 0xFF bytes stay a large positive
  // number instead of becoming -0.001.
  unit.apply(reply(5, 10, {{1, 3}, {6, 0xFF}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}}));
  EXPECT_EQ(*focus.numeric_readout.load(), (FocusNumericReadout{3, 0.0, 4294967.295}));
  // Six 32-bit ids follow the type byte, 1 + 6 * 4 = 25 bytes. Byte 4 is the low byte of the first
  // id and byte 24 that of the last.
  unit.apply(reply(6, 25, {{4, 1}, {24, 6}}));
  EXPECT_EQ(*focus.keypose_unique_id.load(), (IntList{1, 0, 0, 0, 0, 6}));
}

// ---------------------------------------------------------------- shared steps

TEST(SharedSteps, AccelerationNeedsItsSixBytesAheadOfTheChecksum) {
  // The second argument is where the triple starts. Six bytes of data and two of checksum must
  // follow it, so seven cells are one too few.
  const std::vector<std::int64_t> seven(5 + 7, 0);
  const std::vector<std::int64_t> eight(5 + 8, 0);
  EXPECT_FALSE(detail::acceleration(seven, 5).has_value());
  EXPECT_TRUE(detail::acceleration(eight, 5).has_value());
  const std::vector<std::int64_t> v = {0, 0x00, 0x64, 0xFF, 0x9C, 0x03, 0xD4, 0, 0};
  EXPECT_EQ(*detail::acceleration(v, 1), (Triple{1.0, -1.0, 9.8}));
  EXPECT_EQ(detail::type_byte(Bytes{}), -1);
  // The parsers get the frame without its last two bytes; here 0 and 10 are the sum of 7, 1 and 2.
  EXPECT_EQ(detail::parser_cells(Bytes{7, 1, 2, 0, 10}), (std::vector<std::int64_t>{7, 1, 2}));
}

TEST(SharedSteps, SignedCentimetres) {
  // Values beyond the signed 32-bit range in thousandths are shifted by 2^32 / 1000 = 4294967.296.
  // The first two rows straddle the upper edge; the negative rows are needed because the jib may
  // negate a value before it is folded.
  const std::pair<double, double> rows[] = {{2147483.647, 2147483.647},
                                            {2147483.648, 2147483.648 - 4294967.296},
                                            {4294966.296, -1.0},
                                            {-2147483.648, -2147483.648 + 4294967.296},
                                            {-4294966.296, 1.0},
                                            {0.0, 0.0}};
  for (const auto& [in, out] : rows) EXPECT_EQ(signed_cm(in), out) << in;
}

// ---------------------------------------------------------------- I/O-control channel

TEST(DoreCodec, IoControlChannelTable) {
  Unit unit(DeviceFamily::DOLLY);
  // Bytes 1 and 2 form the group id, high byte first, and the members start at byte 3. The last
  // two bytes are the firmware version, here 2 and 3.
  const Bytes status = reply(0, 12, {{1, 0x12}, {2, 0x34}, {3, 15}, {4, 255}, {5, 1}, {6, 255}, {7, 4}, {8, 6},
                                     {9, 1}, {10, 2}, {11, 3}});
  EXPECT_EQ(DoreCodec::apply(status, *unit.state), ParseOutcome::stored("IOCTL_STATUS"));
  const auto ioctl = unit.state->ioctl_status.load();
  EXPECT_EQ(ioctl->group_id, 0x1234);
  EXPECT_EQ(ioctl->group_member_dev[0], DdvDevice::DORAZ_OVIR_PRO);
  EXPECT_EQ(ioctl->wifi_state, EspWifiState::GOT_IP);
  EXPECT_TRUE(ioctl->auto_connect_enabled);
  EXPECT_EQ(ioctl->esp32_firmware_version_major, 2);
  EXPECT_EQ(ioctl->esp32_firmware_version_minor, 3);

  // A known type that is not stored is reported by name as ignored, which is a different outcome
  // from an unknown type or an empty frame.
  EXPECT_EQ(DoreCodec::apply(reply(1, 12), *unit.state), ParseOutcome::ignored("WIFI_INFO_READOUT"));
  EXPECT_EQ(DoreCodec::apply(reply(26, 12), *unit.state), ParseOutcome::ignored("NUMERIC_LIMIT_READOUT"));
  EXPECT_EQ(DoreCodec::apply(reply(7, 12), *unit.state), UNRECOGNISED);
  EXPECT_EQ(DoreCodec::apply(Bytes{}, *unit.state), UNRECOGNISED);
  // The same pointer proves that none of the four calls above touched the stored status.
  EXPECT_EQ(unit.state->ioctl_status.load(), ioctl);

  // A short status, or a member byte that names no unit type, keeps the earlier one.
  EXPECT_ANY_THROW(DoreCodec::apply(reply(0, 11), *unit.state));
  EXPECT_ANY_THROW(DoreCodec::apply(reply(0, 12, {{3, 99}}), *unit.state));
  EXPECT_EQ(unit.state->ioctl_status.load(), ioctl);

  EXPECT_EQ(DoreCodec::apply(reply(25, 3, {{1, 3}, {2, 4}}), *unit.state),
            ParseOutcome::stored("CANBUS_INFO_READOUT"));
  EXPECT_EQ(unit.state->canbus_info.load()->canbus_pair_state, LibDaderuvidDoreCanbusPairState::CONNECTED);
  EXPECT_EQ(unit.state->canbus_info.load()->canbus_pair_error, LibDaderuvidDoreCanbusPairError::CANT_APPEND_DEVICE);
  // The pair state and error take bytes 1 and 2, so a two-byte reply is too short. It must throw
  // before it replaces the earlier record.
  EXPECT_ANY_THROW(DoreCodec::apply(reply(25, 2), *unit.state));
  EXPECT_EQ(unit.state->canbus_info.load()->canbus_pair_state, LibDaderuvidDoreCanbusPairState::CONNECTED);
}

// ---------------------------------------------------------------- log line

class LogCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is shared by the whole program and captures this fixture, so it may only stay in
    // place while the fixture lives.
    DaderuvidLog::set_sink([this](DaderuvidLogLevel level, const std::string& line) {
      lines_.push_back({level, line});
    });
  }
  // Without the reset, later log calls would write through a pointer to a destroyed fixture.
  void TearDown() override { DaderuvidLog::reset(); }
  std::vector<std::pair<DaderuvidLogLevel, std::string>> lines_;
};

TEST_F(LogCapture, UnrecognisedFrameWarning) {
  // The reported size covers the whole frame with its checksum: 5 bytes here, and 10 + 2 = 12 for
  // the next one.
  log_unrecognised(Bytes{7, 0, 0, 0, 7}, "ioCtrl", DeviceFamily::DOLLY);
  log_unrecognised(reply(99, 10), "data", DeviceFamily::HEAD_MODULE);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].first, DaderuvidLogLevel::WARNING);
  EXPECT_EQ(lines_[0].second, "dolly device: unrecognised ioCtrl frame: type=7, 5 bytes; ignored rather than guessed");
  EXPECT_EQ(lines_[1].second,
            "headModule device: unrecognised data frame: type=99, 12 bytes; ignored rather than guessed");
}

TEST(UnrecognisedFrameWarning, NothingIsWrittenWithoutASink) {
  // An earlier test may have left a sink, so it is removed first. The empty frame also checks that
  // the warning copes with a missing type byte.
  DaderuvidLog::reset();
  EXPECT_NO_THROW(log_unrecognised(Bytes{}, "data", DeviceFamily::JIB));
}

}  // namespace
}  // namespace daderuvid

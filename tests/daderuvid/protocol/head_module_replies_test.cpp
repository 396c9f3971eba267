// The head's reply parsers other than the general status: composed replies for
// every row of their byte maps, and the fields a cut reply leaves behind.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_cells;
using H = LibHeadModule;

// The first n cells of a reply.
Cells cut(const Cells& reply, std::size_t n) { return Cells(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n)); }

// The message of the RangeError that f raises.
template <class F>
std::string range_error_of(F f) {
  // Without a throw the placeholder text comes back, so a comparison with the expected message
  // fails and prints it. An exception of another type is not caught here and passes through to
  // gtest, which reports the test as failed.
  try {
    f();
  } catch (const RangeError& e) {
    return e.what();
  }
  return "(no range error)";
}

// Byte 1 is split into nibbles: 21 gives 1 from the low half and 2 from the high half. The record
// does not follow byte order: the three signed 32-bit big-endian ids of bytes 4-15 come first, and
// byte 3 comes before byte 2 at its end.
TEST(HeadModuleReplies, HeadVersion) {
  const Cells reply = hex_cells("01 21 01 05 00 00 00 01 00 00 00 02 00 00 00 03 00 2F");
  LibHeadModuleMk2HeadVersionData v;
  EXPECT_EQ(H::head_version_parse(reply, v), 0);
  EXPECT_EQ(v, (LibHeadModuleMk2HeadVersionData{1, 2, 3, 1, 2, 5, 1}));

  // Sixteen cells still parse, so byte 15 is the last one needed. F0 shows which nibble goes
  // where, 85 that a version byte stays unsigned at 133, and FF FF FF FE, read as -2, that the ids
  // are signed.
  LibHeadModuleMk2HeadVersionData high;
  H::head_version_parse(hex_cells("01 F0 85 03 FF FF FF FE 80 00 00 00 7F FF FF FF"), high);
  EXPECT_EQ(high, (LibHeadModuleMk2HeadVersionData{-2, -2147483648LL, 2147483647, 0, 15, 3, 133}));

  // One cell short: byte 15 ends the third id, so that id keeps its default 0, while the other two
  // ids and the version values are already stored.
  LibHeadModuleMk2HeadVersionData partial;
  EXPECT_EQ(range_error_of([&] { H::head_version_parse(cut(reply, 15), partial); }),
            "index 15 out of range for length 15");
  EXPECT_EQ(partial, (LibHeadModuleMk2HeadVersionData{1, 2, 0, 1, 2, 5, 1}));
}

// Two header cells and five blocks of 17 make 2 + 5 * 17 = 87. In a block the type is at offset 0,
// hardware at 1-2, firmware at 3-4 and the ids at 5-8, 9-12 and 13-16. The expected hardware
// version 3.4 is the two nibbles of 34; the 12 before it shows in neither number.
TEST(HeadModuleReplies, RemoteVersion) {
  // Device k: type 0x10 + k, hardware 12 34, firmware 02 07, ids k*3+1 .. k*3+3.
  Cells reply{21, 0};
  for (std::int64_t k = 0; k < 5; ++k) {
    const Cells block = hex_cells("00 12 34 02 07 00 00 00 00 00 00 00 00 00 00 00 00");
    reply.insert(reply.end(), block.begin(), block.end());
    // The first cell of device k's block; k = 4 gives 2 + 68 = 70, which puts its low id at 75-78.
    // The ids are small, so filling the last byte of each word is enough, and since no two are
    // equal a wrong stride or a swapped word shows up.
    const std::size_t b = 2 + 17 * static_cast<std::size_t>(k);
    reply[b] = 0x10 + k;
    reply[b + 8] = k * 3 + 1;
    reply[b + 12] = k * 3 + 2;
    reply[b + 16] = k * 3 + 3;
  }
  reply[75] = 0xFF;  // device 4's low id word becomes negative
  ASSERT_EQ(reply.size(), 87u);
  LibHeadModuleMk2RemoteVersion v;
  EXPECT_EQ(H::remote_version_parse(reply, v), 0);
  EXPECT_EQ(v.ready_flag, 0);  // not consulted: every block is decoded
  EXPECT_EQ(v.remote_device0_type, 0x10);
  EXPECT_EQ(v.remote_device0_hw_ver_major, 3);
  EXPECT_EQ(v.remote_device0_hw_ver_minor, 4);
  EXPECT_EQ(v.remote_device0_fw_ver_major, 2);
  EXPECT_EQ(v.remote_device0_fw_ver_minor, 7);
  EXPECT_EQ(v.remote_device0_unique_id_low, 1);
  EXPECT_EQ(v.remote_device0_unique_id_mid, 2);
  EXPECT_EQ(v.remote_device0_unique_id_high, 3);
  EXPECT_EQ(v.remote_device2_type, 0x12);
  EXPECT_EQ(v.remote_device2_unique_id_high, 9);
  EXPECT_EQ(v.remote_device3_fw_ver_major, 2);
  EXPECT_EQ(v.remote_device4_type, 0x14);
  EXPECT_EQ(v.remote_device4_unique_id_low, -16777203);  // FF 00 00 0D
  EXPECT_EQ(v.remote_device4_unique_id_mid, 14);
  EXPECT_EQ(v.remote_device4_unique_id_high, 15);

  // Byte 86 is the last byte of device 4's high id. The mid id before it is already 14, while the
  // high id keeps its default.
  LibHeadModuleMk2RemoteVersion partial;
  EXPECT_EQ(range_error_of([&] { H::remote_version_parse(cut(reply, 86), partial); }),
            "index 86 out of range for length 86");
  EXPECT_EQ(partial.remote_device4_unique_id_mid, 14);
  EXPECT_EQ(partial.remote_device4_unique_id_high, 0);
}

// The record holds the pair from bytes 3-4 before the pair from bytes 1-2, which is why 01 02 03
// 04 is expected as 3, 4, 1, 2.
TEST(HeadModuleReplies, RemoteFirmwareVersionsAndType) {
  LibHeadModuleMk2RemoteFirmwareVersions v;
  EXPECT_EQ(H::slave_firmware_version_parse(hex_cells("10 01 02 03 04"), v), 0);
  EXPECT_EQ(v, (LibHeadModuleMk2RemoteFirmwareVersions{3, 4, 1, 2}));
  // Byte 3 is read first: a four-cell reply writes the remote head's major only.
  LibHeadModuleMk2RemoteFirmwareVersions partial;
  EXPECT_THROW(H::slave_firmware_version_parse(hex_cells("10 01 02 03"), partial), RangeError);
  EXPECT_EQ(partial, (LibHeadModuleMk2RemoteFirmwareVersions{3, 0, 0, 0}));

  // 87 is 135, a known type code. C8 is not known and decodes to NONE just as 00 does, without an
  // error; a missing byte 1 does raise one.
  EXPECT_EQ(H::remote_device_type_parse(hex_cells("11 87")), LibHeadModuleMk2RemoteDeviceType::VEV_ADA);
  EXPECT_EQ(H::remote_device_type_parse(hex_cells("11 00")), LibHeadModuleMk2RemoteDeviceType::NONE);
  EXPECT_EQ(H::remote_device_type_parse(hex_cells("11 C8")), LibHeadModuleMk2RemoteDeviceType::NONE);
  EXPECT_THROW(H::remote_device_type_parse(hex_cells("11")), RangeError);
}

// Three parsers share one layout: an unsigned index in byte 1 and a signed 32-bit id in bytes 2-5.
// FF therefore gives index 255 but FF FF FF FF gives id -1, and B2 D0 5E 00 is 3000000000 -
// 4294967296 = -1294967296.
TEST(HeadModuleReplies, UniqueIds) {
  struct Case {
    const char* reply;
    std::int64_t index;
    std::int64_t unique_id;
  };
  const Case cases[] = {
      {"05 03 00 00 30 39", 3, 12345},
      {"05 FF FF FF FF FF", 255, -1},
      {"05 00 B2 D0 5E 00", 0, -1294967296},
  };
  for (const Case& c : cases) {
    const Cells reply = hex_cells(c.reply);
    LibHeadModuleMk2KeyposeUniqueID k;
    LibHeadModuleMk2TargetUniqueID t;
    LibHeadModuleMk2RemotePosUniqueID r;
    EXPECT_EQ(H::keypose_unique_id_parse(reply, k), 0);
    EXPECT_EQ(H::target_unique_id_parse(reply, t), 0);
    EXPECT_EQ(H::remote_unique_id_parse(reply, r), 0);
    EXPECT_EQ(k, (LibHeadModuleMk2KeyposeUniqueID{c.index, c.unique_id})) << c.reply;
    EXPECT_EQ(t, (LibHeadModuleMk2TargetUniqueID{c.index, c.unique_id})) << c.reply;
    EXPECT_EQ(r, (LibHeadModuleMk2RemotePosUniqueID{c.index, c.unique_id})) << c.reply;
  }
  // Five cells: the index is set, the id stays.
  const Cells short_reply = hex_cells("05 03 00 00 30");
  // Starting from 9 instead of the default separates a field left alone from one overwritten with
  // 0.
  LibHeadModuleMk2KeyposeUniqueID k{9, 9};
  LibHeadModuleMk2TargetUniqueID t{9, 9};
  LibHeadModuleMk2RemotePosUniqueID r{9, 9};
  EXPECT_EQ(range_error_of([&] { H::keypose_unique_id_parse(short_reply, k); }), "index 5 out of range for length 5");
  EXPECT_THROW(H::target_unique_id_parse(short_reply, t), RangeError);
  EXPECT_THROW(H::remote_unique_id_parse(short_reply, r), RangeError);
  EXPECT_EQ(k, (LibHeadModuleMk2KeyposeUniqueID{3, 9}));
  EXPECT_EQ(t, (LibHeadModuleMk2TargetUniqueID{3, 9}));
  EXPECT_EQ(r, (LibHeadModuleMk2RemotePosUniqueID{3, 9}));
}

TEST(HeadModuleReplies, SingleValueReplies) {
  using Parser = std::int64_t (*)(std::span<const std::int64_t>, std::span<double>);
  const Parser parsers[] = {H::keypose_move_duration_parse, H::target_transition_duration_parse,
                            H::remote_position_move_duration_parse, H::timelapse_fps_parse};
  struct Case {
    const char* reply;
    double value;
  };
  const Case cases[] = {
      {"04 FF FF FC 18", -1.0},      {"04 00 00 09 C4", 2.5},          {"04 7F FF FF FF", 2147483.647},
      {"04 80 00 00 00", -2147483.648}, {"04 00 00 00 00", 0.0},       {"04 FF FF FF FF", -0.001},
      {"04 00 00 75 30", 30.0},      {"04 00 00 75 12", 29.97},
  };
  for (Parser parse : parsers) {
    for (const Case& c : cases) {
      // The parser writes into existing storage and cannot grow the list, so the caller must
      // supply at least one element.
      std::vector<double> out{0.0};
      EXPECT_EQ(parse(hex_cells(c.reply), out), 0);
      EXPECT_EQ(out, std::vector<double>{c.value}) << c.reply;
    }
    // A short reply fails before the list is touched; an empty list fails too.
    std::vector<double> out{7.0};
    EXPECT_THROW(parse(hex_cells("04 00 00 09"), out), RangeError);
    EXPECT_EQ(out[0], 7.0);
    std::vector<double> empty;
    EXPECT_THROW(parse(hex_cells("04 00 00 09 C4"), empty), RangeError);
  }
}

// Bytes 1-4 and 5-8 are signed thousandths, so 27 10 is 10000 and gives 10.0; byte 9 is kept whole
// and unsigned, so FF gives 255. The second reply stops after byte 9 and still parses.
TEST(HeadModuleReplies, RecordStatus) {
  LibHeadModuleMk2RecordStatus s;
  EXPECT_EQ(H::record_status_parse(hex_cells("08 00 00 75 30 00 00 27 10 01 01 35"), s), 0);
  EXPECT_EQ(s, (LibHeadModuleMk2RecordStatus{30.0, 10.0, 1}));
  H::record_status_parse(hex_cells("08 FF FF FF FF FF FF FF FF FF"), s);
  EXPECT_EQ(s, (LibHeadModuleMk2RecordStatus{-0.001, -0.001, 255}));
  // Eight cells break off inside the second number, nine just before byte 9. The same record
  // serves both calls, so its second state shows one more field filled in.
  LibHeadModuleMk2RecordStatus partial;
  EXPECT_THROW(H::record_status_parse(hex_cells("08 00 00 75 30 00 00 27"), partial), RangeError);
  EXPECT_EQ(partial, (LibHeadModuleMk2RecordStatus{30.0, 0.0, 0}));
  EXPECT_THROW(H::record_status_parse(hex_cells("08 00 00 75 30 00 00 27 10"), partial), RangeError);
  EXPECT_EQ(partial, (LibHeadModuleMk2RecordStatus{30.0, 10.0, 0}));
}

// Byte 1 goes to the caller's index list and seven signed 32-bit thousandths follow from byte 2.
// For example FF FF C3 74 is -15500 and gives -15.5, and 00 01 E2 40 is 123456 and gives 123.456.
TEST(HeadModuleReplies, NumericReadout) {
  const LibHeadModule head;
  const Cells reply = hex_cells(
      "12 FF 00 01 5F 90 FF FF C3 74 00 01 E2 40 00 00 61 A8 FF FF FC 18 00 00 2E E0 00 00 C3 50 0C 95");
  Cells index{0, 42};
  LibHeadModuleMk2DigitalReadout r;
  EXPECT_EQ(head.numeric_control_parse(reply, index, r), 0);
  EXPECT_EQ(index, (Cells{255, 42}));  // only element 0 is written
  EXPECT_EQ(r, (LibHeadModuleMk2DigitalReadout{90.0, -15.5, 123.456, 25.0, -1.0, 12.0, 50.0}));

  // The last of the seven values starts at 2 + 4 * 6 = 26. 00 01 86 A0 is 100000, so focus_percent
  // becomes 100.0 by the same division by 1000.
  Cells percent = reply;
  percent[26] = 0x00;
  percent[27] = 0x01;
  percent[28] = 0x86;
  percent[29] = 0xA0;
  head.numeric_control_parse(percent, index, r);
  EXPECT_EQ(r.focus_percent, 100.0);

  LibHeadModuleMk2DigitalReadout partial;
  EXPECT_EQ(range_error_of([&] { head.numeric_control_parse(cut(reply, 29), index, partial); }),
            "index 29 out of range for length 29");
  EXPECT_EQ(partial, (LibHeadModuleMk2DigitalReadout{90.0, -15.5, 123.456, 25.0, -1.0, 12.0, 0.0}));
  // The reply is complete here; the error comes from the index list, which has no element 0 to
  // write to.
  Cells no_index;
  EXPECT_THROW(head.numeric_control_parse(reply, no_index, partial), RangeError);
}

// A settings reply with the laser offsets x and z in bytes 10-13.
Cells settings_reply(std::int64_t x, std::int64_t z, std::size_t size = 35) {
  // Shifting and masking stores negative offsets in two's complement, so -5 becomes FF FB. The
  // default of 35 cells also reaches byte 32, which is read in live mode.
  Cells reply(size, 0);
  reply[0] = 13;
  reply[10] = (x >> 8) & 0xFF;
  reply[11] = x & 0xFF;
  reply[12] = (z >> 8) & 0xFF;
  reply[13] = z & 0xFF;
  return reply;
}

// The last two arguments select the pro laser tables and the reading of byte 32. The 16-bit
// offsets in bytes 18-25 are signed tenths: FF FF is -0.1, 00 0F is 1.5 and 80 00 is -3276.8.
// Bytes 27-31 hold AA, a value that turns up in none of the checked fields.
TEST(HeadModuleReplies, Settings) {
  const Cells reply = hex_cells(
      "0D 01 FF 9C 00 00 01 00 00 FA 20 6C 23 28 FF FF FF FF FF FF 00 0F 00 64 80 00 01 AA AA AA AA AA 01 00 00");
  LibHeadModuleMk2Settings s;
  EXPECT_EQ(H::settings_parse(reply, s, false, true), 0);
  EXPECT_EQ(s.is_buzzer_muted, 1);
  EXPECT_EQ(s.focus_backlash_enc, -100);
  EXPECT_EQ(s.focus_backlash_epoch, 256);
  EXPECT_EQ(s.trigger_duration_ms, 250);
  EXPECT_EQ(s.laser_x_offset_mm100x, 8300);
  EXPECT_EQ(s.laser_z_offset_mm100x, 9000);
  EXPECT_EQ(s.auto_power_off_sec, -1);
  EXPECT_EQ(s.sensor_x_offset_ind, -0.1);
  EXPECT_EQ(s.sensor_y_offset_ind, 1.5);
  EXPECT_EQ(s.sensor_z_offset_ind, 10.0);
  EXPECT_EQ(s.laser_z_offset_ind_v2, -3276.8);
  EXPECT_EQ(s.is_system_stability_enabled, 1);
  EXPECT_EQ(s.live_mode_enabled, 1);
  EXPECT_EQ(s.laser_x_offset_ind, 1);
  EXPECT_EQ(s.laser_z_offset_ind, 3);

  // Without live mode byte 32 is not read, and 27 cells are enough.
  LibHeadModuleMk2Settings no_live;
  // The 5 shows that the parser actively writes 0 when live mode is off. The same laser offsets
  // now give indices 0 and 8 instead of 1 and 3, because the pro tables are used.
  no_live.live_mode_enabled = 5;
  EXPECT_EQ(H::settings_parse(cut(reply, 27), no_live, true, false), 0);
  EXPECT_EQ(no_live.live_mode_enabled, 0);
  EXPECT_EQ(no_live.laser_x_offset_ind, 0);
  EXPECT_EQ(no_live.laser_z_offset_ind, 8);

  // With live mode, 32 cells fail at byte 32 and the derived indices stay.
  LibHeadModuleMk2Settings partial;
  // The indices are worked out only after byte 32 has been read, so a failure there leaves both at
  // the preset 7, although the offsets they come from were present in the reply.
  partial.laser_x_offset_ind = 7;
  partial.laser_z_offset_ind = 7;
  EXPECT_EQ(range_error_of([&] { H::settings_parse(cut(reply, 32), partial, false, true); }),
            "index 32 out of range for length 32");
  EXPECT_EQ(partial.is_system_stability_enabled, 1);
  EXPECT_EQ(partial.laser_x_offset_ind, 7);
  EXPECT_EQ(partial.laser_z_offset_ind, 7);
}

// The duration in bytes 8-9 is a signed 16-bit number, so values from 80 00 upwards come back
// negative. 27 cells are enough because live mode is off.
TEST(HeadModuleReplies, TriggerDurationReadsBackSigned) {
  struct Case {
    const char* bytes;
    std::int64_t ms;
  };
  const Case cases[] = {{"80 00", -32768}, {"FF FF", -1}, {"7F FF", 32767}};
  for (const Case& c : cases) {
    Cells reply(27, 0);
    const Cells b = hex_cells(c.bytes);
    reply[8] = b[0];
    reply[9] = b[1];
    LibHeadModuleMk2Settings s;
    H::settings_parse(reply, s, false, false);
    EXPECT_EQ(s.trigger_duration_ms, c.ms) << c.bytes;
  }
}

// Offsets are hundredths of a millimetre and the index names the nearest table entry. In these
// rows the index never falls as x grows and never rises as z grows. The negative rows need the
// signed decoding: z = -1 gives 13, the same as 0, whereas 65535 would land at the far end with
// 32767.
TEST(HeadModuleReplies, NearestLaserOffsets) {
  struct Case {
    std::int64_t x, z;
    bool pro;
    std::int64_t x_ind, z_ind;
  };
  const Case cases[] = {
      {8300, 9000, false, 1, 3},  {8300, 9000, true, 0, 8},
      {8081, 0, false, 0, 9},     // 8081 is as far from 78.5 as from 83.12 mm: the lower index
      {32767, 32767, false, 9, 0}, {32767, 32767, true, 15, 0},
      {0, 0, true, 0, 13},        {-5, -5, false, 0, 9},
      {-32768, -1, true, 0, 13},
  };
  for (const Case& c : cases) {
    LibHeadModuleMk2Settings s;
    H::settings_parse(settings_reply(c.x, c.z), s, c.pro, false);
    EXPECT_EQ(s.laser_x_offset_ind, c.x_ind) << c.x << (c.pro ? " pro" : "");
    EXPECT_EQ(s.laser_z_offset_ind, c.z_ind) << c.z << (c.pro ? " pro" : "");
  }
}

// Bytes 2-4 and 11-13 are signed 24-bit numbers, so FF FF FF is -1 and 80 00 00 is -8388608. The
// 16-bit values between them are signed tenths: 03 E8 gives 100.0 and 7F FF gives 3276.7.
TEST(HeadModuleReplies, LensLearningStatus) {
  using R = LibHeadModuleMk2LensModelDataInsertResult;
  const Cells reply = hex_cells("0C 04 FF FF FF 03 E8 FF FF 7F FF 80 00 00 02");
  LibHeadModuleMk2LensLearningStatus s;
  EXPECT_EQ(H::lens_learn_status_parse(reply, s), 0);
  EXPECT_EQ(s, (LibHeadModuleMk2LensLearningStatus{4, 100.0, -1, -0.1, 3276.7, -8388608, R::FINISHED}));
  Cells other = reply;
  // Clearing the top bit turns bytes 2-4 into 7F FF FF, the largest positive 24-bit value,
  // 8388607. The loop then feeds result codes outside the known ones, which must map to INVALID
  // without an error.
  other[2] = 0x7F;
  for (std::int64_t byte : {3, 255}) {
    other[14] = byte;
    H::lens_learn_status_parse(other, s);
    EXPECT_EQ(s.last_insert_result, R::INVALID) << byte;
    EXPECT_EQ(s.pos_enc, 8388607);
  }
  other[14] = 0;
  H::lens_learn_status_parse(other, s);
  EXPECT_EQ(s.last_insert_result, R::OK);

  // RANGE_ERROR is set beforehand so that a result field left alone can be told from one decoded
  // as OK or INVALID. Byte 14 is read last, after the travel distance.
  LibHeadModuleMk2LensLearningStatus partial;
  partial.last_insert_result = R::RANGE_ERROR;
  EXPECT_EQ(range_error_of([&] { H::lens_learn_status_parse(cut(reply, 14), partial); }),
            "index 14 out of range for length 14");
  EXPECT_EQ(partial.travel_distance_enc, -8388608);
  EXPECT_EQ(partial.last_insert_result, R::RANGE_ERROR);
}

// Five signed 16-bit durations in tenths fill bytes 3-12 and five speeds fill bytes 13-22. Speeds
// are divided by 32000, so 7D 00 gives 1.0 while 80 00 gives -32768 / 32000 = -1.024, slightly
// beyond -1. Byte 30 is kept whole, so the loop field can be 2.
TEST(HeadModuleReplies, SequencerStatus) {
  const Cells reply = hex_cells(
      "13 03 32 01 2C FF FF 00 00 00 0A 00 64 7D 00 80 00 00 00 3E 80 C1 80 "
      "01 02 03 04 05 06 01 02 3E 80");
  LibHeadModuleMk2SequenceState s;
  EXPECT_EQ(H::sequencer_status_parse(reply, s), 0);
  EXPECT_EQ(s.moving_to, 3);
  EXPECT_EQ(s.sub_seq_percentage_completed, 50.0);
  EXPECT_EQ(s.motion_duration_sec, (std::array<double, 5>{30.0, -0.1, 0.0, 1.0, 10.0}));
  EXPECT_EQ(s.speed, (std::array<double, 5>{1.0, -1.024, 0.0, 0.5, -0.5}));
  EXPECT_EQ(s.keypose_slots, (std::array<std::int64_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(s.is_at_initial_position, 1);
  EXPECT_EQ(s.is_loop_enabled, 2);
  EXPECT_EQ(s.accel_ratio, 1.0);  // 16000 / 32000, doubled

  // For this record a zero reply and a fresh record are equal, so zeros alone do not tell whether
  // a parse took place.
  LibHeadModuleMk2SequenceState zero;
  H::sequencer_status_parse(Cells(33, 0), zero);
  EXPECT_EQ(zero, LibHeadModuleMk2SequenceState{});

  LibHeadModuleMk2SequenceState partial;
  EXPECT_EQ(range_error_of([&] { H::sequencer_status_parse(cut(reply, 32), partial); }),
            "index 32 out of range for length 32");
  EXPECT_EQ(partial.is_loop_enabled, 2);
  EXPECT_EQ(partial.accel_ratio, 0.0);
}

// The 24-bit numbers here are unsigned, unlike those of the lens learning reply: FF FF FF is
// 16777215, not -1. The record's first field comes from bytes 7-9, read last, so the nine-cell
// reply leaves it at 0 while 5 and 10 are set.
TEST(HeadModuleReplies, StopmotionTimelapseAnd360) {
  LibHeadModuleMk2StopmotionStatus sm;
  EXPECT_EQ(H::stopmotion_status_parse(hex_cells("0E 00 00 05 00 00 0A 00 00 06"), sm), 0);
  EXPECT_EQ(sm, (LibHeadModuleMk2StopmotionStatus{6, 5, 10}));
  H::stopmotion_status_parse(hex_cells("0E FF FF FF FF FF FF FF FF FF"), sm);
  EXPECT_EQ(sm, (LibHeadModuleMk2StopmotionStatus{16777215, 16777215, 16777215}));
  LibHeadModuleMk2StopmotionStatus sm_partial;
  EXPECT_THROW(H::stopmotion_status_parse(hex_cells("0E 00 00 05 00 00 0A 00 00"), sm_partial), RangeError);
  EXPECT_EQ(sm_partial, (LibHeadModuleMk2StopmotionStatus{0, 5, 10}));

  // Signedness differs by field: bytes 1-3 are unsigned and give 16777215, bytes 4-7 are signed
  // and give -1. Byte 18 supplies the record's first field, 2, and bytes 23-26 the last, 0E 10 =
  // 3600; cutting byte 26 loses that one.
  const Cells tl_reply = hex_cells(
      "0A FF FF FF FF FF FF FF 00 00 0A 5F 00 00 01 00 00 3C 02 00 00 00 05 00 00 0E 10");
  LibHeadModuleMk2TimelapseStatus tl;
  EXPECT_EQ(H::timelapse_status_parse(tl_reply, tl), 0);
  EXPECT_EQ(tl, (LibHeadModuleMk2TimelapseStatus{2, 5, 16777215, -1, 10, 1593835521, 60, 3600}));
  LibHeadModuleMk2TimelapseStatus tl_partial;
  EXPECT_THROW(H::timelapse_status_parse(cut(tl_reply, 26), tl_partial), RangeError);
  EXPECT_EQ(tl_partial.total_pause_sec, 5);
  EXPECT_EQ(tl_partial.remaining_time_sec, 0);

  LibHeadModuleMk2Mode360Status m;
  // Bytes 9-12 are used unscaled, so 3C gives 60.0, while bytes 13-14 are signed thousandths, so
  // 03 E8 gives 1.0 and FC 18 gives -1.0. A cut at 12 cells loses both.
  const Cells m_reply = hex_cells("0F 00 00 03 00 00 24 01 02 00 00 00 3C 03 E8");
  EXPECT_EQ(H::mode360_parse_status(m_reply, m), 0);
  EXPECT_EQ(m, (LibHeadModuleMk2Mode360Status{1, 3, 36, 2, 60.0, 1.0}));
  Cells negative = m_reply;
  negative[13] = 0xFC;
  negative[14] = 0x18;
  H::mode360_parse_status(negative, m);
  EXPECT_EQ(m.move_ratio, -1.0);
  LibHeadModuleMk2Mode360Status m_partial;
  EXPECT_EQ(range_error_of([&] { H::mode360_parse_status(cut(m_reply, 12), m_partial); }),
            "index 12 out of range for length 12");
  EXPECT_EQ(m_partial, (LibHeadModuleMk2Mode360Status{1, 3, 36, 2, 0.0, 0.0}));
}

// A shot list reply with the count in bytes 1-2 and the given bit map bytes.
Cells shot_reply(std::int64_t count, std::vector<std::int64_t> map, std::size_t size) {
  // The map bytes are stored without a bounds check, so size must be at least 3 plus the number of
  // map bytes. The count is split into two bytes, high byte first.
  Cells reply(size, 0);
  reply[0] = 20;
  reply[1] = (count >> 8) & 0xFF;
  reply[2] = count & 0xFF;
  for (std::size_t i = 0; i < map.size(); ++i) reply[3 + i] = map[i];
  return reply;
}

// The count is the index of the last entry, so count n decodes n + 1 bits: entry i is bit i % 8 of
// byte 3 + i / 8, lowest bit first. The lists start filled with 9, neither 0 nor 1, so entries the
// parser did not write stand out.
TEST(HeadModuleReplies, StopmotionShotList) {
  {
    Cells list(175, 9);
    EXPECT_EQ(H::stopmotion_shot_list_parse(shot_reply(0, {0x01}, 4), list), 0);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 9);
  }
  {
    // Count 9: entries 0 to 9, from byte 3 and bits 0-1 of byte 4.
    Cells list(175, 9);
    EXPECT_EQ(H::stopmotion_shot_list_parse(shot_reply(9, {0x05, 0x02}, 5), list), 0);
    EXPECT_EQ(Cells(list.begin(), list.begin() + 11), (Cells{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 9}));
  }
  {
    // A negative count reads bytes 1-2 only.
    Cells list(175, 9);
    EXPECT_EQ(H::stopmotion_shot_list_parse(hex_cells("14 80 00"), list), 0);
    EXPECT_EQ(H::stopmotion_shot_list_parse(hex_cells("14 FF FF"), list), 0);
    EXPECT_EQ(list, Cells(175, 9));
  }
  {
    // 174 fills the decoder's 175-entry list from bytes 3 to 24.
    Cells list(175, 9);
    EXPECT_EQ(H::stopmotion_shot_list_parse(shot_reply(174, std::vector<std::int64_t>(22, 0xFF), 25), list), 0);
    EXPECT_EQ(list, Cells(175, 1));
    // 175 writes all 175 entries and then fails at the list's end.
    Cells full(175, 9);
    EXPECT_EQ(range_error_of([&] {
                H::stopmotion_shot_list_parse(shot_reply(175, std::vector<std::int64_t>(22, 0xAA), 25), full);
              }),
              "index 175 out of range for length 175");
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[1], 1);
    EXPECT_EQ(full[174], 0);  // bit 6 of 0xAA
  }
  {
    // The reply must reach the byte of the last counted shot: 4 + 16 / 8 cells.
    Cells list(175, 9);
    EXPECT_EQ(range_error_of([&] { H::stopmotion_shot_list_parse(shot_reply(16, {0xFF, 0xFF}, 5), list); }),
              "index 5 out of range for length 5");
    EXPECT_EQ(list[15], 1);
    EXPECT_EQ(list[16], 9);
    EXPECT_EQ(H::stopmotion_shot_list_parse(shot_reply(16, {0xFF, 0xFF, 0x01}, 6), list), 0);
    EXPECT_EQ(list[16], 1);
  }
}

// The lens calibration is scattered over the reply: bytes 9-10 give 06 0E = 1550 / 1000 = 1.55,
// bytes 7-8 the field of view 50, and bytes 14-17 the 24 and 70 that follow the mode byte. Bytes
// 5-6 and 11-12 are thousandths too, 0.5 and 0.1.
TEST(HeadModuleReplies, VisionModuleSettings) {
  using M = LibHeadModuleMk2VisionModuleEasyTrackingMode;
  const Cells reply = hex_cells("1B 03 01 07 02 01 F4 00 32 06 0E 00 64 02 00 18 00 46");
  LibHeadModuleMk2VisionModuleSettingsData d;
  EXPECT_EQ(H::vision_settings_data_parse(reply, d), 0);
  EXPECT_EQ(d, (LibHeadModuleMk2VisionModuleSettingsData{3, 1, 7, 2, 0.5, 0.1, M::AUTO_RESTART, {1.55, 50, 24, 70}}));
  Cells other = reply;
  // FF 9C is -100, so even the field of view is decoded as signed. Mode codes 4 and 255 fall back
  // to STANDARD instead of raising an error.
  other[7] = 0xFF;
  other[8] = 0x9C;
  for (const auto& [byte, mode] : {std::pair{3, M::AUTO_RESTART_AND_SELECT}, {4, M::STANDARD}, {255, M::STANDARD}}) {
    other[13] = byte;
    H::vision_settings_data_parse(other, d);
    EXPECT_EQ(d.easy_tracking_mode, mode) << byte;
    EXPECT_EQ(d.lens_calibration_data.field_of_view_mm, -100);
  }
  // Fourteen cells end with the mode byte, so the mode is set and the two calibration values after
  // it stay 0.
  LibHeadModuleMk2VisionModuleSettingsData partial;
  EXPECT_EQ(range_error_of([&] { H::vision_settings_data_parse(cut(reply, 14), partial); }),
            "index 14 out of range for length 14");
  EXPECT_EQ(partial.easy_tracking_mode, M::AUTO_RESTART);
  EXPECT_EQ(partial.lens_calibration_data, (LibHeadModuleMk2VisionModuleLensCalibrationData{1.55, 50, 0, 0}));
}

// Both values are signed 16-bit thousandths: 00 C8 is 200 and gives 0.2, FF 38 is -200 and gives
// -0.2. A missing byte 4 leaves the second at 0.0.
TEST(HeadModuleReplies, PhoneModeSettings) {
  LibHeadModuleMk2PhoneModeSettingsData d;
  EXPECT_EQ(H::phone_mode_settings_data_parse(hex_cells("1C 00 C8 03 E8"), d), 0);
  EXPECT_EQ(d, (LibHeadModuleMk2PhoneModeSettingsData{0.2, 1.0}));
  H::phone_mode_settings_data_parse(hex_cells("1C FF 38 00 00"), d);
  EXPECT_EQ(d.deadzone, -0.2);
  LibHeadModuleMk2PhoneModeSettingsData partial;
  EXPECT_THROW(H::phone_mode_settings_data_parse(hex_cells("1C 00 C8 03"), partial), RangeError);
  EXPECT_EQ(partial, (LibHeadModuleMk2PhoneModeSettingsData{0.2, 0.0}));
}

// The default id is -1, not 0, so a record that was never filled differs from one decoded from
// zero bytes.
TEST(HeadModuleReplies, FreshFaceDetection) {
  const LibHeadModuleMk2VisionModuleFaceDetection face;
  EXPECT_EQ(face, (LibHeadModuleMk2VisionModuleFaceDetection{0.0, 0.0, 0.0, 0.0, -1}));
}

}  // namespace
}  // namespace daderuvid

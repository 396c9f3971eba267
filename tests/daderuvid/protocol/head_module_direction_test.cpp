// The jib direction flip: each codec object follows its own unit's general status,
// and the slide and jib-tilt commands and the readout reverse while that unit's
// remote module is a VevADA with a set-up angle estimation that is not negative.

#include <cmath>
#include <functional>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_cells;
using testsupport::to_hex;
using RDT = LibHeadModuleMk2RemoteDeviceType;

// A general status reporting a remote module of `type` (or none when
// remote_flag is false) and the estimation bytes 27-28.
Cells status_with(bool remote_flag, std::int64_t type, std::int64_t estimation_hi = 0, std::int64_t estimation_lo = 0) {
  Cells frame(122, 0);
  frame[0] = 2;
  frame[3] = remote_flag ? 0x08 : 0x00;
  frame[21] = type;
  frame[27] = estimation_hi;
  frame[28] = estimation_lo;
  LibHeadModule::append_checksum(frame, 120);
  return frame;
}

void feed(LibHeadModule& head, const Cells& status) {
  LibHeadModuleMk2Status record;
  head.status_parse(status, record);
}

std::string frame_of(const std::function<std::int64_t(Cells&, Cells&)>& build) {
  Cells ptr(64, 0);
  Cells len{0};
  build(ptr, len);
  return to_hex(Cells(ptr.begin(), ptr.begin() + len[0]));
}

std::string slide(const LibHeadModule& head, double speed) {
  return frame_of([&](Cells& p, Cells& l) { return head.manual_slide(p, l, speed); });
}

bool flipped(const LibHeadModule& head) { return slide(head, 1.0) == "04 0B 83 00 00 92"; }

TEST(HeadModuleDirection, OffUntilAStatusReportsAVevAda) {
  LibHeadModule head;
  EXPECT_EQ(head.remote_device_type(), RDT::NONE);
  EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), 0.0);
  EXPECT_EQ(slide(head, 1.0), "04 0B 7D 00 00 8C");
  feed(head, status_with(true, 135));
  EXPECT_EQ(head.remote_device_type(), RDT::VEV_ADA);
  EXPECT_TRUE(flipped(head));
}

TEST(HeadModuleDirection, RemoteTypesThatFlip) {
  struct Case {
    std::int64_t byte21;
    bool flips;
  };
  const Case cases[] = {{135, true}, {137, true}, {138, false}, {139, false}, {128, false}, {5, false}, {0, false}};
  for (const Case& c : cases) {
    LibHeadModule head;
    feed(head, status_with(true, c.byte21));
    EXPECT_EQ(flipped(head), c.flips) << c.byte21;
  }
}

TEST(HeadModuleDirection, FlippedFrames) {
  LibHeadModule head;
  feed(head, status_with(true, 135));
  struct Case {
    const char* what;
    std::function<std::int64_t(Cells&, Cells&)> build;
    const char* frame;
  };
  const Case cases[] = {
      {"slide 1", [&](Cells& p, Cells& l) { return head.manual_slide(p, l, 1.0); }, "04 0B 83 00 00 92"},
      {"slide 0", [&](Cells& p, Cells& l) { return head.manual_slide(p, l, 0.0); }, "04 0B 00 00 00 0F"},
      {"slider 10", [&](Cells& p, Cells& l) { return head.numeric_control_slider_move(p, l, 10.0); },
       "07 55 03 FF FF D8 F0 04 25"},
      {"jib 1 -1", [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, 1.0, -1.0); },
       "06 83 7D 00 7D 00 01 83"},
      {"jib 0.5 0.5", [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, 0.5, 0.5); },
       "06 83 3E 80 C1 80 02 88"},
      {"jib tilt -20", [&](Cells& p, Cells& l) { return head.numeric_control_jib_daruvuz_tilt_move(p, l, -20.0); },
       "07 55 05 00 00 4E 20 00 CF"},
      // Never flipped.
      {"jib pan -20", [&](Cells& p, Cells& l) { return head.numeric_control_jib_daruvuz_pan_move(p, l, -20.0); },
       "07 55 04 FF FF B1 E0 03 EF"},
      {"pan tilt", [&](Cells& p, Cells& l) { return head.manual_pan_tilt(p, l, 1.0, -1.0); },
       "06 0A 7D 00 83 00 01 10"},
      {"pan -45.5", [&](Cells& p, Cells& l) { return head.numeric_control_pan_move(p, l, -45.5); },
       "07 55 00 FF FF 4E 44 02 EC"},
      {"tilt -30", [&](Cells& p, Cells& l) { return head.numeric_control_tilt_move(p, l, -30.0); },
       "07 55 01 FF FF 8A D0 03 B5"},
      {"focus 50", [&](Cells& p, Cells& l) { return head.numeric_control_focus_move_percent(p, l, 50.0); },
       "07 55 07 00 00 C3 50 01 76"},
      {"remote dolly slide", [&](Cells& p, Cells& l) { return head.remote_dolly_manual_slide(p, l, 1.0); },
       "05 D6 00 7D 00 01 58"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_of(c.build), c.frame) << c.what;
}

TEST(HeadModuleDirection, StatusWithoutARemoteModuleKeepsTheType) {
  LibHeadModule head;
  feed(head, status_with(true, 135));
  feed(head, status_with(false, 128));  // byte 21 is not read
  EXPECT_EQ(head.remote_device_type(), RDT::VEV_ADA);
  EXPECT_TRUE(flipped(head));
  // The estimation follows every status: -1.0 turns the flip off, 0.0 back on.
  feed(head, status_with(false, 0, 0xFF, 0xF6));
  EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), -1.0);
  EXPECT_FALSE(flipped(head));
  feed(head, status_with(false, 0, 0x00, 0x00));
  EXPECT_TRUE(flipped(head));
  // A status that reports another module turns it off.
  feed(head, status_with(true, 128, 0x01, 0x2C));
  EXPECT_EQ(head.remote_device_type(), RDT::SLIDE_MODULE);
  EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), 30.0);
  EXPECT_FALSE(flipped(head));
}

TEST(HeadModuleDirection, AStatusThatFailsLeavesTheDirectionAlone) {
  // The unit carries a VevADA with an estimation of 1.0 (flipped); the frames
  // below report a slide module and -1.0, which would turn the flip off.
  const Cells whole = status_with(true, 128, 0xFF, 0xF6);
  struct Case {
    const char* what;
    std::size_t cells;
  };
  // Bytes 106 to 111 are read early, with the slot flags and indices, so a
  // frame needs 112 bytes before byte 21 is reached; the cuts below fail in the
  // assignment indices of bytes 112 to 117, after the remote type and the
  // estimation have been read.
  const Case cases[] = {
      {"cut at the first assignment index", 112},
      {"cut inside the assignment indices", 115},
      {"cut one byte short of a whole status", 117},
  };
  for (const Case& c : cases) {
    LibHeadModule head;
    feed(head, status_with(true, 135, 0x00, 0x0A));
    LibHeadModuleMk2Status record;
    EXPECT_THROW(head.status_parse(std::span(whole.data(), c.cells), record), RangeError) << c.what;
    // The record keeps what was read.
    EXPECT_EQ(record.remote_device_type, RDT::SLIDE_MODULE) << c.what;
    EXPECT_EQ(record.vevada_setup_angle_deg_estimation, -1.0) << c.what;
    EXPECT_EQ(head.remote_device_type(), RDT::VEV_ADA) << c.what;
    EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), 1.0) << c.what;
    EXPECT_TRUE(flipped(head)) << c.what;
  }

  // The same status whole, and cut to the 118 bytes an older head sends, takes effect.
  for (const std::size_t cells : {whole.size(), std::size_t{118}}) {
    LibHeadModule head;
    feed(head, status_with(true, 135, 0x00, 0x0A));
    LibHeadModuleMk2Status record;
    EXPECT_EQ(head.status_parse(std::span(whole.data(), cells), record), 0) << cells;
    EXPECT_EQ(head.remote_device_type(), RDT::SLIDE_MODULE) << cells;
    EXPECT_EQ(head.vevada_setup_angle_deg_estimation(), -1.0) << cells;
    EXPECT_FALSE(flipped(head)) << cells;
  }
}

TEST(HeadModuleDirection, RemoteDeviceTypeReplyLeavesTheStateAlone) {
  LibHeadModule head;
  EXPECT_EQ(head.remote_device_type_parse(hex_cells("11 87 00 98")), RDT::VEV_ADA);
  EXPECT_EQ(head.remote_device_type(), RDT::NONE);
  EXPECT_FALSE(flipped(head));
}

TEST(HeadModuleDirection, ReadoutUnderTheFlip) {
  const Cells reply = hex_cells(
      "12 FF 00 01 5F 90 FF FF C3 74 00 01 E2 40 00 00 61 A8 FF FF FC 18 00 00 2E E0 00 00 C3 50 0C 95");
  LibHeadModule head;
  feed(head, status_with(true, 137));
  Cells index{0};
  LibHeadModuleMk2DigitalReadout readout;
  EXPECT_EQ(head.numeric_control_parse(reply, index, readout), 0);
  EXPECT_EQ(index[0], 255);
  EXPECT_EQ(readout, (LibHeadModuleMk2DigitalReadout{90.0, -15.5, 123.456, -25.0, -1.0, -12.0, 50.0}));

  // A cut readout is not flipped: the fields before the failing read stay as read.
  const Cells cut(reply.begin(), reply.begin() + 29);
  LibHeadModuleMk2DigitalReadout partial;
  EXPECT_THROW(head.numeric_control_parse(cut, index, partial), RangeError);
  EXPECT_EQ(partial, (LibHeadModuleMk2DigitalReadout{90.0, -15.5, 123.456, 25.0, -1.0, 12.0, 0.0}));

  // A zero slide becomes negative zero, which equals zero.
  const Cells zero = hex_cells("12 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  head.numeric_control_parse(zero, index, readout);
  EXPECT_EQ(readout.slider_cm, 0.0);
  EXPECT_TRUE(std::signbit(readout.slider_cm));
  EXPECT_FALSE(std::signbit(readout.jib_pan_deg));
}

TEST(HeadModuleDirection, TwoUnitsKeepTheirOwnDirections) {
  LibHeadModule jib_head;    // carries a VevADA
  LibHeadModule plain_head;  // no remote module
  LibHeadModule slide_head;  // carries a slide module
  feed(jib_head, status_with(true, 135));
  feed(plain_head, status_with(false, 135));
  feed(slide_head, status_with(true, 128));
  EXPECT_TRUE(flipped(jib_head));
  EXPECT_FALSE(flipped(plain_head));
  EXPECT_FALSE(flipped(slide_head));

  // Statuses of the other units, in any order, never change the jib head's
  // direction, nor does the jib head's status change theirs.
  for (int round = 0; round < 3; ++round) {
    feed(slide_head, status_with(true, 128, 0xFF, 0xF6));
    EXPECT_TRUE(flipped(jib_head));
    feed(jib_head, status_with(true, 137));
    EXPECT_FALSE(flipped(slide_head));
    EXPECT_FALSE(flipped(plain_head));
  }
  EXPECT_EQ(jib_head.remote_device_type(), RDT::VEV_ADA_MK2);
  EXPECT_EQ(jib_head.vevada_setup_angle_deg_estimation(), 0.0);
  EXPECT_EQ(slide_head.vevada_setup_angle_deg_estimation(), -1.0);
  EXPECT_EQ(plain_head.remote_device_type(), RDT::NONE);

  // The readout of the plain head is not flipped while the jib head's is.
  const Cells reply = hex_cells(
      "12 FF 00 01 5F 90 FF FF C3 74 00 01 E2 40 00 00 61 A8 FF FF FC 18 00 00 2E E0 00 00 C3 50 0C 95");
  Cells index{0};
  LibHeadModuleMk2DigitalReadout plain;
  LibHeadModuleMk2DigitalReadout jib;
  plain_head.numeric_control_parse(reply, index, plain);
  jib_head.numeric_control_parse(reply, index, jib);
  EXPECT_EQ(plain.slider_cm, 25.0);
  EXPECT_EQ(plain.jib_tilt_deg, 12.0);
  EXPECT_EQ(jib.slider_cm, -25.0);
  EXPECT_EQ(jib.jib_tilt_deg, -12.0);
}

TEST(HeadModuleDirection, ACopyTakesTheStateAsItStands) {
  LibHeadModule head;
  feed(head, status_with(true, 135, 0x00, 0x0A));
  LibHeadModule copy(head);
  EXPECT_TRUE(flipped(copy));
  EXPECT_EQ(copy.vevada_setup_angle_deg_estimation(), 1.0);
  feed(head, status_with(true, 128));
  EXPECT_TRUE(flipped(copy));  // the copy is its own unit's state
  copy = head;
  EXPECT_FALSE(flipped(copy));
}

}  // namespace
}  // namespace daderuvid

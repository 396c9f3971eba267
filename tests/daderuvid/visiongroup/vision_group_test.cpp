// The head-side Vision group on a real session: readings decoded from raw
// status bytes, the model and connection checks, every command's frame, and
// the argument refusals (nothing sent on any refusal).

#include "daderuvid/api/vision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/daderuvid/visiongroup/vision_head.h"

namespace daderuvid {
namespace {

using testing::general_status;
using testing::VISION_CONNECTED;
using testing::vision_frame;

// Checks a VisionControl end to end over a real session on a fake radio link. Readings are driven
// by report_status(), which pushes a raw general status and waits until the session has decoded
// it; status() is then compared field by field. Commands run the other way: a call goes through
// the argument, unit and connection checks, and what reaches the head is read back with
// vision_writes() and compared with frames built straight from the protocol builders. A test has
// to call open() first, since the session and the link exist only from then on.
class VisionGroupTest : public testing::VisionHeadTest {
 protected:
  // Builds the control on first use from the session held at that moment, so open() has to come
  // first. Later calls return the same object, which stays bound to that session even if another
  // one is opened.
  VisionControl& group() {
    if (!group_) group_ = std::make_unique<VisionControl>(session_);
    return *group_;
  }
  std::unique_ptr<VisionControl> group_;
};

// Runs fn and hands back a copy of the exception, so that a test can compare reason and message.
// Kind must be copyable and constructible from two strings.
template <class Kind>
Kind error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Kind& e) {
    // The return type is Kind by value, so a subclass thrown by fn is caught here too but comes
    // back cut down to its Kind part.
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected failure: " << e.what();
    // Rethrown because there is no Kind to return; going on would let the caller compare fields of
    // an error that never occurred.
    throw;
  }
  ADD_FAILURE() << "no failure";
  // A placeholder that satisfies the return type. The test has already been marked as failed
  // above, and the caller's comparisons then fail as well.
  return Kind("none", "none");
}

// ---------------------------------------------------------------- readings

TEST_F(VisionGroupTest, StatusIsDecodedFromTheHeadsRawStatusBytes) {
  open();
  EXPECT_EQ(group().status(), std::nullopt);  // nothing decoded yet
  // Offsets not listed are zero. Two-byte values are thousandths, high byte first and signed:
  // 0x01F4 is 500, so 0.5; 0xFF38 is 65336, which as a signed 16-bit value is -200, so -0.2. A
  // face record takes nine bytes, four such values and an id, so the records start at 52, 61 and
  // 70, and the third ends at 78, right before the battery byte.
  report_status({
      {37, 0x01 | 0x04 | VISION_CONNECTED | 0x10 | 0x40},  // slots 0 and 2, connected, lens and limits calibrated
      {38, 7},                                             // ZOOM_OUT_DETECTED
      {40, 2},                                             // 1080p
      {42, 1},                                             // target slot 1
      {43, 0x01}, {44, 0xF4},                              // width 0.5
      {45, 0xFF}, {46, 0x38},                              // cx -0.2
      {47, 0x00}, {48, 0x64},                              // cy 0.1
      {50, 2},                                             // TRACKING_SPECIFIC_TARGET
      {51, 5},                                             // five faces: three reported
      {52, 0x01}, {53, 0x2C}, {54, 0x00}, {55, 0xC8}, {56, 0x00}, {57, 0x64}, {58, 0x00}, {59, 0x96}, {60, 1},
      {61 + 8, 255}, {70 + 8, 3},
      {79, 64},  // battery
      {89, 2},   // SPECIFIC_FACE: searching
  });
  const auto status = group().status();
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->connected);
  EXPECT_TRUE(status->is_tracking);
  EXPECT_EQ(status->state, "tracking_specific_target");
  EXPECT_EQ(status->error, "zoom_out_detected");
  EXPECT_EQ(status->hdmi, "1080p");
  // Byte 51 claims five faces, but the status has room for three records; reading a fourth would
  // take the battery byte as part of a face.
  ASSERT_EQ(status->faces.size(), 3u);
  EXPECT_EQ(status->faces[0], (VisionFace{.cx = 0.3, .cy = 0.2, .width = 0.1, .height = 0.15, .slot = 1}));
  EXPECT_EQ(status->faces[1].slot, std::nullopt);  // id 255
  EXPECT_EQ(status->faces[2].slot, std::nullopt);  // id 3
  // These comparisons have no tolerance: the decoded value must be the very double that the
  // literal denotes.
  EXPECT_EQ(status->target_cx, -0.2);
  EXPECT_EQ(status->target_cy, 0.1);
  EXPECT_EQ(status->target_width, 0.5);
  EXPECT_EQ(status->tracked_slot, 1);
  // Bits 0 and 2 of byte 37 are set and bit 1 is clear, which gives slots 0 and 2 in ascending
  // order.
  EXPECT_EQ(status->learned_slots, (std::vector<std::int64_t>{0, 2}));
  EXPECT_TRUE(status->limits_calibrated);
  EXPECT_TRUE(status->lens_calibrated);
  EXPECT_FALSE(status->usb_camera_connected);
  EXPECT_EQ(status->battery_percent, 64);
  EXPECT_TRUE(status->searching);
  EXPECT_EQ(status->to_dict()["faces"][0]["slot"], 1);
  EXPECT_TRUE(vision_writes().empty());  // a reading sends nothing
}

TEST_F(VisionGroupTest, StatusOfALostTargetADisconnectedModuleAndTheSearchModes) {
  open();
  // One status and the reading expected from it. The optionals keep "no value" apart from zero: a
  // connected module with battery byte 0 reads 0, while an unheard one reports no battery although
  // its byte says 90.
  struct Case {
    std::map<std::size_t, std::int64_t> bytes;
    bool connected, tracking, searching;
    std::string state, hdmi;
    std::optional<std::string> error;
    std::optional<std::int64_t> tracked_slot, battery;
    std::size_t faces;
  };
  // Bytes left out count as zero, and zero has a meaning of its own: in the last case byte 42 is
  // not listed, so slot 0 is expected, and search byte 0 counts as searching. The search bytes 5
  // and 99 do not.
  const std::vector<Case> cases = {
      // TRACKING_EASY_ROBUST_BUT_LOST: not following, no target, the slot byte still read.
      {{{37, VISION_CONNECTED}, {50, 7}, {42, 2}, {43, 1}, {79, 30}, {89, 5}, {51, 0}},
       true, false, false, "tracking_easy_robust_but_lost", "no_signal", std::nullopt, 2, 30, 0},
      // Module unheard: no battery; face search IDLE (99); HDMI byte 3.
      {{{37, 0x20}, {79, 90}, {89, 99}, {40, 3}, {42, 255}, {38, 0}},
       false, false, false, "idle", "unsupported", std::nullopt, std::nullopt, std::nullopt, 0},
      // An unknown tracker state byte reads as IDLE; an unknown HDMI byte as no_signal.
      {{{37, VISION_CONNECTED}, {50, 200}, {40, 17}, {89, 0}, {51, 1}, {38, 1}},
       true, false, true, "idle", "no_signal", "lost", 0, 0, 1},
  };
  for (const auto& c : cases) {
    // Returns once the session holds a new decoded status, so the reading below belongs to this
    // case and not to the one before it.
    report_status(c.bytes);
    const auto status = group().status();
    ASSERT_TRUE(status);
    SCOPED_TRACE(c.state);
    EXPECT_EQ(status->connected, c.connected);
    EXPECT_EQ(status->is_tracking, c.tracking);
    EXPECT_EQ(status->searching, c.searching);
    EXPECT_EQ(status->state, c.state);
    EXPECT_EQ(status->hdmi, c.hdmi);
    EXPECT_EQ(status->error, c.error);
    EXPECT_EQ(status->tracked_slot, c.tracked_slot);
    EXPECT_EQ(status->battery_percent, c.battery);
    EXPECT_EQ(status->faces.size(), c.faces);
    // None of these states follows a target, so the position must be absent. Decoding the zero
    // bytes regardless would give 0.0, a valid position; the first case even carries a non-zero
    // width byte.
    EXPECT_EQ(status->target_cx, std::nullopt);
  }
}

TEST(VisionSlotTest, SignedBytesAndSlots) {
  EXPECT_EQ(detail::int8(255), -1);
  EXPECT_EQ(detail::int8(128), -128);
  EXPECT_EQ(detail::int8(127), 127);
  // Just the low byte counts: 0x1FF is cut to 0xFF, which is -1 in two's complement.
  EXPECT_EQ(detail::int8(0x1FF), -1);
  for (std::int64_t v : {0, 1, 2}) EXPECT_EQ(detail::face_slot(v), v);
  // Ids outside 0 to 2 give no slot instead of being clamped to a neighbouring one; 3 is the first
  // value past the end.
  for (std::int64_t v : {-1, 3, 254, 255}) EXPECT_EQ(detail::face_slot(v), std::nullopt) << v;
}

TEST_F(VisionGroupTest, SettingsAskTheHeadAndReadItsReply) {
  open();
  // Must be set before settings() is called, as the head builds its reply from these bytes on
  // receiving the request. The firmware pairs are stored minor number first (4, 1 reads 1.4),
  // whereas the other pairs are high byte first: 0x060E is 1550, so a crop factor of 1.55.
  set_settings({{1, 4}, {2, 1}, {3, 10}, {4, 2},     // firmware 1.4 / 2.10
                {5, 0x01}, {6, 0xF4},                // sensitivity 0.5
                {7, 0x00}, {8, 50},                  // 50 mm
                {9, 0x06}, {10, 0x0E},               // crop 1.55
                {11, 0x00}, {12, 0x64},              // dead zone 0.1
                {14, 0x00}, {15, 24}, {16, 0x00}, {17, 70}});
  const VisionSettings settings = group().settings();
  EXPECT_EQ(settings, (VisionSettings{.sensitivity = 0.5, .deadzone = 0.1, .focal_mm = 50, .focal_min_mm = 24,
                                      .focal_max_mm = 70, .crop_factor = 1.55, .firmware = "1.4 / 2.10"}));
  // Comparing the whole list also proves that the request went out exactly once.
  EXPECT_EQ(vision_writes(), std::vector<Bytes>{vision_frame(PacketBuilder(&vision::settings_get))});
}

TEST_F(VisionGroupTest, SettingsTheHeadNeverAnswersLeaveAsAPublicError) {
  open(RIRE_VEDO_V3());
  // The head still replies, but with a general status, so the request ends in a time-out even
  // though the link is alive.
  answer_settings_with_status();
  // The session waits for the settings reply type only; its time-out surfaces
  // translated, not as a session failure.
  const auto e = error_of<CommandError>([&] { group().settings(); });
  EXPECT_EQ(e.reason, "no_reply") << e.what();
}

// ---------------------------------------------------------------- refusals of the unit

TEST_F(VisionGroupTest, UnitsThatDoNotRunTheModuleAreRefused) {
  for (const auto* model : {&ZUDA_REZ(), &RIRE_VEDO(), &GIMBAL_MODULE_V1()}) {
    SCOPED_TRACE(model->display_name());
    // The fixture sets up one transport per test, while this loop needs one per model. The session
    // is closed and the transport disposed by hand; on the first pass there is no session yet,
    // which TearDown() allows for.
    TearDown();
    transport_ = testing::FakeTransport::create();
    // Without this, group() would go on returning the control bound to the previous model's closed
    // session.
    group_.reset();
    open(*model);
    report_status({{37, VISION_CONNECTED}});
    // The status just sent has the connected bit set, yet there is no reading: the model decides
    // before the bytes do.
    EXPECT_EQ(group().status(), std::nullopt);
    const auto e = error_of<NotSupported>([&] { group().settings(); });
    EXPECT_EQ(e.reason, "unsupported");
    EXPECT_EQ(e.message, "vision.settings: the Vision Module works with a RireVEDO V2 or V3 (or PRO); a " +
                             model->display_name() + " does not run its tracking");
    EXPECT_TRUE(vision_writes().empty());
  }
}

TEST_F(VisionGroupTest, AHeadThatHearsNoModuleRefusesEveryCommandAndSendsNothing) {
  open();
  report_status({{37, 0}});
  const auto status = group().status();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->connected);
  EXPECT_EQ(status->battery_percent, std::nullopt);
  const std::string tail = ": the head does not hear a Vision Module. Plug it into the head with the link cable and "
                           "switch it on.";
  // The name is the one expected in the message. stop() is reported as stop_search because it
  // begins by aborting the face search and is refused at that first step.
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"settings", [&] { group().settings(); }},
      {"stop_search", [&] { group().stop(); }},
      {"track_face", [&] { group().track_face(); }},
      {"set_lens", [&] { group().set_lens(50); }},
  };
  for (const auto& [name, call] : calls) {
    const auto e = error_of<CommandError>(call);
    EXPECT_EQ(e.reason, "vision_not_connected");
    EXPECT_EQ(e.message, "vision." + name + tail);
  }
  EXPECT_TRUE(vision_writes().empty());
}

TEST_F(VisionGroupTest, BeforeTheFirstStatusACommandGoesOutAndAClosedSessionFailsAsAPublicError) {
  open();
  // With no status decoded, the connection is unknown rather than absent, so the command is let
  // through.
  group().reset_framing();
  EXPECT_EQ(vision_writes().size(), 1u);
  EXPECT_EQ(group().text(), "VisionControl(RireVEDO V3)");
  session_->close();
  // report_status() is not called in this test. The reading comes from the head's answer to the
  // frame above: it replies to a command with a general status, whose connected bit is set by
  // default.
  EXPECT_TRUE(group().status());  // the last reading stays
  EXPECT_THROW(group().reset_framing(), Error);
}

// ---------------------------------------------------------------- command frames

TEST_F(VisionGroupTest, EachCommandSendsItsSubCommandWithTheValidatedValues) {
  open();
  // report_status() also stores these bytes for the head's own replies, so the tracker state stays
  // 10 while the table runs. The search by direction below depends on that state.
  report_status({{37, VISION_CONNECTED}, {50, 10}});  // TRACKING_EASY_AUTO_RESTART_AND_SELECT
  const VisionFace face{.cx = 0.25, .cy = 0.5, .width = 0.125, .height = 0.2};
  // Expected frames form a list because one call may send several: stop() aborts the search first
  // and the tracking second.
  struct Case {
    std::string what;
    std::function<void()> call;
    std::vector<PacketBuilder> expected;
  };
  using namespace vision;
  // Options left out are filled in one by one: speed becomes 0.5 and acceleration 0.25, so a call
  // giving just speed 0.75 still sends 0.25. The crop factor defaults to 1.0. In face_search the
  // first value is the mode and the second the slot, with 255 when a direction is given.
  const std::vector<Case> cases = {
      {"track_face", [&] { group().track_face(); },
       {[](Cells& p, Cells& l) { auto_face_tracking(p, l, 0.5, 0.25); }}},
      {"track_face with a face and ends of the ranges", [&] { group().track_face(face, {.speed = 1, .acceleration = 0}); },
       {[](Cells& p, Cells& l) { roi_face_tracking(p, l, 0.25, 0.5, 0.125, 0.2, 1.0, 0.0); }}},
      {"track_object", [&] { group().track_object(0.5, 0.4, 1, 0.3); },
       {[](Cells& p, Cells& l) { object_tracking(p, l, 0.5, 0.4, 1.0, 0.3, 0.5, 0.25); }}},
      {"track_learned", [&] { group().track_learned(2, {.speed = 0.75}); },
       {[](Cells& p, Cells& l) { learned_face_tracking(p, l, 2, 0.75, 0.25); }}},
      {"stop", [&] { group().stop(); }, {PacketBuilder(&face_search_abort), PacketBuilder(&tracking_abort)}},
      {"learn_face", [&] { group().learn_face(0, 0.1, 0.9); },
       {[](Cells& p, Cells& l) { face_learn(p, l, 0, 0.1, 0.9); }}},
      {"forget_face", [&] { group().forget_face(1); }, {[](Cells& p, Cells& l) { face_forget(p, l, 1); }}},
      {"nudge", [&] { group().nudge(-1, 1); }, {[](Cells& p, Cells& l) { framing_nudge(p, l, -1.0, 1.0); }}},
      {"frame", [&] { group().frame(0.5, -0.5); }, {[](Cells& p, Cells& l) { framing_absolute(p, l, 0.5, -0.5); }}},
      {"reset_framing", [&] { group().reset_framing(); }, {PacketBuilder(&framing_reset)}},
      {"search right while auto-selecting", [&] { group().search("right"); },
       {[](Cells& p, Cells& l) { face_search(p, l, 4, 255, 0.5, 0.25); }}},
      {"search for slot 0", [&] { group().search({}, {.slot = 0}); },
       {[](Cells& p, Cells& l) { face_search(p, l, 2, 0, 0.5, 0.25); }}},
      {"stop_search", [&] { group().stop_search(); }, {PacketBuilder(&face_search_abort)}},
      {"set_sensitivity", [&] { group().set_sensitivity(1); },
       {[](Cells& p, Cells& l) { tracking_sensitivity(p, l, 1.0); }}},
      {"set_deadzone at its top", [&] { group().set_deadzone(0.99); },
       {[](Cells& p, Cells& l) { tracking_deadzone(p, l, 0.99); }}},
      {"calibrate_limits limitless", [&] { group().calibrate_limits("limitless"); },
       {[](Cells& p, Cells& l) { limit_learn(p, l, 6); }}},
      {"calibrate_limits first_pose_pan", [&] { group().calibrate_limits("first_pose_pan"); },
       {[](Cells& p, Cells& l) { limit_learn(p, l, 0); }}},
      {"set_lens", [&] { group().set_lens(50); }, {[](Cells& p, Cells& l) { lens_prime(p, l, 50, 1.0); }}},
      {"set_zoom_lens of one focal length", [&] { group().set_zoom_lens(24, 24, 1.5); },
       {[](Cells& p, Cells& l) { lens_zoom(p, l, 24, 24, 1.5); }}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The link keeps all frames since open(), so the count taken here marks where this call's own
    // frames begin.
    const std::size_t before = vision_writes().size();
    c.call();
    const auto writes = vision_writes();
    std::vector<Bytes> sent(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end());
    std::vector<Bytes> expected;
    for (const auto& b : c.expected) expected.push_back(vision_frame(b));
    // Equal lists mean the same frames in the same order, with none extra.
    EXPECT_EQ(sent, expected);
  }
}

TEST_F(VisionGroupTest, SearchByDirectionIsInstantUnlessTheModuleAutoSelects) {
  open();
  // Searches to the right and returns the mode byte of the newest frame. Byte 1 of a frame is the
  // opcode and byte 2 the sub-command, so the mode is at 3 and the slot at 4.
  const auto sent_mode = [&] {
    group().search("right");
    return vision_writes().back().at(3);
  };
  EXPECT_EQ(sent_mode(), 1);  // no status decoded yet: INSTANT_RIGHT
  // States 10 and 11 switch the right-hand search from mode 1 to mode 4; 8 and 0 leave it at 1.
  // The state is reported anew before each search because the choice is made from the latest
  // reading.
  for (const auto& [state, mode] : std::vector<std::pair<std::int64_t, int>>{{10, 4}, {11, 4}, {8, 1}, {0, 1}}) {
    report_status({{37, VISION_CONNECTED}, {50, state}});
    EXPECT_EQ(sent_mode(), mode) << state;
    EXPECT_EQ(vision_writes().back().at(4), 255);
  }
  report_status({{37, VISION_CONNECTED}, {50, 11}});
  group().search("left");
  EXPECT_EQ(vision_writes().back().at(3), 3);
}

// ---------------------------------------------------------------- argument refusals

TEST_F(VisionGroupTest, ArgumentRefusalsNameTheCommandAndSendNothing) {
  open();
  // A connected module on a supported unit, so that a refusal can come from the argument alone.
  report_status({{37, VISION_CONNECTED}});
  // NaN compares false with any bound, so a check such as "below 0 or above 1" would let it pass;
  // it has to be refused as not finite.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string steps = "['first_pose', 'first_pose_pan', 'first_pose_tilt', 'limitless', 'limitless_pan', "
                            "'limitless_tilt', 'second_pose', 'second_pose_pan', 'second_pose_tilt']";
  // The type counts as well as the value: true is not taken as 1, and 1.0 or 50.0 is refused where
  // a whole number is due. Names are case-sensitive. In set_zoom_lens the lower bound of max_mm is
  // the given min_mm, so 70 and 24 fail with "from 70 to 2000".
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { group().track_face(std::nullopt, {.speed = 1.5}); }, "vision.track_face: speed must be from 0 to 1, got 1.5"},
      {[&] { group().track_face(std::nullopt, {.speed = nan}); },
       "vision.track_face: speed must be a finite number, got nan"},
      {[&] { group().track_face(std::nullopt, {.speed = true}); },
       "vision.track_face: speed must be a finite number, got True"},
      {[&] { group().track_face(std::nullopt, {.speed = "fast"}); },
       "vision.track_face: speed must be a finite number, got 'fast'"},
      {[&] { group().track_face(std::nullopt, {.acceleration = -0.5}); },
       "vision.track_face: acceleration must be from 0 to 1, got -0.5"},
      {[&] { group().track_object(0.5, 0.5, 1.2, 0.3); }, "vision.track_object: width must be from 0 to 1, got 1.2"},
      {[&] { group().track_object(0.5, 0.5, 0.5, 0.5, {.speed = -std::numeric_limits<double>::infinity()}); },
       "vision.track_object: speed must be a finite number, got -inf"},
      {[&] { group().track_learned(3); }, "vision.track_learned: slot must be 0, 1 or 2, got 3"},
      {[&] { group().learn_face(3, 0.5, 0.5); }, "vision.learn_face: slot must be 0, 1 or 2, got 3"},
      {[&] { group().learn_face(1.0, 0.5, 0.5); }, "vision.learn_face: slot must be 0, 1 or 2, got 1.0"},
      {[&] { group().forget_face(false); }, "vision.forget_face: slot must be 0, 1 or 2, got False"},
      {[&] { group().nudge(0, 1.0001); }, "vision.nudge: tilt must be from -1 to 1, got 1.0001"},
      {[&] { group().frame(0, 1.01); }, "vision.frame: y must be from -1 to 1, got 1.01"},
      {[&] { group().set_deadzone(0.995); }, "vision.set_deadzone: value must be from 0 to 0.99, got 0.995"},
      {[&] { group().set_sensitivity({}); }, "vision.set_sensitivity: value must be a finite number, got None"},
      {[&] { group().search(); }, R"(vision.search: give a direction ("left" or "right") or a slot, not both)"},
      {[&] { group().search("left", {.slot = 1}); },
       R"(vision.search: give a direction ("left" or "right") or a slot, not both)"},
      {[&] { group().search("Left"); }, R"(vision.search: direction must be "left" or "right", got 'Left')"},
      {[&] { group().search(1); }, R"(vision.search: direction must be "left" or "right", got 1)"},
      {[&] { group().search({}, {.slot = 3}); }, "vision.search: slot must be 0, 1 or 2, got 3"},
      {[&] { group().search("left", {.speed = 2}); }, "vision.search: speed must be from 0 to 1, got 2"},
      {[&] { group().calibrate_limits("Limitless"); }, "vision.calibrate_limits: step must be one of " + steps + ", got 'Limitless'"},
      {[&] { group().calibrate_limits(6); }, "vision.calibrate_limits: step must be one of " + steps + ", got 6"},
      {[&] { group().set_lens(50.0); }, "vision.set_lens: focal_mm must be a whole number from 1 to 2000, got 50.0"},
      {[&] { group().set_lens(2001); }, "vision.set_lens: focal_mm must be a whole number from 1 to 2000, got 2001"},
      {[&] { group().set_lens(50, 0.05); }, "vision.set_lens: crop_factor must be from 0.1 to 10, got 0.05"},
      {[&] { group().set_zoom_lens(70, 24); },
       "vision.set_zoom_lens: max_mm must be a whole number from 70 to 2000, got 24"},
      {[&] { group().set_zoom_lens(0, 24); },
       "vision.set_zoom_lens: min_mm must be a whole number from 1 to 2000, got 0"},
  };
  for (const auto& [call, message] : cases) {
    const auto e = error_of<CommandError>(call);
    EXPECT_EQ(e.reason, "bad_argument") << message;
    EXPECT_EQ(e.message, message);
  }
  // Checked once after the loop, which is enough: a frame sent by any of the cases would still be
  // in the list.
  EXPECT_TRUE(vision_writes().empty());
}

TEST_F(VisionGroupTest, ArgumentsAreCheckedBeforeTheUnitAndTheConnection) {
  // On a unit without tracking a bad argument is still reported as such.
  open(ZUDA_REZ());
  // 1 lies above the 0.99 limit, and this unit would refuse the command in any case; the argument
  // error has to win.
  const auto e = error_of<CommandError>([&] { group().set_deadzone(1); });
  EXPECT_EQ(e.reason, "bad_argument");
  // The same command with a valid value gets past the argument check and is then stopped by the
  // unit check.
  EXPECT_THROW(group().set_deadzone(0.5), NotSupported);
}

}  // namespace
}  // namespace daderuvid

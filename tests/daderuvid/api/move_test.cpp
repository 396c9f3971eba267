/*
 * Checks the style given with a move, the outcome reported for it and the names under which a pose
 * record holds its axes. A MoveStyle can hold values that are out of range; they are tested when
 * request turns it into a MoveRequest, and a refusal there is already a public Error. A
 * MoveOutcome derives its success and its text from two flags, a duration in seconds and an
 * optional reason.
 */
#include "daderuvid/api/move.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/api/record_json.h"

namespace daderuvid {
namespace {

TEST(MoveStyle, DefaultsAndConversionToTheMoveRequest) {
  const MoveStyle style;
  EXPECT_EQ(style, (MoveStyle{.speed = 0.5, .acceleration = 0.25, .loop = false}));
  EXPECT_EQ(style_or_default(std::nullopt), style);
  EXPECT_EQ(style_or_default(MoveStyle{.speed = 0.0}), MoveStyle{.speed = 0.0});  // held unchecked

  // The single acceleration value fills both the accel_in and accel_out ratios, and with no start
  // slot given start_index becomes -1.
  const MoveRequest planned = MoveStyle{.speed = 1.0, .acceleration = 1.0, .loop = true}.request(3);
  EXPECT_EQ(planned, (MoveRequest{.aim_index = 3, .start_index = -1, .loop = true, .relative_speed = 1.0,
                                  .accel_in_ratio = 1.0, .accel_out_ratio = 1.0}));
  EXPECT_EQ(MoveStyle{}.request(5, 0).start_index, 0);  // slot 0 is a start, not "absent"
  // An acceleration of 0 is a valid value and is passed on as 0.0, not replaced by the default
  // 0.25. A speed of 0 is refused instead.
  EXPECT_EQ(MoveStyle{.acceleration = 0.0}.request(1).accel_out_ratio, 0.0);
}

TEST(MoveStyle, OutOfRangeStylesAreRefusedWhenAMoveIsMade) {
  struct Case {
    MoveStyle style;
    const char* text;
  };
  // Fields left out of a row keep their valid defaults, so the field that is set causes the
  // refusal.
  const std::vector<Case> cases = {
      {{.speed = 0.0}, "bad_argument: speed must be above 0 and at most 1, got 0.0 (MoveStyle)"},
      {{.speed = 1.5}, "bad_argument: speed must be above 0 and at most 1, got 1.5 (MoveStyle)"},
      {{.acceleration = 1.5}, "bad_argument: acceleration must be from 0 to 1, got 1.5 (MoveStyle)"},
      {{.acceleration = -0.1}, "bad_argument: acceleration must be from 0 to 1, got -0.1 (MoveStyle)"},
      // both wrong: speed is tested first
      {{.speed = -1.0, .acceleration = 2.0}, "bad_argument: speed must be above 0 and at most 1, got -1.0 (MoveStyle)"},
      {{.speed = std::numeric_limits<double>::quiet_NaN()},
       "bad_argument: speed must be a finite number, got nan. A non-finite value would drive the axis at full speed "
       "(MoveStyle)"},
  };
  // A public call: the refusal is the public error itself, caught as an Error.
  for (const Case& c : cases) {
    try {
      (void)c.style.request(2);
      // ADD_FAILURE records a failure without throwing by default, so the handler below does not
      // catch it, and the loop goes on to the next row.
      ADD_FAILURE() << c.text;
    } catch (const Error& e) {
      // The handler catches the base class, so the concrete kind is checked through its name.
      EXPECT_STREQ(e.kind_name(), "CommandError");
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(MoveOutcome, SuccessAndTextForms) {
  struct Case {
    MoveOutcome outcome;
    bool success;
    const char* text;
  };
  // Seconds become whole milliseconds by cutting, not rounding: 1.2347 s is 1234.7 ms and prints
  // 1234, and -0.0004 s prints 0 without a sign. Success needs both flags. A move that was not
  // accepted reads as refused even if completed is set, and a reason is added after a colon when
  // there is one.
  const std::vector<Case> cases = {
      {MoveOutcome{.accepted = true, .completed = true, .duration = 1.2347}, true, "MoveOutcome(ok, 1234 ms)"},
      {MoveOutcome{.accepted = true, .completed = true, .duration = 0.0005}, true, "MoveOutcome(ok, 0 ms)"},
      {MoveOutcome{.accepted = true, .completed = true, .duration = 2.9999}, true, "MoveOutcome(ok, 2999 ms)"},
      {MoveOutcome{.accepted = true, .completed = true, .duration = -0.0004}, true, "MoveOutcome(ok, 0 ms)"},
      {MoveOutcome{.accepted = false, .completed = false, .duration = 0.0, .reason = "slot 3 is empty"}, false,
       "MoveOutcome(refused: slot 3 is empty)"},
      {MoveOutcome{.accepted = true, .completed = false, .duration = 60.0}, false, "MoveOutcome(timed out)"},
      {MoveOutcome{.accepted = true, .completed = false, .duration = 4.0, .reason = "missed by 1.20 degrees"}, false,
       "MoveOutcome(timed out: missed by 1.20 degrees)"},
      {MoveOutcome{.accepted = false, .completed = true, .duration = 1.0}, false, "MoveOutcome(refused)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.outcome.is_success(), c.success) << c.text;
    EXPECT_EQ(c.outcome.text(), c.text);
  }
}

TEST(MoveOutcome, JsonFormLeavesOutIsSuccess) {
  // The duration stays in seconds with its fraction here, unlike the milliseconds of the text
  // form, and a missing reason is written as null.
  EXPECT_EQ((MoveOutcome{.accepted = true, .completed = true, .duration = 1.5}).to_json(),
            R"({"accepted": true, "completed": true, "duration": 1.5, "reason": null})");
  EXPECT_EQ((MoveOutcome{.accepted = false, .completed = false, .duration = 0.0, .reason = "empty"}).to_json(),
            R"({"accepted": false, "completed": false, "duration": 0.0, "reason": "empty"})");
}

// The tolerances act in pose_checks_test (EachArrivalAxisMissesOnlyBeyondItsTolerance), the short-move hints
// in pose_moves_test's endings, the families without poses in pose_slots_test's refusals.
TEST(PoseFieldName, IsTheKeyAPosesRecordHoldsTheAxisUnder) {
  for (RigAxis axis : RigAxis::members()) {
    // One axis is set on a fresh pose and the others stay null, so 1.5 can stand under one key.
    // The quotes and colon in the search make the whole key match, not a part of a longer one.
    const std::string text = plain_json(to_plain(RigPose{}.with_axis(axis, 1.5)));
    EXPECT_NE(text.find("\"" + std::string(pose_field_name(axis)) + "\": 1.5"), std::string::npos)
        << axis.name() << ": " << text;
  }
}

}  // namespace
}  // namespace daderuvid

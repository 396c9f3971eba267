/*
 * Checks the guards that test a caller's argument before a command uses it: finite numbers,
 * fractions and slot numbers, given as plain C++ numbers or as ArgValue. Accepted values must come
 * back unchanged. A refusal is caught and turned into plain data, so one table can compare failure
 * name, message and command together. The last test runs a guard inside surfaced, where the
 * refusal must come out as a public error type with its own text.
 */
#include "daderuvid/api/guards.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/api/errors.h"

namespace daderuvid {
namespace {

// NaN is unequal to itself, so it serves here as an input whose printed form is compared, not as
// an expected value.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The refusal a guard throws, as (failure name, message, command); empty
// failure when it accepted.
struct Refusal {
  std::string failure;
  std::string message;
  std::optional<std::string> command;
};

// Turns a thrown SessionError into data that can be compared. An accepting check gives an empty
// failure name, so a table row that expects a refusal fails instead of passing unnoticed. Other
// exception types are not caught here and end the test as a failure.
template <class Check>
Refusal refusal_of(Check check) {
  try {
    check();
  } catch (const SessionError& e) {
    return {std::string(session_failure_name(e.failure())), e.message(), e.command()};
  }
  return {};
}

TEST(DebugForm, AsADeveloperWouldTypeTheValue) {
  // The value's type must show in the text: 0.0 keeps its decimal point while the whole number -3
  // has none. The row for -0.0 matters because it compares equal to 0.0, so the sign shows up just
  // in the text.
  const std::vector<std::pair<ArgValue, std::string>> cases = {
      {ArgValue{}, "None"},   {true, "True"},        {false, "False"},     {std::int64_t{-3}, "-3"},
      {0.0, "0.0"},           {-0.0, "-0.0"},        {2.5, "2.5"},         {1e100, "1e+100"},
      {NaN, "nan"},           {INF, "inf"},          {-INF, "-inf"},       {std::string("fast"), "'fast'"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(debug_form(value), text);
}

TEST(Guards, FiniteAcceptsNumbersUnchanged) {
  EXPECT_EQ(guards::finite("drive", "pan", 0.0), 0.0);
  EXPECT_EQ(guards::finite("drive", "pan", -12.5), -12.5);
  EXPECT_EQ(guards::finite("drive", "pan", 3), 3);  // a whole number stays whole
  // Checks the return type at compile time. The comparison above would still hold if the guard
  // returned the double 3.0, because 3.0 == 3.
  static_assert(std::is_same_v<decltype(guards::finite("c", "n", 3)), int>);
  EXPECT_EQ(guards::finite("drive", "pan", ArgValue(std::int64_t{4})), ArgValue(std::int64_t{4}));
  EXPECT_EQ(guards::finite("drive", "pan", ArgValue(-1.5)), ArgValue(-1.5));
}

// The expected texts are string literals, so these pointers stay valid for the whole test.
struct MessageRow {
  const char* what;
  std::function<void()> check;
  const char* failure;
  const char* message;
  const char* command;
};

TEST(Guards, RefusalMessages) {
  // The rows also fix the order of the tests. With a count of 0, slot 2.5 is refused as not whole,
  // while slot 0 gets as far as the count and is UNSUPPORTED. The upper end in a message is the
  // count less one: 16 slots give "from 0 to 15". A bool is refused as a number even though C++
  // would convert it to 1.
  const std::vector<MessageRow> rows = {
      // finite
      {"finite true", [] { guards::finite("settings.shutter_duration", "seconds", ArgValue(true)); },
       "INVALID_ARGUMENT", "seconds must be a number, got True", "settings.shutter_duration"},
      {"finite text", [] { guards::finite("drive", "pan", ArgValue(std::string("1"))); }, "INVALID_ARGUMENT",
       "pan must be a number, got '1'", "drive"},
      {"finite None", [] { guards::finite("drive", "pan", ArgValue{}); }, "INVALID_ARGUMENT",
       "pan must be a number, got None", "drive"},
      {"finite nan", [] { guards::finite("drive", "pan", NaN); }, "INVALID_ARGUMENT",
       "pan must be a finite number, got nan. A non-finite value would drive the axis at full speed", "drive"},
      {"finite inf", [] { guards::finite("drive", "tilt", INF); }, "INVALID_ARGUMENT",
       "tilt must be a finite number, got inf. A non-finite value would drive the axis at full speed", "drive"},
      {"finite -inf", [] { guards::finite("drive", "tilt", ArgValue(-INF)); }, "INVALID_ARGUMENT",
       "tilt must be a finite number, got -inf. A non-finite value would drive the axis at full speed", "drive"},
      // fraction
      {"fraction 0 no zero", [] { guards::fraction("MoveStyle", "speed", 0.0, {.allow_zero = false}); },
       "INVALID_ARGUMENT", "speed must be above 0 and at most 1, got 0.0", "MoveStyle"},
      {"fraction whole 0 no zero",
       [] { guards::fraction("MoveStyle", "speed", ArgValue(std::int64_t{0}), {.allow_zero = false}); },
       "INVALID_ARGUMENT", "speed must be above 0 and at most 1, got 0", "MoveStyle"},
      {"fraction above 1", [] { guards::fraction("MoveStyle", "acceleration", 1.5, {.allow_zero = true}); },
       "INVALID_ARGUMENT", "acceleration must be from 0 to 1, got 1.5", "MoveStyle"},
      {"fraction just above 1",
       [] { guards::fraction("MoveStyle", "acceleration", std::nextafter(1.0, 2.0), {.allow_zero = true}); },
       "INVALID_ARGUMENT", "acceleration must be from 0 to 1, got 1.0000000000000002", "MoveStyle"},
      {"fraction negative", [] { guards::fraction("MoveStyle", "acceleration", -0.25, {.allow_zero = true}); },
       "INVALID_ARGUMENT", "acceleration must be from 0 to 1, got -0.25", "MoveStyle"},
      {"fraction whole 2", [] { guards::fraction("MoveStyle", "speed", 2, {.allow_zero = false}); },
       "INVALID_ARGUMENT", "speed must be above 0 and at most 1, got 2", "MoveStyle"},
      {"fraction nan", [] { guards::fraction("MoveStyle", "speed", NaN, {.allow_zero = false}); }, "INVALID_ARGUMENT",
       "speed must be a finite number, got nan. A non-finite value would drive the axis at full speed", "MoveStyle"},
      {"fraction true", [] { guards::fraction("MoveStyle", "speed", ArgValue(true), {.allow_zero = false}); },
       "INVALID_ARGUMENT", "speed must be a number, got True", "MoveStyle"},
      // slot
      {"slot 16 of 16", [] { guards::slot("poses.store", 16, 16); }, "INVALID_ARGUMENT",
       "slot must be from 0 to 15, got 16", "poses.store"},
      {"slot -1", [] { guards::slot("poses.store", -1, 16); }, "INVALID_ARGUMENT", "slot must be from 0 to 15, got -1",
       "poses.store"},
      {"slot 3.0", [] { guards::slot("poses.store", ArgValue(3.0), 16); }, "INVALID_ARGUMENT",
       "slot must be a whole number, got 3.0", "poses.store"},
      {"slot true", [] { guards::slot("poses.store", ArgValue(true), 16); }, "INVALID_ARGUMENT",
       "slot must be a whole number, got True", "poses.store"},
      {"slot own name", [] { guards::slot("poses.move_to", 12, 12, {.name = "start"}); }, "INVALID_ARGUMENT",
       "start must be from 0 to 11, got 12", "poses.move_to"},
      {"slot own name, not whole", [] { guards::slot("poses.move_to", ArgValue(0.5), 12, {.name = "start"}); },
       "INVALID_ARGUMENT", "start must be a whole number, got 0.5", "poses.move_to"},
      {"no slots", [] { guards::slot("poses.store", 0, 0); }, "UNSUPPORTED", "this unit has no pose slots",
       "poses.store"},
      {"no slots, negative count", [] { guards::slot("poses.store", ArgValue(std::int64_t{2}), -1); }, "UNSUPPORTED",
       "this unit has no pose slots", "poses.store"},
      {"no slots but not whole first", [] { guards::slot("poses.store", ArgValue(2.5), 0); }, "INVALID_ARGUMENT",
       "slot must be a whole number, got 2.5", "poses.store"},
      {"slot huge unsigned", [] { guards::slot("poses.store", std::uint64_t{18446744073709551615u}, 16); },
       "INVALID_ARGUMENT", "slot must be from 0 to 15, got 18446744073709551615", "poses.store"},
  };
  for (const MessageRow& row : rows) {
    // Adds the row's label to a failure report; without it each row would report the same source
    // lines.
    SCOPED_TRACE(row.what);
    const Refusal refusal = refusal_of(row.check);
    EXPECT_EQ(refusal.failure, row.failure);
    EXPECT_EQ(refusal.message, row.message);
    // Wrapping the expected text in an optional compares the characters rather than the pointers,
    // and also fails if the refusal carries no command.
    EXPECT_EQ(refusal.command, std::optional<std::string>(row.command));
  }
}

// 1 is accepted in both modes, 0 just with allow_zero. 5e-324 is the smallest positive double, so
// passing it shows that "above 0" has no tolerance.
TEST(Guards, FractionBounds) {
  EXPECT_EQ(guards::fraction("c", "n", 1.0, {.allow_zero = false}), 1.0);
  EXPECT_EQ(guards::fraction("c", "n", 1.0, {.allow_zero = true}), 1.0);
  EXPECT_EQ(guards::fraction("c", "n", 0.0, {.allow_zero = true}), 0.0);
  // The sign bit is read directly because -0.0 == 0.0, so an equality check would not notice a
  // lost sign.
  EXPECT_TRUE(std::signbit(guards::fraction("c", "n", -0.0, {.allow_zero = true})));  // unchanged
  EXPECT_EQ(guards::fraction("c", "n", 5e-324, {.allow_zero = false}), 5e-324);
  EXPECT_EQ(guards::fraction("c", "n", 1, {.allow_zero = false}), 1);
  EXPECT_EQ(guards::fraction("c", "n", ArgValue(std::int64_t{0}), {.allow_zero = true}), ArgValue(std::int64_t{0}));
}

// For a count of 16 the accepted ends are 0 and 15. Input given as std::uint8_t or ArgValue still
// yields a result that compares with a plain integer.
TEST(Guards, SlotAcceptsTheEndsAndReturnsAPlainWholeNumber) {
  EXPECT_EQ(guards::slot("poses.store", 0, 16), 0);
  EXPECT_EQ(guards::slot("poses.store", 15, 16), 15);
  EXPECT_EQ(guards::slot("poses.store", std::uint8_t{11}, 12), 11);
  EXPECT_EQ(guards::slot("poses.store", ArgValue(std::int64_t{5}), 6), 5);
}

TEST(Guards, ARefusalThroughAPublicCallIsBadArgumentWithTheCommandName) {
  try {
    surfaced([] { return guards::slot("poses.clear", 20, 16); });
    // Reached when nothing was thrown; without it an accepted slot 20 would let the test pass. The
    // handler's type is part of the check, since an exception of an unrelated class would escape
    // and fail the test.
    ADD_FAILURE();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "bad_argument: slot must be from 0 to 15, got 20 (poses.clear)");
  }
  try {
    // Slot 1 is an ordinary number, but a count of 0 means there are no slots, which surfaces as
    // NotSupported rather than as a bad argument.
    surfaced([] { return guards::slot("poses.clear", 1, 0); });
    ADD_FAILURE();
  } catch (const NotSupported& e) {
    EXPECT_STREQ(e.what(), "unsupported: this unit has no pose slots (poses.clear)");
  }
}

}  // namespace
}  // namespace daderuvid

// Clock and span texts, and reading typed times back, from one case file.
#include "app/keyframes/clock_text.h"

#include <gtest/gtest.h>

#include "tests/app/keyframes/case_file.h"

namespace pivotta {
namespace {

using testing::load_cases;
using testing::real;

// Compares fmt_clock, fmt_span and parse_clock with rows of one JSON case file, each test walking
// its own section. The file is loaded on first use and held in a function-local static, so the
// tests read one shared copy; section names and column order must match what the tests index.
const Json& cases() {
  static const Json c = load_cases("clock_text.json");
  return c;
}

TEST(ClockText, FmtClockWritesHoursMinutesSecondsAndTenthsRoundedHalfToEven) {
  for (const Json& row : cases().at("fmt_clock")) {
    EXPECT_EQ(fmt_clock(real(row[0])), row[1].get<std::string>()) << row[0];
  }
}

TEST(ClockText, FmtSpanWritesDurationsInWords) {
  for (const Json& row : cases().at("fmt_span")) {
    EXPECT_EQ(fmt_span(real(row[0])), row[1].get<std::string>()) << row[0];
  }
}

TEST(ClockText, ParseClockReadsClockTextsPlainSecondsAndUnitWords) {
  for (const Json& row : cases().at("times")) {
    const std::string text = row[0].get<std::string>();
    const auto seconds = parse_clock(text);
    // ASSERT, because the next line dereferences the optional: an unread text ends the test here.
    ASSERT_TRUE(seconds.has_value()) << '"' << text << '"';
    EXPECT_DOUBLE_EQ(*seconds, row[1].get<double>()) << '"' << text << '"';
  }
}

TEST(ClockText, ParseClockAnswersNoneForEveryTextThatIsNotATime) {
  for (const Json& row : cases().at("not_times")) {
    const std::string text = row.get<std::string>();
    EXPECT_EQ(parse_clock(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace pivotta

// Dates and times with the C locale's names, whatever the user's language.
#include "app/core/time_text.h"

#include <clocale>
#include <cmath>

#include <gtest/gtest.h>

#include "platform/local_time.h"

namespace pivotta {
namespace {

std::tm fields(int year, int mon, int mday, int hour, int min, int sec, int wday, int yday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  t.tm_wday = wday;
  t.tm_yday = yday;
  return t;
}

TEST(TimeText, FormatsWithFixedEnglishNames) {
  const std::tm evening = fields(2026, 12, 16, 20, 26, 5, 3, 349);
  const std::tm morning = fields(2024, 1, 5, 0, 7, 9, 5, 4);
  const struct {
    const std::tm& t;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {evening, "%Y%m%d_%H%M%S", "20261216_202605"},
      {evening, "%Y-%m-%dT%H:%M:%S", "2026-12-16T20:26:05"},
      {evening, "%d %b %Y %H:%M", "16 Dec 2026 20:26"},
      {evening, "%A %a %B %p %I", "Wednesday Wed December PM 08"},
      {morning, "%H:%M:%S", "00:07:09"},
      {morning, "%y|%e|%j|%I %p", "24| 5|005|12 AM"},
      {morning, "100%% %q", "100% %q"},
      {morning, "trailing %", "trailing %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(format_time(c.t, c.pattern), c.expected);
  }
}

// Noon is the first hour of the afternoon: 11 AM, 12 PM,
// 1:00 PM; the first and last month and weekday have names, one past them "?".
TEST(TimeText, TheHalfDayAndTheNamesAtTheirEnds) {
  const struct {
    int hour;
    const char* shown;
  } hours[] = {{0, "12 AM"}, {11, "11 AM"}, {12, "12 PM"}, {13, "01 PM"}, {23, "11 PM"}};
  for (const auto& h : hours) EXPECT_EQ(format_time(fields(2024, 6, 1, h.hour, 0, 0, 6, 152), "%I %p"), h.shown) << h.hour;
  EXPECT_EQ(format_time(fields(2024, 1, 7, 0, 0, 0, 0, 6), "%b %a"), "Jan Sun");
  EXPECT_EQ(format_time(fields(2024, 12, 1, 0, 0, 0, 6, 0), "%b %a"), "Dec Sat");
  EXPECT_EQ(format_time(fields(2024, 13, 1, 0, 0, 0, 7, 0), "%b %a"), "? ?");
  EXPECT_EQ(format_time(fields(2024, 0, 1, 0, 0, 0, -1, 0), "%b %a"), "? ?");
}

TEST(TimeText, NamesStayEnglishUnderAnotherLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // Whatever locale the machine offers; the text must not follow it.
  std::setlocale(LC_ALL, "");
  EXPECT_EQ(format_time(fields(2024, 3, 1, 12, 0, 0, 5, 60), "%b %a"), "Mar Fri");
  std::setlocale(LC_ALL, before.c_str());
}

TEST(TimeText, LocalTimeIsTheSystemsLocalCalendar) {
  const double when = 1729771200.75;  // 2024-10-24 12:00:00.75 UTC
  const std::tm local = *platform::local_tm(1729771200);
  EXPECT_EQ(local_time_text(when, STAMP_FORMAT), format_time(local, STAMP_FORMAT));
  // Not finite: the epoch, not a failure.
  EXPECT_EQ(local_time_text(std::nan(""), "%Y"), format_time(*platform::local_tm(0), "%Y"));
}

}  // namespace
}  // namespace pivotta

#pragma once
// A time zone for one test: while the object lives, the C library's local time
// (mktime, the local calendar of time texts) follows the POSIX TZ text given;
// the zone before it comes back when it goes. Use it on the test's own thread,
// with no other thread converting local times meanwhile. No time is read.

#include <optional>
#include <string>

namespace pivotta::testing {

// Central European time with its summer time: UTC+1, UTC+2 from the last
// Sunday of March to the last Sunday of October. A POSIX rule, so it needs no
// zone database.
inline constexpr const char* CET_ZONE = "CET-1CEST,M3.5.0,M10.5.0/3";

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace pivotta::testing

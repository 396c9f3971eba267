/*
 * Converts with the C library's calls that fill the caller's own tm.
 */
#include "platform/local_time.h"

#include <time.h>

namespace platform {

std::optional<std::tm> local_tm(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  // With a 32-bit time_t, 2147483648 would typically wrap to -2147483648; the comparison catches
  // it.
  if (static_cast<std::int64_t>(t) != unix_seconds) return std::nullopt;
  std::tm fields{};
#if defined(_WIN32)
  if (localtime_s(&fields, &t) != 0) return std::nullopt;
#else
  if (localtime_r(&t, &fields) == nullptr) return std::nullopt;
#endif
  return fields;
}

void reload_time_zone() {
#if defined(_WIN32)
  _tzset();
#else
  tzset();
#endif
}

}  // namespace platform

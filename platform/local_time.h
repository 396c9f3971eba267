#pragma once
// Calendar fields of an instant in the computer's local time zone (daylight saving
// included), as the C library's thread-safe conversion gives them, and reading
// the zone again after the environment's TZ changed. Any thread; the instant is
// passed in, no clock is read.

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// The local calendar fields of `unix_seconds` (whole seconds since the Unix
// epoch). Empty when the system cannot represent the instant.
std::optional<std::tm> local_tm(std::int64_t unix_seconds);

// Has the C library read the time zone again from the environment (TZ), for
// the local-time conversions that follow. Not while another thread converts.
void reload_time_zone();

}  // namespace platform

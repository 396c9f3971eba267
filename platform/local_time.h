#pragma once
// Calendar fields of an instant in the computer's local time zone (daylight saving
// included), as the C library's thread-safe conversion gives them. Any thread; the
// instant is passed in, no clock is read.

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// The local calendar fields of `unix_seconds` (whole seconds since the Unix
// epoch). Empty when the system cannot represent the instant.
std::optional<std::tm> local_tm(std::int64_t unix_seconds);

}  // namespace platform

#pragma once
// Dates and times as text, in the computer's local time, with the C locale's
// fixed English names ("%b" is always "Jan" ... "Dec", whatever the user's
// language), for session folder names, file stamps, log lines and records.
// Pure functions, safe on any thread; the instant is passed in, no clock is read.

#include <ctime>
#include <string>
#include <string_view>

namespace pivotta {

// Session folders, trace files and kept files: 20241024_153005.
inline constexpr std::string_view STAMP_FORMAT = "%Y%m%d_%H%M%S";
// Records (a tilt reference's "when"): 2024-10-24T15:30:05, no zone.
inline constexpr std::string_view ISO_FORMAT = "%Y-%m-%dT%H:%M:%S";

// Formats calendar fields as the C locale's strftime does for %Y %y %m %d %e %H
// %I %M %S %p %b %B %a %A %j %%; any other directive is copied as written.
std::string format_time(const std::tm& fields, std::string_view pattern);

// The local calendar fields of a Unix time (whole seconds, rounded down). An
// instant the system cannot represent (not finite, out of range) gives the epoch.
std::tm local_fields(double unix_seconds);

// format_time of local_fields.
std::string local_time_text(double unix_seconds, std::string_view pattern);

}  // namespace pivotta

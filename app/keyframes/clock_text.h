// Times as the MOTION tab writes and reads them: a point in time or an interval
// as h:mm:ss (with tenths when there are any), a duration in words for plan
// lines, and what a user types into a time field read back as seconds.
//
// Pure functions, safe on any thread (the GUI thread calls them); nothing here
// reads time. Rounding is half-to-even on the exact double throughout, and no
// text depends on the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pivotta {

// "h:mm:ss", with "." and the tenths digit when the tenths are not 0:
// "3:00:00", "0:05:00", "0:00:02.5". Hours have no upper limit (100:00:00).
// Negative values, not-a-number and the infinities count as 0.
std::string fmt_clock(double sec);

// A duration in words: "3 h 05 min", "12 min 30 s", "45 s", "2.5 s". Below a
// minute one decimal, dropped when it is 0; from an hour on the seconds are
// dropped. Clamped like fmt_clock.
std::string fmt_span(double sec);

// Seconds from "h:mm:ss", "m:ss", ":ss", plain seconds ("90", "-5", "12,5"), or
// numbers with hour, minute and second words ("3h 5m 30s", "2 hours 3 minutes",
// "1.5h"); none for any text that is not a time, never an error. A decimal comma
// reads as a point; case and blanks at both ends do not matter. Digit groups,
// the words for infinity and not-a-number, and numbers beyond a double's range
// are not times.
std::optional<double> parse_clock(std::string_view text);

}  // namespace pivotta

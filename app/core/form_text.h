#pragma once
// What the run tabs' forms and session records share: a typed field without
// its stray blanks, and the resume time added to a stopped session's record.
// No state; any thread; time comes in as an argument.

#include <string>
#include <string_view>

#include "app/core/values.h"

namespace pivotta {

// `text` without the blanks (space, tab, CR, LF, form feed, vertical tab) at
// either end; empty when it holds nothing else.
std::string trimmed(const std::string& text);
// The same as a view into `text`.
std::string_view trim_view(std::string_view text);

// A resumed session's record: `meta` with `now` appended to "resumed" (made
// when missing or not a list; a record that is not an object starts empty);
// every other key kept.
Json add_resume_time(Json meta, const std::string& now);

}  // namespace pivotta

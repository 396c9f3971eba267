#pragma once
// Shows a plan line in a label: the plan, then its warnings in amber and its
// blockers in red, each on a line of its own (see plan_html). GUI thread only;
// no time is read.

#include <string>
#include <string_view>
#include <vector>

class QLabel;

namespace pivotta {

// Sets `label` to rich text and its text to plan_html(text, warns, blocks). The
// label's other properties (word wrap, object name, style) stay the caller's.
void set_plan(QLabel* label, std::string_view text, const std::vector<std::string>& warns = {},
              const std::vector<std::string>& blocks = {});

}  // namespace pivotta

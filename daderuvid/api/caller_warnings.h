#pragma once
// The library's warnings to the program that uses it: non-fatal notices, each
// attributed to the line of the program's own call that led to it, separate
// from the diagnostic log (DaderuvidLog), which is off until a host installs a
// sink. This channel is on from the start: a warning goes to standard error as
//   <file>:<line>: <Category>: <text>
// unless the program installs a sink of its own.

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace daderuvid {

enum class WarningCategory : std::uint8_t {
  DEPRECATION,  // an argument or call that has no effect any more
  USER,         // a condition that limits what the device can do
};

// "DeprecationWarning", "UserWarning".
std::string_view warning_category_name(WarningCategory category);

struct CallerWarning {
  WarningCategory category;
  std::string text;
  std::string file;  // the caller's source file, as the compiler names it
  std::uint32_t line = 0;

  // "<file>:<line>: <Category>: <text>"
  std::string line_text() const;

  friend bool operator==(const CallerWarning&, const CallerWarning&) = default;
};

using CallerWarningSink = std::function<void(const CallerWarning&)>;

// Replaces the process's sink; an empty function restores standard error. Any
// thread, any time.
void set_caller_warning_sink(CallerWarningSink sink);

// Hands one warning to the sink. A sink that throws is ignored: a warning never
// fails the call that gives it.
void warn_caller(WarningCategory category, std::string text, const std::source_location& caller);

}  // namespace daderuvid

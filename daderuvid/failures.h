#pragma once
// The library's internal failure kinds, below the public error layer. Each one
// carries only its message text; public calls translate them before they
// reach a caller.

#include <stdexcept>
#include <string>

namespace daderuvid {

// Misuse of a primitive, or no matching enumeration member.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A bad argument: a negative shift, a width outside 1..64, a non-finite number
// made an integer, a too-short advertisement.
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A negative index, a slice out of bounds, a position past a buffer's end.
class RangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A wait that ran out of time.
class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace daderuvid

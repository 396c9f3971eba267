#pragma once
// The C++ class name of an exception, readable ("std::runtime_error",
// "pivotta::Abort"), for the diagnostic log of a failure nobody caught. Never
// shown to users: their text names a failure by its kind (describe_error). Any
// thread; no time is read.

#include <exception>
#include <string>

namespace platform {

// "unknown" when the name cannot be told; "none" for an empty pointer.
std::string exception_class_name(const std::exception_ptr& error);

}  // namespace platform

#pragma once
// Naming the calling thread for the operating system's tools (debuggers, top,
// crash reports). The full name stays with the object that owns the thread; the
// system's copy may be shorter.

#include <string>
#include <string_view>

namespace platform {

// Longest name, in bytes, that the system keeps (Linux: 15 plus the terminator).
inline constexpr std::size_t THREAD_NAME_MAX_BYTES = 15;

// Names the calling thread. A longer name is cut to THREAD_NAME_MAX_BYTES bytes,
// never inside a UTF-8 sequence. Failures are ignored: a name is a convenience.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system reports it (empty when it cannot tell).
std::string current_thread_name();

// `name` cut the way set_current_thread_name cuts it.
std::string system_thread_name(std::string_view name);

}  // namespace platform

#pragma once
// What the operating system knows about the running program: the full path of
// its executable file, the memory it holds, the shared libraries it has mapped,
// and the identity the process shows
// to the desktop shell (the Windows taskbar groups windows and picks their icon
// by it; other systems have no such identity and the call does nothing). Any
// thread; no time is read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The running executable's full path as the system reports it (Windows: the
// module file name of the process itself; Linux: /proc/self/exe). Empty when the
// system cannot tell.
std::optional<std::filesystem::path> executable_path();

// The bytes of the process's memory resident in RAM now (Linux: from
// /proc/self/statm; Windows: the working set). Empty when the system cannot tell.
std::optional<std::uint64_t> resident_memory_bytes();

// The files of the shared libraries mapped into the process now, each once, in
// the order of their first mapping (Linux: from /proc/self/maps, the dynamic
// loader included, the program file not); empty where the system cannot tell.
std::vector<std::string> mapped_shared_libraries();

// Gives the process its application user model id (UTF-8 text). The result is not
// examined: a failure leaves the process with the shell's default identity.
void set_app_user_model_id(std::string_view id);

}  // namespace platform

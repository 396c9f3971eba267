#include "platform/process_info.h"

#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#include <shobjidl.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <cstdint>
#include <vector>
#else
#include <unistd.h>

#include <fstream>
#include <set>
#endif

namespace platform {

#if defined(_WIN32)

std::optional<std::filesystem::path> executable_path() {
  // Long paths reach 32767 characters; the buffer's full length is passed.
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0) return std::nullopt;
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

void set_app_user_model_id(std::string_view id) {
  const std::string text(id);
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
  SetCurrentProcessExplicitAppUserModelID(wide.c_str());
}

std::vector<std::string> mapped_shared_libraries() { return {}; }

std::optional<std::uint64_t> resident_memory_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return std::nullopt;
  return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

#elif defined(__APPLE__)

std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buffer(size + 1, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  return std::filesystem::path(buffer.data());
}

void set_app_user_model_id(std::string_view) {}

std::optional<std::uint64_t> resident_memory_bytes() { return std::nullopt; }

std::vector<std::string> mapped_shared_libraries() { return {}; }

#else

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

// The desktop identity of a Linux program comes from its .desktop file, not from
// a call: nothing to do.
void set_app_user_model_id(std::string_view) {}

std::optional<std::uint64_t> resident_memory_bytes() {
  // statm: total program size, then the resident pages.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  if (!(statm >> size >> resident)) return std::nullopt;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  return resident * static_cast<std::uint64_t>(page);
}

std::vector<std::string> mapped_shared_libraries() {
  // Each line: address range, permissions, offset, device, inode, then the file
  // for a mapping of one. A library is mapped in several pieces.
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> libraries;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t at = line.find('/');
    if (at == std::string::npos) continue;
    std::string file = line.substr(at);
    const std::string name = file.substr(file.rfind('/') + 1);
    // "libz.so.1", "ld-linux-x86-64.so.2", a plugin's "libqxcb.so"; not the
    // program, its fonts or the locale files.
    const std::size_t so = name.find(".so");
    if (so == std::string::npos || (so + 3 < name.size() && name[so + 3] != '.')) continue;
    if (seen.insert(file).second) libraries.push_back(std::move(file));
  }
  return libraries;
}

#endif

}  // namespace platform

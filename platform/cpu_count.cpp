/*
 * Counts the bits set in the process's own affinity mask, and turns to the machine-wide count only
 * when that mask cannot be read or comes back empty.
 */
#include "platform/cpu_count.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <bit>
#else
#include <sched.h>
#endif

namespace platform {

std::size_t usable_cpu_count() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<std::size_t>(std::popcount(static_cast<unsigned long long>(process)));
  }
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
#endif
  const unsigned machine = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 for "unknown"; the caller then gets 1.
  return machine > 0 ? machine : 1;
}

}  // namespace platform

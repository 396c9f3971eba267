#pragma once
// How many processors the running process may use: those of its CPU affinity
// (Linux: sched_getaffinity; Windows: the process affinity mask), which a
// container, taskset or a job object may have narrowed below the machine's
// count. Any thread; no time is read.

#include <cstddef>

namespace platform {

// At least 1. Falls back on the machine's count when the system cannot tell.
std::size_t usable_cpu_count();

}  // namespace platform

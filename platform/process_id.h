#pragma once
// The running process's id as the operating system numbers it. Any thread; no
// time is read.

#include <cstdint>

namespace platform {

std::int64_t process_id();

}  // namespace platform

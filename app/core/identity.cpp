/*
 * Reads the simulation switch and builds the texts that identify this process and program, taking
 * process facts from the platform layer.
 */
#include "app/core/identity.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/core/clock.h"
#include "platform/process_id.h"
#include "platform/process_info.h"

namespace pivotta {

bool has_simulate_flag(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == SIMULATE_FLAG) return true;
  }
  return false;
}

bool has_simulate_flag(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // A null entry is skipped because a string_view cannot be built from one.
    if (argv[i] != nullptr && std::string_view(argv[i]) == SIMULATE_FLAG) return true;
  }
  return false;
}

std::string make_run_tag(std::int64_t pid, double unix_seconds) {
  // Whole seconds, cut toward zero; a clock that cannot be read (not finite)
  // counts as the epoch rather than failing the start.
  const double whole = std::isfinite(unix_seconds) ? std::trunc(unix_seconds) : 0.0;
  // The bounds lie just inside the 64-bit range, as converting a larger double would be undefined.
  const auto seconds = static_cast<std::int64_t>(std::clamp(whole, -9.2e18, 9.2e18));
  const auto hex = [](std::int64_t v) {
    // Negating as unsigned also works for the lowest 64-bit value; -255 gives "-ff".
    return v < 0 ? fmt::format("-{:x}", static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v))
                 : fmt::format("{:x}", v);
  };
  // Process 4660 at 1700000000.9 seconds gives "12346553f100".
  return hex(pid) + hex(seconds);
}

const std::string& run_tag() {
  static const std::string tag = make_run_tag(platform::process_id(), real_clock()->wall());
  return tag;
}

std::string app_user_model_id() {
  std::string version(VERSION);
  for (char& c : version) {
    if (c == '.') c = '_';
  }
  return fmt::format("{}.{}.{}", TOOL_FAMILY, TOOL_NAME, version);
}

void set_windows_app_id() { platform::set_app_user_model_id(app_user_model_id()); }

}  // namespace pivotta

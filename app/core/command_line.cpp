/*
 * Finds the simulate switch through a shared helper and the folder option in one scan.
 */
#include "app/core/command_line.h"

#include "app/core/identity.h"

namespace pivotta {

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine out;
  out.simulate = has_simulate_flag(args);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != COLMAP_IDS_FLAG) continue;
    // Flag last, at index 1 of 2: i + 1 is 2, giving ".".
    out.colmap_folder = i + 1 < args.size() ? args[i + 1] : std::string(".");
    break;
  }
  return out;
}

}  // namespace pivotta

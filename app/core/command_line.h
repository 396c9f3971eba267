#pragma once
// The program's command line: which of its two modes it starts in and whether it
// drives simulated units. Arguments are looked for among those after the
// program's own name (args[0]); the ones it does not know are left to Qt, which
// receives the whole list unchanged. Pure; any thread; no time is read.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pivotta {

// The option that runs the COLMAP id fix-up on a folder instead of the window.
inline constexpr std::string_view COLMAP_IDS_FLAG = "--colmap-ids";

struct CommandLine {
  // "--simulate" anywhere after the program's name: simulated units, no hardware.
  bool simulate = false;
  // "--colmap-ids" given: the argument right after its first occurrence, whatever
  // it is, or "." (the working folder) when it is the last argument. No window is
  // made in this mode.
  std::optional<std::string> colmap_folder;

  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

CommandLine parse_command_line(std::span<const std::string> args);

}  // namespace pivotta

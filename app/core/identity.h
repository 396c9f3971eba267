#pragma once
// Who the program is: its name, version and maker, the web addresses it links to,
// the identity it shows to the desktop shell, the simulation switch of its command
// line and the run tag that makes each run's connection epochs unique. Constants
// and pure functions, safe on any thread; make_run_tag takes the time as an
// argument, run_tag() reads the real clock once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pivotta {

inline constexpr std::string_view TOOL_NAME = "Pivotta";
inline constexpr std::string_view VERSION = "1.2.0";
inline constexpr std::string_view COMPANY = "Orvane";
// The family of tools the settings folder, the log folder and the shell identity
// are named after.
inline constexpr std::string_view TOOL_FAMILY = "Kelvane";

// The maker's page listing its tools, and this tool's own page.
inline constexpr std::string_view TOOLS_URL = "https://orvane.com/tools";
inline constexpr std::string_view PAGE_URL = "https://orvane.com/tools/pivotta";

// The release check: the repository whose latest release it reads, that release's
// web page and the REST resource it requests; at most one automatic check a day.
inline constexpr std::string_view GITHUB_REPO = "pivotta/pivotta";
inline constexpr std::string_view RELEASES_URL = "https://github.com/pivotta/pivotta/releases/latest";
inline constexpr std::string_view UPDATE_API = "https://api.github.com/repos/pivotta/pivotta/releases/latest";
inline constexpr std::int64_t UPDATE_EVERY_S = 86400;

// The two links of the how-to topics: the camera-control program's download page
// and the equipment maker's shutter-release-cable finder.
inline constexpr std::string_view DCC_DOWNLOAD_URL = "https://sourceforge.net/projects/digicamcontrol/";
inline constexpr std::string_view CABLE_FINDER_URL = "https://daderuvid.com/pages/shutter-release-cables";

// The command-line argument that starts the program on simulated units.
inline constexpr std::string_view SIMULATE_FLAG = "--simulate";

// Whether one of the arguments after the program's own name (args[0]) is exactly
// "--simulate": any position, any number of times; "--simulate=1", "--SIMULATE"
// and "-simulate" do not count.
bool has_simulate_flag(std::span<const std::string> args);
bool has_simulate_flag(int argc, const char* const* argv);

// The process id in lower-case hexadecimal followed, with nothing between, by the
// whole seconds of `unix_seconds` in lower-case hexadecimal (cut toward zero).
// Two runs started in the same second differ by their process ids.
std::string make_run_tag(std::int64_t pid, double unix_seconds);

// This run's tag: make_run_tag of the process id and the real time of day at the
// first call (the program makes it at start-up). The same text for the life of
// the process; any thread.
const std::string& run_tag();

// The identity the process shows to the Windows shell: the tool family, the
// tool's name and its version with "_" for ".": "Kelvane.Pivotta.1_2_0".
std::string app_user_model_id();

// Gives the process that identity (before the Qt application is created); does
// nothing on systems without one, and a failure is ignored.
void set_windows_app_id();

}  // namespace pivotta

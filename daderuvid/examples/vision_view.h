#pragma once
// vision_view: the device library's picture viewer. It shows a Vision Module's
// picture live in a window and saves the picture shown as a PNG file. Nothing
// moves; neither the phone app nor a phone is needed.
//
//   vision_view                          look for the module on this network
//   vision_view --join NAME PASSWORD     first put it on that Wi-Fi network
//   vision_view --ip 192.168.1.40        the module's address is known
//   vision_view --quality low            a lower quality for a slow network
//
// 1. With --join the program connects to the module's own Bluetooth and puts
//    it on that network; the address it is given is printed. This computer must
//    be on the same network. For now the name and the password may hold only
//    A-Z, a-z, 0-9 and - _ .
// 2. Without --ip it looks for the module on this network and takes the first
//    one heard.
// 3. The picture is received and decoded on a thread of its own ("vision-view");
//    --quality sets the module's picture quality first, and a lower quality
//    keeps the picture flowing on a slow network.
// 4. A window shows the latest picture, scaled to about --width pixels wide
//    (640 by default); its title and the terminal show how many pictures are
//    shown a second. Drawing is what limits the window.
// 5. S saves the picture shown, at its full size, as a PNG file in the current
//    folder; Esc, or closing the window, stops.
//
// The receiving thread shares with the window only the newest picture (with its
// scaled PPM), the count of pictures received, the error texts and the stop
// flag. It never touches the window, and a stream failure it meets is printed
// by the window's next tick, which then closes the window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/timebase.h"
#include "daderuvid/api/vision_network.h"

class QWidget;

namespace daderuvid::examples::vision_view {

inline constexpr double FIND_SECONDS = 5.0;     // listening for beacons when no address is known
inline constexpr double PICTURE_TIMEOUT = 3.0;  // silence that ends one pass over the pictures
inline constexpr double REPORT_EVERY = 5.0;     // least time between two statistics lines
inline constexpr int FIRST_TICK_MS = 10;        // after the window is built
inline constexpr int TICK_EVERY_MS = 5;         // after the end of each tick
inline constexpr double RATE_WINDOW = 1.0;      // least length of a shown-pictures rate window
inline constexpr int DEFAULT_WIDTH = 640;

inline constexpr const char* PROGRAM = "daderuvid-vision_view";
inline constexpr const char* DESCRIPTION = "Shows the Vision Module's picture live in a window.";

// Exit statuses.
inline constexpr int SHOWN = 0;
inline constexpr int FAILED = 1;
inline constexpr int COMMAND_LINE_ERROR = 2;

struct ViewOptions {
  std::optional<std::string> ip = std::nullopt;
  std::optional<std::pair<std::string, std::string>> join = std::nullopt;  // NAME, PASSWORD
  std::int64_t width = DEFAULT_WIDTH;
  std::optional<std::string> quality = std::nullopt;  // "low", "medium" or "high"

  bool operator==(const ViewOptions&) const = default;
};

// What parse() made of the arguments: the options, or the status the program
// ends with at once (0 after the help, 2 after a command-line error).
struct Parsed {
  std::optional<ViewOptions> options;
  int status = 0;
};

// The command line: --ip IP, --join NAME PASSWORD, --width WIDTH (a whole
// number), --quality {low,medium,high}, -h/--help. An option may be given as
// "--name=value" and by any unambiguous beginning of its name; the last of a
// repeated option counts. The help goes to `out`; an error prints the usage and
// "vision_view: error: ..." to `err`.
Parsed parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What a run talks to, and the hooks the tests drive it through. The defaults
// are the real module, clock, file names and folder.
struct RunSetup {
  std::function<VisionModuleLink()> connect = {};  // empty: connect_vision_module() with its defaults
  int beacon_port = BEACON_PORT;
  double find_seconds = FIND_SECONDS;
  int video_port = VIDEO_PORT;
  int status_port = STATUS_PORT;
  int command_port = BITRATE_PORT;
  double picture_timeout = PICTURE_TIMEOUT;
  NowFn clock = {};  // the window's rate measure; empty: the monotonic clock
  // The stream's time-outs (the quality's confirmation, the picture reads);
  // none: the monotonic clock and real waits.
  TimebaseRef stream_time = nullptr;
  std::function<std::chrono::system_clock::time_point()> wall_clock = {};  // a snapshot's name; empty: now
  std::string folder = {};  // UTF-8; where snapshots go; empty: the current working folder
  // How long the end of a run waits for the receiving thread to notice the stop
  // (it looks after each picture and at the end of each pass). A thread still
  // busy after that is left to end on its own; it owns everything it uses.
  double stop_wait = 1.0;
  // Called on the window's thread at the end of every tick, with the window.
  std::function<void(QWidget& window)> after_tick = {};
};

// The module's address: joined (printing what the module said), given, or found
// on the network; absent when nothing was heard (after saying so). The library's
// public errors reach the caller.
std::optional<std::string> find_ip(const ViewOptions& options, const RunSetup& setup, std::ostream& out);

// Whether a window can be shown: a platform that needs no display, or, where
// the desktop needs one, a display named by DISPLAY or WAYLAND_DISPLAY whose
// server accepts a connection (a display on another host is given 2 s).
bool display_available();

// The program after parsing: 1 when there is no display (before any contact with
// a module), when joining or finding failed with a public error, or when no
// address was found; 0 once the window was shown and closed, by the user or
// after a stream failure was printed. Lines go to `out`; a snapshot that cannot
// be written is reported on `err`.
int main(const ViewOptions& options, const RunSetup& setup, std::ostream& out, std::ostream& err);

// parse() and main(): the executable's whole program. A failure main() does not
// catch itself is printed to `err` as "error: <text>" and gives 1.
int run(const std::vector<std::string>& args, const RunSetup& setup, std::ostream& out, std::ostream& err);

}  // namespace daderuvid::examples::vision_view

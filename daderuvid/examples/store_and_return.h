#pragma once
// Stores the current position, moves away from it, and returns to it.
//
// Build the library with its sample programs, then run this one:
//
//     cmake -S . -B build -G Ninja && cmake --build build
//     build/daderuvid/examples/daderuvid-store_and_return
//
// **This program moves the equipment.** It drives one axis at a quarter of the
// maximum speed for two seconds and then makes a planned move back to the
// starting position. Keep the path of the equipment clear and stay within
// reach of the power switch. Ctrl-C stops the equipment before the program
// exits.
//
// Steps:
//   1. connect() opens the only unit in range (or the one whose address is in
//      MAC below) and reads its identity and a first reading.
//   2. The axis comes from device.info().axes (pan on a head, the carriage on
//      a slider), and an empty slot from device.poses.stored(), so that no
//      stored pose is overwritten.
//   3. A fitted focus motor is prepared with focus.setup(): a stored pose on
//      such a unit includes the focus position, and the library refuses pose
//      operations until the device has learned the lens ends.
//   4. The current position is stored; the library confirms that the device
//      stored it.
//   5. The axis moves with move.joystick(), repeated every 100 ms, and
//      move.stop() stops it.
//   6. The planned move back: its result states whether the device accepted
//      the move, whether it completed, how long it took and whether the
//      equipment reached the pose.
//   7. The slot is cleared and the connection closed.
//
// Refusals, such as an empty slot or a device that does not store the pose,
// are returned as results with a reason and are not raised.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "daderuvid/api/api.h"

namespace daderuvid::examples::store_and_return {

// The Bluetooth address of the unit to move, in any form connect() takes, for
// example "D2:4F:86:3A:C1:5B". Empty: the only unit in range.
inline constexpr std::string_view MAC = "";

inline constexpr double SCAN_SECONDS = 8.0;     // how long connect() may search, seconds
inline constexpr double DRIVE_SPEED = 0.25;     // joystick speed of the driven axis, positive direction
inline constexpr double DRIVE_SECONDS = 2.0;    // how long the axis is driven
inline constexpr double RESEND_INTERVAL = 0.1;  // pause after each joystick command, seconds

// The pose slots the program may use, in the order it tries them.
inline constexpr std::array<std::int64_t, 12> SLOTS{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// An axis the program can drive and the joystick option that drives it.
struct DrivableAxis {
  RigAxis axis;
  std::string_view option;
};
// Most preferred first.
inline constexpr std::array<DrivableAxis, 3> PREFERRED{{
    {RigAxis::PAN, "pan"},
    {RigAxis::SLIDE, "slide"},
    {RigAxis::JIB_PAN, "jib_pan"},
}};

struct Options {
  double scan_seconds = SCAN_SECONDS;
  double drive_seconds = DRIVE_SECONDS;
  // The clock and pauses of every wait: the scan, the connection, the Device's
  // waits and the drive; none: the monotonic clock.
  TimebaseRef time = nullptr;
};

// The joystick option for the first available axis, or nothing.
std::optional<std::string> pick_axis(Device& device);

// Moves `axis` at `speed` for `seconds`, then stops. Its clean-up stops the
// equipment even when the loop is interrupted (an error of a joystick call, or
// Ctrl-C), and the interruption then goes on to the caller. `axis` is one of
// the joystick options ("pan", "tilt", "slide", "jib_pan", "jib_tilt",
// "linear", "angular"); another name is refused with ArgumentError.
void drive_for(Device& device, std::string_view axis, double speed, double seconds,
               const TimebaseRef& time = nullptr);

// The program: 0 when the equipment returned to the stored pose, 1 for every
// refusal it reports itself. `transport` goes unchanged to connect(); none lets
// connect() open the desktop radio, which disconnect() closes. Once connected,
// every way out (a return, an error, Ctrl-C as Interrupted) first stops the
// equipment without waiting and disconnects.
int main(std::shared_ptr<Transport> transport, const Options& options, std::ostream& out);

// main() as the executable runs it: no arguments are taken (any given is a
// usage error, 2); an error main() does not catch is printed to `err` as
// "error: <text>" and gives 1; Ctrl-C gives 130 after the clean-up.
int run(const std::vector<std::string>& args, std::shared_ptr<Transport> transport, std::ostream& out,
        std::ostream& err);

}  // namespace daderuvid::examples::store_and_return

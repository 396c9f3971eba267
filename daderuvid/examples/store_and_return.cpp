#include "daderuvid/examples/store_and_return.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>
#include <source_location>
#include <utility>

#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/examples/interrupt.h"
#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid::examples::store_and_return {
namespace {

constexpr std::string_view NO_DEVICE = "no daderuvid device found: is it powered, in range, and is Bluetooth on?";
constexpr std::string_view CHOOSE_ONE =
    "This program moves the unit it connects to and does not choose one. Enter the unit's address in MAC at the "
    "top of this file.";

// The style of the move back: slow, with long ramps.
constexpr double RETURN_SPEED = 0.15;
constexpr double RETURN_ACCELERATION = 0.4;

// MAC as connect() takes it: none when it is empty. (Kept out of a conditional
// expression: g++ 12 builds a valueless variant from `MAC.empty() ? ArgValue{}
// : ArgValue{...}` once the condition is a constant.)
ArgValue address_option() {
  if (MAC.empty()) return {};
  return std::string(MAC);
}

// Each line is flushed, so progress shows at once also when the output is piped.
void line(std::ostream& out, const std::string& text) { out << text << '\n' << std::flush; }

// "+0.25": the value with its sign, also when positive.
std::string with_sign(double value, int digits) {
  std::string text = pyfmt::fixed(value, digits);
  return text.starts_with('-') ? text : "+" + text;
}

JoystickSpeeds speeds_for(std::string_view axis, double speed) {
  static constexpr std::array<std::pair<std::string_view, double JoystickSpeeds::*>, 7> OPTIONS{{
      {"pan", &JoystickSpeeds::pan},
      {"tilt", &JoystickSpeeds::tilt},
      {"slide", &JoystickSpeeds::slide},
      {"jib_pan", &JoystickSpeeds::jib_pan},
      {"jib_tilt", &JoystickSpeeds::jib_tilt},
      {"linear", &JoystickSpeeds::linear},
      {"angular", &JoystickSpeeds::angular},
  }};
  JoystickSpeeds speeds;
  for (const auto& [name, field] : OPTIONS) {
    if (name == axis) {
      speeds.*field = speed;
      return speeds;
    }
  }
  throw ArgumentError("drive_for: there is no joystick option named '" + std::string(axis) + "'");
}

// A unit with several possible layouts that reports the NONE layout has
// reported none.
bool reported(const std::optional<DdvSetup>& layout) { return layout && *layout != DdvSetup::NONE; }

bool supports(const Info& info, Capability capability) {
  return std::find(info.capabilities.begin(), info.capabilities.end(), capability) != info.capabilities.end();
}

// Steps 4 to 13 of a run, on the connected unit; the caller cleans up.
int run_connected(Device& device, const Options& options, std::ostream& out) {
  check_interrupt();  // Ctrl-C while connecting: nothing is stored or moved

  const Info info = device.info();
  const std::string layout = reported(info.layout) ? lower_name(info.layout->name()) : std::string("(not reported)");
  line(out, "connected to " + info.name + ", layout " + layout);

  if (!supports(info, Capability::STORED_POSE) || !supports(info, Capability::MANUAL_DRIVE)) {
    line(out, info.name + " does not support stored poses or joystick control; this program requires both");
    return 1;
  }

  const std::optional<std::string> axis = pick_axis(device);
  if (!axis) {
    line(out, "this program does not support the " + layout + " layout; use a head, a slider or a jib");
    return 1;
  }

  const std::vector<std::int64_t> listed = device.poses.stored();
  const std::set<std::int64_t> stored(listed.begin(), listed.end());
  const auto free_slot = std::find_if(SLOTS.begin(), SLOTS.end(), [&](std::int64_t s) { return !stored.contains(s); });
  if (free_slot == SLOTS.end()) {
    line(out, "every pose slot is in use; clear one and run the program again");
    return 1;
  }
  const std::int64_t slot = *free_slot;

  if (device.status().has_focus_motor.value_or(false)) {
    line(out, "focus motor   preparing; the first time after power-on the ring turns end to end ...");
    device.focus.setup();
  }

  check_interrupt();
  if (!device.poses.store(slot)) {
    line(out, fmt::format("the device did not store slot {}", slot));
    return 1;
  }
  line(out, fmt::format("stored        slot {}", slot));

  line(out, "driving       " + *axis + " at " + with_sign(DRIVE_SPEED, 2) + " for " +
                pyfmt::fixed(options.drive_seconds, 1) + " s");
  drive_for(device, *axis, DRIVE_SPEED, options.drive_seconds, options.time);
  check_interrupt();  // Ctrl-C during the drive's stop: no move back

  const MoveStyle style{.speed = RETURN_SPEED, .acceleration = RETURN_ACCELERATION};
  line(out, fmt::format("returning     slot {}, {}% speed", slot, pyfmt::fixed(style.speed * 100.0, 0)));
  const MoveOutcome result = device.poses.move_to(slot, {.style = style});

  if (result.is_success()) {
    line(out, "arrived in " + pyfmt::fixed(result.duration, 1) + " s");
  } else {
    line(out, "did not arrive: " + result.reason.value_or(""));
  }
  line(out, "as JSON       " + result.to_json());

  device.poses.clear(slot);
  return result.is_success() ? 0 : 1;
}

// A stop that does not wait for the equipment to rest, then the disconnect,
// which runs even when the stop fails; the first failure goes on.
void clean_up(Device& device) {
  std::exception_ptr failure;
  try {
    device.move.stop(0.0);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    device.disconnect();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::optional<std::string> pick_axis(Device& device) {
  const std::vector<RigAxis> axes = device.info().axes;
  for (const DrivableAxis& preferred : PREFERRED) {
    if (std::find(axes.begin(), axes.end(), preferred.axis) != axes.end()) return std::string(preferred.option);
  }
  return std::nullopt;
}

void drive_for(Device& device, std::string_view axis, double speed, double seconds, const TimebaseRef& time) {
  const JoystickSpeeds speeds = speeds_for(axis, speed);
  const TimebaseRef clock = timebase_or_default(time);
  const double deadline = clock->now() + seconds;
  try {
    // The clock is read only before each command: the axis moves for about
    // `seconds` plus at most one interval and one reply time.
    while (clock->now() < deadline) {
      check_interrupt();
      device.move.joystick(speeds);
      clock->sleep(RESEND_INTERVAL);
    }
  } catch (...) {
    device.move.stop();  // waits for the equipment to rest, then the error or Ctrl-C goes on
    throw;
  }
  device.move.stop();
}

int main(std::shared_ptr<Transport> transport, const Options& options, std::ostream& out) {
  line(out, "scanning for " + pyfmt::fixed(options.scan_seconds, 0) + " s ...");
  std::shared_ptr<Device> device;
  try {
    // The program never chooses a unit: without MAC, connect() takes the only
    // one in range and refuses when it hears several.
    // connect() itself, with every wait of the connection and of the Device on
    // the program's clock (none: the monotonic clock, as connect() uses).
    device = connecting::connect_with(
        {.mac = address_option(), .timeout = options.scan_seconds, .transport = std::move(transport)},
        std::source_location::current(), {.clock = options.time});
  } catch (const ConnectionError& e) {
    if (e.reason == reasons::NOT_FOUND) {
      line(out, std::string(NO_DEVICE));
    } else if (e.reason == reasons::AMBIGUOUS) {
      line(out, e.message + "\n\n" + std::string(CHOOSE_ONE));
    } else {
      line(out, "could not connect: " + e.message);
    }
    return 1;
  }

  // From here on every way out stops the equipment and disconnects first.
  int status = 1;
  try {
    status = run_connected(*device, options, out);
  } catch (...) {
    try {
      clean_up(*device);
    } catch (...) {
      // the error that ended the run is the one to report
    }
    throw;
  }
  clean_up(*device);
  return status;
}

int run(const std::vector<std::string>& args, std::shared_ptr<Transport> transport, std::ostream& out,
        std::ostream& err) {
  return run_without_arguments("daderuvid-store_and_return", args, out, err,
                               [&] { return main(std::move(transport), {}, out); });
}

}  // namespace daderuvid::examples::store_and_return

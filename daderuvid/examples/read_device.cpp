/*
 * Scans for units, connects to the first recognised one, prints its identity and one reading, then
 * counts the readings that stream in. Ctrl-C is polled between these steps and inside the watch,
 * and leaves as an exception. On that way out the subscription is cancelled before the connection
 * closes, because the watch is nested inside the connection's scope. The watch and the connection
 * take separate clocks from the options, so each can be driven on its own.
 */
#include "daderuvid/examples/read_device.h"

#include <fmt/format.h>

#include <algorithm>
#include <source_location>

#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/examples/interrupt.h"
#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid::examples::read_device {
namespace {

// A subscription that leaves its stream however the watch ends.
class CancelAtExit {
 public:
  // Shares ownership of the subscription, which must not be null since the destructor uses it
  // unchecked.
  explicit CancelAtExit(std::shared_ptr<Subscription<DeviceStatus>> sub) : sub_(std::move(sub)) {}
  ~CancelAtExit() { sub_->cancel(); }
  // A copy's destructor would cancel the subscription while the original still reads from it.
  CancelAtExit(const CancelAtExit&) = delete;
  CancelAtExit& operator=(const CancelAtExit&) = delete;

 private:
  std::shared_ptr<Subscription<DeviceStatus>> sub_;
};

// The longest single wait of the watch: Ctrl-C is noticed within this time.
constexpr double INTERRUPT_CHECK_SECONDS = 0.1;

// Joins the texts with ", " and gives an empty string for an empty list, which callers replace
// with words such as "none". The separator depends on `out` having text, so leading items with
// empty texts leave no comma.
template <class T, class F>
std::string joined(const std::vector<T>& items, F&& text) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += text(item);
  }
  return out;
}

std::string layout_text(const std::optional<DdvSetup>& layout) {
  return layout ? lower_name(layout->name()) : std::string("n/a");
}

// A unit with several possible layouts that reports the NONE layout has
// reported none.
std::string identity_layout_text(const std::optional<DdvSetup>& layout) {
  // Only the NONE layout is treated differently from layout_text, which the scan list uses
  // directly and which prints NONE by its lower-case name.
  return layout && *layout == DdvSetup::NONE ? std::string("n/a") : layout_text(layout);
}

std::string names(const std::vector<std::string>& items) {
  return joined(items, [](const std::string& s) { return s; });
}

// Each line is flushed, so progress shows at once also when the output is piped.
void line(std::ostream& out, const std::string& text) { out << text << '\n' << std::flush; }

}  // namespace

std::string seen_line(const Seen& unit) {
  std::string modules = names(unit.modules);
  if (modules.empty()) modules = "no modules";
  const char* suffix = unit.recognised ? "" : "   (combination not supported)";
  return fmt::format("{} {}  {:>4} dBm  {}  [{}]{}", unit.name, unit.mac, unit.signal, layout_text(unit.layout),
                     modules, suffix);
}

void print_identity(Device& device, std::ostream& out) {
  const Info info = device.info();
  const char* verdict = info.firmware_ok ? "supported; update to the latest with the daderuvid app" : "update required";
  std::string modules = names(info.modules);
  if (modules.empty()) modules = "none";
  std::string axes = joined(info.axes, [](RigAxis a) { return lower_name(a.name()); });
  if (axes.empty()) axes = "none";
  const std::string can_do = joined(info.capabilities, [](Capability c) { return lower_name(c.name()); });
  line(out, "connected     " + info.name + "  " + info.mac);
  line(out, "  firmware    " + info.firmware + "  \u00b7  radio " + info.radio_firmware + "  \u00b7  " + verdict);
  line(out, "  layout      " + identity_layout_text(info.layout));
  line(out, "  modules     " + modules);
  line(out, "  axes        " + axes);
  line(out, "  can do      " + can_do);
  line(out, "  as JSON     " + info.to_json());
}

void print_reading(const DeviceStatus& status, std::ostream& out) {
  // Tests whether a value is present, not its size: a battery at 0 prints "0%", a missing one
  // "n/a".
  const std::string battery = status.battery_percent ? pyfmt::fixed(*status.battery_percent, 0) + "%" : "n/a";
  const std::string activity = status.activity ? std::string(activity_value(*status.activity)) : "n/a";
  std::string poses = "none stored";
  if (!status.stored_pose_slots.empty()) {
    poses = "[" + joined(status.stored_pose_slots, [](std::int64_t s) { return fmt::format("{}", s); }) + "]";
  }
  line(out, "reading       " + activity + "  \u00b7  battery " + battery);
  line(out, "  poses       " + poses);
  line(out, std::string("  moving      ") + pyfmt::boolean(status.is_moving()));
  line(out, std::string("  calibrated  ") + (status.is_calibrated ? pyfmt::boolean(*status.is_calibrated) : "n/a"));
  line(out, "  as JSON     " + status.to_json());
}

// Fixes the deadline once, then waits in short slices until it passes or the stream ends. Every
// reading is counted, but a line is printed only when a second has gone by since the last one: at
// four readings a second, 5 seconds count about 20 and print about 5 lines.
std::int64_t watch(Device& device, double seconds, std::ostream& out, const TimebaseRef& time) {
  const TimebaseRef clock = timebase_or_default(time);
  std::int64_t frames = 0;
  // Zero on the monotonic clock: in practice the first reading prints at once.
  double last_printed = 0.0;
  const double deadline = clock->now() + seconds;
  auto sub = device.status_updates().subscribe(8);
  CancelAtExit cancel(sub);
  for (;;) {
    check_interrupt();
    const double remaining = deadline - clock->now();
    if (!(remaining > 0)) break;
    std::optional<DeviceStatus> reading;
    try {
      // The wait is the shorter of the two limits: with 0.03 s left it lasts 0.03 s, so the watch
      // does not run a whole slice past its deadline.
      reading = sub->next_event(std::min(remaining, INTERRUPT_CHECK_SECONDS));
    } catch (const TimeoutError&) {
      continue;  // the loop's own test ends the watch at the deadline
    }
    if (!reading) break;  // the stream closed or the subscription was cancelled
    ++frames;
    if (clock->now() - last_printed >= 1.0) {
      const auto& pan = reading->pose.pan_deg;
      const std::string position = pan ? "pan " + pyfmt::fixed(*pan, 2) + "\u00b0" : "pan n/a";
      const std::string activity = reading->activity ? std::string(activity_value(*reading->activity)) : "n/a";
      line(out, "  " + position + "  \u00b7  " + activity);
      // Read again after printing, so the next second counts from the end of this line and a slow
      // output stretches the gap.
      last_printed = clock->now();
    }
  }
  return frames;
}

int main(std::shared_ptr<Transport> transport, const Options& options, std::ostream& out) {
  line(out, "scanning for " + pyfmt::fixed(options.scan_seconds, 0) + " s ...");
  // The transport is copied here, not moved, because the connection below needs it again.
  const std::vector<Seen> units = discover({.seconds = options.scan_seconds, .transport = transport});
  check_interrupt();  // Ctrl-C during the scan: connect to nothing
  if (units.empty()) {
    line(out, "no daderuvid device found: is it powered, in range, and is Bluetooth on?");
    return 1;
  }
  line(out, fmt::format("{} unit(s) in range:", units.size()));
  for (std::size_t i = 0; i < units.size(); ++i) line(out, fmt::format("  {}  {}", i + 1, seen_line(units[i])));
  // Takes the first recognised unit in the order discover() returned, the same order as the
  // printed numbers; unrecognised units are listed but passed over.
  const auto chosen = std::find_if(units.begin(), units.end(), [](const Seen& s) { return s.recognised; });
  if (chosen == units.end()) {
    line(out, "none of these units can be connected to with connect()");
    return 1;
  }
  std::shared_ptr<Device> device;
  // Only the library's own Error becomes a printed line and status 1 here; any other exception
  // leaves main() for run() to report.
  try {
    // connect() itself, with every wait of the connection and of the Device on
    // the connection's clock.
    device = connecting::connect_with(
        {.mac = chosen->mac, .timeout = options.scan_seconds, .transport = transport},
        std::source_location::current(), {.clock = options.connection_time});
  } catch (const Error& e) {
    line(out, "could not connect to " + chosen->name + " " + chosen->mac + ": " + e.reason + ": " + e.message);
    return 1;
  }
  {
    Device::Scope scope(device);  // disconnects on an error or Ctrl-C too
    // Comes after the scope exists, so a Ctrl-C pressed while connecting still disconnects the
    // unit.
    check_interrupt();
    print_identity(*device, out);
    device->refresh();
    print_reading(device->status(), out);
    // A watch of zero or less is skipped, which also keeps the division for the rate away from
    // zero.
    if (options.watch_seconds > 0) {
      line(out, "watching for " + pyfmt::fixed(options.watch_seconds, 0) + " s ...");
      const std::int64_t frames = watch(*device, options.watch_seconds, out, options.time);
      // Uses the length asked for, not the time that passed: 20 readings in 5 s give 4.0, and a
      // stream that closes early shows a lower rate.
      const double rate = static_cast<double>(frames) / options.watch_seconds;
      line(out, fmt::format("{} readings in {} s ({} a second)", frames, pyfmt::fixed(options.watch_seconds, 0),
                            pyfmt::fixed(rate, 1)));
    }
    device->disconnect();  // here a failure to close is not swallowed by the scope
  }
  return 0;
}

int run(const std::vector<std::string>& args, std::shared_ptr<Transport> transport, std::ostream& out,
        std::ostream& err) {
  // The body may move the transport out because it is called at most once, and before run()
  // returns, while the captured references are still valid. The empty braces select the default
  // Options.
  return run_without_arguments("daderuvid-read_device", args, out, err, [&] { return main(std::move(transport), {}, out); });
}

}  // namespace daderuvid::examples::read_device

#pragma once
// read_device: the first sample program of the device library, and the one to
// run first with new equipment. **The equipment does not move.**
//
// It confirms, in this order, the Bluetooth radio, the permission to use it, the
// connection, the unit's identity and a reading:
//   1. discover() scans for eight seconds; every unit found is listed, strongest
//      signal first.
//   2. connect() takes the address of the first unit the library can take (a
//      unit listed as "combination not supported", such as a Vision Module, is
//      passed over); it reads the identity and a first reading and polls.
//   3. The identity (Device::info) is printed as text and as JSON.
//   4. The latest reading (Device::status) is printed the same way.
//   5. The stream of readings (Device::status_updates) is watched for five
//      seconds and the number received is printed (about four a second).
//   6. The connection is closed.
//
// Everything is printed to the given stream; nothing here reads the process's
// arguments or touches the terminal directly.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "daderuvid/api/api.h"

namespace daderuvid::examples::read_device {

inline constexpr double SCAN_SECONDS = 8.0;   // the scan, and the connection's time-out
inline constexpr double WATCH_SECONDS = 5.0;  // the watch of the reading stream

struct Options {
  double scan_seconds = SCAN_SECONDS;
  double watch_seconds = WATCH_SECONDS;
  TimebaseRef time = nullptr;  // the watch's clock; none: the monotonic clock
  // The clock, pauses and reply waits of the connection and of the Device it
  // makes; none: the monotonic clock and real waits, as connect() uses.
  TimebaseRef connection_time = nullptr;
};

// "RireVEDO V3 A0:01:01:01:01:01   -40 dBm  pan_tilt  [no modules]".
std::string seen_line(const Seen& unit);
// The seven identity lines.
void print_identity(Device& device, std::ostream& out);
// The five reading lines.
void print_reading(const DeviceStatus& status, std::ostream& out);
// Counts the readings received in `seconds`, printing one line per second.
std::int64_t watch(Device& device, double seconds, std::ostream& out, const TimebaseRef& time = nullptr);

// The program: 0 when the unit was read, 1 when nothing was found, nothing could
// be taken or the connection failed. `transport` goes unchanged to discover()
// and connect(); none lets each open (and close) the desktop radio. Other errors
// leave, after the connection is closed.
int main(std::shared_ptr<Transport> transport, const Options& options, std::ostream& out);

// main() as the executable runs it: no arguments are taken (any given is a
// usage error, 2); an error main() does not catch is printed to `err` as
// "error: <text>" and gives 1; Ctrl-C gives 130 after the connection is closed
// (it is noticed once the scan is over, once connected and during the watch).
int run(const std::vector<std::string>& args, std::shared_ptr<Transport> transport, std::ostream& out,
        std::ostream& err);

}  // namespace daderuvid::examples::read_device

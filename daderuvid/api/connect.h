#pragma once
// Finding units in range and opening them: discover() lists what a scan hears,
// one record per unit or rig; connect() opens one unit, or a head together with
// its modules, by model name or Bluetooth address, forms or checks the rig's
// layout, waits for the modules to answer and hands the unit over as a Device
// ready for use. A process-wide registry of open units refuses a second opening
// of a unit or of one of its modules.
//
//   for (const Seen& s : discover()) std::puts(s.text().c_str());
//   std::shared_ptr<Device> device = connect({.mac = "D2:4F:86:3A:C1:5B"});
//   Device::Scope scope(device);
//
// A radio belongs to whoever made it: a caller's transport is never closed by
// the library; a radio discover() opens is closed when it returns; a radio
// connect() opens passes to the returned Device, which closes it on
// disconnect(), or is closed at once when the connect fails. A failed connect
// leaves no radio and no session open.
//
// Both calls block the calling thread. Arguments whose type the caller only
// knows at run time (a script, a settings file) travel as ArgValue and get the
// run-time refusals; every refusal is CommandError bad_argument, raised before
// any radio is opened.

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "daderuvid/api/device.h"
#include "daderuvid/api/guards.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/session/config.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {

namespace api {
// The default scan length of discover(), in seconds; also the longest listing
// scan of an ambiguous connect. Offered by the API level only, not the root.
inline constexpr double DEFAULT_SCAN_SECONDS = 8.0;
}  // namespace api

namespace connecting {
// The default search limit of connect(), in seconds.
inline constexpr double DEFAULT_CONNECT_TIMEOUT = 20.0;
}  // namespace connecting

namespace reasons {
// ConnectionError: the caller's stop token asked connect() to give up.
inline constexpr std::string_view CANCELLED = "cancelled";
}  // namespace reasons

// One unit or rig in range, as discover() lists it.
struct Seen {
  std::string name;                       // display name of the master's model
  std::string mac;                        // the master's address, "D2:4F:86:3A:C1:5B"
  std::int64_t signal = 0;                // the master's signal strength, dBm
  std::optional<DdvSetup> layout = std::nullopt;  // the layout the master advertises
  std::vector<std::string> modules = {};  // display names of the rig's modules, layout order
  // The layout is known, the unit is not turned away at the door (a Vision
  // Module, a focus motor), and its main firmware is running.
  bool recognised = false;

  // "RireVEDO V2 D2:4F:86:3A:C1:5B (-61 dBm) · pan_tilt_and_slide + ZuvovaZUV V3";
  // "none" after the dot for no layout, no " + " part for a unit alone.
  std::string text() const;

  static constexpr auto json_fields() {
    return std::tuple{json_field("name", &Seen::name),       json_field("mac", &Seen::mac),
                      json_field("signal", &Seen::signal),   json_field("layout", &Seen::layout),
                      json_field("modules", &Seen::modules), json_field("recognised", &Seen::recognised)};
  }

  DADERUVID_JSONABLE(Seen)

  friend bool operator==(const Seen&, const Seen&) = default;
};

// A new desktop radio, owned by the caller. Pass it as `transport` to discover()
// and connect() so that they share one radio instead of opening their own;
// dispose() it when the program is done with it. A device connected over it
// does not close it on disconnect(). ConnectionError no_radio when the desktop
// radio cannot be made (no Bluetooth support); without a QCoreApplication the
// radio is made, and its first scan or connection fails with no_radio.
std::shared_ptr<Transport> open_radio();

struct DiscoverOptions {
  ArgValue seconds = api::DEFAULT_SCAN_SECONDS;  // a positive number of seconds
  std::shared_ptr<Transport> transport = nullptr;  // null: a desktop radio of the call's own
};

// The units in range after scanning for `seconds`, strongest signal first: one
// record per unit or rig, a rig's modules inside its record. The address is what
// connect() takes as mac. Units open in this program are left out. Finding
// nothing is an empty list.
std::vector<Seen> discover(const DiscoverOptions& options = {});

// with_modules as a caller gives it: a list of address texts (or of values of
// any type, checked at run time), or a single value where a list belongs
// (refused).
using ModuleArg = std::variant<std::vector<std::string>, std::vector<ArgValue>, ArgValue>;

struct ConnectOptions {
  // Select the unit; with neither, the only unit in range is used. name is a
  // model's display or advertised name (case, blanks and punctuation ignored);
  // mac any mix of ":", "-", "." and blank separators, either case.
  ArgValue name = {};
  ArgValue mac = {};
  // Addresses of modules to join to the unit, for units that have not been used
  // together before; a combination the library does not support raises
  // NotSupported. A layout cannot be undone from the library: a unit keeps the
  // layout its modules form while they are switched on.
  std::optional<ModuleArg> with_modules = std::nullopt;
  ArgValue timeout = connecting::DEFAULT_CONNECT_TIMEOUT;  // limits the search only, seconds
  std::shared_ptr<Transport> transport = nullptr;  // never closed by connect() or disconnect()
  std::optional<SessionConfig> config = std::nullopt;  // none: the session's defaults
  bool allow_narrowing = false;  // accepted; has no effect, and says so
  // Asked between scan passes and connection attempts: once a stop is
  // requested, connect() gives up with ConnectionError cancelled.
  std::stop_token stop = {};
};

// The connected Device ready for use; fails with ConnectionError, CommandError
// or NotSupported. `caller` is where a warning to the program is attributed.
std::shared_ptr<Device> connect(const ConnectOptions& options = {},
                                std::source_location caller = std::source_location::current());
// name and mac by position, the rest by name (their name and mac are ignored).
std::shared_ptr<Device> connect(ArgValue name, ArgValue mac = {}, ConnectOptions options = {},
                                std::source_location caller = std::source_location::current());

}  // namespace daderuvid

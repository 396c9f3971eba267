#pragma once
// The steps of discover() and connect(), one function each, for the library's
// own use, the application's unit scan and the tests. Nothing here is part of
// the public surface.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <source_location>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/api/connect.h"
#include "daderuvid/devices/rig.h"
#include "daderuvid/session/queries.h"
#include "daderuvid/timebase.h"

namespace daderuvid::connecting {

// Seconds of grace the search gives modules to come into view.
inline constexpr double MODULE_SIGHTING = 3.0;
// Longest wait for the modules of a layout to report, seconds.
inline constexpr double MODULES_READY = 6.0;
// The longest confirming scan of a search that named no unit.
inline constexpr double CONFIRMING_SCAN = 2.0;
// Pass interval of a scan; poll intervals of the module wait and the focus test.
inline constexpr double SCAN_PASS = 0.25;
inline constexpr double MODULES_POLL = 0.3;
inline constexpr double FOCUS_POLL = 0.25;

inline constexpr std::string_view VISION_THROUGH_THE_HEAD =
    "the Vision Module is not connected to with connect(): set its Wi-Fi up with "
    "daderuvid.connect_vision_module(), then receive its picture with daderuvid.VisionStream(ip).";

// ------------------------------------------------------------------ radio and scanning

// ConnectionError cancelled: the caller's stop token asked the call to give up.
[[noreturn]] void throw_cancelled();
// A pause that a stop request ends at once (a plain sleep without a stop source).
void stoppable_pause(double seconds, const std::stop_token& stop);

// The value as a double; CommandError bad_argument "<command>: <name> must be a
// positive number of seconds, got <value>" for a truth value, a non-number, a
// value that is not finite and one of zero or less.
double positive_seconds(std::string_view command, std::string_view name, const ArgValue& value);

// A new desktop radio owned by the caller; ConnectionError no_radio when it
// cannot be made.
std::shared_ptr<Transport> radio();

// How one scan runs. Empty clock and sleep: the monotonic clock, and a pause
// that a stop request ends early.
struct ScanOptions {
  std::function<bool(const std::vector<Rig>&)> until;
  double timeout = api::DEFAULT_SCAN_SECONDS;
  NowFn clock = {};
  SleepFn sleep = {};
  std::stop_token stop = {};
};

// The rigs in view, strongest signal first, once `until` holds or the time is
// up; units open in this program (and their modules) left out. A refused scan
// start is raised as its translated public error; a stop request as
// ConnectionError cancelled. The radio is left not scanning and untapped.
std::vector<Rig> scan(Transport& transport, const ScanOptions& options);

// connect() does not open this unit: the Vision Module, or a unit reached only
// through a head.
bool refused_at_the_door(const DaderuvidDevice& device);
// The unit is a focus motor; false for a model without a protocol library.
bool works_only_through_a_head(const DaderuvidDevice& device);

// ------------------------------------------------------------------ listing

Seen seen_of(const Rig& rig);
// The text forms of seen_of(rig) joined by "; "; "nothing" for no rigs.
std::string describe(const std::vector<Rig>& rigs);

// ------------------------------------------------------------------ names and addresses

// Lower case, letters and digits only: "RireVEDO V2" gives "rirevedov2".
std::string normalise_name(std::string_view text);
// Upper case, 0-9 and A-F only: "d2:4f-86.3A c15b" gives "D24F863AC15B".
std::string normalise_mac(std::string_view text);
// 12 hex digits, and nothing but hex digits and the separators ":-. ".
bool is_a_mac(std::string_view text);
// The name selects the model (by display name or advertised name).
bool answers_to(std::string_view name, const DaderuvidDeviceModel& model);
// The rig's master is the unit selected by name and address (none: any).
bool matches(const Rig& rig, const std::optional<std::string>& name, const std::optional<std::string>& mac);
// The first rig holding the address among its modules.
std::optional<Rig> module_of(const std::vector<Rig>& rigs, std::string_view mac);
// The normalised address of a unit's advertisement.
std::string unit_mac(const DaderuvidDevice& device);

// The rig to connect with the named modules joined; refuses as the joining
// rules say.
Rig with_modules(const Rig& rig, const std::vector<Rig>& seen, const std::vector<std::string>& macs,
                 const std::vector<DeviceRef>& also = {});

// ------------------------------------------------------------------ arguments

// The selection once checked: texts, and with_modules as a list of texts.
struct Selection {
  std::optional<std::string> name;
  std::optional<std::string> mac;
  std::optional<std::vector<std::string>> with_modules;
};
// CommandError bad_argument for the first bad argument.
Selection check_selection(const ArgValue& name, const ArgValue& mac, const std::optional<ModuleArg>& with_modules);

// ------------------------------------------------------------------ the registry of open units

// Records the device under its master's address (replacing an earlier entry in
// its place), weakly, with the modules it drives.
void register_open(const std::string& mac, const std::shared_ptr<Device>& device, std::vector<DeviceRef> modules);
// The devices still alive and connected, in registry order.
std::vector<std::shared_ptr<Device>> open_devices();
// Normalised addresses of the open devices and of their modules.
std::set<std::string> open_macs();
// Module address -> (open device, module record); a later device wins.
std::vector<std::pair<std::string, std::pair<std::shared_ptr<Device>, DeviceRef>>> open_modules();
// ConnectionError not_found when the address is a module of an open device.
void refuse_a_module_of_an_open_unit(const std::optional<std::string>& mac);
// ConnectionError already_connected when an open device matches.
void refuse_if_already_open(const std::optional<std::string>& name, const std::optional<std::string>& mac);
// Empties the registry; for tests.
void forget_open_units();

// ------------------------------------------------------------------ layout checks

std::set<std::string> layout_bodies(const std::optional<DdvSetup>& layout);
std::optional<std::string> module_body(const DaderuvidDevice& unit);
bool layout_holds(const std::optional<DdvSetup>& layout, const DaderuvidDevice& unit);

// Where the connection's waits read the time and pause.
struct Waits {
  const Timebase* clock = nullptr;  // the default time base when null
  std::stop_token stop = {};
};

bool focus_reported(DaderuvidSession& session, double wait, const Waits& waits = {});
// Fixes the device's module list and returns it as set (none when the rig has
// no modules and the list stays as it was); may refuse.
std::optional<std::vector<DeviceRef>> check_the_layout(Device& device, DaderuvidSession& session, const Rig& rig, bool asked,
                                        const Waits& waits = {});
void wait_for_the_modules(Device& device, DaderuvidSession& session, bool joined, const Waits& waits = {});

// ------------------------------------------------------------------ notices

void say_the_lens_is_not_learned(Device& device, const std::source_location& caller);
void say_the_firmware_is_old(Device& device, const std::source_location& caller);

// ------------------------------------------------------------------ the procedure

struct ConnectRequest {
  std::optional<std::string> name;
  std::optional<std::string> mac;
  std::optional<std::vector<std::string>> with_modules;
  double timeout = DEFAULT_CONNECT_TIMEOUT;
  std::optional<SessionConfig> config;
  bool allow_narrowing = false;
  bool owns_radio = false;
  std::stop_token stop = {};
  // Every wait of the call (search, session, set-up, module waits) and the
  // Device's time base; null: the default time base.
  TimebaseRef clock = nullptr;
  std::source_location caller = std::source_location::current();
};

// Searches, selects, opens, reads, forms and checks the layout, waits for the
// modules, starts polling, registers and gives the notices. A failure after the
// Device was built disconnects it first.
std::shared_ptr<Device> connect_over(const std::shared_ptr<Transport>& radio, const ConnectRequest& request);

// connect() with its clock and radio maker replaceable, for tests.
struct ConnectHooks {
  TimebaseRef clock = nullptr;
  std::function<std::shared_ptr<Transport>()> make_radio = {};  // empty: radio()
};
std::shared_ptr<Device> connect_with(const ConnectOptions& options, const std::source_location& caller,
                                     const ConnectHooks& hooks);

}  // namespace daderuvid::connecting

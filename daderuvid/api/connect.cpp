// discover() and connect() at the door: the duration check, the radio, the
// scan, the door rules, the listing record, the argument checks and the entry
// of connect() that owns the radio it opens.

#include "daderuvid/api/connect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "daderuvid/api/caller_warnings.h"
#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/api/info.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/logging.h"
#include "daderuvid/session/family.h"
#include "daderuvid/transport/bleak_transport.h"

namespace daderuvid {

namespace connecting {

namespace {

[[noreturn]] void bad_argument(std::string message) {
  throw CommandError(std::string(reasons::BAD_ARGUMENT), std::move(message));
}

std::string literal_list(const std::vector<ArgValue>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_form(values[i]);
  }
  return out + "]";
}

std::string literal_of(const ModuleArg& arg) {
  if (const auto* texts = std::get_if<std::vector<std::string>>(&arg)) {
    std::vector<ArgValue> values(texts->begin(), texts->end());
    return literal_list(values);
  }
  if (const auto* values = std::get_if<std::vector<ArgValue>>(&arg)) return literal_list(*values);
  return debug_form(std::get<ArgValue>(arg));
}

constexpr std::string_view EXAMPLE_MAC = "\"D2:4F:86:3A:C1:5B\"";

}  // namespace

void throw_cancelled() {
  throw ConnectionError(std::string(reasons::CANCELLED), "connect() was stopped before the unit was connected");
}

void stoppable_pause(double seconds, const std::stop_token& stop) {
  if (!(seconds > 0.0)) return;
  if (!stop.stop_possible()) {
    thread_sleep(seconds);
    return;
  }
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

double positive_seconds(std::string_view command, std::string_view name, const ArgValue& value) {
  const auto refuse = [&] {
    bad_argument(std::string(command) + ": " + std::string(name) + " must be a positive number of seconds, got " +
                 debug_form(value));
  };
  double seconds = 0.0;
  if (const auto* whole = std::get_if<std::int64_t>(&value)) {
    seconds = static_cast<double>(*whole);
  } else if (const auto* real = std::get_if<double>(&value)) {
    seconds = *real;
  } else {
    refuse();  // None, a truth value, a text
  }
  if (!std::isfinite(seconds) || seconds <= 0.0) refuse();
  return seconds;
}

std::shared_ptr<Transport> radio() {
  try {
    return std::make_shared<BleakTransport>();
  } catch (...) {
    throw ConnectionError(std::string(reasons::NO_RADIO),
                          "the desktop radio is not installed: " + cause_text(std::current_exception()) +
                              ". Build the device library with its desktop radio (Qt Bluetooth), or pass a transport",
                          std::current_exception());
  }
}

std::vector<Rig> scan(Transport& transport, const ScanOptions& options) {
  const NowFn clock = options.clock ? options.clock : NowFn(monotonic_now);
  const std::stop_token stop = options.stop;
  const SleepFn sleep = options.sleep ? options.sleep : SleepFn([stop](double s) { stoppable_pause(s, stop); });

  const std::set<std::string> held = open_macs();
  // The latest record of every device heard in this scan, in order of first
  // sighting; it only grows. Shared with the radio's publishing thread.
  struct Table {
    std::mutex mutex;
    std::vector<std::string> order;
    std::unordered_map<std::string, DeviceRef> latest;
  };
  auto seen = std::make_shared<Table>();

  auto devices = transport.devices();
  const TapToken tap = devices->tap([seen, held](const DeviceList& list) {
    for (const DeviceRef& unit : list) {
      if (!unit || held.contains(unit_mac(*unit))) continue;
      const std::string id = unit->ble_device()->id();
      std::lock_guard lock(seen->mutex);
      auto [at, fresh] = seen->latest.insert_or_assign(id, unit);
      if (fresh) seen->order.push_back(id);
    }
  });

  // Leaves the radio as it was found, whichever way the scan ends. The radio's own
  // failure to stop is ignored; anything else a transport throws here is logged,
  // since a destructor lets nothing out, and the tap still goes.
  struct Restore {
    Transport& transport;
    const std::shared_ptr<EventStream<DeviceList>>& devices;
    TapToken tap;
    ~Restore() {
      try {
        transport.stop_scan();
      } catch (const TransportError&) {
      } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        DaderuvidLog::warning([&] { return "could not stop the scan: " + cause_text(failure); });
      }
      devices->untap(tap);
    }
  } restore{transport, devices, tap};

  try {
    transport.start_scan();
  } catch (const TransportError&) {
    std::rethrow_exception(translate(std::current_exception(), {.connecting = true}));
  }
  const double deadline = clock() + options.timeout;

  std::vector<Rig> rigs;
  for (;;) {
    if (stop.stop_requested()) throw_cancelled();
    std::vector<DeviceRef> snapshot;
    {
      std::lock_guard lock(seen->mutex);
      for (const auto& id : seen->order) snapshot.push_back(seen->latest.at(id));
    }
    std::stable_sort(snapshot.begin(), snapshot.end(),
                     [](const DeviceRef& a, const DeviceRef& b) { return a->rssi() > b->rssi(); });
    rigs = group_into_rigs(snapshot);
    if ((options.until && options.until(rigs)) || clock() >= deadline) break;
    sleep(std::min(SCAN_PASS, std::max(0.0, deadline - clock())));
  }
  return rigs;
}

bool works_only_through_a_head(const DaderuvidDevice& device) {
  try {
    return DeviceLibraries::of(device.model()).family() == DeviceFamily::DORAZ_OVIR;
  } catch (const SessionError&) {
    return false;
  }
}

bool refused_at_the_door(const DaderuvidDevice& device) {
  return &device.model() == &VISION_MODULE() || works_only_through_a_head(device);
}

Seen seen_of(const Rig& rig) {
  const DaderuvidDevice& master = *rig.master();
  Seen seen{.name = master.display_name(),
            .mac = mac_text(master.adv_data().mac),
            .signal = master.rssi(),
            .layout = master.adv_data().setup};
  for (const DeviceRef& module : rig.ordered_slaves()) seen.modules.push_back(module->display_name());
  seen.recognised = rig.is_recognised() && !refused_at_the_door(master) &&
                    master.adv_data().setup != DdvSetup::FIRMWARE_ERROR;
  return seen;
}

std::string describe(const std::vector<Rig>& rigs) {
  if (rigs.empty()) return "nothing";
  std::string out;
  for (std::size_t i = 0; i < rigs.size(); ++i) {
    if (i > 0) out += "; ";
    out += seen_of(rigs[i]).text();
  }
  return out;
}

Selection check_selection(const ArgValue& name, const ArgValue& mac, const std::optional<ModuleArg>& with_modules) {
  Selection out;
  for (const auto& [label, value, slot] :
       {std::tuple{"name", &name, &out.name}, std::tuple{"mac", &mac, &out.mac}}) {
    if (std::holds_alternative<std::monostate>(*value)) continue;
    const auto* text = std::get_if<std::string>(value);
    if (!text) bad_argument(std::string("connect: ") + label + " must be a string, got " + debug_form(*value));
    *slot = *text;
  }
  if (out.mac && !is_a_mac(*out.mac)) {
    bad_argument("connect: mac must be a Bluetooth address of 12 hexadecimal digits, such as " +
                 std::string(EXAMPLE_MAC) + ", got " + debug_form(mac));
  }
  if (with_modules) {
    std::vector<std::string> macs;
    bool is_list = true;
    if (const auto* texts = std::get_if<std::vector<std::string>>(&*with_modules)) {
      macs = *texts;
    } else if (const auto* values = std::get_if<std::vector<ArgValue>>(&*with_modules)) {
      for (const ArgValue& v : *values) {
        const auto* text = std::get_if<std::string>(&v);
        if (!text) {
          is_list = false;
          break;
        }
        macs.push_back(*text);
      }
    } else {
      is_list = false;  // a single value, a text included, is not a list of addresses
    }
    if (!is_list) {
      bad_argument("connect: with_modules must be a list of addresses, such as [" + std::string(EXAMPLE_MAC) +
                   "], got " + literal_of(*with_modules));
    }
    if (out.mac) {
      const std::string own = normalise_mac(*out.mac);
      for (const std::string& m : macs) {
        if (normalise_mac(m) == own) {
          bad_argument("connect: with_modules lists " + *out.mac +
                       ", the unit being connected to; it names only the modules to join to it");
        }
      }
    }
    out.with_modules = std::move(macs);
  }
  return out;
}

std::shared_ptr<Device> connect_with(const ConnectOptions& options, const std::source_location& caller,
                                     const ConnectHooks& hooks) {
  const double timeout = positive_seconds("connect", "timeout", options.timeout);
  if (options.allow_narrowing) {
    warn_caller(WarningCategory::DEPRECATION,
                "allow_narrowing has no effect: a unit keeps the layout its modules form while they are switched "
                "on. Switch a module off and the layout dissolves; switch all units off and on to start again.",
                caller);
  }
  Selection selection = check_selection(options.name, options.mac, options.with_modules);
  refuse_if_already_open(selection.name, selection.mac);
  refuse_a_module_of_an_open_unit(selection.mac);
  if (options.stop.stop_requested()) throw_cancelled();

  std::shared_ptr<Transport> radio_in_use = options.transport;
  const bool owns = radio_in_use == nullptr;
  if (owns) radio_in_use = hooks.make_radio ? hooks.make_radio() : radio();
  try {
    return connect_over(radio_in_use, {.name = std::move(selection.name),
                                       .mac = std::move(selection.mac),
                                       .with_modules = std::move(selection.with_modules),
                                       .timeout = timeout,
                                       .config = options.config,
                                       .allow_narrowing = options.allow_narrowing,
                                       .owns_radio = owns,
                                       .stop = options.stop,
                                       .clock = hooks.clock,
                                       .caller = caller});
  } catch (...) {
    if (owns) {
      try {
        radio_in_use->dispose();
      } catch (...) {
        // The connect's own failure is the one to report.
      }
    }
    throw;
  }
}

}  // namespace connecting

std::string Seen::text() const {
  std::string out = name + " " + mac + " (" + std::to_string(signal) + " dBm) \u00b7 " +
                    (layout ? lower_name(layout->name()) : std::string("none"));
  if (!modules.empty()) {
    out += " + ";
    for (std::size_t i = 0; i < modules.size(); ++i) {
      if (i > 0) out += ", ";
      out += modules[i];
    }
  }
  return out;
}

std::shared_ptr<Transport> open_radio() { return connecting::radio(); }

std::vector<Seen> discover(const DiscoverOptions& options) {
  const double seconds = connecting::positive_seconds("discover", "seconds", options.seconds);
  std::shared_ptr<Transport> radio = options.transport;
  const bool owns = radio == nullptr;
  if (owns) radio = connecting::radio();
  try {
    const auto rigs = connecting::scan(*radio, {.until = {}, .timeout = seconds});
    std::vector<Seen> out;
    out.reserve(rigs.size());
    for (const Rig& rig : rigs) out.push_back(connecting::seen_of(rig));
    if (owns) radio->dispose();
    return out;
  } catch (...) {
    if (owns) {
      try {
        radio->dispose();
      } catch (...) {
      }
    }
    throw;
  }
}

std::shared_ptr<Device> connect(const ConnectOptions& options, std::source_location caller) {
  return connecting::connect_with(options, caller, {});
}

std::shared_ptr<Device> connect(ArgValue name, ArgValue mac, ConnectOptions options, std::source_location caller) {
  options.name = std::move(name);
  options.mac = std::move(mac);
  return connecting::connect_with(options, caller, {});
}

}  // namespace daderuvid

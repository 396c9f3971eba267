// The connection procedure once connect() has checked its arguments and chosen
// the radio: search, selection, refusals, the session, the layout and its
// checks, the wait for the modules, registration and the notices.

#include <algorithm>
#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "daderuvid/api/caller_warnings.h"
#include "daderuvid/api/connect_steps.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/api/info.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/logging.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/rig_setup.h"
#include "daderuvid/session/session.h"

namespace daderuvid::connecting {

namespace {

// Declared noreturn so that callers may end a branch with it and the compiler expects no value
// after it. The optional cause carries the lower-level exception that led to the refusal.
[[noreturn]] void fail(ErrorKind kind, std::string_view reason, std::string message,
                       std::exception_ptr cause = nullptr) {
  throw_error(kind, std::string(reason), std::move(message), std::move(cause));
}

// An absent layout reads "none" in the refusal messages, so they can be built without testing for
// it first.
std::string lower_layout(const std::optional<DdvSetup>& layout) {
  return layout ? lower_name(layout->name()) : std::string("none");
}

std::string joined_names(const std::vector<DeviceRef>& units, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i > 0) out += separator;
    out += units[i]->display_name();
  }
  return out;
}

// Waits holds a plain pointer, so the time base it names must outlive the wait. Null selects the
// default time base.
const Timebase& clock_of(const Waits& waits) { return waits.clock ? *waits.clock : default_timebase(); }

// The stop token is asked on both sides of the sleep. A given time base may sleep its full length
// regardless of the token, so the second check turns a stop that came meanwhile into a
// cancellation before any further work is done.
void pause(const Waits& waits, double seconds) {
  if (waits.stop.stop_requested()) throw_cancelled();
  if (waits.clock) {
    waits.clock->sleep(seconds);
  } else {
    stoppable_pause(seconds, waits.stop);
  }
  if (waits.stop.stop_requested()) throw_cancelled();
}

// The session's clock during a connect: on the connecting thread, and only
// until the connect ends, a pause asks the caller's stop token first, so that
// connection attempts and set-up waits give up promptly. Every other use (the
// session's pollers, later calls) is the plain clock; reading the time and
// waiting for a reply always are. The time base outlives
// this object in the session and the Device; disarm() reaches it through the
// shared flag.
class ConnectingClock {
 public:
  // The functions capture the plain time base and the flag as shared pointers and never this
  // object, because the session and the Device go on using them after the connect has returned.
  ConnectingClock(const TimebaseRef& given, std::stop_token stop) {
    const TimebaseRef plain = timebase_or_default(given);
    time_ = std::make_shared<const Timebase>(Timebase::Options{
        .now = [plain] { return plain->now(); },
        .sleep = [plain, given, stop = std::move(stop), armed = armed_,
                  owner = std::this_thread::get_id()](double seconds) {
          // The thread test keeps a poller's sleep plain even while the connect is still running,
          // so a stop request raises its cancellation only on the connecting thread.
          if (!armed->load() || std::this_thread::get_id() != owner) {
            plain->sleep(seconds);
            return;
          }
          // The time base is passed as it was given, possibly null, and not as the resolved
          // default. Null sends pause() to stoppable_pause(), which a stop can cut short, whereas
          // a given one is asked about the stop only before and after its sleep.
          pause({.clock = given.get(), .stop = stop}, seconds);
        },
        // The session's reply waits are the given time base's, during the
        // connect and after it.
        .wait = [plain](double seconds, const BlockFn& block) { return plain->wait(seconds, block); }});
  }

  const TimebaseRef& time() const { return time_; }
  void disarm() { armed_->store(false); }

 private:
  // Atomic because other threads may read it through the sleep function while the connecting
  // thread clears it.
  const std::shared_ptr<std::atomic<bool>> armed_ = std::make_shared<std::atomic<bool>>(true);
  TimebaseRef time_;
};

// Covers the ways out by exception. The successful path disarms earlier, before the Device is
// handed over, and clearing the flag a second time changes nothing.
struct Disarm {
  ConnectingClock& clock;
  ~Disarm() { clock.disarm(); }
};

bool is_multi(const std::optional<DdvSetup>& setup) { return setup && is_multi_module(*setup); }

// Null when the session's state is not that of a head module; focus_reported() then counts the
// focus motor as not reported.
const HeadModuleState* head_state(const DaderuvidSession& session) {
  return dynamic_cast<const HeadModuleState*>(&session.state());
}

// Used for notices after the connection stands, so a failing info() must not escape: the display
// name of the session's unit serves instead.
std::string identity_name(const Device& device) {
  try {
    return device.info().name;
  } catch (...) {
    return device.session().device()->display_name();
  }
}

}  // namespace

// ------------------------------------------------------------------ layout checks

std::set<std::string> layout_bodies(const std::optional<DdvSetup>& layout) {
  // Splits the layout's name at the underscores and keeps the words that stand for a body. A name
  // PAN_TILT_AND_SLIDER would give {SLIDE}, since PAN, TILT and AND are dropped and SLIDER is
  // shortened. Being a set, it counts a repeated word once. No layout gives an empty set.
  std::set<std::string> out;
  if (!layout) return out;
  std::string name(layout->name());
  // Removes only the underscore, which glues the suffix to the word before it: JIB_DARUVUZ would
  // become the single word JIBDARUVUZ. The search then no longer matches at that place, so the
  // loop ends.
  for (std::size_t at; (at = name.find("_DARUVUZ")) != std::string::npos;) name.erase(at, 1);
  std::size_t start = 0;
  // The last word has no underscore after it, so end becomes the length and start one more than
  // that, which ends the loop. A start equal to the length is still valid for substr and gives an
  // empty word, which is dropped.
  while (start <= name.size()) {
    std::size_t end = name.find('_', start);
    if (end == std::string::npos) end = name.size();
    std::string word = name.substr(start, end - start);
    // Brings the word to the spelling module_body() returns, since layout_holds() tests for SLIDE.
    if (word == "SLIDER") word = "SLIDE";
    if (!word.empty() && word != "AND" && word != "ONLY" && word != "PAN" && word != "TILT") out.insert(word);
    start = end + 1;
  }
  return out;
}

// The words returned must stay prefixes of those from layout_bodies(), because layout_holds()
// compares the two. Units of other families, and models whose library lookup raises a
// SessionError, have no body word.
std::optional<std::string> module_body(const DaderuvidDevice& unit) {
  try {
    switch (DeviceLibraries::of(unit.model()).family()) {
      case DeviceFamily::SLIDE_MODULE: return "SLIDE";
      case DeviceFamily::DOLLY: return "DOLLY";
      case DeviceFamily::JIB: return "JIB";
      default: return std::nullopt;
    }
  } catch (const SessionError&) {
    return std::nullopt;
  }
}

// A unit without a body word passes, as the layout's name can say nothing about it. A unit with
// one fails when there is no layout at all.
bool layout_holds(const std::optional<DdvSetup>& layout, const DaderuvidDevice& unit) {
  const auto body = module_body(unit);
  if (!body) return true;
  for (const std::string& b : layout_bodies(layout)) {
    // A prefix test rather than equality, so that a glued word such as JIBDARUVUZ still holds a
    // JIB.
    if (b.starts_with(*body)) return true;
  }
  return false;
}

// Looks at the state before it looks at the time, so a wait of 0 is a single look at the status
// already held, with no pause and no new request. Otherwise it pauses FOCUS_POLL seconds and
// refreshes between looks.
bool focus_reported(DaderuvidSession& session, double wait, const Waits& waits) {
  const Timebase& clock = clock_of(waits);
  const double deadline = clock.now() + wait;
  for (;;) {
    // No head state, or no status loaded yet, counts as not reported and lets the wait go on.
    if (const HeadModuleState* head = head_state(session)) {
      if (const auto status = head->general_status.load()) {
        if (status->have_doraz_ovir_pro == 1 || status->have_focus_module == 1) return true;
      }
    }
    if (clock.now() >= deadline) return false;
    pause(waits, FOCUS_POLL);
    // A refresh that fails with a SessionError costs one round only: the next look comes after
    // another pause, until the deadline passes.
    try {
      session.refresh_status();
    } catch (const SessionError&) {
    }
  }
}

// Sorts the rig's modules into those the head confirms and those it does not. With asked set, a
// single unconfirmed module refuses the connection; without it, such modules are silently left off
// the device's list.
std::optional<std::vector<DeviceRef>> check_the_layout(Device& device, DaderuvidSession& session, const Rig& rig,
                                                       bool asked, const Waits& waits) {
  const auto& modules = rig.ordered_slaves();
  if (modules.empty()) return std::nullopt;
  const std::optional<DdvSetup> reported = reported_setup(session);
  std::vector<DeviceRef> held;
  std::vector<DeviceRef> left_out;
  for (const DeviceRef& module : modules) {
    // A focus motor is judged by the flags in the head's status, other modules by the layout's
    // name. Only a motor the caller asked for is given time to appear, up to MODULES_READY seconds
    // for each; otherwise one look decides.
    const bool passes = works_only_through_a_head(*module)
                            ? focus_reported(session, asked ? MODULES_READY : 0.0, waits)
                            : layout_holds(reported, *module);
    (passes ? held : left_out).push_back(module);
  }
  const std::string head = session.device()->display_name();
  if (asked && !left_out.empty()) {
    // The focus motor's advice fits only when nothing else is missing. In a mixed case the layout
    // message below names all the missing units.
    const bool only_focus = std::all_of(left_out.begin(), left_out.end(),
                                        [](const DeviceRef& m) { return works_only_through_a_head(*m); });
    if (only_focus) {
      fail(ErrorKind::CONNECTION, reasons::LAYOUT_REFUSED,
           head + " did not report the " + joined_names(left_out, " + ") + " named in with_modules within " +
               fmt::format("{:g}", MODULES_READY) +
               " s. A focus motor joins only while it is switched on and held by no other head or application: "
               "switch it off and on, then connect again.");
    }
    fail(ErrorKind::CONNECTION, reasons::LAYOUT_REFUSED,
         head + " reports the " + lower_layout(reported) + " layout: " + joined_names(left_out, " + ") +
             " named in with_modules was not joined. A module that already belongs to another layout does not "
             "join a new one: power the units off and on so that every part advertises on its own, then name "
             "them all in one connect().");
  }
  // Reached with units in left_out only when they were not asked for, so the list may be shorter
  // than the rig's.
  device.set_modules(held);
  return held;
}

// Returns at once unless the modules are known to be silent. Otherwise it refreshes the status
// every MODULES_POLL seconds, for up to MODULES_READY, and ends in one of three ways: the layout
// is gone, the modules answer, or the time runs out.
void wait_for_the_modules(Device& device, DaderuvidSession& session, bool joined, const Waits& waits) {
  // The value is optional, and an empty one compares unequal to false. Only a definite "not
  // responding" is therefore silence; no report at all is not.
  const auto silent = [&] { return device.status().modules_responding == false; };
  if (!silent()) return;
  const Timebase& clock = clock_of(waits);
  // A stop request ends the wait through the pause, as everywhere else.
  const Timebase stop_aware(Timebase::Options{.now = [&clock] { return clock.now(); },
                                              .sleep = [&waits](double seconds) { pause(waits, seconds); }});
  // The condition asks device.status() afresh through silent() and ignores the state it is passed,
  // so the wait and the checks after it read the same value.
  const bool settled = wait_for_state(
      session.state(), [&] { session.refresh_status(); }, [&](const DeviceState&) { return !silent(); },
      {.timeout = MODULES_READY, .interval = MODULES_POLL, .clock = &stop_aware});
  const std::string head = session.device()->display_name();
  const DeviceStatus status = device.status();
  // Silence ended in an empty value rather than in true: the head no longer says anything about
  // modules, which is taken as the layout having dissolved.
  if (settled && !status.modules_responding) {
    fail(ErrorKind::CONNECTION, reasons::LAYOUT_REFUSED,
         head + "'s layout dissolved while connecting: its modules did not answer and it now reports " +
             lower_layout(status.layout) +
             ". A module that still belongs to an earlier layout does not join a new one: switch all the units "
             "off and on, then connect again.");
  }
  // The modules answer now, so the position is read once more. A SessionError here does not undo
  // the connect.
  if (settled) {
    try {
      session.read_position();
    } catch (const SessionError&) {
    }
    return;
  }
  // A layout formed by this very call is refused when its modules stay silent. One that was
  // already standing only earns the warning below, and the connect goes on.
  if (joined) {
    fail(ErrorKind::CONNECTION, reasons::LAYOUT_REFUSED,
         head + " took the " + lower_layout(status.layout) + " layout but its modules did not answer within " +
             fmt::format("{:.0f}", MODULES_READY) +
             " s, so the layout will dissolve. A module that still belongs to an earlier layout does not join a "
             "new one: switch the modules off and on, then connect again.");
  }
  DaderuvidLog::warning([&] {
    return head + ": the modules of the " +
           (status.layout ? std::to_string(status.layout->value()) : std::string("None")) +
           " layout did not report answering within " + fmt::format("{:.0f}", MODULES_READY) +
           " s; their axes may be missing from status.pose";
  });
}

// ------------------------------------------------------------------ notices

namespace {
// The log call reads text by reference, so it has to come before the line that moves the text
// away.
void give_notice(std::string text, const std::source_location& caller) {
  DaderuvidLog::warning([&] { return text; });
  warn_caller(WarningCategory::USER, std::move(text), caller);
}
}  // namespace

void say_the_lens_is_not_learned(Device& device, const std::source_location& caller) {
  try {
    // An unknown fitting counts as no focus motor, so a unit that does not report one gets no
    // notice.
    if (!device.status().has_focus_motor.value_or(false)) return;
  } catch (const SessionError&) {
  } catch (const TransportError&) {
  } catch (const Error&) {
  }
  if (device.focus.are_limits_discovered()) return;
  give_notice(identity_name(device) +
                  " has a focus motor fitted: call device.focus.setup() before storing or recalling a pose. Until "
                  "the device has learned the lens ends, those calls raise CommandError(needs_focus_setup), because "
                  "a stored pose includes the focus position. setup() turns the lens only the first time after the "
                  "unit is switched on.",
              caller);
}

// Meant for a connection that already stands: the session, transport and public errors raised on
// the way are swallowed, and the notice is then simply not given.
void say_the_firmware_is_old(Device& device, const std::source_location& caller) {
  try {
    const DeviceStatus status = device.status();
    // Without a status frame every reading is empty, which would say nothing about the firmware's
    // age.
    if (!status.has_status_frame) return;
    const DeviceFamily family = device.session().family();
    if (family != DeviceFamily::HEAD_MODULE && family != DeviceFamily::SLIDE_MODULE && family != DeviceFamily::JIB &&
        family != DeviceFamily::DOLLY) {
      return;
    }
    std::vector<std::string> missing;
    // accel_z_ms2 stands for all three axes here, and below dolly_x_cm stands for all three floor
    // readings. A dolly lacking both gets the two descriptions joined by " or ".
    if (!status.accel_z_ms2) missing.emplace_back("the accelerometer (accel_x_ms2, accel_y_ms2, accel_z_ms2)");
    if (family == DeviceFamily::DOLLY && !status.dolly_x_cm) {
      missing.emplace_back("its place on the floor (dolly_x_cm, dolly_y_cm, dolly_heading_deg)");
    }
    if (missing.empty()) return;
    const Info info = device.info();
    std::string readings = missing[0];
    for (std::size_t i = 1; i < missing.size(); ++i) readings += " or " + missing[i];
    give_notice(info.name + " (firmware " + info.firmware + ") does not report " + readings +
                    ": those readings stay None. Update its firmware to the latest with the daderuvid application; "
                    "the firmware released in October 2026 and later reports them.",
                caller);
  } catch (const SessionError&) {
  } catch (const TransportError&) {
  } catch (const Error&) {
  }
}

// ------------------------------------------------------------------ the procedure

std::shared_ptr<Device> connect_over(const std::shared_ptr<Transport>& radio, const ConnectRequest& request) {
  const auto& name = request.name;
  const auto& mac = request.mac;
  const auto& modules_arg = request.with_modules;
  // An empty list is treated like no list by the search and by the layout check.
  const bool no_modules = !modules_arg || modules_arg->empty();
  const bool wanted = name || mac;

  ConnectingClock clock(request.clock, request.stop);
  // Declared after the clock, so it is destroyed first and still finds the clock it refers to.
  Disarm disarm{clock};
  // Takes the caller's time base, not the ConnectingClock's: pause() already asks the stop token
  // itself, and a null pointer keeps its early wake-up.
  const Waits waits{.clock = request.clock.get(), .stop = request.stop};
  const NowFn now = [time = clock.time()] { return time->now(); };
  const SleepFn sleep = [&waits](double seconds) { pause(waits, seconds); };
  // The scan ends early once until holds; an empty until lets it run its whole time.
  const auto scan_for = [&](double timeout, std::function<bool(const std::vector<Rig>&)> until) {
    return scan(*radio, {.until = std::move(until), .timeout = timeout, .clock = now, .sleep = sleep,
                         .stop = request.stop});
  };

  // ---- search
  std::optional<double> first_sighting;
  // The grace starts at the first incomplete sighting and is shared by both tests below, so it is
  // not granted twice. A first call at 1.2 s lets the search hold out until 4.2 s, if its timeout
  // allows.
  const auto in_grace = [&] {
    if (!first_sighting) first_sighting = now();
    return now() - *first_sighting < MODULE_SIGHTING;
  };
  // Decides after each look whether the search may end. False only prolongs it: when the time is
  // up, the rigs seen so far are used as they are.
  const auto found = [&](const std::vector<Rig>& rigs) {
    // The address belongs to a module in a rig, which is enough for the refusal further down, so
    // there is nothing to wait for.
    if (mac && no_modules && module_of(rigs, *mac)) return true;
    std::vector<const Rig*> candidates;
    for (const Rig& rig : rigs) {
      if (!wanted || matches(rig, name, mac)) candidates.push_back(&rig);
    }
    if (candidates.empty()) return false;
    if (mac) {
      for (const Rig* rig : candidates) {
        // The unit says it belongs to a group but stands alone in view. A little more time may
        // show the rig it is part of, and module_of() can then name its head.
        if (rig->slaves().empty() && rig->master()->adv_data().setup == DdvSetup::GROUP_MEMBER && in_grace()) {
          return false;
        }
      }
    }
    if (no_modules) {
      for (const Rig* rig : candidates) {
        const DdvSetup advertised = rig->master()->adv_data().setup;
        // Compares the modules in view with the bodies in the advertised layout's name. With two
        // bodies and one module seen, 1 < 2 keeps the search going within the grace; after that
        // the rig is taken incomplete.
        if (is_multi_module(advertised) && rig->ordered_slaves().size() < layout_bodies(advertised).size() &&
            in_grace()) {
          return false;
        }
      }
      return true;
    }
    std::set<std::string> in_view;
    for (const Rig& rig : rigs) {
      for (const DeviceRef& unit : rig.devices()) in_view.insert(unit_mac(*unit));
    }
    // The named modules may be in view in any rig, as master or as module, since they need not yet
    // belong to the selected one.
    return std::all_of(modules_arg->begin(), modules_arg->end(),
                       [&](const std::string& m) { return in_view.contains(normalise_mac(m)); });
  };
  std::vector<Rig> rigs = scan_for(request.timeout, found);

  // ---- an unnamed search: make sure the one rig is the only one
  if (!wanted && rigs.size() == 1) {
    // Stops as soon as a second rig shows. It lasts at most 2 s, or the request's timeout if that
    // is shorter. An empty result does not discard the rig already found.
    auto again = scan_for(std::min(CONFIRMING_SCAN, request.timeout),
                          [](const std::vector<Rig>& r) { return r.size() > 1; });
    if (!again.empty()) rigs = std::move(again);
  }

  const auto any_matches = [&](const std::vector<Rig>& list) {
    return std::any_of(list.begin(), list.end(), [&](const Rig& r) { return matches(r, name, mac); });
  };

  // ---- an address that belongs to a module
  if (mac && no_modules) {
    // Refuses only when no rig's master matches as well; a unit that can be selected directly
    // takes precedence.
    if (auto owner = module_of(rigs, *mac); owner && !any_matches(rigs)) {
      const std::string wanted_mac = normalise_mac(*mac);
      DeviceRef module;
      for (const DeviceRef& m : owner->ordered_slaves()) {
        if (unit_mac(*m) == wanted_mac) {
          module = m;
          break;
        }
      }
      const DaderuvidDevice& head = *owner->master();
      fail(ErrorKind::CONNECTION, reasons::NOT_FOUND,
           module->display_name() + " (" + mac_text(module->adv_data().mac) + ") is a module of " +
               head.display_name() + " (" + mac_text(head.adv_data().mac) + ") in the " +
               lower_name(head.adv_data().setup.name()) + " layout and is driven through it: connect to " +
               head.display_name() +
               " instead. To use the module on its own, power the units off and on; the layout does not survive "
               "a restart.");
    }
  }

  // ---- candidates
  std::vector<Rig> takeable;
  for (const Rig& rig : rigs) {
    if (!refused_at_the_door(*rig.master())) takeable.push_back(rig);
  }
  // When every rig in view would be refused, all are kept, so that the checks after the selection
  // can give the exact reason instead of "not seen".
  if (takeable.empty()) takeable = rigs;
  std::vector<Rig> candidates;
  for (const Rig& rig : takeable) {
    if (!wanted || matches(rig, name, mac)) candidates.push_back(rig);
  }

  if (candidates.empty()) {
    std::string asked;
    for (const auto* part : {&name, &mac}) {
      if (*part && !(*part)->empty()) asked += (asked.empty() ? "" : " ") + **part;
    }
    if (asked.empty()) asked = "a unit";
    std::string also;
    // The scan leaves out units open in this program, so the message lists them: the one sought
    // may be among them.
    const auto open = open_devices();
    if (!open.empty()) {
      also = " Already connected in this program: ";
      for (std::size_t i = 0; i < open.size(); ++i) {
        std::string who;
        try {
          const Info info = open[i]->info();
          who = info.name + " (" + info.mac + ")";
        } catch (...) {
          const auto& unit = *open[i]->session().device();
          who = unit.display_name() + " (" + mac_text(unit.adv_data().mac) + ")";
        }
        also += (i > 0 ? ", " : "") + who;
      }
      also += ".";
    }
    fail(ErrorKind::CONNECTION, reasons::NOT_FOUND,
         asked + " was not seen in " + fmt::format("{:.1f}", request.timeout) + " s. Seen: " + describe(rigs) + "." +
             also + " Is it powered, in range, and not connected to something else? A unit stops advertising while "
             "connected.");
  }

  // ---- ambiguity
  if (candidates.size() > 1 && !modules_arg) {
    // The first search stopped as soon as it had enough. This one has no stopping condition, so
    // the message can list matching units that had not yet been seen; if it finds none, the
    // earlier candidates are listed.
    auto listing = scan_for(std::min(request.timeout, api::DEFAULT_SCAN_SECONDS), {});
    std::vector<Rig> listed;
    for (const Rig& rig : listing) {
      if (wanted ? matches(rig, name, mac) : !refused_at_the_door(*rig.master())) listed.push_back(rig);
    }
    fail(ErrorKind::CONNECTION, reasons::AMBIGUOUS,
         "more than one unit matches; say which with name= or mac=: " + describe(listed.empty() ? candidates : listed));
  }

  // ---- selection and the refusals at the door
  Rig rig = candidates.front();
  // Keeps the rig as it was advertised, before with_modules() may replace it; the layout check of
  // an already formed head needs this copy.
  const Rig grouped = rig;
  {
    const DaderuvidDevice& head = *rig.master();
    const std::string head_text = head.display_name() + " (" + mac_text(head.adv_data().mac) + ")";
    if (head.adv_data().setup == DdvSetup::FIRMWARE_ERROR) {
      fail(ErrorKind::CONNECTION, reasons::WRONG_DEVICE,
           head_text + " reports a firmware error: its main firmware is not running (version " +
               std::to_string(head.adv_data().device_firmware_version_major) + "." +
               std::to_string(head.adv_data().device_firmware_version_minor) +
               "). Update its firmware with the daderuvid application, then switch it off and on.");
    }
    if (works_only_through_a_head(head)) {
      fail(ErrorKind::NOT_SUPPORTED, reasons::UNSUPPORTED,
           head.display_name() +
               " works only through a head: connect to the head it is fitted to, and drive it with device.focus");
    }
    // Compares addresses, so the model must be the one shared object and not a copy of it.
    if (&head.model() == &VISION_MODULE()) {
      fail(ErrorKind::NOT_SUPPORTED, reasons::UNSUPPORTED, std::string(VISION_THROUGH_THE_HEAD));
    }
  }
  // Several candidates can reach this point only when a module list was given. The first becomes
  // the head, and the masters of the others are passed along as also.
  if (modules_arg) {
    std::vector<DeviceRef> also;
    for (std::size_t i = 1; i < candidates.size(); ++i) also.push_back(candidates[i].master());
    rig = with_modules(rig, rigs, *modules_arg, also);
  }

  // ---- the session
  const DeviceRef head = rig.master();
  std::shared_ptr<DaderuvidSession> session;
  try {
    // The session gets the stop-aware time base, so its connection attempts give up when the
    // caller asks.
    session = DaderuvidSession::open(*radio, head, request.config, clock.time());
  } catch (const SessionError& error) {
    if (error.failure() == SessionFailure::NOT_CONNECTED) {
      fail(ErrorKind::CONNECTION, reasons::TIMED_OUT,
           head->display_name() + " (" + mac_text(head->adv_data().mac) +
               ") was found but did not accept the connection: " + error.message() +
               ". It may be connected to another program or to the daderuvid application; close that connection "
               "and try again.",
           std::current_exception());
    }
    std::rethrow_exception(translate(std::current_exception(), {.connecting = true}));
  } catch (const TransportError&) {
    std::rethrow_exception(translate(std::current_exception(), {.connecting = true}));
  }

  std::shared_ptr<Device> device;
  try {
    device = Device::create(session, {.time = clock.time()});
  } catch (...) {
    // There is no Device yet to disconnect, so the session is closed directly.
    session->close();
    throw;
  }
  std::vector<DeviceRef> modules = rig.ordered_slaves();
  device->set_modules(modules);

  // ---- read, form, check, wait: any failure disconnects the device first
  try {
    try {
      device->refresh();
    } catch (const CommandError& error) {
      // A bad reply to this first read is reported as the wrong device, keeping its message and
      // cause. Other command errors go on to the outer handler unchanged.
      if (error.reason != reasons::BAD_REPLY) throw;
      fail(ErrorKind::CONNECTION, reasons::WRONG_DEVICE, error.message, error.cause);
    }
    const std::optional<DdvSetup> current = reported_setup(*session);
    // Taken before any set-up is sent and not updated afterwards, so below it still tells a layout
    // that was found from one formed here.
    const bool already_formed = is_multi(current);
    const bool has_modules = !rig.ordered_slaves().empty();

    // Three cases act: modules with no layout yet are formed, a lone unit reporting NONE is set up
    // alone, and modules on a formed head are only checked. Otherwise the set-up stays as it is,
    // also when none was reported, since an empty value does not equal NONE.
    if (has_modules && !already_formed) {
      setup_rig(*session, {.rig = rig, .allow_narrowing = request.allow_narrowing, .clock = clock.time().get()});
    } else if (!has_modules && !already_formed && current == DdvSetup::NONE) {
      setup_rig(*session, {.rig = rig, .clock = clock.time().get()});
    } else if (has_modules && already_formed) {
      const auto& slaves = rig.ordered_slaves();
      if (!std::all_of(slaves.begin(), slaves.end(), [&](const DeviceRef& m) { return layout_holds(current, *m); })) {
        fail(ErrorKind::CONNECTION, reasons::LAYOUT_REFUSED,
             head->display_name() + " is already driving " + lower_layout(current) +
                 " and a connected unit cannot be re-formed: the " + joined_names(slaves, " + ") +
                 " named in with_modules was not joined. A unit keeps the layout its modules form while they are "
                 "switched on: switch the units off and on so that every part advertises on its own, then name "
                 "them all in one connect().");
      }
    }

    if (already_formed) {
      for (const DeviceRef& module : rig.ordered_slaves()) {
        // A formed head is not set up again, so a focus motor is invited separately, and only if
        // one look shows none reported. The layout check that follows does the waiting.
        if (works_only_through_a_head(*module) && !focus_reported(*session, 0.0, waits)) invite_peer(*session, *module);
      }
    }

    if (auto set = check_the_layout(*device, *session, rig, !no_modules, waits)) modules = std::move(*set);
    // Here asked is false, so a module of the advertised group that fails the check is left off
    // the list instead of ending the connect.
    if (already_formed && !grouped.ordered_slaves().empty()) {
      if (auto set = check_the_layout(*device, *session, grouped, false, waits)) modules = std::move(*set);
    }
    // The joined argument is true only for a layout formed by this call, which makes silent
    // modules a failure. Polling starts only after this wait has passed.
    wait_for_the_modules(*device, *session, has_modules && !already_formed, waits);
    device->start_polling();
  } catch (...) {
    // The failure is saved first and rethrown after the disconnect, so that it can be sorted:
    // session and transport errors are translated, while public errors, such as the refusals
    // above, pass through as they are.
    const std::exception_ptr failure = std::current_exception();
    device->disconnect();
    try {
      std::rethrow_exception(failure);
    } catch (const SessionError&) {
      std::rethrow_exception(translate(failure, {.connecting = true}));
    } catch (const TransportError&) {
      std::rethrow_exception(translate(failure, {.connecting = true}));
    }
  }

  // ---- hand over
  disarm.clock.disarm();
  // Done only once the connect has succeeded; on any earlier failure the Device never takes the
  // radio over.
  if (request.owns_radio) device->owns_radio(radio);
  try {
    (void)device->info();
  } catch (const SessionError&) {
  } catch (const TransportError&) {
  } catch (const Error&) {
  }
  // The modules recorded are those left after the layout checks, and the list is moved away here,
  // so it must not be used afterwards.
  register_open(mac_text(head->adv_data().mac), device, std::move(modules));
  say_the_lens_is_not_learned(*device, request.caller);
  say_the_firmware_is_old(*device, request.caller);
  return device;
}

}  // namespace daderuvid::connecting

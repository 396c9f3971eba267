/*
 * Turns a scan record and an optional rig into a sequence of commands that puts the master and its
 * modules in one group with one layout. setup_rig picks the route from the advertisement flags,
 * then sends the group id, the layout and the invitations in that order, each step using what the
 * earlier ones settled. The helpers below it read the group and layout back from the session's
 * state, which status requests fill, and fall back on the advertisement for the group.
 * adopt_reported_setup closes the loop by writing the layout the unit reports onto its scan
 * record.
 */
#include "daderuvid/session/rig_setup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "daderuvid/logging.h"
#include "daderuvid/session/session.h"

namespace daderuvid {

namespace {

// Both tables are indexed by the numeric value of RigSetupRoute, so their order must follow the
// enum's declaration; a new route needs an entry in each.
constexpr std::array<std::string_view, 3> ROUTE_NAMES{"STANDALONE", "WIRELESS", "WIRED"};
constexpr std::array<std::string_view, 3> ROUTE_VALUES{"standalone", "wireless", "wired"};

// setup_rig refuses to narrow a unit whose layout is listed here, so a layout left out would be
// narrowed without a warning. The array size is written out and has to grow with the list.
constexpr std::array<DdvSetup, 14> MULTI_MODULE{
    DdvSetup::PAN_AND_SLIDE,       DdvSetup::TILT_AND_SLIDE,
    DdvSetup::PAN_TILT_AND_SLIDE,  DdvSetup::PAN_AND_DOLLY,
    DdvSetup::TILT_AND_DOLLY,      DdvSetup::PAN_TILT_AND_DOLLY,
    DdvSetup::PAN_AND_JIB,         DdvSetup::TILT_AND_JIB,
    DdvSetup::PAN_TILT_AND_JIB,    DdvSetup::PAN_AND_JIB_DARUVUZ,
    DdvSetup::TILT_AND_JIB_DARUVUZ, DdvSetup::PAN_TILT_AND_JIB_DARUVUZ,
    DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ, DdvSetup::PAN_TILT_DOLLY_AND_SLIDER,
};

// POSSIBLE_CANBUS_MASTER makes needs_wired_pairing ask for the cable and names no arrangement of
// modules, so a wait for a layout polls on past it just as it does past NONE.
bool is_usable_layout(DdvSetup setup) {
  return setup != DdvSetup::NONE && setup != DdvSetup::POSSIBLE_CANBUS_MASTER;
}

void log_group_kept(const DaderuvidDevice& device, std::int64_t group_id) {
  DaderuvidLog::info([&] {
    return fmt::format(
        "{} keeps group 0x{:04x}: a module can only join a group while it has none, so a new id would leave the "
        "modules already in this one behind",
        device.display_name(), group_id);
  });
}

void log_adopted_setup(DdvSetup setup) {
  DaderuvidLog::info([&] { return "setup read from the device: " + std::string(setup.name()); });
}

void log_wider_layout(const std::string& name, DdvSetup settled, DdvSetup expected) {
  DaderuvidLog::info([&] {
    return fmt::format(
        "{} reports {} after the cable connection, which includes more modules than the {} requested; keeping {}",
        name, settled.name(), expected.name(), settled.name());
  });
}

std::vector<std::int64_t> mac_of(const DaderuvidDevice& device) { return device.adv_data().mac; }

// The family's own configuration command for the layout.
void configure(DaderuvidSession& session, DdvSetup layout) {
  // A slide module has its own layout type and its own command, so the general layout is first
  // translated by name in slide_setup_for.
  if (session.family() == DeviceFamily::SLIDE_MODULE) {
    session.send(session.commands().settings().configuration_slide(detail::slide_setup_for(layout)));
  } else {
    session.send(session.commands().settings().configuration(layout));
  }
}

// Invites every module that is not joined by a command of its own; returns how many.
std::int64_t invite_peers(DaderuvidSession& session, const std::vector<DeviceRef>& slaves, std::int64_t group) {
  std::int64_t sent = 0;
  for (const DeviceRef& slave : slaves) {
    const DdvDevice type = slave->model().device_type();
    // setup_rig registers such a module later with add_pan_module. Skipping it here also keeps it
    // out of the count, which sets the length of the final wait.
    if (RigSetupRules::is_named_separately(type)) continue;
    session.send(session.commands().add_peer(PeerInvitation{.mac = mac_of(*slave), .device_type = type, .group_id = group}));
    ++sent;
  }
  return sent;
}

}  // namespace

std::string_view rig_setup_route_name(RigSetupRoute route) { return ROUTE_NAMES[static_cast<std::size_t>(route)]; }

std::string_view rig_setup_route_value(RigSetupRoute route) { return ROUTE_VALUES[static_cast<std::size_t>(route)]; }

// The group shown is the one sent first, even if a pairing later set another. The peer count
// appears just for the wireless route, although a wired set-up that fell back to radio has a count
// too.
std::string RigSetupResult::text() const {
  std::string out = fmt::format("RigSetup({}, {}, group 0x{:04x}", rig_setup_route_value(route), setup.name(), group_id);
  if (route == RigSetupRoute::WIRELESS) out += fmt::format(", {} peers", peers_added);
  if (pairing) out += ", " + std::string(canbus_pair_outcome_value(pairing->outcome));
  return out + ")";
}

// ---------------------------------------------------------------- rules

bool RigSetupRules::needs_wired_pairing(const DaderuvidDevice& master, const Rig* rig) {
  // Tested ahead of the recognised-rig rule below, so a master advertising this value is paired by
  // cable even when its rig was matched as a radio rig.
  if (master.adv_data().setup == DdvSetup::POSSIBLE_CANBUS_MASTER) return true;
  // A recognised rig with modules was matched as a radio rig: no pairing, even
  // when the master's pairing flag is set.
  if (rig && !rig->slaves().empty() && rig->is_recognised()) return false;
  if (is_canbus_master(master)) return true;
  if (rig) {
    // One module with active pairing is enough. This is reached just for a rig that is
    // unrecognised or empty, since a recognised one with modules has already returned.
    for (const DeviceRef& slave : rig->slaves()) {
      if (slave->adv_data().canbus_pairing_active) return true;
    }
  }
  return false;
}

// The master's own pairing flag defers the layout even without modules. Otherwise it takes both
// modules and a need for the cable, so a lone POSSIBLE_CANBUS_MASTER without that flag is still
// configured at once.
bool RigSetupRules::defer_configuration(const DaderuvidDevice& master, const Rig* rig) {
  if (is_canbus_master(master)) return true;
  const bool has_modules = rig && !rig->slaves().empty();
  return has_modules && needs_wired_pairing(master, rig);
}

std::optional<DdvSetup> RigSetupRules::fixed_setup_for(DeviceFamily family) {
  switch (family) {
    case DeviceFamily::SLIDE_MODULE: return DdvSetup::SLIDE_ONLY;
    case DeviceFamily::DOLLY: return DdvSetup::DOLLY_ONLY;
    default: return std::nullopt;
  }
}

bool RigSetupRules::is_named_separately(DdvDevice device_type) {
  return device_type == DdvDevice::PAN_MODULE_FOR_VEV_ADA;
}

std::int64_t RigSetupRules::peer_group_id(const DaderuvidDevice& master) { return master.adv_data().group_id; }

void log_route(const DaderuvidDevice& master, RigSetupRoute route, std::size_t slaves) {
  DaderuvidLog::info([&] {
    return fmt::format("setup: {}, {}, {} modules", master.display_name(), rig_setup_route_value(route), slaves);
  });
}

bool is_multi_module(DdvSetup setup) {
  return std::find(MULTI_MODULE.begin(), MULTI_MODULE.end(), setup) != MULTI_MODULE.end();
}

// ---------------------------------------------------------------- groups and layouts

namespace detail {

std::set<std::string> bodies(DdvSetup setup) {
  std::string name(setup.name());
  // Removing the underscore glues the suffix to the word before it, so JIB_DARUVUZ becomes the
  // single word JIBDARUVUZ. Split apart, it would contain JIB and wrongly cover a plain JIB
  // layout.
  for (std::size_t at = name.find("_DARUVUZ"); at != std::string::npos; at = name.find("_DARUVUZ", at)) {
    name.erase(at, 1);
  }
  std::set<std::string> words;
  std::size_t start = 0;
  while (start <= name.size()) {
    // With no underscore left, find gives npos and min turns that into the name's length. The last
    // word is then taken whole, and start moves past the end, which stops the loop.
    const std::size_t end = std::min(name.find('_', start), name.size());
    std::string word = name.substr(start, end - start);
    start = end + 1;
    if (word == "AND" || word == "ONLY") continue;
    // Some names say SLIDER and others SLIDE for the same module. With one spelling,
    // PAN_TILT_DOLLY_AND_SLIDER covers PAN_AND_SLIDE.
    for (std::size_t at = word.find("SLIDER"); at != std::string::npos; at = word.find("SLIDER", at)) {
      word.replace(at, 6, "SLIDE");
    }
    words.insert(std::move(word));
  }
  return words;
}

bool layout_covers(DdvSetup reported, DdvSetup expected) {
  const std::set<std::string> have = bodies(reported);
  const std::set<std::string> want = bodies(expected);
  // std::includes needs both ranges sorted, which std::set guarantees. PAN_TILT_AND_SLIDE gives
  // {PAN, SLIDE, TILT} and covers PAN_AND_SLIDE with {PAN, SLIDE}; the other way round TILT is
  // missing and the result is false.
  return std::includes(have.begin(), have.end(), want.begin(), want.end());
}

// Keeps an existing group where it can, because a fresh id would strand modules already joined to
// the old one. The order is the live status, then the advertisement, then a new id. Unlike
// live_group_id, it ignores a stored status when the request fails.
std::int64_t group_for(DaderuvidSession& session, RigSetupRoute route) {
  if (route == RigSetupRoute::WIRED) return new_group_id();
  const DaderuvidDevice& device = *session.device();
  bool answered = true;
  try {
    session.send(session.commands().ioctl_status_get());
  } catch (const SessionError&) {
    answered = false;  // an earlier reply held in the state is not trusted here
  }
  if (answered) {
    if (const auto status = session.state().ioctl_status.load(); status && status->group_id != DaderuvidSession::NO_GROUP) {
      log_group_kept(device, status->group_id);
      return status->group_id;
    }
  }
  const std::int64_t advertised = device.adv_data().group_id;
  if (advertised != DaderuvidSession::NO_GROUP) {
    log_group_kept(device, advertised);
    return advertised;
  }
  return new_group_id();
}

DdvSetup layout_of(const Rig* rig, const DaderuvidDevice& device) {
  return rig ? rig->setup() : device.adv_data().setup;
}

LibSlideModuleDdvSetup slide_setup_for(DdvSetup setup) {
  for (const LibSlideModuleDdvSetup member : LibSlideModuleDdvSetup::members()) {
    // The two layout types are separate, so the member name is what links them; a renamed member
    // would silently fall back to SLIDE_ONLY.
    if (member.name() == setup.name()) return member;
  }
  return LibSlideModuleDdvSetup::SLIDE_ONLY;
}

}  // namespace detail

std::optional<std::int64_t> live_group_id(DaderuvidSession& session) {
  try {
    session.send(session.commands().ioctl_status_get());
  } catch (const SessionError&) {
    // An unanswered request still leaves an earlier reply of the connection to read.
  }
  // Reads whatever status is stored, whether it came from the request above or from an earlier
  // one. A stored status that says NO_GROUP does not settle the matter: the advertisement is still
  // consulted.
  if (const auto status = session.state().ioctl_status.load(); status && status->group_id != DaderuvidSession::NO_GROUP) {
    return status->group_id;
  }
  const std::int64_t advertised = session.device()->adv_data().group_id;
  if (advertised == DaderuvidSession::NO_GROUP) return std::nullopt;
  return advertised;
}

std::optional<DdvSetup> reported_setup(const DaderuvidSession& session) {
  const DeviceState& state = session.state();
  // The concrete state type tells which status record holds the layout. Each status is loaded once
  // into a local, so the test and the read use the same value even if a newer one is stored in
  // between.
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&state)) {
    if (const auto status = head->general_status.load()) return status->configuration;
  } else if (const auto* slide = dynamic_cast<const SlideModuleState*>(&state)) {
    if (const auto status = slide->general_status.load()) return status->configuration;
  } else if (const auto* jib = dynamic_cast<const JibState*>(&state)) {
    if (const auto status = jib->general_status.load()) return status->configuration;
  } else if (const auto* dolly = dynamic_cast<const DollyState*>(&state)) {
    if (const auto status = dolly->general_status.load()) return status->ddv_setup;
  }
  return std::nullopt;
}

// The deadline is checked before each request, so a time-out of zero sends nothing and returns
// none. A request or pause already begun can run past the deadline.
std::optional<DdvSetup> adopt_reported_setup(DaderuvidSession& session, const AdoptOptions& options) {
  const Timebase& clock = options.clock ? *options.clock : default_timebase();
  const double deadline = clock.now() + options.timeout;
  std::optional<DdvSetup> seen;
  while (clock.now() < deadline) {
    session.refresh_status();
    const std::optional<DdvSetup> setup = reported_setup(session);
    if (setup && is_usable_layout(*setup)) {
      // Kept even when it does not cover the expected layout. If PAN_TILT_AND_SLIDE is expected
      // and the unit reports PAN_AND_SLIDE until the time-out, PAN_AND_SLIDE is recorded and
      // returned, so callers must compare the result themselves.
      seen = setup;
      if (!options.expect || detail::layout_covers(*setup, *options.expect)) break;
    }
    clock.sleep(LAYOUT_POLL_PAUSE);
  }
  if (seen) {
    const DeviceRef& device = session.device();
    device->set_setup(DeviceSetup{.master_device = device, .setup_type = *seen});
    log_adopted_setup(*seen);
  }
  return seen;
}

// ---------------------------------------------------------------- the procedure

RigSetupResult setup_rig(DaderuvidSession& session, const RigSetupOptions& options) {
  session.assert_open();
  const DaderuvidDevice& device = *session.device();
  // Points into the caller's options, which must outlive the call; a null pointer means that no
  // rig was given.
  const Rig* rig = options.rig ? &*options.rig : nullptr;
  const std::vector<DeviceRef> slaves = rig ? rig->ordered_slaves() : std::vector<DeviceRef>{};

  const bool wired = RigSetupRules::needs_wired_pairing(device, rig);
  const RigSetupRoute route =
      wired ? RigSetupRoute::WIRED : (slaves.empty() ? RigSetupRoute::STANDALONE : RigSetupRoute::WIRELESS);
  log_route(device, route, slaves.size());

  // Must come before group_for, which already sends a request, so that a refusal leaves the unit
  // untouched. It relies on the last status received: if none has arrived, the set-up goes ahead.
  if (!options.allow_narrowing && route == RigSetupRoute::STANDALONE) {
    const std::optional<DdvSetup> current = reported_setup(session);
    if (current && is_multi_module(*current)) {
      throw SessionError(
          SessionFailure::UNSUPPORTED,
          device.display_name() + " is currently running in the " + std::string(current->name()) +
              " layout, but no modules were given. Connecting to it alone removes it from that layout and leaves "
              "the modules outside. Pass the modules in with_modules, or pass allow_narrowing=True to connect to it "
              "alone.",
          "setupRig");
    }
  }

  const std::int64_t group_id = detail::group_for(session, route);
  session.send(session.commands().group_id_self_set(group_id));
  // The group the master was last told to join; invitations and the pan module
  // registration carry it, so the modules end up where the master is.
  std::int64_t master_group = group_id;

  const std::optional<DdvSetup> fixed = RigSetupRules::fixed_setup_for(session.family());
  // A fixed family layout wins over both the rig's and the advertised one. NONE remains possible
  // for other families, and then no configuration is sent.
  DdvSetup layout = fixed ? *fixed : detail::layout_of(rig, device);

  const bool defer = RigSetupRules::defer_configuration(device, rig);
  if (!defer && layout != DdvSetup::NONE) configure(session, layout);

  std::int64_t peers = 0;
  std::optional<CanbusPairResult> pairing;
  if (route == RigSetupRoute::WIRED) {
    pairing = pair(session, options.clock);
    // The pairing brings its own group id, so later invitations must use that one and not the id
    // sent above.
    master_group = pairing->group_id;
    if (!slaves.empty() && layout != DdvSetup::NONE) {
      // No expected layout is passed, so the first usable report ends the wait and the comparison
      // below decides: an exact match needs nothing more, a wider layout is adopted, and anything
      // else, including no report, falls back to radio.
      const std::optional<DdvSetup> settled =
          adopt_reported_setup(session, AdoptOptions{.timeout = SETTLE_WAIT, .clock = options.clock});
      if (settled && *settled == layout) {
        // The cable joined exactly what was asked for.
      } else if (settled && detail::layout_covers(*settled, layout)) {
        log_wider_layout(device.display_name(), *settled, layout);
        layout = *settled;
      } else {
        DaderuvidLog::info([&] {
          return fmt::format("{} reports {} after the wired handshake, {} was expected; joining the modules by radio",
                             device.display_name(), settled ? std::to_string(settled->value()) : std::string("None"),
                             layout.name());
        });
        configure(session, layout);
        peers = invite_peers(session, slaves, master_group);
      }
    }
  } else {
    peers = invite_peers(session, slaves, master_group);
  }

  const bool pan_module_family =
      session.family() == DeviceFamily::HEAD_MODULE || session.family() == DeviceFamily::JIB;
  const auto pan_module = std::find_if(slaves.begin(), slaves.end(), [](const DeviceRef& slave) {
    return slave->model().device_type() == DdvDevice::PAN_MODULE_FOR_VEV_ADA;
  });
  // Registered after the other modules have been invited and with the final master_group, which on
  // the wired route is known just after pairing.
  if (pan_module != slaves.end() && pan_module_family) {
    const std::vector<std::int64_t> mac = mac_of(**pan_module);
    session.send(session.commands().add_pan_module(mac, master_group));
  }

  // Two invited modules give 3 + 3 * 2 = 9 seconds; a master alone gets 3. A separately registered
  // pan module adds nothing, because it is not counted in peers.
  const double final_wait = route == RigSetupRoute::WIRED
                                ? WIRED_FINAL_WAIT
                                : FINAL_WAIT_BASE + FINAL_WAIT_PER_PEER * static_cast<double>(peers);
  // Without modules or with layout NONE there is nothing to compare against, so the first usable
  // report ends the final wait.
  std::optional<DdvSetup> expect;
  if (!slaves.empty() && layout != DdvSetup::NONE) expect = layout;
  const std::optional<DdvSetup> reported =
      adopt_reported_setup(session, AdoptOptions{.timeout = final_wait, .expect = expect, .clock = options.clock});

  RigSetupResult result{.route = route,
                        .group_id = group_id,
                        .setup = layout,
                        .peers_added = peers,
                        .pairing = pairing,
                        .reported_setup = reported};
  DaderuvidLog::info([&] { return result.text(); });
  return result;
}

void invite_peer(DaderuvidSession& session, const DaderuvidDevice& peer) {
  session.assert_open();
  // The master's live group rather than its advertised one: a set-up may have just
  // given a master that advertised no group a new id.
  const std::int64_t group = live_group_id(session).value_or(RigSetupRules::peer_group_id(*session.device()));
  session.send(session.commands().add_peer(
      PeerInvitation{.mac = mac_of(peer), .device_type = peer.model().device_type(), .group_id = group}));
}

}  // namespace daderuvid

// Mixes in the same six fields that operator== compares, so equal results hash alike; a field
// added to the struct should be added here too. An absent pairing counts as 0 and an absent
// reported layout as -1.
std::size_t std::hash<daderuvid::RigSetupResult>::operator()(const daderuvid::RigSetupResult& r) const noexcept {
  std::size_t h = std::hash<int>{}(static_cast<int>(r.route));
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::int64_t>{}(r.group_id));
  mix(std::hash<std::int64_t>{}(r.setup.value()));
  mix(std::hash<std::int64_t>{}(r.peers_added));
  mix(r.pairing ? std::hash<daderuvid::CanbusPairResult>{}(*r.pairing) : 0U);
  mix(std::hash<std::int64_t>{}(r.reported_setup ? r.reported_setup->value() : -1));
  return h;
}

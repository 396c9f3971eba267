#pragma once
// Rig set-up: joining a freshly connected master unit and the modules its caller
// names into one rig, and the group ids and reported layouts that takes.
//
// A rig is joined by one of three routes (RigSetupRoute): the master alone, the
// modules invited by radio, or the master and its modules paired over the CAN
// bus. RigSetupRules holds the decisions between them (stateless, reading only
// scan records); setup_rig applies them: it refuses to take a unit out of a
// multi-module layout when no modules were named, gives the master its group id,
// configures its layout, joins the modules, registers a jib's separate pan module,
// waits for the unit to report the layout it settled on and returns a
// RigSetupResult.
//
//   RigSetupResult done = setup_rig(*session, {.rig = rig});
//
// Invitations and the pan module registration carry the group id last sent to
// the master (the set-up's own, or the pairing's on the wired route), so that the
// modules join the group the master is actually in even when it advertised none.
//
// Everything runs on the caller's thread; each command passes the session's gate
// by itself, so pollers and other callers interleave between the steps. Every
// wait, deadline and pause goes through a Timebase (the default one when null).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "daderuvid/devices/registry.h"
#include "daderuvid/devices/rig.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/pairing.h"
#include "daderuvid/session/queries.h"
#include "daderuvid/timebase.h"

namespace daderuvid {

class DaderuvidSession;

// The route a set-up takes, in declaration order.
enum class RigSetupRoute : std::uint8_t {
  STANDALONE,  // no modules and no CAN-bus pairing: the master alone
  WIRELESS,    // modules given, no pairing needed: they are invited as radio peers
  WIRED,       // CAN-bus pairing needed: master and modules pair over the cable
};

// "STANDALONE" ... and "standalone", "wireless", "wired".
std::string_view rig_setup_route_name(RigSetupRoute route);
std::string_view rig_setup_route_value(RigSetupRoute route);

// What a set-up did.
struct RigSetupResult {
  RigSetupRoute route;
  // The group id sent to the master at the start (its current group or a new
  // one); on the wired route the pairing then sets its own, which `pairing` carries.
  std::int64_t group_id;
  // The layout aimed at; on the wired route the wider one the unit kept instead.
  DdvSetup setup;
  std::int64_t peers_added = 0;  // radio invitations sent
  std::optional<CanbusPairResult> pairing = std::nullopt;  // none when no pairing ran
  std::optional<DdvSetup> reported_setup = std::nullopt;   // none when nothing usable came in time

  // RigSetup(wireless, PAN_TILT_AND_SLIDE, group 0x003f, 2 peers),
  // RigSetup(wired, PAN_TILT_AND_SLIDE, group 0x003f, connected).
  std::string text() const;

  bool operator==(const RigSetupResult&) const = default;
};

// The decisions of a set-up; nothing here talks to a unit.
struct RigSetupRules {
  RigSetupRules() = delete;

  // Whether the master and its modules must pair over the CAN bus (rig may be null).
  static bool needs_wired_pairing(const DaderuvidDevice& master, const Rig* rig);
  // Whether the layout configuration must wait until the modules are joined.
  static bool defer_configuration(const DaderuvidDevice& master, const Rig* rig);
  // The layout a unit of this family always has: SLIDE_ONLY, DOLLY_ONLY, else none.
  static std::optional<DdvSetup> fixed_setup_for(DeviceFamily family);
  // Whether a module of this type is joined by a command of its own (a jib's pan module).
  static bool is_named_separately(DdvDevice device_type);
  // The group id in the master's advertisement, as the scan last saw it.
  static std::int64_t peer_group_id(const DaderuvidDevice& master);
};

// Info line "setup: <master>, <route>, <n> modules".
void log_route(const DaderuvidDevice& master, RigSetupRoute route, std::size_t slaves);

// The 14 layouts in which a master drives at least one other module.
bool is_multi_module(DdvSetup setup);

// ---------------------------------------------------------------- groups and layouts

// The group the unit is in now: from its I/O-control status (asked for now; an
// earlier reply of the connection serves when the request fails), else from its
// advertisement; none when it is in no group. Never fails for want of an answer.
std::optional<std::int64_t> live_group_id(DaderuvidSession& session);

// The layout in the unit's latest status (configuration; a dolly's ddv_setup);
// none before a status arrived and for a tripod or focus motor. Sends nothing.
std::optional<DdvSetup> reported_setup(const DaderuvidSession& session);

struct AdoptOptions {
  double timeout = 10.0;                // seconds
  std::optional<DdvSetup> expect = std::nullopt;  // a layout the reported one must cover
  const Timebase* clock = nullptr;      // the default time base when null
};

// Asks for the status until the unit reports a usable layout (neither NONE nor
// POSSIBLE_CANBUS_MASTER) that covers `expect`, or the time-out passes, and
// records the last usable one seen on the unit's scan record (master alone). A
// SessionError of a status request propagates and nothing is adopted.
std::optional<DdvSetup> adopt_reported_setup(DaderuvidSession& session, const AdoptOptions& options = {});

// ---------------------------------------------------------------- the procedure

// Time limits of the layout waits, seconds.
inline constexpr double SETTLE_WAIT = 10.0;               // after the wired handshake
inline constexpr double WIRED_FINAL_WAIT = 10.0;          // final wait on the wired route
inline constexpr double FINAL_WAIT_BASE = 3.0;            // final wait otherwise ...
inline constexpr double FINAL_WAIT_PER_PEER = 3.0;        // ... plus this per invitation
inline constexpr double LAYOUT_POLL_PAUSE = 0.3;          // between status requests of a wait

struct RigSetupOptions {
  std::optional<Rig> rig = std::nullopt;  // the scan's rig of the master; none: the master alone
  bool allow_narrowing = false;           // lift the refusal to take a unit out of its layout
  const Timebase* clock = nullptr;        // pairing and layout waits; the default time base when null
};

// Joins the master and the rig's modules. SessionError DISPOSED on a closed
// session (before anything is logged); UNSUPPORTED ("setupRig") when no modules
// were given, narrowing is not allowed and the unit runs a multi-module layout
// (nothing is sent then); any failed write or status request of a layout wait
// ends the procedure with its error. A pairing that does not connect is no
// failure: its outcome is in the result.
RigSetupResult setup_rig(DaderuvidSession& session, const RigSetupOptions& options = {});

// Invites one module by radio into the group the master is in now (its live
// group, see live_group_id; the advertised value when it reports none).
void invite_peer(DaderuvidSession& session, const DaderuvidDevice& peer);

namespace detail {
// The module words of a layout's name: SLIDE_ONLY {SLIDE}, PAN_TILT_AND_JIB_DARUVUZ
// {PAN, TILT, JIBDARUVUZ}, PAN_TILT_DOLLY_AND_SLIDER {PAN, TILT, DOLLY, SLIDE}.
std::set<std::string> bodies(DdvSetup setup);
// Whether `reported` names every module word of `expected`.
bool layout_covers(DdvSetup reported, DdvSetup expected);
// The group id a set-up of this route sends first: a fresh one for WIRED (nothing
// asked); otherwise the unit's live group when it has one, else a fresh one.
std::int64_t group_for(DaderuvidSession& session, RigSetupRoute route);
// The rig's own layout, else the master's advertised one.
DdvSetup layout_of(const Rig* rig, const DaderuvidDevice& device);
// The slide module's member of the same name; SLIDE_ONLY when it has none.
LibSlideModuleDdvSetup slide_setup_for(DdvSetup setup);
}  // namespace detail

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::RigSetupResult> {
  std::size_t operator()(const daderuvid::RigSetupResult& result) const noexcept;
};

// Pure rules of a unit link that are not about positions: how the jog input of
// one pass reads (no input, the dead-man's lapse, held after a trip, or driving),
// the upper-case axis names a unit reports, and what a link asks of a backend
// when it connects.
//
// Plain functions of their arguments: no lock, any thread. Nothing here reads
// time; the jog input is given its age.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/core/ilink.h"
#include "app/core/unit_device.h"
#include "daderuvid/api/info.h"
#include "daderuvid/session/config.h"

namespace pivotta {

// A jog speed of this magnitude or less counts as no input.
inline constexpr double JOG_INPUT_MIN = 0.0001;
// Connection time-outs: a rig's head joined with its modules, a single unit.
inline constexpr double RIG_CONNECT_TIMEOUT = 40.0;
inline constexpr double UNIT_CONNECT_TIMEOUT = 20.0;

enum class JogInput {
  Inactive,  // no speed above JOG_INPUT_MIN
  DeadMan,   // speeds held, but older than DEADMAN_S: the window stopped renewing them
  Tripped,   // speeds held after a STOP or a guard's halt: ignored until let go
  Active,    // the speeds drive the unit
};

// How one pass reads the jog speeds the window last gave, `age` seconds ago,
// with the link tripped or not.
JogInput jog_input(const AxisSpeeds& speeds, double age, bool tripped);

// The names of the axes a unit reports, upper case, in the record's order.
std::vector<std::string> axis_names(const daderuvid::Info& info);

// The link record's "firmware" and "layout" from the unit's identity, none
// when reading it failed: the main firmware version, "?" when the identity
// could not be read or the unit advertises no version (the library's "0.0"),
// "None" when it is empty; the layout in lower case, "?" without an identity,
// "None" when the unit reports no layout.
std::string firmware_text(const std::optional<daderuvid::Info>& info);
std::string layout_text(const std::optional<daderuvid::Info>& info);

// What a link asks the backend to open: the unit, or a rig's head with the
// addresses of its modules (40 s to find them all; a single unit 20 s), always
// with the link's status-poll interval STATUS_POLL_S, since several units share
// one radio and commands must not queue behind readings.
ConnectRequest connect_request(const std::string& mac, const std::vector<std::string>& with_modules,
                               std::stop_token stop = {});

// The device library's session settings for a request: its status interval in
// place of the library's default; none (the library's own settings) when the
// request names no interval or one that is not a positive number of seconds.
std::optional<daderuvid::SessionConfig> session_config(const ConnectRequest& request);

}  // namespace pivotta

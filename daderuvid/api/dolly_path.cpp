/*
 * Turns a unit's reported path numbers into kinds and steps, and runs the exchanges that make,
 * cancel or recover a dolly's path. The public commands share one pattern: check the arguments and
 * the layout, refresh the status, refuse a command that comes out of order, send, then poll until
 * the status shows the outcome. Commands are sent without awaiting a reply, so success or failure
 * is judged only from later readings. An arc is taught in sequence: make_arc(), head_aligned() if
 * the unit opens at that step, mark_first_aim(), then mark_second_aim(); a line or an instant path
 * takes one call.
 */
#include "daderuvid/api/dolly_path.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "daderuvid/api/errors.h"
#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// Indexed by the enumerator's number in path_kind_value(), so the order must match PathKind;
// reordering one without the other would give wrong names without any error.
constexpr std::array<std::string_view, 4> KIND_VALUES{"line", "arc", "instant", "circle"};
// Indexed by PathStep in the same way. The underscores matter too: path_step_text() turns them
// into blanks for messages.
constexpr std::array<std::string_view, 5> STEP_VALUES{"align_head", "first_aim", "positioning", "second_aim",
                                                      "points"};

// The path-type key the start command names for each kind: the unit calls the
// straight path made from the direction faced its instant path, and the
// free-driving path its free path.
std::string_view start_key(PathKind kind) {
  switch (kind) {
    case PathKind::LINE:
      return "instant";
    case PathKind::ARC:
      return "curve";
    case PathKind::INSTANT:
      return "free_path";
    case PathKind::CIRCLE:
      break;
  }
  // Reached for CIRCLE, a kind a dolly may report but that none of the make calls asks for.
  throw ArgumentError("a circle path is not made by the library");
}

// "a line path", "an arc path".
std::string a_path(PathKind kind) {
  // front() relies on every name in KIND_VALUES being non-empty. LINE gives "a line path", INSTANT
  // "an instant path".
  const std::string_view value = path_kind_value(kind);
  const bool vowel = std::string_view("aeiou").find(value.front()) != std::string_view::npos;
  return std::string(vowel ? "an " : "a ") + std::string(value) + " path";
}

// Seconds in the shortest general form: 10, 2.5, 1e-05.
std::string seconds(double value) { return pyfmt::g(value, 6); }

// Being noreturn lets a check end in this call with no return after it; make_arc(), for one,
// dereferences its reading right after such a check.
[[noreturn]] void command_error(std::string_view reason, std::string message) {
  throw CommandError(std::string(reason), std::move(message));
}

}  // namespace

std::string_view path_kind_value(PathKind kind) { return KIND_VALUES.at(static_cast<std::size_t>(kind)); }

// Several numbers may mean one kind, so the number cannot be recovered from the result. NO_PATH
// (6) falls to the default and gives none, like any unlisted number.
std::optional<PathKind> path_kind_of(std::int64_t number) {
  switch (number) {
    case 0:
    case 1:
    case 4:
      return PathKind::LINE;
    case 2:
      return PathKind::ARC;
    case 3:
      return PathKind::CIRCLE;
    case 5:
      return PathKind::INSTANT;
    default:
      return std::nullopt;
  }
}

std::string_view path_step_value(PathStep step) { return STEP_VALUES.at(static_cast<std::size_t>(step)); }

std::string path_step_text(PathStep step) {
  std::string text(path_step_value(step));
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

// States that share a step look the same to the waits: a unit going from 4 to 6 stays at
// POSITIONING, so a wait for the next step goes on through both.
std::optional<PathStep> path_step_of(std::int64_t number) {
  switch (number) {
    case 1:
    case 2:
      return PathStep::FIRST_AIM;
    case 4:
    case 6:
      return PathStep::POSITIONING;
    case 5:
      return PathStep::SECOND_AIM;
    case 7:
      return PathStep::ALIGN_HEAD;
    case 8:
    case 9:
      return PathStep::POINTS;
    default:
      return std::nullopt;
  }
}

// Sends nothing and reads no state. The checks look at the members, because the options have
// already been moved from. Refusing a null session and empty callbacks here lets every other
// method use them without a test.
PathControl::PathControl(std::shared_ptr<PoseSession> session, PathControlOptions options)
    : session_(std::move(session)),
      has_dolly_(std::move(options.has_dolly)),
      power_(std::move(options.power)),
      time_(timebase_or_default(std::move(options.time))) {
  if (!session_) throw ArgumentError("PathControl needs a session");
  if (!has_dolly_ || !power_) throw ArgumentError("PathControl needs has_dolly and power");
}

// ------------------------------------------------------------------ readings

PathControl::Reading PathControl::read() const {
  // Loads the status once, so all fields of a Reading come from the same report. Before the first
  // status, or when the state is not of the expected type, the Reading stays empty: no type, no
  // creation state, all flags false. Two calls may see different reports, so callers that read
  // twice must allow for a change in between.
  const DeviceState& state = session_->state();
  Reading out;
  if (session_->family() == DeviceFamily::HEAD_MODULE) {
    // A head reports the path of the dolly it leads in its own status.
    const auto* head = dynamic_cast<const HeadModuleState*>(&state);
    const auto status = head ? head->general_status.load() : nullptr;
    if (!status) return out;
    out.type = status->dolly_path_type.value();
    out.valid_path = status->dolly_have_valid_path != 0;
    out.create_state = status->dolly_path_create_state.value();
    out.disturbed = status->dolly_path_disturbed != 0;
    out.recovering = status->dolly_path_recovery_running != 0;
    return out;
  }
  const auto* dolly = dynamic_cast<const DollyState*>(&state);
  const auto status = dolly ? dolly->general_status.load() : nullptr;
  if (!status) return out;
  out.type = status->path_type.value();
  out.valid_path = status->have_valid_path != 0;
  out.create_state = status->path_create_state.value();
  out.disturbed = status->path_disturbed != 0;
  out.recovering = status->path_recovery_is_running != 0;
  return out;
}

// The family decides what counts as having a path. With type 2, a head answers ARC whatever its
// valid flag says, while a dolly on its own answers ARC only if the flag is set and none
// otherwise.
std::optional<PathKind> PathControl::kind() const {
  if (!has_dolly_()) return std::nullopt;
  const Reading r = read();
  if (!r.type) return std::nullopt;
  if (session_->family() == DeviceFamily::HEAD_MODULE) {
    // The head's own valid-path flag is not consulted: its path type says it.
    if (*r.type == NO_PATH) return std::nullopt;
  } else if (!r.valid_path) {
    return std::nullopt;
  }
  return path_kind_of(*r.type);
}

// State 0 and the numbers path_step_of() does not list all answer none, and the commands take none
// to mean that nothing is being made.
std::optional<PathStep> PathControl::step() const {
  if (!has_dolly_()) return std::nullopt;
  const Reading r = read();
  if (!r.create_state || *r.create_state == 0) return std::nullopt;
  return path_step_of(*r.create_state);
}

// Reads the flag without asking has_dolly_; false before the first status.
bool PathControl::is_off_path() const { return read().disturbed; }

bool PathControl::is_recovering() const { return read().recovering; }

std::string PathControl::name() const { return session_->display_name(); }

std::string PathControl::step_text() const {
  const auto now = step();
  return now ? path_step_text(*now) : "no step";
}

std::string PathControl::text() const {
  const auto k = kind();
  return "PathControl(" + name() + ", " + std::string(k ? path_kind_value(*k) : "no path") + ")";
}

// ------------------------------------------------------------------ checks and waits

void PathControl::require(std::string_view command) const {
  if (has_dolly_()) return;
  throw NotSupported(std::string(reasons::UNSUPPORTED),
                     "path." + std::string(command) + ": " + name() + " has no dolly in its layout");
}

// Refreshes before comparing, since the user or the unit may have moved the making on since the
// last reading. It throws unless the unit waits for exactly the wanted step, so the caller's
// confirmation is not sent at another one.
void PathControl::require_step(PathStep wanted, std::string_view command) {
  require(command);
  refresh();
  const auto now = step();
  if (now == wanted) return;
  const std::string where = now ? "the dolly waits for " + path_step_text(*now)
                                : "no path is being made: start one with device.path.make_arc()";
  command_error(reasons::OUT_OF_SEQUENCE,
                "path." + std::string(command) + "() comes at " + path_step_text(wanted) + "; " + where);
}

// Catches SessionError only; other exceptions pass through. A status request that fails during a
// wait therefore shows, if at all, as that wait's time-out.
void PathControl::refresh() {
  try {
    session_->refresh_status();
  } catch (const SessionError&) {
    // The decision or the wait goes on with the last reading.
  }
}

bool PathControl::wait(const std::function<bool()>& test, double timeout) {
  const double deadline = time_->now() + timeout;
  while (true) {
    if (test()) return true;
    if (time_->now() >= deadline) return false;
    time_->sleep(POLL);
    refresh();
  }
}

void PathControl::check_timeout(std::string_view command, double timeout) {
  // A wait towards a deadline that is not a number, or infinitely far, would
  // never end.
  if (std::isfinite(timeout)) return;
  command_error(reasons::BAD_ARGUMENT, "path." + std::string(command) +
                                           ": timeout must be a finite number of seconds, got " + pyfmt::repr(timeout));
}

// ------------------------------------------------------------------ cancel and recover

void PathControl::cancel() {
  surfaced([&] {
    require("cancel");
    refresh();
    if (!step()) {
      // The unit takes an abort sent while nothing is being made as an order to
      // delete its path, so nothing is sent.
      DaderuvidLog::info([&] { return name() + ": no path is being made, so path.cancel() sent nothing"; });
      return;
    }
    session_->send(session_->commands().path().abort());
    // The result is not checked: if the unit still reports a step after QUICK seconds, cancel()
    // returns without an error.
    wait([&] { return !step(); }, QUICK);
  });
}

void PathControl::recover(const PathWaitOptions& options) {
  surfaced([&] {
    const double timeout = options.timeout;
    check_timeout("recover", timeout);
    require("recover");
    refresh();
    if (step()) {
      command_error(reasons::OUT_OF_SEQUENCE,
                    "a path is being made (" + step_text() + "): finish it, or call device.path.cancel() before recover()");
    }
    const auto k = kind();
    // No path differs from both kinds, so it is refused here along with an instant path and a
    // circle.
    if (k != PathKind::LINE && k != PathKind::ARC) {
      command_error(reasons::NO_PATH, "the dolly of " + name() + " has " + (k ? a_path(*k) : "no path") +
                                          ": recover() returns a dolly to a line or an arc");
    }
    // Comes after every refusal, so a call that is turned down neither powers the motors nor sends
    // a command.
    power_();
    // Sent whether or not the unit reports the dolly off its path: units do not
    // report it off an arc.
    session_->send(session_->commands().path().recover());
    // The start of the recovery must be seen first. On an arc the unit may report neither off path
    // nor recovering before it begins, and the wait below would then pass at once, before the
    // dolly had moved.
    if (!wait([&] { return is_recovering(); }, QUICK)) {
      command_error(reasons::NO_REPLY,
                    "path.recover: the dolly did not start a recovery within " + seconds(QUICK) + " s");
    }
    // The caller's timeout covers this phase alone; with the default of 60 s the two waits
    // together may last about 70 s.
    if (!wait([&] { return !is_off_path() && !is_recovering(); }, timeout)) {
      command_error(reasons::NO_REPLY,
                    "the dolly did not report itself back on its path within " + seconds(timeout) + " s");
    }
  });
}

// ------------------------------------------------------------------ making

void PathControl::start(PathKind kind_asked, std::string_view command, bool replace) {
  // The order matters: the layout, a making in progress and a held path are all checked on a fresh
  // reading before the motors are powered and the start is sent. With replace set, a held path no
  // longer stops the call, but a making in progress still does.
  require(command);
  refresh();
  if (step()) {
    command_error(reasons::OUT_OF_SEQUENCE, "a path is being made (" + step_text() +
                                                "): finish it, or call device.path.cancel() before " +
                                                std::string(command) + "()");
  }
  if (const auto held = kind(); held && !replace) {
    command_error(reasons::PATH_EXISTS,
                  "the dolly of " + name() + " has " + a_path(*held) +
                      ". A new path replaces it and deletes the stored poses (and in point mode the points); pass "
                      "replace=True to make it");
  }
  power_();
  session_->send(session_->commands().path().start(start_key(kind_asked)));
}

void PathControl::make_at_once(PathKind kind_asked, std::string_view command, bool replace) {
  surfaced([&] {
    start(kind_asked, command, replace);
    await_made(kind_asked, command, QUICK);
  });
}

void PathControl::make_line(const MakePathOptions& options) { make_at_once(PathKind::LINE, "make_line", options.replace); }

void PathControl::make_instant(const MakePathOptions& options) {
  make_at_once(PathKind::INSTANT, "make_instant", options.replace);
}

PathStep PathControl::make_arc(const MakePathOptions& options) {
  return surfaced([&] {
    start(PathKind::ARC, "make_arc", options.replace);
    // The unit chooses which of the two steps opens the arc, so either ends the wait.
    const bool opened = wait(
        [&] {
          const auto now = step();
          return now == PathStep::ALIGN_HEAD || now == PathStep::FIRST_AIM;
        },
        QUICK);
    if (!opened) {
      // With no step reported there is nothing to abort, and an abort could delete a finished
      // path. Only a making stuck at some other step goes on to give_up(), which throws.
      if (!step()) {
        command_error(reasons::NO_REPLY, "path.make_arc: the dolly did not start the arc within " + seconds(QUICK) + " s");
      }
      give_up("make_arc");
    }
    const auto now = step();
    if (!now) {
      // The making closed between the wait and this reading.
      command_error(reasons::PATH_NOT_MADE,
                    "path.make_arc: the dolly closed the path it was making. Start again with device.path.make_arc()");
    }
    return *now;
  });
}

PathStep PathControl::head_aligned() {
  return surfaced([&] {
    require_step(PathStep::ALIGN_HEAD, "head_aligned");
    session_->send(session_->commands().path().orientation_ok());
    // Any step other than ALIGN_HEAD ends the wait and is returned: a unit going from state 7 to 1
    // gives FIRST_AIM.
    return await_step([](PathStep s) { return s != PathStep::ALIGN_HEAD; }, "head_aligned", QUICK);
  });
}

PathStep PathControl::mark_first_aim(const PathWaitOptions& options) {
  return surfaced([&] {
    check_timeout("mark_first_aim", options.timeout);
    require_step(PathStep::FIRST_AIM, "mark_first_aim");
    // States running 1, 4, 5 read as FIRST_AIM, POSITIONING, SECOND_AIM; the first two keep the
    // wait going and the third is returned.
    session_->send(session_->commands().path().initial_rotation_ok());
    // The dolly may move into place by itself first; the wait goes on through it.
    return await_step([](PathStep s) { return s != PathStep::FIRST_AIM && s != PathStep::POSITIONING; },
                      "mark_first_aim", options.timeout);
  });
}

void PathControl::mark_second_aim(const PathWaitOptions& options) {
  surfaced([&] {
    check_timeout("mark_second_aim", options.timeout);
    require_step(PathStep::SECOND_AIM, "mark_second_aim");
    session_->send(session_->commands().path().curve_finalise());
    await_made(PathKind::ARC, "mark_second_aim", options.timeout);
  });
}

PathStep PathControl::await_step(const std::function<bool(PathStep)>& test, std::string_view command, double timeout) {
  // Keeps the readings so that the outcome is judged on the one that ended the wait; a fresh
  // step() could already differ. wait() tests at least once, so back() has an element.
  std::vector<std::optional<PathStep>> seen;
  const bool reached = wait(
      [&] {
        const auto now = step();
        seen.push_back(now);
        // A making that closes also ends the wait, and is then reported as PATH_NOT_MADE instead
        // of running to the time-out.
        return !now || test(*now);
      },
      timeout);
  if (!reached) {
    command_error(reasons::NO_REPLY, "path." + std::string(command) + ": the dolly was still at " + step_text() +
                                         " after " + seconds(timeout) + " s");
  }
  const auto last = seen.back();
  if (!last) {
    command_error(reasons::PATH_NOT_MADE, "path." + std::string(command) +
                                              ": the dolly closed the path it was making. Start again with "
                                              "device.path.make_arc()");
  }
  return *last;
}

void PathControl::await_made(PathKind kind_asked, std::string_view command, double timeout) {
  // wait() tests before it refreshes, so without this the first test would use the reading from
  // before the command was sent.
  refresh();
  const bool made = wait(
      [&] {
        const auto now = step();
        // Made means that no step is open and the kind is the one asked for. For a line, type 4
        // with state 0 passes, while type 6 with state 0 keeps waiting. POINTS ends the wait early
        // because no call here can answer that step.
        return now == PathStep::POINTS || (!now && kind() == kind_asked);
      },
      timeout);
  if (made && !step()) return;
  if (step() == PathStep::POINTS) {
    give_up(command, "this firmware asks for the free path's points, which the SDK does not collect");
  }
  // A line or an instant path still at a step after the wait is aborted. An arc at
  // mark_second_aim() is left open instead and ends in the NO_REPLY error below, with the unit
  // still at its step.
  if (step() && command != "mark_second_aim") give_up(command);
  const auto held = kind();
  if (step()) {
    command_error(reasons::NO_REPLY, "path." + std::string(command) + ": the dolly was still at " + step_text() +
                                         " after " + seconds(timeout) + " s");
  }
  // Reached when no step is open but the dolly holds another kind of path, or none, once the time
  // has run out.
  command_error(reasons::PATH_NOT_MADE, "path." + std::string(command) + ": the dolly reports " +
                                            (held ? a_path(*held) : "no path") + ", not the " +
                                            std::string(path_kind_value(kind_asked)) + " path asked for");
}

void PathControl::give_up(std::string_view command, std::string_view why) {
  // Only called while a step is reported: the same abort sent while nothing is
  // being made would delete the dolly's finished path.
  const std::string was = step_text();
  // The step's text is taken before this abort, because afterwards step_text() could only say "no
  // step".
  session_->send(session_->commands().path().abort());
  wait([&] { return !step(); }, QUICK);
  const std::string because =
      !why.empty() ? std::string(why) : "the dolly asked for " + was + ", a step this call does not take";
  // Thrown whether or not the wait above saw the step close, so callers never continue past
  // give_up().
  command_error(reasons::PATH_NOT_MADE,
                "path." + std::string(command) + ": " + because + ". The path being made was cancelled");
}

}  // namespace daderuvid

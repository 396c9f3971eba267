/*
 * Stores, clears and recalls poses in a unit's numbered slots, either keyposes or remote positions
 * depending on the controller's kind. Public calls that change the unit pass the focus gate, are
 * refused in point mode, check their arguments, and then talk to the unit through the pose
 * session. A move is planned on freshly requested status: the slots must hold poses and, along a
 * chain, have no gap between them. move_to() also waits for the end and compares the position
 * reached with the pose wanted. The pure comparisons sit in pose_checks, which touches no unit.
 */
#include "daderuvid/api/poses.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/api/guards.h"
#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// Each name goes to the focus gate and into the errors, so a failure names the call the operator
// made.
constexpr std::string_view STORE = "poses.store";
constexpr std::string_view CLEAR = "poses.clear";
constexpr std::string_view CLEAR_ALL = "poses.clear_all";
constexpr std::string_view START_MOVE_TO = "poses.start_move_to";
constexpr std::string_view MOVE_TO = "poses.move_to";

std::string joined(const std::vector<std::int64_t>& slots) {
  return fmt::format("{}", fmt::join(slots, ", "));
}

bool contains(const std::vector<std::int64_t>& slots, std::int64_t slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

[[noreturn]] void refuse(SessionFailure failure, std::string message, std::string_view command) {
  throw SessionError(failure, std::move(message), std::string(command));
}

// Whether a head's rig includes a jib; none when there is no status to tell.
std::optional<bool> head_has_jib(const LibHeadModuleMk2Status* status) {
  if (status == nullptr) return std::nullopt;
  const DdvSetup layout = status->configuration;
  // A layout with a name of its own settles the question. NONE and POSSIBLE_CANBUS_MASTER leave it
  // open, and then either of two status values being nonzero counts as a jib.
  if (layout.name().find("JIB") != std::string_view::npos) return true;
  if (layout != DdvSetup::NONE && layout != DdvSetup::POSSIBLE_CANBUS_MASTER) return false;
  return status->vev_ada_a0_ind != 0 || status->vevada_setup_angle_deg_estimation != 0;
}

// Whether the dolly a head leads holds a path.
bool dolly_has_a_path(const DeviceState& state) {
  const auto* head = dynamic_cast<const HeadModuleState*>(&state);
  if (head == nullptr) return false;
  const auto status = head->general_status.load();
  if (!status) return false;
  return status->dolly_have_valid_path != 0 && status->dolly_path_type != LibHeadModuleMk2StandardCircleType::NONE;
}

}  // namespace

// ------------------------------------------------------------------ construction and slots

PoseController::PoseController(std::shared_ptr<PoseSession> session, PoseKind kind, PoseControllerOptions options)
    : axes_(std::move(options.axes)),
      capabilities_(std::move(options.capabilities)),
      focus_gate_(std::move(options.focus_gate)),
      kind_(kind),
      layout_note_(std::move(options.layout_note)),
      motion_gate_(std::move(options.motion_gate)),
      point_mode_(std::move(options.point_mode)),
      session_(std::move(session)),
      time_(timebase_or_default(std::move(options.time))) {
  // The members are tested, as the parameters have already been moved from. Only the session and
  // the focus gate are required; the other callbacks and the capability set are tested for
  // emptiness where they are used.
  if (!session_) throw ArgumentError("PoseController needs a session");
  if (!focus_gate_) throw ArgumentError("PoseController needs a focus gate");
}

std::vector<std::int64_t> PoseController::stored() const {
  return surfaced([&] {
    // Point mode yields an empty list rather than an error, so holds() then answers false for any
    // slot.
    if (in_point_mode()) return std::vector<std::int64_t>{};
    return session_->stored_poses(kind_);
  });
}

bool PoseController::holds(std::int64_t slot) const { return contains(stored(), slot); }

bool PoseController::in_point_mode() const { return point_mode_ ? point_mode_() : false; }

void PoseController::refuse_in_point_mode(std::string_view command) const {
  if (!in_point_mode()) return;
  throw CommandError(std::string(reasons::POINT_MODE_OPEN),
                     "the head is in point mode, where it keeps points rather than poses: call device.point.close() "
                     "before " +
                         std::string(command));
}

void PoseController::require_poses(std::string_view command) const {
  // Without a capability set there is nothing to judge by, and the unit itself has to accept or
  // refuse.
  if (!capabilities_ || capabilities_->contains(Capability::STORED_POSE)) return;
  const auto text = no_poses_text(session_->family());
  refuse(SessionFailure::UNSUPPORTED,
         text ? std::string(*text) : session_->display_name() + " does not store poses", command);
}

std::int64_t PoseController::check_slot(std::string_view command, std::int64_t value, std::string_view name) const {
  // Comes before the range check, so that a unit without stored poses is reported as such and not
  // as having a wrong slot number.
  require_poses(command);
  return guards::slot(command, value, slot_count(session_->state(), kind_), {.name = name});
}

bool PoseController::store(std::int64_t slot) {
  return surfaced([&] {
    return after_focus_setup(focus_gate_, STORE, [&] {
      refuse_in_point_mode(STORE);
      check_slot(STORE, slot);
      bool confirmed = session_->store_pose(slot, kind_);
      // Remote positions cannot be read back by pose_in_slot(), so the position at the time of
      // storing is kept here for move_to() to verify against.
      if (confirmed && kind_ == PoseKind::REMOTE_POSITION) {
        if (auto pose = live_pose()) remembered_.insert_or_assign(slot, *pose);
      }
      // On this layout a keypose is paired with the remote position of the same number.
      // clear_slot() and send_the_move() treat both together, so the pair has to be stored
      // together too; the result is then that of the second store.
      if (confirmed && modules_by_remote_position()) {
        confirmed = session_->store_pose(slot, PoseKind::REMOTE_POSITION);
      }
      // An unconfirmed store is not an error: the caller gets false, and the layout's note, if
      // there is one, goes to the log.
      if (!confirmed && layout_note_) {
        const auto note = layout_note_();
        if (note && !note->empty()) {
          DaderuvidLog::warning([&] { return fmt::format("poses.store({}) was refused: {}", slot, *note); });
        }
      }
      return confirmed;
    });
  });
}

void PoseController::clear(std::int64_t slot) {
  surfaced([&] { after_focus_setup(focus_gate_, CLEAR, [&] { clear_slot(slot); }); });
}

void PoseController::clear_slot(std::int64_t slot) {
  refuse_in_point_mode(CLEAR);
  check_slot(CLEAR, slot);
  if (session_->family() == DeviceFamily::DOLLY) {
    // A dolly deletes the slot and every slot after it.
    std::vector<std::int64_t> later;
    for (std::int64_t s : stored()) {
      if (s > slot) later.push_back(s);
    }
    // Refused before anything is sent. With poses in 1, 2 and 3, clearing 2 collects {3} and the
    // text says "slot 3 holds a pose"; clearing 1 collects {2, 3} and gives "slots 2, 3 hold a
    // pose".
    if (!later.empty()) {
      refuse(SessionFailure::INVALID_ARGUMENT,
             fmt::format("a dolly deletes slot {} and every slot after it, and slot{} {} hold{} a pose: clear from the "
                         "last slot down, or call poses.clear_all()",
                         slot, later.size() > 1 ? "s" : "", joined(later), later.size() == 1 ? "s" : ""),
             fmt::format("poses.clear({})", slot));
    }
  }
  // Forgotten before the command goes out, so a deletion that fails half way leaves no remembered
  // pose for a slot whose content is in doubt.
  remembered_.erase(slot);
  const CommandSet& commands = session_->commands();
  session_->send(kind_ == PoseKind::KEYPOSE ? commands.keypose_delete(slot) : commands.remote_position_delete(slot));
  if (modules_by_remote_position()) session_->send(commands.remote_position_delete(slot));
  // Brings the slot flags up to date. clear_all() depends on it on a dolly: were slot 3 still
  // flagged after its deletion, the clearing of slot 2 that follows would be refused.
  session_->refresh_status();
}

void PoseController::clear_all() {
  surfaced([&] {
    after_focus_setup(focus_gate_, CLEAR_ALL, [&] {
      refuse_in_point_mode(CLEAR_ALL);
      require_poses(CLEAR_ALL);
      // A copy taken before the first deletion, since stored() changes while the loop runs.
      std::vector<std::int64_t> slots = stored();
      std::sort(slots.rbegin(), slots.rend());
      // Highest first: on a dolly each slot is then the last one holding a pose.
      for (std::int64_t slot : slots) clear(slot);
    });
  });
}

// ------------------------------------------------------------------ read-back

std::optional<RigPose> PoseController::pose_in_slot(std::int64_t slot) {
  // Only keyposes have a read-back; for remote positions move_to() uses the pose remembered by
  // store().
  if (kind_ != PoseKind::KEYPOSE) return std::nullopt;
  try {
    session_->send(session_->commands().numeric_position_read(slot));
  } catch (const SessionError&) {
    // A failed read counts as no pose: the move still runs, but its arrival is not verified.
    return std::nullopt;
  }
  const DeviceState& state = session_->state();
  if (const auto* slide = dynamic_cast<const SlideModuleState*>(&state)) {
    const auto readout = slide->slot_readout.load();
    // The state keeps one readout, which may belong to another slot. Without the index test a pose
    // of the wrong slot would be taken for the one wanted.
    if (!readout || readout->index != slot) return std::nullopt;
    return RigPose{.slide_cm = readout->value};
  }
  if (const auto* jib = dynamic_cast<const JibState*>(&state)) {
    const auto readout = jib->slot_readout.load();
    if (!readout || readout->index != slot) return std::nullopt;
    return RigPose{.jib_pan_deg = readout->jib_pan_deg, .jib_tilt_deg = readout->jib_tilt_deg};
  }
  if (const auto* head = dynamic_cast<const HeadModuleState*>(&state)) {
    const auto readout = head->slot_readout.load();
    if (!readout || readout->index != slot) return std::nullopt;
    const auto status = head->general_status.load();
    // Jib and focus each have three answers: present, absent, unknown. The tests below drop the
    // values only on a definite false, so without a status the axes are kept as read.
    const std::optional<bool> jib = head_has_jib(status.get());
    const std::optional<bool> focus =
        status ? std::optional<bool>(status->have_focus_module == 1) : std::nullopt;
    const LibHeadModuleMk2DigitalReadout& r = readout->value;
    RigPose raw{.pan_deg = r.pan_deg, .tilt_deg = r.tilt_deg, .slide_cm = r.slider_cm};
    if (focus != false) raw.focus_cm = r.focus_cm;
    if (jib != false) {
      raw.jib_pan_deg = r.jib_pan_deg;
      raw.jib_tilt_deg = r.jib_tilt_deg;
    }
    return RigPose::from_raw(raw);
  }
  return std::nullopt;
}

std::optional<RigPose> PoseController::live_pose() {
  try {
    // Asks for the current position under a reserved index. The reading itself is taken from the
    // state further down, once the status has been refreshed as well.
    session_->send(session_->commands().numeric_position_read(CommandSet::CURRENT_POSITION_INDEX));
  } catch (const SessionError&) {
    return std::nullopt;
  }
  session_->refresh_status();  // a failure here reaches the caller
  auto pose = session_->absolute_pose();
  if (!pose || pose->is_empty()) return std::nullopt;
  return pose;
}

// ------------------------------------------------------------------ chain planning

void PoseController::refresh_for_a_precondition() {
  try {
    session_->refresh_status();
  } catch (const SessionError& e) {
    // The checks then run on the state as last reported.
    if (e.failure() != SessionFailure::TIMEOUT) throw;
  }
}

std::optional<std::int64_t> PoseController::standing_on() const { return current_pose(session_->state()); }

std::optional<std::string> PoseController::empty_slot_reason(std::int64_t slot, std::optional<std::int64_t> start,
                                                             bool chain) const {
  // The target is looked at before the start slot, so when both are empty the message names the
  // target. A start slot that was not given is skipped.
  const std::vector<std::pair<std::string_view, std::optional<std::int64_t>>> pairs{{"slot", slot},
                                                                                    {"start slot", start}};
  const std::vector<std::int64_t> slots = stored();
  for (const auto& [word, number] : pairs) {
    if (!number || contains(slots, *number)) continue;
    std::string text = fmt::format("{} {} is empty", word, *number);
    if (layout_note_) {
      const auto note = layout_note_();
      if (note && !note->empty()) text += ": " + *note;
    }
    return text;
  }
  // Gaps matter only to keyposes run along the chain; a straight move or a remote position needs
  // no filled slots in between.
  if (!chain || kind_ != PoseKind::KEYPOSE) return std::nullopt;
  return pose_checks::gap_reason(slots, standing_on(), slot, start);
}

// ------------------------------------------------------------------ sending moves

void PoseController::check_chain(std::string_view command, bool chain, const MoveStyle& shape,
                                 const std::optional<std::int64_t>& start) const {
  // Every rule here restricts chain=False; a move along the chain passes at once.
  if (chain) return;
  if (shape.loop) {
    refuse(SessionFailure::INVALID_ARGUMENT,
           "a loop runs along the chain of stored poses, so it cannot be run with chain=False", command);
  }
  if (start) {
    refuse(SessionFailure::INVALID_ARGUMENT,
           "chain=False goes straight from where the unit stands, so it takes no start slot", command);
  }
  // Past this point chain=False implies keyposes without paired remote positions, which
  // send_the_move() relies on when it lifts the unit off its pose.
  if (kind_ != PoseKind::KEYPOSE || modules_by_remote_position()) {
    refuse(SessionFailure::UNSUPPORTED,
           "chain=False has not been measured on this layout: its modules are recalled by remote position, because "
           "its dolly has no path",
           command);
  }
}

void PoseController::check_motion(std::string_view command) const {
  if (motion_gate_) motion_gate_(command);
}

bool PoseController::stands_on(std::int64_t slot, const MoveStyle& shape) const {
  // Tells whether a move can be skipped because the unit is there already. A loop has to run even
  // from its target, and with modules recalled by remote position the head's own pose number does
  // not show that they are in place.
  if (kind_ != PoseKind::KEYPOSE || shape.loop || modules_by_remote_position()) return false;
  return standing_on() == slot;
}

bool PoseController::modules_by_remote_position() const {
  // Decided from the live state at each call: a head that reports pan-tilt with dolly and slider,
  // but whose dolly has no valid path. Each keypose command is then followed by the remote
  // position command for the same slot.
  return kind_ == PoseKind::KEYPOSE && session_->family() == DeviceFamily::HEAD_MODULE &&
         session_->reported_setup() == DdvSetup::PAN_TILT_DOLLY_AND_SLIDER && !dolly_has_a_path(session_->state());
}

// Hands a refusal back as text instead of throwing, because the callers differ: start_move_to()
// raises it, move_to() returns it in its outcome.
std::optional<std::string> PoseController::send_the_move(const MoveRequest& request, bool chain) {
  const CommandSet& commands = session_->commands();
  const std::optional<std::int64_t> on = kind_ == PoseKind::KEYPOSE ? standing_on() : std::nullopt;
  if (!chain && on) {
    // Standing on a stored pose the unit would run along the chain: a move to
    // that very pose lifts it off first.
    session_->send(commands.keypose_move(MoveRequest{.aim_index = *on}));
    const double deadline = time_->now() + LEAVE_TIMEOUT;
    while (true) {
      time_->sleep(LEAVE_POLL);
      refresh_for_a_precondition();
      if (!standing_on()) break;
      // Tested after the refresh and the check, so the state is read at least once and a unit that
      // leaves its pose at the last poll still gets its move.
      if (time_->now() >= deadline) {
        return fmt::format(
            "the unit still reports itself on pose {} after the move to that pose that lifts it off its chain, so "
            "the move to pose {} was not sent: it would have run along the chain",
            *on, request.aim_index);
      }
    }
  }
  session_->send(kind_ == PoseKind::KEYPOSE ? commands.keypose_move(request) : commands.remote_position_move(request));
  // The keypose command goes first; the modules are then recalled by the remote position with the
  // same number.
  if (modules_by_remote_position()) session_->send(commands.remote_position_move(request));
  return std::nullopt;
}

std::optional<double> PoseController::estimated_duration() {
  try {
    const CommandSet& commands = session_->commands();
    session_->send(kind_ == PoseKind::KEYPOSE ? commands.keypose_move_duration_get()
                                              : commands.remote_position_move_duration_get());
  } catch (const SessionError&) {
    return std::nullopt;
  }
  // Only a head's state carries the duration; other families give none even if the request
  // succeeded.
  const auto* head = dynamic_cast<const HeadModuleState*>(&session_->state());
  if (head == nullptr) return std::nullopt;
  const auto seconds = kind_ == PoseKind::KEYPOSE ? head->keypose_move_duration_sec.load()
                                                  : head->remote_position_move_duration_sec.load();
  // Written as a negated comparison so that NaN is turned down along with zero and negative
  // values.
  if (!seconds || !(*seconds > 0)) return std::nullopt;
  return *seconds;
}

void PoseController::start_move_to(std::int64_t slot, const StartMoveOptions& options) {
  surfaced([&] {
    after_focus_setup(focus_gate_, START_MOVE_TO, [&] {
      const std::string_view command = START_MOVE_TO;
      refuse_in_point_mode(command);
      const MoveStyle shape = style_or_default(options.style);
      // Checks that need no fresh status come first, so a wrong argument is refused before the
      // unit is asked for anything. Slot contents are judged only after the refresh.
      check_chain(command, options.chain, shape, options.start);
      check_motion(command);
      check_slot(command, slot);
      if (options.start) check_slot(command, *options.start, "start");
      const MoveRequest request = shape.request(slot, options.start);
      refresh_for_a_precondition();
      if (auto reason = empty_slot_reason(slot, options.start, options.chain)) {
        refuse(SessionFailure::INVALID_ARGUMENT, std::move(*reason), command);
      }
      // Already on the pose: the call succeeds without sending a move.
      if (stands_on(slot, shape)) return;
      if (auto refusal = send_the_move(request, options.chain)) {
        refuse(SessionFailure::INVALID_ARGUMENT, std::move(*refusal), command);
      }
    });
  });
}

// ------------------------------------------------------------------ waiting and verifying

bool PoseController::wait_for_the_slaves(double timeout) {
  // Used for remote positions, where the end is judged by readings and not by the idle state. One
  // deadline covers the estimate, the sleep and the polling.
  const double deadline = time_->now() + timeout;
  if (const auto estimate = estimated_duration()) {
    // The sleep is capped by the time left, and by zero in case the query used it up. With a
    // time-out of 30 s and an estimate of 40 s it takes all that remains, the loop does not run
    // and the result is false.
    time_->sleep(std::max(0.0, std::min(*estimate, deadline - time_->now())));
  }
  std::optional<RigPose> previous = live_pose();
  while (time_->now() < deadline) {
    time_->sleep(SLAVE_POLL);
    std::optional<RigPose> reading = live_pose();
    if (previous && reading) {
      const auto gap = pose_checks::worst_gap(*previous, *reading);
      // Two successive readings that differ by no more than SLAVE_STILL on their worst axis mean
      // rest. Readings without a common axis give no gap and also count as rest, while a missing
      // reading puts the decision off to the next pair.
      if (!gap || gap->error <= SLAVE_STILL) return true;
    }
    previous = std::move(reading);
  }
  return false;
}

bool PoseController::wait_for_the_modules(double timeout) {
  const double deadline = time_->now() + timeout;
  // Runs after the head has gone idle; the pause leaves the modules one poll interval before the
  // first reading. With a time-out of 0 the loop below is never entered and the answer is false.
  time_->sleep(std::min(SLAVE_POLL, timeout));
  std::optional<RigPose> previous = live_pose();
  while (time_->now() < deadline) {
    time_->sleep(SLAVE_POLL);
    std::optional<RigPose> reading = live_pose();
    // Compares the arrival axes only, against the noise of a reading, whereas
    // wait_for_the_slaves() looks at every axis the two readings share.
    if (previous && reading && pose_checks::all_within(*previous, *reading, READ_NOISE)) return true;
    previous = std::move(reading);
  }
  return false;
}

MoveOutcome PoseController::move_to(std::int64_t slot, const MoveToOptions& options) {
  return surfaced([&] {
    return after_focus_setup(focus_gate_, MOVE_TO, [&]() -> MoveOutcome {
      const std::string_view command = MOVE_TO;
      refuse_in_point_mode(command);
      const MoveStyle shape = style_or_default(options.style);
      check_chain(command, options.chain, shape, options.start);
      check_motion(command);
      const double timeout = options.timeout;
      // Infinity would pass the test for a positive number below, so finiteness is checked on its
      // own first.
      guards::finite(command, "timeout", timeout);
      if (!(timeout > 0)) {
        refuse(SessionFailure::INVALID_ARGUMENT,
               "timeout must be a positive number of seconds, got " + pyfmt::repr(timeout), command);
      }
      check_slot(command, slot);
      if (options.start) check_slot(command, *options.start, "start");
      if (shape.loop) {
        refuse(SessionFailure::INVALID_ARGUMENT,
               "a loop does not finish, so move_to() cannot wait for it. Start it with poses.start_move_to(slot, "
               "start=other_slot, style=MoveStyle(loop=True)) and end it with move.stop()",
               command);
      }
      const MoveRequest request = shape.request(slot, options.start);

      // The clock starts before the status request, so the reported duration and the budget left
      // for the modules include the time spent on checks.
      const double started = time_->now();
      refresh_for_a_precondition();
      if (auto reason = empty_slot_reason(slot, options.start, options.chain)) {
        // An empty slot or a gap is an ordinary outcome here with accepted false; start_move_to()
        // throws for the same reason text.
        return MoveOutcome{.accepted = false, .completed = false, .duration = 0.0, .reason = std::move(reason)};
      }
      if (stands_on(slot, shape)) return MoveOutcome{.accepted = true, .completed = true, .duration = 0.0};

      // Has to be read before the move is sent, or the motion of this very move would count as
      // being busy.
      const bool was_busy = motion_state_of(session_->state()) == MotionState::MOVING;
      std::vector<std::int64_t> via;
      if (options.chain && kind_ == PoseKind::KEYPOSE) {
        // Worked out beforehand, because the pose the unit stands on changes once it moves. A
        // given start slot takes the place of the current one.
        via = pose_checks::via(stored(), options.start ? options.start : standing_on(), slot);
      }
      std::optional<RigPose> wanted;
      std::optional<RigPose> before;
      // Both poses are read before sending: wanted is what arrival is measured against, before
      // shows later whether the equipment moved or lost an axis. With verify off both stay empty.
      if (options.verify) {
        if (kind_ == PoseKind::REMOTE_POSITION) {
          if (auto it = remembered_.find(slot); it != remembered_.end()) wanted = it->second;
        } else {
          wanted = pose_in_slot(slot);
        }
        before = live_pose();
      }

      if (auto refusal = send_the_move(request, options.chain)) {
        return MoveOutcome{
            .accepted = false, .completed = false, .duration = time_->now() - started, .reason = std::move(refusal)};
      }
      const bool with_modules = modules_by_remote_position();

      bool done = false;
      if (kind_ == PoseKind::REMOTE_POSITION) {
        done = wait_for_the_slaves(timeout);
      } else {
        done = session_->wait_until_idle(timeout);
        // The modules get only what the head left over: with a time-out of 60 s and the head idle
        // after 45 s, 15 s remain.
        if (done && with_modules) done = wait_for_the_modules(std::max(0.0, timeout - (time_->now() - started)));
      }
      const double elapsed = time_->now() - started;
      const auto ended = [&](bool completed, std::optional<std::string> reason = std::nullopt) {
        return MoveOutcome{.accepted = true, .completed = completed, .duration = elapsed, .reason = std::move(reason)};
      };

      // Cut to whole seconds before formatting, which would otherwise round: 12.7 reads as 12 s,
      // not 13 s.
      if (!done) return ended(false, fmt::format("still moving after {:.0f} s", std::trunc(timeout)));
      // With nothing to compare against, rest alone counts as completion; a missing final reading
      // is treated the same way just below.
      if (!wanted) return ended(true);
      std::optional<RigPose> landed = live_pose();
      if (!landed) return ended(true);

      // Must precede the comparison with the wanted pose. worst_miss() skips an axis without a
      // reading, so a module that dropped out would otherwise pass as arrived.
      const std::vector<std::string> lost = before ? pose_checks::lost_axes(*before, *landed)
                                                   : std::vector<std::string>{};
      if (!lost.empty()) {
        return ended(false, fmt::format("the {} axis left the layout during the move: before {}, after {}. The "
                                        "module carrying it is no longer responding, so that axis was not moved to "
                                        "the pose.",
                                        fmt::join(lost, ", "), before->text(), landed->text()));
      }

      // Narrows the poses to the axes named by the callback. Done after the search for lost axes,
      // which needs the full readings.
      if (axes_) {
        const std::vector<RigAxis> axes = axes_();
        wanted = pose_checks::only(*wanted, axes);
        landed = pose_checks::only(*landed, axes);
        if (before) before = pose_checks::only(*before, axes);
      }
      // No result means that every compared axis is within its tolerance.
      const auto missed = pose_checks::worst_miss(*wanted, *landed);
      if (!missed) return ended(true);
      const std::string size = to_fixed(missed->error, 2);
      const std::string_view unit = pose_checks::unit_word(missed->axis);
      // Reached only after a miss, so equipment that stood at the pose from the start has already
      // been reported as completed. Here it is off the pose and no further than the reading noise
      // from where it began.
      if (before && pose_checks::all_within(*before, *landed, READ_NOISE)) {
        return ended(false, fmt::format("the equipment did not move: it was {} {} from the pose on the {} axis and "
                                        "the device did not start the planned move. {}",
                                        size, unit, missed->axis, short_move_hint(unit)));
      }
      std::string reason = fmt::format(
          "the device reported idle but the equipment is off by {} {} on the {} axis: pose {}, position {}. {}", size,
          unit, missed->axis, wanted->text(), landed->text(),
          before ? STOPPED_SHORT : std::string_view("The move may not have started."));
      if (was_busy) {
        reason +=
            " When the move was sent, the device was already reporting motion, and a device in motion does not "
            "start a planned move. Call move.stop() first.";
      }
      reason += pose_checks::via_note(via);
      return ended(false, std::move(reason));
    });
  });
}

// ------------------------------------------------------------------ pure checks

namespace pose_checks {

std::vector<std::int64_t> via(const std::vector<std::int64_t>& stored, std::optional<std::int64_t> origin,
                              std::int64_t slot) {
  const std::set<std::int64_t> held(stored.begin(), stored.end());
  // The test for equal slots also keeps the loop below finite: starting at the target it would
  // step away from it and never meet its end condition.
  if (!origin || !held.contains(*origin) || *origin == slot) return {};
  const std::int64_t step = slot > *origin ? 1 : -1;
  std::vector<std::int64_t> out;
  // Both ends are left out and the order is that of travel. With 1, 2, 4 and 5 stored, going from
  // 1 to 5 gives {2, 4} and from 5 to 1 gives {4, 2}.
  for (std::int64_t s = *origin + step; s != slot; s += step) {
    if (held.contains(s)) out.push_back(s);
  }
  return out;
}

std::optional<std::string> gap_reason(const std::vector<std::int64_t>& stored, std::optional<std::int64_t> at,
                                      std::int64_t slot, std::optional<std::int64_t> start) {
  const std::set<std::int64_t> held(stored.begin(), stored.end());
  // A current pose whose slot is not stored is no usable origin; without a start slot there is
  // then no leg to check.
  const std::optional<std::int64_t> origin = at && held.contains(*at) ? at : std::nullopt;
  std::vector<std::pair<std::int64_t, std::int64_t>> legs;
  // With a start slot the unit travels two legs, first to the start and then to the target.
  // Standing on 1 with start 3 and target 6, the legs are 1 to 3 and 3 to 6.
  if (start) {
    if (origin && *origin != *start) legs.emplace_back(*origin, *start);
    legs.emplace_back(*start, slot);
  } else if (origin && *origin != slot) {
    legs.emplace_back(*origin, slot);
  }
  for (const auto& [a, b] : legs) {
    std::vector<std::int64_t> empty;
    // Lists the empty slots strictly between the ends, ascending in either direction. With 1, 2
    // and 5 stored, the leg from 1 to 5 gives {3, 4}; neighbouring slots give nothing. The first
    // leg with a gap makes the message.
    for (std::int64_t s = std::min(a, b) + 1; s < std::max(a, b); ++s) {
      if (!held.contains(s)) empty.push_back(s);
    }
    if (empty.empty()) continue;
    const bool many = empty.size() > 1;
    return fmt::format(
        "slot{} {} between pose {} and pose {} {} empty. Along the chain the unit moves from pose to pose through "
        "every slot in between and does not arrive across an empty one: store poses in consecutive slots, each in a "
        "different place, or pass chain=False to go straight",
        many ? "s" : "", joined(empty), a, b, many ? "are" : "is");
  }
  return std::nullopt;
}

std::vector<std::string> lost_axes(const RigPose& before, const RigPose& landed) {
  std::vector<std::string> out;
  for (RigAxis axis : RigAxis::members()) {
    // An axis that appears only after the move is no loss and is ignored.
    if (before[axis] && !landed[axis]) out.emplace_back(axis.name());
  }
  return out;
}

std::optional<PoseGap> worst_gap(const RigPose& a, const RigPose& b) {
  std::optional<PoseGap> result;
  for (RigAxis axis : RigAxis::members()) {
    if (!a[axis] || !b[axis]) continue;
    const double gap = std::fabs(*a[axis] - *b[axis]);
    // Sizes are compared as plain numbers across axes, whatever their units; on a tie the earlier
    // axis stays.
    if (!result || gap > result->error) result = PoseGap{.error = gap, .axis = std::string(axis.name())};
  }
  return result;
}

std::optional<PoseGap> worst_miss(const RigPose& wanted, const RigPose& landed) {
  std::optional<PoseGap> result;
  // Starting at 1.0 admits only gaps beyond the tolerance. Ranking by ratio makes axes with
  // different tolerances comparable: 0.6 against a tolerance of 0.5 gives 1.2 and is a miss, 1.0
  // against 1.0 is none. Each of the ARRIVAL_AXES must have a tolerance, as it is dereferenced
  // unchecked.
  double best = 1.0;
  for (RigAxis axis : ARRIVAL_AXES) {
    if (!wanted[axis] || !landed[axis]) continue;
    const double gap = std::fabs(*wanted[axis] - *landed[axis]);
    const double ratio = gap / *arrival_tolerance(axis);
    if (ratio > best) {
      best = ratio;
      result = PoseGap{.error = gap, .axis = std::string(axis.name())};
    }
  }
  return result;
}

bool all_within(const RigPose& a, const RigPose& b, double limit) {
  for (RigAxis axis : ARRIVAL_AXES) {
    if (!a[axis] || !b[axis]) continue;
    // The limit itself is still within, and a NaN difference counts as outside. Poses that share
    // no arrival axis come out as within.
    if (!(std::fabs(*a[axis] - *b[axis]) <= limit)) return false;
  }
  return true;
}

RigPose only(const RigPose& pose, const std::vector<RigAxis>& axes) {
  RigPose out = pose;
  for (RigAxis axis : RigAxis::members()) {
    // An axis outside the list loses its value, so later comparisons skip it; an empty list clears
    // them all.
    if (std::find(axes.begin(), axes.end(), axis) == axes.end()) out = out.with_axis(axis, std::nullopt);
  }
  return out;
}

std::string_view unit_word(std::string_view axis) { return axis == RigAxis::SLIDE.name() ? "cm" : "degrees"; }

std::string via_note(const std::vector<std::int64_t>& via) {
  // Empty text lets the caller append the result without a test. Otherwise it begins with a blank,
  // as it follows a finished sentence: {2, 3} reads "poses in slots 2, 3".
  if (via.empty()) return {};
  const char* plural = via.size() > 1 ? "s" : "";
  return fmt::format(
      " The head passed through the pose{} in slot{} {} on the way; it stops at two consecutive poses stored in the "
      "same place.",
      plural, plural, joined(via));
}

}  // namespace pose_checks

}  // namespace daderuvid

/*
 * Builds the commands for one unit, choosing the codec, the message name and the awaited reply
 * type by the unit's family. A typical method refuses families that lack the message, checks
 * slots, speeds or addresses, and then wraps a codec call in a packet builder. No frame is encoded
 * here: the builder runs later, when encode() is called, so it has to own every value it needs.
 * The methods read the shared libs_, from which the settings, focus, point and path groups are
 * also made on first use.
 */
#include "daderuvid/session/command_set.h"

#include <utility>

#include <fmt/format.h>

#include "daderuvid/protocol/firmware_only.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

using commands_detail::check_group_id;
using commands_detail::check_pose_slot;
using commands_detail::checked_mac;
using commands_detail::codec_builder;
using commands_detail::data_command;
using commands_detail::family_command;
using commands_detail::unknown_family;

namespace {

// A head move's fixed duration that lets the speed decide.
constexpr double SPEED_BASED_DURATION = -1.0;

// The codec of the family-independent link messages: it holds no state, so one
// serves every unit.
const DaderuvidDore& dore_codec() {
  // Constructed on the first call; the language runs this once even when several threads arrive
  // together. The builders below reach the codec through this function instead of capturing one,
  // so a command can outlive the CommandSet that made it without losing this codec.
  static const DaderuvidDore codec;
  return codec;
}

}  // namespace

// With relative_speed 0.5 and loop set, a move from the current position to slot 3 reads
// "MoveRequest(current->3, speed 0.5, loop)". Only FROM_CURRENT_POSITION is shown as "current";
// every other start, CURRENT_POSITION_INDEX included, appears as its number.
std::string MoveRequest::to_string() const {
  const std::string start = start_index == FROM_CURRENT_POSITION ? "current" : fmt::format("{}", start_index);
  return fmt::format("MoveRequest({}->{}, speed {}{})", start, aim_index, pyfmt::repr(relative_speed),
                     loop ? ", loop" : "");
}

CommandSet::CommandSet(DeviceLibraries libs) : libs_(std::move(libs)) {}

// Creates the group on the first call and returns the same object afterwards. Several threads may
// make that first call together: one constructs, the others wait. If the constructor throws, the
// flag stays unset and the next call tries again. The group belongs to this CommandSet, so the
// reference must not be used after the set is gone.
SettingsCommands& CommandSet::settings() const {
  // The SettingsCommands constructor must not call settings() on this same set: call_once entered
  // again from inside its own call deadlocks.
  std::call_once(settings_once_, [&] { settings_ = std::make_unique<SettingsCommands>(libs_); });
  return *settings_;
}
// Works like settings(). Each group has its own flag, so making one neither waits for another nor
// marks it as made.
FocusCommands& CommandSet::focus() const {
  std::call_once(focus_once_, [&] { focus_ = std::make_unique<FocusCommands>(libs_); });
  return *focus_;
}
PointCommands& CommandSet::point() const {
  std::call_once(point_once_, [&] { point_ = std::make_unique<PointCommands>(libs_); });
  return *point_;
}
PathCommands& CommandSet::path() const {
  std::call_once(path_once_, [&] { path_ = std::make_unique<PathCommands>(libs_); });
  return *path_;
}

// The display name goes through repr, so it appears in quotes and non-printable characters in it
// are escaped instead of breaking up a log line.
std::string CommandSet::to_string() const {
  return fmt::format("CommandSet({}, {})", pyfmt::repr(libs_.model().display_name()), family_name(libs_.family()));
}

// Picks the channel for canbus_info_get() and canbus_auto_pair(), which depends on the unit. The
// other link messages do not ask: ioctl_status_get(), add_peer() and group_id_self_set() name
// IO_CTRL themselves, and add_pan_module() names DATA.
Channel CommandSet::dore_channel() const noexcept {
  return libs_.dore_universal_on_data_channel() ? Channel::DATA : Channel::IO_CTRL;
}

// Returns the error instead of throwing it, so that callers write the throw themselves and the
// compiler can see that the path ends there.
SessionError CommandSet::unsupported(std::string_view command) const {
  return commands_detail::unsupported(libs_, command);
}

// Head-only methods call this before they judge slots or build anything, so a unit of another
// family learns that the message is missing, not that its slot is bad.
void CommandSet::require_head(std::string_view command) const { commands_detail::require_head(libs_, command); }

// ---------------------------------------------------------------- queries

DaderuvidCommand CommandSet::status_get() const {
  // Codec, message name and reply type have to come from the same family. The reply type is the
  // first byte the sender waits for, so a constant borrowed from another family's response
  // enumeration could leave it waiting for the wrong frame.
  const auto& l = libs_;
  // There is no default label, so a compiler with switch warnings enabled points here when an
  // enumerator is added to DeviceFamily without a case.
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.statusGet", codec_builder(libs_, l.head_module(), DDV_CALL(status_get)),
                          LibHeadModuleMk2BleResponse::GENERAL_STATUS.value());
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.statusGet", codec_builder(libs_, l.slide_module(), DDV_CALL(status_get)),
                          LibSlideModuleSliderBleResponse::GENERAL_STATUS.value());
    case DeviceFamily::DOLLY:
      return data_command("dolly.statusGet", codec_builder(libs_, l.dolly(), DDV_CALL(status_get)),
                          LibDollyDollyBleResponse::GENERAL_STATUS.value());
    case DeviceFamily::JIB:
      return data_command("jib.statusGet", codec_builder(libs_, l.jib(), DDV_CALL(status_get)),
                          LibJibBleResponse::GENERAL_STATUS.value());
    case DeviceFamily::DORAZ_OVIR:
      return data_command("dorazOvir.statusGet", codec_builder(libs_, l.doraz_ovir(), DDV_CALL(status_get)),
                          LibDorazOvirBleResponse::GENERAL_STATUS.value());
    case DeviceFamily::TRIPOD:
      return data_command("tripod.statusGet", codec_builder(libs_, l.tripod(), DDV_CALL(status_get)),
                          LibTripodBleResponse::GENERAL_STATUS.value());
  }
  // Reached only when family() holds a value that no case names. No return follows, so
  // unknown_family must never come back to its caller.
  unknown_family(l.family());
}

// The codecs name this query differently: head_version_get on the head, version_get on the tripod
// and version_info_get on the other four. The command's name follows the codec function, so a log
// line shows which one was used.
DaderuvidCommand CommandSet::version_get() const {
  const auto& l = libs_;
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.headVersionGet", codec_builder(libs_, l.head_module(), DDV_CALL(head_version_get)),
                          LibHeadModuleMk2BleResponse::HEAD_VERSION.value());
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.versionInfoGet",
                          codec_builder(libs_, l.slide_module(), DDV_CALL(version_info_get)),
                          LibSlideModuleSliderBleResponse::VERSION.value());
    case DeviceFamily::DOLLY:
      return data_command("dolly.versionInfoGet", codec_builder(libs_, l.dolly(), DDV_CALL(version_info_get)),
                          LibDollyDollyBleResponse::VERSION.value());
    case DeviceFamily::JIB:
      return data_command("jib.versionInfoGet", codec_builder(libs_, l.jib(), DDV_CALL(version_info_get)),
                          LibJibBleResponse::VERSION.value());
    case DeviceFamily::DORAZ_OVIR:
      return data_command("dorazOvir.versionInfoGet", codec_builder(libs_, l.doraz_ovir(), DDV_CALL(version_info_get)),
                          LibDorazOvirBleResponse::VERSION.value());
    case DeviceFamily::TRIPOD:
      return data_command("tripod.versionGet", codec_builder(libs_, l.tripod(), DDV_CALL(version_get)),
                          LibTripodBleResponse::VERSION.value());
  }
  unknown_family(l.family());
}

// The head and the tripod call this settings_get, the other four settings_read. The reply constant
// is split along another line: CONFIGURATION for the slide module and the jib, SETTINGS for the
// rest.
DaderuvidCommand CommandSet::settings_get() const {
  const auto& l = libs_;
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      return data_command("headModule.settingsGet", codec_builder(libs_, l.head_module(), DDV_CALL(settings_get)),
                          LibHeadModuleMk2BleResponse::SETTINGS.value());
    case DeviceFamily::SLIDE_MODULE:
      return data_command("slideModule.settingsRead", codec_builder(libs_, l.slide_module(), DDV_CALL(settings_read)),
                          LibSlideModuleSliderBleResponse::CONFIGURATION.value());
    case DeviceFamily::DOLLY:
      return data_command("dolly.settingsRead", codec_builder(libs_, l.dolly(), DDV_CALL(settings_read)),
                          LibDollyDollyBleResponse::SETTINGS.value());
    case DeviceFamily::JIB:
      return data_command("jib.settingsRead", codec_builder(libs_, l.jib(), DDV_CALL(settings_read)),
                          LibJibBleResponse::CONFIGURATION.value());
    case DeviceFamily::DORAZ_OVIR:
      return data_command("dorazOvir.settingsRead", codec_builder(libs_, l.doraz_ovir(), DDV_CALL(settings_read)),
                          LibDorazOvirBleResponse::SETTINGS.value());
    case DeviceFamily::TRIPOD:
      return data_command("tripod.settingsGet", codec_builder(libs_, l.tripod(), DDV_CALL(settings_get)),
                          LibTripodBleResponse::SETTINGS.value());
  }
  unknown_family(l.family());
}

// Served for the head and the jib alone. Every other family value, even one outside the
// enumeration, ends in the unsupported error, which is why there is no unknown_family call here.
DaderuvidCommand CommandSet::remote_version_get() const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.remoteVersionGet", codec_builder(libs_, l.head_module(), DDV_CALL(remote_version_get)),
                        LibHeadModuleMk2BleResponse::REMOTE_VERSION.value());
  }
  if (l.family() == DeviceFamily::JIB) {
    return data_command("jib.remoteVersionGet", codec_builder(libs_, l.jib(), DDV_CALL(remote_version_get)),
                        LibJibBleResponse::REMOTE_VERSION.value());
  }
  throw unsupported("remoteVersionGet");
}

// ---------------------------------------------------------------- stored poses

DaderuvidCommand CommandSet::keypose_store(std::int64_t index, std::int64_t unique_id) const {
  using enum DeviceFamily;
  const auto& l = libs_;
  // The tripod is turned away here because neither family list below names it; without this line
  // it would fall through to unknown_family. Standing before the slot check, the refusal also does
  // not depend on the index.
  if (l.family() == TRIPOD) throw unsupported("keyposeStore");
  // The slot is judged while the command is being made, not when it is encoded, so a bad index is
  // reported to the caller that supplied it and not to the thread that sends.
  check_pose_slot(l, "keyposeStore", "slot", index);
  const std::string arg = fmt::format("({})", index);
  // family_command yields a command only when the unit's family is in the template list, and an
  // empty result otherwise. The two lists together cover the five families left after the tripod:
  // the first pair calls the action keypose_store, the other three store_location, with the same
  // arguments.
  if (auto c = family_command<HEAD_MODULE, DORAZ_OVIR>(l, "keyposeStore" + arg, DDV_CALL(keypose_store, index, unique_id))) {
    // The command sits inside the optional, where a plain return of *c would copy it. The move
    // hands over its name and builder instead.
    return std::move(*c);
  }
  if (auto c = family_command<SLIDE_MODULE, DOLLY, JIB>(l, "storeLocation" + arg,
                                                         DDV_CALL(store_location, index, unique_id))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

DaderuvidCommand CommandSet::keypose_delete(std::int64_t index) const {
  using enum DeviceFamily;
  const auto& l = libs_;
  if (l.family() == TRIPOD) throw unsupported("keyposeDelete");
  check_pose_slot(l, "keyposeDelete", "slot", index);
  const std::string arg = fmt::format("({})", index);
  // The same split of families as in keypose_store(). Index 3 is named keyposeDelete(3) for this
  // pair and deleteLocation(3) for the three below.
  if (auto c = family_command<HEAD_MODULE, DORAZ_OVIR>(l, "keyposeDelete" + arg, DDV_CALL(keypose_delete, index))) {
    return std::move(*c);
  }
  if (auto c = family_command<SLIDE_MODULE, DOLLY, JIB>(l, "deleteLocation" + arg, DDV_CALL(delete_location, index))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

// Chain mode is served for the dolly alone, so there is one branch and every other family gets the
// unsupported error.
DaderuvidCommand CommandSet::keypose_chain_go(std::int64_t index) const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::DOLLY) {
    return data_command(fmt::format("dolly.chainModeGoLocation({})", index),
                        codec_builder(libs_, l.dolly(), DDV_CALL(chain_mode_go_location, index)));
  }
  throw unsupported("keyposeChainGo");
}

// Copies one MoveRequest into the record type of the unit's family. The records name their fields
// differently, for example aim_index on the head and the dolly but end_index on the slide module
// and the jib, so each case fills its own. The record is local to its case and gone by the time
// encode() runs, so the builder has to hold a copy.
DaderuvidCommand CommandSet::keypose_move(const MoveRequest& move) const {
  const auto& l = libs_;
  // A lambda, so that only the four families that have this move run the checks. For dorazOvir and
  // the tripod the unsupported error comes out whatever the slots are.
  const auto check = [&] {
    // The start may be either of two special values besides a stored slot, while the aim must be a
    // stored slot: a move can begin where the unit stands but has to end at a pose that was
    // stored.
    check_pose_slot(l, "keyposeMove", "start", move.start_index, {FROM_CURRENT_POSITION, CURRENT_POSITION_INDEX});
    check_pose_slot(l, "keyposeMove", "aim", move.aim_index);
  };
  // Only the aim goes into the name: on the head, a move to slot 4 is called
  // headModule.keyposeMove(->4), wherever it starts.
  const std::string arg = fmt::format("(->{})", move.aim_index);
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE: {
      check();
      LibHeadModuleMk2KeyposeMoveCmd record;
      record.start_index = move.start_index;
      record.aim_index = move.aim_index;
      record.is_loop_enabled = move.loop_flag();
      record.accel_in_ratio = move.accel_in_ratio;
      record.accel_out_ratio = move.accel_out_ratio;
      record.relative_speed = move.relative_speed;
      // MoveRequest supplies no duration, and of the four records filled in this method only the
      // head's is given one.
      record.fixed_duration_sec = SPEED_BASED_DURATION;
      return data_command("headModule.keyposeMove" + arg,
                          codec_builder(libs_, l.head_module(), DDV_CALL(keypose_move, record)));
    }
    case DeviceFamily::SLIDE_MODULE: {
      check();
      LibSlideModuleSlide record;
      record.start_index = move.start_index;
      record.end_index = move.aim_index;
      record.is_loop_enabled = move.loop_flag();
      // In and out become start and end here: a request with 0.2 in and 0.4 out gives
      // accel_ratio_at_start 0.2 and accel_ratio_at_end 0.4. Swapping the two would still compile.
      record.accel_ratio_at_start = move.accel_in_ratio;
      record.accel_ratio_at_end = move.accel_out_ratio;
      record.top_speed_relative = move.relative_speed;
      return data_command("slideModule.slide" + arg, codec_builder(libs_, l.slide_module(), DDV_CALL(slide, record)));
    }
    case DeviceFamily::DOLLY: {
      check();
      LibDollySlide record;
      record.start_index = move.start_index;
      record.aim_index = move.aim_index;
      record.is_loop_enabled = move.loop_flag();
      // accel_out_ratio is dropped for this family: a request with 0.2 in and 0.4 out reaches the
      // dolly as 0.2 alone.
      record.accel_ratio = move.accel_in_ratio;  // the dolly has one ratio
      record.relative_speed = move.relative_speed;
      return data_command("dolly.slide" + arg, codec_builder(libs_, l.dolly(), DDV_CALL(slide, record)));
    }
    case DeviceFamily::JIB: {
      check();
      LibJibSlide record;
      record.start_index = move.start_index;
      record.end_index = move.aim_index;
      record.is_loop_enabled = move.loop_flag();
      record.accel_ratio_at_start = move.accel_in_ratio;
      record.accel_ratio_at_end = move.accel_out_ratio;
      record.top_speed_relative = move.relative_speed;
      return data_command("jib.slide" + arg, codec_builder(libs_, l.jib(), DDV_CALL(slide, record)));
    }
    case DeviceFamily::DORAZ_OVIR:
    case DeviceFamily::TRIPOD:
      throw unsupported("keyposeMove");
  }
  unknown_family(l.family());
}

DaderuvidCommand CommandSet::motion_abort() const {
  using enum DeviceFamily;
  const auto& l = libs_;
  // The four lists name each of the six families once, so exactly one call yields a command, and
  // unknown_family is left for values outside the enumeration. The order of the calls does not
  // matter.
  if (auto c = family_command<HEAD_MODULE>(l, "keyposeAbort", DDV_CALL(keypose_abort))) return std::move(*c);
  if (auto c = family_command<SLIDE_MODULE, DOLLY, JIB>(l, "abortMotion", DDV_CALL(abort_motion))) return std::move(*c);
  if (auto c = family_command<DORAZ_OVIR>(l, "motionAbort", DDV_CALL(motion_abort))) return std::move(*c);
  // The tripod's codec function is motion_abort, as on dorazOvir, but its message is named
  // abortMotion, so it needs a call of its own.
  if (auto c = family_command<TRIPOD>(l, "abortMotion", DDV_CALL(motion_abort))) return std::move(*c);
  unknown_family(l.family());
}

// A query, so unlike keypose_move() it names the reply type to wait for.
DaderuvidCommand CommandSet::keypose_move_duration_get() const {
  require_head("keyposeMoveDurationGet");
  return data_command("headModule.keyposeMoveDurationGet",
                      codec_builder(libs_, libs_.head_module(), DDV_CALL(keypose_move_duration_get)),
                      LibHeadModuleMk2BleResponse::KEYPOSE_MOVE_DURATION.value());
}

// ---------------------------------------------------------------- remote positions, gimbal, vision

DaderuvidCommand CommandSet::remote_position_store(std::int64_t index, std::int64_t unique_id) const {
  require_head("remotePositionStore");
  check_pose_slot(libs_, "remotePositionStore", "slot", index);
  return data_command(fmt::format("headModule.remotePositionStore({})", index),
                      codec_builder(libs_, libs_.head_module(), DDV_CALL(remote_position_store, index, unique_id)));
}

DaderuvidCommand CommandSet::remote_position_delete(std::int64_t index) const {
  require_head("remotePositionDelete");
  // Storing, deleting and aiming a move all apply this same slot check, so a position accepted by
  // one is accepted by the others.
  check_pose_slot(libs_, "remotePositionDelete", "slot", index);
  return data_command(fmt::format("headModule.remotePositionDelete({})", index),
                      codec_builder(libs_, libs_.head_module(), DDV_CALL(remote_position_delete, index)));
}

// The counterpart of the head case in keypose_move(): the same fields, the same rules for start
// and aim and the same speed-based duration, but a record type and a codec function of its own.
// With require_head passed there is only one family left, so the slots are checked directly and
// not through a lambda.
DaderuvidCommand CommandSet::remote_position_move(const MoveRequest& move) const {
  require_head("remotePositionMove");
  check_pose_slot(libs_, "remotePositionMove", "start", move.start_index,
                  {FROM_CURRENT_POSITION, CURRENT_POSITION_INDEX});
  check_pose_slot(libs_, "remotePositionMove", "aim", move.aim_index);
  LibHeadModuleMk2RemotePositionMoveCmd record;
  record.start_index = move.start_index;
  record.aim_index = move.aim_index;
  record.is_loop_enabled = move.loop_flag();
  record.relative_speed = move.relative_speed;
  record.accel_in_ratio = move.accel_in_ratio;
  record.accel_out_ratio = move.accel_out_ratio;
  record.fixed_duration_sec = SPEED_BASED_DURATION;
  return data_command(fmt::format("headModule.remotePositionMove(->{})", move.aim_index),
                      codec_builder(libs_, libs_.head_module(), DDV_CALL(remote_position_move, record)));
}

// This message and gimbal_lock() come from firmware_only and not from the head's codec, so the
// builder wraps a free function and takes nothing from libs_. Both wait for the head's general
// status as their reply.
DaderuvidCommand CommandSet::gimbal_recenter() const {
  require_head("gimbalRecenter");
  return data_command("headModule.gimbalRecenter", PacketBuilder(&firmware_only::gimbal_recenter),
                      LibHeadModuleMk2BleResponse::GENERAL_STATUS.value());
}

DaderuvidCommand CommandSet::gimbal_lock(bool locked) const {
  require_head("gimbalLock");
  // locked is captured by value because the builder runs in encode(), after this call has
  // returned. The name reads gimbalLock(True) or gimbalLock(False).
  return data_command(fmt::format("headModule.gimbalLock({})", pyfmt::boolean(locked)),
                      PacketBuilder([locked](Cells& ptr, Cells& len) { firmware_only::gimbal_lock(ptr, len, locked); }),
                      LibHeadModuleMk2BleResponse::GENERAL_STATUS.value());
}

// Turns a builder supplied by the caller into a head command, so one method serves all vision
// messages. The caller also has to say which reply follows: true waits for the vision module's
// settings data, false for the general status. A refusal names the message "vision." plus name,
// while the command itself carries the longer "headModule.vision." prefix.
DaderuvidCommand CommandSet::vision(const std::string& name, PacketBuilder build, bool answered_with_settings) const {
  require_head("vision." + name);
  return data_command("headModule.vision." + name, std::move(build),
                      answered_with_settings ? LibHeadModuleMk2BleResponse::VISION_MODULE_SETTINGS_DATA.value()
                                             : LibHeadModuleMk2BleResponse::GENERAL_STATUS.value());
}

DaderuvidCommand CommandSet::remote_position_move_duration_get() const {
  require_head("remotePositionMoveDurationGet");
  return data_command("headModule.remotePositionMoveDurationGet",
                      codec_builder(libs_, libs_.head_module(), DDV_CALL(remote_position_move_duration_get)),
                      LibHeadModuleMk2BleResponse::REMOTE_POSITION_MOVE_DURATION.value());
}

// ---------------------------------------------------------------- numeric read and moves

DaderuvidCommand CommandSet::numeric_position_read(std::int64_t index) const {
  const auto& l = libs_;
  // Besides a stored slot, CURRENT_POSITION_INDEX is let through; FROM_CURRENT_POSITION, which
  // keypose_move() also allows as a start, is not in this list. It is a lambda so that the tripod
  // is refused without its index being judged.
  const auto slot = [&] { check_pose_slot(l, "numericPositionRead", "index", index, {CURRENT_POSITION_INDEX}); };
  const std::string arg = fmt::format("({})", index);
  switch (l.family()) {
    case DeviceFamily::HEAD_MODULE:
      slot();
      return data_command("headModule.numericControlRead" + arg,
                          codec_builder(libs_, l.head_module(), DDV_CALL(numeric_control_read, index)),
                          LibHeadModuleMk2BleResponse::NUMERIC_VALUE_READOUT.value());
    case DeviceFamily::SLIDE_MODULE:
      slot();
      return data_command("slideModule.numericControlRead" + arg,
                          codec_builder(libs_, l.slide_module(), DDV_CALL(numeric_control_read, index)),
                          LibSlideModuleSliderBleResponse::NUMERIC_DATA_RESPONSE.value());
    case DeviceFamily::DOLLY:
      slot();
      return data_command("dolly.numericControlRead" + arg,
                          codec_builder(libs_, l.dolly(), DDV_CALL(numeric_control_read, index)),
                          LibDollyDollyBleResponse::NUMERIC_DATA_RESPONSE.value());
    case DeviceFamily::JIB:
      slot();
      return data_command("jib.numericControlRead" + arg,
                          codec_builder(libs_, l.jib(), DDV_CALL(numeric_control_read, index)),
                          LibJibBleResponse::NUMERIC_DATA_RESPONSE.value());
    case DeviceFamily::DORAZ_OVIR:
      slot();
      return data_command("dorazOvir.numericControlRead" + arg,
                          codec_builder(libs_, l.doraz_ovir(), DDV_CALL(numeric_control_read, index)),
                          LibDorazOvirBleResponse::NUMERIC_DATA_RESPONSE.value());
    case DeviceFamily::TRIPOD:
      throw unsupported("numericPositionRead");
  }
  unknown_family(l.family());
}

namespace {
// repr writes the shortest text that reads back as the same double, so 12.5 becomes "(12.5)" and 3
// becomes "(3.0)". The name therefore shows the exact value requested, before any scaling by the
// codec.
std::string target(double value) { return fmt::format("({})", pyfmt::repr(value)); }
}  // namespace

// The head has a pan message of its own. A jib gets the very command numeric_jib_pan_move() makes,
// name included, so its log lines read jib.numericControlDarUvuzPanMove.
DaderuvidCommand CommandSet::numeric_pan_move(double deg) const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.numericControlPanMove" + target(deg),
                        codec_builder(libs_, l.head_module(), DDV_CALL(numeric_control_pan_move, deg)));
  }
  // A jib's pan axis is its jib pan.
  if (l.family() == DeviceFamily::JIB) return numeric_jib_pan_move(deg);
  throw unsupported("numericPanMove");
}

// Divided like numeric_pan_move(), with a jib passed on to numeric_jib_tilt_move().
DaderuvidCommand CommandSet::numeric_tilt_move(double deg) const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.numericControlTiltMove" + target(deg),
                        codec_builder(libs_, l.head_module(), DDV_CALL(numeric_control_tilt_move, deg)));
  }
  // A jib's tilt axis is its jib tilt.
  if (l.family() == DeviceFamily::JIB) return numeric_jib_tilt_move(deg);
  throw unsupported("numericTiltMove");
}

DaderuvidCommand CommandSet::numeric_slide_move(double cm) const {
  using enum DeviceFamily;
  // Four families share this codec function name, so one list does the work of a switch. dorazOvir
  // and the tripod give an empty result and go on to the unsupported error, and so does a value
  // outside the enumeration.
  if (auto c = family_command<HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB>(libs_, "numericControlSliderMove" + target(cm),
                                                                     DDV_CALL(numeric_control_slider_move, cm))) {
    return std::move(*c);
  }
  throw unsupported("numericSlideMove");
}

DaderuvidCommand CommandSet::numeric_jib_pan_move(double deg) const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::JIB) {
    return data_command("jib.numericControlDarUvuzPanMove" + target(deg),
                        codec_builder(libs_, l.jib(), DDV_CALL(numeric_control_jib_daruvuz_pan_move, deg)));
  }
  // The jib has returned by now, so this lets the head through and refuses the rest. It has to
  // stay below the jib branch, or the jib would be refused as well.
  require_head("numericJibPanMove");
  return data_command("headModule.numericControlDarUvuzPanMove" + target(deg),
                      codec_builder(libs_, l.head_module(), DDV_CALL(numeric_control_jib_daruvuz_pan_move, deg)));
}

// Also the end point of numeric_tilt_move() on a jib, so a change to the jib branch alters both
// methods.
DaderuvidCommand CommandSet::numeric_jib_tilt_move(double deg) const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::JIB) {
    return data_command("jib.numericControlDarUvuzTiltMove" + target(deg),
                        codec_builder(libs_, l.jib(), DDV_CALL(numeric_control_jib_daruvuz_tilt_move, deg)));
  }
  require_head("numericJibTiltMove");
  return data_command("headModule.numericControlDarUvuzTiltMove" + target(deg),
                      codec_builder(libs_, l.head_module(), DDV_CALL(numeric_control_jib_daruvuz_tilt_move, deg)));
}

// The head and dorazOvir take the target through differently named functions. The number is passed
// on as given, so any scaling to the wire format is left to the codec when the frame is built.
DaderuvidCommand CommandSet::numeric_focus_move_percent(double percent) const {
  const auto& l = libs_;
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.numericControlFocusMovePercent" + target(percent),
                        codec_builder(libs_, l.head_module(), DDV_CALL(numeric_control_focus_move_percent, percent)));
  }
  if (l.family() == DeviceFamily::DORAZ_OVIR) {
    return data_command("dorazOvir.numericControlMovePercentage" + target(percent),
                        codec_builder(libs_, l.doraz_ovir(), DDV_CALL(numeric_control_move_percentage, percent)));
  }
  throw unsupported("numericFocusMovePercent");
}

// ---------------------------------------------------------------- manual drives

DaderuvidCommand CommandSet::manual_pan_tilt(double pan, double tilt) const {
  const auto& l = libs_;
  // A jib drives its jib pan and tilt (which holds the speeds itself).
  if (l.family() == DeviceFamily::JIB) return manual_jib_pan_tilt(pan, tilt);
  // The held values replace the arguments before the builder captures them, so the codec call
  // below cannot pick up a raw speed.
  pan = held_speed(pan, "pan");
  tilt = held_speed(tilt, "tilt");
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.manualPanTilt", codec_builder(libs_, l.head_module(), DDV_CALL(manual_pan_tilt, pan, tilt)));
  }
  throw unsupported("manualPanTilt");
}

// Serves the head and the jib, and manual_pan_tilt() on a jib ends here too. The speeds are held
// once at the top, ahead of both branches, so neither codec call sees a raw value.
DaderuvidCommand CommandSet::manual_jib_pan_tilt(double pan, double tilt) const {
  pan = held_speed(pan, "pan");
  tilt = held_speed(tilt, "tilt");
  const auto& l = libs_;
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.manualJibPanTilt",
                        codec_builder(libs_, l.head_module(), DDV_CALL(manual_jib_pan_tilt, pan, tilt)));
  }
  if (l.family() == DeviceFamily::JIB) {
    return data_command("jib.manualJibPanTilt", codec_builder(libs_, l.jib(), DDV_CALL(manual_jib_pan_tilt, pan, tilt)));
  }
  throw unsupported("manualJibPanTilt");
}

DaderuvidCommand CommandSet::manual_free_move(FreeMoveSpeeds speeds) const {
  const double linear = held_speed(speeds.linear, "linear");
  const double angular = held_speed(speeds.angular, "angular");
  const auto& l = libs_;
  if (l.family() == DeviceFamily::DOLLY) {
    // The codec takes angular first and linear second, the reverse of the order in which they are
    // held above. Both are doubles, so swapping them would compile and make the unit turn where it
    // should drive.
    return data_command("dolly.freeMove", codec_builder(libs_, l.dolly(), DDV_CALL(free_move, angular, linear)));
  }
  if (l.family() == DeviceFamily::HEAD_MODULE) {
    return data_command("headModule.dollyFreeMove",
                        codec_builder(libs_, l.head_module(), DDV_CALL(dolly_free_move, angular, linear)));
  }
  throw unsupported("manualFreeMove");
}

// A different message from the dollyFreeMove that manual_free_move() sends on a head. A dolly
// itself is refused here, as this one goes through the head's codec only.
DaderuvidCommand CommandSet::remote_dolly_free_move(FreeMoveSpeeds speeds) const {
  const auto& l = libs_;
  if (l.family() != DeviceFamily::HEAD_MODULE) throw unsupported("remoteDollyFreeMove");
  // Held like every other drive speed: unheld, a value beyond -1..1 overflows
  // the 16-bit field and drives the dolly the wrong way.
  const double linear = held_speed(speeds.linear, "linear");
  const double angular = held_speed(speeds.angular, "angular");
  return data_command("headModule.remoteDollyFreeMove",
                      codec_builder(libs_, l.head_module(), DDV_CALL(remote_dolly_free_move, angular, linear)));
}

DaderuvidCommand CommandSet::remote_dolly_manual_slide(double speed) const {
  const auto& l = libs_;
  if (l.family() != DeviceFamily::HEAD_MODULE) throw unsupported("remoteDollyManualSlide");
  // Overwriting the parameter leaves only the held value in scope for the builder to capture.
  speed = held_speed(speed, "speed");
  return data_command("headModule.remoteDollyManualSlide",
                      codec_builder(libs_, l.head_module(), DDV_CALL(remote_dolly_manual_slide, speed)));
}

DaderuvidCommand CommandSet::manual_slide(double speed) const {
  using enum DeviceFamily;
  speed = held_speed(speed, "speed");
  const auto& l = libs_;
  // The two lists below name the other five families, so without this line a tripod would be
  // reported as an unknown family instead of as one that lacks the message.
  if (l.family() == TRIPOD) throw unsupported("manualSlide");
  if (auto c = family_command<HEAD_MODULE>(l, "manualSlide", DDV_CALL(manual_slide, speed))) return std::move(*c);
  // These four offer manual_slide_fixed_reflex where the head has manual_slide. They take the same
  // single speed, already held.
  if (auto c = family_command<SLIDE_MODULE, JIB, DOLLY, DORAZ_OVIR>(l, "manualSlideFixedReflex",
                                                                    DDV_CALL(manual_slide_fixed_reflex, speed))) {
    return std::move(*c);
  }
  unknown_family(l.family());
}

// ---------------------------------------------------------------- link messages

DaderuvidCommand CommandSet::ioctl_status_get() const {
  // No family is tested, because the link messages use the shared codec. The codec call wants a
  // length cell, so it is given the single one that encode() provides; encode() itself takes the
  // frame's size from cell 0 of the buffer.
  return DaderuvidCommand{.name = "dore.ioctlStatusGet",
                          .channel = Channel::IO_CTRL,
                          .build = PacketBuilder([](Cells& ptr, Cells& len) { dore_codec().ioctl_status_get(ptr, len.at(0)); }),
                          .expects = LibDaderuvidDoreResponse::IOCTL_STATUS.value()};
}

DaderuvidCommand CommandSet::canbus_info_get() const {
  // The channel is settled now, from this unit's libraries, and stored in the command. A command
  // made for one unit may therefore carry the wrong channel for another.
  return DaderuvidCommand{.name = "dore.canbusInfoGet",
                          .channel = dore_channel(),
                          .build = PacketBuilder([](Cells& ptr, Cells& len) { dore_codec().canbus_info_get(ptr, len.at(0)); }),
                          .expects = LibDaderuvidDoreResponse::CANBUS_INFO_READOUT.value()};
}

DaderuvidCommand CommandSet::canbus_auto_pair() const {
  // expects is left out and so stays empty, which makes this a send-only command, unlike
  // canbus_info_get().
  return DaderuvidCommand{.name = "dore.canbusAutoPair",
                          .channel = dore_channel(),
                          .build = PacketBuilder([](Cells& ptr, Cells& len) { dore_codec().canbus_auto_pair(ptr, len.at(0)); })};
}

DaderuvidCommand CommandSet::add_peer(const PeerInvitation& invitation) const {
  // The address and the group id are checked before anything is built, so a bad invitation fails
  // here and not while sending.
  std::vector<std::int64_t> mac = checked_mac("addPeer", invitation.mac);
  check_group_id("addPeer", invitation.group_id);
  // The fields are copied out one by one so that the builder captures values and no reference to
  // the invitation, which may be gone when encode() runs.
  const DdvDevice device = invitation.device_type;
  const DdvConfig config = invitation.config;
  const std::int64_t group_id = invitation.group_id;
  // The group id is padded to at least four hexadecimal digits: 26 shows as 0x001a. The buffer has
  // 32 cells instead of the default 64, so encode() accepts a count of at most 30 in cell 0, which
  // leaves two cells for the checksum.
  return DaderuvidCommand{
      .name = fmt::format("dore.addPeer({} @ 0x{:04x})", device.name(), group_id),
      .channel = Channel::IO_CTRL,
      .build = PacketBuilder([mac, device, config, group_id](Cells& ptr, Cells& len) {
        // Called on the class, so no codec object is needed, unlike in the builders that go
        // through dore_codec().
        DaderuvidDore::add_peer(ptr, len.at(0), mac, device, config, group_id);
      }),
      .buffer_size = 32};
}

DaderuvidCommand CommandSet::add_pan_module(std::span<const std::int64_t> mac, std::int64_t group_id) const {
  const auto& l = libs_;
  const bool head = l.family() == DeviceFamily::HEAD_MODULE;
  // The family is tested before the address and the group id, so units other than the head and the
  // jib are refused whatever they were given. After this line, not being a head means being a jib,
  // which the last return relies on.
  if (!head && l.family() != DeviceFamily::JIB) throw unsupported("addPanModule");
  // mac only views the caller's memory. The checked address is a vector of its own, which the
  // builder can keep until encode() runs.
  std::vector<std::int64_t> address = checked_mac("addPanModule", mac);
  check_group_id("addPanModule", group_id);
  if (head) {
    // The command is filled in directly, as data_command is not used here with a buffer size and
    // this message sets one of 32 cells. No reply type is named in either branch, so both commands
    // are send only.
    return DaderuvidCommand{
        .name = "headModule.addPanModuleToVevAda",
        .channel = Channel::DATA,
        .build = codec_builder(libs_, l.head_module(), DDV_CALL(add_pan_module_to_vev_ada, address, group_id)),
        .buffer_size = 32};
  }
  return DaderuvidCommand{.name = "jib.addPanModuleToVevAda",
                          .channel = Channel::DATA,
                          .build = codec_builder(libs_, l.jib(), DDV_CALL(add_pan_module_to_vev_ada, address, group_id)),
                          .buffer_size = 32};
}

DaderuvidCommand CommandSet::group_id_self_set(std::int64_t group_id) const {
  // The same check that add_peer() and add_pan_module() apply, so an id accepted here is accepted
  // there too.
  check_group_id("groupIdSelfSet", group_id);
  // The id is not padded here: 26 shows as 0x1a, where add_peer() writes 0x001a. Anyone searching
  // a log for a group has to look for both forms.
  return DaderuvidCommand{.name = fmt::format("dore.groupIdSelfSet(0x{:x})", group_id),
                          .channel = Channel::IO_CTRL,
                          .build = PacketBuilder([group_id](Cells& ptr, Cells& len) {
                            DaderuvidDore::group_id_self_set(ptr, len.at(0), group_id);
                          })};
}

#undef DDV_CALL

}  // namespace daderuvid

#include "app/core/real_unit_device.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/session/command_set.h"
#include "daderuvid/session/state.h"

namespace pivotta {

namespace {

// The slowest speed share the head's own stored-pose move is sent with.
constexpr double KEYPOSE_MIN_SPEED = 0.001;

}  // namespace

RealUnitDevice::RealUnitDevice(std::shared_ptr<daderuvid::Device> device) : device_(std::move(device)) {
  if (!device_) throw ValueError("a unit device needs a connected unit");
}

daderuvid::Info RealUnitDevice::info() const {
  return device_->info();
}
daderuvid::DeviceStatus RealUnitDevice::status() const {
  return device_->status();
}
bool RealUnitDevice::is_connected() const {
  return device_->is_connected();
}
void RealUnitDevice::refresh() {
  device_->refresh();
}

void RealUnitDevice::read_position() noexcept {
  // The position read alone: a full refresh of a resting unit also asks for its
  // identity and settings, which the units answer with a beep.
  try {
    daderuvid::DaderuvidSession& session = device_->session();
    session.send(session.commands().numeric_position_read(daderuvid::CommandSet::CURRENT_POSITION_INDEX));
    return;
  } catch (...) {
    // a unit that cannot read its position alone gets the full refresh
  }
  try {
    device_->refresh();
  } catch (...) {
    // the next reading will tell
  }
}

void RealUnitDevice::poll_position(std::optional<double> every) {
  device_->poll_position(every ? std::optional<daderuvid::ArgValue>(daderuvid::ArgValue(*every))
                               : std::nullopt);
}

bool RealUnitDevice::has_session() const {
  return true;
}
void RealUnitDevice::start_polling() {
  daderuvid::surfaced([&] { device_->start_polling(); });
}
void RealUnitDevice::stop_polling() {
  daderuvid::surfaced([&] { device_->stop_polling(); });
}
void RealUnitDevice::disconnect() {
  device_->disconnect();
}

void RealUnitDevice::joystick(const daderuvid::JoystickSpeeds& speeds) {
  device_->move.joystick(speeds);
}
void RealUnitDevice::stop(double settle) {
  device_->move.stop(daderuvid::ArgValue(settle));
}
std::optional<bool> RealUnitDevice::is_moving() const {
  return device_->move.is_moving();
}

std::vector<std::int64_t> RealUnitDevice::stored_slots() const {
  return device_->poses.stored();
}
bool RealUnitDevice::store(std::int64_t slot) {
  return device_->poses.store(slot);
}
void RealUnitDevice::clear(std::int64_t slot) {
  device_->poses.clear(slot);
}

void RealUnitDevice::start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                                   std::optional<std::int64_t> start) {
  device_->poses.start_move_to(slot, {.style = std::move(style), .start = start});
}

std::optional<daderuvid::RigPose> RealUnitDevice::pose_in_slot(std::int64_t slot) {
  return device_->poses.pose_in_slot(slot);
}
std::optional<double> RealUnitDevice::estimated_duration() {
  return device_->poses.estimated_duration();
}

void RealUnitDevice::buzzer(bool muted) {
  device_->settings.buzzer(daderuvid::ArgValue(muted));
}
void RealUnitDevice::shutter_duration(double seconds) {
  device_->settings.shutter_duration(daderuvid::ArgValue(seconds));
}
void RealUnitDevice::fire_shutter() {
  device_->settings.fire_shutter();
}

bool RealUnitDevice::is_head() const {
  return device_->session().family() == daderuvid::DeviceFamily::HEAD_MODULE;
}

bool RealUnitDevice::has_shutter() const {
  // The library's settings group offers the shutter calls on every unit; a
  // unit without a camera port refuses them itself, with its own text.
  return true;
}
void RealUnitDevice::numeric_move(std::string_view sdk, double value) {
  using Build = daderuvid::DaderuvidCommand (daderuvid::CommandSet::*)(double) const;
  Build build = nullptr;
  if (sdk == "pan") build = &daderuvid::CommandSet::numeric_pan_move;
  if (sdk == "tilt") build = &daderuvid::CommandSet::numeric_tilt_move;
  if (sdk == "slide") build = &daderuvid::CommandSet::numeric_slide_move;
  if (build == nullptr) throw ValueError("no numeric move for the axis '" + std::string(sdk) + "'");
  if (!std::isfinite(value)) throw ValueError("a numeric move needs a finite target");
  daderuvid::surfaced([&] {
    daderuvid::DaderuvidSession& session = device_->session();
    // The move awaits no reply: send() returns once the frame is written.
    session.send((session.commands().*build)(value));
  });
}
void RealUnitDevice::send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) {
  if (!is_head()) {
    device_->poses.start_move_to(slot, {.style = style, .start = start});
    return;
  }
  if (!std::isfinite(style.speed) || !std::isfinite(style.acceleration)) {
    throw ValueError("a stored-pose move needs a finite speed and acceleration");
  }
  daderuvid::surfaced([&] {
    daderuvid::DaderuvidSession& session = device_->session();
    // The head's own move, named by its start: the stored-pose group would
    // refuse a start whose chain from the current slot crosses an empty slot,
    // although the head goes straight from where it stands.
    const double accel = std::clamp(style.acceleration, 0.0, 1.0);
    daderuvid::DaderuvidCommand command = session.commands().keypose_move(daderuvid::MoveRequest{
        .aim_index = slot,
        .start_index = start,
        .relative_speed = std::clamp(style.speed, KEYPOSE_MIN_SPEED, 1.0),
        .accel_in_ratio = accel,
        .accel_out_ratio = accel,
    });
    command.name = fmt::format("headModule.keyposeMove({}->{})", start, slot);
    // The move awaits no reply: send() returns once the frame is written.
    session.send(command);
  });
}

std::optional<std::int64_t> RealUnitDevice::current_slot_raw() {
  // Only a head's status carries the slot it stands on.
  if (!try_or([&] { return is_head(); }, false)) return std::nullopt;
  try {
    device_->session().refresh_status();
  } catch (...) {
    // the last decoded status is read
  }
  try {
    const auto* head = dynamic_cast<const daderuvid::HeadModuleState*>(&device_->session().state());
    if (head == nullptr) return std::nullopt;
    const auto status = head->general_status.load();
    if (!status) return std::nullopt;
    return status->current_keypose_aim_index;
  } catch (...) {
    return std::nullopt;
  }
}

void RealUnitDevice::store_direct(std::int64_t slot) {
  daderuvid::surfaced([&] {
    daderuvid::DaderuvidSession& session = device_->session();
    // The store alone, without the delete the library's store sends first;
    // it awaits no reply.
    session.send(session.commands().keypose_store(slot));
  });
}
std::optional<bool> RealUnitDevice::store_in_place(std::int64_t) {
  return std::nullopt;
}
void RealUnitDevice::refresh_status() {
  daderuvid::surfaced([&] { device_->session().refresh_status(); });
}
RigBatteries RealUnitDevice::rig_batteries() const {
  // Only a head's general status carries its linked modules' levels; a level
  // of 0 is what the head reports for a module it does not have.
  RigBatteries out;
  const auto* head = dynamic_cast<const daderuvid::HeadModuleState*>(&device_->session().state());
  if (head == nullptr) return out;
  const auto status = head->general_status.load();
  if (!status) return out;
  if (status->battery_level_remote > 0) out.slide = static_cast<double>(status->battery_level_remote);
  if (status->battery_level_remote_tilt_zuda_rez > 0) {
    out.tilt = static_cast<double>(status->battery_level_remote_tilt_zuda_rez);
  }
  return out;
}

bool RealUnitDevice::restart_stopped_readings(bool status_too) {
  daderuvid::DaderuvidSession& session = device_->session();
  const bool position_dead = !session.position_polling();
  const bool status_dead = status_too && !session.status_polling();
  if (!position_dead && !status_dead) return false;
  if (position_dead) {
    try {
      device_->poll_position(daderuvid::ArgValue(POLL_IDLE_S));
    } catch (...) {
      // tried again at the next check
    }
  }
  if (status_dead) {
    try {
      device_->start_polling();
    } catch (...) {
      // tried again at the next check
    }
  }
  // One position now, so a unit moving on its own is seen moving at once.
  read_position();
  return true;
}

}  // namespace pivotta

#include "app/core/real_unit_device.h"

#include <cmath>
#include <string>
#include <utility>

#include "app/core/errors.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/session/command_set.h"

namespace pivotta {

namespace {

[[noreturn]] void not_offered_yet(std::string_view call) {
  throw RuntimeError(std::string(call) + " is not available on a connected unit yet");
}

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
  not_offered_yet("has_shutter");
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
void RealUnitDevice::send_keypose(std::int64_t, const daderuvid::MoveStyle&, std::int64_t) {
  not_offered_yet("send_keypose");
}
std::optional<std::int64_t> RealUnitDevice::current_slot_raw() {
  not_offered_yet("current_slot_raw");
}
void RealUnitDevice::store_direct(std::int64_t) {
  not_offered_yet("store_direct");
}
std::optional<bool> RealUnitDevice::store_in_place(std::int64_t) {
  return std::nullopt;
}
void RealUnitDevice::refresh_status() {
  daderuvid::surfaced([&] { device_->session().refresh_status(); });
}
RigBatteries RealUnitDevice::rig_batteries() const {
  not_offered_yet("rig_batteries");
}
bool RealUnitDevice::restart_stopped_readings(bool) {
  not_offered_yet("restart_stopped_readings");
}

}  // namespace pivotta

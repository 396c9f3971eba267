// RealUnitDevice: a unit of the device library (a connected daderuvid::Device)
// behind the application's UnitDevice seam. Each call hands the work to the
// Device and its groups and lets the library's public errors through, except
// read_position, which never fails.
//
// A linked rig's numeric move, a head's stored-pose move from a named start
// and the raw store are the unit's own commands, sent through its session with
// no reply awaited; a head's current slot and its modules' batteries are read
// from its decoded status. Stopped readings are found through the session's
// poller states and started again the way the link's set-up starts them.
//
// Threads: the link thread of its unit only, like the Device. Time: the Device's
// time base.
#pragma once

#include <memory>

#include "app/core/unit_device.h"
#include "daderuvid/api/device.h"

namespace pivotta {

class RealUnitDevice final : public UnitDevice {
 public:
  // `device` must not be null (ValueError).
  explicit RealUnitDevice(std::shared_ptr<daderuvid::Device> device);

  // The wrapped library unit.
  const std::shared_ptr<daderuvid::Device>& device() const noexcept { return device_; }

  daderuvid::Info info() const override;
  daderuvid::DeviceStatus status() const override;
  bool is_connected() const override;
  void refresh() override;
  void read_position() noexcept override;
  void poll_position(std::optional<double> every) override;
  bool has_session() const override;
  void start_polling() override;
  void stop_polling() override;
  void disconnect() override;

  void joystick(const daderuvid::JoystickSpeeds& speeds) override;
  void stop(double settle) override;
  std::optional<bool> is_moving() const override;

  std::vector<std::int64_t> stored_slots() const override;
  bool store(std::int64_t slot) override;
  void clear(std::int64_t slot) override;
  void start_move_to(std::int64_t slot, std::optional<daderuvid::MoveStyle> style,
                     std::optional<std::int64_t> start) override;
  std::optional<daderuvid::RigPose> pose_in_slot(std::int64_t slot) override;
  std::optional<double> estimated_duration() override;

  void buzzer(bool muted) override;
  void shutter_duration(double seconds) override;
  void fire_shutter() override;

  bool is_head() const override;
  bool has_shutter() const override;
  // The catalogue's numeric pan, tilt or slide move to `value`; ValueError for
  // another axis or a value that is not finite, before anything is sent.
  void numeric_move(std::string_view sdk, double value) override;
  // A head: the catalogue's stored-pose move named "headModule.keyposeMove(
  // <start>-><slot>)", its speed held within 0.001 .. 1.0 and both accelerations
  // within 0.0 .. 1.0 (ValueError for a figure that is not finite). Any other
  // unit: the stored-pose group's move from `start`.
  void send_keypose(std::int64_t slot, const daderuvid::MoveStyle& style, std::int64_t start) override;
  // A head: one status request (its failure ignored), then the aim slot of the
  // decoded status; none on any other unit or without a status. Never throws.
  std::optional<std::int64_t> current_slot_raw() override;
  // The catalogue's store command for the slot, without the delete before it.
  void store_direct(std::int64_t slot) override;
  // The library's stored-pose group has no in-place store: always empty.
  std::optional<bool> store_in_place(std::int64_t slot) override;
  void refresh_status() override;
  RigBatteries rig_batteries() const override;
  bool restart_stopped_readings(bool status_too) override;

 private:
  std::shared_ptr<daderuvid::Device> device_;
};

}  // namespace pivotta

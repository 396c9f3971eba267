#pragma once
// The decoded state of one connected unit: one record type per family, all
// derived from DeviceState, and the three numeric readout records.
//
// A session makes its record once (DeviceState::for_family) and never replaces
// it. Only the reply decoders write it, on the frame-intake thread and under the
// session's state lock; readers on other threads read it without that lock.
// Every field is therefore a StateField: a shared cell holding a pointer to an
// immutable value, so a reader gets either the previous value or the new one,
// whole. A field is empty (null) until the unit has reported it, and a reply that
// lacks the data may empty it again; empty never means zero. A value, once
// stored, is never changed: a decoder always stores a new one.
//
// Records compare by identity (there is no operator==) and cannot be copied.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daderuvid/shared_cell.h"
#include "daderuvid/devices/model_type.h"
#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/jib.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/protocol/generated/tripod.h"
#include "daderuvid/session/family.h"

namespace daderuvid {

// An ordered group of three numbers: (x, y, z) in m/s², or the dolly's
// (x cm, y cm, heading in degrees).
using Triple = std::array<double, 3>;
// A list of integers (shot flags, unique ids).
using IntList = std::vector<std::int64_t>;

// One field of a state record: empty or an immutable value, replaced whole.
template <class T>
class StateField {
 public:
  using Value = std::shared_ptr<const T>;

  StateField() = default;
  StateField(const StateField&) = delete;
  StateField& operator=(const StateField&) = delete;

  // The current value; null while the field is empty. The value stays valid and
  // unchanged for as long as the caller holds it, whatever is stored meanwhile.
  Value load() const { return value_.load(); }
  bool has_value() const { return load() != nullptr; }

  void store(T value) { value_.store(std::make_shared<const T>(std::move(value))); }
  void store(std::optional<T> value) {
    if (value) {
      store(std::move(*value));
    } else {
      clear();
    }
  }
  void clear() { value_.store(nullptr); }

 private:
  SharedCell<T> value_;
};

// ---------------------------------------------------------------------------
// Readouts: immutable values, equal when all fields are equal, hashable.

// One numeric readout. index 255 is the live position, any other index a
// stored slot.
template <class V>
struct NumericReadout {
  std::int64_t index;
  V value;

  bool operator==(const NumericReadout&) const = default;
};

struct FocusNumericReadout {
  std::int64_t index;
  double focus_cm;
  double focus_percent;

  bool operator==(const FocusNumericReadout&) const = default;
};

struct JibNumericReadout {
  std::int64_t index;
  double slide_cm;
  double jib_pan_deg;
  double jib_tilt_deg;

  bool operator==(const JibNumericReadout&) const = default;
};

// Text forms: NumericReadout(index=255, value=12.5),
// FocusNumericReadout(index=3, focus_cm=10.0, focus_percent=50.0), ...
std::string text(const NumericReadout<double>& readout);
std::string text(const NumericReadout<LibHeadModuleMk2DigitalReadout>& readout);
std::string text(const LibHeadModuleMk2DigitalReadout& readout);
std::string text(const FocusNumericReadout& readout);
std::string text(const JibNumericReadout& readout);

// ---------------------------------------------------------------------------
// The records.

class DeviceState {
 public:
  virtual ~DeviceState() = default;
  DeviceState(const DeviceState&) = delete;
  DeviceState& operator=(const DeviceState&) = delete;

  // A new record of the unit's family, every field empty and every counter 0.
  static std::shared_ptr<DeviceState> for_family(const DeviceLibraries& libs);

  // The unit's catalogue model.
  const DaderuvidDeviceModel& model() const noexcept { return *model_; }
  virtual DeviceFamily family() const noexcept = 0;
  // The record type's name, "HeadModuleState".
  virtual std::string_view type_name() const noexcept = 0;

  // The names of the fields that hold a value, in declaration order (the base's
  // first); model is never listed and a counter only once it is above 0.
  std::vector<std::string> populated_fields() const;
  // HeadModuleState('RireVEDO V3', populated=['last_update', 'received_at', 'version'])
  std::string text() const;

  StateField<LibDaderuvidDoreCanbusInfo> canbus_info;
  StateField<LibDaderuvidDoreIoctlStatus> ioctl_status;
  // The session's clock reading and the wall-clock time (seconds since the
  // Unix epoch) at which a reply was last applied.
  StateField<double> last_update;
  StateField<double> received_at;

 protected:
  explicit DeviceState(const DaderuvidDeviceModel& model) : model_(&model) {}

  // Appends the populated family fields in declaration order.
  virtual void add_family_fields(std::vector<std::string>& names) const = 0;

  template <class T>
  static void add_if_set(std::vector<std::string>& names, const char* name, const StateField<T>& field) {
    if (field.has_value()) names.emplace_back(name);
  }
  static void add_if_counted(std::vector<std::string>& names, const char* name,
                             const std::atomic<std::int64_t>& counter) {
    if (counter.load() != 0) names.emplace_back(name);
  }

 private:
  const DaderuvidDeviceModel* model_;
};

class HeadModuleState final : public DeviceState {
 public:
  explicit HeadModuleState(const DaderuvidDeviceModel& model) : DeviceState(model) {}
  DeviceFamily family() const noexcept override { return DeviceFamily::HEAD_MODULE; }
  std::string_view type_name() const noexcept override { return "HeadModuleState"; }

  StateField<LibHeadModuleMk2HeadVersionData> version;
  StateField<LibHeadModuleMk2Status> general_status;
  StateField<LibHeadModuleMk2Settings> settings;
  StateField<Triple> acceleration_ms2;
  StateField<bool> gimbal_connected;
  StateField<bool> gimbal_locked;
  StateField<LibHeadModuleMk2KeyposeUniqueID> keypose_unique_id;
  StateField<double> keypose_move_duration_sec;
  StateField<LibHeadModuleMk2TargetUniqueID> target_unique_id;
  StateField<double> target_transition_duration_sec;
  StateField<LibHeadModuleMk2RemotePosUniqueID> remote_position_unique_id;
  StateField<double> remote_position_move_duration_sec;
  StateField<LibHeadModuleMk2RecordStatus> record_status;
  StateField<LibHeadModuleMk2TimelapseStatus> timelapse_status;
  StateField<double> timelapse_fps;
  StateField<LibHeadModuleMk2LensLearningStatus> lens_learning_status;
  StateField<LibHeadModuleMk2StopmotionStatus> stopmotion_status;
  StateField<IntList> stopmotion_shot_list;
  StateField<LibHeadModuleMk2Mode360Status> mode360_status;
  StateField<LibHeadModuleMk2RemoteFirmwareVersions> remote_firmware_version;
  StateField<LibHeadModuleMk2RemoteDeviceType> remote_device_type;
  StateField<LibHeadModuleMk2SequenceState> sequencer_status;
  StateField<LibHeadModuleMk2RemoteVersion> remote_version;
  StateField<LibHeadModuleMk2VisionModuleSettingsData> vision_module_settings;
  StateField<LibHeadModuleMk2PhoneModeSettingsData> phone_mode_settings;
  StateField<NumericReadout<LibHeadModuleMk2DigitalReadout>> numeric_readout;  // index 255
  StateField<NumericReadout<LibHeadModuleMk2DigitalReadout>> slot_readout;     // any other index
  std::atomic<std::int64_t> remote_version_updates{0};

 protected:
  void add_family_fields(std::vector<std::string>& names) const override;
};

class SlideModuleState final : public DeviceState {
 public:
  explicit SlideModuleState(const DaderuvidDeviceModel& model) : DeviceState(model) {}
  DeviceFamily family() const noexcept override { return DeviceFamily::SLIDE_MODULE; }
  std::string_view type_name() const noexcept override { return "SlideModuleState"; }

  StateField<LibSlideModuleSliderVersionData> version;
  StateField<LibSlideModuleStatus> general_status;
  StateField<LibSlideModuleSettings> settings;
  StateField<Triple> acceleration_ms2;
  StateField<LibSlideModuleTimelapseStatus> timelapse_status;
  StateField<double> timelapse_fps;
  StateField<LibSlideModuleStopmotionStatus> stopmotion_status;
  StateField<IntList> stopmotion_shot_list;
  StateField<IntList> slide_location_unique_id;
  StateField<NumericReadout<double>> numeric_readout;  // centimetres, index 255
  StateField<NumericReadout<double>> slot_readout;     // any other index

 protected:
  void add_family_fields(std::vector<std::string>& names) const override;
};

class DollyState final : public DeviceState {
 public:
  explicit DollyState(const DaderuvidDeviceModel& model) : DeviceState(model) {}
  DeviceFamily family() const noexcept override { return DeviceFamily::DOLLY; }
  std::string_view type_name() const noexcept override { return "DollyState"; }

  StateField<LibDollyDollyVersionData> version;
  StateField<LibDollyStatus> general_status;
  StateField<LibDollySettings> settings;
  StateField<Triple> acceleration_ms2;
  StateField<Triple> floor_place;  // (x cm, y cm, heading degrees)
  StateField<LibDollyTimelapseStatus> timelapse_status;
  StateField<LibDollyStopmotionStatus> stopmotion_status;
  StateField<NumericReadout<double>> numeric_readout;  // centimetres, whatever the index
  StateField<IntList> keypose_unique_id;
  StateField<LibDollyMode360Status> mode360_status;
  StateField<IntList> stopmotion_shot_list;

 protected:
  void add_family_fields(std::vector<std::string>& names) const override;
};

class JibState final : public DeviceState {
 public:
  explicit JibState(const DaderuvidDeviceModel& model) : DeviceState(model) {}
  DeviceFamily family() const noexcept override { return DeviceFamily::JIB; }
  std::string_view type_name() const noexcept override { return "JibState"; }

  StateField<LibJibVersionData> version;
  StateField<LibJibStatus> general_status;
  StateField<LibJibSettings> settings;
  StateField<Triple> acceleration_ms2;
  StateField<LibJibTimelapseStatus> timelapse_status;
  StateField<double> timelapse_fps;
  StateField<LibJibStopmotionStatus> stopmotion_status;
  StateField<LibJibRemoteVersion> remote_version;
  StateField<JibNumericReadout> numeric_readout;  // index 255
  StateField<JibNumericReadout> slot_readout;     // any other index
  StateField<LibJibRemoteVersion> remote_controller_version;
  std::atomic<std::int64_t> remote_version_updates{0};

 protected:
  void add_family_fields(std::vector<std::string>& names) const override;
};

class TripodState final : public DeviceState {
 public:
  explicit TripodState(const DaderuvidDeviceModel& model) : DeviceState(model) {}
  DeviceFamily family() const noexcept override { return DeviceFamily::TRIPOD; }
  std::string_view type_name() const noexcept override { return "TripodState"; }

  StateField<LibTripodVersionData> version;
  StateField<LibTripodStatus> general_status;
  StateField<LibTripodSettings> settings;
  StateField<Triple> acceleration_ms2;

 protected:
  void add_family_fields(std::vector<std::string>& names) const override;
};

class DorazOvirState final : public DeviceState {
 public:
  explicit DorazOvirState(const DaderuvidDeviceModel& model) : DeviceState(model) {}
  DeviceFamily family() const noexcept override { return DeviceFamily::DORAZ_OVIR; }
  std::string_view type_name() const noexcept override { return "DorazOvirState"; }

  StateField<LibDorazOvirVersionData> version;
  StateField<LibDorazOvirStatus> general_status;
  StateField<LibDorazOvirSettings> settings;
  StateField<LibDorazOvirLensLearningStatus> lens_learning_status;
  StateField<IntList> keypose_unique_id;            // six ids
  StateField<FocusNumericReadout> numeric_readout;  // whatever the index

 protected:
  void add_family_fields(std::vector<std::string>& names) const override;
};

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::NumericReadout<double>> {
  std::size_t operator()(const daderuvid::NumericReadout<double>& r) const noexcept;
};
template <>
struct std::hash<daderuvid::FocusNumericReadout> {
  std::size_t operator()(const daderuvid::FocusNumericReadout& r) const noexcept;
};
template <>
struct std::hash<daderuvid::JibNumericReadout> {
  std::size_t operator()(const daderuvid::JibNumericReadout& r) const noexcept;
};

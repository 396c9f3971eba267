#pragma once
// Provisional: the unit families and a unit's protocol libraries, in the shape the
// command catalogue uses. The state model's own module replaces this file.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "daderuvid/devices/model_type.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/jib.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/protocol/generated/tripod.h"

namespace daderuvid {

enum class DeviceFamily : std::uint8_t { HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB, DORAZ_OVIR, TRIPOD };

inline constexpr std::array<DeviceFamily, 6> DEVICE_FAMILIES{DeviceFamily::HEAD_MODULE, DeviceFamily::SLIDE_MODULE,
                                                             DeviceFamily::DOLLY,       DeviceFamily::JIB,
                                                             DeviceFamily::DORAZ_OVIR,  DeviceFamily::TRIPOD};

// "HEAD_MODULE" and "headModule".
std::string_view family_name(DeviceFamily family);
std::string_view family_value(DeviceFamily family);

class DeviceLibraries {
 public:
  // SessionError UNSUPPORTED for a model without a protocol library.
  static DeviceLibraries of(const DaderuvidDeviceModel& model);

  const DaderuvidDeviceModel& model() const noexcept { return *model_; }
  DeviceFamily family() const noexcept { return family_; }

  // The unit's codec; SessionError UNSUPPORTED for a unit of another family.
  LibHeadModule& head_module() const;
  LibSlideModule& slide_module() const;
  LibDolly& dolly() const;
  LibJib& jib() const;
  LibDorazOvir& doraz_ovir() const;
  LibTripod& tripod() const;

  bool dore_universal_on_data_channel() const noexcept;

 private:
  DeviceLibraries(const DaderuvidDeviceModel& model, DeviceFamily family, std::shared_ptr<void> lib)
      : model_(&model), family_(family), lib_(std::move(lib)) {}
  template <class Lib>
  Lib& require(DeviceFamily owner, std::string_view wanted) const;

  const DaderuvidDeviceModel* model_;
  DeviceFamily family_;
  std::shared_ptr<void> lib_;
};

}  // namespace daderuvid

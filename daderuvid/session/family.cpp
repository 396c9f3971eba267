#include "daderuvid/session/family.h"

#include <fmt/format.h>

#include "daderuvid/session/errors.h"

namespace daderuvid {

namespace {
constexpr std::array<std::string_view, 6> NAMES{"HEAD_MODULE", "SLIDE_MODULE", "DOLLY", "JIB", "DORAZ_OVIR", "TRIPOD"};
constexpr std::array<std::string_view, 6> VALUES{"headModule", "slideModule", "dolly", "jib", "dorazOvir", "tripod"};
}  // namespace

std::string_view family_name(DeviceFamily family) { return NAMES.at(static_cast<std::size_t>(family)); }
std::string_view family_value(DeviceFamily family) { return VALUES.at(static_cast<std::size_t>(family)); }

DeviceLibraries DeviceLibraries::of(const DaderuvidDeviceModel& model) {
  const auto& name = model.device_library();
  if (name == "LibHeadModule") return {model, DeviceFamily::HEAD_MODULE, std::make_shared<LibHeadModule>()};
  if (name == "LibSlideModule") return {model, DeviceFamily::SLIDE_MODULE, std::make_shared<LibSlideModule>()};
  if (name == "LibDolly") return {model, DeviceFamily::DOLLY, std::make_shared<LibDolly>()};
  if (name == "LibJib") return {model, DeviceFamily::JIB, std::make_shared<LibJib>()};
  if (name == "LibDorazOvir") return {model, DeviceFamily::DORAZ_OVIR, std::make_shared<LibDorazOvir>()};
  if (name == "LibTripod") return {model, DeviceFamily::TRIPOD, std::make_shared<LibTripod>()};
  throw SessionError(SessionFailure::UNSUPPORTED,
                     fmt::format("there is no protocol library for {} (device_library: {})", model.display_name(),
                                 name ? fmt::format("'{}'", *name) : std::string("None")));
}

template <class Lib>
Lib& DeviceLibraries::require(DeviceFamily owner, std::string_view wanted) const {
  if (family_ != owner) {
    throw SessionError(SessionFailure::UNSUPPORTED, fmt::format("{} is a {} device; this command wants {}",
                                                                model_->display_name(), family_value(family_), wanted));
  }
  return *static_cast<Lib*>(lib_.get());
}

LibHeadModule& DeviceLibraries::head_module() const {
  return require<LibHeadModule>(DeviceFamily::HEAD_MODULE, "LibHeadModule");
}
LibSlideModule& DeviceLibraries::slide_module() const {
  return require<LibSlideModule>(DeviceFamily::SLIDE_MODULE, "LibSlideModule");
}
LibDolly& DeviceLibraries::dolly() const { return require<LibDolly>(DeviceFamily::DOLLY, "LibDolly"); }
LibJib& DeviceLibraries::jib() const { return require<LibJib>(DeviceFamily::JIB, "LibJib"); }
LibDorazOvir& DeviceLibraries::doraz_ovir() const {
  return require<LibDorazOvir>(DeviceFamily::DORAZ_OVIR, "LibDorazOvir");
}
LibTripod& DeviceLibraries::tripod() const { return require<LibTripod>(DeviceFamily::TRIPOD, "LibTripod"); }

bool DeviceLibraries::dore_universal_on_data_channel() const noexcept {
  return family_ == DeviceFamily::HEAD_MODULE || family_ == DeviceFamily::SLIDE_MODULE;
}

}  // namespace daderuvid

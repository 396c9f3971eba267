#include "daderuvid/session/family.h"

#include <functional>
#include <utility>

#include "daderuvid/pyfmt.h"
#include "daderuvid/session/errors.h"

namespace daderuvid {

namespace {

struct FamilyEntry {
  std::string_view name;
  std::string_view value;
};

constexpr std::array<FamilyEntry, 6> FAMILIES{{
    {"HEAD_MODULE", "headModule"},
    {"SLIDE_MODULE", "slideModule"},
    {"DOLLY", "dolly"},
    {"JIB", "jib"},
    {"DORAZ_OVIR", "dorazOvir"},
    {"TRIPOD", "tripod"},
}};

// One row per codec library name: the family and how to make its codec.
struct LibraryRow {
  std::string_view library_name;
  DeviceFamily family;
  DeviceLibraries::Library (*make)();
};

template <class Lib>
DeviceLibraries::Library make_library() {
  return std::make_shared<Lib>();
}

constexpr std::array<LibraryRow, 6> BY_LIBRARY_NAME{{
    {"LibHeadModule", DeviceFamily::HEAD_MODULE, &make_library<LibHeadModule>},
    {"LibSlideModule", DeviceFamily::SLIDE_MODULE, &make_library<LibSlideModule>},
    {"LibDolly", DeviceFamily::DOLLY, &make_library<LibDolly>},
    {"LibJib", DeviceFamily::JIB, &make_library<LibJib>},
    {"LibDorazOvir", DeviceFamily::DORAZ_OVIR, &make_library<LibDorazOvir>},
    {"LibTripod", DeviceFamily::TRIPOD, &make_library<LibTripod>},
}};

bool is_pro_type(DdvDevice type) {
  return type == DdvDevice::RIRE_VEDO_PRO || type == DdvDevice::RIRE_VEDO_PRO_V2 ||
         type == DdvDevice::RIRE_VEDO_PRO_V3;
}

}  // namespace

std::string_view family_name(DeviceFamily family) { return FAMILIES[static_cast<std::size_t>(family)].name; }

std::string_view family_value(DeviceFamily family) { return FAMILIES[static_cast<std::size_t>(family)].value; }

DeviceLibraries::DeviceLibraries(const DaderuvidDeviceModel& model, DeviceFamily family, Library lib)
    : model_(&model), family_(family), lib_(std::move(lib)) {}

DeviceLibraries DeviceLibraries::of(const DaderuvidDeviceModel& model) {
  const std::optional<std::string>& name = model.device_library();
  if (name) {
    for (const LibraryRow& row : BY_LIBRARY_NAME) {
      if (row.library_name == *name) return DeviceLibraries(model, row.family, row.make());
    }
  }
  throw SessionError(SessionFailure::UNSUPPORTED, "there is no protocol library for " + model.display_name() +
                                                      " (device_library: " +
                                                      (name ? pyfmt::repr(*name) : std::string("None")) + ")");
}

template <class Lib>
Lib& DeviceLibraries::require(std::string_view wanted) const {
  if (const auto* held = std::get_if<std::shared_ptr<Lib>>(&lib_); held && *held) return **held;
  throw SessionError(SessionFailure::UNSUPPORTED, model_->display_name() + " is a " +
                                                      std::string(family_value(family_)) +
                                                      " device; this command wants " + std::string(wanted));
}

LibHeadModule& DeviceLibraries::head_module() const { return require<LibHeadModule>("LibHeadModule"); }
LibSlideModule& DeviceLibraries::slide_module() const { return require<LibSlideModule>("LibSlideModule"); }
LibDolly& DeviceLibraries::dolly() const { return require<LibDolly>("LibDolly"); }
LibJib& DeviceLibraries::jib() const { return require<LibJib>("LibJib"); }
LibDorazOvir& DeviceLibraries::doraz_ovir() const { return require<LibDorazOvir>("LibDorazOvir"); }
LibTripod& DeviceLibraries::tripod() const { return require<LibTripod>("LibTripod"); }

bool DeviceLibraries::dore_universal_on_data_channel() const noexcept {
  return family_ == DeviceFamily::HEAD_MODULE || family_ == DeviceFamily::SLIDE_MODULE;
}

bool DeviceLibraries::is_pro() const noexcept { return is_pro_type(model_->device_type()); }

std::string DeviceLibraries::text() const {
  return "DeviceLibraries(" + pyfmt::repr(model_->display_name()) + ", " + std::string(family_name(family_)) + ")";
}

}  // namespace daderuvid

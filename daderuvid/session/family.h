#pragma once
// Unit families and their codec libraries.
//
// Every catalogue model speaks the protocol of one of six families, and each
// family has a codec library whose builders and parsers carry that protocol.
// DeviceLibraries::of(model) names a model's family and makes the codec library
// the unit's session works with. Codec objects belong to one session: the head's
// and the jib's keep per-unit direction state (and every family codec remembers
// which discarded replies it has logged), so two units never share one. Copies of
// a DeviceLibraries share the same codec object; that is how a session hands its
// libraries to the command catalogue and the reply decoders.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "daderuvid/devices/model_type.h"
#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/jib.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/protocol/generated/tripod.h"

namespace daderuvid {

// The unit families, in declaration order.
enum class DeviceFamily : std::uint8_t { HEAD_MODULE, SLIDE_MODULE, DOLLY, JIB, DORAZ_OVIR, TRIPOD };

inline constexpr std::array<DeviceFamily, 6> DEVICE_FAMILIES{
    DeviceFamily::HEAD_MODULE, DeviceFamily::SLIDE_MODULE, DeviceFamily::DOLLY,
    DeviceFamily::JIB,         DeviceFamily::DORAZ_OVIR,   DeviceFamily::TRIPOD,
};

// The member's name, "HEAD_MODULE", and the family's text value, "headModule"
// (the word users and logs see, and the first word of the family's command names).
std::string_view family_name(DeviceFamily family);
std::string_view family_value(DeviceFamily family);

class DeviceLibraries {
 public:
  // The codec library of the family, owned jointly by every copy of the record.
  using Library = std::variant<std::shared_ptr<LibHeadModule>, std::shared_ptr<LibSlideModule>,
                               std::shared_ptr<LibDolly>, std::shared_ptr<LibJib>, std::shared_ptr<LibDorazOvir>,
                               std::shared_ptr<LibTripod>>;

  // Stores the three values unchanged; records are normally made through of().
  DeviceLibraries(const DaderuvidDeviceModel& model, DeviceFamily family, Library lib);

  // The model's family and a new codec library of it, matched on the model's
  // library name exactly ("LibHeadModule", "LibSlideModule", "LibDolly",
  // "LibJib", "LibDorazOvir", "LibTripod"). SessionError UNSUPPORTED "there is no
  // protocol library for <display name> (device_library: '<name>')" (None for
  // a model without a library name) otherwise.
  static DeviceLibraries of(const DaderuvidDeviceModel& model);

  const DaderuvidDeviceModel& model() const noexcept { return *model_; }
  DeviceFamily family() const noexcept { return family_; }

  // The family's codec library. Asked of a unit of another family: SessionError
  // UNSUPPORTED "<display name> is a <family value> device; this command wants
  // <library type>"; the record stays usable.
  LibHeadModule& head_module() const;
  LibSlideModule& slide_module() const;
  LibDolly& dolly() const;
  LibJib& jib() const;
  LibDorazOvir& doraz_ovir() const;
  LibTripod& tripod() const;

  // Whether the family-independent link messages travel on the data channel
  // (heads and slide modules) rather than on the I/O-control channel.
  bool dore_universal_on_data_channel() const noexcept;
  // Whether the model is one of the pro heads (RireVEDO PRO, PRO V2, PRO V3).
  bool is_pro() const noexcept;

  // DeviceLibraries('ZudaREZ V1', HEAD_MODULE)
  std::string text() const;

  // Equal when the model, the family and the codec object are the same.
  friend bool operator==(const DeviceLibraries& a, const DeviceLibraries& b) noexcept {
    return a.model_ == b.model_ && a.family_ == b.family_ && a.lib_ == b.lib_;
  }

 private:
  template <class Lib>
  Lib& require(std::string_view wanted) const;

  const DaderuvidDeviceModel* model_;
  DeviceFamily family_;
  Library lib_;
};

}  // namespace daderuvid

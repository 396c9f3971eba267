#pragma once
// Shared helpers of the state-model tests: reply frames with their checksum, one
// catalogue model per family, and a unit (libraries, state, context) to decode into.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/session/family.h"
#include "daderuvid/session/responses.h"
#include "daderuvid/session/state.h"

namespace statetest {

using Bytes = std::vector<std::uint8_t>;

// A reply frame whose bytes before the checksum number `data_length` (type byte
// included): the type, zeros, the given bytes at their positions, then the
// 16-bit big-endian sum.
inline Bytes reply(std::int64_t type, std::size_t data_length,
                   std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
  Bytes out(data_length, 0);
  if (data_length > 0) out[0] = static_cast<std::uint8_t>(type);
  for (const auto& [pos, value] : bytes) out.at(pos) = value;
  unsigned sum = 0;
  for (std::uint8_t b : out) sum += b;
  out.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  return out;
}

// A catalogue model of each family.
inline const daderuvid::DaderuvidDeviceModel& model_of(daderuvid::DeviceFamily family) {
  using daderuvid::DeviceFamily;
  switch (family) {
    case DeviceFamily::HEAD_MODULE:
      return daderuvid::ZUDA_REZ();
    case DeviceFamily::SLIDE_MODULE:
      return daderuvid::SLIDE_MODULE();
    case DeviceFamily::DOLLY:
      return daderuvid::DUZAZ_IZ();
    case DeviceFamily::JIB:
      return daderuvid::VEV_ADA();
    case DeviceFamily::DORAZ_OVIR:
      return daderuvid::DORAZ_OVIR_PRO();
    case DeviceFamily::TRIPOD:
      return daderuvid::DORIRO_Z();
  }
  return daderuvid::ZUDA_REZ();
}

// One unit as a session holds it: its libraries, its live state record and the
// context of its frames.
struct Unit {
  explicit Unit(daderuvid::DeviceFamily family, bool has_live_mode = false)
      : libs(daderuvid::DeviceLibraries::of(model_of(family))),
        state(daderuvid::DeviceState::for_family(libs)),
        ctx{libs, has_live_mode} {}

  daderuvid::ParseOutcome apply(const Bytes& frame) {
    return daderuvid::FamilyCodec::for_family(libs.family()).apply(frame, *state, ctx);
  }
  template <class T>
  T& as() {
    return dynamic_cast<T&>(*state);
  }

  daderuvid::DeviceLibraries libs;
  std::shared_ptr<daderuvid::DeviceState> state;
  daderuvid::ParseContext ctx;
};

}  // namespace statetest

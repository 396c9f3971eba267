#include "daderuvid/devices/model_type.h"

#include <cstdint>
#include <functional>

namespace daderuvid {

namespace {
// Boost-style mixing: the order of the values matters, so (A, B) and (B, A) part.
void mix(std::size_t& seed, std::int64_t value) noexcept {
  seed ^= std::hash<std::int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace

std::size_t DeviceSetupSpec::hash() const noexcept {
  std::size_t seed = 0;
  mix(seed, setup_.value());
  mix(seed, static_cast<std::int64_t>(devices_.size()));
  for (DdvDevice d : devices_) mix(seed, d.value());
  return seed;
}

}  // namespace daderuvid

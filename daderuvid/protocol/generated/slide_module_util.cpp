#include "daderuvid/protocol/generated/slide_module_util.h"

#include <array>
#include <cstddef>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/dartint.h"

namespace daderuvid {
namespace {

// The cells base .. base+N-1, read in ascending order so that a failing
// position is always the first one out of range.
template <std::size_t N>
std::array<std::int64_t, N> cells(std::span<const std::int64_t> data, std::int64_t base) {
  std::array<std::int64_t, N> c{};
  for (std::size_t k = 0; k < N; ++k) c[k] = at(data, i64_add(base, static_cast<std::int64_t>(k)));
  return c;
}

std::int64_t combine32(std::span<const std::int64_t> data, std::int64_t base) {
  const auto c = cells<4>(data, base);
  return shl(c[0], 24) | shl(c[1], 16) | shl(c[2], 8) | c[3];
}

}  // namespace

bool LibSlideModuleUtil::check_bit(std::int64_t reg, std::int64_t bit) {
  // (reg & (1 << bit)) >> bit is non-zero exactly when the masked value is; the
  // shift back is left out because C++ does not define it for bit >= 64.
  return (reg & shl(1, bit)) != 0;
}

void LibSlideModuleUtil::put32b(std::span<std::int64_t> data, std::int64_t offset, std::int64_t val) {
  at(data, i64_add(offset, 0)) = (val >> 24) & 0xFF;
  at(data, i64_add(offset, 1)) = (val >> 16) & 0xFF;
  at(data, i64_add(offset, 2)) = (val >> 8) & 0xFF;
  at(data, i64_add(offset, 3)) = val & 0xFF;
}

void LibSlideModuleUtil::put16b(std::span<std::int64_t> data, std::int64_t offset, std::int64_t val) {
  at(data, i64_add(offset, 0)) = (val >> 8) & 0xFF;
  at(data, i64_add(offset, 1)) = val & 0xFF;
}

std::int64_t LibSlideModuleUtil::make_u32b(std::span<const std::int64_t> data, std::int64_t base) {
  return combine32(data, base) & 0xFFFFFFFF;
}

std::int64_t LibSlideModuleUtil::make32b(std::span<const std::int64_t> data, std::int64_t base) {
  const std::int64_t v = combine32(data, base);
  if ((v & 0x80000000) != 0) return v | -0x100000000LL;
  return v;
}

std::int64_t LibSlideModuleUtil::make_u24b(std::span<const std::int64_t> data, std::int64_t base) {
  const auto c = cells<3>(data, base);
  return (shl(c[0], 16) | shl(c[1], 8) | c[2]) & 0xFFFFFF;
}

std::int64_t LibSlideModuleUtil::make16b(std::span<const std::int64_t> data, std::int64_t base) {
  const auto c = cells<2>(data, base);
  const std::int64_t v = shl(c[0], 8) | c[1];
  if ((v & 0x8000) != 0) return i64_sub(v, 65536);
  return v;
}

}  // namespace daderuvid

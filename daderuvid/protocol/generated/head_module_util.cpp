#include "daderuvid/protocol/generated/head_module_util.h"

#include <array>
#include <cstddef>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/dartint.h"

namespace daderuvid {
namespace {

// The cells base .. base+N-1, read in ascending order so that a failing
// position is always the first one out of range.
template <std::size_t N>
std::array<std::int64_t, N> cells(std::span<const std::int64_t> ptr, std::int64_t base) {
  std::array<std::int64_t, N> c{};
  for (std::size_t k = 0; k < N; ++k) c[k] = at(ptr, i64_add(base, static_cast<std::int64_t>(k)));
  return c;
}

}  // namespace

void LibHeadModuleUtil::put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  at(ptr, i64_add(offset, 0)) = (val & 0xFF000000) >> 24;
  at(ptr, i64_add(offset, 1)) = (val & 0xFF0000) >> 16;
  at(ptr, i64_add(offset, 2)) = (val & 0xFF00) >> 8;
  at(ptr, i64_add(offset, 3)) = val & 0xFF;
}

void LibHeadModuleUtil::put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val) {
  at(ptr, i64_add(offset, 0)) = (val & 0xFF00) >> 8;
  at(ptr, i64_add(offset, 1)) = val & 0xFF;
}

std::int64_t LibHeadModuleUtil::make32b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const auto c = cells<4>(ptr, base);
  const std::int64_t v = shl(c[0], 24) | shl(c[1], 16) | shl(c[2], 8) | c[3];
  if ((v & 0x80000000) != 0) return v | -0x100000000LL;
  return v;
}

std::int64_t LibHeadModuleUtil::make_u24b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const auto c = cells<3>(ptr, base);
  return ushr(shl(c[0], 16) | shl(c[1], 8) | c[2], 0);
}

std::int64_t LibHeadModuleUtil::make_s24b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const auto c = cells<3>(ptr, base);
  return to_signed(shl(c[0], 16) | shl(c[1], 8) | c[2], 24);
}

std::int64_t LibHeadModuleUtil::make16b(std::span<const std::int64_t> ptr, std::int64_t base) {
  const auto c = cells<2>(ptr, base);
  const std::int64_t v = shl(c[0], 8) | c[1];
  if (v > 32767) return i64_sub(v, 65536);
  return v;
}

std::int64_t LibHeadModuleUtil::make_s8b(std::span<const std::int64_t> ptr, std::int64_t base) {
  return to_signed(cells<1>(ptr, base)[0] & 0xFF, 8);
}

}  // namespace daderuvid

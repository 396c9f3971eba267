#pragma once
// Big-endian field packers of the slide module's frames, and its bit test.
// Writers cut the value to the field's width in two's complement; each reader
// gives the signed or unsigned result of its name. Positions are checked as in
// LibHeadModuleUtil.

#include <cstdint>
#include <span>

namespace daderuvid {

class LibSlideModuleUtil {
 public:
  LibSlideModuleUtil() = delete;

  // Whether bit number `bit` of reg is set (bit 63 is the sign); false for
  // bit >= 64; ArgumentError "negative shift: <bit>" for a negative bit.
  static bool check_bit(std::int64_t reg, std::int64_t bit);
  // The low 32 bits of val, most significant byte first, at offset..offset+3.
  static void put32b(std::span<std::int64_t> data, std::int64_t offset, std::int64_t val);
  // The low 16 bits of val, high byte first, at offset and offset+1.
  static void put16b(std::span<std::int64_t> data, std::int64_t offset, std::int64_t val);
  // Four cells read as an unsigned 32-bit number.
  static std::int64_t make_u32b(std::span<const std::int64_t> data, std::int64_t base);
  // Four cells read as a signed 32-bit number.
  static std::int64_t make32b(std::span<const std::int64_t> data, std::int64_t base);
  // Three cells read as an unsigned 24-bit number.
  static std::int64_t make_u24b(std::span<const std::int64_t> data, std::int64_t base);
  // Two cells read as a signed 16-bit number.
  static std::int64_t make16b(std::span<const std::int64_t> data, std::int64_t base);
};

}  // namespace daderuvid

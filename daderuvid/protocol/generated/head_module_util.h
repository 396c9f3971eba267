#pragma once
// Big-endian field packers of the head's frames (and of the vision commands,
// which travel in them). Writers cut the value to the field's width in two's
// complement; each reader gives the signed or unsigned result of its name.
// Positions are checked: a negative one is RangeError "negative index: <pos>",
// one past the buffer's end a RangeError of the access; a writer leaves the bytes
// it wrote before the failing one.

#include <cstdint>
#include <span>

namespace daderuvid {

class LibHeadModuleUtil {
 public:
  LibHeadModuleUtil() = delete;

  // The low 32 bits of val, most significant byte first, at offset..offset+3.
  static void put32b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
  // The low 16 bits of val, high byte first, at offset and offset+1.
  static void put16b(std::span<std::int64_t> ptr, std::int64_t offset, std::int64_t val);
  // Four cells read as a signed 32-bit number.
  static std::int64_t make32b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Three cells read as an unsigned 24-bit number.
  static std::int64_t make_u24b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Three cells read as a signed 24-bit number.
  static std::int64_t make_s24b(std::span<const std::int64_t> ptr, std::int64_t base);
  // Two cells read as a signed 16-bit number.
  static std::int64_t make16b(std::span<const std::int64_t> ptr, std::int64_t base);
  // The low 8 bits of one cell read as a signed number.
  static std::int64_t make_s8b(std::span<const std::int64_t> ptr, std::int64_t base);
};

}  // namespace daderuvid

#pragma once
// The builder steps that every family's codec takes the same way: closing a
// built frame (its family's checksum over N read back from cell 0, then N + 2
// into the length cell) and the two smallest frame shapes. A family binds them
// to its own checksum routine once, in its source:
//
//   constexpr auto close_frame = frame_util::close_frame<&LibJib::append_checksum>;
//
// The checksum stays the family's: the head sums the low bytes of its cells,
// the other families add each cell whole (DaderuvidDore::append_checksum).

#include <cstdint>
#include <span>

#include "daderuvid/protocol/dartcore.h"
#include "daderuvid/protocol/dartint.h"

namespace daderuvid::frame_util {

// A family's checksum routine: writes the checksum of cells 0..len-1 into cells
// len and len+1 and returns 0.
using ChecksumRoutine = std::int64_t (*)(std::span<std::int64_t> ptr, std::int64_t len);

// The last two steps of every builder. Returns the builders' 0.
template <ChecksumRoutine Checksum>
std::int64_t close_frame(std::span<std::int64_t> ptr, std::span<std::int64_t> len) {
  Checksum(ptr, at(ptr, 0));
  at(len, 0) = i64_add(at(ptr, 0), 2);
  return 0;
}

// A frame of N = 2: the code alone.
template <ChecksumRoutine Checksum>
std::int64_t bare_command(std::span<std::int64_t> ptr, std::span<std::int64_t> len, std::int64_t code) {
  at(ptr, 0) = 2;
  at(ptr, 1) = code;
  return close_frame<Checksum>(ptr, len);
}

// A frame of N = 3: the code and one byte, stored as given.
template <ChecksumRoutine Checksum>
std::int64_t one_byte_command(std::span<std::int64_t> ptr, std::span<std::int64_t> len, std::int64_t code,
                              std::int64_t value) {
  at(ptr, 0) = 3;
  at(ptr, 1) = code;
  at(ptr, 2) = value;
  return close_frame<Checksum>(ptr, len);
}

}  // namespace daderuvid::frame_util

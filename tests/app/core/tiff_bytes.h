#pragma once
// TIFF structures and JPEG heads built byte by byte for the orientation tests:
// a header in either byte order, one directory of 12-byte entries (each a SHORT
// with its value in the first two bytes of the value field, as cameras write
// it), and the Exif block a JPEG carries it in. One thread; no time is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta::testing {

enum class ByteOrder { II, MM };

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t value;
};

inline void put_uint(std::string& out, std::uint32_t v, int width, ByteOrder order) {
  for (int i = 0; i < width; ++i) {
    const int shift = order == ByteOrder::MM ? 8 * (width - 1 - i) : 8 * i;
    out += static_cast<char>((v >> shift) & 0xFF);
  }
}

struct TiffOptions {
  ByteOrder order = ByteOrder::II;
  std::uint32_t ifd_offset = 8;             // where the directory starts, from the header
  std::optional<std::uint16_t> count = {};  // the entry count written; the real one when none
  std::uint16_t magic = 42;
};

// Header, padding up to the directory, the count, the entries and a zero link to
// the next directory.
inline std::string tiff(const std::vector<TiffEntry>& entries, const TiffOptions& o = {}) {
  std::string out = o.order == ByteOrder::II ? "II" : "MM";
  put_uint(out, o.magic, 2, o.order);
  put_uint(out, o.ifd_offset, 4, o.order);
  if (o.ifd_offset > out.size()) out.resize(o.ifd_offset, '\x00');
  put_uint(out, o.count.value_or(static_cast<std::uint16_t>(entries.size())), 2, o.order);
  for (const TiffEntry& e : entries) {
    put_uint(out, e.tag, 2, o.order);
    put_uint(out, 3, 2, o.order);  // SHORT
    put_uint(out, 1, 4, o.order);  // one value
    put_uint(out, e.value, 2, o.order);
    put_uint(out, 0, 2, o.order);
  }
  put_uint(out, 0, 4, o.order);
  return out;
}

// `n` filler entries (tags 1, 2, ...) with the orientation entry placed at
// index `at` (counted from 0) holding `value`.
inline std::vector<TiffEntry> entries_with_orientation_at(int n, int at, std::uint16_t value) {
  std::vector<TiffEntry> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(i == at ? TiffEntry{274, value} : TiffEntry{static_cast<std::uint16_t>(i + 1), 0});
  }
  return out;
}

inline constexpr std::string_view EXIF_MARKER{"Exif\0\0", 6};

// A JPEG head: the start marker, an APP1 segment header, `between`, the Exif
// marker and the TIFF structure.
inline std::string jpeg_head(const std::string& tiff_bytes, std::string_view between = {}) {
  std::string out("\xFF\xD8\xFF\xE1\x01\x00", 6);
  out += between;
  out += EXIF_MARKER;
  out += tiff_bytes;
  return out;
}

}  // namespace pivotta::testing

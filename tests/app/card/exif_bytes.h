#pragma once
// TIFF structures with an EXIF directory and JPEG heads, built byte by byte for
// the capture-time tests: a header in either byte order (any magic number, any
// first-directory offset), IFD0 with its fields and, when an EXIF directory is
// given, the Exif pointer to it, then the values that do not fit an entry's
// four bytes. JPEG heads are a start marker and segments. One thread; no time
// is read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/app/core/tiff_bytes.h"

namespace pivotta::testing {

constexpr std::uint16_t DATE_TIME = 0x0132;
constexpr std::uint16_t EXIF_POINTER = 0x8769;
constexpr std::uint16_t DATE_TIME_ORIGINAL = 0x9003;
constexpr std::uint16_t SUB_SEC_ORIGINAL = 0x9291;

struct Field {
  std::uint16_t tag = 0;
  std::uint16_t type = 2;                   // ASCII
  std::string bytes;                        // the value as stored
  std::optional<std::uint32_t> count = {};  // the count written; the value's length when none
};

// An ASCII field holding `text` and its closing zero byte.
inline Field ascii(std::uint16_t tag, std::string text) {
  text.push_back('\0');
  return {tag, 2, std::move(text), std::nullopt};
}

struct ExifShape {
  ByteOrder order = ByteOrder::II;
  std::uint16_t magic = 42;
  std::optional<std::uint32_t> ifd0 = {};   // where IFD0 is said to start; 8 (where it is) when none
  std::optional<std::uint16_t> ifd0_count = {};  // the entry count written for IFD0
};

inline std::string exif_tiff(const std::vector<Field>& ifd0, const std::optional<std::vector<Field>>& exif,
                             const ExifShape& shape = {}) {
  const ByteOrder o = shape.order;
  std::vector<Field> first = ifd0;
  const std::uint32_t n0 = static_cast<std::uint32_t>(first.size() + (exif ? 1 : 0));
  const std::uint32_t exif_at = 8 + 2 + 12 * n0 + 4;
  const std::uint32_t n1 = exif ? static_cast<std::uint32_t>(exif->size()) : 0;
  std::uint32_t data_at = exif ? exif_at + 2 + 12 * n1 + 4 : exif_at;
  std::string data;
  const auto entries = [&](const std::vector<Field>& fields, bool pointer, std::uint16_t count) {
    std::string out;
    put_uint(out, count, 2, o);
    for (const Field& f : fields) {
      put_uint(out, f.tag, 2, o);
      put_uint(out, f.type, 2, o);
      put_uint(out, f.count.value_or(static_cast<std::uint32_t>(f.bytes.size())), 4, o);
      if (f.bytes.size() <= 4) {
        std::string inline_value = f.bytes;
        inline_value.resize(4, '\0');
        out += inline_value;
      } else {
        put_uint(out, data_at + static_cast<std::uint32_t>(data.size()), 4, o);
        data += f.bytes;
        if (data.size() % 2) data += '\0';
      }
    }
    if (pointer) {
      put_uint(out, EXIF_POINTER, 2, o);
      put_uint(out, 4, 2, o);  // LONG
      put_uint(out, 1, 4, o);
      put_uint(out, exif_at, 4, o);
    }
    put_uint(out, 0, 4, o);  // no next directory
    return out;
  };
  std::string out = o == ByteOrder::II ? "II" : "MM";
  put_uint(out, shape.magic, 2, o);
  put_uint(out, shape.ifd0.value_or(8), 4, o);
  out += entries(first, exif.has_value(), shape.ifd0_count.value_or(static_cast<std::uint16_t>(n0)));
  if (exif) out += entries(*exif, false, static_cast<std::uint16_t>(n1));
  out += data;
  return out;
}

// One JPEG segment: FF, the marker, the big-endian length (itself and the payload), the payload.
inline std::string segment(std::uint8_t marker, const std::string& payload) {
  std::string out{'\xFF', static_cast<char>(marker)};
  put_uint(out, static_cast<std::uint32_t>(payload.size() + 2), 2, ByteOrder::MM);
  return out + payload;
}

inline std::string exif_app1(const std::string& tiff_bytes) {
  return segment(0xE1, std::string(EXIF_MARKER) + tiff_bytes);
}

// A JPEG head: the start marker, the segments, a start of scan and some data.
inline std::string jpeg(const std::vector<std::string>& segments) {
  std::string out("\xFF\xD8", 2);
  for (const std::string& s : segments) out += s;
  return out + segment(0xDA, std::string(10, '\x01')) + std::string(64, '\x55');
}

inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace pivotta::testing

#include "app/core/exif_orientation.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

namespace pivotta {

namespace {

constexpr std::string_view EXIF_MARKER{"Exif\0\0", 6};

enum class Order { little, big };

// An unsigned integer of `width` bytes at `at` in `buf`, or none when any of its
// bytes lies past the end.
std::optional<std::uint32_t> read_uint(std::string_view buf, std::size_t at, std::size_t width, Order order) {
  if (at > buf.size() || buf.size() - at < width) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t k = order == Order::big ? i : width - 1 - i;
    value = (value << 8) | static_cast<unsigned char>(buf[at + k]);
  }
  return value;
}

}  // namespace

std::optional<int> tiff_orientation(std::string_view buf, std::size_t base) noexcept {
  if (base > buf.size() || buf.size() - base < 8) return std::nullopt;
  const std::string_view mark = buf.substr(base, 2);
  Order order;
  if (mark == "II") {
    order = Order::little;
  } else if (mark == "MM") {
    order = Order::big;
  } else {
    return std::nullopt;
  }
  // Positions are counted from base; the sums stay in 64 bits, so an offset near
  // 2^32 cannot wrap round to a position inside the block.
  const std::string_view tiff = buf.substr(base);
  const std::optional<std::uint32_t> ifd = read_uint(tiff, 4, 4, order);
  if (!ifd) return std::nullopt;
  const std::uint64_t ifd_at = *ifd;
  if (ifd_at > tiff.size()) return std::nullopt;
  const std::optional<std::uint32_t> count = read_uint(tiff, static_cast<std::size_t>(ifd_at), 2, order);
  if (!count) return std::nullopt;
  const std::size_t entries = std::min<std::size_t>(*count, ORIENTATION_MAX_ENTRIES);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = ifd_at + 2 + 12 * static_cast<std::uint64_t>(i);
    if (entry > tiff.size()) return std::nullopt;
    const std::optional<std::uint32_t> tag = read_uint(tiff, static_cast<std::size_t>(entry), 2, order);
    if (!tag) return std::nullopt;
    if (*tag != ORIENTATION_TAG) continue;
    // The first orientation entry decides, even when its value is out of range.
    const std::optional<std::uint32_t> value = read_uint(tiff, static_cast<std::size_t>(entry + 8), 2, order);
    if (!value || *value < 1 || *value > 8) return std::nullopt;
    return static_cast<int>(*value);
  }
  return std::nullopt;
}

std::optional<int> orientation_in(std::string_view head) noexcept {
  if (head.size() < 2) return std::nullopt;
  const std::string_view start = head.substr(0, 2);
  if (start == "II" || start == "MM") return tiff_orientation(head, 0);
  if (start != "\xFF\xD8") return std::nullopt;
  const std::size_t marker = head.find(EXIF_MARKER);
  if (marker == std::string_view::npos) return std::nullopt;
  return tiff_orientation(head, marker + EXIF_MARKER.size());
}

std::optional<int> photo_orientation(const std::filesystem::path& path) noexcept {
  if (path.empty()) return std::nullopt;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head(ORIENTATION_READ_LIMIT, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (in.bad()) return std::nullopt;
    head.resize(static_cast<std::size_t>(in.gcount()));
    return orientation_in(head);
  } catch (...) {
    // A failed allocation or a stream that throws: the photo is shown as stored.
    return std::nullopt;
  }
}

std::optional<int> upright_angle(std::optional<int> orientation) noexcept {
  switch (orientation.value_or(1)) {
    case 3:
      return 180;
    case 6:
      return 90;
    case 8:
      return 270;
    default:
      return std::nullopt;
  }
}

}  // namespace pivotta

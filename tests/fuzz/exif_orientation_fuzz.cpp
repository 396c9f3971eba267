// Fuzz target: the orientation reader fed arbitrary bytes, as a TIFF structure at
// several header positions and as the first bytes of a photo file, with the
// invariants every result keeps: none or 1 to 8; positions counted from the
// header, so a TIFF read at `base` reads as the same bytes cut to start there; a
// photo's head read as the TIFF at 0 or after the first Exif marker; and bytes
// appended after a block do not change an orientation found in it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/exif_orientation.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {

namespace {

void require_orientation(std::optional<int> o) {
  require(!o || (*o >= 1 && *o <= 8));
}

}  // namespace

int exif_orientation_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes =
      size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
  using pivotta::orientation_in;
  using pivotta::tiff_orientation;

  // The header at every position of a short block, and at a few of a long one.
  const std::size_t step = size <= 64 ? 1 : size / 16;
  for (std::size_t base = 0; base <= size + 1; base += step) {
    const std::optional<int> o = tiff_orientation(bytes, base);
    require_orientation(o);
    if (base <= size) require(o == tiff_orientation(bytes.substr(base), 0));
  }
  require(!tiff_orientation(bytes, SIZE_MAX));

  const std::optional<int> head = orientation_in(bytes);
  require_orientation(head);
  if (size >= 2 && (bytes.substr(0, 2) == "II" || bytes.substr(0, 2) == "MM")) {
    require(head == tiff_orientation(bytes, 0));
  } else if (size >= 2 && bytes.substr(0, 2) == "\xFF\xD8") {
    const std::size_t marker = bytes.find(std::string_view("Exif\0\0", 6));
    require(head == (marker == std::string_view::npos ? std::nullopt : tiff_orientation(bytes, marker + 6)));
  } else {
    require(!head);
  }

  // The same structure as a JPEG's Exif block: found after the marker, whatever
  // lies between the start marker and it.
  std::string jpeg = "\xFF\xD8\xFF\xE1";
  jpeg += std::string_view("Exif\0\0", 6);
  const std::size_t at = jpeg.size();
  jpeg += bytes;
  require(orientation_in(jpeg) == tiff_orientation(jpeg, at));
  require(tiff_orientation(jpeg, at) == tiff_orientation(bytes, 0));

  // Bytes appended after the block change nothing that was found in it.
  const std::optional<int> whole = tiff_orientation(bytes, 0);
  if (whole) require(tiff_orientation(std::string(bytes) + std::string(64, '\x01'), 0) == whole);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::exif_orientation_fuzz_one)

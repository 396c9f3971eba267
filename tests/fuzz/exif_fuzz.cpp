// Fuzz target: the capture-time reader fed arbitrary bytes, as a TIFF structure
// at several header positions, as the first bytes of a photo file, and inside a
// JPEG's Exif block behind other segments, with the invariants every result
// keeps: a time is a finite number whose fraction lies in 0..1; positions count
// from the header, so a TIFF read at `base` reads as the same bytes cut to start
// there; a head starting "II" or "MM" is the TIFF at 0; and the segments before
// the Exif block, whatever they hold, change nothing.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/card/photo_time.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {

namespace {

void require_time(std::optional<double> t) {
  if (!t) return;
  require(std::isfinite(*t));
  const double fraction = *t - std::floor(*t);
  require(fraction >= 0.0 && fraction <= 1.0);
}

void put_segment(std::vector<std::uint8_t>& out, std::uint8_t marker, std::span<const std::uint8_t> payload) {
  const std::size_t length = payload.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

int exif_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes = size == 0 ? std::span<const std::uint8_t>() : std::span(data, size);
  using pivotta::exif_from_tiff;
  using pivotta::exif_time_in;

  // The header at every position of a short block, and at a few of a long one.
  const std::size_t step = size <= 64 ? 1 : size / 16;
  for (std::size_t base = 0; base <= size + 1; base += step) {
    const std::optional<double> t = exif_from_tiff(bytes, base);
    require_time(t);
    if (base <= size) require(t == exif_from_tiff(bytes.subspan(base), 0));
  }
  require(!exif_from_tiff(bytes, SIZE_MAX));

  const std::optional<double> head = exif_time_in(bytes);
  require_time(head);
  if (size >= 2 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
    require(head == exif_from_tiff(bytes, 0));
  } else if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    require(!head);
  }

  // The bytes as the TIFF of a JPEG's Exif block, behind an APP0 made of the
  // first bytes: the same time as the bytes alone.
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8};
  put_segment(jpeg, 0xE0, bytes.first(std::min<std::size_t>(size, 40)));
  const std::size_t app1 = jpeg.size();
  jpeg.insert(jpeg.end(), {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0x00, 0x00});
  jpeg.insert(jpeg.end(), bytes.begin(), bytes.end());
  require(exif_time_in(jpeg) == exif_from_tiff(jpeg, app1 + 10));
  require(exif_from_tiff(jpeg, app1 + 10) == exif_from_tiff(bytes, 0));
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::exif_fuzz_one)

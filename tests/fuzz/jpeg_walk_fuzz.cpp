// Fuzz target: the preview scan of photo files fed arbitrary bytes, with the
// invariants every result keeps: at most `limit` streams, longest first, each a
// piece of the input from its start-of-image to its end-of-image marker that
// the marker walk ends exactly at its last byte and whose frame header (if
// any) is one a picture decoder shows.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "capture/capture_engines.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {

int jpeg_walk_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes =
      size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
  const std::size_t limit = size == 0 ? 3 : data[0] % 5;
  const std::vector<std::string> found = capture::preview_jpegs_in(bytes, limit);
  require(found.size() <= limit);
  std::size_t longest = SIZE_MAX;
  for (const std::string& s : found) {
    require(s.size() >= 6 && s.compare(0, 3, "\xFF\xD8\xFF") == 0 &&
            s.compare(s.size() - 2, 2, "\xFF\xD9") == 0);
    require(s.size() <= longest);
    longest = s.size();
    require(bytes.find(s) != std::string_view::npos);
    require(capture::detail::jpeg_end(s, 0) == static_cast<std::ptrdiff_t>(s.size()));
    const std::optional<int> sof = capture::detail::sof_marker(s);
    require(!sof || *sof == 0xC0 || *sof == 0xC1 || *sof == 0xC2);
  }
  // The walk from any start ends inside the data or not at all.
  for (std::size_t start = 0; start < size; ++start) {
    const std::ptrdiff_t end = capture::detail::jpeg_end(bytes, start);
    require(end == -1 ||
            (end >= static_cast<std::ptrdiff_t>(start + 4) && end <= static_cast<std::ptrdiff_t>(size)));
  }
  const std::optional<int> sof = capture::detail::sof_marker(bytes);
  require(!sof || (*sof >= 0xC0 && *sof <= 0xCF && *sof != 0xC4 && *sof != 0xC8 && *sof != 0xCC));
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::jpeg_walk_fuzz_one)

#pragma once
// How a camera says a photo is to be turned for viewing: the EXIF orientation
// (tag 274, 1 to 8) read from the first directory of a TIFF structure, from the
// first bytes of a photo file (a TIFF-based raw, or a JPEG with an Exif block),
// or from the file itself with one bounded read. Only orientations 3, 6 and 8
// turn a picture; the mirrored ones (2, 4, 5, 7) are shown as stored.
//
// Every function here is pure apart from the one file read, never throws, and
// may be called on any thread (the widgets call them on the GUI thread). Nothing
// here reads time.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace pivotta {

// The most a photo file is read from its start to find its orientation.
inline constexpr std::size_t ORIENTATION_READ_LIMIT = 262144;
// The most directory entries examined, whatever count the directory claims.
inline constexpr std::size_t ORIENTATION_MAX_ENTRIES = 200;
// The orientation tag of a TIFF directory.
inline constexpr unsigned ORIENTATION_TAG = 274;

// The orientation from the TIFF structure whose header starts at `base` in
// `buf`: the byte-order mark ("II" or "MM"), the offset of the first directory,
// then at most ORIENTATION_MAX_ENTRIES entries of it, all counted from `base`.
// The first entry with tag 274 decides: its value when 1 to 8, else none. None
// also for another byte-order mark, a missing tag, or any field that would lie
// past the end of `buf`. The magic number is not examined.
std::optional<int> tiff_orientation(std::string_view buf, std::size_t base = 0) noexcept;

// The orientation from the first bytes of a photo file: a TIFF at 0 for a file
// starting "II" or "MM"; for one starting FF D8 (a JPEG) the TIFF right after the
// first "Exif\0\0" anywhere in `head` (a plain byte search, not a segment walk);
// none for anything else.
std::optional<int> orientation_in(std::string_view head) noexcept;

// The orientation of the photo file at `path`, from one read of at most
// ORIENTATION_READ_LIMIT bytes from its start; none when the file cannot be
// opened or read. An empty path gives none without touching the file system.
std::optional<int> photo_orientation(const std::filesystem::path& path) noexcept;

// The clockwise turn, in degrees, that shows a photo of this orientation
// upright: 3 gives 180, 6 gives 90, 8 gives 270; every other value and none
// give none.
std::optional<int> upright_angle(std::optional<int> orientation) noexcept;

}  // namespace pivotta

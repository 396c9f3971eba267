// When a camera took a photo: the EXIF DateTimeOriginal with its
// SubSecTimeOriginal fraction, read from a JPEG's Exif block or from a raw
// file built on a TIFF structure, else the file's modification time (cameras
// set it when they take the photo, and copying with a file manager keeps it).
// The card import orders a card's photos by this time and pairs them with the
// logged shots.
//
// The kind of file is told by its first two bytes alone (FF D8 a JPEG, "II" or
// "MM" a TIFF structure), never by its name. One read of at most 512 KiB from
// the file's start; nothing after it is looked at, and no number read from the
// file makes a read leave those bytes. The EXIF date carries no zone: it is
// taken as the computer's local time (its daylight-saving rules at that date)
// by the C library's mktime.
//
// Pure functions apart from the one file read and the modification time; they
// never throw and may be called on any thread at once. No clock is read. A
// file that could not be read gives the system's error for it: the caller says
// it with the file's name (os_error), since a photo whose time is unknown is
// left out of an import and must not pass for one the camera did not take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace pivotta {

// The most bytes read from a photo file's start.
inline constexpr std::size_t PHOTO_HEAD_BYTES = 524288;
// The most entries read of one directory, whatever count it claims.
inline constexpr std::size_t EXIF_MAX_ENTRIES = 512;

struct PhotoTime {
  std::optional<double> seconds = {};  // since the Unix epoch; none when nothing could be read
  std::string source = {};             // "exif", "file time", or empty without seconds
  // Why there are no seconds: the system's error opening or reading the file,
  // or asking its modification time; none with seconds.
  std::error_code error = {};

  friend bool operator==(const PhotoTime&, const PhotoTime&) = default;
};

// The capture time from the TIFF structure whose header starts at `base` in
// `buf` (offsets inside it count from `base`): IFD0's Exif pointer leads to the
// EXIF directory, whose DateTimeOriginal is the date (IFD0's DateTime only when
// the EXIF directory has no DateTimeOriginal at all), plus the fraction of
// SubSecTimeOriginal's digits. None for anything that does not read whole.
std::optional<double> exif_from_tiff(std::span<const std::uint8_t> buf, std::size_t base) noexcept;

// The capture time in a photo file's first bytes: the TIFF at 0 for "II" or
// "MM"; for FF D8 the TIFF of the first Exif APP1 met on the walk over the
// JPEG's segments (that APP1 decides, even without a date); none otherwise.
std::optional<double> exif_time_in(std::span<const std::uint8_t> head) noexcept;

// Where a JPEG's image data begins in its first bytes: the offset just past
// the header of its first start of scan, found by the same walk over its
// segments; none for bytes that are no JPEG or end before that header.
std::optional<std::size_t> jpeg_scan_start(std::span<const std::uint8_t> head) noexcept;

// The photo time of a file: its EXIF time ("exif"), else its modification time
// ("file time"). A file that cannot be opened or read (a folder included), or
// whose modification time cannot be read, gives no seconds and no source, and
// the system's error of that step.
PhotoTime photo_time(const std::filesystem::path& path) noexcept;

}  // namespace pivotta

#pragma once
// What every export step and the tab's preview ask of a photo's image: the
// developed-images index (photo stem to developed file, a developed file winning
// over a raw one), the image a project uses for a photo, the displayable bytes
// of any photo (a raw file's embedded JPEG included), the pixel size of an image,
// and the frame header of a JPEG stream found by walking its markers, without
// decoding the picture. A function that cannot read or decode a file gives none;
// its caller decides what that means for the photo.
//
// Free functions without state, safe on any thread (Qt's image reader needs no
// window). Nothing here reads time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/exports/session_reader.h"

namespace pivotta {

namespace fs = std::filesystem;

// Extensions of developed images, accepted by the index beside the photo
// extensions of the camera engines.
inline constexpr std::array<std::string_view, 5> DEVELOPED_EXTS = {".jpg", ".jpeg", ".tif", ".tiff", ".png"};

struct JpegFrame {
  std::int64_t width = 0;
  std::int64_t height = 0;
  int marker = 0;  // the frame header's marker byte: 0xC0 baseline, 0xC2 progressive ...

  friend bool operator==(const JpegFrame&, const JpegFrame&) = default;
};

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

using ImageIndex = std::map<std::string, fs::path>;

// Whether a file is a raw photo: its last extension, lower-cased, is a raw one.
bool is_raw(const fs::path& path);

// Photo stem to image file for the images directly in `folder` (entries in name
// order, letter case aside, then exact name): a developed file wins over a raw
// one of the same stem; among developed files the first in that order stays,
// among raw ones only the last. Empty for an empty path or one that is not an
// existing folder; OsError when the folder cannot be listed.
ImageIndex image_index(const fs::path& folder);

// Whether the row's "photo" cell (blanks around it aside) is a plain file name,
// which the session reader joins to a folder; a row whose name is refused has
// no image in any export.
bool photo_name_usable(const PhotoRecord& row);

// The image a project uses for a photo: none for a row whose name is refused;
// with a non-empty index, the entry for the stem of the row's "photo" cell
// (none when missing); with an empty one, the photo's own file.
std::optional<fs::path> image_for(const PhotoRecord& row, const ImageIndex& index);

// Displayable bytes of a photo: for a raw file the longest embedded baseline,
// extended or progressive JPEG (of up to six), none without one; for any other
// file its whole content, none when it cannot be read. Only regular files are
// read (a pipe or a device in a photo's place is not).
std::optional<std::string> image_bytes(const fs::path& path);

// image_bytes into `into`, whose memory is kept from one photo to the next (a
// thread reading many photos of one size allocates once); false for none.
bool image_bytes_into(const fs::path& path, std::string& into);

// The frame header of a JPEG stream; none when the data is not JPEG, is cut
// short, has a broken segment length or reaches its scan first. Nothing is
// read outside the data.
std::optional<JpegFrame> jpeg_frame(std::string_view data);
std::optional<PixelSize> jpeg_size(std::string_view data);

// The pixel size of an image as stored (an EXIF orientation is not applied):
// for a raw file the size of its chosen embedded JPEG, decoded; for any other
// file the size its header gives. None when it cannot be told.
std::optional<PixelSize> image_size(const fs::path& path);

}  // namespace pivotta

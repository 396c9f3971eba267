#pragma once
// Whether a photo file on disk is a whole photo, for the steps that pass photos
// on without showing them (the exports name what no program will read, the
// card import what it copied that is not whole). Only a regular file is read:
// a pipe or a device in a photo's place is a fault, never opened. A file named
// as a JPEG, PNG or TIFF is held to that format; any other (a camera's raw
// format) only to being a regular file with some bytes in it. A file held to
// its format that cannot be opened or read raises PhotoReadError, which names
// it with the system's reason: what could not be read is never taken for a
// whole photo.
//
//   if (auto fault = photo_file_fault(copy, PhotoLook::whole)) say(name + " " + *fault);
//
// Reads the file and nothing else; any thread. Nothing here reads time.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/core/errors.h"

namespace pivotta::imageio {

// How far a photo is looked at when its name says JPEG, PNG or TIFF.
enum class PhotoLook {
  head,   // its first bytes carry the format's signature (cheap: for many files at once)
  whole,  // it decodes whole (check(): a JPEG at an eighth of its size)
};

// Whether the file's name (its last extension, any case) is ".jpg", ".jpeg",
// ".png", ".tif" or ".tiff".
bool named_as_image(const std::filesystem::path& path);

// A photo file that could not be opened or read: an OsError in the log's form,
// the system's reason on the file's path ("[Errno 5] Input/output error:
// '/card/DCIM/IMG_0002.JPG'"), which keeps the system's code for a caller
// that says the reason in its own sentence (os_reason, app/core/atomic_file.h).
class PhotoReadError : public OsError {
 public:
  PhotoReadError(const std::error_code& ec, const std::filesystem::path& path);
  const std::error_code& code() const { return code_; }

 private:
  std::error_code code_;
};

// What is wrong with the photo file, a text to follow its name ("is empty",
// "is not a regular file", "ends early (the file is cut short)" ...); none when
// nothing is found. Anything but a regular file (a folder, a pipe, a device,
// nothing there) "is not a regular file" and is not opened. PhotoReadError when
// a regular file named as an image cannot be opened or read, at either look.
std::optional<std::string> photo_file_fault(const std::filesystem::path& path, PhotoLook look);

}  // namespace pivotta::imageio

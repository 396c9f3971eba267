// The photos a camera wrote to its memory card (or to a copy of the card on
// disk), as shots: the files of one folder whose names differ only in their
// extension and in letter case (a raw file and its JPEG) are one group, one
// shot with one capture time. The card import pairs these groups with the
// logged shots by time (card_match).
//
// Only reads. The whole tree is listed and sorted before any file is opened; a
// group's files are opened in order only until one gives an EXIF time. A card
// folder that is missing or cannot be listed gives no groups, a sub-folder that
// cannot be listed adds none; nothing is thrown for either. A group left out
// because a file of it could not be read is handed back when asked for, with
// the system's reason: the import names it rather than take its shot for one
// the camera did not take.
//
// Pure apart from the file reads; any thread. No clock is read (file times are
// the files' own).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pivotta {

namespace fs = std::filesystem;

// The extensions that come after the others in a group's files.
inline constexpr std::array<std::string_view, 2> JPEG_EXTS_CARD = {".jpg", ".jpeg"};

struct CardGroup {
  double t = 0.0;            // capture time on the camera's clock, seconds since the epoch
  std::string src;           // "exif" or "file time"
  std::vector<fs::path> files;  // the group's files in group order; the first is the primary

  friend bool operator==(const CardGroup&, const CardGroup&) = default;
};

// A card file that could not be read, which left its group without a time:
// the system's error opening or reading it, or asking its modification time,
// and the group's other files, left out with it.
struct CardUnread {
  fs::path file;
  std::error_code error;
  std::vector<fs::path> with;  // in group order

  friend bool operator==(const CardUnread&, const CardUnread&) = default;
};

// The photo groups under `card_dir` at any depth (links to folders not
// followed), leaving out every file inside `skip` (compared case-insensitively;
// none skips nothing), sorted by `t` (equal times in the path order of their
// first files). A group's time is its first file's EXIF time in group order,
// else the last file's modification time; a group with neither is left out.
// When `unread` is given, it is set to the files that could not be read of
// the groups left out, each group in the path order of its first file and its
// files in group order.
std::vector<CardGroup> card_groups(const fs::path& card_dir, const std::optional<fs::path>& skip,
                                   std::vector<CardUnread>* unread = nullptr);

// Puts files into group order: every file whose lower-cased extension is not a
// JPEG's first, then the JPEGs, each part by file name in character-code order.
void sort_group_files(std::vector<fs::path>& files);

}  // namespace pivotta

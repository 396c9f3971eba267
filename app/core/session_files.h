#pragma once
// What a session folder needs from every run: a safe name for folders and photos,
// a new folder for each run (never one that a run before it made), and a CSV log
// whose last row a power cut left unfinished cut back to its last whole line
// before a resumed run appends to it. Session records themselves are written
// with write_session_json (json_file.h).
//
// Each run calls these on its own thread for its own folder; nothing is locked and
// no time is read.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace pivotta {

namespace fs = std::filesystem;

// The session name as folder and photo names use it: every character (code
// point) that is not an ASCII letter, digit, "-" or "_" becomes one "_"; nothing
// is merged, trimmed or cut. `fallback` as given when the result is empty.
std::string safe_name(std::string_view text, std::string_view fallback);

// Drops a last line without a line feed: the file keeps its bytes up to and
// including its last line feed (none: it is emptied). A file that ends in a line
// feed, an empty file and a missing or locked one are left as they are; nothing
// is reported. The file is cut in place, never rewritten.
void trim_cut_row(const fs::path& path);

// `wanted` when nothing exists by that name, else the first of "<wanted>_2",
// "<wanted>_3" ... that is free.
fs::path unused_name(const fs::path& wanted);

// Makes the folder `parent` / `name` (and any missing parents) and returns it; when
// that name is taken, "<name>_2", "<name>_3" ... so two runs started in the same
// second never share a folder. OsError when no folder can be made.
fs::path create_new_folder(const fs::path& parent, std::string_view name);

// Whether a name read from a session's own files (a log's photo column, a
// record's field) may be joined to a folder: one plain, non-empty path
// component, not "." or "..", without "/", "\\" or a NUL, and with a stem
// (".jpg" alone is no name). A damaged or hand-edited file must not reach
// outside its folder.
bool plain_file_name(std::string_view name);

// Whether `name` is what an interrupted write of this program leaves: a
// "<name>.tmp" of an atomic write or a "<name>.part" of a photo copy.
bool is_write_leftover(std::string_view name);

// Tidies a session folder that a run opens again (nothing below it is looked
// at): removes the leftovers of its own interrupted writes and every file for
// which `stale` is true (the files of a frame shot but never logged, which the
// run shoots again). Only regular files are removed; what cannot be removed is
// left. Never call it on a folder that other software writes into.
void tidy_session_folder(const fs::path& folder, const std::function<bool(std::string_view name)>& stale = {});

}  // namespace pivotta

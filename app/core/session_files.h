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

}  // namespace pivotta

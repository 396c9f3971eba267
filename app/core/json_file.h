#pragma once
// The JSON files the application keeps: the settings file, the unit store and the
// session records. One written form for all of them: indented by two spaces,
// keys in the map's order, pure ASCII (other characters as \u escapes), reals in
// their shortest round-trip form, NaN and infinities written as null, the
// platform's line ends, no line end after the last bracket. The reader is
// tolerant: it skips a UTF-8 byte-order mark and accepts NaN, Infinity and
// -Infinity, which earlier versions wrote.
//
// The settings file and the unit store are saved whole or not at all through
// their ".tmp" file; a failed save is returned, never raised, and leaves the old
// file whole. A file that existed but could not be read is kept beside the new one
// as "<name>.unreadable-<stamp>" before it is first replaced, so a hand-edited file
// with one typo is never silently lost.
//
// The settings and the unit store are read and saved on the GUI thread; the
// reader keeps no state and serves any thread. Time comes in as an argument.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/errors.h"
#include "app/core/values.h"

namespace pivotta {

namespace fs = std::filesystem;

enum class FileState {
  missing,     // no file by that name
  ok,          // read, and its top level is an object
  unreadable,  // there, but not readable, not UTF-8, not JSON or not an object
};

struct LoadedJson {
  Json value = Json::object();  // the object when ok, else empty
  FileState state = FileState::missing;
};

// Parses JSON text as the reader does: a leading byte-order mark skipped, NaN and
// (-)Infinity accepted. Empty when the text is not JSON or not valid UTF-8.
std::optional<Json> parse_json_text(std::string_view text);

// `data` in the written form.
std::string json_file_text(const Json& data);

// Reads a JSON file whose top level must be an object. Never raises.
LoadedJson load_json_file(const fs::path& path);

// Writes the settings file or the unit store whole or not at all, making its
// folder (with any missing parents) first. Returns the failure, empty on success.
[[nodiscard]] std::optional<OsError> save_json(const fs::path& path, const Json& data);

// Writes a session record whole or not at all. Creates no folder; raises OsError
// on a failure, with the previous record still whole.
void write_session_json(const fs::path& path, const Json& data);

// One user file that is loaded once and saved many times: it remembers how it was
// found, and when that was unreadable it moves the old file aside to
// "<name>.unreadable-<local date_time>" (with _2, _3 ... when taken) before the
// first save. GUI thread.
class UserFile {
 public:
  UserFile() = default;
  UserFile(fs::path path, FileState found);

  const fs::path& path() const { return path_; }
  FileState found() const { return found_; }
  // Where the unreadable file was kept, once that was done.
  const std::optional<fs::path>& kept_as() const { return kept_as_; }

  // Saves `data`; `wall_seconds` (Unix time) names a kept unreadable file.
  // Returns the failure, empty on success; when the unreadable file cannot be
  // moved aside nothing is written.
  [[nodiscard]] std::optional<OsError> save(const Json& data, double wall_seconds);

 private:
  fs::path path_;
  FileState found_ = FileState::missing;
  bool set_aside_ = false;
  std::optional<fs::path> kept_as_;
};

}  // namespace pivotta

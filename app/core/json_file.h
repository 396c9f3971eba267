#pragma once
// The JSON files the application keeps: the settings file, the unit store and the
// session records. One written form for all of them: indented by two spaces,
// keys in the map's order, pure ASCII (other characters as \u escapes), reals in
// their shortest round-trip form, NaN and infinities written as null, the
// platform's line ends, no line end after the last bracket. The reader is
// tolerant: it skips a UTF-8 byte-order mark and accepts NaN, Infinity and
// -Infinity, which earlier versions wrote.
//
// Only a regular file (a link to one counts) of at most JSON_FILE_LIMIT bytes is
// read: a pipe, a device or a folder in a file's place, or a file far larger than
// any the program writes, is unreadable without a byte of it being read, so the
// start never waits on a pipe nor fills the memory.
//
// The settings file and the unit store are saved whole or not at all through
// their ".tmp" file; a failed save is returned, never raised, and leaves the old
// file whole. A file that existed but could not be read is kept beside the new one
// as "<name>.unreadable-<stamp>" before it is first replaced (at the latest), so a
// hand-edited file with one typo is never silently lost.
//
// The settings and the unit store are read and saved on the GUI thread; the
// reader keeps no state and serves any thread. Time comes in as an argument.

#include <cstdint>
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

// The most bytes a settings file, a unit store or a session record may hold to
// be read: a thousand times what a store of a hundred units takes.
inline constexpr std::uintmax_t JSON_FILE_LIMIT = 16u << 20;

struct LoadedJson {
  Json value = Json::object();  // the object when ok, else empty
  FileState state = FileState::missing;
  std::string problem{};        // why an unreadable file could not be used, for the user
};

// Parses JSON text as the reader does: a leading byte-order mark skipped, NaN and
// (-)Infinity accepted. Empty when the text is not JSON or not valid UTF-8.
std::optional<Json> parse_json_text(std::string_view text);

// `data` in the written form.
std::string json_file_text(const Json& data);

// Reads a JSON file whose top level must be an object. Never raises.
LoadedJson load_json_file(const fs::path& path);

// The bytes of a regular file of at most `limit` bytes; OsError, naming the file,
// for anything else (nothing is read from a pipe or a device).
std::string read_regular_file(const fs::path& path, std::uintmax_t limit);

// Writes the settings file or the unit store whole or not at all, making its
// folder (with any missing parents) first. Returns the failure, empty on success.
[[nodiscard]] std::optional<OsError> save_json(const fs::path& path, const Json& data);

// Writes a session record whole or not at all. Creates no folder; raises OsError
// on a failure, with the previous record still whole.
void write_session_json(const fs::path& path, const Json& data);

// What the name of a file that could not be read takes once it is set aside:
// "<name>.unreadable-<local date_time>".
inline constexpr std::string_view SET_ASIDE_MARK = ".unreadable-";

// Moves the regular file `path` (not a link: a link, a pipe or a device is
// none of the user's to keep) aside to "<name>.unreadable-<local date_time>",
// with _2, _3 ... when taken, `wall_seconds` (Unix time) naming it. Where it
// went; none when no regular file stands there. OsError when it cannot be
// moved.
std::optional<fs::path> set_file_aside(const fs::path& path, double wall_seconds);

// One user file that is loaded once and saved many times: it remembers how it was
// found, and when that was unreadable it moves the old file aside to
// "<name>.unreadable-<local date_time>" (with _2, _3 ... when taken), when asked
// or else before the first save. It also remembers the data the file last
// matched (as loaded, or as last saved), so a caller can tell whether a failed
// save lost a change. GUI thread.
class UserFile {
 public:
  UserFile() = default;
  UserFile(fs::path path, FileState found, std::string problem = {});

  const fs::path& path() const { return path_; }
  FileState found() const { return found_; }
  // Why the file was found unreadable; empty otherwise.
  const std::string& problem() const { return problem_; }
  // Where the unreadable file was kept, once that was done.
  const std::optional<fs::path>& kept_as() const { return kept_as_; }

  // Moves an unreadable regular file aside now (once; nothing for any other
  // file); `wall_seconds` (Unix time) names the copy. The failure, empty when
  // done or when there was nothing to move.
  [[nodiscard]] std::optional<OsError> set_aside(double wall_seconds);

  // Saves `data`, first setting an unreadable file aside. Returns the failure,
  // empty on success; when the unreadable file cannot be moved aside nothing is
  // written.
  [[nodiscard]] std::optional<OsError> save(const Json& data, double wall_seconds);

  // `data` is what the file stands for now (the loader's value).
  void mark_matched(const Json& data) { matched_ = data; }
  // Whether `data` differs from what the file was last loaded or saved as.
  bool differs(const Json& data) const { return !matched_ || *matched_ != data; }

 private:
  fs::path path_;
  FileState found_ = FileState::missing;
  std::string problem_;
  bool set_aside_ = false;
  std::optional<fs::path> kept_as_;
  std::optional<Json> matched_;
};

// The red log line of a failed save: "<what> could not be saved: <error> -- <file>".
std::string save_failed_line(std::string_view what, const OsError& failure, const fs::path& file);

}  // namespace pivotta

/*
 * Turns JSON text into values and back, and moves it between memory and disk. Loading runs through
 * a bounded read, then a parse that swaps non-finite words for zeros and restores them in the
 * parser's callback, then a check that the top level is an object. Saving builds the whole text
 * first and hands it to the atomic writer. UserFile ties the two together: the state found at load
 * decides whether the old file must be moved aside before a save may replace it.
 */
#include "app/core/json_file.h"

#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/time_text.h"
#include "daderuvid/json_writer.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

constexpr bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_structural(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
}

// The strict parser knows no NaN or infinities. Each such word is replaced by 0
// and remembered by the position of its value among all primitive values of the
// text; the parser reports primitive values in text order, so the callback puts
// the real value back at that position. Keys are strings followed by ":" and
// are not values.
struct NonFiniteWord {
  std::size_t index;
  double value;
};

// Copies the text token by token, counting values as it goes. For example [1, NaN, "a", -Infinity]
// becomes [1, 0, "a", 0], with words holding index 1 for NaN and index 3 for minus infinity. Empty
// when a string never ends.
std::optional<std::string> replace_non_finite_words(std::string_view text, std::vector<NonFiniteWord>& words) {
  std::string out;
  out.reserve(text.size());
  std::size_t values = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      // A backslash skips two characters, so an escaped quote does not end the string. The skip
      // can carry j past the end of the text, hence the >= test below.
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size()) return std::nullopt;  // unterminated string
      out.append(text.substr(i, j + 1 - i));
      i = j + 1;
      std::size_t k = i;
      while (k < text.size() && is_json_space(text[k])) ++k;
      // A string with a colon after it, spaces allowed between, is a key and must not advance the
      // count, or later indexes would no longer agree with the parser's.
      if (k >= text.size() || text[k] != ':') ++values;
    } else if (is_json_space(c) || is_structural(c)) {
      out += c;
      ++i;
    } else {
      std::size_t j = i;
      while (j < text.size() && !is_json_space(text[j]) && !is_structural(text[j]) && text[j] != '"') ++j;
      const std::string_view word = text.substr(i, j - i);
      constexpr double inf = std::numeric_limits<double>::infinity();
      if (word == "NaN") {
        words.push_back({values, std::numeric_limits<double>::quiet_NaN()});
        out += '0';
      } else if (word == "Infinity") {
        words.push_back({values, inf});
        out += '0';
      } else if (word == "-Infinity") {
        words.push_back({values, -inf});
        out += '0';
      } else {
        // Other words pass through unchanged, misspelt ones included, so the strict parser is the
        // one to accept or reject them.
        out.append(word);
      }
      ++values;
      i = j;
    }
  }
  return out;
}

}  // namespace

std::optional<Json> parse_json_text(std::string_view text) {
  if (text.starts_with(BOM)) text.remove_prefix(BOM.size());
  std::vector<NonFiniteWord> words;
  const std::optional<std::string> strict = replace_non_finite_words(text, words);
  if (!strict) return std::nullopt;
  std::size_t seen = 0;
  std::size_t next = 0;
  const Json::parser_callback_t put_back = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value) {
      // Both counts rise in text order, so comparing with the next remembered word is enough. The
      // assignment also turns the integer 0 into a real.
      if (next < words.size() && words[next].index == seen) parsed = words[next++].value;
      ++seen;
    }
    // Returning false would make the parser drop the value.
    return true;
  };
  Json value = Json::parse(*strict, put_back, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string json_file_text(const Json& data) {
  std::string text = daderuvid::json::dumps(data, {.indent = 2, .ensure_ascii = true, .allow_nan = false});
#if defined(_WIN32)
  std::string native;
  native.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // Newlines inside strings are already written as escapes, so the raw ones met here are just
    // the line ends of the layout.
    if (c == '\n') native += '\r';
    native += c;
  }
  text = std::move(native);
#endif
  return text;
}

namespace {

// The file's bytes, or why they were not read: a text for the user.
struct FileRead {
  std::string bytes;
  std::string problem;
};

FileRead read_bounded(const fs::path& path, std::uintmax_t limit) {
  FileRead read;
  std::error_code ec;
  // Follows links, so a link to a regular file passes the type test below.
  const fs::file_status status = fs::status(path, ec);
  if (ec) {
    read.problem = "it cannot be reached (" + std::string(os_error(ec, path).what()) + ")";
    return read;
  }
  if (status.type() != fs::file_type::regular) {
    read.problem = "it is not a regular file";
    return read;
  }
  // The shift turns bytes into whole megabytes: 16777216 >> 20 gives 16.
  const std::string too_large = "it holds more than " + std::to_string(limit >> 20) +
                                " MB, far more than such a file ever holds, and is not read";
  const std::uintmax_t size = fs::file_size(path, ec);
  // A failed size query is not an error by itself; the read then decides, and its length is
  // checked again afterwards.
  if (!ec && size > limit) {
    read.problem = too_large;
    return read;
  }
  try {
    read.bytes = read_file_bytes(path);
  } catch (const OsError& e) {
    read.problem = std::string("it cannot be read (") + e.what() + ")";
    return read;
  }
  // It grew while it was read.
  if (read.bytes.size() > limit) {
    read.bytes.clear();
    read.problem = too_large;
  }
  return read;
}

}  // namespace

std::string read_regular_file(const fs::path& path, std::uintmax_t limit) {
  FileRead read = read_bounded(path, limit);
  if (!read.problem.empty()) {
    throw OsError(daderuvid::pyfmt::repr(path_to_utf8(path)) + ": " + read.problem);
  }
  return std::move(read.bytes);
}

LoadedJson load_json_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Must come before read_bounded, which has no separate answer for a missing file: reported as
  // unreadable, it would make a later save try to set it aside.
  if (status.type() == fs::file_type::not_found) return {};
  LoadedJson loaded;
  // Holds for each early return below; the state becomes ok after all checks have passed.
  loaded.state = FileState::unreadable;
  const FileRead read = read_bounded(path, JSON_FILE_LIMIT);
  if (!read.problem.empty()) {
    loaded.problem = read.problem;
    return loaded;
  }
  std::optional<Json> value = parse_json_text(read.bytes);
  if (!value) {
    loaded.problem = "it is not valid JSON text";
    return loaded;
  }
  if (!value->is_object()) {
    loaded.problem = "its top level is not a JSON object";
    return loaded;
  }
  loaded.value = std::move(*value);
  loaded.state = FileState::ok;
  return loaded;
}

std::optional<OsError> save_json(const fs::path& path, const Json& data) {
  // A bare file name has no parent, and there is then no folder to create.
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return os_error(ec, path.parent_path());
  }
  std::string text;
  // The text is complete before the file is touched, and a failure to build it is returned as an
  // OsError like the failures of the write.
  try {
    text = json_file_text(data);
  } catch (const std::exception& e) {
    return OsError(std::string("cannot write ") + path_to_utf8(path) + ": " + e.what());
  }
  try {
    write_file_atomic(path, text);
  } catch (const OsError& e) {
    return e;
  }
  return std::nullopt;
}

void write_session_json(const fs::path& path, const Json& data) { write_file_atomic(path, json_file_text(data)); }

// matched_ starts empty, so differs() returns true until mark_matched() or a successful save.
UserFile::UserFile(fs::path path, FileState found, std::string problem)
    : path_(std::move(path)), found_(found), problem_(std::move(problem)) {}

std::optional<fs::path> set_file_aside(const fs::path& path, double wall_seconds) {
  std::error_code ec;
  // Only a file of the user's can be kept; a pipe or a device in its place is
  // simply replaced by the next save.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
  fs::path kept = path;
  // Appends to the name without a path separator, so the kept file stays in the same folder.
  kept += std::string(SET_ASIDE_MARK) + local_time_text(wall_seconds, STAMP_FORMAT);
  kept = unused_name(kept);
  fs::rename(path, kept, ec);
  if (ec) throw os_error(ec, path, kept);
  return kept;
}

std::optional<OsError> UserFile::set_aside(double wall_seconds) {
  // found_ keeps its value after the move, so set_aside_ is what stops a second save from moving
  // the newly written file aside. kept_as_ could not serve for this, as it stays empty when there
  // was no regular file to keep.
  if (found_ != FileState::unreadable || set_aside_) return std::nullopt;
  try {
    kept_as_ = set_file_aside(path_, wall_seconds);
  } catch (const OsError& failure) {
    // set_aside_ is still false here, so the next call tries the move again.
    return failure;
  }
  set_aside_ = true;
  return std::nullopt;
}

std::optional<OsError> UserFile::save(const Json& data, double wall_seconds) {
  if (std::optional<OsError> failure = set_aside(wall_seconds)) return failure;
  if (std::optional<OsError> failure = save_json(path_, data)) return failure;
  // Reached after both steps succeeded; after a failed save differs() still compares with the
  // earlier data, so the unsaved change stays visible.
  matched_ = data;
  return std::nullopt;
}

std::string save_failed_line(std::string_view what, const OsError& failure, const fs::path& file) {
  return std::string(what) + " could not be saved: " + failure.what() + " -- " + path_to_utf8(file);
}

}  // namespace pivotta

#include "app/core/json_file.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/time_text.h"
#include "daderuvid/json_writer.h"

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

std::optional<std::string> replace_non_finite_words(std::string_view text, std::vector<NonFiniteWord>& words) {
  std::string out;
  out.reserve(text.size());
  std::size_t values = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size()) return std::nullopt;  // unterminated string
      out.append(text.substr(i, j + 1 - i));
      i = j + 1;
      std::size_t k = i;
      while (k < text.size() && is_json_space(text[k])) ++k;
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
      if (next < words.size() && words[next].index == seen) parsed = words[next++].value;
      ++seen;
    }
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
    if (c == '\n') native += '\r';
    native += c;
  }
  text = std::move(native);
#endif
  return text;
}

LoadedJson load_json_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return {};
  LoadedJson loaded;
  loaded.state = FileState::unreadable;
  std::string bytes;
  try {
    bytes = read_file_bytes(path);
  } catch (const OsError&) {
    return loaded;
  }
  std::optional<Json> value = parse_json_text(bytes);
  if (!value || !value->is_object()) return loaded;
  loaded.value = std::move(*value);
  loaded.state = FileState::ok;
  return loaded;
}

std::optional<OsError> save_json(const fs::path& path, const Json& data) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return os_error(ec, path.parent_path());
  }
  std::string text;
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

UserFile::UserFile(fs::path path, FileState found) : path_(std::move(path)), found_(found) {}

std::optional<OsError> UserFile::save(const Json& data, double wall_seconds) {
  if (found_ == FileState::unreadable && !set_aside_) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(path_, ec))) {
      fs::path kept = path_;
      kept += ".unreadable-" + local_time_text(wall_seconds, STAMP_FORMAT);
      kept = unused_name(kept);
      fs::rename(path_, kept, ec);
      if (ec) return os_error(ec, path_, kept);
      kept_as_ = kept;
    }
    set_aside_ = true;
  }
  return save_json(path_, data);
}

}  // namespace pivotta

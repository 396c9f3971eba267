#include "app/exports/colmap_ids.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/text_files.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

namespace fs = std::filesystem;

using IdMap = std::unordered_map<std::string, std::int64_t>;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// Image name to COLMAP's image id, a later row of one name winning. None when the
// database cannot be opened or read. It is opened read-only by its absolute path
// and never as a URI, so a missing file is an error rather than a new empty
// database, and no character of a folder's name can change how it is opened.
std::optional<IdMap> read_ids(const fs::path& database) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(database, ec);
  if (ec) return std::nullopt;
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path_to_utf8(absolute).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, DbCloser> db(raw);
  if (opened != SQLITE_OK) return std::nullopt;
  sqlite3_stmt* st_raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT image_id, name FROM images", -1, &st_raw, nullptr) != SQLITE_OK) {
    return std::nullopt;
  }
  const std::unique_ptr<sqlite3_stmt, StatementFinalizer> st(st_raw);
  IdMap ids;
  for (;;) {
    const int step = sqlite3_step(st.get());
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) return std::nullopt;
    if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return std::nullopt;
    const std::int64_t id = sqlite3_column_int64(st.get(), 0);
    if (sqlite3_column_type(st.get(), 1) == SQLITE_NULL) continue;  // a row without a name matches no pose
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    const int size = sqlite3_column_bytes(st.get(), 1);
    ids[std::string(text == nullptr ? "" : text, static_cast<std::size_t>(size))] = id;
  }
  return ids;
}

bool valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const daderuvid::pyfmt::detail::Utf8Step step = daderuvid::pyfmt::detail::decode_utf8(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// At most nine fields split at runs of white space; the ninth is the rest of the
// line, blanks inside it kept, surrounding white space removed.
std::vector<std::string_view> nine_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (fields.size() < 9) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) break;
    if (fields.size() == 8) {
      std::size_t end = line.size();
      while (end > i && is_space(line[end - 1])) --end;
      fields.push_back(line.substr(i, end - i));
      break;
    }
    const std::size_t from = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    fields.push_back(line.substr(from, i - from));
  }
  return fields;
}

int fix_ids(const fs::path& folder) {
  const fs::path known = folder / COLMAP_KNOWN_FOLDER;
  const fs::path marker = known / COLMAP_MARKER_FILE;
  std::error_code ec;
  fs::remove(marker, ec);
  if (ec) return 1;
  const std::optional<IdMap> ids = read_ids(folder / COLMAP_DATABASE);
  if (!ids) return 1;
  const std::string source = read_file_bytes(known / COLMAP_POSES_FILE);
  if (!valid_utf8(source)) return 1;
  std::vector<std::string> out{"# IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME"};
  std::int64_t count = 0;
  for (const std::string_view line : split_lines(source)) {
    const std::vector<std::string_view> fields = nine_fields(line);
    if (fields.size() < 9 || fields[0].starts_with('#')) continue;
    const auto id = ids->find(std::string(fields[8]));
    if (id == ids->end()) continue;
    std::string image_line = std::to_string(id->second);
    for (const std::string_view field : fields) {
      image_line += ' ';
      image_line += field;
    }
    out.push_back(std::move(image_line));
    out.emplace_back();
    ++count;
  }
  if (count == 0) return 1;
  write_text_crlf(known / COLMAP_IMAGES_FILE, out, /*utf8=*/true);
  write_text_crlf(marker, {std::to_string(count) + " images matched"});
  return 0;
}

}  // namespace

int colmap_fix_ids(const std::string& folder) {
  try {
    return fix_ids(path_from_utf8(folder));
  } catch (...) {
    return 1;
  }
}

}  // namespace pivotta

/*
 * Finds which sessions still lack photos, and where each photo belongs, from nothing but the files
 * on disk. card_sessions lists the candidate folders, reads each shot log into a CsvTable and asks
 * card_done about each row. card_done chains card_dest, which picks the folder by where the
 * sidecar lies, and card_in_place, which takes the first file card_files_in_place finds there.
 * Nothing is cached between calls, so asking about one stem may walk the session's whole tree
 * again.
 */
#include "app/card/card_sessions.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "app/card/card_engine.h"
#include "app/card/card_groups.h"
#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/paths.h"
#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// A folder's modification time in seconds since the epoch; 0 when it cannot be read.
double folder_time(const fs::path& folder) {
  std::error_code ec;
  const fs::file_time_type t = fs::last_write_time(folder, ec);
  if (ec) return 0.0;
  // The file clock may count from another epoch, so the time goes through the system clock, which
  // counts from 1970.
  return std::chrono::duration<double>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
}

// The candidates: `root`, then the folders directly in it, in name order.
std::vector<fs::path> candidates(const fs::path& root) {
  std::vector<fs::path> out{root};
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  std::vector<fs::path> inside;
  fs::directory_iterator it(root, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind;
    // An entry whose type cannot be read counts as no folder, and the listing goes on.
    if (it->is_directory(kind)) inside.push_back(it->path());
  }
  // A directory listing comes in no set order; card_sessions relies on this one for folders of
  // equal time.
  std::sort(inside.begin(), inside.end());
  out.insert(out.end(), inside.begin(), inside.end());
  return out;
}

// The first entry named `name` anywhere below `folder` (the lowest path when
// there are several), links to folders not followed.
std::optional<fs::path> find_below(const fs::path& folder, const std::string& name) {
  std::optional<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return found;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The walk has no set order either, so it runs to the end and keeps the lowest path instead of
    // stopping at the first hit.
    if (path_to_utf8(it->path().filename()) == name && (!found || it->path() < *found)) found = it->path();
  }
  return found;
}

}  // namespace

// ---------------------------------------------------------------- the shot log as a table

bool is_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto step = daderuvid::pyfmt::detail::decode_utf8(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::optional<std::string> CsvTable::field(const CsvRow& row, std::string_view column) const {
  // Counts down so that the last of several equal names wins. A row too short for that column
  // gives none, even when an earlier column of the name has a value: header a,b,a with a two-field
  // row gives none for a.
  for (std::size_t i = header.size(); i-- > 0;) {
    if (header[i] != column) continue;
    if (i >= row.size()) return std::nullopt;
    return row[i];
  }
  return std::nullopt;
}

CsvTable read_csv_table(const fs::path& path) {
  const std::string bytes = read_log_or_throw(path);
  CsvTable table;
  SessionLog log = session_log(bytes);
  table.header = std::move(log.header);
  for (CsvRecord& row : log.rows) {
    // Rows and line numbers grow together: lines[i] belongs to rows[i].
    table.rows.push_back(std::move(row.fields));
    table.lines.push_back(row.line);
  }
  table.damaged = std::move(log.damaged);
  table.torn = log.torn;
  return table;
}

std::vector<LeftOutRow> CsvTable::left_out(const fs::path& path) const { return left_out_rows(path, damaged, torn); }

// A trailing separator leaves an empty file name, so the loop steps up past it. At a bare root it
// stops, and the result is empty.
std::string final_name(const fs::path& folder) {
  fs::path p = folder;
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return path_to_utf8(p.filename());
}

// ---------------------------------------------------------------- sessions

std::vector<CardSession> card_sessions(const fs::path& root) {
  std::vector<std::pair<double, CardSession>> found;
  for (const fs::path& folder : candidates(root)) {
    try {
      std::error_code ec;
      const fs::path log = folder / CARD_LOG;
      if (!fs::is_regular_file(log, ec)) continue;
      const CsvTable table = read_csv_table(log);
      CardSession session{folder, 0, static_cast<std::int64_t>(table.rows.size())};
      for (const CsvRow& row : table.rows) {
        if (!card_done(folder, table.field(row, "photo").value_or(""))) ++session.waiting;
      }
      found.emplace_back(folder_time(folder), std::move(session));
    } catch (...) {
      // An unreadable log, one that is not UTF-8, or a folder that cannot be
      // looked through: that candidate is left out.
    }
  }
  // Stable, so that equal times keep the order of candidates.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<CardSession> out;
  out.reserve(found.size());
  for (auto& [t, session] : found) out.push_back(std::move(session));
  return out;
}

// The suffix is the outer choice and the place the inner one: A7.xmp deep in a sub-folder wins
// over A7.zrpt.xmp in the session folder itself.
fs::path card_dest(const fs::path& session, std::string_view stem) {
  const fs::path backlit = session / CARD_BACKLIT;
  for (const char* suffix : {".xmp", ".zrpt.xmp"}) {
    const std::string name = std::string(stem) + suffix;
    const fs::path file = path_from_utf8(name);
    std::error_code ec;
    if (fs::exists(session / file, ec)) return session;
    if (fs::exists(backlit / file, ec)) return backlit;
    if (const std::optional<fs::path> below = find_below(session, name)) return below->parent_path();
  }
  return session;
}

std::vector<fs::path> card_files_in_place(const fs::path& dest, std::string_view stem) {
  std::vector<fs::path> present;
  for (const std::string_view ext : capture::IMAGE_EXTS) {
    for (const std::string& variant : {std::string(ext), capture::text::ascii_upper(ext)}) {
      const fs::path file = dest / path_from_utf8(std::string(stem) + variant);
      std::error_code ec;
      // The search through `present` keeps a path from being listed twice, as when an extension's
      // upper-case spelling equals the listed one.
      if (fs::exists(file, ec) && std::find(present.begin(), present.end(), file) == present.end()) {
        present.push_back(file);
      }
    }
  }
  sort_group_files(present);
  return present;
}

std::optional<std::string> card_in_place(const fs::path& dest, std::string_view stem) {
  const std::vector<fs::path> present = card_files_in_place(dest, stem);
  if (present.empty()) return std::nullopt;
  return path_to_utf8(present.front().filename());
}

bool card_done(const fs::path& session, std::string_view stem) {
  return card_in_place(card_dest(session, stem), stem).has_value();
}

}  // namespace pivotta

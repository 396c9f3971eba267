#include "app/core/session_files.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr bool is_safe(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

fs::path numbered(const fs::path& wanted, int n) {
  if (n == 1) return wanted;
  fs::path p = wanted;
  p += fmt::format("_{}", n);
  return p;
}

// Past this many taken names something else is wrong (a loop in a script, a
// file system that reports every name as taken).
constexpr int MAX_NUMBER = 100000;

// Where the last line feed of the file is, reading back from the end in blocks;
// -1 when there is none. Empty when the file cannot be read.
std::optional<std::int64_t> last_line_feed(std::ifstream& in, std::int64_t size) {
  constexpr std::int64_t BLOCK = 65536;
  std::vector<char> buffer(static_cast<std::size_t>(BLOCK));
  std::int64_t end = size;
  while (end > 0) {
    const std::int64_t start = end > BLOCK ? end - BLOCK : 0;
    in.seekg(start);
    in.read(buffer.data(), end - start);
    if (!in) return std::nullopt;
    for (std::int64_t i = end - start - 1; i >= 0; --i) {
      if (buffer[static_cast<std::size_t>(i)] == '\n') return start + i;
    }
    end = start;
  }
  return -1;
}

}  // namespace

std::string safe_name(std::string_view text, std::string_view fallback) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto step = daderuvid::pyfmt::detail::decode_utf8(text, pos);
    out += step.valid && is_safe(step.code) ? static_cast<char>(step.code) : '_';
    pos += step.length;
  }
  return out.empty() ? std::string(fallback) : out;
}

void trim_cut_row(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size == 0) return;
  std::optional<std::int64_t> feed;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(size - 1));
    char last = 0;
    if (!in.get(last) || last == '\n') return;
    feed = last_line_feed(in, static_cast<std::int64_t>(size));
  }
  if (!feed) return;
  fs::resize_file(path, static_cast<std::uintmax_t>(*feed + 1), ec);
}

bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  const fs::path p = path_from_utf8(name);
  if (p.has_root_name() || p.has_root_directory() || p.filename() != p) return false;
  return !path_to_utf8(p.stem()).empty() && !name.starts_with('.');
}

bool is_write_leftover(std::string_view name) {
  for (std::string_view suffix : {std::string_view(".tmp"), std::string_view(".part")}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  }
  return false;
}

void tidy_session_folder(const fs::path& folder, const std::function<bool(std::string_view name)>& stale) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = path_to_utf8(it->path().filename());
    if (is_write_leftover(name) || (stale && stale(name))) doomed.push_back(it->path());
  }
  for (const fs::path& file : doomed) fs::remove(file, ec);
}

fs::path unused_name(const fs::path& wanted) {
  for (int n = 1; n < MAX_NUMBER; ++n) {
    const fs::path candidate = numbered(wanted, n);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return numbered(wanted, MAX_NUMBER);
}

fs::path create_new_folder(const fs::path& parent, std::string_view name) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) throw os_error(ec, parent);
  const fs::path wanted = parent / path_from_utf8(name);
  for (int n = 1; n < MAX_NUMBER; ++n) {
    const fs::path candidate = numbered(wanted, n);
    // create_directory is false, without an error, when the name is taken: the
    // check and the creation are one step, so two runs cannot both win a name.
    // A file (not a folder) by that name is taken too.
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec && ec != std::errc::file_exists) throw os_error(ec, candidate);
  }
  throw os_error(std::make_error_code(std::errc::file_exists), wanted);
}

}  // namespace pivotta

#include "app/core/session_files.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/core/write_seam.h"
#include "daderuvid/pyfmt.h"
#include "platform/file_io.h"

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
  if (!ec) passed_write(path);
}

void cut_file(const fs::path& path, std::uintmax_t size) {
  std::error_code ec;
  fs::resize_file(path, size, ec);
  if (ec) throw os_error(ec, path);
  passed_write(path);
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

std::string refused_name_line(const fs::path& file, std::size_t line, std::string_view name) {
  return path_to_utf8(file) + " line " + std::to_string(line) + ": the photo name " + daderuvid::pyfmt::repr(name) +
         " is not a plain file name; the row is left out.";
}

void tidy_session_folder(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    if (is_write_leftover(path_to_utf8(it->path().filename()))) doomed.push_back(it->path());
  }
  for (const fs::path& file : doomed) fs::remove(file, ec);
}

LogText read_log_text(const fs::path& path) {
  LogText log;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return log;
  log.state = LogText::State::unreadable;
  if (ec || status.type() != fs::file_type::regular) return log;
  if (platform::read_file(path, log.text)) {
    log.text.clear();
    return log;
  }
  for (std::size_t pos = 0; pos < log.text.size();) {
    const auto step = daderuvid::pyfmt::detail::decode_utf8(log.text, pos);
    if (!step.valid) {
      log.text.clear();
      return log;
    }
    pos += step.length;
  }
  if (log.text.starts_with("\xEF\xBB\xBF")) log.text.erase(0, 3);
  log.state = LogText::State::ok;
  return log;
}

std::string log_problem(std::string_view name, LogText::State state) {
  switch (state) {
    case LogText::State::ok:
      return {};
    case LogText::State::missing:
      return "the log " + std::string(name) + " is missing";
    case LogText::State::unreadable:
      break;
  }
  return "the log " + std::string(name) + " cannot be read";
}

std::string number_runs(const std::vector<std::int64_t>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(numbers[i]);
    if (j > i) {
      out += '-';
      out += std::to_string(numbers[j]);
    }
    i = j + 1;
  }
  return out;
}

std::string not_offered_line(const fs::path& folder, std::string_view reason) {
  fs::path p = folder;
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return path_to_utf8(p.filename()) + " is not offered for RESUME: " + std::string(reason) + ".";
}

std::string not_resumed_text(std::string_view reason) {
  return "Not carried on: " + std::string(reason) + "; nothing in the session folder was changed.";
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

/*
 * Turns the bytes of a session's CSV logs into usable rows plus a report of what was left out, and
 * handles the names, folders and photos around them. A log passes through read_log_text, which
 * sorts it into ok, missing or unreadable, then session_log, which splits it at the last line
 * feed; left_out_rows and damaged_log_reason then word what was set aside. The trimming code uses
 * the same whole_lines and tail_is_damage tests as the reading code, so both agree on where a log
 * ends. Offsets from session_log count from the text it was given, so after a byte-order mark was
 * dropped the place in the file is keep plus dropped.
 */
#include "app/core/session_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/paths.h"
#include "app/core/write_seam.h"
#include "capture/capture_engines.h"
#include "daderuvid/pyfmt.h"
#include "platform/file_io.h"

namespace pivotta {

namespace {

constexpr bool is_safe(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The suffix goes after the whole name, extension included: "a.jpg" with n = 2 gives "a.jpg_2".
// The += appends to the last component, where / would make a child path.
fs::path numbered(const fs::path& wanted, int n) {
  if (n == 1) return wanted;
  fs::path p = wanted;
  p += fmt::format("_{}", n);
  return p;
}

// Past this many taken names something else is wrong (a loop in a script, a
// file system that reports every name as taken).
constexpr int MAX_NUMBER = 100000;

// The lines of `text` as the CSV reader counts them: CR LF, LF and a lone CR
// each end one.
std::size_t line_ends(std::string_view text) {
  // For example, "a\r\nb\rc\n" counts 3. Text after the last line end is not counted, which is why
  // session_log adds 1 to get the line number of a tail.
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++n;
    } else if (text[i] == '\r') {
      ++n;
      // Steps over the line feed of a CR LF pair, which would otherwise count as a second line.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return n;
}

}  // namespace

// Works on decoded code points, not bytes, so "Tür 1" becomes "T_r_1" with one underscore for the
// two-byte letter.
std::string safe_name(std::string_view text, std::string_view fallback) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto step = daderuvid::pyfmt::detail::decode_utf8(text, pos);
    // Narrowing to char loses nothing, because is_safe accepts only ASCII values.
    out += step.valid && is_safe(step.code) ? static_cast<char>(step.code) : '_';
    pos += step.length;
  }
  return out.empty() ? std::string(fallback) : out;
}

// For "a\r\nb" the last line feed is at offset 2, so the result is 3 and the tail is "b".
std::size_t whole_lines(std::string_view text) {
  const std::size_t feed = text.rfind('\n');
  return feed == std::string_view::npos ? 0 : feed + 1;
}

namespace {

// The first record that a line end inside the tail after `keep` ends before
// the text's last byte: the CSV reader's own line ends, so a carriage return
// inside quotes ends none.
std::optional<CsvRecord> record_ended_in_tail(std::string_view text, std::size_t keep) {
  // `keep` must be whole_lines(text): the tail then holds no line feed, and a carriage return is
  // the only line end it can contain.
  const std::string_view tail = text.substr(keep);
  // A cheap test that spares parsing the log in the usual case. The size check comes first, since
  // size() - 1 would wrap around for an empty tail.
  if (tail.size() < 2 || tail.substr(0, tail.size() - 1).find('\r') == std::string_view::npos) return std::nullopt;
  // The whole text is parsed, not just the tail, because a quotation mark opened in an earlier
  // line may still be open where the tail begins.
  for (CsvRecord& record : parse_csv_records(text)) {
    // In "a,b\r\n1,2\r3,4" keep is 5 and the size 12; the record "1,2" ends between the two, so
    // the tail is damage. A torn row runs to the text's end and does not match.
    if (record.end > keep && record.end < text.size()) return std::move(record);
  }
  return std::nullopt;
}

}  // namespace

bool tail_is_damage(std::string_view text) { return record_ended_in_tail(text, whole_lines(text)).has_value(); }

SessionLog session_log(std::string_view text) {
  SessionLog log;
  log.keep = whole_lines(text);
  std::optional<std::size_t> damaged_tail;
  if (log.keep < text.size()) {
    const std::size_t tail_line = line_ends(text.substr(0, log.keep)) + 1;
    if (record_ended_in_tail(text, log.keep)) {
      damaged_tail = tail_line;
      // Keeping everything means a resume that cuts at keep removes nothing from a damaged tail.
      log.keep = text.size();
    } else {
      log.torn = tail_line;
    }
  }
  // Uses whole_lines again rather than log.keep, which by now may cover the damaged tail; its
  // lines would then be read as rows.
  std::vector<CsvRecord> records = parse_csv_records(text.substr(0, whole_lines(text)));
  // Without a whole line there is no header. The text "a,b" alone gives torn = 1, keep = 0 and no
  // rows.
  if (records.empty()) {
    if (damaged_tail) log.damaged.push_back({*damaged_tail, std::string(LONE_CR_LINES)});
    return log;
  }
  log.header = std::move(records.front().fields);
  for (std::size_t r = 1; r < records.size(); ++r) {
    CsvRecord& record = records[r];
    // Tested before the width, since an unclosed quotation mark can swallow the lines after it and
    // the field count would then say nothing useful.
    if (!record.closed) {
      log.damaged.push_back({record.line, "a quotation mark is never closed"});
    } else if (record.fields.empty()) {
      continue;  // a blank line
    } else if (record.fields.size() != log.header.size()) {
      log.damaged.push_back({record.line, fmt::format("{} field(s) where the header has {}", record.fields.size(),
                                                      log.header.size())});
    } else {
      log.rows.push_back(std::move(record));
    }
  }
  // Added last because the tail lies after every whole line, which keeps `damaged` in line order.
  if (damaged_tail) log.damaged.push_back({*damaged_tail, std::string(LONE_CR_LINES)});
  return log;
}

std::string cut_short_line(const fs::path& log, std::size_t line) {
  return path_to_utf8(log) + " line " + std::to_string(line) + " is cut short: left out.";
}

std::string refused_row_line(const fs::path& file, std::size_t line, std::string_view what) {
  return path_to_utf8(file) + " line " + std::to_string(line) + ": " + std::string(what) + "; the row is left out.";
}

std::vector<LeftOutRow> left_out_rows(const fs::path& log, std::vector<DamagedRow> damaged,
                                      const std::optional<std::size_t>& torn) {
  // Readers append their own rows after those of session_log, so the list may arrive out of order.
  // The stable sort keeps two faults of one line in the order they were added.
  std::stable_sort(damaged.begin(), damaged.end(),
                   [](const DamagedRow& a, const DamagedRow& b) { return a.line < b.line; });
  std::vector<LeftOutRow> out;
  for (const DamagedRow& d : damaged) out.push_back({d.line, refused_row_line(log, d.line, d.what)});
  // Needs no sorting: a torn line is the last one of its log.
  if (torn) out.push_back({*torn, cut_short_line(log, *torn)});
  return out;
}

std::vector<std::string> left_out_lines(const fs::path& log, std::vector<DamagedRow> damaged,
                                        const std::optional<std::size_t>& torn) {
  std::vector<std::string> out;
  for (LeftOutRow& row : left_out_rows(log, std::move(damaged), torn)) out.push_back(std::move(row.text));
  return out;
}

std::string field_fault(std::string_view column, std::string_view value, std::string_view kind) {
  return "its " + std::string(column) + " " + daderuvid::pyfmt::repr(value) + " is not " + std::string(kind);
}

std::string damaged_log_reason(std::string_view name, const std::vector<DamagedRow>& damaged) {
  if (damaged.empty()) return {};
  // Searches for the lowest line instead of taking the front, as this list may not be sorted. The
  // rest is a count of entries: three rows give "and at 2 more line(s)".
  const auto first = std::min_element(damaged.begin(), damaged.end(),
                                      [](const DamagedRow& a, const DamagedRow& b) { return a.line < b.line; });
  std::string reason = "the log " + std::string(name) + " is damaged at line " + std::to_string(first->line) + " (" +
                       first->what + ")";
  if (damaged.size() > 1) reason += " and at " + std::to_string(damaged.size() - 1) + " more line(s)";
  return reason;
}

void trim_cut_row(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  std::string text;
  if (platform::read_file(path, text)) return;
  const std::size_t keep = whole_lines(text);
  // The first test also covers an empty file, where both sides are 0.
  if (keep == text.size() || tail_is_damage(text)) return;
  // The text here is the file's raw bytes, any byte-order mark included, so keep is a file offset
  // as it stands.
  fs::resize_file(path, keep, ec);
  if (!ec) passed_write(path);
}

// `size` must not exceed the file's length, since resize_file would lengthen a shorter file. It is
// an offset in the file, so one taken from read_log_text's text needs `dropped` added.
void cut_file(const fs::path& path, std::uintmax_t size) {
  std::error_code ec;
  fs::resize_file(path, size, ec);
  if (ec) throw os_error(ec, path);
  passed_write(path);
}

bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the search set; a view made from the literal alone
  // would stop before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  const fs::path p = path_from_utf8(name);
  // Catches what the character search lets through, such as "C:x" on Windows, which has a root
  // name but no separator.
  if (p.has_root_name() || p.has_root_directory() || p.filename() != p) return false;
  // The standard stem of ".jpg" is ".jpg" itself, not empty, so the leading dot test is what
  // refuses it. It refuses ".a.jpg" as well.
  return !path_to_utf8(p.stem()).empty() && !name.starts_with('.');
}

// `name` must have passed plain_file_name: joining an absolute path with / would replace the
// folder instead of extending it.
fs::path session_photo_path(const fs::path& session, const Json& record, std::string_view name) {
  const fs::path photo = path_from_utf8(name);
  const fs::path own = session / photo;
  const auto it = record.find("photo_folder");  // end() for a record that is no object
  // The order matters: the iterator must not be read at end(), and get_ref throws when the value
  // is not a string.
  if (it == record.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return own;
  std::error_code ec;
  // A failed check counts as not there, so the record's folder is used then too.
  if (fs::exists(own, ec)) return own;
  return path_from_utf8(it->get_ref<const std::string&>()) / photo;
}

namespace {

constexpr std::string_view LEFTOVER_ENDINGS[] = {".tmp", ".part"};

// The ending of an interrupted write's leftover; empty for any other name.
std::string_view leftover_ending(std::string_view name) {
  // The name must be longer than the ending, so a file called just ".tmp" does not match. The
  // returned view points at the constant, not into `name`, and stays valid after the name is gone.
  for (const std::string_view ending : LEFTOVER_ENDINGS) {
    if (name.size() > ending.size() && name.ends_with(ending)) return ending;
  }
  return {};
}

}  // namespace

bool is_write_leftover(std::string_view name) { return !leftover_ending(name).empty(); }

std::string photo_name_fault(std::string_view name) {
  return "the photo name " + daderuvid::pyfmt::repr(name) + " is not a plain file name";
}

std::string refused_name_line(const fs::path& file, std::size_t line, std::string_view name) {
  return refused_row_line(file, line, photo_name_fault(name));
}

void tidy_session_folder(const fs::path& folder, const LeftoverTest& ours) {
  std::error_code ec;
  // Paths are gathered first and removed after the walk, so the folder does not change under the
  // iterator.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so an entry whose type cannot be read is skipped without ending the
    // loop, which stops on `ec`.
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = path_to_utf8(it->path().filename());
    const std::string_view ending = leftover_ending(name);
    // "session.json.tmp" has 16 characters; less the 4 of the ending, `ours` is asked about
    // "session.json".
    if (!ending.empty() && ours(std::string_view(name).substr(0, name.size() - ending.size()), ending)) {
      doomed.push_back(it->path());
    }
  }
  for (const fs::path& file : doomed) fs::remove(file, ec);
}

std::optional<std::size_t> log_utf8_fault(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto step = daderuvid::pyfmt::detail::decode_utf8(text, pos);
    if (step.valid) {
      pos += step.length;
      continue;
    }
    // The text ends inside a character its bytes so far began well: a lead
    // byte, then only the bytes it allows, cut by the end. No line feed can
    // be among them, so this is the log's torn last line.
    const auto lead = static_cast<unsigned char>(text[pos]);
    // Bytes 0xC2 to 0xF4 are the ones that can begin a multi-byte character. A text ending in
    // 0xC3, the first half of "é", is merely cut, while a final 0xFF is a fault.
    const bool cut_by_the_end = lead >= 0xC2 && lead <= 0xF4 && pos + step.length == text.size();
    return cut_by_the_end ? std::nullopt : std::optional<std::size_t>(pos);
  }
  return std::nullopt;
}

LogText read_log_text(const fs::path& path) {
  LogText log;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Checked before `ec`, because a missing file may set an error code too and would then be
  // reported as unreadable.
  if (status.type() == fs::file_type::not_found) return log;
  // Set ahead of the checks so that each early return below reports unreadable; only the end of
  // the function changes it to ok.
  log.state = LogText::State::unreadable;
  if (ec) {
    log.problem = os_error(ec, path).what();
    log.reason = os_reason(ec);
    return log;
  }
  // A pipe is never opened: the read would wait for a writer that never comes.
  if (status.type() != fs::file_type::regular) {
    log.reason = "it is not a regular file";
    log.problem = daderuvid::pyfmt::repr(path_to_utf8(path)) + ": " + log.reason;
    return log;
  }
  if (const std::error_code read = platform::read_file(path, log.text)) {
    // Drops whatever a failed read may have left in the text.
    log.text.clear();
    log.problem = os_error(read, path).what();
    log.reason = os_reason(read);
    return log;
  }
  // Runs before the byte-order mark is removed, so for text kept as not UTF-8 the fault's offset
  // is also its offset in the file. The mark is itself valid UTF-8 and passes.
  if (log_utf8_fault(log.text)) {
    log.utf8 = false;
    log.problem = path_to_utf8(path) + " is not UTF-8 text";
    log.reason = "it is not UTF-8 text";
    return log;
  }
  if (log.text.starts_with("\xEF\xBB\xBF")) {
    log.text.erase(0, 3);
    log.dropped = 3;
  }
  log.state = LogText::State::ok;
  return log;
}

std::string read_log_or_throw(const fs::path& path) {
  LogText log = read_log_text(path);
  switch (log.state) {
    case LogText::State::ok:
      return std::move(log.text);
    case LogText::State::missing:
      // The missing state carries no problem text, so the error is built here.
      throw os_error(std::make_error_code(std::errc::no_such_file_or_directory), path);
    case LogText::State::unreadable:
      break;
  }
  // Both kinds of failure share the unreadable state; the utf8 flag alone tells bad text from a
  // failed read.
  if (!log.utf8) throw ValueError(log.problem);
  throw OsError(log.problem);
}

std::string log_problem(std::string_view name, LogText::State state, std::string_view reason) {
  switch (state) {
    case LogText::State::ok:
      return {};
    case LogText::State::missing:
      return "the log " + std::string(name) + " is missing";
    case LogText::State::unreadable:
      break;
  }
  return "the log " + std::string(name) + " cannot be read (" + std::string(reason) + ")";
}

namespace {

std::string without_last_extension(const fs::path& path) {
  const std::string name = path_to_utf8(path.filename());
  // The letter case of the name stays, and photo_twins cuts both names it compares through this
  // function.
  return name.substr(0, name.size() - capture::extension_of(path).size());
}

}  // namespace

std::vector<fs::path> photo_twins(const fs::path& photo) {
  const std::string shot = without_last_extension(photo);
  // A bare file name has an empty parent path, which cannot be listed, so the current folder
  // stands in.
  const fs::path folder = photo.has_parent_path() ? photo.parent_path() : fs::path(".");
  std::vector<fs::path> twins;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& file = it->path();
    std::error_code kind;
    if (file.filename() == photo.filename() || !it->is_regular_file(kind)) continue;
    if (without_last_extension(file) != shot) continue;
    if (capture::is_one_of(capture::IMAGE_EXTS, capture::lower_extension_of(file))) twins.push_back(file);
  }
  // Also reached when the folder could not be opened, as the iterator then equals `end` and the
  // loop is skipped. Throwing beats returning a partial list, with which sync_photo would leave a
  // twin unflushed.
  if (ec) throw os_error(ec, folder);
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(twins.begin(), twins.end());
  return twins;
}

void sync_photo(const fs::path& photo) {
  if (path_to_utf8(photo.filename()).ends_with(CARD_SUFFIX)) return;
  std::vector<fs::path> files{photo};
  const std::vector<fs::path> twins = photo_twins(photo);
  files.insert(files.end(), twins.begin(), twins.end());
  sync_written_files(files);
}

// The input is taken in the order given, so it should be ascending. Repeats do not join: {5, 5}
// gives "5, 5".
std::string number_runs(const std::vector<std::int64_t>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    // j moves to the last number of the run starting at i. For {5, 6, 7, 9} it goes from 0 to 2,
    // giving "5-7", and the next run starts at index 3.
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
  // A path with a trailing separator, such as "s/run/", has an empty file name, so the loop steps
  // up to "s/run". The relative path test ends it at a root, whose parent is itself.
  fs::path p = folder;
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return path_to_utf8(p.filename()) + " is not offered for RESUME: " + std::string(reason) + ".";
}

std::string unreadable_record_reason(std::string_view name, std::string_view problem) {
  return "its " + std::string(name) + " cannot be read (" + std::string(problem) + ")";
}

std::string not_resumed_text(std::string_view reason) {
  return "Not carried on: " + std::string(reason) + "; nothing in the session folder was changed";
}

fs::path unused_name(const fs::path& wanted) {
  for (int n = 1; n < MAX_NUMBER; ++n) {
    const fs::path candidate = numbered(wanted, n);
    std::error_code ec;
    // Looks at the link itself, so a symbolic link whose target is gone still counts as taken.
    // Nothing is reserved here; create_new_folder is what claims a name.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  return numbered(wanted, MAX_NUMBER);
}

fs::path create_new_folder(const fs::path& parent, std::string_view name) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  // Only the error code is tested, since create_directories also returns false when the parent
  // already exists.
  if (ec) throw os_error(ec, parent);
  const fs::path wanted = parent / path_from_utf8(name);
  for (int n = 1; n < MAX_NUMBER; ++n) {
    const fs::path candidate = numbered(wanted, n);
    // create_directory is false, without an error, when the name is taken: the
    // check and the creation are one step, so two runs cannot both win a name.
    // A file (not a folder) by that name is taken too.
    if (fs::create_directory(candidate, ec)) return candidate;
    // A taken name moves on to the next number. Other errors, such as a denied permission, would
    // likely repeat for each number, so they end the search at once.
    if (ec && ec != std::errc::file_exists) throw os_error(ec, candidate);
  }
  // Reached once the bare name and "_2" to "_99999" are all taken.
  throw os_error(std::make_error_code(std::errc::file_exists), wanted);
}

}  // namespace pivotta

#include "app/exports/session_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/tilt_ref.h"
#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr std::string_view SESSION_FILE = "session.json";
constexpr std::string_view LOG_FILE = "capture_log.csv";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_lower(std::string_view text, std::string_view word) {
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) { return ascii_lower(a) == b; });
}

// Digits, an optional fraction and an optional exponent, as Python's float()
// reads them (at least one digit before or after the point).
bool decimal_shape(std::string_view s) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// A decimal text of the right shape that from_chars finds out of range: its
// size tells infinity from zero (the exponent of the first significant digit).
double out_of_range_value(std::string_view s) {
  long long exponent = 0;
  const std::size_t e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view x = s.substr(e + 1);
    const bool negative = !x.empty() && x.front() == '-';
    if (!x.empty() && (x.front() == '+' || x.front() == '-')) x.remove_prefix(1);
    for (const char c : x) {
      exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  const std::string_view mantissa = s.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0.0;
  const long long lead = first < point ? static_cast<long long>(point - first) - 1
                                       : -static_cast<long long>(first - point);
  return exponent + lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Python's "'utf-8' codec can't decode ..." for the first bad sequence, or none
// when the bytes are valid UTF-8.
std::optional<std::string> utf8_fault(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) {
      ++pos;
      continue;
    }
    const daderuvid::pyfmt::detail::Utf8Step step = daderuvid::pyfmt::detail::decode_utf8(bytes, pos);
    if (step.valid) {
      pos += step.length;
      continue;
    }
    const bool starts = byte >= 0xC2 && byte <= 0xF4;
    const char* reason = !starts ? "invalid start byte"
                         : pos + step.length >= bytes.size() ? "unexpected end of data"
                                                             : "invalid continuation byte";
    return fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}: {}", byte, pos, reason);
  }
  return std::nullopt;
}

// The number of a ring, stop or shot cell: 1 when it is empty, 0, unreadable or
// has no whole number (not-a-number, infinity, beyond the integer range).
std::int64_t count_of(const std::optional<std::string>& cell) {
  const std::optional<double> v = num(cell);
  if (!v || *v == 0.0 || !std::isfinite(*v)) return 1;
  const double t = std::trunc(*v);
  if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18) return 1;
  return static_cast<std::int64_t>(t);
}

// A text of the record, or none when it is absent or of another kind.
std::optional<std::string> text_at(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Two folders are one when their texts agree once normalised, or they are the
// same folder on disk.
bool same_folder(const fs::path& a, const fs::path& b) {
  const auto norm = [](const fs::path& p) {
    std::string s = path_to_utf8(p.lexically_normal());
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
  };
  if (norm(a) == norm(b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The folder's last component, trailing separators aside.
std::string folder_name(const fs::path& folder) {
  std::string s = path_to_utf8(folder);
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  const fs::path name = path_from_utf8(s).filename();
  const std::string text = path_to_utf8(name);
  return text == "." || text == ".." ? std::string() : text;
}

// One data row of the log, with its line.
struct LogRow {
  PhotoRecord record;
  std::size_t line = 0;
};

// The columns whose cells the exports read as numbers: a cell that is there
// but reads as none is damage, and a pose from it would be wrong.
constexpr std::string_view NUMBER_COLUMNS[] = {"ring",     "stop",     "shot",    "turn_target_deg",
                                               "turn_deg", "tilt_deg", "slide_cm"};

// The log's records as cells by column name; `log` keeps the rows left out:
// those that do not read (another width than the header, or a number column
// that holds no number) and a torn last line.
std::vector<LogRow> read_log(const fs::path& path, SessionLog& log) {
  // Read as every session log is: a byte-order mark dropped (a spreadsheet's
  // "CSV UTF-8"), a regular file only.
  const LogText text = read_log_text(path);
  if (text.state == LogText::State::missing) {
    throw os_error(std::make_error_code(std::errc::no_such_file_or_directory), path);
  }
  if (text.state != LogText::State::ok) {
    if (!text.utf8) throw ValueError(utf8_fault(text.text).value_or(text.problem));
    throw OsError(text.problem);
  }
  log = session_log(text.text);
  std::vector<LogRow> out;
  const CsvRow& header = log.header;
  for (const CsvRecord& logged_row : log.rows) {
    const CsvRow& row = logged_row.fields;
    LogRow logged;
    logged.line = logged_row.line;
    PhotoRecord& record = logged.record;
    for (std::size_t c = 0; c < header.size() && c < row.size(); ++c) {
      // A column named twice keeps its first place and its last cell.
      auto it = std::find_if(record.cells.begin(), record.cells.end(),
                             [&](const auto& cell) { return cell.first == header[c]; });
      if (it == record.cells.end()) {
        record.cells.emplace_back(header[c], row[c]);
      } else {
        it->second = row[c];
      }
    }
    const auto bad = std::find_if(std::begin(NUMBER_COLUMNS), std::end(NUMBER_COLUMNS), [&](std::string_view c) {
      const std::optional<std::string> cell = record.cell(c);
      return cell && !capture::text::strip(*cell).empty() && !parse_float(*cell);
    });
    if (bad != std::end(NUMBER_COLUMNS)) {
      log.damaged.push_back({logged.line, field_fault(*bad, *record.cell(*bad), "a number")});
      continue;
    }
    out.push_back(std::move(logged));
  }
  log.rows.clear();
  return out;
}

// Keeps the last record of each photo name in `list`, at that record's place.
void keep_last(std::vector<PhotoRecord>& list) {
  std::set<std::string> seen;
  std::vector<PhotoRecord> kept;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (seen.insert(capture::text::strip(it->text("photo"))).second) kept.push_back(std::move(*it));
  }
  list.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
}

}  // namespace

std::string ExportError::kind_name() const { return "ExportError"; }

std::optional<std::string> PhotoRecord::cell(std::string_view column) const {
  for (const auto& [name, value] : cells) {
    if (name == column) return value;
  }
  return std::nullopt;
}

std::string PhotoRecord::text(std::string_view column) const { return cell(column).value_or(std::string()); }

std::optional<double> parse_float(std::string_view text) {
  const std::string stripped = capture::text::strip(text);
  std::string_view s = stripped;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double value = 0.0;
  if (equals_lower(s, "inf") || equals_lower(s, "infinity")) {
    value = std::numeric_limits<double>::infinity();
  } else if (equals_lower(s, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    if (!decimal_shape(s)) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      value = out_of_range_value(s);
    } else if (ec != std::errc() || end != s.data() + s.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

double to_float(std::string_view text) {
  const std::optional<double> v = parse_float(text);
  if (!v) throw ValueError("could not convert string to float: " + daderuvid::pyfmt::repr(text));
  return *v;
}

std::optional<double> num(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return parse_float(*text);
}

std::optional<double> num(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return num(std::optional<std::string>(value.get<std::string>()));
  return std::nullopt;
}

std::string stem(const fs::path& path) {
  const std::string name = path_to_utf8(path.filename());
  return name.substr(0, name.size() - capture::extension_of(path).size());
}

std::string stem(std::string_view name) { return stem(path_from_utf8(name)); }

Session::Session(fs::path folder_in) : folder(std::move(folder_in)) {
  const fs::path record_file = folder / SESSION_FILE;
  const fs::path log_file = folder / LOG_FILE;
  if (!is_file(record_file) || !is_file(log_file)) throw ExportError(std::string(NOT_A_SESSION));

  meta = load_json_file(record_file).value;
  if (const auto it = meta.find("plan"); it != meta.end() && it->is_object()) plan = *it;
  const std::optional<std::string> given = text_at(plan, "session");
  name = given && !given->empty() ? *given : folder_name(folder);
  double dir = 1.0;
  if (const auto it = plan.find("direction"); it != plan.end()) {
    if (it->is_number()) dir = it->get<double>();
    if (it->is_string()) dir = to_float(it->get<std::string>());
  }
  direction = dir < 0 ? -1.0 : 1.0;
  if (const auto it = meta.find("tilt_start_deg"); it != meta.end()) tilt0 = num(*it);
  if (const auto it = plan.find("tilt_ref"); it != plan.end() && it->is_object() && tilt_ref_ok(*it)) {
    tilt_ref = *it;
  }
  if (const auto it = meta.find("slide_start_cm"); it != meta.end()) slide0 = num(*it);

  SessionLog left_out;
  std::vector<LogRow> rows = read_log(log_file, left_out);

  std::vector<fs::path> search{folder};
  for (const std::optional<std::string>& extra : {text_at(meta, "photo_folder"), text_at(plan, "watch_folder")}) {
    if (!extra || extra->empty()) continue;
    const fs::path candidate = path_from_utf8(*extra);
    if (!is_folder(candidate)) continue;
    if (std::any_of(search.begin(), search.end(), [&](const fs::path& p) { return same_folder(p, candidate); })) {
      continue;
    }
    search.push_back(candidate);
  }
  const std::optional<std::string> mask_name = text_at(meta, "mask_folder");
  const fs::path mask_folder =
      folder / path_from_utf8(mask_name && !mask_name->empty() ? *mask_name : std::string(MASK_FOLDER));

  for (LogRow& logged : rows) {
    PhotoRecord& row = logged.record;
    const std::string photo = capture::text::strip(row.text("photo"));
    if (photo.empty()) continue;
    if (!plain_file_name(photo)) {
      left_out.damaged.push_back({logged.line, photo_name_fault(photo)});
      continue;
    }
    row.turn = num(row.cell("turn_deg"));
    row.tilt = num(row.cell("tilt_deg"));
    row.slide = num(row.cell("slide_cm"));
    row.ring_i = count_of(row.cell("ring"));
    row.stop_i = count_of(row.cell("stop"));
    row.shot_i = count_of(row.cell("shot"));
    const fs::path name_path = path_from_utf8(photo);
    if (row.text("pass") == "mask") {
      if (present(mask_folder / name_path)) row.path = mask_folder / name_path;
      backlit.push_back(std::move(row));
      continue;
    }
    for (const fs::path& place : search) {
      if (present(place / name_path)) {
        row.path = place / name_path;
        break;
      }
    }
    photos.push_back(std::move(row));
  }
  refused = left_out_lines(log_file, std::move(left_out.damaged), left_out.torn);
  keep_last(photos);
  keep_last(backlit);
  // A log whose rows were left out names them, by file and line: the photos
  // may be among them.
  if (photos.empty()) {
    std::string text(NO_PHOTOS);
    for (const std::string& line : refused) text += " " + line;
    throw ExportError(text);
  }
  std::set<std::int64_t> seen;
  for (const PhotoRecord& p : photos) seen.insert(p.ring_i);
  rings.assign(seen.begin(), seen.end());
}

std::shared_ptr<const Session> Session::load(const fs::path& folder) { return std::make_shared<const Session>(folder); }

std::int64_t Session::missing() const {
  return std::count_if(photos.begin(), photos.end(), [](const PhotoRecord& p) { return !p.path; });
}

std::string Session::summary() const {
  std::string text = fmt::format("{}: {} photo(s) in {} ring(s)", name, photos.size(), rings.size());
  if (!backlit.empty()) text += fmt::format(", {} backlit", backlit.size());
  text += ".";
  std::size_t cards = 0;
  for (const auto* list : {&photos, &backlit}) {
    for (const PhotoRecord& p : *list) {
      if (p.text("photo").ends_with(CARD_SUFFIX)) ++cards;
    }
  }
  if (cards > 0) {
    text += fmt::format("  {} photo(s) are still on the camera's card: File > Import Card Photos puts them here.",
                        cards);
  } else if (missing() > 0) {
    text += fmt::format("  {} photo file(s) not found.", missing());
  }
  if (!refused.empty()) text += fmt::format("  {} row(s) of {} left out, each named in the log.", refused.size(), LOG_FILE);
  return text;
}

}  // namespace pivotta

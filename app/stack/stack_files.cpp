/*
 * Writes the session record and log of a focus stack and judges from a stopped stack's folder
 * whether it can carry on. A new stack starts its log with the header alone, while a resumed one
 * opens the existing log, which is trimmed before anything is appended. The check reads that same
 * log, requires its frames to run from 1 without gap or repeat, and then compares the result with
 * the photo files on disk. The row built for a photo feeds both the log and the sidecar, so the
 * two carry the same texts.
 */
#include "app/stack/stack_files.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/form_text.h"
#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// Digits alone are taken: a sign, a space or a decimal point gives none, while "007" gives 7. The
// limit of 18 digits keeps the sum within 64 bits, so the multiplication cannot overflow.
std::optional<std::int64_t> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

Json stack_session_record(const std::string& started, const Json& plan, const std::string& photo_folder) {
  Json meta = Json::object();
  meta["tool"] = std::string(TOOL_NAME) + " " + std::string(VERSION);
  meta["kind"] = STACK_KIND;
  meta["started"] = started;
  meta["plan"] = plan;
  meta["photo_folder"] = photo_folder;
  return meta;
}

Json resumed_session_record(Json meta, const std::string& now) {
  meta = add_resume_time(std::move(meta), now);
  // A record still marked as finished would be passed over by the search for stopped stacks if
  // this run stopped again.
  meta.erase("finished");
  return meta;
}

void write_stack_record(const std::filesystem::path& folder, const Json& meta) {
  write_session_json(folder / path_from_utf8(STACK_SESSION_JSON), meta);
}

std::vector<CsvField> StackRow::fields() const {
  return {photo, frame, target_mm, slide_mm, depth_mm, time};
}

StackRow stack_row(const std::optional<std::filesystem::path>& photo, std::int64_t index, double target,
                   std::optional<double> slide, double first, const std::string& time) {
  StackRow row;
  if (photo) {
    row.photo = path_to_utf8(photo->filename());
    row.path = path_to_utf8(*photo);
  }
  row.frame = index + 1;
  row.target_mm = pyfmt::fixed(target, 3);
  // An unknown position stays an empty text, which keeps it apart from a measured zero, written
  // "0.000".
  row.slide_mm = slide ? pyfmt::fixed(*slide, 3) : std::string();
  // The depth is a distance, so it also grows upwards when the stack runs to lower positions:
  // first 10 and target 7.5 give "2.500".
  row.depth_mm = pyfmt::fixed(std::fabs(target - first), 3);
  row.time = time;
  return row;
}

namespace {

std::vector<CsvField> stack_header() {
  std::vector<CsvField> header;
  for (std::string_view c : STACK_CSV) header.emplace_back(c);
  return header;
}

}  // namespace

void start_stack_log(const std::filesystem::path& folder) {
  write_file_atomic(folder / path_from_utf8(STACK_LOG), csv_row_text(stack_header()));
}

CsvWriter open_stack_log(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path path = folder / path_from_utf8(STACK_LOG);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Something other than a regular file under this name, such as a folder, is refused as well,
  // before any trimming or writing.
  if (ec || status.type() != fs::file_type::regular) {
    // Never started afresh: the rows it holds are the record of every photo.
    throw os_error(ec ? ec : std::make_error_code(status.type() == fs::file_type::not_found
                                                      ? std::errc::no_such_file_or_directory
                                                      : std::errc::invalid_argument),
                   path);
  }
  // Trimming has to come before the writer opens: a new row appended to a torn line would merge
  // with it and spoil both.
  trim_cut_row(path);
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw os_error(ec, path);
  // The size is taken after the trim, because a log whose header itself was torn may have nothing
  // left. Rows without a header could not be read back by column name.
  if (size == 0) write_file_atomic(path, csv_row_text(stack_header()));
  return CsvWriter(path, CsvWriter::Mode::append);
}

std::optional<std::int64_t> stack_file_frame(std::string_view name, std::string_view stem) {
  // The underscore must follow the stem directly, so with the stem "stack" the name
  // "stack2_007.jpg" is not matched. "stack_007.jpg" leaves "007.jpg", whose first dot is at 3,
  // and gives 7. Cutting at the first dot lets "stack_007.jpg.xmp" give 7 too.
  if (!name.starts_with(stem) || name.size() <= stem.size() || name[stem.size()] != '_') return std::nullopt;
  const std::string_view rest = name.substr(stem.size() + 1);
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot < 3) return std::nullopt;
  return whole_number(std::string(rest.substr(0, dot)));
}

namespace {

// Why the frames the rows name are not 1 to their number once each; empty
// when they are.
std::string frames_problem(const std::vector<std::int64_t>& frames) {
  // The map is sorted, so its last key is the highest frame, and the walk from 1 up to it finds
  // gaps and repeats whatever the order of the rows. Frames 1, 2, 2, 4 put 3 in missing and 2 in
  // doubled. An empty list has no problem: a stack may stop before its first photo.
  std::map<std::int64_t, std::size_t> count;
  for (const std::int64_t f : frames) ++count[f];
  std::vector<std::int64_t> missing;
  std::vector<std::int64_t> doubled;
  const std::int64_t last = count.empty() ? 0 : count.rbegin()->first;
  for (std::int64_t f = 1; f <= last; ++f) {
    const auto it = count.find(f);
    if (it == count.end()) missing.push_back(f);
    else if (it->second > 1) doubled.push_back(f);
  }
  const auto frames_text = [](const std::vector<std::int64_t>& list) {
    return (list.size() == 1 ? "frame " : "frames ") + number_runs(list);
  };
  std::string problem;
  if (!missing.empty()) problem = "no row of " + frames_text(missing);
  if (!doubled.empty()) problem += (problem.empty() ? "" : " and ") + ("more than one row of " + frames_text(doubled));
  return problem.empty() ? problem : "the log " + std::string(STACK_LOG) + " has " + problem;
}

}  // namespace

// The tests run from the log inwards to the folder, and the first problem ends the check. The
// count in done is set before the folder is compared, so it can be above zero beside a problem;
// callers must look at problem first.
StackCheck check_stopped_stack(const std::filesystem::path& folder, std::string_view stem) {
  StackCheck check;
  const LogText text = read_log_text(folder / path_from_utf8(STACK_LOG));
  if (text.state != LogText::State::ok) {
    check.problem = log_problem(STACK_LOG, text.state, text.reason);
    return check;
  }
  // The rows the resume keeps: a torn last line is cut off before it appends.
  SessionLog log = session_log(text.text);
  check.torn = log.torn;
  const auto column = std::find(log.header.begin(), log.header.end(), "frame");
  // When the header has no such column the index equals the header's length. The bounds test below
  // then reads an empty cell from a row of that width, and the row is reported as damaged instead
  // of being read out of bounds.
  const std::size_t at = static_cast<std::size_t>(column - log.header.begin());
  const auto photo_column = std::find(log.header.begin(), log.header.end(), "photo");
  const std::size_t photo_at = static_cast<std::size_t>(photo_column - log.header.begin());
  std::vector<std::int64_t> frames;
  for (const CsvRecord& row : log.rows) {
    const std::string cell = at < row.fields.size() ? row.fields[at] : std::string();
    const std::optional<std::int64_t> frame = whole_number(cell);
    if (!frame || *frame < 1) {
      log.damaged.push_back({row.line, field_fault("frame", cell, "a photo number")});
      continue;
    }
    frames.push_back(*frame);
    const std::string photo = photo_at < row.fields.size() ? row.fields[photo_at] : std::string();
    // A row whose photo name is dropped still counts as a frame, so photos can be shorter than
    // done and its indexes are not frame numbers.
    if (!photo.empty() && plain_file_name(photo)) check.photos.push_back(photo);
  }
  // A row that does not read is a photo the log no longer accounts for: a
  // resume would shoot over it.
  if (!log.damaged.empty()) {
    check.problem = damaged_log_reason(STACK_LOG, log.damaged);
    return check;
  }
  check.problem = frames_problem(frames);
  if (!check.problem.empty()) return check;
  // The number of rows is also the last frame number, because the frames were just shown to be 1
  // to that number once each.
  check.done = static_cast<std::int64_t>(frames.size());
  // A kill leaves at most the photo and sidecar of the frame after the last
  // row; files of any later frame mean the log does not say how far the stack
  // got, and carrying on would shoot over them. What an interrupted write
  // left (a sidecar's ".tmp") is no file of a frame.
  std::vector<std::int64_t> unlogged;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = path_to_utf8(it->path().filename());
    if (is_write_leftover(name)) continue;
    const std::optional<std::int64_t> frame = stack_file_frame(name, stem);
    // With 5 rows logged, files of frame 6 are acceptable; files of frame 7, with or without those
    // of 6, are a problem.
    if (frame && *frame > check.done) unlogged.push_back(*frame);
  }
  // A listing error also ends the loop, so it must be told apart from a normal end here. Judging a
  // partial listing could miss files of later frames.
  if (ec) {
    check.problem = "the folder cannot be listed";
    return check;
  }
  std::sort(unlogged.begin(), unlogged.end());
  // A photo and its sidecar give the same number, and must count as one frame for the size test
  // below. Sorting first is what lets unique find the repeats.
  unlogged.erase(std::unique(unlogged.begin(), unlogged.end()), unlogged.end());
  if (unlogged.size() > 1 || (unlogged.size() == 1 && unlogged.front() > check.done + 1)) {
    check.problem = (unlogged.size() == 1 ? "photo " : "photos ") + number_runs(unlogged) +
                    (unlogged.size() == 1 ? " is" : " are") + " on disk but not in the log";
  }
  return check;
}

std::vector<StackSidecarField> stack_sidecar_fields(const std::string& tool, const StackRow& row,
                                                    std::int64_t frames) {
  std::vector<StackSidecarField> out = {{"Tool", tool},
                                        {"Pass", std::string(STACK_KIND)},
                                        {"StackFrame", row.frame},
                                        {"StackFrames", frames}};
  if (!row.slide_mm.empty()) out.push_back({"SlideMm", row.slide_mm});
  out.push_back({"StackDepthMm", row.depth_mm});
  out.push_back({"CapturedAt", row.time});
  return out;
}

}  // namespace pivotta

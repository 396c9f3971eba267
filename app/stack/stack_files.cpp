#include "app/stack/stack_files.h"

#include <algorithm>
#include <cmath>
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
  row.slide_mm = slide ? pyfmt::fixed(*slide, 3) : std::string();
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
  if (ec || status.type() != fs::file_type::regular) {
    // Never started afresh: the rows it holds are the record of every photo.
    throw os_error(ec ? ec : std::make_error_code(status.type() == fs::file_type::not_found
                                                      ? std::errc::no_such_file_or_directory
                                                      : std::errc::invalid_argument),
                   path);
  }
  trim_cut_row(path);
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) throw os_error(ec, path);
  if (size == 0) write_file_atomic(path, csv_row_text(stack_header()));
  return CsvWriter(path, CsvWriter::Mode::append);
}

std::optional<std::int64_t> stack_file_frame(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem) || name.size() <= stem.size() || name[stem.size()] != '_') return std::nullopt;
  const std::string_view rest = name.substr(stem.size() + 1);
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot < 3) return std::nullopt;
  return whole_number(std::string(rest.substr(0, dot)));
}

std::int64_t stack_log_rows(std::string_view whole) {
  // A last line without its line end is what a resume cuts off before it
  // appends (trim_cut_row), so it is no row here either.
  const std::size_t end = whole.find_last_of("\r\n");
  const std::vector<CsvRow> rows = parse_csv(whole.substr(0, end == std::string_view::npos ? 0 : end + 1));
  if (rows.empty()) return 0;
  const std::size_t width = rows.front().size();
  std::int64_t count = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // a blank line is no row (the reader gives it as no field at all)
    if (!rows[r].empty() && rows[r].size() == width) ++count;
  }
  return count;
}

StackCheck check_stopped_stack(const std::filesystem::path& folder, std::string_view stem) {
  StackCheck check;
  const LogText log = read_log_text(folder / path_from_utf8(STACK_LOG));
  if (log.state != LogText::State::ok) {
    check.problem = log_problem(STACK_LOG, log.state);
    return check;
  }
  check.done = stack_log_rows(log.text);
  // A kill leaves at most the photo and sidecar of the frame after the last
  // row; files of any later frame mean the log does not say how far the stack
  // got, and carrying on would shoot over them.
  std::vector<std::int64_t> unlogged;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<std::int64_t> frame = stack_file_frame(path_to_utf8(it->path().filename()), stem);
    if (frame && *frame > check.done) unlogged.push_back(*frame);
  }
  if (ec) {
    check.problem = "the folder cannot be listed";
    return check;
  }
  std::sort(unlogged.begin(), unlogged.end());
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

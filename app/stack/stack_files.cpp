#include "app/stack/stack_files.h"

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

bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto step = daderuvid::pyfmt::detail::decode_utf8(text, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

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

CsvWriter open_stack_log(const std::filesystem::path& folder, bool resuming) {
  const std::filesystem::path path = folder / path_from_utf8(STACK_LOG);
  if (resuming) trim_cut_row(path);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!resuming || ec || size == 0) {
    // The header lands whole before the writer opens the file, so a kill at
    // any moment leaves a log that has its header or none at all.
    std::vector<CsvField> header;
    for (std::string_view c : STACK_CSV) header.emplace_back(c);
    write_file_atomic(path, csv_row_text(header));
  }
  return CsvWriter(path, CsvWriter::Mode::append);
}

std::optional<std::int64_t> stack_file_frame(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem) || name.size() <= stem.size() || name[stem.size()] != '_') return std::nullopt;
  const std::string_view rest = name.substr(stem.size() + 1);
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot < 3) return std::nullopt;
  return whole_number(std::string(rest.substr(0, dot)));
}

void tidy_stack_folder(const std::filesystem::path& folder, std::string_view stem, std::int64_t done) {
  tidy_session_folder(folder, [stem, done](std::string_view name) {
    const std::optional<std::int64_t> frame = stack_file_frame(name, stem);
    return frame && *frame > done;
  });
}

std::optional<LogTally> tally_stack_log(const std::filesystem::path& log) {
  std::string text;
  try {
    text = read_file_bytes(log);
  } catch (...) {
    return LogTally{};
  }
  if (!valid_utf8(text)) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // A last line without its line end is what a resume cuts off before it
  // appends (trim_cut_row), so it is no row here either.
  const std::size_t end = text.find_last_of("\r\n");
  text.resize(end == std::string::npos ? 0 : end + 1);
  const std::vector<CsvRow> rows = parse_csv(text);
  LogTally tally;
  if (rows.empty()) return tally;
  const std::size_t width = rows.front().size();
  std::size_t frame_col = width;
  for (std::size_t c = 0; c < width; ++c) {
    if (rows.front()[c] == "frame") frame_col = c;
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    // a blank line is no row (the reader gives it as one empty field)
    if (row.empty()) continue;
    if (row.size() != width) continue;
    ++tally.rows;
    if (frame_col < width) {
      if (const auto f = whole_number(row[frame_col])) tally.last_frame = std::max(tally.last_frame, *f);
    }
  }
  return tally;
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

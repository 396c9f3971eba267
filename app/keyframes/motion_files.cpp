/*
 * Builds the names, texts and records a motion run leaves behind. The plan's session name becomes
 * a file-safe stem, which also starts the folder name. The move record gathers the tool, the plan
 * and the keys as JSON, and the two logs are built from CSV rows under headers taken from shared
 * column tables. MotionLog puts its header on disk before it appends, while the real-time log is
 * turned into text in memory and written in one go.
 */
#include "app/keyframes/motion_files.h"

#include <cctype>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/time_text.h"
#include "app/keyframes/motion_tables.h"
#include "daderuvid/json_writer.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

// A plan that is no object, or whose "session" is absent or not a string, leaves the name empty,
// and safe_name is given "move" to fall back on.
std::string motion_stem(const Json& plan) {
  std::string session;
  if (plan.is_object()) {
    const auto it = plan.find("session");
    if (it != plan.end() && it->is_string()) session = it->get<std::string>();
  }
  return safe_name(session, "move");
}

std::string motion_folder_name(const Json& plan, std::optional<std::string_view> kind, double wall) {
  std::string name = motion_stem(plan) + "_";
  if (kind) name += std::string(*kind) + "_";
  return name + local_time_text(wall, STAMP_FORMAT);
}

// Four digits is a minimum width, not a limit: stem "dawn" gives "dawn_f0007" for frame 7 and
// "dawn_f12345" for frame 12345.
std::string motion_photo_stem(std::string_view stem, std::int64_t frame) {
  return fmt::format("{}_f{:04d}", stem, frame);
}

Json move_record(std::string_view mode, const Json& plan, const MotionKeys& keys, const std::optional<Json>& segments) {
  Json record = Json::object();
  record["tool"] = std::string(TOOL_NAME) + " " + std::string(VERSION);
  record["mode"] = std::string(mode);
  record["plan"] = plan;
  Json list = Json::array();
  for (const MotionKey& k : keys) list.push_back(k.to_json());
  record["keys"] = std::move(list);
  // Without segments the member is left out altogether, not written as null.
  if (segments) record["segments"] = *segments;
  return record;
}

void write_move_json(const fs::path& folder, const Json& record) {
  write_session_json(folder / std::string(MOVE_JSON), record);
}

// With no indent the value stays on one line, so a JSON cell adds no line breaks to its log row.
std::string json_cell(const Json& value) {
  return daderuvid::json::dumps(value, {.indent = std::nullopt, .ensure_ascii = true, .allow_nan = false});
}

namespace {

std::vector<CsvField> header(auto columns) {
  std::vector<CsvField> row;
  for (const std::string_view c : columns) row.emplace_back(c);
  return row;
}

// The new log with its header, written whole before the writer opens it, so a
// kill at any moment leaves a log with its header or none.
fs::path started_log(const fs::path& folder) {
  const fs::path path = folder / std::string(MOTION_LOG_CSV);
  const std::vector<CsvField> head = header(MOTION_CSV);
  write_file_atomic(path, csv_row_text(head));
  return path;
}

}  // namespace

// started_log runs while the writer's argument is evaluated, so the header is in place before the
// file is opened; append mode then keeps it.
MotionLog::MotionLog(const fs::path& folder) : writer_(started_log(folder), CsvWriter::Mode::append) {}

void MotionLog::write(std::int64_t frame, double time_s, const std::optional<fs::path>& photo, const Json& targets,
                      const Json& measured, const std::string& time, const Json& how) {
  // Nothing here ties a value to its column name: the cells must stay in the order of the
  // MOTION_CSV columns.
  const std::vector<CsvField> row{
      CsvField(frame),
      CsvField(pyfmt::fixed(time_s, 3)),
      CsvField(photo ? path_to_utf8(photo->filename()) : std::string()),
      CsvField(json_cell(targets)),
      CsvField(json_cell(measured)),
      CsvField(time),
      CsvField(json_cell(how)),
  };
  writer_.write_row(row);
}

std::string realtime_log_text(const std::vector<RtLogRow>& rows) {
  const std::vector<CsvField> head = header(RT_LOG_CSV);
  std::string text = csv_row_text(head);
  for (const RtLogRow& r : rows) {
    // A missing position or curve value gets a default field instead of 0, so it can't be mistaken
    // for a reading of zero. The order must match RT_LOG_CSV.
    const std::vector<CsvField> row{
        CsvField(r.segment),
        CsvField(r.axis),
        CsvField(r.t_s),
        r.pos ? CsvField(*r.pos) : CsvField(),
        r.curve ? CsvField(*r.curve) : CsvField(),
    };
    text += csv_row_text(row);
  }
  return text;
}

void write_realtime_log(const fs::path& folder, const std::vector<RtLogRow>& rows) {
  write_file_atomic(folder / std::string(REALTIME_LOG_CSV), realtime_log_text(rows));
}

std::string pos_field(std::string_view axis) {
  std::string out;
  for (std::size_t i = 0; i < axis.size(); ++i) {
    // The character functions are undefined for negative values, which a plain char can hold,
    // hence the unsigned step. "SLIDE" becomes "SlidePos".
    const unsigned char c = static_cast<unsigned char>(axis[i]);
    out += static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return out + "Pos";
}

SidecarFields motion_sidecar_fields(std::string_view pass, std::int64_t frame, double t,
                                    const std::vector<std::pair<std::string, std::optional<double>>>& positions) {
  SidecarFields fields{
      {"Tool", std::string(TOOL_NAME) + " " + std::string(VERSION)},
      {"Pass", std::string(pass)},
      {"Frame", frame},
      {"MoveTimeS", pyfmt::fixed(t, 3)},
  };
  for (const auto& [axis, pos] : positions) {
    if (pos) fields.push_back({pos_field(axis), pyfmt::fixed(*pos, 3)});
  }
  return fields;
}

}  // namespace pivotta

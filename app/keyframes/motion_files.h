// The files a motion run leaves in its session folder: the folder's name, the
// move record "move.json", the per-photo log "motion_log.csv", the position log
// "realtime_log.csv" of a real-time run, the names of the photos and the fields
// of their sidecars.
//
// "move.json" and "realtime_log.csv" are written whole through the atomic
// writer; "motion_log.csv" is appended row by row, flushed after each. Called on
// the run's thread; nothing here reads a clock (the caller hands in the times).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/csv.h"
#include "app/core/values.h"
#include "app/keyframes/motion_key.h"
#include "app/runs/xmp_sidecar.h"

namespace pivotta {

namespace fs = std::filesystem;

inline constexpr std::string_view MOVE_JSON = "move.json";
inline constexpr std::string_view MOTION_LOG_CSV = "motion_log.csv";
inline constexpr std::string_view REALTIME_LOG_CSV = "realtime_log.csv";

// The session name made safe for a file name ("move" when nothing is left).
std::string motion_stem(const Json& plan);
// The session folder's name: the safe name, "_", then for a real-time run its
// kind ("move", "preview" or "ctl") and "_", then the local start stamp.
std::string motion_folder_name(const Json& plan, std::optional<std::string_view> kind, double wall);
// The photo asked for at frame `frame` (from 1): "<stem>_f0001" (at least four digits).
std::string motion_photo_stem(std::string_view stem, std::int64_t frame);

// The move record: tool, mode, plan, keys, then "segments" when given.
Json move_record(std::string_view mode, const Json& plan, const MotionKeys& keys,
                 const std::optional<Json>& segments = std::nullopt);
// Writes "move.json" in `folder` whole (indent 2, ASCII, the platform's line ends).
void write_move_json(const fs::path& folder, const Json& record);

// A one-line JSON cell: ", " between members and ": " after keys.
std::string json_cell(const Json& value);

// The per-photo log, opened new with its header written.
class MotionLog {
 public:
  explicit MotionLog(const fs::path& folder);
  // frame, time_s (3 decimals), photo (file name or empty), targets, measured,
  // time (ISO, local), how.
  void write(std::int64_t frame, double time_s, const std::optional<fs::path>& photo, const Json& targets,
             const Json& measured, const std::string& time, const Json& how);

 private:
  CsvWriter writer_;
};

// One reading of the position log.
struct RtLogRow {
  std::int64_t segment = 0;
  std::string axis;
  std::string t_s;  // three decimals
  std::optional<double> pos;
  std::optional<double> curve;

  friend bool operator==(const RtLogRow&, const RtLogRow&) = default;
};
// The position log's text (header and rows, CR LF) and its atomic write.
std::string realtime_log_text(const std::vector<RtLogRow>& rows);
void write_realtime_log(const fs::path& folder, const std::vector<RtLogRow>& rows);

// The sidecar of one photo: Tool, Pass, Frame, MoveTimeS (3 decimals), then
// "<Axis>Pos" (3 decimals) for each axis that has a position, in order.
SidecarFields motion_sidecar_fields(std::string_view pass, std::int64_t frame, double t,
                                    const std::vector<std::pair<std::string, std::optional<double>>>& positions);
// "PAN" -> "PanPos".
std::string pos_field(std::string_view axis);

}  // namespace pivotta

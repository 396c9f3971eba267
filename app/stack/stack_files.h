// What a focus stack keeps in its session folder: the session record
// ("session.json", kind "focus_stack": tool, kind, started, plan, photo_folder,
// then "resumed" and "finished" once they apply), the log "stack_log.csv" (one
// row per position reached and shot, flushed at once), the count of complete
// rows a stopped stack's log holds, and the fields of each photo's sidecar.
//
// The record goes through the foundation's atomic write_session_json, so a crash
// mid-write keeps the one before; the log through the foundation's CSV writer.
//
// Pure functions and file calls without state; the run thread writes, the GUI
// thread reads a stopped stack's files. Nothing here reads time: stamps come in
// as text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/csv.h"
#include "app/core/values.h"

namespace pivotta {

inline constexpr std::string_view STACK_SESSION_JSON = "session.json";
inline constexpr std::string_view STACK_LOG = "stack_log.csv";
inline constexpr std::string_view STACK_KIND = "focus_stack";
// The log's columns, in order.
inline constexpr std::array<std::string_view, 6> STACK_CSV = {"photo",    "frame",    "target_mm",
                                                               "slide_mm", "depth_mm", "time"};

// A new stack's record: tool, kind, started, plan, photo_folder.
Json stack_session_record(const std::string& started, const Json& plan, const std::string& photo_folder);
// A resumed stack's record: `meta` with `now` added to "resumed" (made when
// missing or not a list) and "finished" removed; every other key kept.
Json resumed_session_record(Json meta, const std::string& now);
// Writes the record into the folder's session.json; OsError when it cannot.
void write_stack_record(const std::filesystem::path& folder, const Json& meta);

// One logged row, plus the photo's full path (never logged).
struct StackRow {
  std::string photo;  // the file name, "" without a photo
  std::int64_t frame = 0;
  std::string target_mm;
  std::string slide_mm;  // "" when the move reported no position
  std::string depth_mm;
  std::string time;
  std::string path;  // "" without a photo

  friend bool operator==(const StackRow&, const StackRow&) = default;

  std::vector<CsvField> fields() const;
};

// The row of position `index` (from 0) at `target` mm, the slider measured at
// `slide` mm, `first` the stack's first position.
StackRow stack_row(const std::optional<std::filesystem::path>& photo, std::int64_t index, double target,
                   std::optional<double> slide, double first, const std::string& time);

// Opens the folder's log: a resumed stack drops a torn last line and appends,
// a new one starts the file afresh; the header goes only into an empty file,
// written whole (a kill never leaves an empty log).
// OsError when the file cannot be opened or written.
CsvWriter open_stack_log(const std::filesystem::path& folder, bool resuming);

// The frame number (from 1) a file of the session folder belongs to when the
// run named it: "<stem>_NNN" (three digits or more) followed by "." and
// anything (the photo's extension, its sidecar's); none for any other name.
std::optional<std::int64_t> stack_file_frame(std::string_view name, std::string_view stem);

// Tidies a stopped stack's folder before it carries on after `done` logged
// frames: the leftovers of interrupted writes go, and so do the photo and
// sidecar of every frame after `done` (shot, but killed before its row), which
// the resumed stack shoots again under the same name.
void tidy_stack_folder(const std::filesystem::path& folder, std::string_view stem, std::int64_t done);

// What a stopped stack's log holds: the rows with exactly as many values as the
// header (blank lines are no rows, nor a last line without its line end, which a
// resume cuts off), and the highest whole "frame" among them.
struct LogTally {
  std::int64_t rows = 0;
  std::int64_t last_frame = 0;

  friend bool operator==(const LogTally&, const LogTally&) = default;
};
// A missing or unreadable log tallies {0, 0}; none when the log is not UTF-8.
std::optional<LogTally> tally_stack_log(const std::filesystem::path& log);

// The sidecar's fields in order: Tool, Pass, StackFrame, StackFrames, SlideMm
// (left out when the row has none), StackDepthMm, CapturedAt.
struct StackSidecarField {
  std::string key;
  Json value;  // a whole number or a text

  friend bool operator==(const StackSidecarField&, const StackSidecarField&) = default;
};
std::vector<StackSidecarField> stack_sidecar_fields(const std::string& tool, const StackRow& row,
                                                    std::int64_t frames);

}  // namespace pivotta

// What a focus stack keeps in its session folder: the session record
// ("session.json", kind "focus_stack": tool, kind, started, plan, photo_folder,
// then "resumed" and "finished" once they apply), the log "stack_log.csv" (one
// row per position reached and shot, on the disk before the next shot), what a
// stopped stack's folder says about how far it got, and the fields of each
// photo's sidecar.
//
// The record goes through the foundation's atomic write_session_json, so a crash
// mid-write keeps the one before; the log through the foundation's CSV writer.
// A stopped stack carries on after the complete rows of its log; nothing of
// the folder is removed: what a kill can leave is the photo and sidecar of the
// one frame after the last row, which the resume shoots again under the same
// names.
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

// Writes a new stack's log: its header, whole (a kill never leaves an empty
// log). OsError when it cannot.
void start_stack_log(const std::filesystem::path& folder);
// Opens the folder's log to append to: a resumed stack's log drops a torn last
// line first and gets the header when it is empty; a log that is missing or
// cannot be looked at is an OsError, never replaced.
CsvWriter open_stack_log(const std::filesystem::path& folder);

// The frame number (from 1) a file of the session folder belongs to when the
// run named it: "<stem>_NNN" (three digits or more) followed by "." and
// anything (the photo's extension, its sidecar's); none for any other name.
std::optional<std::int64_t> stack_file_frame(std::string_view name, std::string_view stem);

// What a stopped stack's folder says about how far it got: the photos its log
// holds (its rows, which must name the frames 1 to their number once each),
// the line of a torn last line (which a resume cuts off), and why it cannot be
// carried on (empty when it can): a log that is missing or cannot be read, a
// row that does not read (of another width than the header, or whose frame is
// no whole number from 1), frames missing or logged twice, or files of the
// run's own naming ("<stem>_NNN.*") of more than the one frame after the last
// row on disk. With them the file names of the photos its rows name, in log
// order (a row without a photo, or whose photo is not a plain file name, names
// none).
struct StackCheck {
  std::int64_t done = 0;
  std::string problem;
  std::optional<std::size_t> torn;
  std::vector<std::string> photos;

  friend bool operator==(const StackCheck&, const StackCheck&) = default;
};
StackCheck check_stopped_stack(const std::filesystem::path& folder, std::string_view stem);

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

// What a turntable capture keeps in its session folder, and the record of a
// stopped capture that lets the next run carry on in it.
//
// - The folder: <out_folder>/<safe session name>_<start stamp>, always new
//   ("_2", "_3" when a capture started in the same second took the name).
// - "session.json", the turntable form: tool, started, plan, the start
//   readings, turn_sdk, mask_folder, photo_folder, then "resumed" and
//   "finished" once they apply. Written whole or not at all (the foundation's
//   write_session_json); a record that cannot be read when a capture resumes
//   is kept beside it as "session.json.bad".
// - "capture_log.csv": the CSV_FIELDS columns, one row per photo (per shot
//   without a camera), on the disk before the next shot. A resumed capture
//   drops a last line a power cut left unfinished and the rows of the stop it
//   takes again (a stop whose photos were logged only in part when a write
//   failed), reads back the first row of every ring (whose tilt and slider the
//   resumed photos of that ring must match) and appends.
// - ResumeState: where a stopped capture is to carry on. It stays in memory
//   (the window keeps it); it is never written to a file.
// - The fields of one photo: its sidecar's and its log row's, from one record.
//
// Pure functions and file calls without state; the capture thread writes, the
// GUI thread reads a finished run's state. Nothing here reads time: stamps come
// in as text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/csv.h"
#include "app/core/form_text.h"
#include "app/core/session_files.h"
#include "app/core/values.h"
#include "app/runs/xmp_sidecar.h"

namespace pivotta {

inline constexpr std::string_view TURNTABLE_SESSION_JSON = "session.json";
inline constexpr std::string_view TURNTABLE_BAD_JSON = "session.json.bad";
inline constexpr std::string_view CAPTURE_LOG = "capture_log.csv";
// The sub-folder of the backlit mask pass's photos.
inline constexpr std::string_view MASK_FOLDER = "backlit";
// The session name used when the plan gives none.
inline constexpr std::string_view TURNTABLE_DEFAULT_NAME = "turntable";

// The capture log's columns, in order.
inline constexpr std::array<std::string_view, 14> CSV_FIELDS = {
    "photo", "ring",     "stop",    "shot", "turn_target_deg", "turn_deg", "turn_error_deg",
    "tilt_deg", "slide_cm", "mode", "move_s", "time",            "pass",     "how"};

// ---------------------------------------------------------------- the folder

// Makes the new session folder under `out_folder` for `session` started at
// `stamp` ("%Y%m%d_%H%M%S"); OsError when it cannot.
fs::path new_turntable_folder(const fs::path& out_folder, std::string_view session, std::string_view stamp);

// ---------------------------------------------------------------- the record

// The start of a new session's record, the nine keys from "tool" to
// "photo_folder" in order. Angles and the slider position are rounded to
// 3 decimals; none is null.
struct StartRecord {
  std::string started;
  Json plan = Json::object();
  std::optional<double> turn0;
  std::optional<double> tilt0;
  std::optional<double> slide0;
  std::string turn_sdk;
  bool masks = false;
  std::string photo_folder;
};
Json turntable_session_record(const StartRecord& start);

// A resumed session's record is made by add_resume_time (form_text.h).

// The record a resumed capture carries on: the folder's "session.json" when it
// reads as a JSON object; none when it is missing; none too when it is there
// but unreadable, and then it is first renamed to "session.json.bad" (an older
// one of that name replaced) so that the record written next keeps nothing
// from it but nothing of it is lost.
std::optional<Json> read_turntable_record(const fs::path& folder);

// Writes the record into the folder's "session.json"; OsError when it cannot.
void write_turntable_record(const fs::path& folder, const Json& meta);

// ---------------------------------------------------------------- the state

struct ResumeState {
  std::string folder;  // the session folder (UTF-8)
  std::optional<double> turn0;
  std::optional<double> tilt0;
  std::optional<double> slide0;
  std::int64_t ring = 0;
  std::int64_t pass = 0;
  std::int64_t stop = 0;
  std::int64_t lap = 0;
  std::int64_t done = 0;
  std::optional<double> turn_last;
  std::optional<std::string> turn_epoch;
  bool finished = false;

  // A state no session was opened for: nothing to resume.
  bool empty() const { return folder.empty(); }

  // {"folder", "turn0", "tilt0", "slide0", "ring", "pass", "stop", "lap",
  // "done"} with "turn_last" and "turn_epoch" once a reading was noted and
  // "finished": true once every ring was captured; none as null.
  Json to_json() const;
  // The reverse; a missing or mistyped key takes its default.
  static ResumeState from_json(const Json& record);

  friend bool operator==(const ResumeState&, const ResumeState&) = default;
};

// ---------------------------------------------------------------- the log

// The first logged row of each ring (ring index from 0), column to text.
using RingDone = std::map<std::int64_t, std::map<std::string, std::string>>;

struct CaptureLog {
  CsvWriter writer;
  RingDone ring_done;
};

// The stop a resumed capture takes first, as its rows name it: the ring and
// the position around the turntable (both from 1) and the pass.
struct RetakenStop {
  std::int64_t ring = 1;
  std::int64_t stop = 1;
  std::string pass;
};

// A stopped capture's log as its resume reads it, once (read_log_text and
// session_log): what it holds and why it cannot be carried on.
struct StoppedCaptureLog {
  LogText::State state = LogText::State::missing;
  std::string problem;  // read_log_text's, when it is there but unreadable
  std::string reason;   // the same without the path
  SessionLog log;
  std::size_t dropped = 0;  // a byte-order mark's bytes before the text's offsets
};
StoppedCaptureLog read_capture_log(const fs::path& folder);

// Why a stopped capture's log cannot be carried on: one that is there but
// cannot be read, or a row that does not read (session_log: another width
// than the header, a tail of lines ended by a lone carriage return; or a ring
// or stop that is no whole number), which a resume would take for no photo.
// Empty when it can, a missing log included (the resume starts one).
std::string capture_log_problem(const StoppedCaptureLog& stopped);
// The same of the folder's log as it is now.
std::string capture_log_problem(const fs::path& folder);

// Opens the folder's log. Appending (a resumed capture whose log exists, read
// as `stopped`): the cut last line is dropped, then the rows at its end that
// belong to `retaken` (that stop is shot again in full), `ring_done` is filled
// from the rows (a row whose ring is missing or not a whole number is
// skipped), and rows go after the others. A resumed capture whose log is
// missing starts one; a new capture (no `stopped`) starts the file afresh. A
// file left empty (new, or holding only a cut header) gets the header. A log
// that is there but cannot be read is never replaced: OsError, as when the
// file cannot be written.
CaptureLog open_capture_log(const fs::path& folder, const StoppedCaptureLog* stopped,
                            const std::optional<RetakenStop>& retaken = std::nullopt);
// The same, reading the log first when `resuming`.
CaptureLog open_capture_log(const fs::path& folder, bool resuming,
                            const std::optional<RetakenStop>& retaken = std::nullopt);

// A photo a stopped capture's log names: its file name and the pass that took
// it ("photo", or "mask" for the backlit pass, whose photos go into
// MASK_FOLDER).
struct LoggedPhoto {
  std::string photo;
  std::string pass;

  friend bool operator==(const LoggedPhoto&, const LoggedPhoto&) = default;
};
// The photos of the rows a resumed capture keeps (those open_capture_log
// keeps: the whole rows less `retaken`'s at their end), in log order; rows
// without a photo, or whose photo is not a plain file name, left out.
std::vector<LoggedPhoto> kept_capture_photos(const StoppedCaptureLog& stopped,
                                             const std::optional<RetakenStop>& retaken);

// The number in column `key` of ring `ring`'s first logged row; none when the
// ring has no row or the field is missing, empty or not a number.
std::optional<double> done_at(const RingDone& ring_done, std::int64_t ring, const std::string& key);

// ---------------------------------------------------------------- one photo

// What one photo (or shot without a camera) of a stop records. Texts of
// numbers are already formatted (three decimals); none is an empty log field
// and a left-out sidecar field.
struct CaptureShot {
  std::string photo;  // the file name, "" without a photo
  std::int64_t ring = 1;
  std::int64_t stop = 1;
  std::int64_t shot = 1;
  std::string turn_target;
  std::optional<std::string> turn;
  std::optional<std::string> turn_error;
  std::optional<std::string> tilt;
  std::optional<std::string> slide;
  std::string mode;
  std::optional<double> move_s;
  std::string time;
  std::string pass;
  std::string how;
  std::optional<std::string> pitch;  // only with a tilt and a taught tilt reference
};

// The sidecar's fields: Tool, Ring, Stop, Shot, TurnTargetDeg, TurnDeg,
// TurnErrorDeg, TiltDeg, SlideCm, Mode, Pass, CapturedAt, then PitchDeg when
// it applies.
SidecarFields capture_sidecar_fields(const CaptureShot& shot);
// The log row, in CSV_FIELDS order.
std::vector<CsvField> capture_log_fields(const CaptureShot& shot);

// The turn from the start reduced to 0 up to 360 by a floor modulo, three
// decimals (a landing a hair before the start prints as 360.000, never below 0).
std::string turn_deg_text(double turned);
// "skipped", else "move" with "+re-approach" and "+nudge" as the move says.
std::string how_text(const Json& moved);

// A stop's photo stem: <name>_r<ring, 2 digits>_s<stop, 3 digits>, then
// "_backlit" in the mask pass and "_b<k>" when the stop has several photos.
// `ring` and `stop` from 0, `k` from 1.
std::string capture_stem(std::string_view safe_session, std::int64_t ring, std::int64_t stop, bool mask,
                         std::int64_t shots, std::int64_t k);

}  // namespace pivotta

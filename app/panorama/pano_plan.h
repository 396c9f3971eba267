// What the panorama feature shares: the choice tables of the PANORAMA tab, the
// planning constants, and the records a panorama keeps in its session folder:
// the plan (27 keys), the row and shot entries of the planners, the frame row
// of the log, the session record (session.json, panorama form) and the resume
// record a stopped panorama is carried on from. Every record renders with
// to_json() in its stored key order and reads back with from_json(), which
// refuses a value of the wrong shape with ValueError naming the key.
//
// The frame log "pano_log.csv" is written through the foundation's CSV writer
// (one row per frame, on the disk before the next shot) and read back
// leniently: a row whose "row" or "pos" is not a whole number (a line a crash
// cut short) is passed over, and one whose photo name is not a plain file name
// is left out with a line that names the file and the line.
//
// Plain values and pure functions, safe on any thread; the log is written by
// the one run thread that owns it. Nothing here reads time: stamps come in as
// text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/choices.h"
#include "app/core/csv.h"
#include "app/core/sensors.h"
#include "app/core/session_files.h"
#include "app/core/values.h"

namespace pivotta {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- choice tables

inline constexpr ChoiceTable MOUNT({
    {"landscape", "Landscape"},
    {"portrait_cw", "Portrait (roll +90)"},
    {"portrait_ccw", "Portrait (roll -90)"},
});

inline constexpr ChoiceTable BRACKET({
    {"none", "Single frame"},
    {"shutter", "Tool steps the shutter (digiCamControl)"},
    {"aeb", "Camera's own bracketing (AEB / BKT)"},
});

inline constexpr ChoiceTable BRACKET_ORDER({
    {"zero_first", "0, -, +  (camera default)"},
    {"ascending", "-, 0, +  (darkest first)"},
});

inline constexpr ChoiceTable LENS_TYPES({
    {"rect", "Rectilinear (ordinary lens)"},
    {"fisheye", "Fisheye, full frame"},
    {"circular", "Fisheye, circular"},
});

// A nadir shot needs the lowest pitch the tilt limits allow at or below this.
inline constexpr double NADIR_MAX_PITCH = -65.0;
// A plan with a zenith shot or a highest pitch above this needs the highest tilt
// taught as well.
inline constexpr double UP_NEEDS_HIGHEST = 30.0;

// The session folder's files.
inline constexpr std::string_view PANO_LOG = "pano_log.csv";
inline constexpr std::string_view PANO_SESSION_JSON = "session.json";

// The columns of pano_log.csv, in order.
inline constexpr std::array<std::string_view, 11> PANO_CSV = {
    "photo", "row", "pos", "bracket", "ev", "shutter", "yaw_target", "yaw", "pitch_target", "pitch", "time"};

// ---------------------------------------------------------------- rows and shots

// One row of a plan: its camera pitch, the pan positions round 360 degrees, and
// "row", "zenith" or "nadir".
struct Row {
  double pitch = 0.0;
  std::int64_t n = 1;
  std::string kind = "row";

  friend bool operator==(const Row&, const Row&) = default;
  Json to_json() const;
  static Row from_json(const Json& j);
};

// One camera position in shooting order; (row, pos) names it in the log.
struct Shot {
  std::int64_t row = 1;
  std::int64_t pos = 1;
  double yaw = 0.0;  // never wrapped: below 0 and 360 or more occur
  double pitch = 0.0;
  std::string kind = "row";
  std::int64_t row_n = 1;

  friend bool operator==(const Shot&, const Shot&) = default;
  Json to_json() const;
  // ValueError naming the key that is missing or of the wrong kind.
  static Shot from_json(const Json& j);
};

Json shots_json(const std::vector<Shot>& shots);
// ValueError for a value that is no list of shots.
std::vector<Shot> shots_from_json(const Json& j);

// ---------------------------------------------------------------- the plan

struct PanoPlan {
  double focal = 24.0;  // mm
  std::string sensor = "ff";
  double sw = 36.0;  // mm
  double sh = 24.0;
  std::string mount = "landscape";
  std::string lens = "rect";
  double overlap = 0.3;  // a fraction, never a percentage
  double pmin = -30.0;   // degrees of camera pitch, + up
  double pmax = 30.0;
  bool zenith = true;
  bool nadir = false;
  double pitch0 = 0.0;    // camera pitch at the tilt head's start position
  std::int64_t rows = 0;  // 0: from the lens and the limits; 1 to 5 by hand
  bool pan_right = true;
  std::optional<Json> tilt_ref;  // the taught tilt reference when usable; null when stored
  bool tilt_up = true;
  bool precise = true;
  std::string bracket = "none";  // "none", "shutter" or "aeb"
  std::int64_t frames = 3;
  double ev = 2.0;
  std::string order = "zero_first";
  std::string engine = "none";  // "dcc", "watch", "card" or "none"
  std::string watch;
  std::int64_t wait = 120;  // seconds; 0 waits as long as it takes
  double settle = 0.0;      // seconds
  std::string out_folder;
  std::string session = "pano";

  friend bool operator==(const PanoPlan&, const PanoPlan&) = default;
  // The 27 keys in their stored order.
  Json to_json() const;
  // ValueError naming the first key that is missing or of the wrong kind.
  static PanoPlan from_json(const Json& j);
};

// ---------------------------------------------------------------- frame rows

// One logged frame: the eleven log fields (texts as written, the numbers as
// numbers) and the photo's full path, never logged. Rows read back from a log
// hold what the log held; a field it lacks is empty.
struct FrameRow {
  std::string photo = {};  // file name without folder; empty when no photo was taken
  std::int64_t row = 1;
  std::int64_t pos = 1;
  std::optional<std::int64_t> bracket = 1;  // none when a read-back cell is not a whole number
  std::string ev = {};                           // "+0", "-2", "+1.5"
  std::string shutter = {};
  std::string yaw_target = {};
  std::string yaw = {};  // empty when the move reported no position
  std::string pitch_target = {};
  std::string pitch = {};
  std::string time = {};
  std::string path = {};  // "_path"

  friend bool operator==(const FrameRow&, const FrameRow&) = default;
  // The log's columns and "_path".
  Json to_json() const;
  // Numbers or their texts; ValueError when "row" or "pos" is missing or no
  // whole number.
  static FrameRow from_json(const Json& j);
  // The eleven log fields in column order.
  std::vector<CsvField> log_fields() const;
};

// A text that reads as a whole number (blanks round it allowed, no fraction).
std::optional<std::int64_t> whole_number(std::string_view text);
// A text that reads as a decimal real (blanks round it allowed).
std::optional<double> real_number(std::string_view text);

// A session's pano_log.csv read back (session_log): its usable rows in file
// order, each with its path (session_photo_path: in the folder, or where its
// session record `meta` says its photos are; empty without a photo);
// whether the log was there and could be read; the rows that do not read (of
// another width than the header, or whose row or pos is not a whole number);
// the line of a torn last line, which is no frame; and one line (file and
// line) for each row left out for a photo name that is not a plain file name.
struct PanoLog {
  std::vector<FrameRow> frames;
  LogText::State state = LogText::State::missing;
  std::string reason;  // read_log_text's, when the log cannot be read
  std::vector<DamagedRow> damaged;
  std::optional<std::size_t> torn;
  std::vector<std::string> refused;

  // Why a stopped panorama with this log cannot be carried on: the log is
  // missing, cannot be read or holds a row that does not read; empty when it
  // can.
  std::string problem() const;
};
PanoLog read_pano_log(const fs::path& folder, const Json& meta);
// Its frames alone (none when the log is missing or cannot be read).
std::vector<FrameRow> read_pano_frames(const fs::path& folder, const Json& meta);

// The (row, pos) a file of the session folder belongs to when the run named
// it: "<stem>_rRR_pPPP" (two and three digits or more), then "_b" and the
// bracket's frame or nothing, then "." and anything; none for any other name.
std::optional<std::pair<std::int64_t, std::int64_t>> pano_file_position(std::string_view name, std::string_view stem);

// The (row, pos) pairs with at least `n_br` frames.
std::set<std::pair<std::int64_t, std::int64_t>> complete_positions(const std::vector<FrameRow>& frames,
                                                                    std::size_t n_br);

// Frames per position of a plan: the number of its bracket's offsets (1 without
// a bracket).
std::size_t frames_per_position(const PanoPlan& plan);

// What a stopped panorama's folder says about how far it got: its log (read
// with its session record `meta`, read_pano_log), the
// positions whose whole bracket it holds, and why it cannot be carried on
// (empty when it can): a log that is missing, cannot be read or holds a row
// that does not read (PanoLog::problem), or photos of the run's own naming on
// disk for a position that is neither complete nor the one the run was
// shooting (the first of the shot list that is not complete). Nothing is
// removed: a resume shoots that one position again under the same names.
struct PanoCheck {
  PanoLog log;
  std::set<std::pair<std::int64_t, std::int64_t>> done;
  std::string problem;
};
PanoCheck check_stopped_pano(const fs::path& folder, const Json& meta, const PanoPlan& plan,
                             const std::vector<Shot>& shots);

// ---------------------------------------------------------------- session record

// A new panorama session record: tool, kind, started, plan, yaw_start,
// tilt_start, base_shutter, photo_folder and shots, in that order.
struct NewSession {
  std::string started = {};  // local time, 2024-05-31T14:02:09
  PanoPlan plan = {};
  double yaw_start = 0.0;
  std::optional<double> tilt_start = std::nullopt;
  std::optional<std::string> base_shutter = std::nullopt;
  std::string photo_folder = {};
  std::vector<Shot> shots = {};
};
Json session_record(const NewSession& s);

// What a resuming run is given: the session folder, its record as read, and the
// usable rows of its log as the search found them (the run reads the folder
// again when it starts, and carries on from what it finds then).
struct ResumeRecord {
  fs::path folder;
  Json meta = Json::object();
  std::vector<FrameRow> frames;
};

// The resume record of a stopped session's folder: its session.json (ValueError
// when it is unreadable or not an object) and its log's rows.
ResumeRecord read_resume(const fs::path& folder);

}  // namespace pivotta

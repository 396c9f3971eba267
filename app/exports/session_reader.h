#pragma once
// A finished turntable capture read back from its session folder: the session
// record ("session.json") and the capture log ("capture_log.csv"), with the file
// found for every photo. A folder is a capture session exactly when it holds
// both files; panorama, focus-stack and motion sessions keep their logs under
// other names and are refused, and a capture taken without a camera has no photo
// names and is refused too. The log is read as every session log is
// (session_log): a torn last line is left out and named (a pose from a number
// cut short would be wrong), and so is a row that does not read (another width
// than the header, a ring, stop, shot or reading that is there but no number)
// and a row whose photo name is not one plain file name (a damaged or
// hand-edited log must not send the exports outside the session's folders),
// each with its file and line; a photo logged more
// than once (a stop taken again after a failed write, before resumes trimmed
// its rows) keeps its last row. The reader only reads.
//
// A Session is complete when its constructor returns and is never changed: the
// tab builds it on the GUI thread and shares it, as shared_ptr<const Session>,
// with the export thread and its own preview, which read it without locks. Each
// photo's file is looked up once, at construction. Nothing here reads time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/errors.h"
#include "app/core/session_files.h"
#include "app/core/values.h"
#include "app/runs/turntable_files.h"

namespace pivotta {

namespace fs = std::filesystem;

// The failure of the session reader, the masks and the export steps: one line
// written for the user, shown unchanged.
class ExportError : public AppError {
 public:
  using AppError::AppError;
  std::string kind_name() const override;
};

inline constexpr std::string_view NOT_A_SESSION =
    "This folder is not a capture session (no session.json and capture_log.csv).";
inline constexpr std::string_view NO_PHOTOS = "This session has no photos (motion only?).";


// One data row of the capture log, with what the reader worked out for it.
struct PhotoRecord {
  // The row's cells by the header's column names, in the header's order. A row
  // shorter than the header has no cell for its missing trailing columns.
  std::vector<std::pair<std::string, std::string>> cells;
  std::optional<double> turn;   // "turn_deg", degrees
  std::optional<double> tilt;   // "tilt_deg", degrees
  std::optional<double> slide;  // "slide_cm", centimetres
  std::int64_t ring_i = 1;      // "ring", 1 when empty, 0 or unreadable; cut toward zero
  std::int64_t stop_i = 1;
  std::int64_t shot_i = 1;
  std::optional<fs::path> path;  // the photo's file, when one was found

  // The cell of a column; none when the row has none.
  std::optional<std::string> cell(std::string_view column) const;
  // The cell, or the empty text.
  std::string text(std::string_view column) const;

  friend bool operator==(const PhotoRecord&, const PhotoRecord&) = default;
};

class Session {
 public:
  // Reads the session in `folder`. ExportError NOT_A_SESSION or NO_PHOTOS;
  // ValueError for a "direction" that is not a number or a log that is not
  // UTF-8; OsError for a log that cannot be read. Reads the whole log.
  explicit Session(fs::path folder);
  // An empty session, filled field by field (the poses' tests build theirs so).
  Session() = default;
  static std::shared_ptr<const Session> load(const fs::path& folder);

  fs::path folder;                // as given
  Json meta = Json::object();     // "session.json"'s object; empty when unreadable
  Json plan = Json::object();     // its "plan" object; empty when absent or not an object
  std::string name;               // the plan's "session", else the folder's name
  double direction = 1.0;         // -1.0 when the plan's "direction" is below 0
  std::optional<double> tilt0;    // "tilt_start_deg"
  std::optional<Json> tilt_ref;   // the plan's "tilt_ref" when it is safe to use
  std::optional<double> slide0;   // "slide_start_cm"
  std::vector<PhotoRecord> photos;   // rows naming a photo, not of the backlit pass, log order
  // Rows of the backlit pass ("pass" exactly "mask"), log order; their folder,
  // when the record names none, is the capture's own MASK_FOLDER.
  std::vector<PhotoRecord> backlit;
  std::vector<std::int64_t> rings;   // the distinct ring_i of photos, ascending
  // One line for each log row left out, in line order: "<log> line <n>: ...",
  // a torn last line's "<log> line <n> is cut short: left out." last.
  std::vector<std::string> refused;

  // Photos whose file was not found (backlit ones not counted).
  std::int64_t missing() const;
  // One line about the session for the export tab; the log's rows left out
  // are counted at its end.
  std::string summary() const;
};

// Python's float() of a text: surrounding white space removed, an optional
// sign, digits with an optional fraction and exponent, or the words for
// infinity and not-a-number in any case. None when the text does not read so.
std::optional<double> parse_float(std::string_view text);
// parse_float, or ValueError "could not convert string to float: '<text>'".
double to_float(std::string_view text);

// A value as a number: none for none, the empty text, text that does not read
// as a number and values of any other kind. Never raises.
std::optional<double> num(const std::optional<std::string>& text);
std::optional<double> num(const Json& value);

// The last component of a name or path without its last extension (a leading
// dot starts none): IMG_0012.CR2 gives IMG_0012, a.b.jpg gives a.b.
std::string stem(std::string_view name);
std::string stem(const fs::path& path);
inline std::string stem(const std::string& name) { return stem(std::string_view(name)); }
inline std::string stem(const char* name) { return stem(std::string_view(name)); }

}  // namespace pivotta

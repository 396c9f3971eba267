#pragma once
// What a session folder needs from every run: a safe name for folders and photos,
// a new folder for each run (never one that a run before it made), a CSV log
// whose last row a power cut left unfinished cut back to its last whole line
// before a resumed run appends to it, and what every reader of a session's own
// files shares: the one rule of a log's torn last line and of a row that does
// not read (session_log), the test of a photo name read from them, the report
// of a row left out, a log read whole or told apart as missing or unreadable,
// and the line that says why a stopped session is not offered for RESUME.
// Session records themselves are written with write_session_json
// (json_file.h).
//
// Each run calls these on its own thread for its own folder, the finders on the
// thread that searches; nothing is locked and no time is read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/csv.h"
#include "app/core/values.h"

namespace pivotta {

namespace fs = std::filesystem;

// The ending a photo still on the camera's card carries in a session's logs and
// as its placeholder's name: the photo's final name with this appended.
inline constexpr std::string_view CARD_SUFFIX = ".card";

// The session name as folder and photo names use it: every character (code
// point) that is not an ASCII letter, digit, "-" or "_" becomes one "_"; nothing
// is merged, trimmed or cut. `fallback` as given when the result is empty.
std::string safe_name(std::string_view text, std::string_view fallback);

// ---------------------------------------------------------------- a log's rows

// The bytes of a session log's whole lines: up to and including its last line
// feed (0 when it has none). What follows is its torn last line, a row a power
// cut or a failed write left unfinished, a lone "\r" at the end included: a
// resume cuts it off before it appends, every other reader leaves it out and
// names it (cut_short_line). A tail that holds a line end of its own before
// its last byte is no torn row but lines another program ended with a lone
// carriage return (tail_is_damage).
std::size_t whole_lines(std::string_view text);

// Whether what follows `text`'s last line feed holds a carriage return before
// its last byte, outside quotes: a line end the program never writes (it ends
// every row with CR LF), so lines saved so by another program (a CR-only CSV),
// never a row a power cut tore. A tail ending in its only carriage return, and
// a row cut after its carriage return, stay a torn last line.
bool tail_is_damage(std::string_view text);

// A row of a session log that does not read: its line and why, in words that
// follow "line <n>: " ("5 fields where the header has 6").
struct DamagedRow {
  std::size_t line = 0;
  std::string what;

  friend bool operator==(const DamagedRow&, const DamagedRow&) = default;
};

// A session log as every reader of one takes it (capture, panorama, focus
// stack, motion, real-time and card shot logs): its whole lines read as CSV,
// the first naming the columns. The rows are the later records as wide as the
// header, in order, blank lines left out; a record of another width, or one
// whose quotation mark is never closed, does not read and is a damaged row
// instead. A tail after the last line feed that tail_is_damage is a damaged
// row at its first line, not a torn one: it is never cut and never read as
// rows. A reader adds the rows whose fields it cannot use to `damaged`.
struct SessionLog {
  CsvRow header;
  std::vector<CsvRecord> rows;
  std::vector<DamagedRow> damaged;   // in line order (a reader's own come after)
  std::optional<std::size_t> torn;   // the line of a torn last line
  std::size_t keep = 0;              // where a resume cuts: whole_lines of the text, or all of it
};
SessionLog session_log(std::string_view text);

// What "from this line on" a damaged tail is: "from this line on, its lines end
// in a carriage return alone".
inline constexpr std::string_view LONE_CR_LINES = "from this line on, its lines end in a carriage return alone";

// "<log> line <n> is cut short: left out."
std::string cut_short_line(const fs::path& log, std::size_t line);
// "<file> line <n>: <what>; the row is left out."
std::string refused_row_line(const fs::path& file, std::size_t line, std::string_view what);
// One row a reader leaves out: its line in the file and what is said of it.
struct LeftOutRow {
  std::size_t line = 0;
  std::string text;

  friend bool operator==(const LeftOutRow&, const LeftOutRow&) = default;
};
// What a reader that does not resume says of `log`'s rows it leaves out: a
// refused_row_line for each damaged row in line order, then the
// cut_short_line of a torn last line.
std::vector<LeftOutRow> left_out_rows(const fs::path& log, std::vector<DamagedRow> damaged,
                                      const std::optional<std::size_t>& torn);
// The texts of left_out_rows alone.
std::vector<std::string> left_out_lines(const fs::path& log, std::vector<DamagedRow> damaged,
                                        const std::optional<std::size_t>& torn);
// A field that does not read as what it holds: "its <column> '<value>' is not
// <kind>" ("its frame '3x' is not a whole number").
std::string field_fault(std::string_view column, std::string_view value, std::string_view kind);
// Why a stopped session whose log `name` holds damaged rows is neither offered
// nor carried on: "the log <name> is damaged at line <n> (<what>)", with
// " and at <k> more line(s)" when there are others. Empty without damage.
std::string damaged_log_reason(std::string_view name, const std::vector<DamagedRow>& damaged);

// Drops a torn last line (whole_lines): the file keeps its whole lines (none:
// it is emptied). A file that ends in a line feed, an empty file, a missing or
// locked one and one whose tail is damage (tail_is_damage) are left as they
// are; nothing is reported. The file is cut in place, never rewritten.
void trim_cut_row(const fs::path& path);

// Cuts the file to its first `size` bytes in place (the rows after a point a
// resume takes again); OsError when it cannot.
void cut_file(const fs::path& path, std::uintmax_t size);

// `wanted` when nothing exists by that name, else the first of "<wanted>_2",
// "<wanted>_3" ... that is free.
fs::path unused_name(const fs::path& wanted);

// Makes the folder `parent` / `name` (and any missing parents) and returns it; when
// that name is taken, "<name>_2", "<name>_3" ... so two runs started in the same
// second never share a folder. OsError when no folder can be made.
fs::path create_new_folder(const fs::path& parent, std::string_view name);

// Whether a name read from a session's own files (a log's photo column, a
// record's field) may be joined to a folder: one plain, non-empty path
// component, not "." or "..", without "/", "\\" or a NUL, and with a stem
// (".jpg" alone is no name). A damaged or hand-edited file must not reach
// outside its folder.
bool plain_file_name(std::string_view name);

// Why a row's photo name is refused: "the photo name '<name>' is not a plain
// file name".
std::string photo_name_fault(std::string_view name);
// The refused_row_line of a row of a session's own file left out for its
// photo name: "<file> line <n>: the photo name '<name>' is not a plain file
// name; the row is left out."
std::string refused_name_line(const fs::path& file, std::size_t line, std::string_view name);

// Where a session's photo `name` (a plain file name read from its log) is: in
// `session` itself when it is there or the session record names no
// "photo_folder" (no such key, not a text, empty), else in the folder the
// record names (the watch folder of a watch camera), where a photo in neither
// place is named too. The session folder comes first, as the exports' session
// reader takes it: a copy of a session folder names its own photos, not those
// of the folder it was copied from, which its record names. Every reader that
// hands a session's rows with their paths to a project writer places them by
// this one rule.
fs::path session_photo_path(const fs::path& session, const Json& record, std::string_view name);

// Whether `name` is what an interrupted write of this program leaves: a
// "<name>.tmp" of an atomic write or a "<name>.part" of a photo copy. A
// stopped run's checks of the files it took pass over them: a kill leaves
// them, and they are no photo.
bool is_write_leftover(std::string_view name);

// Removes from `folder` (nothing below it is looked at) the regular files that
// are leftovers of interrupted writes (is_write_leftover) and that `ours`
// claims, given the name the write was making and the ending it left
// ("session.json" and ".tmp" for "session.json.tmp"): for the card import,
// which removes only what its own writes and a run's leave where they write,
// never a file of another program that ends the same way. What cannot be
// removed is left.
using LeftoverTest = std::function<bool(std::string_view written, std::string_view ending)>;
void tidy_session_folder(const fs::path& folder, const LeftoverTest& ours);

// Where a session log's bytes stop being UTF-8 text: the offset of the first
// byte that is no part of a UTF-8 character; none when there is none. A last
// line that ends inside one character (a row a power cut tore while it wrote
// an "é") is no fault: it is the log's torn last line (whole_lines), which
// every reader leaves out or cuts. Every other byte that is not UTF-8, in a
// whole line or in the tail before its last character, is. Every reader of a
// session's logs decides by this one function (read_log_text).
std::optional<std::size_t> log_utf8_fault(std::string_view text);

// A session's own log read whole, or why it could not be: missing (nothing of
// that name), or unreadable (a folder, a pipe or something else in its place,
// which is never opened; a read that fails; text that is not UTF-8 by
// log_utf8_fault). Every reader of a session's logs reads through this one
// function.
struct LogText {
  enum class State { ok, missing, unreadable };
  State state = State::missing;
  // Without a byte-order mark; a torn last line that ends inside a character
  // kept as it is (whole_lines leaves it out). For text that is not UTF-8 the
  // bytes read, so a reader can say where; else empty unless ok.
  std::string text;
  // Why it is unreadable, naming the file: "'<path>': it is not a regular
  // file", the system's error of a read ("[Errno 13] Permission denied:
  // '<path>'"), "<path> is not UTF-8 text".
  std::string problem;
  // The same without the path, for a line that names the log itself: "it is
  // not a regular file", "[Errno 13] Permission denied", "it is not UTF-8
  // text".
  std::string reason;
  bool utf8 = true;  // false: unreadable because the text is not UTF-8
  // The bytes of a byte-order mark dropped from the front (0 or 3): where the
  // text's offsets stand in the file.
  std::size_t dropped = 0;
};
LogText read_log_text(const fs::path& path);
// "the log <name> is missing", or "the log <name> cannot be read (<reason>)"
// with read_log_text's reason (its words without the path); empty for ok.
std::string log_problem(std::string_view name, LogText::State state, std::string_view reason);
// read_log_text for a reader that must have the log: its text, or OsError
// naming the file (missing: the system's "No such file or directory"; not a
// regular file; a read that fails) and ValueError for text that is not UTF-8.
std::string read_log_or_throw(const fs::path& path);

// The twins of a photo: the other regular files in its folder whose name
// without its last extension is the photo's (exact case) and whose extension
// is an image extension in any letter case (a raw file beside its JPEG), in
// name order. OsError when the folder cannot be listed.
std::vector<fs::path> photo_twins(const fs::path& photo);

// Makes a photo a run is about to log last through a power cut, whoever wrote
// it and its twins (a camera's server, a watch folder's program, the backlit
// pass's move, which takes the twins along): the bytes of the photo, then of
// each twin beside it (photo_twins), then their folder (sync_written_files).
// Every run calls it before the photo's sidecar and the row that names it. A
// placeholder of a photo still on the camera's card (CARD_SUFFIX) is no file
// and is passed over. OsError when a file cannot be flushed or the folder
// cannot be listed.
void sync_photo(const fs::path& photo);

// Numbers as runs: {5, 6, 7, 9} gives "5-7, 9".
std::string number_runs(const std::vector<std::int64_t>& numbers);

// The line a finder gives a stopped session it does not offer for RESUME:
// "<folder's name> is not offered for RESUME: <reason>."
std::string not_offered_line(const fs::path& folder, std::string_view reason);
// The reason a finder gives for a session record `name` it cannot read, with
// the reader's problem ("it is not valid JSON text"): "its <name> cannot be
// read (<problem>)".
std::string unreadable_record_reason(std::string_view name, std::string_view problem);
// The ending of a resumed run that finds its folder so when it starts:
// "Not carried on: <reason>; nothing in the session folder was changed": a
// run's end line closes the sentence, as for every other reason a run ends.
std::string not_resumed_text(std::string_view reason);

}  // namespace pivotta

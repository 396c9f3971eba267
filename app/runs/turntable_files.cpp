/*
 * Builds, reads back and repairs what a turntable capture leaves on disk, and formats the texts of
 * each shot. A stopped capture's log is read once into a StoppedCaptureLog; the problem check, the
 * list of kept photos and the opening for append all work from that same reading. Opening cuts the
 * file to the rows that stay, collects the first row of each ring, which done_at later queries,
 * and only then hands out a writer. Log columns are looked up by header name on reading but
 * written by position, so the row builder and CSV_FIELDS must agree. No state is held between
 * calls.
 */
#include "app/runs/turntable_files.h"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// None becomes an explicit null, so the key stays in the record and a reader can tell an absent
// reading from a forgotten one.
Json number_or_null(const std::optional<double>& x) { return x ? Json(r3(*x)) : Json(nullptr); }

// Accepts integers as well as floats. The nulls that to_json writes for absent readings are no
// numbers, so they come back as none.
std::optional<double> number_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A count stored as a float is truncated toward zero, so 3.0 and 3.7 both give 3. Text, null, a
// missing key and a number that is not finite give 0.
std::int64_t count_of(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float() && std::isfinite(it->get<double>())) {
    return static_cast<std::int64_t>(it->get<double>());
  }
  return 0;
}

// Strict reading of a log cell: an optional sign, then digits only. "+7" gives 7 and "-12" gives
// -12, while "", "-", " 3" and "1.0" give none, since neither blanks nor a decimal point are
// accepted.
std::optional<std::int64_t> whole_number(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A lone sign or empty text has no digits left here. At most 18 digits pass, which keeps the
  // value below 10^18 and so within 64 bits; the loop below needs no overflow check.
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

// A real number as Python's float() reads it, blanks around it allowed.
std::optional<double> real_number(const std::string& text) {
  std::size_t a = text.find_first_not_of(" \t\r\n");
  std::size_t b = text.find_last_not_of(" \t\r\n");
  if (a == std::string::npos) return std::nullopt;
  const std::string t = text.substr(a, b - a + 1);
  try {
    std::size_t used = 0;
    const double v = std::stod(t, &used);
    // stod stops quietly at the first character it cannot use: for "12.5x" it reports 4 of 5
    // characters used, and the text is refused instead of being read as 12.5.
    if (used != t.size()) return std::nullopt;
    return v;
  } catch (...) {
    // stod throws when the text starts with no number and when the value is out of range; both
    // count as no number.
    return std::nullopt;
  }
}

CsvField optional_field(const std::optional<std::string>& text) {
  return text ? CsvField(*text) : CsvField();
}

}  // namespace

fs::path new_turntable_folder(const fs::path& out_folder, std::string_view session, std::string_view stamp) {
  return create_new_folder(out_folder, safe_name(session, TURNTABLE_DEFAULT_NAME) + "_" + std::string(stamp));
}

Json turntable_session_record(const StartRecord& start) {
  Json meta = Json::object();
  meta["tool"] = std::string(TOOL_NAME) + " " + std::string(VERSION);
  meta["started"] = start.started;
  meta["plan"] = start.plan;
  meta["turn_start_deg"] = number_or_null(start.turn0);
  meta["tilt_start_deg"] = number_or_null(start.tilt0);
  meta["slide_start_cm"] = number_or_null(start.slide0);
  meta["turn_sdk"] = start.turn_sdk;
  meta["mask_folder"] = start.masks ? Json(std::string(MASK_FOLDER)) : Json(nullptr);
  meta["photo_folder"] = start.photo_folder;
  return meta;
}

std::optional<Json> read_turntable_record(const fs::path& folder) {
  const fs::path path = folder / path_from_utf8(TURNTABLE_SESSION_JSON);
  const LoadedJson loaded = load_json_file(path);
  if (loaded.state == FileState::ok) return loaded.value;
  // A missing file falls through to none with nothing renamed; only a file that is there but does
  // not read is moved aside.
  if (loaded.state == FileState::unreadable) {
    std::error_code ec;
    fs::rename(path, folder / path_from_utf8(TURNTABLE_BAD_JSON), ec);
    // A failed rename is raised, not returned as none: the caller would otherwise take the folder
    // for one without a record and could write over the unreadable file.
    if (ec) throw os_error(ec, path);
  }
  return std::nullopt;
}

void write_turntable_record(const fs::path& folder, const Json& meta) {
  write_session_json(folder / path_from_utf8(TURNTABLE_SESSION_JSON), meta);
}

// The start readings are stored unrounded here, unlike in the session record, which keeps three
// decimals. The three optional keys at the end are left out when they do not apply, and from_json
// then falls back to its defaults.
Json ResumeState::to_json() const {
  Json out = Json::object();
  out["folder"] = folder;
  out["turn0"] = turn0 ? Json(*turn0) : Json(nullptr);
  out["tilt0"] = tilt0 ? Json(*tilt0) : Json(nullptr);
  out["slide0"] = slide0 ? Json(*slide0) : Json(nullptr);
  out["ring"] = ring;
  out["pass"] = pass;
  out["stop"] = stop;
  out["lap"] = lap;
  out["done"] = done;
  if (turn_last) out["turn_last"] = *turn_last;
  if (turn_epoch) out["turn_epoch"] = *turn_epoch;
  if (finished) out["finished"] = true;
  return out;
}

// Does not fail on a mistyped key: each one is checked by itself, so one bad value does not cost
// the others. Anything but an object, or a record without a text folder, gives a state for which
// empty() is true.
ResumeState ResumeState::from_json(const Json& record) {
  ResumeState s;
  if (!record.is_object()) return s;
  if (const auto it = record.find("folder"); it != record.end() && it->is_string()) s.folder = it->get<std::string>();
  s.turn0 = number_of(record, "turn0");
  s.tilt0 = number_of(record, "tilt0");
  s.slide0 = number_of(record, "slide0");
  s.ring = count_of(record, "ring");
  s.pass = count_of(record, "pass");
  s.stop = count_of(record, "stop");
  s.lap = count_of(record, "lap");
  s.done = count_of(record, "done");
  s.turn_last = number_of(record, "turn_last");
  if (const auto it = record.find("turn_epoch"); it != record.end() && it->is_string()) {
    s.turn_epoch = it->get<std::string>();
  }
  if (const auto it = record.find("finished"); it != record.end() && it->is_boolean()) s.finished = it->get<bool>();
  return s;
}

namespace {

// The column of `name` in a header; the header's width when there is none.
std::size_t column_of(const CsvRow& header, std::string_view name) {
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == name) return c;
  }
  // The width is an index past the last column, which callers test for or pass to cell_of; that
  // gives empty text for it in a row no wider than the header.
  return header.size();
}

std::string cell_of(const CsvRow& row, std::size_t column) { return column < row.size() ? row[column] : std::string(); }

// Where the rows of `stop` at the end of the log begin (the log's size when
// it ends with none of them). Blank lines are no rows: one at the end does
// not hide the stop's rows before it.
std::size_t retaken_rows_begin(const SessionLog& log, std::size_t size, const RetakenStop& stop) {
  const std::size_t ring = column_of(log.header, "ring");
  const std::size_t at = column_of(log.header, "stop");
  const std::size_t pass = column_of(log.header, "pass");
  std::size_t begin = size;
  // Walks back from the last row and ends at the first that differs in ring, stop or pass, so
  // equal rows further up, behind another stop's, are kept. With rows beginning at 90, 150, 210
  // and 270 and the last two of the retaken stop, the result is 210. A ring or stop that is no
  // whole number compares unequal and ends the walk too.
  for (std::size_t r = log.rows.size(); r-- > 0;) {
    const CsvRow& row = log.rows[r].fields;
    if (whole_number(cell_of(row, ring)) != stop.ring || whole_number(cell_of(row, at)) != stop.stop ||
        cell_of(row, pass) != stop.pass) {
      break;
    }
    begin = log.rows[r].begin;
  }
  return begin;
}

}  // namespace

StoppedCaptureLog read_capture_log(const fs::path& folder) {
  StoppedCaptureLog stopped;
  LogText text = read_log_text(folder / path_from_utf8(CAPTURE_LOG));
  stopped.state = text.state;
  stopped.problem = std::move(text.problem);
  stopped.reason = std::move(text.reason);
  stopped.dropped = text.dropped;
  // The text is parsed only when it was read; in the other states `log` stays empty, so callers
  // must look at `state` before they trust an empty log.
  if (text.state == LogText::State::ok) stopped.log = session_log(text.text);
  return stopped;
}

std::string capture_log_problem(const StoppedCaptureLog& stopped) {
  if (stopped.state == LogText::State::missing) return {};
  if (stopped.state == LogText::State::unreadable) return log_problem(CAPTURE_LOG, stopped.state, stopped.reason);
  const SessionLog& log = stopped.log;
  std::vector<DamagedRow> damaged = log.damaged;
  const std::size_t ring = column_of(log.header, "ring");
  const std::size_t stop = column_of(log.header, "stop");
  for (const CsvRecord& row : log.rows) {
    for (const auto& [column, name] : {std::pair{ring, "ring"}, std::pair{stop, "stop"}}) {
      const std::string cell = cell_of(row.fields, column);
      // A column the header does not have is not held against the rows; otherwise every row of
      // such a log would be reported.
      if (column < log.header.size() && !whole_number(cell)) {
        damaged.push_back({row.line, field_fault(name, cell, "a whole number")});
        // One entry per row is enough: with both cells bad, only the ring is named.
        break;
      }
    }
  }
  return damaged_log_reason(CAPTURE_LOG, damaged);
}

std::string capture_log_problem(const fs::path& folder) { return capture_log_problem(read_capture_log(folder)); }

// The order matters: refuse an unreadable log before touching the file, cut it, collect the kept
// rows, write a header if nothing is left, and open the writer last so that it appends after the
// cut.
CaptureLog open_capture_log(const fs::path& folder, const StoppedCaptureLog* stopped,
                            const std::optional<RetakenStop>& retaken) {
  const fs::path path = folder / path_from_utf8(CAPTURE_LOG);
  const bool appending = stopped != nullptr && stopped->state != LogText::State::missing;
  // A log that is there but cannot be looked at holds the record of every
  // shot: it is never taken for a missing one.
  if (appending && stopped->state != LogText::State::ok) throw OsError(stopped->problem);
  RingDone ring_done;
  std::uintmax_t size = 0;
  if (appending) {
    const SessionLog& log = stopped->log;
    // The whole lines, less the retaken stop's rows at their end; a torn last
    // line goes with them.
    std::size_t keep = log.keep;
    if (retaken) keep = retaken_rows_begin(log, keep, *retaken);
    // Nothing whole left (a cut header, perhaps after a byte-order mark): the
    // header below replaces the file.
    if (keep > 0) {
      std::error_code ec;
      const std::uintmax_t on_disk = fs::file_size(path, ec);
      if (ec) throw os_error(ec, path);
      // `keep` counts from the start of the text, but the file may begin with a byte-order mark
      // that the text lacks. With a 3-byte mark and 120 bytes to keep, the file must end at 123;
      // cutting at 120 would tear the last kept row.
      const std::uintmax_t end = keep + stopped->dropped;
      if (end < on_disk) cut_file(path, end);
      size = std::min(end, on_disk);
    }
    const std::size_t ring_col = column_of(log.header, "ring");
    for (const CsvRecord& record : log.rows) {
      // Rows stand in file order, so the first one at or past the cut ends the loop. The rows just
      // dropped must not supply a ring's first row.
      if (record.begin >= keep) break;
      const CsvRow& row = record.fields;
      if (ring_col >= row.size()) continue;
      const std::optional<std::int64_t> ring = whole_number(row[ring_col]);
      if (!ring) continue;
      // The log numbers rings from 1 and RingDone from 0: a row of ring 3 is stored under key 2.
      const std::int64_t index = *ring - 1;
      // The first row of a ring wins; later ones are passed over.
      if (ring_done.contains(index)) continue;
      std::map<std::string, std::string> cells;
      // Bounded by both widths, so a short row simply lacks its last columns and done_at gives
      // none for them.
      for (std::size_t c = 0; c < log.header.size() && c < row.size(); ++c) cells[log.header[c]] = row[c];
      ring_done[index] = std::move(cells);
    }
  }
  if (size == 0) {
    // The header lands whole before the writer opens the file, so a kill at
    // any moment leaves a log with its header or none at all.
    std::vector<CsvField> header;
    for (std::string_view c : CSV_FIELDS) header.emplace_back(c);
    write_file_atomic(path, csv_row_text(header));
  }
  return CaptureLog{CsvWriter(path, CsvWriter::Mode::append), std::move(ring_done)};
}

// Uses the same cut as open_capture_log. The two must stay in step, or photos would be listed
// whose rows are removed, or the reverse.
std::vector<LoggedPhoto> kept_capture_photos(const StoppedCaptureLog& stopped,
                                             const std::optional<RetakenStop>& retaken) {
  std::vector<LoggedPhoto> out;
  if (stopped.state != LogText::State::ok) return out;
  const SessionLog& log = stopped.log;
  const std::size_t keep = retaken ? retaken_rows_begin(log, log.keep, *retaken) : log.keep;
  const std::size_t photo = column_of(log.header, "photo");
  const std::size_t pass = column_of(log.header, "pass");
  for (const CsvRecord& record : log.rows) {
    if (record.begin >= keep) break;
    std::string name = cell_of(record.fields, photo);
    if (name.empty() || !plain_file_name(name)) continue;
    out.push_back({std::move(name), cell_of(record.fields, pass)});
  }
  return out;
}

CaptureLog open_capture_log(const fs::path& folder, bool resuming, const std::optional<RetakenStop>& retaken) {
  // Null marks a new capture: whatever log the folder holds is replaced by a header alone, and
  // `retaken` has no effect.
  if (!resuming) return open_capture_log(folder, static_cast<const StoppedCaptureLog*>(nullptr), retaken);
  const StoppedCaptureLog stopped = read_capture_log(folder);
  return open_capture_log(folder, &stopped, retaken);
}

// `ring` counts from 0, as the keys of RingDone do, not from 1 as in the log's cells.
std::optional<double> done_at(const RingDone& ring_done, std::int64_t ring, const std::string& key) {
  const auto row = ring_done.find(ring);
  if (row == ring_done.end()) return std::nullopt;
  const auto cell = row->second.find(key);
  if (cell == row->second.end()) return std::nullopt;
  return real_number(cell->second);
}

// Absent readings are passed on as empty values in their fixed places; only the pitch is added on
// condition, so it has to come last.
SidecarFields capture_sidecar_fields(const CaptureShot& shot) {
  auto text = [](const std::optional<std::string>& t) { return t ? SidecarValue(*t) : SidecarValue(); };
  SidecarFields out = {
      {"Tool", std::string(TOOL_NAME) + " " + std::string(VERSION)},
      {"Ring", shot.ring},
      {"Stop", shot.stop},
      {"Shot", shot.shot},
      {"TurnTargetDeg", shot.turn_target},
      {"TurnDeg", text(shot.turn)},
      {"TurnErrorDeg", text(shot.turn_error)},
      {"TiltDeg", text(shot.tilt)},
      {"SlideCm", text(shot.slide)},
      {"Mode", shot.mode},
      {"Pass", shot.pass},
      {"CapturedAt", shot.time},
  };
  if (shot.pitch) out.push_back({"PitchDeg", *shot.pitch});
  return out;
}

// The cells are matched to CSV_FIELDS by position alone. A column added or moved there must be
// added or moved here too, or a resume would look up "ring", "stop" or "pass" and get another
// column's text.
std::vector<CsvField> capture_log_fields(const CaptureShot& shot) {
  return {shot.photo,
          shot.ring,
          shot.stop,
          shot.shot,
          shot.turn_target,
          optional_field(shot.turn),
          optional_field(shot.turn_error),
          optional_field(shot.tilt),
          optional_field(shot.slide),
          shot.mode,
          shot.move_s ? CsvField(*shot.move_s) : CsvField(),
          shot.time,
          shot.pass,
          shot.how};
}

// The modulo comes before the rounding: -90 gives "270.000", while -0.0001 becomes 359.9999 and
// prints as "360.000".
std::string turn_deg_text(double turned) { return pyfmt::fixed(pyfmt::mod(turned, 360.0), 3); }

// A flag counts only when it is a true boolean; a missing key or another type reads as false.
// "skipped" overrides the others, and a move both retried and nudged gives
// "move+re-approach+nudge".
std::string how_text(const Json& moved) {
  auto flag = [&moved](const char* key) {
    const auto it = moved.find(key);
    return it != moved.end() && it->is_boolean() && it->get<bool>();
  };
  if (flag("skipped")) return "skipped";
  std::string how = "move";
  if (flag("retried")) how += "+re-approach";
  if (flag("nudged")) how += "+nudge";
  return how;
}

// Ring 0, stop 4, the mask pass and the second of three shots give "<name>_r01_s005_backlit_b2".
// The widths are minimums, so stop 1000 takes four digits and is not cut.
std::string capture_stem(std::string_view safe_session, std::int64_t ring, std::int64_t stop, bool mask,
                         std::int64_t shots, std::int64_t k) {
  std::string stem = fmt::format("{}_r{:02d}_s{:03d}", safe_session, ring + 1, stop + 1);
  if (mask) stem += "_backlit";
  if (shots > 1) stem += fmt::format("_b{}", k);
  return stem;
}

}  // namespace pivotta

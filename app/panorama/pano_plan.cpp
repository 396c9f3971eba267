/*
 * Turns the records of a panorama session into checked values and back, and works out from a
 * session folder how far a stopped run got. Stored JSON passes through a small key reader that
 * throws on the first bad key, while the frame log is read row by row, with bad rows set aside
 * instead of thrown. check_stopped_pano joins both: it reads the log, counts frames per (row,
 * pos), then compares the files on disk with that count and the shot list. The (row, pos) pair is
 * the key that ties shots, log rows and photo names together, so all three must keep the same
 * numbering.
 */
#include "app/panorama/pano_plan.h"

#include <charconv>
#include <cmath>
#include <map>

#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/form_text.h"
#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/panorama/brackets.h"

namespace pivotta {

namespace {

// Reads the keys of one stored record, refusing the first of the wrong shape
// with a text that names it: the plan's "focal" is missing or not a number.
class Fields {
 public:
  // Keeps a reference to the record and a view of its name, so both must outlive the reader. The
  // from_json functions meet this by using it as a local with a literal for the name.
  Fields(const Json& j, std::string_view what) : j_(j), what_(what) {
    if (!j.is_object()) throw ValueError(std::string(what_) + " is not a record");
  }

  double real(const char* key) const {
    const Json& v = at(key, "a number");
    if (!v.is_number()) refuse(key, "a number");
    return v.get<double>();
  }
  std::int64_t whole(const char* key) const {
    const Json& v = at(key, "a whole number");
    // A whole number may also be stored as a float without a fraction: 3.0 gives 3, while 3.5 is
    // refused. The bound of 9.0e15 lies just under 2^53, where a double still holds each integer
    // exactly, and it keeps the cast within range.
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    refuse(key, "a whole number");
  }
  bool truth(const char* key) const {
    const Json& v = at(key, "true or false");
    if (!v.is_boolean()) refuse(key, "true or false");
    return v.get<bool>();
  }
  std::string text(const char* key) const {
    const Json& v = at(key, "a text");
    if (!v.is_string()) refuse(key, "a text");
    return v.get<std::string>();
  }
  // Does not throw, so the caller can tell a missing key (nullptr) from one that is present and
  // null.
  const Json* optional(const char* key) const {
    const auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }

  // Being noreturn lets the readers above end in a refusal without a return value after it.
  [[noreturn]] void refuse(const char* key, const char* kind) const {
    throw ValueError(std::string(what_) + "'s \"" + key + "\" is missing or not " + kind);
  }

 private:
  const Json& at(const char* key, const char* kind) const {
    const auto it = j_.find(key);
    if (it == j_.end()) refuse(key, kind);
    return *it;
  }

  const Json& j_;
  std::string_view what_;
};

// A cell of a read-back row: its text, or empty when the row is short.
std::string cell(const CsvRow& row, const std::map<std::string, std::size_t>& columns, std::string_view name) {
  // Columns are found by header name, so their order in the file does not matter. An unknown
  // column and a row that is too short both read as empty text.
  const auto it = columns.find(std::string(name));
  if (it == columns.end() || it->second >= row.size()) return {};
  return row[it->second];
}

// A frame row's field given as a number or its text.
std::string field_text(const Json& j, const char* key) {
  // Text stays as it is, and an integer is written in decimal. Anything else takes its JSON form,
  // so 1.5 becomes "1.5"; missing and null both become empty.
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return it->dump();
}

// Stricter than Fields::whole about floats: 3 and "3" are accepted, but a stored 3.0 gives none.
std::optional<std::int64_t> field_whole(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) return whole_number(it->get<std::string>());
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- rows and shots

Json Row::to_json() const { return Json{{"pitch", pitch}, {"n", n}, {"kind", kind}}; }

Row Row::from_json(const Json& j) {
  const Fields f(j, "a row");
  // Braced initialisers are evaluated left to right, so with several bad keys the error names
  // "pitch" before "n" and "n" before "kind". The order must also match the members of Row.
  return {f.real("pitch"), f.whole("n"), f.text("kind")};
}

Json Shot::to_json() const {
  return Json{{"row", row}, {"pos", pos}, {"yaw", yaw}, {"pitch", pitch}, {"kind", kind}, {"row_n", row_n}};
}

Shot Shot::from_json(const Json& j) {
  const Fields f(j, "a stored shot");
  return {f.whole("row"), f.whole("pos"), f.real("yaw"), f.real("pitch"), f.text("kind"), f.whole("row_n")};
}

Json shots_json(const std::vector<Shot>& shots) {
  Json out = Json::array();
  for (const Shot& s : shots) out.push_back(s.to_json());
  return out;
}

std::vector<Shot> shots_from_json(const Json& j) {
  // One bad entry throws out of the whole read, so a caller never gets a shortened shot list.
  if (!j.is_array()) throw ValueError("the stored \"shots\" is not a list");
  std::vector<Shot> shots;
  shots.reserve(j.size());
  for (const Json& s : j) shots.push_back(Shot::from_json(s));
  return shots;
}

// ---------------------------------------------------------------- the plan

Json PanoPlan::to_json() const {
  return Json{{"focal", focal},
              {"sensor", sensor},
              {"sw", sw},
              {"sh", sh},
              {"mount", mount},
              {"lens", lens},
              {"overlap", overlap},
              {"pmin", pmin},
              {"pmax", pmax},
              {"zenith", zenith},
              {"nadir", nadir},
              {"pitch0", pitch0},
              {"rows", rows},
              {"pan_right", pan_right},
              {"tilt_ref", tilt_ref ? *tilt_ref : Json(nullptr)},
              {"tilt_up", tilt_up},
              {"precise", precise},
              {"bracket", bracket},
              {"frames", frames},
              {"ev", ev},
              {"order", order},
              {"engine", engine},
              {"watch", watch},
              {"wait", wait},
              {"settle", settle},
              {"out_folder", out_folder},
              {"session", session}};
}

PanoPlan PanoPlan::from_json(const Json& j) {
  const Fields f(j, "the stored plan");
  PanoPlan p;
  p.focal = f.real("focal");
  p.sensor = f.text("sensor");
  p.sw = f.real("sw");
  p.sh = f.real("sh");
  p.mount = f.text("mount");
  p.lens = f.text("lens");
  p.overlap = f.real("overlap");
  p.pmin = f.real("pmin");
  p.pmax = f.real("pmax");
  p.zenith = f.truth("zenith");
  p.nadir = f.truth("nadir");
  p.pitch0 = f.real("pitch0");
  p.rows = f.whole("rows");
  p.pan_right = f.truth("pan_right");
  const Json* ref = f.optional("tilt_ref");
  // The key itself is required even when there is no reference: null is valid, but a missing key,
  // a number or a text is refused. This matches to_json, which writes null for an empty tilt_ref.
  if (ref == nullptr || (!ref->is_null() && !ref->is_object())) f.refuse("tilt_ref", "a record or null");
  // A stored null leaves the optional empty, so a plan without a reference compares equal after a
  // round trip.
  if (ref->is_object()) p.tilt_ref = *ref;
  p.tilt_up = f.truth("tilt_up");
  p.precise = f.truth("precise");
  p.bracket = f.text("bracket");
  p.frames = f.whole("frames");
  p.ev = f.real("ev");
  p.order = f.text("order");
  p.engine = f.text("engine");
  p.watch = f.text("watch");
  p.wait = f.whole("wait");
  p.settle = f.real("settle");
  p.out_folder = f.text("out_folder");
  p.session = f.text("session");
  return p;
}

// ---------------------------------------------------------------- frame rows

Json FrameRow::to_json() const {
  // A frame without a bracket number is written as empty text, which field_whole reads back as
  // none.
  return Json{{"photo", photo},
              {"row", row},
              {"pos", pos},
              {"bracket", bracket ? Json(*bracket) : Json("")},
              {"ev", ev},
              {"shutter", shutter},
              {"yaw_target", yaw_target},
              {"yaw", yaw},
              {"pitch_target", pitch_target},
              {"pitch", pitch},
              {"time", time},
              {"_path", path}};
}

FrameRow FrameRow::from_json(const Json& j) {
  if (!j.is_object()) throw ValueError("a frame row is not a record");
  FrameRow f;
  const std::optional<std::int64_t> row = field_whole(j, "row");
  const std::optional<std::int64_t> pos = field_whole(j, "pos");
  // Row and pos are the two fields a frame cannot do without, because they say which shot it
  // belongs to. The others fall back to empty text or no bracket.
  if (!row) throw ValueError("a frame row's \"row\" is missing or not a whole number");
  if (!pos) throw ValueError("a frame row's \"pos\" is missing or not a whole number");
  f.photo = field_text(j, "photo");
  f.row = *row;
  f.pos = *pos;
  f.bracket = field_whole(j, "bracket");
  f.ev = field_text(j, "ev");
  f.shutter = field_text(j, "shutter");
  f.yaw_target = field_text(j, "yaw_target");
  f.yaw = field_text(j, "yaw");
  f.pitch_target = field_text(j, "pitch_target");
  f.pitch = field_text(j, "pitch");
  f.time = field_text(j, "time");
  f.path = field_text(j, "_path");
  return f;
}

std::vector<CsvField> FrameRow::log_fields() const {
  // The order here must stay that of PANO_CSV, since the values carry no names of their own.
  return {photo, row, pos, bracket ? CsvField(*bracket) : CsvField(), ev, shutter, yaw_target, yaw, pitch_target,
          pitch, time};
}

std::optional<std::int64_t> whole_number(std::string_view text) {
  std::string_view t = trim_view(text);
  // std::from_chars does not accept a leading plus, so one is removed first: "+2" reads as 2. The
  // check after it refuses "++2".
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text has to be used up. "3.0" stops at the point and gives none instead of 3, and a
  // value too large for 64 bits is refused through ec.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<double> real_number(std::string_view text) {
  std::string_view t = trim_view(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty() || t.front() == '+') return std::nullopt;
  double value = 0.0;
  // std::from_chars ignores the locale, so the decimal separator is a point on every system and
  // "1,5" is refused by the check for leftover text.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::string PanoLog::problem() const {
  // A log that could not be read is reported first, because its damaged list was never filled and
  // would look like a good log.
  if (state != LogText::State::ok) return log_problem(PANO_LOG, state, reason);
  return damaged_log_reason(PANO_LOG, damaged);
}

PanoLog read_pano_log(const fs::path& folder, const Json& meta) {
  PanoLog out;
  const fs::path path = folder / PANO_LOG;
  const LogText text = read_log_text(path);
  out.state = text.state;
  out.reason = text.reason;
  // Without readable text the result carries just the state and the reason; frames and the lists
  // stay empty.
  if (text.state != LogText::State::ok) return out;
  SessionLog log = session_log(text.text);
  out.torn = log.torn;
  std::map<std::string, std::size_t> columns;
  // With a column name that occurs twice, emplace keeps the first one.
  for (std::size_t i = 0; i < log.header.size(); ++i) columns.emplace(log.header[i], i);
  for (const CsvRecord& record : log.rows) {
    const CsvRow& row = record.fields;
    const std::string row_text = cell(row, columns, "row");
    const std::string pos_text = cell(row, columns, "pos");
    const std::optional<std::int64_t> row_no = whole_number(row_text);
    const std::optional<std::int64_t> pos_no = whole_number(pos_text);
    if (!row_no || !pos_no) {
      // Added to the damaged rows session_log already found, so that problem() reports both kinds
      // together. Such a row stops a resume, unlike a row refused for its photo name.
      log.damaged.push_back(
          {record.line, !row_no ? field_fault("row", row_text, "a whole number") : field_fault("pos", pos_text, "a whole number")});
      continue;
    }
    FrameRow f;
    f.photo = cell(row, columns, "photo");
    // A damaged or hand-edited log must not name a file outside the folder:
    // such a row is no frame, and its position is shot again.
    if (!f.photo.empty() && !plain_file_name(f.photo)) {
      out.refused.push_back(refused_name_line(path, record.line, f.photo));
      continue;
    }
    f.row = *row_no;
    f.pos = *pos_no;
    // A bracket cell that does not read leaves the bracket empty but keeps the row, since counting
    // frames needs only row and pos.
    f.bracket = whole_number(cell(row, columns, "bracket"));
    f.ev = cell(row, columns, "ev");
    f.shutter = cell(row, columns, "shutter");
    f.yaw_target = cell(row, columns, "yaw_target");
    f.yaw = cell(row, columns, "yaw");
    f.pitch_target = cell(row, columns, "pitch_target");
    f.pitch = cell(row, columns, "pitch");
    f.time = cell(row, columns, "time");
    f.path = f.photo.empty() ? std::string() : path_to_utf8(session_photo_path(folder, meta, f.photo));
    out.frames.push_back(std::move(f));
  }
  out.damaged = std::move(log.damaged);
  // The rows added in the loop come after those of session_log, so the list is put back into file
  // order here.
  std::stable_sort(out.damaged.begin(), out.damaged.end(),
                   [](const DamagedRow& a, const DamagedRow& b) { return a.line < b.line; });
  return out;
}

std::vector<FrameRow> read_pano_frames(const fs::path& folder, const Json& meta) {
  return read_pano_log(folder, meta).frames;
}

namespace {

// The digits at the front of `text` (at least `least`) as a number, and what follows.
std::optional<std::pair<std::int64_t, std::string_view>> leading_number(std::string_view text, std::size_t least) {
  // At most 18 digits are taken, which always fits a signed 64-bit integer, so the conversion
  // below cannot overflow. In a longer run the remaining digits stay in the rest and make the
  // caller refuse the name.
  std::size_t n = 0;
  while (n < text.size() && n < 18 && text[n] >= '0' && text[n] <= '9') ++n;
  if (n < least) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + n, value);
  return std::pair{value, text.substr(n)};
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> pano_file_position(std::string_view name, std::string_view stem) {
  // Takes the name apart from left to right, each step handing on what is left. With the stem
  // "pano", "pano_r02_p013_b1.jpg" gives (2, 13), while "pano2_r02_p013.jpg" fails because "2_r02"
  // does not start with "_r".
  if (!name.starts_with(stem)) return std::nullopt;
  std::string_view rest = name.substr(stem.size());
  if (!rest.starts_with("_r")) return std::nullopt;
  const auto row = leading_number(rest.substr(2), 2);
  if (!row || !row->second.starts_with("_p")) return std::nullopt;
  const auto pos = leading_number(row->second.substr(2), 3);
  if (!pos) return std::nullopt;
  rest = pos->second;
  // The bracket part is optional, but once "_b" is there it needs at least one digit. Its number
  // is dropped, so all frames of a bracket map to the same position.
  if (rest.starts_with("_b")) {
    const auto bracket = leading_number(rest.substr(2), 1);
    if (!bracket) return std::nullopt;
    rest = bracket->second;
  }
  if (!rest.starts_with('.')) return std::nullopt;
  return std::pair{row->first, pos->first};
}

std::set<std::pair<std::int64_t, std::int64_t>> complete_positions(const std::vector<FrameRow>& frames,
                                                                    std::size_t n_br) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> count;
  // Counts log rows, whatever their bracket value says. With n_br 3, a position with two rows is
  // not complete and one with three or more is.
  for (const FrameRow& f : frames) ++count[{f.row, f.pos}];
  std::set<std::pair<std::int64_t, std::int64_t>> done;
  for (const auto& [key, n] : count) {
    if (n >= n_br) done.insert(key);
  }
  return done;
}

std::size_t frames_per_position(const PanoPlan& plan) {
  // Takes the size of the offsets list built for the plan, so the count follows bracket_offsets if
  // its rules change.
  return plan.bracket != "none" ? bracket_offsets(plan.frames, plan.ev, plan.order).size() : 1;
}

PanoCheck check_stopped_pano(const fs::path& folder, const Json& meta, const PanoPlan& plan,
                             const std::vector<Shot>& shots) {
  PanoCheck check;
  check.log = read_pano_log(folder, meta);
  check.problem = check.log.problem();
  // The checks below compare the disk with the log, so they make no sense when the log itself does
  // not read.
  if (!check.problem.empty()) return check;
  check.done = complete_positions(check.log.frames, frames_per_position(plan));
  // The position a kill may have left half shot: the first the run would
  // take, since it shoots the shot list in order and skips what is complete.
  std::optional<std::pair<std::int64_t, std::int64_t>> current;
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> index;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const std::pair<std::int64_t, std::int64_t> at{shots[i].row, shots[i].pos};
    // Positions are numbered from 1 for the message. If a (row, pos) occurs twice in the list, the
    // first number is kept.
    index.emplace(at, static_cast<std::int64_t>(i) + 1);
    if (!current && !check.done.count(at)) current = at;
  }
  // File names are matched with the session name after safe_name, so this call must give the same
  // stem that the photos were named with.
  const std::string stem = safe_name(plan.session, "pano");
  std::set<std::int64_t> others;
  std::error_code ec;
  // The error_code forms do not throw. A failed step ends the loop, and the error is looked at
  // after it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // What an interrupted write left (a sidecar's ".tmp") is no photo.
    const std::string name = path_to_utf8(it->path().filename());
    if (is_write_leftover(name)) continue;
    const auto at = pano_file_position(name, stem);
    // Files of a complete position or of the one to be shot next are expected. When every position
    // is complete, current is empty and equals no file's position.
    if (!at || check.done.count(*at) || at == current) continue;
    // A position that is not in the shot list is ignored. The set turns several bracket files of
    // one position into one number and keeps the numbers sorted.
    if (const auto i = index.find(*at); i != index.end()) others.insert(i->second);
  }
  // A listing that broke off may have missed photos, so its error comes before whatever was found
  // until then.
  if (ec) {
    check.problem = "the folder cannot be listed";
  } else if (!others.empty()) {
    check.problem = std::string(others.size() == 1 ? "photos of position " : "photos of positions ") +
                    number_runs({others.begin(), others.end()}) + " are on disk but not in the log";
  }
  return check;
}

// ---------------------------------------------------------------- session record

Json session_record(const NewSession& s) {
  Json j = Json::object();
  j["tool"] = std::string(TOOL_NAME) + " " + std::string(VERSION);
  // stopped_sessions looks for this exact value and passes over records of any other kind. It also
  // treats the absence of "finished", which is not written here, as a run that has not finished.
  j["kind"] = "panorama";
  j["started"] = s.started;
  j["plan"] = s.plan.to_json();
  j["yaw_start"] = s.yaw_start;
  j["tilt_start"] = s.tilt_start ? Json(*s.tilt_start) : Json(nullptr);
  j["base_shutter"] = s.base_shutter ? Json(*s.base_shutter) : Json(nullptr);
  j["photo_folder"] = s.photo_folder;
  j["shots"] = shots_json(s.shots);
  return j;
}

ResumeRecord read_resume(const fs::path& folder) {
  const LoadedJson loaded = load_json_file(folder / PANO_SESSION_JSON);
  // A missing record is refused as well as an unreadable one. Trouble with the log does not throw:
  // the frames are then simply empty.
  if (loaded.state != FileState::ok) {
    throw ValueError("The session record " + path_to_utf8(folder / PANO_SESSION_JSON) + " cannot be read");
  }
  return {folder, loaded.value, read_pano_log(folder, loaded.value).frames};
}

}  // namespace pivotta

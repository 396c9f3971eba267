#include "app/card/card_files.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "app/card/card_sessions.h"
#include "app/card/photo_time.h"
#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/write_seam.h"
#include "app/imageio/photo_file.h"
#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "platform/file_io.h"

namespace pivotta {

namespace {

constexpr std::string_view NOTE_KEY = "unfinished";
constexpr std::string_view DOUBTFUL_KEY = "doubtful";

// "<stem><photo extension>" of one of `stems`, the extension in any letter case.
bool photo_of(std::string_view name, const std::set<std::string, std::less<>>& stems) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string ext = capture::text::ascii_lower(name.substr(dot));
  return stems.count(name.substr(0, dot)) > 0 && capture::is_one_of(capture::IMAGE_EXTS, ext);
}

// "<stem>.xmp" or "<stem>.zrpt.xmp" of one of `stems`.
bool sidecar_of(std::string_view name, const std::set<std::string, std::less<>>& stems) {
  for (const std::string_view ending : {std::string_view(".zrpt.xmp"), std::string_view(".xmp")}) {
    if (name.size() > ending.size() && name.ends_with(ending) &&
        stems.count(name.substr(0, name.size() - ending.size())) > 0) {
      return true;
    }
  }
  return false;
}

// A record of the import's in the session folder as a file holds it: whether
// the whole of it reads as the import writes it, a JSON object whose `key` is
// a list of entries each of which `entry` takes (false: it does not read and
// is left out). A file that is not there reads, and holds nothing.
bool read_card_list(const fs::path& path, std::string_view key, const std::function<bool(const Json&)>& entry,
                    const std::function<void()>& forget) {
  try {
    const LoadedJson loaded = load_json_file(path);
    if (loaded.state == FileState::missing) return true;
    if (loaded.state != FileState::ok) return false;
    const auto list = loaded.value.find(key);
    if (list == loaded.value.end() || !list->is_array()) return false;
    bool reads = true;
    for (const Json& item : *list) reads = entry(item) && reads;
    return reads;
  } catch (...) {
    // No memory for it, or a value of another kind: it names nothing.
    forget();
    return false;
  }
}

// Writes such a record with `list` under `key`, or removes it when `list` is
// empty and `on_disk`; `on_disk` then tells whether the session holds it.
void write_card_list(const fs::path& path, std::string_view key, Json list, bool& on_disk) {
  if (list.empty()) {
    std::error_code ec;
    if (on_disk && !fs::remove(path, ec) && ec) throw os_error(ec, path);
    // Its going need not last through a power cut as a photo must: kept, it
    // names what is gone or settled, which the next import drops.
    platform::sync_folder(path.parent_path());
    passed_write(path);
    on_disk = false;
    return;
  }
  Json record = Json::object();
  record[std::string(key)] = std::move(list);
  write_session_json(path, record);
  on_disk = true;
}

// A string of `entry` under `key` that is a plain file name, put in `into`.
bool plain_string(const Json& entry, const char* key, std::string& into) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string() || !plain_file_name(it->get_ref<const std::string&>())) return false;
  into = it->get<std::string>();
  return true;
}

// The note's shots as a file holds them, and whether the whole of it reads
// as the import writes it: a JSON object whose "unfinished" is a list of
// entries each of a "shot" and its "files", all plain file names. An entry
// that does not read is left out (a name that is no plain file name must not
// send a look outside the shot's folder).
struct HeldNote {
  std::vector<UnfinishedShot> shots;
  bool reads = true;
};

HeldNote read_note(const fs::path& path) {
  HeldNote out;
  out.reads = read_card_list(
      path, NOTE_KEY,
      [&out](const Json& entry) {
        UnfinishedShot shot;
        if (!entry.is_object() || !plain_string(entry, "shot", shot.stem) || !entry.contains("files") ||
            !entry["files"].is_array()) {
          return false;
        }
        for (const Json& file : entry["files"]) {
          if (!file.is_string() || !plain_file_name(file.get_ref<const std::string&>())) return false;
          shot.files.push_back(file.get<std::string>());
        }
        out.shots.push_back(std::move(shot));
        return true;
      },
      [&out] { out.shots.clear(); });
  return out;
}

// The files of `name` set aside in `session` because they did not read, by name.
std::vector<std::string> set_aside_in(const fs::path& session, std::string_view name) {
  const std::string prefix = std::string(name) + std::string(SET_ASIDE_MARK);
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(session, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const std::string file = path_to_utf8(it->path().filename());
    if (file.starts_with(prefix) && it->is_regular_file(kind)) out.push_back(file);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool logged(const std::vector<CardShot>& shots, std::string_view stem) {
  return std::any_of(shots.begin(), shots.end(), [&](const CardShot& s) { return s.stem == stem; });
}

// The first `shown` of `names` (at least one) joined as a sentence lists
// them ("a, b and c"), the rest counted (" and 3 more").
std::string listed(const Json& names, std::size_t shown) {
  const std::size_t named = std::max<std::size_t>(1, std::min(shown, names.size()));
  std::string list;
  for (std::size_t i = 0; i < named; ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") +
            (names[i].is_string() ? names[i].get<std::string>() : std::string());
  }
  if (named < names.size()) list += " and " + std::to_string(names.size() - named) + " more";
  return list;
}

}  // namespace

std::optional<fs::path> card_file_there(const fs::path& dest, std::string_view name) {
  const std::string ext = capture::extension_of(path_from_utf8(name));
  const std::string_view stem = name.substr(0, name.size() - ext.size());
  for (const std::string& variant : {ext, capture::text::ascii_lower(ext), capture::text::ascii_upper(ext)}) {
    const fs::path file = dest / path_from_utf8(std::string(stem) + variant);
    std::error_code ec;
    if (fs::exists(file, ec)) return file;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- the note

CardNote::CardNote(fs::path session, const std::vector<CardShot>& shots, double wall_seconds)
    : session_(std::move(session)) {
  const fs::path path = session_ / path_from_utf8(std::string(CARD_UNFINISHED));
  std::error_code ec;
  on_disk_ = fs::exists(fs::symlink_status(path, ec));
  const HeldNote held = read_note(path);
  for (const UnfinishedShot& shot : held.shots) {
    if (logged(shots, shot.stem) && !names(shot.stem)) shots_.push_back(shot);
  }
  std::erase_if(shots_, [this](const UnfinishedShot& shot) { return lacking(shot.stem).empty(); });
  changed_ = shots_ != held.shots || (on_disk_ && held.shots.empty());
  // A note that does not read may have named a shot that still lacks a file:
  // it is kept for the user to check, never replaced, and what of it reads
  // is the note from now on.
  if (!held.reads && set_file_aside(path, wall_seconds)) {
    on_disk_ = false;
    changed_ = false;
    if (!shots_.empty()) write();
  }
  unread_ = set_aside_in(session_, CARD_UNFINISHED);
}

bool CardNote::names(std::string_view stem) const {
  return std::any_of(shots_.begin(), shots_.end(), [&](const UnfinishedShot& s) { return s.stem == stem; });
}

std::vector<std::string> CardNote::lacking(std::string_view stem) const {
  std::vector<std::string> out;
  const auto it = std::find_if(shots_.begin(), shots_.end(), [&](const UnfinishedShot& s) { return s.stem == stem; });
  if (it == shots_.end()) return out;
  const fs::path dest = card_dest(session_, stem);
  for (const std::string& file : it->files) {
    if (!card_file_there(dest, file)) out.push_back(file);
  }
  return out;
}

void CardNote::add(const UnfinishedShot& shot) {
  if (names(shot.stem)) return;
  shots_.push_back(shot);
  write();
}

void CardNote::settle(std::string_view stem) {
  if (!names(stem) || !lacking(stem).empty()) return;
  std::erase_if(shots_, [&](const UnfinishedShot& s) { return s.stem == stem; });
  write();
}

void CardNote::settle() {
  const std::size_t before = shots_.size();
  std::erase_if(shots_, [this](const UnfinishedShot& shot) { return lacking(shot.stem).empty(); });
  if (changed_ || shots_.size() != before) write();
}

Json CardNote::waiting(const std::vector<CardShot>& shots) const {
  Json out = Json::array();
  for (const CardShot& shot : shots) {
    // A shot noted that lacks nothing now (its last copy made just before a
    // failure) waits for nothing: the next write of the note drops it.
    const std::vector<std::string> files = lacking(shot.stem);
    if (files.empty()) continue;
    Json lacks = Json::array();
    for (const std::string& file : files) lacks.push_back(file);
    out.push_back(Json{{"shot", shot.stem}, {"lacks", std::move(lacks)}});
  }
  return out;
}

std::string card_waiting_text(const Json& waiting) {
  if (!waiting.is_array() || waiting.empty()) return {};
  constexpr std::size_t SHOWN = 6;
  std::string text = "Still waiting for files an import cut short left out: ";
  for (std::size_t i = 0; i < std::min(waiting.size(), SHOWN); ++i) {
    const Json& entry = waiting[i];
    text += (i == 0 ? "" : "; ") + entry.value("shot", std::string()) + " lacks ";
    const Json lacks = entry.value("lacks", Json::array());
    for (std::size_t j = 0; j < lacks.size(); ++j) {
      text += (j == 0 ? "" : " and ") + (lacks[j].is_string() ? lacks[j].get<std::string>() : std::string());
    }
  }
  if (waiting.size() > SHOWN) text += "; and " + std::to_string(waiting.size() - SHOWN) + " more shot(s)";
  return text + ". Only the card those photos came from can complete them: import from it again before formatting it.";
}

std::string card_six_names(const std::vector<std::string>& names) {
  constexpr std::size_t SHOWN = 6;
  std::string text;
  for (std::size_t i = 0; i < std::min(names.size(), SHOWN); ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > SHOWN) text += " and " + std::to_string(names.size() - SHOWN) + " more";
  return text;
}

std::string card_unread_text(const Json& names, std::size_t shown) {
  if (!names.is_array() || names.empty()) return {};
  const bool one = names.size() == 1;
  return std::string(one ? "A note" : "Notes") + " of the shots an import left without all their files could not be " +
         "read: " + (one ? "it is" : "they are") + " kept in the session folder as " + listed(names, shown) +
         ". A shot may lack a file (a raw file or its JPEG) that only the card it came from holds: check the shots "
         "against that card before formatting it, then delete " + (one ? "that note" : "those notes") +
         " to end this warning.";
}

std::string card_doubtful_unread_text(const Json& names, std::size_t shown) {
  if (!names.is_array() || names.empty()) return {};
  const bool one = names.size() == 1;
  return std::string(one ? "A record" : "Records") + " of the files copied from a card not shown to be the session's "
         "could not be read: " + (one ? "it is" : "they are") + " kept in the session folder as " +
         listed(names, shown) + ". " + (one ? "It" : "They") + " may name photos in place that are another "
         "session's: until " + (one ? "it is" : "they are") + " deleted, no card is proved the session's by the "
         "photos in place and nothing is advised to be deleted. Check the photos in place against the card the "
         "session was shot on, then delete " + (one ? "that record" : "those records") + " to end this warning.";
}

void CardNote::write() {
  Json list = Json::array();
  for (const UnfinishedShot& shot : shots_) {
    Json files = Json::array();
    for (const std::string& file : shot.files) files.push_back(file);
    list.push_back(Json{{"shot", shot.stem}, {"files", std::move(files)}});
  }
  write_card_list(session_ / path_from_utf8(std::string(CARD_UNFINISHED)), NOTE_KEY, std::move(list), on_disk_);
  changed_ = false;
}

// ---------------------------------------------------------------- the doubtful copies

CardDoubts::CardDoubts(fs::path session, const std::vector<CardShot>& shots, double wall_seconds)
    : session_(std::move(session)) {
  const fs::path path = session_ / path_from_utf8(std::string(CARD_DOUBTFUL));
  std::error_code ec;
  on_disk_ = fs::exists(fs::symlink_status(path, ec));
  std::vector<DoubtfulCopy> held;
  const bool reads = read_card_list(
      path, DOUBTFUL_KEY,
      [&held](const Json& entry) {
        DoubtfulCopy copy;
        if (!entry.is_object() || !plain_string(entry, "shot", copy.stem) || !plain_string(entry, "file", copy.name) ||
            !entry.contains("card") || !entry["card"].is_string()) {
          return false;
        }
        copy.card = entry["card"].get<std::string>();
        held.push_back(std::move(copy));
        return true;
      },
      [&held] { held.clear(); });
  for (DoubtfulCopy& copy : held) {
    if (logged(shots, copy.stem)) copies_.push_back(std::move(copy));
  }
  keep_in_place();
  // A record that does not read may have named another session's photo in
  // place: it is kept for the user to check, never replaced, and what of it
  // reads is the record from now on.
  if (!reads && set_file_aside(path, wall_seconds)) {
    on_disk_ = false;
    if (!copies_.empty()) write();
  } else if (copies_.size() != held.size() || (on_disk_ && copies_.empty())) {
    write();
  }
  unread_ = set_aside_in(session_, CARD_DOUBTFUL);
}

void CardDoubts::keep_in_place() {
  std::vector<DoubtfulCopy> kept;
  placed_.clear();
  for (DoubtfulCopy& copy : copies_) {
    const std::optional<fs::path> file = card_file_there(card_dest(session_, copy.stem), copy.name);
    if (!file || names(*file)) continue;
    placed_.push_back(*file);
    kept.push_back(std::move(copy));
  }
  copies_ = std::move(kept);
}

bool CardDoubts::names(const fs::path& placed) const {
  // In any letter case: a disk that ignores it finds the recorded name in a
  // file listed in another.
  const std::string name = capture::text::ascii_lower(path_to_utf8(placed.filename()));
  return std::any_of(placed_.begin(), placed_.end(), [&](const fs::path& p) {
    return p.parent_path() == placed.parent_path() && capture::text::ascii_lower(path_to_utf8(p.filename())) == name;
  });
}

void CardDoubts::add(const std::vector<DoubtfulCopy>& copies) {
  const std::size_t before = copies_.size();
  for (const DoubtfulCopy& copy : copies) {
    const fs::path target = card_dest(session_, copy.stem) / path_from_utf8(copy.name);
    if (names(target)) continue;
    copies_.push_back(copy);
    placed_.push_back(target);
  }
  if (copies_.size() != before) write();
}

void CardDoubts::drop(const std::vector<DoubtfulCopy>& settled) {
  const std::size_t before = copies_.size();
  std::erase_if(copies_, [&](const DoubtfulCopy& c) {
    return std::find(settled.begin(), settled.end(), c) != settled.end();
  });
  keep_in_place();
  if (copies_.size() != before) write();
}

void CardDoubts::write() {
  Json list = Json::array();
  for (const DoubtfulCopy& copy : copies_) {
    list.push_back(Json{{"shot", copy.stem}, {"file", copy.name}, {"card", copy.card}});
  }
  write_card_list(session_ / path_from_utf8(std::string(CARD_DOUBTFUL)), DOUBTFUL_KEY, std::move(list), on_disk_);
}

// ---------------------------------------------------------------- the tidy

void tidy_card_session(const fs::path& session, const std::vector<CardShot>& shots,
                       const std::vector<fs::path>& projects) {
  std::map<fs::path, std::set<std::string, std::less<>>> stems;
  stems[session];
  for (const CardShot& shot : shots) stems[card_dest(session, shot.stem)].insert(shot.stem);
  std::set<std::string, std::less<>> project_names;
  for (const fs::path& project : projects) project_names.insert(path_to_utf8(project.filename()));
  for (const auto& [folder, own] : stems) {
    const bool top = folder == session;
    tidy_session_folder(folder, [&, &own = own](std::string_view written, std::string_view ending) {
      if (ending == ".part") return photo_of(written, own);
      if (sidecar_of(written, own)) return true;
      return top && (written.ends_with(".csv") || written.ends_with(".json") || project_names.count(written) > 0);
    });
  }
}

// ---------------------------------------------------------------- the same photo

std::vector<PlacedFault> card_broken_copies(const fs::path& dest, std::string_view stem) {
  std::vector<PlacedFault> out;
  for (const fs::path& file : card_files_in_place(dest, stem)) {
    if (const auto fault = imageio::photo_file_fault(file, imageio::PhotoLook::whole)) {
      out.push_back({path_to_utf8(file.filename()), *fault});
    }
  }
  return out;
}

bool same_kind(const fs::path& a, const fs::path& b) {
  return capture::text::ascii_lower(capture::extension_of(a)) == capture::text::ascii_lower(capture::extension_of(b));
}

std::vector<fs::path> card_files_lacking(const fs::path& dest, std::string_view stem,
                                         const std::vector<fs::path>& group) {
  std::vector<fs::path> absent;
  for (const fs::path& file : group) {
    if (!card_file_there(dest, std::string(stem) + capture::extension_of(file))) absent.push_back(file);
  }
  return absent;
}

namespace {

bool whole_in_place(const fs::path& placed, const std::vector<PlacedFault>& broken) {
  const std::string name = path_to_utf8(placed.filename());
  return std::none_of(broken.begin(), broken.end(), [&](const PlacedFault& b) { return b.name == name; });
}

}  // namespace

ExposureProof card_same_exposure(const fs::path& dest, std::string_view stem, const std::vector<fs::path>& group,
                                 const std::vector<PlacedFault>& broken, const CardDoubts& doubts) {
  std::vector<fs::path> placed = card_files_in_place(dest, stem);
  // The files that can vouch for the card first: a shot that holds one of
  // them proves the card whatever a recorded copy beside it shows.
  const auto recorded = [&doubts](const fs::path& file) { return doubts.names(file); };
  std::stable_partition(placed.begin(), placed.end(), [&](const fs::path& file) { return !recorded(file); });
  for (const fs::path& file_in_place : placed) {
    const bool whole = whole_in_place(file_in_place, broken);
    for (const fs::path& file : group) {
      if (!same_kind(file, file_in_place)) continue;
      if (whole ? same_bytes(file_in_place, file) : begins_card_file(file_in_place, file)) {
        return {true, !recorded(file_in_place)};
      }
    }
  }
  return {};
}

std::vector<CardPair> card_pairs(const fs::path& dest, std::string_view stem, const std::vector<fs::path>& group,
                                 const std::vector<PlacedFault>& broken) {
  std::vector<CardPair> out;
  for (const fs::path& placed : card_files_in_place(dest, stem)) {
    if (!whole_in_place(placed, broken)) continue;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(placed, ec);
    if (ec) continue;
    for (const fs::path& file : group) {
      if (!same_kind(file, placed)) continue;
      const std::uintmax_t card_size = fs::file_size(file, ec);
      if (ec) continue;
      out.push_back({placed, file, size, card_size});
    }
  }
  return out;
}

bool card_proved_by(const std::vector<CardPair>& pairs) {
  // The pairs worth reading (both files of one size), each with its kind,
  // and the smallest of each kind.
  struct Candidate {
    std::string kind;
    const CardPair* pair;
  };
  std::vector<Candidate> equal;
  std::map<std::string, std::uintmax_t> smallest;
  for (const CardPair& pair : pairs) {
    if (pair.sizes_differ()) continue;
    std::string kind = capture::text::ascii_lower(capture::extension_of(pair.placed));
    const auto [it, fresh] = smallest.try_emplace(kind, pair.placed_size);
    it->second = std::min(it->second, pair.placed_size);
    equal.push_back({std::move(kind), &pair});
  }
  // The kind of smaller files first and in it the smaller pairs first: the
  // session's own card shows at its cheapest pair.
  const auto order = [&](const Candidate& c) { return std::tuple(smallest.at(c.kind), c.kind, c.pair->placed_size); };
  std::stable_sort(equal.begin(), equal.end(),
                   [&](const Candidate& x, const Candidate& y) { return order(x) < order(y); });
  std::map<std::string, std::size_t> read;
  for (const Candidate& c : equal) {
    std::size_t& n = read[c.kind];
    if (n == CARD_PROOF_PAIRS) continue;
    ++n;
    if (same_bytes(c.pair->placed, c.pair->card)) return true;
  }
  return false;
}

namespace {

// A file read for a proof: a failure to open or read it is an OsError
// naming it, never "not that photo".
class ProofReader {
 public:
  explicit ProofReader(const fs::path& path) : path_(path) {
    if (const std::error_code ec = file_.open(path)) throw os_error(ec, path);
  }

  // Fills `into` with the next `want` bytes; false when the file ends first.
  bool next(char* into, std::size_t want) {
    std::size_t got = 0;
    if (const std::error_code ec = file_.read(into, want, got)) throw os_error(ec, path_);
    return got == want;
  }

  // Whether the file holds no byte after those read.
  bool at_end() {
    char more = 0;
    return !next(&more, 1);
  }

 private:
  fs::path path_;
  platform::FileReader file_;
};

// Whether the first `size` bytes of `a` and `b` are the same, read in pieces
// of `piece` bytes so that another photo is told at its first piece that
// differs; a file that ends first is not the same (it changed under the
// comparison). The first of the bytes go to `head`, as far as a photo's
// headers may reach, when it is given.
bool same_beginning(ProofReader& a, ProofReader& b, std::uintmax_t size, std::size_t piece, std::string* head) {
  std::vector<char> x;
  std::vector<char> y;
  try {
    x.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size, piece)));
    y.resize(x.size());
  } catch (const std::bad_alloc&) {
    // No memory for the buffers: nothing proved.
    return false;
  }
  for (std::uintmax_t done = 0; done < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(x.size(), size - done));
    if (!a.next(x.data(), n) || !b.next(y.data(), n) || !std::equal(x.begin(), x.begin() + n, y.begin())) {
      return false;
    }
    if (head) head->append(x.data(), std::min(n, PHOTO_HEAD_BYTES - head->size()));
    done += n;
  }
  return true;
}

}  // namespace

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
  const std::uintmax_t size = fs::file_size(a, ec);
  if (ec || fs::file_size(b, ec) != size || ec) return false;
  ProofReader x(a);
  ProofReader y(b);
  // Neither grew meanwhile either.
  return same_beginning(x, y, size, 1u << 20, nullptr) && x.at_end() && y.at_end();
}

bool begins_card_file(const fs::path& placed, const fs::path& card_file) {
  std::error_code ec;
  if (!fs::is_regular_file(placed, ec) || !fs::is_regular_file(card_file, ec)) return false;
  const std::uintmax_t size = fs::file_size(placed, ec);
  if (ec || size == 0 || fs::file_size(card_file, ec) < size || ec) return false;
  if (size < CARD_PROOF_JPEG) return false;
  ProofReader a(placed);
  ProofReader b(card_file);
  std::string head;
  if (!same_beginning(a, b, size, 65536, &head)) return false;
  if (!head.starts_with("\xFF\xD8")) return size >= CARD_PROOF_OTHER;
  // A JPEG: its headers (the quantisation and Huffman tables, the frame, an
  // Exif block) end where its image data begins.
  const std::optional<std::size_t> data =
      jpeg_scan_start(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
  return data && size >= *data + CARD_PROOF_JPEG;
}

}  // namespace pivotta

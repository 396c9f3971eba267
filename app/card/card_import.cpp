#include "app/card/card_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <system_error>

#include "app/card/card_engine.h"
#include "app/card/card_files.h"
#include "app/card/card_groups.h"
#include "app/card/card_match.h"
#include "app/card/card_sessions.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/core/time_text.h"
#include "app/imageio/photo_file.h"
#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

constexpr std::string_view SESSION_JSON = "session.json";
constexpr std::string_view PANO_LOG = "pano_log.csv";

// One file or row an import names: what the report calls it by (a file's
// name, "<log> line <n>") and the whole line the log keeps of it.
Json named(std::string name, std::string line) { return Json{{"name", std::move(name)}, {"line", std::move(line)}}; }

// The rows of `log` its reader left out, each named by its file and line.
void add_left_out(std::vector<Json>& refused, const fs::path& log, const std::vector<LeftOutRow>& rows) {
  for (const LeftOutRow& row : rows) {
    refused.push_back(named(path_to_utf8(log.filename()) + " line " + std::to_string(row.line), row.text));
  }
}

// A number as a log's "epoch" column holds it; none for anything else and for
// values that are not finite.
std::optional<double> finite_number(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\v\f";
  const std::size_t first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(SPACE) - first + 1);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The logged shots, in log order. A row that does not read is refused with a
// line in `refused`: of another width than the header, without a stem or a
// time it can be matched by, with a stem that is no plain file name (a
// damaged or hand-edited log must not send a copy outside the session, nor an
// empty stem turn every placeholder into a photo's name); so is a torn last
// line. A stem logged again (a run killed after firing shot the frame again)
// keeps only its last row: that is the shot the run's records name.
std::vector<CardShot> read_shots(const fs::path& log, std::vector<Json>& refused) {
  CsvTable table = read_csv_table(log);
  std::vector<CardShot> shots;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const CsvRow& row = table.rows[r];
    const std::optional<std::string> stem = table.field(row, "photo");
    const std::optional<std::string> epoch = table.field(row, "epoch");
    const std::optional<double> t = epoch ? finite_number(*epoch) : std::nullopt;
    if (!stem || !plain_file_name(*stem)) {
      table.damaged.push_back({table.lines[r], photo_name_fault(stem.value_or(""))});
      continue;
    }
    if (!t) {
      table.damaged.push_back({table.lines[r], field_fault("epoch", epoch.value_or(""), "a time in seconds")});
      continue;
    }
    std::erase_if(shots, [&](const CardShot& s) { return s.stem == *stem; });
    shots.push_back({*stem, *t});
  }
  add_left_out(refused, log, table.left_out(log));
  return shots;
}

std::string placeholder(const std::string& stem) {
  return stem + std::string(CARD_SUFFIX);
}

// Sets `key` in the map, keeping the place of an earlier entry of that key.
void put(CardRenames& renames, const std::string& key, const std::string& value) {
  for (auto& [k, v] : renames) {
    if (k == key) {
      v = value;
      return;
    }
  }
  renames.emplace_back(key, value);
}

// The placeholders of the shots that were in place already, named after the
// photo in place: an import cut short between its copies and its log rewrite
// left them in the records.
void put_in_place(CardRenames& renames, const fs::path& session, const std::vector<CardShot>& shots,
                  const std::vector<bool>& in_place) {
  for (std::size_t i = 0; i < shots.size(); ++i) {
    if (!in_place[i]) continue;
    const std::string& stem = shots[i].stem;
    if (const auto name = card_in_place(card_dest(session, stem), stem)) put(renames, placeholder(stem), *name);
  }
}

// Copies one card file to `to` through "<to>.part", with its times and
// permissions, so nothing is left under `to` unless the copy is whole.
void copy_photo(const fs::path& from, const fs::path& to) { copy_file_via_part(from, to); }

Json stems(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const std::string& s : list) out.push_back(s);
  return out;
}

bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string() || value.is_object() || value.is_array()) return !value.empty();
  return true;
}

// Adds the import's record to "session.json" (made when missing); a file that
// cannot be read (no regular file, far too large), is not a JSON object or
// cannot be written leaves the record out.
void record_import(const fs::path& session, const Json& record) {
  try {
    const fs::path path = session / SESSION_JSON;
    LoadedJson loaded = load_json_file(path);
    if (loaded.state == FileState::unreadable) return;
    Json data = std::move(loaded.value);
    data["card_import"] = record;
    write_session_json(path, data);
  } catch (...) {
    // the summary is returned all the same
  }
}

// Whether "session.json" holds the record of an import.
bool has_record(const fs::path& session) {
  try {
    const LoadedJson data = load_json_file(session / SESSION_JSON);
    return data.state == FileState::ok && data.value.contains("card_import");
  } catch (...) {
    return false;
  }
}

// The name of a file below `folder` as the user finds it there (its path from
// `folder`; its own name when it lies elsewhere).
std::string name_below(const fs::path& file, const fs::path& folder) {
  const fs::path relative = file.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return path_to_utf8(file.filename());
  return path_to_utf8(relative);
}

// The records of the card files that could not be read, each with the
// system's reason and the files of its group left on the card with it.
std::vector<Json> unread_records(const std::vector<CardUnread>& files, const fs::path& card_dir) {
  std::vector<Json> out;
  for (const CardUnread& f : files) {
    const std::string name = name_below(f.file, card_dir);
    std::string with;
    for (const fs::path& other : f.with) with += (with.empty() ? "" : " and ") + name_below(other, card_dir);
    out.push_back(named(name, name + " on the card cannot be read (" + os_error(f.error, f.file).what() +
                                  "): without its capture time it was left on the card" +
                                  (with.empty() ? "." : ", and " + with + " with it.")));
  }
  return out;
}

// Why an import found no photo to match: none there, or none that could be
// read (six named with the system's reason, the rest counted).
std::string no_photos_text(const fs::path& card_dir, const std::vector<CardUnread>& unread) {
  if (unread.empty()) return "No photos found in " + path_to_utf8(card_dir) + ".";
  std::vector<std::string> names;
  for (const CardUnread& f : unread) names.push_back(name_below(f.file, card_dir) + " (" + os_reason(f.error) + ")");
  return "The photos in " + path_to_utf8(card_dir) + " cannot be read: " + card_six_names(names) + ". " +
         std::string(CARD_UNREAD_ADVICE);
}

// The photos this import placed that the rival offset would take from other
// card files, or leave without one, or give one: for each, its files in the
// session ("files", empty when it has none), the card's files used and their
// capture time ("card", "taken") and those the rival would use ("other",
// "other_taken"), none of a side empty as null. A shot in place before this
// import is left out: its photo is not this match's doing.
Json rival_photos(const fs::path& session, const fs::path& card_dir, const std::vector<CardShot>& shots,
                  const std::vector<bool>& in_place, const std::vector<CardGroup>& groups, const CardMatch& match) {
  const auto group_of = [](const std::vector<std::pair<std::size_t, std::size_t>>& pairs, std::size_t shot) {
    const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == shot; });
    return it == pairs.end() ? std::nullopt : std::optional<std::size_t>(it->second);
  };
  const auto card_files = [&](std::optional<std::size_t> g) {
    Json names = Json::array();
    if (g) {
      for (const fs::path& file : groups[*g].files) names.push_back(name_below(file, card_dir));
    }
    return names;
  };
  const auto taken = [&](std::optional<std::size_t> g) { return g ? Json(groups[*g].t) : Json(nullptr); };
  Json out = Json::array();
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const std::optional<std::size_t> used = group_of(match.pairs, s);
    const std::optional<std::size_t> other = group_of(match.rival_pairs, s);
    if (in_place[s] || used == other) continue;
    Json files = Json::array();
    if (used) {
      const fs::path dest = card_dest(session, shots[s].stem);
      for (const fs::path& file : groups[*used].files) {
        files.push_back(name_below(dest / path_from_utf8(shots[s].stem + capture::extension_of(file)), session));
      }
    }
    out.push_back(Json{{"shot", shots[s].stem},
                       {"files", files},
                       {"card", card_files(used)},
                       {"taken", taken(used)},
                       {"other", card_files(other)},
                       {"other_taken", taken(other)}});
  }
  return out;
}

// A record of a file in place whose line advises deleting its shot's files:
// the shot ("shot") and every file of it in place ("files", named below
// `session`), so that deleting what the report lists deletes the shot's
// files, its raw file of the card's size among them; `line` is given the
// files as "<a> and <b>".
Json shot_record(const fs::path& session, const fs::path& placed, const std::string& name,
                 const std::function<std::string(const std::string& files)>& line) {
  const std::string file = path_to_utf8(placed.filename());
  const std::string stem = file.substr(0, file.size() - capture::extension_of(placed).size());
  Json files = Json::array();
  std::string listed;
  for (const fs::path& in_place : card_files_in_place(placed.parent_path(), stem)) {
    files.push_back(name_below(in_place, session));
    listed += (listed.empty() ? "" : " and ") + files.back().get<std::string>();
  }
  Json record = named(name, line(listed));
  record["shot"] = stem;
  record["files"] = std::move(files);
  return record;
}

// The summary's records of the whole files in place held against the card,
// once the card is judged. A card proved the session's (`proved`) names each
// file of another size than the card's of its kind ("not_card"), with what
// to do and every file of its shot: the card shows which side is wrong. A
// card that is not (`!proved`) names every file held against it
// ("unproved"), and none is to be deleted: another session's card looks to
// every photo in place like a wrong photo, and the photos may as well be the
// strangers.
std::vector<Json> held_records(const std::vector<CardPair>& held, const fs::path& session, const fs::path& card_dir,
                               bool proved) {
  std::vector<Json> out;
  for (const CardPair& pair : held) {
    const std::string name = path_to_utf8(pair.placed.filename());
    const std::string card = name_below(pair.card, card_dir);
    const std::string said = name + " in place is not the card's " + card + " of that shot (another size): it was "
                             "kept as it is.";
    if (pair.sizes_differ() && proved) {
      out.push_back(shot_record(session, pair.placed, name, [&](const std::string& files) {
        return said + " If it came from another card, delete that shot's files from the session folder (" + files +
               ") and import from this card again.";
      }));
    } else if (pair.sizes_differ()) {
      out.push_back(named(name, said));
    } else if (!proved) {
      out.push_back(named(name, name + " in place is not shown to be the card's " + card + " of that shot: it was "
                                       "kept as it is."));
    }
  }
  return out;
}

// What a card proved the session's says of the files the doubtful record
// names, once its copies are made: a file of the very bytes of the card's
// file of its kind in its shot's group is settled (it goes from the record);
// one of other bytes, of any size, is named ("doubtful_not_card") with what to
// do, as a condition, and every file of its shot; one whose shot the card
// holds no file of its kind for stays on record, named ("doubtful"). OsError
// when a file cannot be read while it is compared.
struct Settled {
  std::vector<DoubtfulCopy> same;
  std::vector<Json> other;  // each with its "shot"
  std::vector<Json> unchecked;
};

// How every line of a recorded file begins: where it came from.
std::string copied_earlier(const DoubtfulCopy& copy, const std::string& session_name) {
  return copy.name + " was copied by an earlier import from " + copy.card + " on a card not shown to be the one " +
         session_name + " was shot on";
}

// The records of `copies`, recorded by earlier imports, that stay on record
// unchecked: the card is not proved the session's, or was not judged.
std::vector<Json> kept_on_record(const std::vector<DoubtfulCopy>& copies, const std::string& session_name) {
  std::vector<Json> out;
  for (const DoubtfulCopy& copy : copies) {
    out.push_back(named(copy.name, copied_earlier(copy, session_name) + ": it was kept as it is, and stays on "
                                   "record until the card " + session_name + " was shot on is imported."));
  }
  return out;
}

Settled settle_doubts(const CardDoubts& doubts, const fs::path& session, const fs::path& card_dir,
                      const std::vector<CardShot>& shots, const std::vector<CardGroup>& groups,
                      const CardMatch& match) {
  Settled out;
  const std::string session_name = final_name(session);
  for (const DoubtfulCopy& copy : doubts.copies()) {
    const std::optional<fs::path> placed = card_file_there(card_dest(session, copy.stem), copy.name);
    if (!placed) continue;
    const fs::path* card = nullptr;
    for (const auto& [s, g] : match.pairs) {
      if (shots[s].stem != copy.stem) continue;
      for (const fs::path& file : groups[g].files) {
        if (same_kind(file, *placed)) card = &file;
      }
    }
    if (card == nullptr) {
      out.unchecked.push_back(named(
          copy.name, copied_earlier(copy, session_name) + ": this card holds no file of that shot to check it by, "
                                                           "so it was kept as it is and stays on record."));
    } else if (same_bytes(*placed, *card)) {
      out.same.push_back(copy);
    } else {
      out.other.push_back(shot_record(session, *placed, copy.name, [&](const std::string& files) {
        return copied_earlier(copy, session_name) + ", and is not this card's " + name_below(*card, card_dir) +
               " of that shot. Check which card " + session_name + " was shot on: if it is this one, delete that "
               "shot's files from the session folder (" + files + ") and import from this card again.";
      }));
    }
  }
  return out;
}

// One card file to copy into a shot, and why.
struct Copy {
  fs::path file;
  fs::path target;
  std::string name;
  enum { fresh, completing, replacing } kind;
};

// What one pair brings its shot: the files to copy, and whether the shot is
// noted while they are copied (it takes one of several files, so a cut
// between them would leave it lacking one).
struct ShotCopies {
  std::string stem;
  std::optional<UnfinishedShot> noted;
  std::vector<Copy> copies;
};

// What the card says of the shots in place: the files kept because the card's
// cannot be shown to be that photo, the whole files held against the card's
// files of their kind (those that can vouch for the card, and apart those
// that cannot: a copy a card not shown to be the session's made, or any while
// a record of such copies is set aside), and whether a shot was proved the
// card's exposure by a file that can vouch (card_same_exposure), which proves
// the card the session's.
struct Said {
  std::vector<Json> kept;
  std::vector<CardPair> held;
  std::vector<CardPair> doubtful;
  bool shot_proved = false;
};

// What the card's `files`, the group paired with shot `stem`, bring it. A shot
// not in place takes each file not there yet, and its placeholder is renamed
// in `renames` to the group's first file. A shot in place takes only from a
// group of its exposure: the files it lacks, and a whole card file for each of
// its copies that is not whole (`broken`, from which those are taken out);
// from a group of another exposure nothing, and each copy that is not whole is
// said in `said.kept`. Whether the group is its exposure is asked only of a
// shot the group could bring a file: a whole shot reads nothing. Its whole
// files held against the card's of their kind go to `said.held`, or to
// `said.doubtful` when `doubts` names them.
ShotCopies plan_shot(const fs::path& session, const fs::path& card_dir, const std::string& stem, bool in_place,
                     const std::vector<fs::path>& files, std::vector<PlacedFault>& broken, const CardDoubts& doubts,
                     Said& said, CardRenames& renames) {
  const fs::path dest = card_dest(session, stem);
  ShotCopies shot{stem, {}, {}};
  if (in_place) {
    // While a record of doubtful copies is set aside, any file in place may
    // be one it named.
    const bool none_vouches = !doubts.unread().empty();
    for (const CardPair& pair : card_pairs(dest, stem, files, broken)) {
      (none_vouches || doubts.names(pair.placed) ? said.doubtful : said.held).push_back(pair);
    }
    const std::vector<fs::path> lacking = card_files_lacking(dest, stem, files);
    if (lacking.empty() && broken.empty()) return shot;
    // In place, but perhaps not whole as a shot (an import cut short between
    // a group's copies: a full disk, a kill, a card pulled out), or with a
    // file that is not whole: only a group that is that exposure gives to it.
    const ExposureProof proof = card_same_exposure(dest, stem, files, broken, doubts);
    if (!proof.same) {
      std::string card;
      for (const fs::path& file : files) card += (card.empty() ? "" : " and ") + name_below(file, card_dir);
      for (const PlacedFault& b : broken) {
        said.kept.push_back(
            named(b.name, b.name + " was kept as it is: " + card + " on the card cannot be shown to be that photo."));
      }
      return shot;
    }
    // A recorded copy shows its own shot's group (it came from that card),
    // but never the card to be the session's.
    said.shot_proved = said.shot_proved || (proof.vouches && !none_vouches);
    for (const fs::path& file : lacking) {
      const std::string name = stem + capture::extension_of(file);
      shot.copies.push_back({file, dest / path_from_utf8(name), name, Copy::completing});
    }
    for (const fs::path& file : files) {
      // A copy that is not whole gives way to the card's file of that photo
      // when that is whole.
      const auto it = std::find_if(broken.begin(), broken.end(),
                                   [&](const PlacedFault& b) { return same_kind(path_from_utf8(b.name), file); });
      if (it == broken.end() || imageio::photo_file_fault(file, imageio::PhotoLook::whole)) continue;
      shot.copies.push_back({file, dest / path_from_utf8(it->name), it->name, Copy::replacing});
      broken.erase(it);
    }
  } else {
    std::string primary;
    for (const fs::path& file : files) {
      const std::string name = stem + capture::extension_of(file);
      if (primary.empty()) primary = name;
      if (!card_file_there(dest, name)) shot.copies.push_back({file, dest / path_from_utf8(name), name, Copy::fresh});
    }
    put(renames, placeholder(stem), primary);
  }
  const bool adds =
      std::any_of(shot.copies.begin(), shot.copies.end(), [](const Copy& c) { return c.kind != Copy::replacing; });
  if (adds && files.size() > 1) {
    shot.noted = UnfinishedShot{stem, {}};
    for (const fs::path& file : files) shot.noted->files.push_back(stem + capture::extension_of(file));
  }
  return shot;
}

// What the copies of an import did: how many files, the names of those that
// are not whole photos (with their card file and fault), of those replaced and
// of those that completed a shot in place.
struct Copied {
  std::size_t copied = 0;
  std::vector<Json> not_whole;
  std::vector<std::string> replaced;
  std::vector<std::string> completed;
  std::vector<Copy> made;  // every copy, in the order made
};

// Copies what `plan` holds, shot by shot, into `done`, which tells what was
// copied when a copy fails; a noted shot is in `note` from before its first
// copy until its last file is in place.
void copy_planned(const std::vector<ShotCopies>& plan, CardNote& note, Copied& done) {
  for (const ShotCopies& shot : plan) {
    if (shot.noted) note.add(*shot.noted);
    for (const Copy& c : shot.copies) {
      copy_photo(c.file, c.target);
      ++done.copied;
      done.made.push_back(c);
      if (c.kind == Copy::replacing) {
        done.replaced.push_back(c.name);
        continue;
      }
      if (c.kind == Copy::completing) done.completed.push_back(c.name);
      // Copied all the same when it is not a whole photo (the card's file is
      // all there is), but said.
      if (const auto fault = imageio::photo_file_fault(c.target, imageio::PhotoLook::whole)) {
        done.not_whole.push_back(named(c.name, c.name + " (" + path_to_utf8(c.file.filename()) + " on the card) " +
                                                   *fault + ": it is not a whole photo."));
      }
    }
    if (shot.noted) note.settle(shot.noted->stem);
  }
}

}  // namespace

Json card_import(const fs::path& session, const fs::path& card_dir, const CardImportOptions& options) {
  const fs::path log = session / CARD_LOG;
  std::error_code ec;
  if (!fs::is_regular_file(log, ec)) {
    throw Abort(final_name(session) + " has no record of card photos (" + std::string(CARD_LOG) + ").");
  }
  std::vector<Json> refused;
  const std::vector<CardShot> shots = read_shots(log, refused);
  // A log with no shot in it leaves every placeholder in place: saying that
  // every photo is in place would be untrue.
  if (shots.empty() && refused.empty()) {
    throw Abort("The shot log " + std::string(CARD_LOG) + " of " + final_name(session) +
                " holds no shots: no card photo can be matched.");
  }
  // A copy or a rewrite that a kill cut short left its ".part" or ".tmp":
  // this import does that work again. Only those of its own names go.
  tidy_card_session(session, shots,
                    options.pano_project_paths ? options.pano_project_paths(session) : std::vector<fs::path>{});
  const ClockRef clock = options.clock ? options.clock : real_clock();
  // The shots an import cut short between their files left lacking some.
  CardNote note(session, shots, clock->wall());
  // The files in place a card not shown to be the session's copied: none of
  // them vouches for a card, and each is named until a card proved by other
  // files settles it.
  CardDoubts doubts(session, shots, clock->wall());
  const std::vector<DoubtfulCopy> recorded = doubts.copies();
  const bool unread_doubts = !doubts.unread().empty();
  // Whether the card was judged and not proved the session's, and what this
  // import copied: a failure after the judgement says so.
  bool doubtful_card = false;
  Copied done;
  // What the import says of them after a failure that ends it: the shots the
  // note names, and the notes set aside that may have named others.
  const auto still_waiting = [&] {
    std::string text = card_waiting_text(note.waiting(shots));
    const std::string unread = card_unread_text(stems(note.unread()));
    if (!unread.empty()) text += (text.empty() ? "" : " ") + unread;
    return text;
  };
  // A photo that cannot be read or written ends the import with its own
  // error (naming the file), then what still waits for the card, as a
  // sentence of its own.
  const auto ending = [&](const OsError& failure) {
    std::string text = failure.what();
    std::vector<std::string> sentences;
    // A retry of this card must not be taken for the session's card: what it
    // copied before the failure may have to come out again.
    if (doubtful_card) {
      std::vector<std::string> names;
      for (const Copy& c : done.made) names.push_back(c.name);
      sentences.push_back(
          names.empty() ? std::string("This card and the photos in place do not agree; no file was copied from it.")
                        : "This card and the photos in place do not agree, and the " + std::to_string(names.size()) +
                              " file(s) copied from it before the failure may be another session's photos: " +
                              card_six_names(names) + ".");
    }
    if (std::string waiting = still_waiting(); !waiting.empty()) sentences.push_back(std::move(waiting));
    for (const std::string& sentence : sentences) text += (text.ends_with('.') ? " " : ". ") + sentence;
    return OsError(text);
  };
  std::vector<bool> in_place(shots.size());
  // The copies in place that are not whole photos, by shot: a later import
  // replaces each from a card that holds that photo whole, and names it until then.
  std::vector<std::vector<PlacedFault>> broken(shots.size());
  std::size_t to_import = 0;
  bool any_broken = false;
  try {
    for (std::size_t i = 0; i < shots.size(); ++i) {
      in_place[i] = card_done(session, shots[i].stem);
      if (!in_place[i]) ++to_import;
      if (in_place[i]) broken[i] = card_broken_copies(card_dest(session, shots[i].stem), shots[i].stem);
      any_broken = any_broken || !broken[i].empty();
    }
  } catch (const OsError& failure) {
    throw ending(failure);
  }
  const auto kept_broken = [&broken] {
    std::vector<Json> lines;
    for (const std::vector<PlacedFault>& files : broken) {
      for (const PlacedFault& b : files) {
        lines.push_back(named(b.name, b.name + " " + b.fault + ": it is not a whole photo."));
      }
    }
    return lines;
  };
  // Every photo in place and nothing left to do: an import that a kill cut
  // short after its copies (placeholders left in the logs, or no record of it
  // yet) is carried to its end below instead, and so is a shot the note names
  // or a session holding a note set aside.
  CardRenames in_place_renames;
  put_in_place(in_place_renames, session, shots, in_place);
  const bool finished = to_import == 0 && card_rewrite_logs(session, in_place_renames).empty() && has_record(session);
  const auto short_summary = [&] {
    Json summary{{"copied", 0}, {"missing", Json::array()}, {"already", shots.size()}, {"offset", nullptr}};
    if (any_broken) summary["not_whole"] = kept_broken();
    if (!recorded.empty()) summary["doubtful"] = kept_on_record(recorded, final_name(session));
    if (unread_doubts) summary["unread_doubtful"] = stems(doubts.unread());
    if (!refused.empty()) summary["refused"] = refused;
    return summary;
  };
  const bool unread = !note.unread().empty();
  // While the record names a file in place, or one is set aside, the card is
  // read: the session holds photos that may be another session's, and only a
  // card proved the session's can tell.
  if (to_import == 0 && !any_broken && !note.on_disk() && !unread && doubts.empty() && !unread_doubts &&
      (shots.empty() || finished)) {
    return short_summary();
  }

  // A card file that cannot be read leaves its shot without a photo: it is
  // named, so that the card is read again before it is formatted.
  std::vector<CardUnread> unread_photos;
  const std::vector<CardGroup> groups = card_groups(card_dir, session, &unread_photos);
  if (groups.empty()) {
    // Every photo is in place: without the card there is nothing to record.
    if (to_import == 0 && note.empty() && !unread) {
      Json summary = short_summary();
      if (!unread_photos.empty()) summary["unread_photos"] = unread_records(unread_photos, card_dir);
      return summary;
    }
    const std::string waiting = still_waiting();
    throw Abort(no_photos_text(card_dir, unread_photos) + (waiting.empty() ? "" : " " + waiting));
  }
  const CardMatch match = card_match(shots, groups);

  std::vector<ShotCopies> plan;
  Said said;
  CardRenames renames;
  // Whether the card is the session's is settled before a byte is copied:
  // whatever the import advises, and what it says of the copies it makes,
  // rests on it.
  bool judged = false;
  bool proved = false;
  Settled settled;
  // Planning reads the photos it decides on (whether a card file is whole, is
  // the photo in place, is the session's), the copies read and write them.
  try {
    for (const auto& [s, g] : match.pairs) {
      ShotCopies shot = plan_shot(session, card_dir, shots[s].stem, in_place[s], groups[g].files, broken[s], doubts,
                                  said, renames);
      if (!shot.copies.empty()) plan.push_back(std::move(shot));
    }
    // A shot the planning proved by the card proves the card; else the whole
    // files in place held against it are read, a few, for the same bytes,
    // none of them a doubtful copy: that holds the bytes of the card it came
    // from. A card that pairs with no file in place is not judged: it only
    // places shots that are missing; one that pairs only with doubtful copies
    // is judged, and not proved.
    judged = !said.held.empty() || !said.doubtful.empty();
    proved = !judged || said.shot_proved || card_proved_by(said.held);
    doubtful_card = judged && !proved;
    if (doubtful_card) {
      // On record before the first of them is copied: a kill between two
      // copies must not leave one that a later import takes for the card's.
      std::vector<DoubtfulCopy> copies;
      for (const ShotCopies& shot : plan) {
        for (const Copy& c : shot.copies) {
          copies.push_back({shot.stem, c.name, name_below(c.file, card_dir)});
        }
      }
      doubts.add(copies);
    }
    copy_planned(plan, note, done);
    if (judged && proved && !recorded.empty()) {
      settled = settle_doubts(doubts, session, card_dir, shots, groups, match);
      doubts.drop(settled.same);
    }
  } catch (const OsError& failure) {
    throw ending(failure);
  }
  // Entries of shots that lack nothing now (an import cut after their last
  // copy) go too.
  note.settle();
  put_in_place(renames, session, shots, in_place);
  std::vector<Json> not_whole = done.not_whole;
  const std::vector<Json> still_broken = kept_broken();
  not_whole.insert(not_whole.end(), still_broken.begin(), still_broken.end());

  const std::vector<std::string> logs = card_rewrite_logs(session, renames);
  const std::vector<std::string> projects = card_projects(session, options.write_pano_projects, &refused);

  std::vector<std::string> missing;
  for (const std::size_t s : match.missing) {
    if (!card_done(session, shots[s].stem)) missing.push_back(shots[s].stem);
  }
  std::set<std::string> sources;
  for (const auto& [s, g] : match.pairs) sources.insert(groups[g].src);
  std::string time_from;
  for (const std::string& src : sources) time_from += (time_from.empty() ? "" : " and ") + src;

  const Json offset = match.offset ? Json(*match.offset) : Json(nullptr);
  Json summary{{"copied", done.copied},
               {"matched", match.pairs.size()},
               {"missing", stems(missing)},
               {"offset", offset},
               {"tol", match.tol},
               {"logs", stems(logs)},
               {"projects", stems(projects)},
               {"time_from", time_from},
               {"already", shots.size() - to_import}};
  if (!not_whole.empty()) summary["not_whole"] = not_whole;
  if (!done.replaced.empty()) summary["replaced"] = stems(done.replaced);
  if (!said.kept.empty()) summary["kept"] = said.kept;
  if (const std::vector<Json> held = held_records(said.held, session, card_dir, proved); !held.empty()) {
    summary[proved ? "not_card" : "unproved"] = held;
  }
  // The copies earlier imports recorded: settled by this card, named with
  // what to do, or still on record (not those this import copied again).
  std::vector<DoubtfulCopy> unsettled;
  for (const DoubtfulCopy& copy : recorded) {
    const bool copied_again = std::any_of(done.made.begin(), done.made.end(), [&](const Copy& c) {
      return c.name == copy.name && c.target.parent_path() == card_dest(session, copy.stem);
    });
    if (!copied_again) unsettled.push_back(copy);
  }
  std::vector<Json> on_record = judged && proved ? settled.unchecked : kept_on_record(unsettled, final_name(session));
  if (!on_record.empty()) summary["doubtful"] = std::move(on_record);
  if (!settled.other.empty()) summary["doubtful_not_card"] = settled.other;
  if (!proved) {
    // What a card that may be another session's filled: each copy named, as
    // the user may have to take it out again.
    std::vector<Json> copies;
    for (const Copy& c : done.made) {
      copies.push_back(named(c.name, c.name + " was copied from the card's " + name_below(c.file, card_dir) +
                                         ": if this card is not the one " + final_name(session) +
                                         " was shot on, it is another session's photo."));
    }
    if (!copies.empty()) summary["unproved_copies"] = std::move(copies);
  }
  if (!done.completed.empty()) summary["completed"] = stems(done.completed);
  // A shot whose recorded file this card shows to be another photo is not
  // sent back to the card that copied it: its line says what to do.
  Json waiting = Json::array();
  for (Json& shot : note.waiting(shots)) {
    const std::string stem = shot.value("shot", std::string());
    const auto named_other = [&](const Json& r) { return r.value("shot", std::string()) == stem; };
    if (std::none_of(settled.other.begin(), settled.other.end(), named_other)) {
      waiting.push_back(std::move(shot));
    }
  }
  if (!waiting.empty()) summary["waiting"] = std::move(waiting);
  if (unread) summary["unread_notes"] = stems(note.unread());
  if (unread_doubts) summary["unread_doubtful"] = stems(doubts.unread());
  if (!unread_photos.empty()) summary["unread_photos"] = unread_records(unread_photos, card_dir);
  if (!refused.empty()) summary["refused"] = refused;
  // Said only when a photo placed now depends on the choice.
  if (match.rival) {
    Json differ = rival_photos(session, card_dir, shots, in_place, groups, match);
    if (!differ.empty()) {
      summary["offset_rival"] = *match.rival;
      summary["rival_photos"] = std::move(differ);
    }
  }

  record_import(session, Json{{"when", local_time_text(clock->wall(), ISO_FORMAT)},
                              {"from", path_to_utf8(card_dir)},
                              {"matched", match.pairs.size()},
                              {"missing", stems(missing)},
                              {"camera_clock_offset_s",
                               match.offset ? daderuvid::pyfmt::round(*match.offset, 1) : 0.0}});
  if (options.log) options.log(summary);
  return summary;
}

std::vector<std::string> card_rewrite_logs(const fs::path& session, const CardRenames& renames) {
  std::vector<std::string> changed;
  if (renames.empty()) return changed;
  std::vector<fs::path> csv;
  std::vector<fs::path> json;
  std::error_code ec;
  fs::directory_iterator it(session, ec);
  if (ec) return changed;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = path_to_utf8(it->path().filename());
    if (name == CARD_LOG) continue;
    if (name.ends_with(".csv")) csv.push_back(it->path());
    if (name.ends_with(".json")) json.push_back(it->path());
  }
  std::sort(csv.begin(), csv.end());
  std::sort(json.begin(), json.end());
  const std::size_t logs = csv.size();
  csv.insert(csv.end(), json.begin(), json.end());
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const fs::path& file = csv[i];
    std::string text;
    try {
      text = read_file_bytes(file);
    } catch (const OsError&) {
      continue;
    }
    // A log is UTF-8 as every reader of one takes it: a torn last line cut
    // inside a character stays as it is, for a resume to cut.
    if (i < logs ? log_utf8_fault(text).has_value() : !is_utf8(text)) continue;
    bool touched = false;
    for (const auto& [from, to] : renames) {
      if (to.empty() || from.empty()) continue;
      for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        touched = true;
      }
    }
    if (!touched) continue;
    write_file_atomic(file, text);
    changed.push_back(path_to_utf8(file.filename()));
  }
  return changed;
}

std::vector<std::string> card_projects(const fs::path& session, const PanoProjectWriter& writer,
                                       std::vector<Json>* refused) {
  if (!writer) return {};
  std::error_code ec;
  const fs::path record = session / SESSION_JSON;
  const fs::path pano_log = session / PANO_LOG;
  if (!fs::exists(record, ec) || !fs::exists(pano_log, ec)) return {};
  try {
    const LoadedJson data = load_json_file(record);
    if (data.state != FileState::ok) return {};
    const Json plan = data.value.value("plan", Json(nullptr));
    if (!truthy(plan)) return {};
    CsvTable table = read_csv_table(pano_log);
    std::vector<Json> frames;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const CsvRow& row = table.rows[r];
      const std::optional<std::string> photo = table.field(row, "photo");
      if (!photo || photo->empty() || photo->ends_with(CARD_SUFFIX)) continue;
      // The project names each photo by its place in the session: a row that
      // names another place is no frame of it.
      if (!plain_file_name(*photo)) {
        table.damaged.push_back({table.lines[r], photo_name_fault(*photo)});
        continue;
      }
      Json frame = Json::object();
      for (const std::string& column : table.header) {
        const std::optional<std::string> value = table.field(row, column);
        frame[column] = value ? Json(*value) : Json(nullptr);
      }
      frame["_path"] = path_to_utf8(session_photo_path(session, data.value, *photo));
      frames.push_back(std::move(frame));
    }
    // A row that does not read, or a torn last line, is no frame either: a
    // frame placed from a number cut short would be placed wrong.
    if (refused) add_left_out(*refused, pano_log, table.left_out(pano_log));
    std::vector<std::string> names;
    for (const fs::path& written : writer(session, plan, frames)) names.push_back(path_to_utf8(written.filename()));
    return names;
  } catch (...) {
    // Any failure leaves the projects as they were written at the end of the run.
    return {};
  }
}

}  // namespace pivotta

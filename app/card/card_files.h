// What the card import keeps and decides in a session folder beside the photos
// it copies and the records it rewrites:
// - the note of the shots whose files are not all in place, CARD_UNFINISHED:
//   written whole and synced before the first of several copies into a shot,
//   and cleared once the shot's last file is in place, so an import cut short
//   between a shot's raw and its JPEG (a kill, a full disk, a card pulled out)
//   leaves the shot named until an import completes it, whatever imports come
//   between;
// - which of a session's leftovers of interrupted writes are the import's own
//   (or a run's) to remove;
// - the files of a shot in place and whether a card file is provably the photo
//   a file in place is: the same bytes, or their beginning well past the
//   photo's headers.
//
// The note, in the session folder, as the JSON writer writes every session
// record:
//
//   {
//     "unfinished": [
//       {"shot": "pot_r01_s006", "files": ["pot_r01_s006.NEF", "pot_r01_s006.JPG"]}
//     ]
//   }
//
// one entry per shot in the order noted, "files" the names the shot's card
// files take beside its sidecar (card_dest). A shot lacks a file while no
// file of that name lies there in the letter case written, in lower or in
// upper case of its extension. A note that does not read so is set aside as
// "card_import_unfinished.json.unreadable-<local date_time>" and stays until
// the user removes it.
//
// The record of what a card not shown to be the session's copied,
// CARD_DOUBTFUL, beside the note and written as the note is: whole and synced
// before the first copy of such an import and after each change, removed
// (the folder synced) once it names no file:
//
//   {
//     "doubtful": [
//       {"shot": "pot_r01_s002", "file": "pot_r01_s002.NEF", "card": "100CAM/IMG_0002.NEF"}
//     ]
//   }
//
// one entry per file copied (fresh, completing a shot or replacing a copy
// that was not whole), in the order copied: "file" the name it takes beside
// the shot's sidecar, looked for there as the note's files are, and "card"
// the card's file it came from, named below the card folder (never a path:
// the card may be mounted elsewhere next time, the session copied with its
// folder). Such a file holds that card's very bytes, so it must never vouch
// for that card, or for any card: it stays on record until a card proved the
// session's by other files holds the same bytes for that shot, or the user
// deletes it. A record that does not read is set aside as a note is
// ("card_import_doubtful.json.unreadable-<local date_time>"); while one is
// there no card is proved by the photos in place.
//
// The card import's worker, one import at a time. No clock is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/card/card_match.h"
#include "app/core/values.h"

namespace pivotta {

namespace fs = std::filesystem;

// The note of the shots an import left without all their files.
inline constexpr std::string_view CARD_UNFINISHED = "card_import_unfinished.json";

struct UnfinishedShot {
  std::string stem;
  std::vector<std::string> files;

  friend bool operator==(const UnfinishedShot&, const UnfinishedShot&) = default;
};

// The file named `name` in `dest`, its extension as written, in lower or in
// upper case; none when there is no such file.
std::optional<fs::path> card_file_there(const fs::path& dest, std::string_view name);

// The note of a session and what its shots still lack.
class CardNote {
 public:
  // The note as `session` holds it, of the shots of `shots` (by stem) that
  // still lack a file; an entry of a shot that lacks none, or of no logged
  // shot, is left out and goes at the next write. A note that does not read
  // as an import writes it (not JSON, cut short, an entry of another form or
  // with a name that is no plain file name) may have named a shot that still
  // lacks a file: a regular file is set aside (set_file_aside, `wall_seconds`
  // naming it), never replaced nor removed, and its entries that read are the
  // note from now on, written at once. OsError when it cannot be set aside or
  // written.
  CardNote(fs::path session, const std::vector<CardShot>& shots, double wall_seconds);

  bool empty() const { return shots_.empty(); }
  // The session holds a note file (naming a shot or not): an import that
  // wrote it has not ended.
  bool on_disk() const { return on_disk_; }
  bool names(std::string_view stem) const;
  // The names of `stem`'s noted files that are not in place (empty when it
  // is not noted).
  std::vector<std::string> lacking(std::string_view stem) const;
  // Notes `shot` before its first copy: written and synced at once (not
  // when it is noted already). OsError when it cannot be written.
  void add(const UnfinishedShot& shot);
  // Drops `stem` once it lacks no file, written at once when it was noted:
  // the note is removed once it names no shot. OsError when it cannot be
  // written.
  void settle(std::string_view stem);
  // Drops every shot that lacks no file now, and writes what is left when
  // that is not what the session holds.
  void settle();
  // The shots noted that still lack a file, in the log's order, each with
  // the files it lacks: [{"shot": stem, "lacks": [names]}].
  Json waiting(const std::vector<CardShot>& shots) const;
  // The names of the notes set aside in the session folder (by this import
  // or an earlier one), in name order: while there is one, a shot may lack a
  // file that no note names.
  const std::vector<std::string>& unread() const { return unread_; }

 private:
  void write();

  fs::path session_;
  std::vector<UnfinishedShot> shots_;
  bool changed_ = false;  // what is held differs from the session's note
  bool on_disk_ = false;  // the session holds a note
  std::vector<std::string> unread_;
};

// The record of the files copied from a card not shown to be the session's.
inline constexpr std::string_view CARD_DOUBTFUL = "card_import_doubtful.json";

// One file such a card copied into shot `stem`: its name in place, and the
// card's file it came from, named below the card folder.
struct DoubtfulCopy {
  std::string stem;
  std::string name;
  std::string card;

  friend bool operator==(const DoubtfulCopy&, const DoubtfulCopy&) = default;
};

// The record of a session: the files in place that a card not shown to be
// the session's copied.
class CardDoubts {
 public:
  // The record as `session` holds it, of the shots of `shots`: an entry whose
  // file is no longer in place (the user deleted it), or of no logged shot,
  // goes at once, and the record with it when it names nothing more. A record
  // that does not read as an import writes it is set aside (set_file_aside,
  // `wall_seconds` naming it), never replaced nor removed, and its entries
  // that read are the record from now on. OsError when it cannot be set
  // aside or written.
  CardDoubts(fs::path session, const std::vector<CardShot>& shots, double wall_seconds);

  // The entries, in the order recorded.
  const std::vector<DoubtfulCopy>& copies() const { return copies_; }
  bool empty() const { return copies_.empty(); }
  // Whether `placed`, a file in place, is one the record names.
  bool names(const fs::path& placed) const;
  // Records `copies` before they are made: written and synced at once (an
  // entry of a file recorded already is not added again). OsError when it
  // cannot be written.
  void add(const std::vector<DoubtfulCopy>& copies);
  // Drops `settled` (a card proved the session's holds their very bytes) and
  // every entry whose file is no longer in place, written at once when that
  // changes the record. OsError when it cannot be written.
  void drop(const std::vector<DoubtfulCopy>& settled);
  // The names of the records set aside in the session folder (by this import
  // or an earlier one), in name order: while there is one, a file in place
  // may be another session's photo that no record names.
  const std::vector<std::string>& unread() const { return unread_; }

 private:
  // The entries whose file is in place, each with the path it is found at.
  void keep_in_place();
  void write();

  fs::path session_;
  std::vector<DoubtfulCopy> copies_;
  std::vector<fs::path> placed_;  // where each entry's file lies
  bool on_disk_ = false;
  std::vector<std::string> unread_;
};

// What an import says while records of doubtful copies that did not read
// are set aside (their names, CardDoubts::unread): "A record of the files
// copied from a card not shown to be the session's could not be read: it is
// kept in the session folder as <name>. It may name photos in place that are
// another session's: until it is deleted, no card is proved the session's by
// the photos in place and nothing is advised to be deleted. Check the photos
// in place against the card the session was shot on, then delete that record
// to end this warning." (several: "Records ... they are kept ... as <a>, <b>
// and <c> ... They may name ... until they are deleted ... delete those
// records ..."; more than `shown`: the first `shown` named, then "and <n>
// more"). Empty for an empty list.
std::string card_doubtful_unread_text(const Json& names, std::size_t shown = 6);

// What an import says of the shots a note names (CardNote::waiting's list):
// "Still waiting for files an import cut short left out: <shot> lacks <file>
// (and <file>); ... Only the card those photos came from can complete them:
// import from it again before formatting it." Six shots named, the rest
// counted; empty for an empty list.
std::string card_waiting_text(const Json& waiting);

// The first six of `names` joined with ", ", the rest counted (" and 3
// more"): how the import and its report name a list of files or shots.
std::string card_six_names(const std::vector<std::string>& names);

// What an import says while notes that did not read are set aside (their
// names, CardNote::unread): "A note of the shots an import left without all
// their files could not be read: it is kept in the session folder as <name>.
// A shot may lack a file (a raw file or its JPEG) that only the card it came
// from holds: check the shots against that card before formatting it, then
// delete that note to end this warning." (several: "Notes ... they are kept
// ... as <a>, <b> and <c> ... delete those notes ..."; more than `shown`:
// the first `shown` named, then "and <n> more"). Empty for an empty list.
std::string card_unread_text(const Json& names, std::size_t shown = 6);

// Removes what interrupted writes of the import and of a run leave in the
// folders of `session` they write into: in the folder of each logged shot
// (card_dest), "<stem><photo extension>.part" and the ".tmp" of its sidecars
// ("<stem>.xmp", "<stem>.zrpt.xmp"); in the session folder itself, the
// ".tmp" of its ".csv" and ".json" files and of `projects` (the panorama's
// project files). Any other ".tmp" or ".part" (a user's, another program's)
// stays.
void tidy_card_session(const fs::path& session, const std::vector<CardShot>& shots,
                       const std::vector<fs::path>& projects);

// Whether `placed`, a file in place, is provably the photo `card_file` is:
// both regular files, `placed` no longer than `card_file` and byte for byte
// its beginning, and reaching well past the photo's headers (a JPEG at least
// CARD_PROOF_JPEG bytes into its image data, any other file at least
// CARD_PROOF_OTHER bytes long). An empty or header-only file proves nothing:
// the headers of two photos of one camera and one setting are alike. A file
// that ends early while it is read proves nothing either; one that cannot be
// opened or read is an OsError naming it, as in same_bytes.
inline constexpr std::uintmax_t CARD_PROOF_JPEG = 4096;
inline constexpr std::uintmax_t CARD_PROOF_OTHER = 262144;
bool begins_card_file(const fs::path& placed, const fs::path& card_file);

// A file of a shot in place that is not a whole photo: its name and what is
// wrong with it (imageio::photo_file_fault).
struct PlacedFault {
  std::string name;
  std::string fault;
};

// The files of shot `stem` in place in `dest` that are not whole photos.
std::vector<PlacedFault> card_broken_copies(const fs::path& dest, std::string_view stem);

// Whether two files are of one kind: their extensions alike but for letter case.
bool same_kind(const fs::path& a, const fs::path& b);

// The files of the card's `group` that a shot in place in `dest` still lacks:
// those whose name there ("<stem>" and the file's extension) is absent in
// the letter case of the card, in lower and in upper case. Asked before
// whether the group is the exposure in place (card_same_exposure), so a shot
// that lacks nothing is not compared; only a group of that exposure gives them.
std::vector<fs::path> card_files_lacking(const fs::path& dest, std::string_view stem,
                                         const std::vector<fs::path>& group);

// Whether the card's `group` is the exposure of shot `stem` in place in
// `dest`, `broken` its files that are not whole: a whole file in place holds
// the bytes of the group's file of its kind (same_bytes: the sizes first), or
// a file in place that is not whole is the beginning of the group's file of
// its kind, well past the photo's headers (begins_card_file). A group of
// another exposure (another card, another camera, the rival of a close
// match) proves neither, whatever its files' sizes and times. A file that
// `doubts` names may show its own shot's group (it came from that card), but
// it never vouches for the card: the files the record does not name are tried
// first. OsError when a file cannot be read while it is compared.
struct ExposureProof {
  bool same = false;     // the group is the exposure in place
  bool vouches = false;  // shown by a file no doubtful record names: the card is the session's
};
ExposureProof card_same_exposure(const fs::path& dest, std::string_view stem, const std::vector<fs::path>& group,
                                 const std::vector<PlacedFault>& broken, const CardDoubts& doubts);

// A whole file of a shot in place held against the card's file of its kind
// in the group the shot pairs with, and both their sizes.
struct CardPair {
  fs::path placed;
  fs::path card;
  std::uintmax_t placed_size = 0;
  std::uintmax_t card_size = 0;

  // Of another size: the card's file is not that photo, without a byte read.
  bool sizes_differ() const { return placed_size != card_size; }
};

// The whole files of shot `stem` in place in `dest` (not among `broken`), each
// with every file of its kind in the card's `group`; a file whose size cannot
// be read is left out. Nothing is read of either.
std::vector<CardPair> card_pairs(const fs::path& dest, std::string_view stem, const std::vector<fs::path>& group,
                                 const std::vector<PlacedFault>& broken);

// How many pairs of one kind of file the card's proof compares byte for
// byte at most.
inline constexpr std::size_t CARD_PROOF_PAIRS = 3;

// Whether `pairs`, the whole files in place held against the card, prove the
// card the session's: one of them holds the very bytes of its card file. It
// reads little, as a card that is the session's shows it at its first pair: a
// pair of two sizes is unequal without a byte read; of each kind of file at
// most CARD_PROOF_PAIRS pairs are compared, the kind of smaller files first
// and in it the smaller pairs first (a JPEG before a raw file); the first
// pair of the same bytes ends it. OsError when a file cannot be read while it
// is compared (same_bytes).
bool card_proved_by(const std::vector<CardPair>& pairs);

// Whether two files hold the same bytes: both regular files, of one size
// (nothing is read when the sizes differ), then equal piece by piece. A file
// that ends early or grows while it is read is no match (it changed under the
// comparison); one that cannot be opened or read is an OsError naming it with
// the system's reason: a read error is not another photo. Times prove
// nothing: a copy of a session made without them, or a disk that keeps whole
// seconds, changes them, and another camera's uncompressed raw of the same
// moment has the same size and time.
bool same_bytes(const fs::path& a, const fs::path& b);

}  // namespace pivotta

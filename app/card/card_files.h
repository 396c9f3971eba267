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
//   a file in place is.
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
// upper case of its extension.
//
// The card import's worker, one import at a time. No clock is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
  // shot, is left out and goes at the next write. A note that cannot be read
  // (not written whole by an import) names no shot.
  CardNote(fs::path session, const std::vector<CardShot>& shots);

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
  // The shots noted, in the log's order, each with the files it lacks:
  // [{"shot": stem, "lacks": [names]}].
  Json waiting(const std::vector<CardShot>& shots) const;

 private:
  void write();

  fs::path session_;
  std::vector<UnfinishedShot> shots_;
  bool changed_ = false;  // what is held differs from the session's note
  bool on_disk_ = false;  // the session holds a note
};

// What an import says of the shots a note names (CardNote::waiting's list):
// "Still waiting for files an import cut short left out: <shot> lacks <file>
// (and <file>); ... Only the card those photos came from can complete them:
// import from it again before formatting it." Six shots named, the rest
// counted; empty for an empty list.
std::string card_waiting_text(const Json& waiting);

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
// the headers of two photos of one camera and one setting are alike.
inline constexpr std::uintmax_t CARD_PROOF_JPEG = 4096;
inline constexpr std::uintmax_t CARD_PROOF_OTHER = 262144;
bool begins_card_file(const fs::path& placed, const fs::path& card_file);

// Whether two files are one exposure as the import's copy leaves them: the
// same size and modification time (the copy keeps both). A file whose size
// or time cannot be read is no match.
bool same_copy(const fs::path& a, const fs::path& b);

}  // namespace pivotta

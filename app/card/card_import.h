// The card import: brings home the photos a shutter-cable run left on the
// camera's card. Given a session folder (its shot log "card_shots.csv", its
// records naming each photo by its placeholder "<stem>.card", its sidecars) and
// the folder holding the card's photos, it groups the card's photos
// (card_groups), pairs them with the logged shots despite the camera clock's
// offset (card_match), copies each paired photo beside its shot's sidecar under
// the run's stem, replaces the placeholders in the session's ".csv" and ".json"
// files by the photos' names, has a panorama's projects written again, records
// the import in "session.json" and returns a summary.
//
//   Json summary = card_import(session, "/media/card/DCIM", {.write_pano_projects = writer});
//   // {"copied": 5, "matched": 5, "missing": ["pot_r01_s003"], "offset": 37.0, ...}
//
// The card folder is only read. What counts as in place is decided anew each
// time from the folders, so a second import copies only what the first did not
// place (the shots still missing, and the files of a shot it left half copied)
// and a finished session is left untouched. Where a file in place came from
// cannot be told from the folders when its card was in doubt, and a file a
// card copied cannot vouch for that card: the session keeps a record of those
// (CardDoubts) beside the note. A copy goes to "<target>.part"
// and is synced, renamed once whole and its folder synced, so an interrupted
// copy leaves nothing under the photo's name and no log is rewritten to name a
// photo a power cut could still empty; a copy that fails ends the import
// before any record is changed,
// and the next import also replaces the placeholders of the shots placed by it.
//
// Threads: the window's import worker, one import at a time; it touches only
// files. Time: the options' Clock for the record's local time of the import.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/values.h"

namespace pivotta {

namespace fs = std::filesystem;

// Writes a panorama's stitching projects in `folder` from its plan and the
// frames whose photos are in place (each the text fields of one "pano_log.csv"
// row by column name, with "_path", the photo's full path); returns the paths
// written. Errors pass to the caller.
using PanoProjectWriter =
    std::function<std::vector<fs::path>(const fs::path& folder, const Json& plan, const std::vector<Json>& frames)>;

// What the import says to do about card files that cannot be read.
inline constexpr std::string_view CARD_UNREAD_ADVICE =
    "Read the card in another reader and import from it again before formatting it.";

// Placeholder name to the photo's file name, in order.
using CardRenames = std::vector<std::pair<std::string, std::string>>;

struct CardImportOptions {
  // Called with the summary just before a full summary is returned.
  std::function<void(const Json& summary)> log = {};
  // The panorama's project writer; none: no project is written.
  PanoProjectWriter write_pano_projects = {};
  // The files that writer writes in `folder`: what an interrupted write of
  // them leaves is the import's to remove.
  std::function<std::vector<fs::path>(const fs::path& folder)> pano_project_paths = {};
  // The time of the import's record; none: the real clock.
  ClockRef clock = nullptr;
};

// Imports the card's photos into `session`; the summary's keys, in order:
// "copied", "matched", "missing" (stems), "offset", "tol", "logs", "projects",
// "time_from", "already", then, when there are any, the lists below. A
// record of a file or row is {"name", "line"}: what a report names it by (the
// file's name, "<log> line <n>") and the whole line said of it.
// - "not_whole": a record per file in place that is not a whole photo
//   (empty, not the image its name says, damaged or cut short; a copy made
//   now names the card's file too in its line);
// - "replaced": the names of the copies that were not whole and are now
//   replaced with the card's whole file of that photo (counted in "copied");
// - "kept": a record per file in place that is not whole and that the paired
//   card group cannot be shown to be ("<name> was kept as it is: <card
//   files> on the card cannot be shown to be that photo.");
// - "not_card": when the card is proved the session's (below), a record per
//   whole file in place whose paired group's file of its kind has another
//   size, with its shot ("shot") and every file of that shot in place
//   ("files", named below the session folder): "<name> in place is not the
//   card's <card file> of that shot (another size): it was kept as it is. If
//   it came from another card, delete that shot's files from the session
//   folder (<files, joined by " and ">) and import from this card again.";
// - "unproved": when the card is not proved the session's, a record per whole
//   file in place held against the card's file of its kind, none advising a
//   delete: "<name> in place is not the card's <card file> of that shot
//   (another size): it was kept as it is." or, of the same size, "<name> in
//   place is not shown to be the card's <card file> of that shot: it was kept
//   as it is." (another session's card looks to every photo in place like a
//   wrong photo, and the photos may as well be the strangers);
// - "unproved_copies": then a record per file this import copied: "<name>
//   was copied from the card's <card file>: if this card is not the one
//   <session name> was shot on, it is another session's photo."; each is
//   put on record (CardDoubts) before the first copy;
// - "doubtful": a record per file an earlier import of a card not proved the
//   session's copied, still on record and not checked now: "<name> was
//   copied by an earlier import from <card file> on a card not shown to be
//   the one <session name> was shot on: it was kept as it is, and stays on
//   record until the card <session name> was shot on is imported." (the
//   card is not proved, or not judged), or, when the card is proved the
//   session's and holds no file of its kind for that shot, "...: this card
//   holds no file of that shot to check it by, so it was kept as it is and
//   stays on record."; such a file is in none of the lists above;
// - "doubtful_not_card": when the card is proved the session's, a record per
//   such file of other bytes than the card's file of its kind in its shot's
//   group, with "shot" and "files" as in "not_card": "<name> was copied by
//   an earlier import from <card file> on a card not shown to be the one
//   <session name> was shot on, and is not this card's <card file> of that
//   shot. Check which card <session name> was shot on: if it is this one,
//   delete that shot's files from the session folder (<files>) and import
//   from this card again."; one of the same bytes leaves the record;
// - "completed": the names of the files copied into a shot that was in place
//   already but lacked them (an import cut short between the files of one
//   shot left its first ones alone; counted in "copied");
// - "waiting": the shots the note still names, [{"shot", "lacks"}] (an import
//   cut short left them without a file the card paired now did not give),
//   but for a shot of "doubtful_not_card": the card that would complete it
//   is not the one that cut it, and its line says what to do;
// - "unread_notes": the names of the notes set aside because they did not
//   read (CardNote::unread);
// - "unread_doubtful": the names of the records of doubtful copies set aside
//   because they did not read (CardDoubts::unread): while there is one, no
//   file in place vouches for the card, nor is any named in "unproved";
// - "unread_photos": a record per card file that could not be read, which
//   left its shot's group without a capture time (card_groups), named below
//   the card folder: "<name> on the card cannot be read (<OsError text>):
//   without its capture time it was left on the card[, and <the group's
//   other files> with it]." (also in the short summary of an import that
//   read the card with every shot in place);
// - "refused": a record per shot-log or panorama-log row left out (a "photo"
//   that is not a plain file name, a row that does not read, a torn last
//   line), its line naming the file's path and line;
// and "offset_rival" (card_match's rival offset) and "rival_photos"
// when the offset is uncertain for a photo this import placed (one record per
// such shot: "shot", "files" (its names in the session), "card" and "taken"
// (the card's files used and their capture time on the camera's clock),
// "other" and "other_taken" (those the rival offset would use); a side
// without a photo has an empty list and a null time).
//
// A card group gives to a shot in place only when it is that exposure: a
// whole file in place holds the bytes of the group's file of its kind
// (same_bytes: the sizes first; times prove nothing), or a file in place that
// is not whole is the beginning of the group's file of its kind well past the
// photo's headers (begins_card_file). That is asked only of a shot that lacks
// one of the group's files or holds one that is not whole: a whole shot reads
// no byte for it.
//
// The card is proved the session's when a shot is proved so, or when one of
// the whole files in place it pairs with holds the very bytes of the card's
// file of its kind (card_proved_by: a few pairs of one size, smallest
// first). It is judged only when it pairs with a whole file in place, before
// any copy; a card that pairs with none only places the shots missing. A
// file on record as copied from a card not proved (CardDoubts) never proves
// a card, neither by itself nor through its shot: it holds the very bytes of
// the card it came from. A card that pairs only with such files is judged,
// and not proved. After the copies of a card proved so, each recorded file
// is held against the card's file of its kind in its shot's group
// ("doubtful_not_card" above).
//
// Before the first copy into a shot that takes one of
// several files, the shot is noted in the session (CardNote, written and
// synced), and it stays noted until its last file is in place.
//
// When every logged shot was in place already, whole, an earlier import ended
// (no placeholder left, its record written) and the session holds no note,
// nor one set aside, nor a record of doubtful copies naming a file in place,
// nor one set aside, the short summary "copied" 0, "missing" [], "already",
// "offset" null, without reading the card folder; an import a kill cut short,
// a copy in place that is not whole, a note or a note set aside, a recorded
// copy or a record set aside, is carried on below instead (without a card to
// read: the short summary, with "not_whole", "doubtful" and
// "unread_doubtful"; for a noted shot or a note set aside the "No photos found"
// abort, followed by the shots still waiting and card_unread_text). Leftovers
// of the import's own interrupted copies and rewrites (tidy_card_session, with
// `pano_project_paths` for the projects) are removed once the shot log is
// read, and a note that does not read is set aside then. Abort "<session
// name> has no record of card photos (card_shots.csv).", "The shot log
// card_shots.csv of <session name> holds no shots: no card photo can be
// matched." and "No photos found in <card_dir>." (for a card folder none of
// whose photos can be read: "The photos in <card_dir> cannot be read: <six
// names, each with the system's reason>[ and <n> more]. " and
// CARD_UNREAD_ADVICE) before any photo or record
// is written; a failure to read the shot log or to write a log passes to the
// caller unchanged. A photo that cannot be read while it is looked at or
// copied, a failed copy and a note or record that cannot be written end the
// import as an OsError of their own text (which names the file), followed,
// each as a sentence of its own, when the card was judged and not proved
// before, by "This card and the photos in place do not agree, and the <n>
// file(s) copied from it before the failure may be another session's photos:
// <six names>." (none copied: "This card and the photos in place do not
// agree; no file was copied from it."), then by the shots still waiting and
// card_unread_text when there are any.
Json card_import(const fs::path& session, const fs::path& card_dir, const CardImportOptions& options = {});

// Replaces every placeholder of `renames` in the ".csv" files, then the ".json"
// files, directly in `session` (the shot log excepted), on their bytes; a file
// that cannot be read or is not UTF-8 is left alone; only a file whose text
// changes is written (whole or not at all). The names of the files written.
std::vector<std::string> card_rewrite_logs(const fs::path& session, const CardRenames& renames);

// A panorama session's projects written again with `writer` from its plan and
// the "pano_log.csv" frames whose photos are in place, each with the path its
// session record gives it (session_photo_path); the names of the files
// written. A row whose photo is not a plain file name is no frame: it is left
// out, with its record ({"name": "pano_log.csv line <n>", "line"}) added to
// `refused` when given.
// Empty without a writer, for a session that is no panorama, and when anything
// fails.
std::vector<std::string> card_projects(const fs::path& session, const PanoProjectWriter& writer,
                                       std::vector<Json>* refused = nullptr);

}  // namespace pivotta

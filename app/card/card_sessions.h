// Which session folders wait for photos from a camera's card, where the photo
// of a logged shot belongs, and whether it is in place. A session folder is any
// folder holding the shot log "card_shots.csv"; a shot's photo belongs beside
// its sidecar (<stem>.xmp, else <stem>.zrpt.xmp: the backlit pass keeps its own
// folder), else in the session folder; it is in place once a file of its stem
// with a photo extension (lower or upper case) lies there. The placeholder and
// the sidecars never count.
//
// Also the shot log read as a table (its header naming the columns), which the
// card import shares.
//
// They decide from what lies in the folders at the moment of the call, keep no
// state and write nothing. card_sessions runs on the GUI thread and never
// throws; the others serve the card import's worker. No clock is read (folder
// times are the folders' own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/csv.h"
#include "app/core/session_files.h"

namespace pivotta {

namespace fs = std::filesystem;

// The folder of the backlit pass inside a session folder.
inline constexpr std::string_view CARD_BACKLIT = "backlit";

struct CardSession {
  fs::path folder;
  std::int64_t waiting = 0;  // logged shots whose photo is not in place
  std::int64_t logged = 0;   // rows of the shot log

  friend bool operator==(const CardSession&, const CardSession&) = default;
};

// `root` and the folders directly inside it that hold a readable shot log, with
// their counts (waiting 0 included), newest modification time first (equal
// times: `root`, then its sub-folders in name order). A log that cannot be
// read or is not UTF-8, or a candidate that cannot be looked through, is left
// out; a time that cannot be read sorts as 0. Never throws.
std::vector<CardSession> card_sessions(const fs::path& root);

// The folder in which the photo of shot `stem` of `session` belongs.
fs::path card_dest(const fs::path& session, std::string_view stem);

// The photo files of shot `stem` in `dest` (card_dest's answer), in a card
// group's order; empty when there is none.
std::vector<fs::path> card_files_in_place(const fs::path& dest, std::string_view stem);

// The photo of shot `stem` in place in `dest`: the name of the first of
// card_files_in_place; none when there is none.
std::optional<std::string> card_in_place(const fs::path& dest, std::string_view stem);

// Whether the photo of shot `stem` is in place.
bool card_done(const fs::path& session, std::string_view stem);

// A session log read as a table, as every reader of one takes it
// (session_log): the first row names the columns; blank lines are no rows;
// the rows that do not read and a torn last line are no rows either, but kept
// apart to be named.
struct CsvTable {
  CsvRow header;
  std::vector<CsvRow> rows;
  std::vector<std::size_t> lines;  // each row's line in the file (the header's is 1)
  std::vector<DamagedRow> damaged;
  std::optional<std::size_t> torn;

  // A row's value of `column` (the last column of that name); none when the
  // header has no such column.
  std::optional<std::string> field(const CsvRow& row, std::string_view column) const;
  // Each row left out, with its line (left_out_rows).
  std::vector<LeftOutRow> left_out(const fs::path& path) const;
};

// Read as every session log is (read_log_or_throw: a byte-order mark dropped,
// a regular file only). OsError naming the file when it is missing, is no
// regular file or cannot be read; ValueError when it is not UTF-8.
CsvTable read_csv_table(const fs::path& path);

// Whether `bytes` are UTF-8 throughout.
bool is_utf8(std::string_view bytes);

// The last element of a folder's path, a trailing separator notwithstanding
// ("/data/pot_20240501_140307/" gives "pot_20240501_140307").
std::string final_name(const fs::path& folder);

}  // namespace pivotta

// What the TURNTABLE tab checks before a capture starts, and how it reports a
// finished card import. Pure functions of their arguments, no Qt, no clock:
// the window gathers the facts on the GUI thread and hands them in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/values.h"

namespace pivotta {

inline constexpr std::string_view START_NO_TURNTABLE =
    "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it.";

// The facts START looks at, as the window sees them at the press.
struct TurntableStartFacts {
  bool has_turn = false;
  std::string out_folder;  // the plan's, trimmed
  std::string engine;      // the plan's engine key
  bool watch_ok = false;   // the plan's watch folder names an existing folder
  std::string outside;     // why the rings cannot be reached, or ""
  std::optional<std::int64_t> ring_check_k;  // where CHECK RINGS left the camera
  // The battery refusals of the units serving TURN, TILT and SLIDE, in that order.
  std::vector<std::string> battery;
};

// Every reason START refuses, in the order the user should see them; empty: start.
std::vector<std::string> turntable_start_problems(const TurntableStartFacts& facts);

// One line of a card import's report and whether it is a warning.
struct ReportLine {
  std::string text;
  bool warn = false;

  friend bool operator==(const ReportLine&, const ReportLine&) = default;
};

// A card import's report: the paragraphs of its box, in order, and the lines
// the log keeps of them. A list of files or rows is one paragraph in the box,
// naming six and counting the rest ("and 3 more"), and in the log one line
// per file or row, whole; every other paragraph is logged as it stands.
struct CardReport {
  std::vector<ReportLine> lines;
  std::vector<ReportLine> log;

  // Whether any paragraph warns.
  bool warns() const;
};

// The report of a card import's summary (`session` named by `name`); empty when
// every photo was in place already (no "matched" in the summary), but for the
// files in place that are not whole ("not_whole"), the files an earlier import
// of a card not shown to be the session's copied ("doubtful"), the records of
// those that did not read ("unread_doubtful"), the card's files that cannot be
// read ("unread_photos") and the shot log's refused rows ("refused"), each a
// warning, always last. After the line of the copies: the copied files that are
// not whole photos ("not_whole", warning), the files replaced ("replaced"), the
// files in place kept because the card's could not be shown to be that photo
// ("kept", warning); for a card not shown to be the session's, one paragraph
// that says the card and the photos in place do not agree, naming those photos
// and nothing to delete ("unproved", warning); the earlier doubtful copies not
// checked now ("doubtful", warning); the files a card not shown to be the
// session's copied now ("unproved_copies", warning, also without "unproved");
// the whole files in place that are not the card's of their shot ("not_card",
// warning) and the earlier doubtful copies of other bytes than the card's
// ("doubtful_not_card", warning), each naming every file of the shots to
// delete; the files copied into shots in place that lacked them ("completed"),
// the shots still waiting for a file a cut import left out ("waiting",
// card_waiting_text, warning), the notes set aside because they did not read
// ("unread_notes", card_unread_text, warning), the records of doubtful copies
// set aside ("unread_doubtful", card_doubtful_unread_text, warning) and the
// card's files that cannot be read, with the system's reason ("unread_photos",
// warning, ending in CARD_UNREAD_ADVICE; with any, the shots without a photo,
// "missing", are said to be perhaps among those files, not missed by the
// camera). An uncertain offset ("offset_rival") is a warning after the clock
// line naming, for each photo of "rival_photos" (six at most, the rest
// counted), the card's files it is and those the other offset would make it,
// with their capture times, then how to match again.
CardReport card_report(const Json& summary, const std::string& name);

// What the box says, after the paragraphs it has room for, of those it
// leaves to the log.
std::string card_report_rest(std::size_t left_out);

// The text of the report's box: its paragraphs joined by an empty line. When
// `fits` says the box of that text would not fit the screen, the first
// paragraphs that fit with card_report_rest of the others after them (at
// least the first paragraph).
std::string card_report_box(const std::vector<ReportLine>& lines,
                            const std::function<bool(const std::string& text)>& fits);

}  // namespace pivotta

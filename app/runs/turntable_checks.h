// What the TURNTABLE tab checks before a capture starts, and how it reports a
// finished card import. Pure functions of their arguments, no Qt, no clock:
// the window gathers the facts on the GUI thread and hands them in.
#pragma once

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

// The report of a card import's summary (`session` named by `name`); empty
// when every photo was in place already (no "matched" in the summary), but for
// the shot log's refused rows ("refused"), each a warning, always last. The
// copied files that are not whole photos ("not_whole") are warnings after the
// line of the copies; the files in place kept because the card's could not be
// shown to be that photo ("kept") are warnings after the files replaced, and
// the whole files in place that are not the card's of their shot ("not_card")
// after those; the files copied into shots in place that lacked them
// ("completed", six named, the rest counted) are one line after those, the
// shots still waiting for a file a cut import left out ("waiting",
// card_waiting_text) a warning after it, and the notes set aside because
// they did not read ("unread_notes", card_unread_text) a warning after that.
// An uncertain offset ("offset_rival") is a warning after
// the clock line naming, for each photo of "rival_photos" (six at most, the
// rest counted), the card's files it is and those the other offset would
// make it, with their capture times, then how to match again.
std::vector<ReportLine> card_report(const Json& summary, const std::string& name);

}  // namespace pivotta

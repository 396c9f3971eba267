#pragma once
// The release check's decisions, apart from the network: reading a version
// number out of a text, the result record a check ends with (from the code host's
// answer or from a failure), whether the automatic check is due at start, and
// what the window writes and shows for a result. The request itself is made by
// the window's release checker; everything here is pure, safe on any thread, and
// takes the time as an argument.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/values.h"

namespace pivotta {

// (major, minor, patch), compared as integers: (1, 10, 0) > (1, 9, 5).
using VersionTriple = std::array<std::int64_t, 3>;

// The first "digits.digits" or "digits.digits.digits" anywhere in `text` (patch 0
// when there are two groups; a number too large for 64 bits is held at the
// largest); none when the text holds none. "Pivotta v1.2.3", "1.2.3-beta" and
// "1.2.3.4" all give (1, 2, 3); "v3" and "1." give none.
std::optional<VersionTriple> version_tuple(std::string_view text);

// How a check ended, carried from the request to the window by the signal hub.
struct UpdateResult {
  bool ok = false;                       // a version number was found in the latest release
  std::optional<VersionTriple> latest;   // that version
  std::string url;                       // the release's web page (RELEASES_URL unless the answer names one)
  std::string error;                     // why the check failed, for the user; empty when ok

  UpdateResult();
  Json to_json() const;
  // The record to_json() made; a malformed value gives a failed record.
  static UpdateResult from_json(const Json& value);

  friend bool operator==(const UpdateResult&, const UpdateResult&) = default;
};

// The texts of the failures the window tells apart.
inline constexpr std::string_view NO_RELEASE_ERROR = "no release has been published yet";
inline constexpr std::string_view BUSY_ERROR = "GitHub is busy right now -- please try again later";
inline constexpr std::string_view NO_VERSION_ERROR = "the latest release has no version number";
// The kind named for an answer that is not a release record.
inline constexpr std::string_view UNREADABLE_ANSWER = "unreadable answer";

// The record of a finished request: its HTTP status and body. A status outside
// 200-299 is an HTTP error (404: no release; 403, 429: busy; others: "GitHub
// answered <status>"); a body that is not a JSON object is "no connection
// (unreadable answer)"; otherwise the version comes from "tag_name", else from
// "name", and the page from "html_url" when that is an https address on the
// code host (anything else, a "javascript:" link or another site, gives
// RELEASES_URL).
UpdateResult result_from_answer(int status, std::string_view body);

// The record of a request that got no answer: "no connection (<kind>)".
UpdateResult result_from_failure(std::string_view kind);

// Whether the automatic check runs at start: not when simulating, not when
// switched off, not when `last` (seconds since the epoch; null, 0 or an empty
// text count as 0; any other value that is not a number counts as "not due") is
// less than UPDATE_EVERY_S before `now`, and not when it lies in the future.
bool auto_check_due(bool simulate, bool enabled, const Json& last, double now);

// What the window does with a result: a teal log line when the release is newer
// than this one, and a message box (its rich text) when the user asked or the
// release is newer. Every text taken from the answer is escaped.
struct UpdateReport {
  std::optional<std::string> log_line;
  std::optional<std::string> box_html;

  friend bool operator==(const UpdateReport&, const UpdateReport&) = default;
};
UpdateReport update_report(const UpdateResult& result, bool asked);

// The style block that opens every release-check and About box: links stay blue.
inline constexpr std::string_view LINK_STYLE = "<style>a { color:#5B9BD5; } a:visited { color:#5B9BD5; }</style>";

}  // namespace pivotta

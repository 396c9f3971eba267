/*
 * Builds the texts shown around a run. Plan text, warnings and blockers are escaped before they
 * are put into markup, while an end reason stays plain text with at most one hint added. Nothing
 * is kept between calls, and only the check for photos outside the session asks the file system.
 */
#include "app/core/run_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <array>
#include <filesystem>
#include <system_error>

#include "app/core/form_text.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"

namespace pivotta {

namespace {

// Only the items are escaped: `colour` and `sign` enter the markup as they are, so they must stay
// fixed texts.
void append_lines(std::string& out, const std::vector<std::string>& items, std::string_view colour,
                  std::string_view sign) {
  for (const std::string& item : items) {
    if (item.empty()) continue;
    out += "<br><span style=\"color:";
    out += colour;
    out += "; font-weight:600;\">";
    out += sign;
    out += html_escape(item);
    out += "</span>";
  }
}

}  // namespace

std::string plan_html(std::string_view text, const std::vector<std::string>& warns,
                      const std::vector<std::string>& blocks) {
  std::string out = html_escape(text);
  append_lines(out, warns, C_WARN, WARN_SIGN);
  append_lines(out, blocks, C_RED, BLOCK_SIGN);
  return out;
}

std::string why_hint(std::string_view why) {
  // What the camera server's engine says when no photo came: its own time-out,
  // an unknown name for the photo, a reported file that never arrived.
  static constexpr std::array<std::string_view, 4> NO_PHOTO = {"timed out", "no photo",
                                                               "did not get the photo", "did not appear"};
  std::string out(why);
  if (why.find("digiCamControl") == std::string_view::npos) return out;
  for (const std::string_view phrase : NO_PHOTO) {
    if (why.find(phrase) != std::string_view::npos) {
      // One hint is enough, even when several phrases match.
      out += CAMERA_STUCK_HINT;
      break;
    }
  }
  return out;
}

std::string eta_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
  // Capped before the cast, as converting a double beyond the int64 range is undefined; 125.9
  // becomes 125 and reads 2:05.
  const auto s = static_cast<std::int64_t>(std::min(seconds, 9e15));
  const std::int64_t sec = s % 60;
  return std::to_string(s / 60) + ":" + (sec < 10 ? "0" : "") + std::to_string(sec);
}

std::optional<std::string> photos_elsewhere(std::string_view engine, const std::string& watch,
                                            const std::string& session) {
  if (engine != "watch") return std::nullopt;
  const std::string folder = trimmed(watch);
  if (folder.empty()) return std::nullopt;
  const std::filesystem::path a = path_from_utf8(folder);
  const std::filesystem::path b = path_from_utf8(session);
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return std::nullopt;
  // When the file system cannot compare the two, as when neither exists, the spelling decides:
  // shots/./a and shots/a count as one folder.
  if (ec && a.lexically_normal() == b.lexically_normal()) return std::nullopt;
  return folder;
}

}  // namespace pivotta

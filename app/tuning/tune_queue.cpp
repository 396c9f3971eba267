/*
 * Builds the texts around a tuning run from plain values: the note on a list row, the refusal, the
 * question before anything moves and the report's first line. It also picks the trace folder,
 * packs the job's options and reads a failure out of a finished job's result. The functions share
 * no state and do not call one another.
 */
#include "app/tuning/tune_queue.h"

#include <algorithm>

#include "app/core/form_text.h"
#include "app/core/texts.h"
#include "app/core/time_text.h"

namespace pivotta {

std::string tune_note(const Json& record, const std::string& logical) {
  if (!record.is_object()) return {};
  auto tuned = record.find("tuned");
  if (tuned == record.end() || !tuned->is_string() || tuned->get<std::string>().empty()) return {};
  std::string when = tuned->get<std::string>();
  std::replace(when.begin(), when.end(), 'T', ' ');
  // Cut at 16 code points, never inside a character of a hand-edited text.
  std::size_t cut = 0;
  // n counts characters while cut counts bytes, so "2026-12-16 20:26:41" is cut at byte 16, before
  // the seconds, and a multi-byte character is taken whole.
  for (int n = 0; cut < when.size() && n < 16; ++n) {
    ++cut;
    while (cut < when.size() && (static_cast<unsigned char>(when[cut]) & 0xC0) == 0x80) ++cut;
  }
  std::string note = "  --  tuned " + when.substr(0, cut);
  auto as = record.find("logical");
  if (as != record.end() && as->is_string() && !as->get<std::string>().empty() && as->get<std::string>() != logical) {
    note += " as " + as->get<std::string>() + ": RE-TUNE";
  }
  return note;
}

std::string tune_refusal(const TuneRefusalFacts& f) {
  // Comes before the any_link test, so the rig text wins when no unit is connected either. If a
  // box can be ticked, the rig link is passed over and the tests below decide.
  if (f.rig_linked && !f.any_enabled) {
    return "The units are linked as one rig: tuning needs them on their own. Press UNLINK TO TUNE, take their "
           "batteries out for a few seconds, CONNECT.";
  }
  if (!f.any_link) {
    return "No unit is connected. Take the units' batteries out for a few seconds (after UNLINK TO TUNE), then "
           "CONNECT on the CONTROL tab -- the units to tune appear here.";
  }
  return "Tick at least one connected unit to tune.";
}

std::string tune_question(const std::vector<std::pair<std::string, std::string>>& axes) {
  std::string text = std::string(TUNE_NAME) + " will move: ";
  bool slide = false;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    if (i) text += ", ";
    text += axes[i].first + " (" + axes[i].second + ")";
    // Remembered across the loop so that the slider's extra time is added once, after the list.
    slide = slide || axes[i].first == "SLIDE";
  }
  text += ".\n\nEach unit runs a short series of moves, one unit at a time (about 2 minutes per head";
  if (slide) text += ", plus about 4 minutes for the slider";
  text += "). Keep the moving parts clear. STOP or Esc ends it at any time.";
  return text;
}

std::string tune_report_header(double wall) {
  return std::string(TUNE_NAME) + " -- " + local_time_text(wall, "%d %b %Y %H:%M");
}

std::string tune_trace_dir(const std::optional<std::string>& out_field, const std::string& out_folder) {
  if (out_field) {
    std::string t = trimmed(*out_field);
    // A field holding only blanks counts as empty and falls through to the folder setting, which
    // is returned untrimmed.
    if (!t.empty()) return t;
  }
  return out_folder;
}

TuneOptions tune_options(bool slider_ends, double pan_range, const std::string& trace_dir) {
  TuneOptions o;
  o.slider_ends = slider_ends;
  o.pan_range = pan_range;
  o.trace_dir = trace_dir;
  return o;
}

std::optional<std::string> tune_failure(const Json& result) {
  if (!result.is_object()) return std::nullopt;
  auto it = result.find("error");
  if (it == result.end()) return std::nullopt;
  // Any "error" key means failure, even with null under it, which reads "null". An empty text is
  // still a set optional, so callers must test for a value, not for words. Strings skip dump(),
  // which would put quotes round them.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace pivotta

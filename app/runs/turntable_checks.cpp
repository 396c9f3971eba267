#include "app/runs/turntable_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/card/card_files.h"
#include "app/core/time_text.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

std::vector<std::string> turntable_start_problems(const TurntableStartFacts& f) {
  std::vector<std::string> out;
  if (!f.has_turn) out.emplace_back(START_NO_TURNTABLE);
  if (f.out_folder.empty()) out.emplace_back("Choose an output folder.");
  if (f.engine == "watch" && !f.watch_ok) out.emplace_back("Choose the folder the camera software saves into.");
  if (!f.outside.empty()) out.push_back(f.outside);
  if (f.ring_check_k && *f.ring_check_k != 1) {
    out.push_back("CHECK RINGS left the camera at ring " + std::to_string(*f.ring_check_k) +
                  ": press CHECK RINGS until it is back at ring 1, then START.");
  }
  out.insert(out.end(), f.battery.begin(), f.battery.end());
  return out;
}

namespace {

std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return pyfmt::fixed(v.get<double>(), 0);
  return std::string();
}

const Json& key(const Json& obj, const char* name) {
  static const Json null;
  if (!obj.is_object()) return null;
  const auto it = obj.find(name);
  return it == obj.end() ? null : *it;
}

// The photos of an uncertain offset named one by one, at most this many.
constexpr std::size_t RIVAL_PHOTOS_SHOWN = 6;

// Names joined with " and ".
std::string names_of(const Json& list) {
  std::string out;
  if (!list.is_array()) return out;
  for (std::size_t i = 0; i < list.size(); ++i) out += (i == 0 ? "" : " and ") + text_of(list[i]);
  return out;
}

// A capture time on the camera's clock as its owner reads it: local date and
// time, with hundredths when the clock gives them.
std::string taken_text(double t) {
  const auto hundredths = static_cast<std::int64_t>(std::llround(t * 100.0));
  const std::int64_t whole = hundredths >= 0 ? hundredths / 100 : -((-hundredths + 99) / 100);
  const std::int64_t part = hundredths - whole * 100;
  std::string out = local_time_text(static_cast<double>(whole), "%Y-%m-%d %H:%M:%S");
  if (part != 0) out += (part < 10 ? ".0" : ".") + std::to_string(part);
  return out;
}

// One photo of an uncertain offset: the card's files it is, and those the
// `other` offset would make it.
std::string rival_photo_line(const Json& photo, const std::string& other) {
  const Json& files = key(photo, "files");
  const bool many = files.is_array() && files.size() > 1;
  const Json& card = key(photo, "card");
  const Json& alt = key(photo, "other");
  const auto card_side = [](const Json& names, const Json& t) {
    return names_of(names) + (t.is_number() ? " (taken " + taken_text(t.get<double>()) + ")" : std::string());
  };
  std::string line = files.is_array() && !files.empty()
                         ? names_of(files) + (many ? " are " : " is ") + card_side(card, key(photo, "taken"))
                         : text_of(key(photo, "shot")) + " has no photo";
  line += "; with " + other + " s ";
  if (alt.is_array() && !alt.empty()) {
    line += std::string(many ? "they" : "it") + " would be " + card_side(alt, key(photo, "other_taken")) + ".";
  } else {
    line += std::string(many ? "they" : "it") + " would have none.";
  }
  return line;
}

// The first six names of a list joined with ", ", the rest counted
// (" and 3 more").
std::string first_six(const Json& list) {
  std::string names;
  const std::size_t shown = std::min<std::size_t>(list.size(), 6);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) names += ", ";
    names += text_of(list[i]);
  }
  if (list.size() > 6) names += " and " + std::to_string(list.size() - 6) + " more";
  return names;
}

}  // namespace

std::vector<ReportLine> card_report(const Json& summary, const std::string& name) {
  std::vector<ReportLine> out;
  // Rows of the shot log refused as damaged, said whatever else happened.
  const auto refused = [&summary](std::vector<ReportLine> lines) {
    if (const Json& list = key(summary, "refused"); list.is_array()) {
      for (const Json& line : list) lines.push_back({text_of(line), true});
    }
    return lines;
  };
  // Files in place that are not whole photos, each a warning, until a card
  // that holds them whole replaces them.
  const auto not_whole = [&summary](std::vector<ReportLine>& lines) {
    if (const Json& broken = key(summary, "not_whole"); broken.is_array()) {
      for (const Json& line : broken) lines.push_back({text_of(line), true});
    }
  };
  const Json& matched = key(summary, "matched");
  if (matched.is_null()) {
    not_whole(out);
    return refused(out);
  }
  out.push_back({text_of(key(summary, "copied")) + " file(s) copied into " + name + " for " + text_of(matched) +
                     " photo(s); the card keeps its own copies.",
                 false});
  not_whole(out);
  if (const Json& replaced = key(summary, "replaced"); replaced.is_array()) {
    for (const Json& file : replaced) {
      out.push_back({text_of(file) + " was not a whole photo: replaced with the card's whole file.", false});
    }
  }
  for (const char* warned : {"kept", "not_card"}) {
    if (const Json& lines = key(summary, warned); lines.is_array()) {
      for (const Json& line : lines) out.push_back({text_of(line), true});
    }
  }
  if (const Json& completed = key(summary, "completed"); completed.is_array() && !completed.empty()) {
    out.push_back({"Copied beside photos already in place, which an import cut short had left without them: " +
                       first_six(completed) + ".",
                   false});
  }
  if (const std::string waiting = card_waiting_text(key(summary, "waiting")); !waiting.empty()) {
    out.push_back({waiting, true});
  }
  if (const std::string unread = card_unread_text(key(summary, "unread_notes")); !unread.empty()) {
    out.push_back({unread, true});
  }
  // Whole seconds, the sign always shown.
  const auto seconds = [](double s) {
    std::string num = pyfmt::fixed(s, 0);
    return num.starts_with('-') ? num : "+" + num;
  };
  if (const Json& off = key(summary, "offset"); off.is_number()) {
    const std::string num = seconds(off.get<double>());
    const Json& from = key(summary, "time_from");
    const std::string source = from.is_string() && !from.get<std::string>().empty() ? from.get<std::string>()
                                                                                   : std::string("photos");
    out.push_back({"The camera's clock is " + num + " s from this PC's (capture times from the " + source + ").",
                   false});
    // Another offset matched as well: stray photos on the card (test shots, another session) may have been taken.
    if (const Json& rival = key(summary, "offset_rival"); rival.is_number()) {
      const std::string other = seconds(rival.get<double>());
      std::string text = "The camera's clock offset is uncertain: " + num + " s and " + other +
                         " s match the shots equally well; the photos were matched with " + num + " s.";
      const Json& photos = key(summary, "rival_photos");
      const std::size_t n = photos.is_array() ? photos.size() : 0;
      const std::size_t shown = std::min<std::size_t>(n, RIVAL_PHOTOS_SHOWN);
      for (std::size_t i = 0; i < shown; ++i) text += " " + rival_photo_line(photos[i], other);
      if (n > shown) text += " And " + std::to_string(n - shown) + " more photo(s) would differ.";
      out.push_back({text + " Check them; to match again, delete the photos that are wrong from the session folder "
                            "and import from a folder holding only this session's photos.",
                     true});
    }
  }
  if (const Json& missing = key(summary, "missing"); missing.is_array() && !missing.empty()) {
    out.push_back({"No photo on the card for " + std::to_string(missing.size()) + " shot(s): " + first_six(missing) +
                       ". The camera did not take them (or they are on another card); their positions stay in the "
                       "log.",
                   true});
  }
  if (const Json& projects = key(summary, "projects"); projects.is_array() && !projects.empty()) {
    std::string names;
    for (std::size_t i = 0; i < projects.size(); ++i) {
      if (i > 0) names += ", ";
      names += text_of(projects[i]);
    }
    out.push_back({"Written again with the real photos: " + names + ".", false});
  }
  return refused(out);
}

}  // namespace pivotta

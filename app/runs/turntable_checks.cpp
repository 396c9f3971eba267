#include "app/runs/turntable_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/card/card_files.h"
#include "app/card/card_import.h"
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
  std::vector<std::string> names;
  for (const Json& item : list) names.push_back(text_of(item));
  return card_six_names(names);
}

// A record of a file or row the import names ({"name", "line"}): what the
// box names it by, and its whole line.
std::string name_of(const Json& record) { return text_of(key(record, "name")); }
std::string line_of(const Json& record) { return text_of(key(record, "line")); }

Json names_in(const Json& records) {
  Json out = Json::array();
  for (const Json& record : records) out.push_back(name_of(record));
  return out;
}

// Adds a paragraph to the box and to the log as it stands.
void say(CardReport& out, std::string text, bool warn) {
  out.lines.push_back({text, warn});
  out.log.push_back({std::move(text), warn});
}

// A list of records: one is said by its own line; more are one paragraph,
// `many` of their count and first six names, while the log keeps each line.
void say_list(CardReport& out, const Json& records, bool warn,
              const std::function<std::string(std::size_t count, const std::string& names)>& many) {
  if (!records.is_array() || records.empty()) return;
  if (records.size() == 1) {
    say(out, line_of(records[0]), warn);
    return;
  }
  out.lines.push_back({many(records.size(), first_six(names_in(records))), warn});
  for (const Json& record : records) out.log.push_back({line_of(record), warn});
}

// Files the import set aside as they did not read (`names`): the box names
// six of them in `text`, the log every one.
void say_set_aside(CardReport& out, const Json& names, std::string (*text)(const Json& names, std::size_t shown)) {
  if (!names.is_array() || names.empty()) return;
  out.lines.push_back({text(names, 6), true});
  out.log.push_back({text(names, names.size()), true});
}

// The shots of records that advise deleting a shot's files ({"shot",
// "files"}), each with every file of it in place, in the order first named:
// "<a> and <b>; <c> and <d>", six shots and the rest counted ("; and 3 more
// shot(s)"), so that deleting what is listed deletes those shots' files.
std::string shots_files(const Json& records) {
  constexpr std::size_t SHOWN = 6;
  std::vector<std::string> shots;
  std::vector<std::string> files;
  for (const Json& record : records) {
    const std::string shot = text_of(key(record, "shot"));
    if (std::find(shots.begin(), shots.end(), shot) != shots.end()) continue;
    shots.push_back(shot);
    files.push_back(names_of(key(record, "files")));
  }
  std::string text;
  for (std::size_t i = 0; i < std::min(files.size(), SHOWN); ++i) text += (i == 0 ? "" : "; ") + files[i];
  if (files.size() > SHOWN) text += "; and " + std::to_string(files.size() - SHOWN) + " more shot(s)";
  return text;
}

// The shots without a photo: when files on the card could not be read, their
// photos may be among them, and the camera is not said to have missed them.
std::string missing_text(const Json& missing, bool unread_photos) {
  const std::string shots = std::to_string(missing.size()) + " shot(s): " + first_six(missing) + ". ";
  if (!unread_photos) {
    return "No photo on the card for " + shots +
           "The camera did not take them (or they are on another card); their positions stay in the log.";
  }
  return "No photo on the card could be read for " + shots +
         "Their photos may be among the files on the card that cannot be read (or on another card); their "
         "positions stay in the log.";
}

// The card's files that cannot be read, each left on the card with its
// group: one is said by its own line, more by their count and first six
// names, the log keeping each line; then what to do before the card is
// formatted.
void say_unread_photos(CardReport& out, const Json& records) {
  if (!records.is_array() || records.empty()) return;
  const std::string advice(CARD_UNREAD_ADVICE);
  if (records.size() == 1) {
    say(out, line_of(records[0]) + " " + advice, true);
    return;
  }
  out.lines.push_back({std::to_string(records.size()) + " files on the card cannot be read and were left on it, with "
                           "any raw file or JPEG of the same photo (the log gives the system's reason for each and "
                           "names those): " + first_six(names_in(records)) + ". " + advice,
                       true});
  for (const Json& record : records) out.log.push_back({line_of(record), true});
  out.log.push_back({advice, true});
}

}  // namespace

bool CardReport::warns() const {
  return std::any_of(lines.begin(), lines.end(), [](const ReportLine& line) { return line.warn; });
}

CardReport card_report(const Json& summary, const std::string& name) {
  CardReport out;
  // Files in place that are not whole photos, until a card that holds them
  // whole replaces them.
  const auto not_whole = [&] {
    say_list(out, key(summary, "not_whole"), true, [](std::size_t n, const std::string& names) {
      return std::to_string(n) + " files in the session are not whole photos (the log says what is wrong with "
             "each): " + names + ".";
    });
  };
  // Rows of the session's logs refused as damaged, said whatever else happened.
  const auto refused = [&] {
    say_list(out, key(summary, "refused"), true, [](std::size_t n, const std::string& names) {
      return std::to_string(n) + " rows of the session's logs were left out (the log says why for each): " + names +
             ".";
    });
  };
  // Files in place that a card not shown to be the session's copied, kept on
  // record and not checked now.
  const auto doubtful = [&] {
    say_list(out, key(summary, "doubtful"), true, [&name](std::size_t n, const std::string& names) {
      return std::to_string(n) + " files in place were copied by an earlier import from a card not shown to be the "
             "one " + name + " was shot on, and this import could not check them (the log says why for each): " +
             names + ". They were kept as they are, and are named again at each import until a card shown to be the "
             "one " + name + " was shot on can check them.";
    });
  };
  // Records of such copies that could not be read: until they are deleted,
  // nothing is advised.
  const auto unread_doubtful = [&] { say_set_aside(out, key(summary, "unread_doubtful"), card_doubtful_unread_text); };
  const Json& matched = key(summary, "matched");
  const Json& unread_photos = key(summary, "unread_photos");
  if (matched.is_null()) {
    not_whole();
    doubtful();
    unread_doubtful();
    say_unread_photos(out, unread_photos);
    refused();
    return out;
  }
  say(out,
      text_of(key(summary, "copied")) + " file(s) copied into " + name + " for " + text_of(matched) +
          " photo(s); the card keeps its own copies.",
      false);
  not_whole();
  if (const Json& replaced = key(summary, "replaced"); replaced.is_array()) {
    Json records = Json::array();
    for (const Json& file : replaced) {
      records.push_back(
          Json{{"name", text_of(file)},
               {"line", text_of(file) + " was not a whole photo: replaced with the card's whole file."}});
    }
    say_list(out, records, false, [](std::size_t n, const std::string& names) {
      return "The card's whole files replaced " + std::to_string(n) + " files in the session that were not whole "
             "photos: " + names + ".";
    });
  }
  say_list(out, key(summary, "kept"), true, [](std::size_t n, const std::string& names) {
    return std::to_string(n) + " files in the session that are not whole photos were kept as they are, as the "
           "card's files of their shots cannot be shown to be those photos (the log names the card's files of "
           "each): " + names + ".";
  });
  if (const Json& unproved = key(summary, "unproved"); unproved.is_array() && !unproved.empty()) {
    // The card is not shown to be this session's: either side may be the
    // stranger, so nothing is named to be deleted, and what the import
    // copied from it is named for the user to check.
    std::string text;
    if (unproved.size() == 1) {
      text = "This card and the photo in place do not agree: " + name_of(unproved[0]) + ", the one whole photo in "
             "place it pairs with, is not shown to be the card's file of its shot. The card may be another session's, "
             "or that photo came from another card. It was kept as it is: check which card " + name + " was shot on "
             "before changing it.";
    } else {
      text = "This card and the photos in place do not agree: none of the " + std::to_string(unproved.size()) +
             " whole photos in place that it pairs with is shown to be the card's file of its shot (" +
             first_six(names_in(unproved)) + "). The card may be another session's, or those photos came from "
             "another card. They were kept as they are: check which card " + name + " was shot on before changing "
             "any of them.";
    }
    for (const Json& record : unproved) out.log.push_back({line_of(record), true});
    say(out, std::move(text), true);
  }
  doubtful();
  // What a card not shown to be the session's copied, also when every file
  // in place it pairs with is such a copy of an earlier import.
  say_list(out, key(summary, "unproved_copies"), true, [&name](std::size_t n, const std::string& names) {
    return "If this card is not the one " + name + " was shot on, the " + std::to_string(n) + " files this import "
           "copied are another session's photos: " + names + ".";
  });
  const Json& not_card = key(summary, "not_card");
  // The files to delete are named with every file of their shots, which is
  // what the advice lists: the same files named once more before it would
  // only make the box taller.
  say_list(out, not_card, true, [&not_card](std::size_t n, const std::string&) {
    return std::to_string(n) + " whole photos in place are not the card's files of their shots (another size; the "
           "log names each) and were kept as they are. If they came from another card, delete those shots' files "
           "from the session folder, then import from this card again: " + shots_files(not_card) + ".";
  });
  const Json& not_ours = key(summary, "doubtful_not_card");
  say_list(out, not_ours, true, [&not_ours, &name](std::size_t n, const std::string&) {
    return std::to_string(n) + " files in place, copied by an earlier import from a card not shown to be the one " +
           name + " was shot on, are not this card's files of their shots (the log names each). Check which card " +
           name + " was shot on: if it is this one, delete those shots' files from the session folder, then import "
           "from this card again: " + shots_files(not_ours) + ".";
  });
  if (const Json& completed = key(summary, "completed"); completed.is_array() && !completed.empty()) {
    say(out,
        "Copied beside photos already in place, which an import cut short had left without them: " +
            first_six(completed) + ".",
        false);
  }
  if (const std::string waiting = card_waiting_text(key(summary, "waiting")); !waiting.empty()) {
    say(out, waiting, true);
  }
  say_set_aside(out, key(summary, "unread_notes"), card_unread_text);
  unread_doubtful();
  say_unread_photos(out, unread_photos);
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
    say(out, "The camera's clock is " + num + " s from this PC's (capture times from the " + source + ").", false);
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
      say(out,
          text + " Check them; to match again, delete the photos that are wrong from the session folder and import "
                 "from a folder holding only this session's photos.",
          true);
    }
  }
  if (const Json& missing = key(summary, "missing"); missing.is_array() && !missing.empty()) {
    say(out, missing_text(missing, unread_photos.is_array() && !unread_photos.empty()), true);
  }
  if (const Json& projects = key(summary, "projects"); projects.is_array() && !projects.empty()) {
    std::string names;
    for (std::size_t i = 0; i < projects.size(); ++i) {
      if (i > 0) names += ", ";
      names += text_of(projects[i]);
    }
    say(out, "Written again with the real photos: " + names + ".", false);
  }
  refused();
  return out;
}

std::string card_report_rest(std::size_t left_out) {
  return "The rest of this report (" + std::to_string(left_out) + " more paragraph(s)) is in the log.";
}

std::string card_report_box(const std::vector<ReportLine>& lines,
                            const std::function<bool(const std::string& text)>& fits) {
  std::string all;
  for (const ReportLine& line : lines) all += (all.empty() ? "" : "\n\n") + line.text;
  if (lines.size() < 2 || !fits || fits(all)) return all;
  // As many paragraphs as fit with the line that sends the reader to the log.
  std::string kept = lines.front().text;
  std::size_t shown = 1;
  while (shown + 1 < lines.size()) {
    const std::string more = kept + "\n\n" + lines[shown].text;
    if (!fits(more + "\n\n" + card_report_rest(lines.size() - shown - 1))) break;
    kept = more;
    ++shown;
  }
  return kept + "\n\n" + card_report_rest(lines.size() - shown);
}

}  // namespace pivotta

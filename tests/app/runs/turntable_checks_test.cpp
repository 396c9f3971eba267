// START's refusals in their order and the card import's report lines.
#include "app/runs/turntable_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/app/time_zone.h"

namespace pivotta {
namespace {

// Checks the wording, order and warning flags of the messages shown around a capture.
// turntable_start_problems() turns a set of facts into a list of refusals, empty when START may go
// ahead. card_report() turns the JSON summary of a card import and the session's name into two
// lists of lines, `lines` for the box and `log` for the log; card_report_box() then joins the
// box's lines and shortens them to the room there is. The tests feed each one made-up facts or
// summaries and compare whole texts, so a changed word or a changed order fails.
TEST(TurntableStartProblems, InOrderAndOnlyWhatFails) {
  TurntableStartFacts ok{.has_turn = true, .out_folder = "/out", .engine = "dcc", .outside = "",
                         .ring_check_k = std::nullopt, .battery = {}};
  EXPECT_TRUE(turntable_start_problems(ok).empty());

  // Three at once, in the order the user reads them.
  TurntableStartFacts three{.has_turn = false, .out_folder = "", .engine = "watch", .watch_ok = false,
                            .outside = "", .ring_check_k = std::nullopt, .battery = {}};
  // The vectors are compared whole, so this holds the order as well: turntable, output folder,
  // watch folder.
  EXPECT_EQ(turntable_start_problems(three),
            (std::vector<std::string>{std::string(START_NO_TURNTABLE), "Choose an output folder.",
                                      "Choose the folder the camera software saves into."}));

  // The watch folder matters only for "watch".
  TurntableStartFacts card = ok;
  card.engine = "card";
  EXPECT_TRUE(turntable_start_problems(card).empty());

  TurntableStartFacts rings = ok;
  // The tilt limit and the battery texts arrive ready made and are passed on as they are. The
  // CHECK RINGS refusal, built from ring_check_k, comes between them, and the batteries keep their
  // own order.
  rings.outside = "Ring 3 would tilt to 62.0°, above the highest 45.0°.";
  rings.ring_check_k = 2;
  rings.battery = {"Pan head battery is at 9 % -- charge or swap it first.",
                   "Pan head: the linked slider's battery is at 8 % -- charge or swap it first."};
  EXPECT_EQ(turntable_start_problems(rings),
            (std::vector<std::string>{
                rings.outside,
                "CHECK RINGS left the camera at ring 2: press CHECK RINGS until it is back at ring 1, then START.",
                rings.battery[0], rings.battery[1]}));

  TurntableStartFacts at_ring1 = ok;
  // Ring 1 is where CHECK RINGS has to end, so a value of 1 is as good as none, while the 2 above
  // is refused.
  at_ring1.ring_check_k = 1;
  EXPECT_TRUE(turntable_start_problems(at_ring1).empty());
}

// A file or row as the import names it: its name and its whole line.
Json rec(const std::string& name, const std::string& line) { return Json{{"name", name}, {"line", line}}; }

// Whether `text` tells the user to delete anything but the record set aside
// that its own warning is about: photos, a shot's files.
bool advises_deleting(std::string text) {
  // Each allowed phrase is cut out wherever it occurs, and the search restarts from the beginning
  // until none is left; every cut shortens the text, so the loop ends. What still says "delete"
  // afterwards is advice. "until it is deleted" alone gives false, "delete that shot's files"
  // gives true. The phrases that say "deleted" have to be listed as well, since that word contains
  // the one searched for. A new wording in the warning about records needs its phrase added here.
  for (const std::string allowed :
       {"then delete that record to end this warning", "then delete those records to end this warning",
        "until it is deleted", "until they are deleted", "nothing is advised to be deleted"}) {
    for (std::size_t at = text.find(allowed); at != std::string::npos; at = text.find(allowed)) {
      text.erase(at, allowed.size());
    }
  }
  return text.find("delete") != std::string::npos;
}

// The names have a fixed "00" before the number, so n must stay below 10 to give three digits.
Json missing(int n) {
  Json out = Json::array();
  for (int i = 1; i <= n; ++i) out.push_back("pot_r01_s00" + std::to_string(i));
  return out;
}

TEST(CardReport, Lines) {
  struct Case {
    const char* what;
    Json summary;
    std::vector<ReportLine> want;
  };
  // The two numbers come from different keys: `copied` counts files and `matched` counts photos. A
  // summary with copied 0 and matched 5 still gets this line, as "0 file(s) copied into pot for 5
  // photo(s)", while the summaries below that have no `matched` get no such line.
  const std::string copied = "5 file(s) copied into pot for 5 photo(s); the card keeps its own copies.";
  // Keys that a summary leaves out add no line. The second value of a line is its warning flag.
  // Offsets are shown in whole seconds with their sign: -12.4 becomes -12, 12.4 becomes +12 and
  // -0.3 becomes -0. An empty or absent time_from reads as "the photos". A list names six entries
  // at most, so six shots are all named and seven end in "and 1 more". The lines also have a fixed
  // order, for example copies that are not whole before the shots without a photo.
  const std::vector<Case> cases = {
      {"already in place", Json{{"copied", 0}, {"missing", Json::array()}, {"already", 5}, {"offset", nullptr}}, {}},
      {"offset -12.4 from the EXIF",
       Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array()}, {"offset", -12.4}, {"time_from", "EXIF"}},
       {{copied, false}, {"The camera's clock is -12 s from this PC's (capture times from the EXIF).", false}}},
      {"offset -0.3 keeps its sign, empty time_from says photos",
       Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array()}, {"offset", -0.3}, {"time_from", ""}},
       {{copied, false}, {"The camera's clock is -0 s from this PC's (capture times from the photos).", false}}},
      {"a positive offset is signed",
       Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array()}, {"offset", 12.4}},
       {{copied, false}, {"The camera's clock is +12 s from this PC's (capture times from the photos).", false}}},
      {"six missing, all named",
       Json{{"copied", 5}, {"matched", 5}, {"missing", missing(6)}, {"offset", nullptr}},
       {{copied, false},
        {"No photo on the card for 6 shot(s): pot_r01_s001, pot_r01_s002, pot_r01_s003, pot_r01_s004, "
         "pot_r01_s005, pot_r01_s006. The camera did not take them (or they are on another card); their positions "
         "stay in the log.",
         true}}},
      {"seven missing, one more",
       Json{{"copied", 5}, {"matched", 5}, {"missing", missing(7)}, {"projects", Json::array({"pano.pts"})}},
       {{copied, false},
        {"No photo on the card for 7 shot(s): pot_r01_s001, pot_r01_s002, pot_r01_s003, pot_r01_s004, "
         "pot_r01_s005, pot_r01_s006 and 1 more. The camera did not take them (or they are on another card); "
         "their positions stay in the log.",
         true},
        {"Written again with the real photos: pano.pts.", false}}},
      {"copies that are not whole photos warn after the copies",
       Json{{"copied", 5}, {"matched", 5}, {"missing", missing(1)}, {"offset", nullptr},
            {"not_whole", Json::array({rec("pot_r01_s002.JPG", "pot_r01_s002.JPG (IMG_0002.JPG on the card) is "
                                                              "empty: it is not a whole photo.")})}},
       {{copied, false},
        {"pot_r01_s002.JPG (IMG_0002.JPG on the card) is empty: it is not a whole photo.", true},
        {"No photo on the card for 1 shot(s): pot_r01_s001. The camera did not take them (or they are on another "
         "card); their positions stay in the log.",
         true}}},
      {"a copy replaced with the card's whole file",
       Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array()}, {"offset", nullptr},
            {"replaced", Json::array({"pot_r01_s002.JPG"})}},
       {{copied, false}, {"pot_r01_s002.JPG was not a whole photo: replaced with the card's whole file.", false}}},
      {"files copied into shots an import cut short, after the files replaced",
       Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array()}, {"offset", nullptr},
            {"replaced", Json::array({"pot_r01_s002.JPG"})}, {"completed", Json::array({"pot_r01_s001.JPG"})}},
       {{copied, false},
        {"pot_r01_s002.JPG was not a whole photo: replaced with the card's whole file.", false},
        {"Copied beside photos already in place, which an import cut short had left without them: "
         "pot_r01_s001.JPG.",
         false}}},
      {"seven files copied into such shots: one line, six named",
       Json{{"copied", 7}, {"matched", 7}, {"missing", Json::array()}, {"offset", nullptr},
            {"completed", [] {
               // The list is built by a lambda called on the spot, so that it can stand inside the
               // table's initializer.
               Json files = Json::array();
               for (int i = 1; i <= 7; ++i) files.push_back("pot_r01_s00" + std::to_string(i) + ".JPG");
               return files;
             }()}},
       {{"7 file(s) copied into pot for 7 photo(s); the card keeps its own copies.", false},
        {"Copied beside photos already in place, which an import cut short had left without them: "
         "pot_r01_s001.JPG, pot_r01_s002.JPG, pot_r01_s003.JPG, pot_r01_s004.JPG, pot_r01_s005.JPG, "
         "pot_r01_s006.JPG and 1 more.",
         false}}},
      {"a file in place that is not the card's, then the shots waiting and the notes set aside",
       Json{{"copied", 0}, {"matched", 5}, {"missing", Json::array()}, {"offset", nullptr},
            {"kept", Json::array({rec("pot_r01_s002.JPG", "pot_r01_s002.JPG was kept as it is: IMG_0002.JPG on "
                                                          "the card cannot be shown to be that photo.")})},
            {"not_card",
             Json::array({Json{{"name", "pot_r01_s003.JPG"},
                               {"line", "pot_r01_s003.JPG in place is not the card's IMG_0003.JPG of that shot "
                                        "(another size): it was kept as it is. If it came from another card, delete "
                                        "that shot's files from the session folder (pot_r01_s003.NEF and "
                                        "pot_r01_s003.JPG) and import from this card again."},
                               {"shot", "pot_r01_s003"},
                               {"files", Json::array({"pot_r01_s003.NEF", "pot_r01_s003.JPG"})}}})},
            {"waiting", Json::array({Json{{"shot", "pot_r01_s004"}, {"lacks", Json::array({"pot_r01_s004.JPG"})}}})},
            {"unread_notes", Json::array({"n.unreadable-1", "n.unreadable-2"})}},
       {{"0 file(s) copied into pot for 5 photo(s); the card keeps its own copies.", false},
        {"pot_r01_s002.JPG was kept as it is: IMG_0002.JPG on the card cannot be shown to be that photo.", true},
        {"pot_r01_s003.JPG in place is not the card's IMG_0003.JPG of that shot (another size): it was kept as it "
         "is. If it came from another card, delete that shot's files from the session folder (pot_r01_s003.NEF and "
         "pot_r01_s003.JPG) and import from this card again.",
         true},
        {"Still waiting for files an import cut short left out: pot_r01_s004 lacks pot_r01_s004.JPG. Only the card "
         "those photos came from can complete them: import from it again before formatting it.",
         true},
        {"Notes of the shots an import left without all their files could not be read: they are kept in the "
         "session folder as n.unreadable-1 and n.unreadable-2. A shot may lack a file (a raw file or its JPEG) "
         "that only the card it came from holds: check the shots against that card before formatting it, then "
         "delete those notes to end this warning.",
         true}}},
      {"a card file that cannot be read: named with what to do, the shots without a photo perhaps among them",
       Json{{"copied", 5}, {"matched", 5}, {"missing", missing(2)}, {"offset", nullptr},
            {"unread_photos",
             Json::array({rec("IMG_0001.JPG", "IMG_0001.JPG on the card cannot be read ([Errno 5] Input/output "
                                              "error: '/card/IMG_0001.JPG'): without its capture time it was left "
                                              "on the card, and IMG_0001.CR2 with it.")})}},
       {{copied, false},
        {"IMG_0001.JPG on the card cannot be read ([Errno 5] Input/output error: '/card/IMG_0001.JPG'): without its "
         "capture time it was left on the card, and IMG_0001.CR2 with it. Read the card in another reader and "
         "import from it again before formatting it.",
         true},
        {"No photo on the card could be read for 2 shot(s): pot_r01_s001, pot_r01_s002. Their photos may be among "
         "the files on the card that cannot be read (or on another card); their positions stay in the log.",
         true}}},
      {"every photo in place, one not whole, a card file that cannot be read: both still named",
       Json{{"copied", 0}, {"missing", Json::array()}, {"already", 5}, {"offset", nullptr},
            {"not_whole",
             Json::array({rec("pot_r01_s002.JPG", "pot_r01_s002.JPG ends early: it is not a whole photo.")})},
            {"unread_photos",
             Json::array({rec("IMG_0002.JPG", "IMG_0002.JPG on the card cannot be read ([Errno 13] Permission "
                                              "denied: '/card/IMG_0002.JPG'): without its capture time it was "
                                              "left on the card.")})}},
       {{"pot_r01_s002.JPG ends early: it is not a whole photo.", true},
        {"IMG_0002.JPG on the card cannot be read ([Errno 13] Permission denied: '/card/IMG_0002.JPG'): without its "
         "capture time it was left on the card. Read the card in another reader and import from it again before "
         "formatting it.",
         true}}},
      {"every photo in place, one not whole: still named",
       Json{{"copied", 0}, {"missing", Json::array()}, {"already", 5}, {"offset", nullptr},
            {"not_whole",
             Json::array({rec("pot_r01_s002.JPG", "pot_r01_s002.JPG ends early: it is not a whole photo.")})}},
       {{"pot_r01_s002.JPG ends early: it is not a whole photo.", true}}},
  };
  for (const Case& c : cases) {
    // The session's name is passed separately; "pot" in the expected texts comes from this
    // argument and not from the summary.
    const CardReport report = card_report(c.summary, "pot");
    EXPECT_EQ(report.lines, c.want) << c.what;
    // Every list here has one file: the log says each paragraph as the box does.
    EXPECT_EQ(report.log, c.want) << c.what;
  }
}

// The uncertain offset's warning: each photo placed with the card's files it
// is and those the other offset would make it (a raw and a JPEG named
// together, a side without a photo said so, hundredths only where the camera
// gives them), six at most, then the advice.
TEST(CardReport, AnUncertainOffsetNamesEachPhotoBothWays) {
  // The times are printed in local time, so the zone is pinned for the test: 1700000000 is
  // 22:13:20 in UTC and 23:13:20 here. Without it the expected texts would hold only on a machine
  // set to the same zone.
  const testing::ScopedTimeZone zone(testing::CET_ZONE);
  constexpr double T = 1700000000.0;  // 2023-11-14 23:13:20 in Central European time
  // `card` holds the card's files under the offset that was used, `other` those under its rival.
  // The two times are Json and not double, so that null can stand for a side that has no photo.
  const auto photo = [](const std::string& shot, Json files, Json card, Json taken, Json other, Json other_taken) {
    return Json{{"shot", shot},   {"files", std::move(files)}, {"card", std::move(card)},
                {"taken", taken}, {"other", std::move(other)}, {"other_taken", other_taken}};
  };
  // The summary below gives 31.25 and 37.2, which appear here as whole seconds with a sign, as in
  // the line about the clock.
  const std::string lead =
      "The camera's clock offset is uncertain: +31 s and +37 s match the shots equally well; the photos were matched "
      "with +31 s.";
  const std::string advice =
      " Check them; to match again, delete the photos that are wrong from the session folder and import from a "
      "folder holding only this session's photos.";
  struct Case {
    const char* what;
    Json photos;
    std::string said;
  };
  Json seven = Json::array();
  std::string six;
  // Photo i is taken at T + i, which is second 20 + i, and its rival six seconds later, at second
  // 26 + i. Photo 1 so reads 23:13:21 against 23:13:27, and photo 6 reads 23:13:26 against
  // 23:13:32. The expected text stops at the sixth, because the seventh is to be counted and not
  // named.
  for (int i = 1; i <= 7; ++i) {
    const std::string n = std::to_string(i);
    seven.push_back(photo("s" + n, Json::array({"s" + n + ".JPG"}), Json::array({"IMG_" + n + ".JPG"}), T + i,
                          Json::array({"IMG_" + n + "b.JPG"}), T + i + 6));
    if (i <= 6) {
      six += " s" + n + ".JPG is IMG_" + n + ".JPG (taken 2023-11-14 23:13:2" + n + "); with +37 s it would be IMG_" +
             n + "b.JPG (taken 2023-11-14 23:13:" + std::to_string(26 + i) + ").";
    }
  }
  // T + 31.25 is 23:13:51.25 and T + 37.07 is 23:13:57.07; the whole seconds in the other cases
  // print without a fraction. Two files of one photo take "are" and "they", a single one takes
  // "is" and "it". The six photos are the first six of the seven, so the last two cases differ by
  // one photo and show where the counting starts.
  const std::vector<Case> cases = {
      {"a raw and its JPEG together, with hundredths",
       Json::array({photo("pot_r01_s001", Json::array({"pot_r01_s001.CR2", "pot_r01_s001.JPG"}),
                          Json::array({"IMG_0001.CR2", "IMG_0001.JPG"}), T + 31.25,
                          Json::array({"100CANON/IMG_0002.CR2", "100CANON/IMG_0002.JPG"}), T + 37.07)}),
       " pot_r01_s001.CR2 and pot_r01_s001.JPG are IMG_0001.CR2 and IMG_0001.JPG (taken 2023-11-14 23:13:51.25); "
       "with +37 s they would be 100CANON/IMG_0002.CR2 and 100CANON/IMG_0002.JPG (taken 2023-11-14 23:13:57.07)."},
      {"a shot either offset leaves without a photo",
       Json::array({photo("pot_r01_s002", Json::array(), Json::array(), nullptr, Json::array({"IMG_0003.JPG"}), T),
                    photo("pot_r01_s003", Json::array({"pot_r01_s003.JPG"}), Json::array({"IMG_0004.JPG"}), T,
                          Json::array(), nullptr)}),
       " pot_r01_s002 has no photo; with +37 s it would be IMG_0003.JPG (taken 2023-11-14 23:13:20). "
       "pot_r01_s003.JPG is IMG_0004.JPG (taken 2023-11-14 23:13:20); with +37 s it would have none."},
      {"six photos: all named, none counted", Json(std::vector<Json>(seven.begin(), seven.begin() + 6)), six},
      {"seven photos: six named, one more counted", seven, six + " And 1 more photo(s) would differ."},
  };
  for (const Case& c : cases) {
    const Json summary{{"copied", 1},        {"matched", 1},          {"missing", Json::array()},
                       {"offset", 31.25},    {"time_from", "exif"},   {"offset_rival", 37.2},
                       {"rival_photos", c.photos}};
    const std::vector<ReportLine> lines = card_report(summary, "pot").lines;
    // The line of the copies and the line of the clock come first, so the warning under test is
    // the third. The size is asserted before the index is used.
    ASSERT_EQ(lines.size(), 3U) << c.what;
    EXPECT_EQ(lines[2], (ReportLine{lead + c.said + advice, true})) << c.what;
  }
}

// Each list of files or rows is one paragraph of the box, naming six and
// counting the rest, while the log keeps every file's own line: at one file
// the paragraph is that line, at six all are named, at seven one is counted;
// the card's files that cannot be read end with what to do, said once; a
// list that advises deleting its shots' files ends with those files, six
// shots named and the rest counted; the unread records of doubtful copies
// name six in the box and every one in the log.
// Before, every file had a paragraph of its own, and a box of twelve files of
// another size than the card's was taller than a 720-pixel screen.
TEST(CardReport, EachListIsOneParagraphOfSixNamesAndTheLogKeepsEveryLine) {
  // Pads to three digits for 1 to 99: 7 gives s007 and 12 gives s012. Both widths are needed, as
  // the longest list has twelve files.
  const auto stem = [](int i) { return "pot_r01_s" + std::string(i < 10 ? "00" : "0") + std::to_string(i); };
  const auto file = [&](int i) { return stem(i) + ".JPG"; };
  // Builds the expected list by the same rule as the report: for 7 files, six names joined by
  // commas and then " and 1 more"; for 6 files, the names alone.
  const auto names = [&](int n) {
    std::string out;
    for (int i = 1; i <= std::min(n, 6); ++i) out += (i == 1 ? "" : ", ") + file(i);
    if (n > 6) out += " and " + std::to_string(n - 6) + " more";
    return out;
  };
  // Every file in place of the i-th shot: its raw file and its JPEG.
  const auto shot_files = [&](int i) { return stem(i) + ".NEF and " + stem(i) + ".JPG"; };
  // What to delete: the files of the first six shots, the rest counted.
  const auto shots_files = [&](int n) {
    // Shots are parted by semicolons because each one already has an "and" between its two files.
    // The rest is counted in shots: 12 shots give six pairs and then "; and 6 more shot(s)".
    std::string out;
    for (int i = 1; i <= std::min(n, 6); ++i) out += (i == 1 ? "" : "; ") + shot_files(i);
    if (n > 6) out += "; and " + std::to_string(n - 6) + " more shot(s)";
    return out;
  };
  // One entry describes one list of the summary: the key it is found under, the log's line for a
  // single file, and the box's paragraph for n files. For n = 1 the box shows the line itself, so
  // `paragraph` is used from 6 up.
  struct List {
    const char* key;
    std::function<std::string(int i)> line;  // the log's line of the i-th
    bool records;                            // else plain names
    bool warn;
    std::function<std::string(int n)> paragraph;
    std::string advice = {};  // said once after the files: in the box, and after their lines in the log
    bool shots = false;       // each record names its shot and that shot's files, to be deleted
  };
  // Lists of records bring their own log line inside the summary. "replaced" brings plain names,
  // so there the report has to word the line itself, and it is also the one list here that does
  // not warn.
  const std::vector<List> lists = {
      {"not_whole", [&](int i) { return file(i) + " ends early: it is not a whole photo."; }, true, true,
       [&](int n) {
         return std::to_string(n) + " files in the session are not whole photos (the log says what is wrong with "
                "each): " + names(n) + ".";
       }},
      {"replaced", [&](int i) { return file(i) + " was not a whole photo: replaced with the card's whole file."; },
       false, false,
       [&](int n) {
         return "The card's whole files replaced " + std::to_string(n) + " files in the session that were not whole "
                "photos: " + names(n) + ".";
       }},
      {"kept",
       [&](int i) { return file(i) + " was kept as it is: IMG.JPG on the card cannot be shown to be that photo."; },
       true, true,
       [&](int n) {
         return std::to_string(n) + " files in the session that are not whole photos were kept as they are, as the "
                "card's files of their shots cannot be shown to be those photos (the log names the card's files of each): " +
                names(n) +
                ".";
       }},
      {"not_card",
       [&](int i) {
         // A single file's line names its shot's files in brackets, while the paragraph for
         // several puts them at its end, after the advice to import again.
         return file(i) + " in place is not the card's IMG.JPG of that shot (another size): it was kept as it is. If "
                "it came from another card, delete that shot's files from the session folder (" + shot_files(i) +
                ") and import from this card again.";
       },
       true, true,
       [&](int n) {
         return std::to_string(n) + " whole photos in place are not the card's files of their shots (another size; "
                "the log names each) and were kept as they are. If they came from another card, delete those shots' "
                "files from the session folder, then import from this card again: " + shots_files(n) + ".";
       },
       {}, true},
      {"doubtful",
       [&](int i) {
         // The advice to delete is absent from this list, both in the line and in the paragraph:
         // this import could not check the files. The next list, whose files are known not to be
         // this card's, does name what to delete.
         return file(i) + " was copied by an earlier import from 100CAM/IMG.JPG on a card not shown to be the one pot "
                "was shot on: it was kept as it is, and stays on record until the card pot was shot on is imported.";
       },
       true, true,
       [&](int n) {
         return std::to_string(n) + " files in place were copied by an earlier import from a card not shown to be the "
                "one pot was shot on, and this import could not check them (the log says why for each): " + names(n) +
                ". They were kept as they are, and are named again at each import until a card shown to be the one "
                "pot was shot on can check them.";
       }},
      {"doubtful_not_card",
       [&](int i) {
         return file(i) + " was copied by an earlier import from 100CAM/IMG.JPG on a card not shown to be the one pot "
                "was shot on, and is not this card's IMG.JPG of that shot. Check which card pot was shot on: if it is "
                "this one, delete that shot's files from the session folder (" + shot_files(i) + ") and import from "
                "this card again.";
       },
       true, true,
       [&](int n) {
         return std::to_string(n) + " files in place, copied by an earlier import from a card not shown to be the one "
                "pot was shot on, are not this card's files of their shots (the log names each). Check which card pot "
                "was shot on: if it is this one, delete those shots' files from the session folder, then import from "
                "this card again: " + shots_files(n) + ".";
       },
       {}, true},
      {"unread_photos",
       [&](int i) {
         return file(i) + " on the card cannot be read ([Errno 5] Input/output error: '/card/" + file(i) +
                "'): without its capture time it was left on the card.";
       },
       true, true,
       [&](int n) {
         // This paragraph already ends with the advice. The advice field below is for the other
         // two places: after the line of a single file, and after all the files' lines in the log.
         return std::to_string(n) + " files on the card cannot be read and were left on it, with any raw file or "
                "JPEG of the same photo (the log gives the system's reason for each and names those): " + names(n) +
                ". Read the card in another reader and import from it again before formatting it.";
       },
       "Read the card in another reader and import from it again before formatting it."},
  };
  for (const List& list : lists) {
    // One file gives the line itself, six is the longest list named in full, seven is the first
    // that counts, and twelve counts more than one and reaches two-digit names.
    for (const int n : {1, 6, 7, 12}) {
      SCOPED_TRACE(std::string(list.key) + " of " + std::to_string(n));
      Json entries = Json::array();
      std::vector<ReportLine> each;
      for (int i = 1; i <= n; ++i) {
        // An entry is a record with a name and a line, or the bare name where the list holds plain
        // names. For the lists that advise deleting, the shot and its files are then added to the
        // entry just pushed.
        entries.push_back(list.records ? rec(file(i), list.line(i)) : Json(file(i)));
        if (list.shots) {
          entries.back()["shot"] = stem(i);
          entries.back()["files"] = Json::array({stem(i) + ".NEF", stem(i) + ".JPG"});
        }
        each.push_back({list.line(i), list.warn});
      }
      // `matched` is set so that the line of the copies is present. It takes index 0 in the box
      // and in the log, which is why the checks below start at index 1.
      const Json summary{{"copied", 0}, {"matched", n}, {"missing", Json::array()}, {"offset", nullptr},
                         {list.key, entries}};
      const CardReport report = card_report(summary, "pot");
      ASSERT_EQ(report.lines.size(), 2U);
      const std::string advice = list.advice.empty() ? "" : " " + list.advice;
      // The advice joins the line when there is one file. For more files the expected paragraph
      // holds it already, so it is not added a second time.
      EXPECT_EQ(report.lines[1], (ReportLine{n == 1 ? list.line(1) + advice : list.paragraph(n), list.warn}));
      // The ending is spelled out once by hand, so that this check does not rest on the helpers
      // that built the expected paragraph.
      if (list.shots && n > 6) {
        // Six shots' files, each shot's raw and JPEG together, then the shots counted.
        EXPECT_TRUE(report.lines[1].text.ends_with(
            ": pot_r01_s001.NEF and pot_r01_s001.JPG; pot_r01_s002.NEF and pot_r01_s002.JPG; pot_r01_s003.NEF and "
            "pot_r01_s003.JPG; pot_r01_s004.NEF and pot_r01_s004.JPG; pot_r01_s005.NEF and pot_r01_s005.JPG; "
            "pot_r01_s006.NEF and pot_r01_s006.JPG; and " + std::to_string(n - 6) + " more shot(s)."))
            << report.lines[1].text;
      }
      // In the log a single file's advice continues its line. With more files it becomes one line
      // of its own after theirs, with the list's warning flag, so that it is said once and not
      // after each file.
      if (n == 1) {
        each[0].text += advice;
      } else if (!list.advice.empty()) {
        each.push_back({list.advice, list.warn});
      }
      EXPECT_EQ(std::vector<ReportLine>(report.log.begin() + 1, report.log.end()), each);
      // The line of the copies carries no warning, so the report as a whole warns exactly when the
      // list does.
      EXPECT_EQ(report.warns(), list.warn);
    }
  }

  // The rows left out of the logs, also when nothing was matched, and the
  // notes set aside, all named in the log.
  Json rows = Json::array();
  for (int i = 1; i <= 8; ++i) {
    rows.push_back(rec("card_shots.csv line " + std::to_string(i + 1),
                       "/s/card_shots.csv line " + std::to_string(i + 1) + ": its epoch 'x' is not a time in seconds; "
                       "the row is left out."));
  }
  // Without `matched` there is no line of the copies, so the paragraph is the first and single
  // line of the box, and the log holds just the eight rows: index 7 is the last of them.
  const CardReport refused = card_report(Json{{"copied", 0}, {"missing", Json::array()}, {"refused", rows}}, "pot");
  ASSERT_EQ(refused.lines.size(), 1U);
  EXPECT_EQ(refused.lines[0].text,
            "8 rows of the session's logs were left out (the log says why for each): card_shots.csv line 2, "
            "card_shots.csv line 3, card_shots.csv line 4, card_shots.csv line 5, card_shots.csv line 6, "
            "card_shots.csv line 7 and 2 more.");
  ASSERT_EQ(refused.log.size(), 8U);
  EXPECT_EQ(refused.log[7].text, rows[7]["line"]);

  Json notes = Json::array();
  // Seven notes are one more than the box names. The log does not give them a line each but names
  // all seven in one, the last joined by "and".
  for (int i = 1; i <= 7; ++i) notes.push_back("n.unreadable-" + std::to_string(i));
  const CardReport unread = card_report(
      Json{{"copied", 0}, {"matched", 1}, {"missing", Json::array()}, {"offset", nullptr}, {"unread_notes", notes}},
      "pot");
  ASSERT_EQ(unread.lines.size(), 2U);
  EXPECT_NE(unread.lines[1].text.find("as n.unreadable-1, n.unreadable-2, n.unreadable-3, n.unreadable-4, "
                                      "n.unreadable-5, n.unreadable-6 and 1 more. "),
            std::string::npos)
      << unread.lines[1].text;
  EXPECT_NE(unread.log[1].text.find("n.unreadable-6 and n.unreadable-7. "), std::string::npos) << unread.log[1].text;

  // The records of doubtful copies set aside: one in its own words, seven
  // named six and counted in the box, every one named in the log.
  struct Unread {
    int n;
    std::string box;
    std::string log;
  };
  const std::string one_record =
      "A record of the files copied from a card not shown to be the session's could not be read: it is kept in the "
      "session folder as d.unreadable-1. It may name photos in place that are another session's: until it is "
      "deleted, no card is proved the session's by the photos in place and nothing is advised to be deleted. Check "
      "the photos in place against the card the session was shot on, then delete that record to end this warning.";
  // The box and the log use the same sentences for several records and differ in how the names
  // end, so the names are the one parameter. A single record has a text of its own, in the
  // singular.
  const auto seven_records = [](const std::string& names) {
    return "Records of the files copied from a card not shown to be the session's could not be read: they are kept "
           "in the session folder as " + names + ". They may name photos in place that are another session's: until "
           "they are deleted, no card is proved the session's by the photos in place and nothing is advised to be "
           "deleted. Check the photos in place against the card the session was shot on, then delete those records "
           "to end this warning.";
  };
  const std::string six_records =
      "d.unreadable-1, d.unreadable-2, d.unreadable-3, d.unreadable-4, d.unreadable-5, d.unreadable-6";
  // For one record the box and the log say the same. For seven the box ends in "and 1 more", where
  // the log names the seventh.
  for (const Unread& u : {Unread{1, one_record, one_record},
                          Unread{7, seven_records(six_records + " and 1 more"),
                                 seven_records(six_records + " and d.unreadable-7")}}) {
    SCOPED_TRACE("unread_doubtful of " + std::to_string(u.n));
    Json records = Json::array();
    for (int i = 1; i <= u.n; ++i) records.push_back("d.unreadable-" + std::to_string(i));
    const CardReport report = card_report(Json{{"copied", 0},
                                               {"matched", 1},
                                               {"missing", Json::array()},
                                               {"offset", nullptr},
                                               {"unread_doubtful", records}},
                                          "pot");
    ASSERT_EQ(report.lines.size(), 2U);
    EXPECT_EQ(report.lines[1], (ReportLine{u.box, true}));
    // Two lines whatever the number of records: the line of the copies, and one line naming every
    // record. This differs from the lists of files, which get a log line for each entry.
    ASSERT_EQ(report.log.size(), 2U);
    EXPECT_EQ(report.log[1], (ReportLine{u.log, true}));
  }
}

// What to delete names every file of each shot once, however many of its
// files the list names: a shot whose raw file and JPEG are both of another
// size than the card's is one shot of two files, and the count after six is
// of shots, not of files: deleting what is listed deletes those shots'
// files, the raw file of the card's size beside a JPEG of another among them.
TEST(CardReport, TheShotsToDeleteNameEachShotsFilesOnce) {
  const auto stem = [](int i) { return "pot_r01_s00" + std::to_string(i); };
  // A record is about one file, named by `ext`, but carries every file of its shot. Two records of
  // one shot therefore repeat the same two files, which the report has to name once.
  const auto record = [&](int i, const std::string& ext) {
    const std::string name = stem(i) + ext;
    return Json{{"name", name},
                {"line", name + " is not the card's file of that shot."},
                {"shot", stem(i)},
                {"files", Json::array({stem(i) + ".NEF", stem(i) + ".JPG"})}};
  };
  struct Case {
    const char* what;
    Json records;
    std::string files;  // the shots' files to delete
  };
  // Seven shots with two records each make 14 records. The paragraph so begins with 14 files and
  // ends with 1 more shot, which tells a count of shots from a count of files.
  Json seven_shots = Json::array();
  for (int i = 1; i <= 7; ++i) {
    seven_shots.push_back(record(i, ".NEF"));
    seven_shots.push_back(record(i, ".JPG"));
  }
  // In the first case three records stand for two shots: the paragraph begins with 3 but names
  // shot 2 once, followed by shot 5 with its raw file, although only its JPEG is on the list.
  const std::vector<Case> cases = {
      {"a shot's raw file and its JPEG, and one other shot's JPEG",
       Json::array({record(2, ".NEF"), record(2, ".JPG"), record(5, ".JPG")}),
       "pot_r01_s002.NEF and pot_r01_s002.JPG; pot_r01_s005.NEF and pot_r01_s005.JPG"},
      {"seven shots of two files each: six shots named, one counted", seven_shots,
       "pot_r01_s001.NEF and pot_r01_s001.JPG; pot_r01_s002.NEF and pot_r01_s002.JPG; pot_r01_s003.NEF and "
       "pot_r01_s003.JPG; pot_r01_s004.NEF and pot_r01_s004.JPG; pot_r01_s005.NEF and pot_r01_s005.JPG; "
       "pot_r01_s006.NEF and pot_r01_s006.JPG; and 1 more shot(s)"},
  };
  // Both lists that advise deleting go through the same cases. The number at the start is that of
  // the records, whereas the files at the end are gathered by shot.
  const std::vector<std::pair<const char*, std::function<std::string(const Case&)>>> keys = {
      {"not_card",
       [](const Case& c) {
         return std::to_string(c.records.size()) + " whole photos in place are not the card's files of their shots "
                "(another size; the log names each) and were kept as they are. If they came from another card, delete "
                "those shots' files from the session folder, then import from this card again: " + c.files + ".";
       }},
      {"doubtful_not_card",
       [](const Case& c) {
         return std::to_string(c.records.size()) + " files in place, copied by an earlier import from a card not "
                "shown to be the one pot was shot on, are not this card's files of their shots (the log names "
                "each). Check which card pot was shot on: if it is this one, delete those shots' files from the "
                "session folder, then import from this card again: " + c.files + ".";
       }},
  };
  for (const auto& [key, paragraph] : keys) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + ": " + c.what);
      const CardReport report = card_report(
          Json{{"copied", 0}, {"matched", 8}, {"missing", Json::array()}, {"offset", nullptr}, {key, c.records}},
          "pot");
      ASSERT_EQ(report.lines.size(), 2U);
      EXPECT_EQ(report.lines[1], (ReportLine{paragraph(c), true}));
      std::vector<ReportLine> each;
      // The log is not gathered by shot: each record keeps its line, in the order of the summary,
      // so seven shots leave 14 lines.
      for (const Json& r : c.records) each.push_back({r["line"], true});
      EXPECT_EQ(std::vector<ReportLine>(report.log.begin() + 1, report.log.end()), each);
    }
  }
}

// The short summary (every photo in place, the card not read) still names
// the files a doubtful card copied and the records of them set aside, each
// a warning and neither advising to delete a photo: an empty report is
// logged by the window as "every photo is in place already." in teal, over
// photos that may be another session's.
TEST(CardReport, TheShortSummaryNamesTheDoubtfulCopiesAndTheRecordsSetAside) {
  // The name holds "s0" and then two digits, so 1 gives s001 and 12 gives s012; the name of the
  // card's file is padded in the same way.
  const auto copy = [](int i) {
    const std::string name = "pot_r01_s0" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".JPG";
    return rec(name, name + " was copied by an earlier import from 100CAM/IMG_00" + std::string(i < 10 ? "0" : "") +
                         std::to_string(i) + ".JPG on a card not shown to be the one pot was shot on: it was kept as "
                         "it is, and stays on record until the card pot was shot on is imported.");
  };
  // `copies` and `records` are how many entries each list of the summary gets. `box` holds the
  // expected lines in order, and all of them are warnings.
  struct Case {
    const char* what;
    int copies;
    int records;
    std::vector<std::string> box;
    std::string record_log;  // the log's line of the records set aside
  };
  const std::string one_record =
      "A record of the files copied from a card not shown to be the session's could not be read: it is kept in the "
      "session folder as card_import_doubtful.json.unreadable-1. It may name photos in place that are another "
      "session's: until it is deleted, no card is proved the session's by the photos in place and nothing is "
      "advised to be deleted. Check the photos in place against the card the session was shot on, then delete that "
      "record to end this warning.";
  // Three records are within the six that a list names, so the box and the log share this text,
  // with the last name joined by "and".
  const std::string three_records =
      "Records of the files copied from a card not shown to be the session's could not be read: they are kept in "
      "the session folder as card_import_doubtful.json.unreadable-1, card_import_doubtful.json.unreadable-2 and "
      "card_import_doubtful.json.unreadable-3. They may name photos in place that are another session's: until they "
      "are deleted, no card is proved the session's by the photos in place and nothing is advised to be deleted. "
      "Check the photos in place against the card the session was shot on, then delete those records to end this "
      "warning.";
  const std::vector<Case> cases = {
      {"one copy, one record set aside", 1, 1, {copy(1)["line"], one_record}, one_record},
      {"twelve copies, three records set aside", 12, 3,
       {"12 files in place were copied by an earlier import from a card not shown to be the one pot was shot on, and "
        "this import could not check them (the log says why for each): pot_r01_s001.JPG, pot_r01_s002.JPG, "
        "pot_r01_s003.JPG, pot_r01_s004.JPG, pot_r01_s005.JPG, pot_r01_s006.JPG and 6 more. They were kept as they "
        "are, and are named again at each import until a card shown to be the one pot was shot on can check them.",
        three_records},
       three_records},
      {"only a record set aside", 0, 1, {one_record}, one_record},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // There is no `matched` key, which makes this the short summary: no line of the copies is
    // expected, and the box is compared from its first line.
    Json summary{{"copied", 0}, {"missing", Json::array()}, {"already", 12}, {"offset", nullptr}};
    Json copies = Json::array();
    for (int i = 1; i <= c.copies; ++i) copies.push_back(copy(i));
    // With no copies the key is left out rather than set to an empty list.
    if (c.copies > 0) summary["doubtful"] = copies;
    Json records = Json::array();
    for (int i = 1; i <= c.records; ++i) records.push_back("card_import_doubtful.json.unreadable-" + std::to_string(i));
    summary["unread_doubtful"] = records;
    const CardReport report = card_report(summary, "pot");
    std::vector<ReportLine> box;
    for (const std::string& text : c.box) box.push_back({text, true});
    EXPECT_EQ(report.lines, box);
    EXPECT_TRUE(report.warns());
    std::vector<ReportLine> log;
    // The log has each copy's own line first and then a single line for all the records: 12 copies
    // and 3 records make 13 lines.
    for (const Json& r : copies) log.push_back({r["line"], true});
    log.push_back({c.record_log, true});
    EXPECT_EQ(report.log, log);
    // The warning about the records has to speak of deleting them, so a plain search for the word
    // would fail here. advises_deleting() lets those phrases through and reports any other advice
    // to delete.
    for (const std::vector<ReportLine>* lines : {&report.lines, &report.log}) {
      for (const ReportLine& line : *lines) EXPECT_FALSE(advises_deleting(line.text)) << line.text;
    }
  }
}

// A card not shown to be the session's is said once not to agree with the
// photos in place, naming them and nothing to delete, one photo in its own
// words; the files an earlier import of a doubtful card copied follow, then
// the files it copied, each named in the log. The log keeps each photo's line
// too. A card whose every pair in place is such an earlier copy has no photo
// of its own to name, and still names what it copied. Before, each photo got
// "delete that shot's files" unless three or more were all of another size,
// which on the wrong card pointed at the good photos; and the copies were
// said only beside a list of photos that do not agree.
TEST(CardReport, ACardNotShownToBeTheSessionsNamesNothingToDelete) {
  // The three helpers use different rings: r01 for photos in place that the card pairs with, r03
  // for copies of an earlier import, r02 for copies of this one. A name in the wrong paragraph
  // therefore shows at once. All use a fixed "00", so n has to stay below 10.
  const auto photos = [](int n) {
    Json files = Json::array();
    for (int i = 1; i <= n; ++i) {
      const std::string name = "pot_r01_s00" + std::to_string(i) + ".JPG";
      files.push_back(rec(name, name + " in place is not shown to be the card's IMG_000" + std::to_string(i) +
                                    ".JPG of that shot: it was kept as it is."));
    }
    return files;
  };
  const auto recorded = [](int n) {
    Json files = Json::array();
    for (int i = 1; i <= n; ++i) {
      const std::string name = "pot_r03_s00" + std::to_string(i) + ".JPG";
      files.push_back(rec(name, name + " was copied by an earlier import from IMG_020" + std::to_string(i) +
                                    ".JPG on a card not shown to be the one pot was shot on: it was kept as it is, "
                                    "and stays on record until the card pot was shot on is imported."));
    }
    return files;
  };
  const auto copies = [](int n) {
    Json files = Json::array();
    for (int i = 1; i <= n; ++i) {
      const std::string name = "pot_r02_s00" + std::to_string(i) + ".JPG";
      files.push_back(
          rec(name, name + " was copied from the card's IMG_010" + std::to_string(i) +
                        ".JPG: if this card is not the one pot was shot on, it is another session's "
                        "photo."));
    }
    return files;
  };
  // Seven photos are named as six and one counted, while the number at the start is the full
  // seven. A single photo has a text of its own, below.
  const std::string seven =
      "This card and the photos in place do not agree: none of the 7 whole photos in place that it pairs "
      "with is "
      "shown to be the card's file of its shot (pot_r01_s001.JPG, pot_r01_s002.JPG, pot_r01_s003.JPG, "
      "pot_r01_s004.JPG, pot_r01_s005.JPG, pot_r01_s006.JPG and 1 more). The card may be another session's, "
      "or "
      "those photos came from another card. They were kept as they are: check which card pot was shot on "
      "before "
      "changing any of them.";
  const std::string one =
      "This card and the photo in place do not agree: pot_r01_s001.JPG, the one whole photo in place it "
      "pairs "
      "with, is not shown to be the card's file of its shot. The card may be another session's, or that "
      "photo came "
      "from another card. It was kept as it is: check which card pot was shot on before changing it.";
  // Names of files are joined by commas throughout, so two of them have no "and" between them,
  // unlike the names of notes and records set aside.
  const std::string two_recorded =
      "2 files in place were copied by an earlier import from a card not shown to be the one pot was shot on, and "
      "this import could not check them (the log says why for each): pot_r03_s001.JPG, pot_r03_s002.JPG. They "
      "were kept as they are, and are named again at each import until a card shown to be the one pot was shot on "
      "can check them.";
  const std::string seven_copies =
      "If this card is not the one pot was shot on, the 7 files this import copied are another session's "
      "photos: pot_r02_s001.JPG, pot_r02_s002.JPG, pot_r02_s003.JPG, pot_r02_s004.JPG, pot_r02_s005.JPG, "
      "pot_r02_s006.JPG and 1 more.";
  struct Case {
    const char* what;
    int photos;
    int recorded;  // earlier copies of a doubtful card, still on record
    int copied;
    std::vector<std::string> box;  // after the line of the copies
  };
  // The paragraphs keep one order: photos that do not agree, earlier copies, then this import's
  // copies. A list of one shows its own line in place of a paragraph, so one photo with one file
  // copied gives `one` and then the line of that copy. The last two cases have no photo under
  // `unproved` and check that the copies are named all the same.
  const std::vector<Case> cases = {
      {"seven photos, nothing copied", 7, 0, 0, {seven}},
      {"one photo, one file copied", 1, 0, 1, {one, copies(1)[0]["line"]}},
      {"seven photos, seven files copied", 7, 0, 7, {seven, seven_copies}},
      {"seven photos, two earlier copies, seven files copied", 7, 2, 7, {seven, two_recorded, seven_copies}},
      {"only an earlier copy in place, one file copied", 0, 1, 1, {recorded(1)[0]["line"], copies(1)[0]["line"]}},
      {"only earlier copies in place, seven files copied", 0, 2, 7, {two_recorded, seven_copies}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json summary{{"copied", c.copied}, {"matched", 8}, {"missing", Json::array()}, {"offset", nullptr}};
    // Each key is set only when its list has entries, so the cases also cover summaries without
    // it.
    if (c.photos > 0) summary["unproved"] = photos(c.photos);
    if (c.recorded > 0) summary["doubtful"] = recorded(c.recorded);
    if (c.copied > 0) summary["unproved_copies"] = copies(c.copied);
    const CardReport report = card_report(summary, "pot");
    std::vector<ReportLine> box;
    for (const std::string& text : c.box) box.push_back({text, true});
    // The first line is that of the copies, which is no warning and is skipped here; even "0
    // file(s) copied" gets one, since `matched` is set.
    EXPECT_EQ(std::vector<ReportLine>(report.lines.begin() + 1, report.lines.end()), box);
    // This is stricter than advises_deleting(): no phrase is let through, and the line of the
    // copies is searched too.
    for (const std::vector<ReportLine>* lines : {&report.lines, &report.log}) {
      for (const ReportLine& line : *lines)
        EXPECT_EQ(line.text.find("delete"), std::string::npos) << line.text;
    }
    // The log: each photo's line, the paragraph, each earlier copy's line,
    // then each copy's line.
    std::vector<ReportLine> log;
    for (const Json& record : photos(c.photos)) log.push_back({record["line"], true});
    // The paragraph about the photos is the first of the box whenever there are photos. Without
    // them the first is about the copies, which the log gives line by line, so it is left out
    // here.
    if (c.photos > 0) log.push_back({c.box[0], true});
    for (const Json& record : recorded(c.recorded)) log.push_back({record["line"], true});
    for (const Json& record : copies(c.copied)) log.push_back({record["line"], true});
    EXPECT_EQ(std::vector<ReportLine>(report.log.begin() + 1, report.log.end()), log);
  }
}

// The box holds every paragraph while it fits; when it would not, the first
// paragraphs that fit with the line that sends the reader to the log, and
// never less than the first one.
TEST(CardReport, TheBoxKeepsWhatFitsAndSendsTheRestToTheLog) {
  // Paragraphs longer than the line that sends the reader to the log.
  const std::string a(80, 'a'), b(80, 'b'), c(80, 'c'), d(80, 'd');
  const std::vector<ReportLine> lines = {{a, false}, {b, true}, {c, true}, {d, false}};
  // Whether a text fits is decided by a function the caller passes in; counting characters lets
  // the test hit a limit exactly. The inner lambda copies `chars`, as it outlives the call that
  // made it.
  const auto at_most = [](std::size_t chars) {
    return [chars](const std::string& text) { return text.size() <= chars; };
  };
  EXPECT_EQ(card_report_rest(1), "The rest of this report (1 more paragraph(s)) is in the log.");
  // Paragraphs are parted by a blank line, also before the line about the rest. All four take 4 x
  // 80 + 3 x 2 = 326 characters, and three with that line take 240 + 6 + 60 = 306.
  const std::string all = a + "\n\n" + b + "\n\n" + c + "\n\n" + d;
  const std::string two = a + "\n\n" + b + "\n\n" + card_report_rest(2);
  const std::string three = a + "\n\n" + b + "\n\n" + c + "\n\n" + card_report_rest(1);
  struct Case {
    const char* what;
    std::size_t room;
    std::string want;
  };
  // The limits are inclusive: a room of 326 shows everything. A room of 306 holds three paragraphs
  // and the line about the rest, and 305 falls back to two. With a room of 3 nothing fits, and the
  // first paragraph is given all the same, with the other three counted.
  const std::vector<Case> cases = {
      {"all fit", all.size(), all},
      {"three and the rest", three.size(), three},
      {"two and the rest, a character short of three", three.size() - 1, two},
      {"two and the rest", two.size(), two},
      {"not even the first with the rest", 3, a + "\n\n" + card_report_rest(3)},
  };
  for (const Case& x : cases) EXPECT_EQ(card_report_box(lines, at_most(x.room)), x.want) << x.what;
  // A single paragraph is never cut.
  EXPECT_EQ(card_report_box({{a, false}}, at_most(1)), a);
}

}  // namespace
}  // namespace pivotta

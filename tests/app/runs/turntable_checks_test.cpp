// START's refusals in their order and the card import's report lines.
#include "app/runs/turntable_checks.h"

#include <gtest/gtest.h>

#include "tests/support/app/time_zone.h"

namespace pivotta {
namespace {

TEST(TurntableStartProblems, InOrderAndOnlyWhatFails) {
  TurntableStartFacts ok{.has_turn = true, .out_folder = "/out", .engine = "dcc", .outside = "",
                         .ring_check_k = std::nullopt, .battery = {}};
  EXPECT_TRUE(turntable_start_problems(ok).empty());

  // Three at once, in the order the user reads them.
  TurntableStartFacts three{.has_turn = false, .out_folder = "", .engine = "watch", .watch_ok = false,
                            .outside = "", .ring_check_k = std::nullopt, .battery = {}};
  EXPECT_EQ(turntable_start_problems(three),
            (std::vector<std::string>{std::string(START_NO_TURNTABLE), "Choose an output folder.",
                                      "Choose the folder the camera software saves into."}));

  // The watch folder matters only for "watch".
  TurntableStartFacts card = ok;
  card.engine = "card";
  EXPECT_TRUE(turntable_start_problems(card).empty());

  TurntableStartFacts rings = ok;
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
  at_ring1.ring_check_k = 1;
  EXPECT_TRUE(turntable_start_problems(at_ring1).empty());
}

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
  const std::string copied = "5 file(s) copied into pot for 5 photo(s); the card keeps its own copies.";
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
            {"not_whole", Json::array({"pot_r01_s002.JPG (IMG_0002.JPG on the card) is empty: it is not a whole "
                                       "photo."})}},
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
            {"kept", Json::array({"pot_r01_s002.JPG was kept as it is: IMG_0002.JPG on the card cannot be shown "
                                  "to be that photo."})},
            {"not_card", Json::array({"pot_r01_s003.JPG in place is not the card's IMG_0003.JPG of that shot "
                                      "(another size): it was kept as it is."})},
            {"waiting", Json::array({Json{{"shot", "pot_r01_s004"}, {"lacks", Json::array({"pot_r01_s004.JPG"})}}})},
            {"unread_notes", Json::array({"n.unreadable-1", "n.unreadable-2"})}},
       {{"0 file(s) copied into pot for 5 photo(s); the card keeps its own copies.", false},
        {"pot_r01_s002.JPG was kept as it is: IMG_0002.JPG on the card cannot be shown to be that photo.", true},
        {"pot_r01_s003.JPG in place is not the card's IMG_0003.JPG of that shot (another size): it was kept as it "
         "is.",
         true},
        {"Still waiting for files an import cut short left out: pot_r01_s004 lacks pot_r01_s004.JPG. Only the card "
         "those photos came from can complete them: import from it again before formatting it.",
         true},
        {"Notes of the shots an import left without all their files could not be read: they are kept in the "
         "session folder as n.unreadable-1 and n.unreadable-2. A shot may lack a file (a raw file or its JPEG) "
         "that only the card it came from holds: check the shots against that card before formatting it, then "
         "delete those notes to end this warning.",
         true}}},
      {"every photo in place, one not whole: still named",
       Json{{"copied", 0}, {"missing", Json::array()}, {"already", 5}, {"offset", nullptr},
            {"not_whole", Json::array({"pot_r01_s002.JPG ends early: it is not a whole photo."})}},
       {{"pot_r01_s002.JPG ends early: it is not a whole photo.", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(card_report(c.summary, "pot"), c.want) << c.what;
}

// The uncertain offset's warning: each photo placed with the card's files it
// is and those the other offset would make it (a raw and a JPEG named
// together, a side without a photo said so, hundredths only where the camera
// gives them), six at most, then the advice.
TEST(CardReport, AnUncertainOffsetNamesEachPhotoBothWays) {
  const testing::ScopedTimeZone zone(testing::CET_ZONE);
  constexpr double T = 1700000000.0;  // 2023-11-14 23:13:20 in Central European time
  const auto photo = [](const std::string& shot, Json files, Json card, Json taken, Json other, Json other_taken) {
    return Json{{"shot", shot},   {"files", std::move(files)}, {"card", std::move(card)},
                {"taken", taken}, {"other", std::move(other)}, {"other_taken", other_taken}};
  };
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
  for (int i = 1; i <= 7; ++i) {
    const std::string n = std::to_string(i);
    seven.push_back(photo("s" + n, Json::array({"s" + n + ".JPG"}), Json::array({"IMG_" + n + ".JPG"}), T + i,
                          Json::array({"IMG_" + n + "b.JPG"}), T + i + 6));
    if (i <= 6) {
      six += " s" + n + ".JPG is IMG_" + n + ".JPG (taken 2023-11-14 23:13:2" + n + "); with +37 s it would be IMG_" +
             n + "b.JPG (taken 2023-11-14 23:13:" + std::to_string(26 + i) + ").";
    }
  }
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
    const std::vector<ReportLine> lines = card_report(summary, "pot");
    ASSERT_EQ(lines.size(), 3U) << c.what;
    EXPECT_EQ(lines[2], (ReportLine{lead + c.said + advice, true})) << c.what;
  }
}

}  // namespace
}  // namespace pivotta

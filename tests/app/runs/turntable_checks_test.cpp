// START's refusals in their order and the card import's report lines.
#include "app/runs/turntable_checks.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

TEST(TurntableStartProblems, InOrderAndOnlyWhatFails) {
  TurntableStartFacts ok{.has_turn = true, .out_folder = "/out", .engine = "dcc"};
  EXPECT_TRUE(turntable_start_problems(ok).empty());

  // Three at once, in the order the user reads them.
  TurntableStartFacts three{.has_turn = false, .out_folder = "", .engine = "watch", .watch_ok = false};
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
      {"every photo in place, one not whole: still named",
       Json{{"copied", 0}, {"missing", Json::array()}, {"already", 5}, {"offset", nullptr},
            {"not_whole", Json::array({"pot_r01_s002.JPG ends early: it is not a whole photo."})}},
       {{"pot_r01_s002.JPG ends early: it is not a whole photo.", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(card_report(c.summary, "pot"), c.want) << c.what;
}

}  // namespace
}  // namespace pivotta

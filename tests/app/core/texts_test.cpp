// The tooltip and how-to tables, and how a control's text finds its tooltip.
#include "app/core/texts.h"

#include <set>

#include <gtest/gtest.h>

#include "app/core/palette.h"

namespace pivotta {
namespace {

// Checks the fixed tables of tooltips, how-to topics and colours, and tip_for, which leads from a
// control's text to its tooltip. The table tests pin sizes, some positions and some texts, so
// adding or moving an entry means changing the numbers here too. The function below folds keys to
// upper case for the uniqueness test: tip_for ignores case, so it could not tell two keys apart
// that differ only in that. It goes through unsigned char because toupper is undefined for
// negative values, which a plain char may hold.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

TEST(Tips, NinetyOneKeysInTableOrderNoneDifferingOnlyInCase) {
  const auto table = tips();
  // Stops the test on a wrong size, since the lines below index as far as 57.
  ASSERT_EQ(table.size(), 91u);
  EXPECT_EQ(table.front().key, "COPY RESULTS");
  EXPECT_EQ(table[1].key, "...");
  EXPECT_EQ(table[29].key, "STOP   (ESC)");
  EXPECT_EQ(table[57].key, "RealityCapture / RealityScan  (pose priors + masks)");
  EXPECT_EQ(table.back().key, "CONTINUE");
  std::set<std::string> seen;
  for (const Tip& t : table) {
    // The insert reports false when the folded key is already in the set, so a failure names the
    // second of the two clashing keys.
    EXPECT_TRUE(seen.insert(upper(t.key)).second) << t.key;
    EXPECT_EQ(t.key.find('&'), std::string_view::npos) << t.key;
    EXPECT_FALSE(t.tip.empty()) << t.key;
    EXPECT_EQ(t.tip.back(), '.') << t.key;
  }
}

TEST(Tips, PositionButtonsNameTheirOwnSlotAndKey) {
  EXPECT_EQ(*tip_for("P1"),
            "Go to P1 (click), or store it (SET, then click). Right-click to clear. P1-P6 are the phone app's "
            "keyposes and the MOTION keys K1-K6.");
  // Starts at 2 because P1 has a longer text of its own, checked above. For n = 3 the tip must
  // speak of P3 and end with "Also MOTION key K3.".
  for (int n = 2; n <= 6; ++n) {
    const std::string p = "P" + std::to_string(n);
    EXPECT_EQ(*tip_for(p), "Go to " + p + " (click), or store it (SET, then click). Right-click to clear. Also MOTION key K" +
                               std::to_string(n) + ".");
  }
}

TEST(Tips, MatchIgnoresCaseAndSurroundingSpacesOnly) {
  // Spaces inside a text count: the key has three between STOP and (ESC), so "stop   (esc)" is
  // found and "STOP (ESC)" with one is not. Tabs and line ends around the text are dropped like
  // spaces, and an empty text finds nothing.
  const struct {
    const char* text;
    const char* tip;  // null: none
  } cases[] = {
      {" scan ", "Look for daderuvid units that are switched on nearby."},
      {"SCAN", "Look for daderuvid units that are switched on nearby."},
      {"stop   (esc)", "Stop every unit now."},
      {"STOP (ESC)", nullptr},
      {"\tsettle\n", "Wait this long after each move, before the photo."},
      {"positioning", "Precise: lands exactly and records the real angle. Fast: quicker, and the real angle is still recorded."},
      {"START FOCUS STACK", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto tip = tip_for(c.text);
    // The null case is taken apart first, because comparing a string with a null pointer is
    // undefined.
    if (c.tip == nullptr) {
      EXPECT_FALSE(tip.has_value());
    } else {
      ASSERT_TRUE(tip.has_value());
      EXPECT_EQ(*tip, c.tip);
    }
  }
}

TEST(Howto, ThirteenTopicsWithTheirStepCountsAndTwoLinks) {
  const struct {
    const char* title;
    std::size_t steps;
    bool link;
  } expected[] = {
      {"Get started", 5, false},
      {"Tune my gear -- and why", 5, false},
      {"Store and use positions (P1-P6)", 4, false},
      {"Shoot a turntable spin", 5, false},
      {"Shoot for photogrammetry", 5, false},
      {"Shoot a panorama or HDRI", 5, false},
      {"Shoot a timelapse", 7, false},
      {"Shoot stop motion", 3, false},
      {"Shoot a focus stack", 4, false},
      {"Make a real-time video move", 5, false},
      {"Connect a camera (tethering)", 6, true},
      {"Shoot without a USB cable (shutter cable)", 7, true},
      {"Add an in-between key", 5, false},
  };
  const auto topics = howto();
  // Must stop the test on a mismatch: the loop runs over topics but indexes expected as well, and
  // a surplus topic would read past its end.
  ASSERT_EQ(topics.size(), std::size(expected));
  for (std::size_t i = 0; i < topics.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(topics[i].title, expected[i].title);
    EXPECT_EQ(topics[i].steps.size(), expected[i].steps);
    EXPECT_EQ(topics[i].link.has_value(), expected[i].link);
    for (const std::string_view step : topics[i].steps) EXPECT_FALSE(step.empty());
  }
  // Positions count from zero, so 10 and 11 are the camera and shutter cable topics, the two rows
  // marked true above.
  EXPECT_EQ(topics[10].link->text, "digiCamControl on SourceForge");
  EXPECT_EQ(topics[11].link->text, "daderuvid shutter cables (cable finder)");
  // The second step of the third topic.
  EXPECT_EQ(topics[2].steps[1], "Press SET, then P1: P1 holds where the rig is. Click P1 later to go back there.");
}

TEST(Palette, EveryColourIsHashAndSixUpperCaseHexDigits) {
  for (const std::string_view c : {C_BG, C_SURFACE, C_ELEVATED, C_HOVER, C_BLACK, C_TEAL, C_TEAL_LT, C_TEAL_DEEP,
                                   C_TEAL_RING, C_TEAL_EDGE, C_TEAL_RULE, C_TEAL_TRACK, C_MENU_EDGE, C_COMBO,
                                   C_COMBO_EDGE, C_RED_BLOCK, C_RED_BLOCK_HI, C_RED, C_RED_TRACK, C_GREEN, C_WARN,
                                   C_TEXT, C_TEXT_DIM, C_TEXT_MUTED, C_ARROW, C_ARROW_DIM, C_BTN_EDGE,
                                   C_BTN_EDGE_OFF}) {
    // Stops the test at a wrong length, because the next two checks rely on it: c[0] needs a first
    // character, and substr(1) throws on an empty text.
    ASSERT_EQ(c.size(), 7u) << c;
    EXPECT_EQ(c[0], '#');
    // Skips the hash, then looks for the first character outside the set; finding none means all
    // six are valid. A lower-case digit fails: "#1a2B3C" is caught at the a.
    EXPECT_EQ(c.substr(1).find_first_not_of("0123456789ABCDEF"), std::string_view::npos) << c;
  }
  // The arrows share their values with two other colours, so changing one of a pair alone fails
  // here.
  EXPECT_EQ(C_ARROW, C_TEAL);
  EXPECT_EQ(C_ARROW_DIM, C_TEXT_MUTED);
}

}  // namespace
}  // namespace pivotta

// The plan line's rich text and the wording of a run's end reason.

#include "app/core/run_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pivotta {
namespace {

// The expected markup is written out in full here, down to the UTF-8 bytes of the sign, so a
// change to a colour, the weight or the sign in plan_html fails these tests. The space after the
// last byte is part of the output and also ends the \xA0 escape, which would otherwise take in a
// following hex digit.
const std::string WARN = "<br><span style=\"color:#E0A030; font-weight:600;\">\xE2\x9A\xA0 ";
const std::string BLOCK = "<br><span style=\"color:#BF4746; font-weight:600;\">\xE2\x9C\x96 ";
const std::string END = "</span>";

// Seconds are cut, not rounded: 59.99 stays "0:59" and only 60.0 turns into "1:00". 69.0 leaves 9
// seconds and needs the padding zero, "1:09". A time just below zero, -0.01, must give "0:00" with
// no minus sign.
TEST(EtaText, MinutesAndTwoDigitSecondsCutDown) {
  const struct {
    double s;
    const char* text;
  } cases[] = {{9.99, "0:09"}, {10.0, "0:10"}, {10.5, "0:10"}, {59.99, "0:59"}, {60.0, "1:00"}, {69.0, "1:09"},
               {70.0, "1:10"}, {-0.01, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(eta_text(c.s), c.text) << c.s;
}

// Plan text, warnings and blockers are each escaped before the markup goes round them, so the
// spans stay real tags while "<i>" in a warning shows as text. Each item brings its own leading
// <br>, which is why an empty plan with one warning still starts with a break.
TEST(PlanHtml, Lines) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> warns, blocks;
    std::string want;
  } cases[] = {
      {"plan alone", "24 positions, about 6 min", {}, {}, "24 positions, about 6 min"},
      {"empty plan, one warning", "", {"low battery"}, {}, WARN + "low battery" + END},
      {"everything escaped",
       "a<b> & \"c\" 'd'",
       {"<i>w</i>"},
       {"x&y"},
       "a&lt;b&gt; &amp; &quot;c&quot; &#x27;d&#x27;" + WARN + "&lt;i&gt;w&lt;/i&gt;" + END + BLOCK +
           "x&amp;y" + END},
      {"empty items leave no line", "p", {"", "w", ""}, {"", ""}, "p" + WARN + "w" + END},
      {"warnings first, in order",
       "p",
       {"w1", "w2"},
       {"b1"},
       "p" + WARN + "w1" + END + WARN + "w2" + END + BLOCK + "b1" + END},
      {"blockers only", "p", {}, {"b1", "b2"}, "p" + BLOCK + "b1" + END + BLOCK + "b2" + END},
      {"an entity already written is escaped again", "&amp;", {}, {}, "&amp;amp;"},
      {"other characters as they are", "Ø 90° — ok", {}, {}, "Ø 90° — ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan_html(c.text, c.warns, c.blocks), c.want) << c.name;
  }
  // The defaults are empty lists.
  EXPECT_EQ(plan_html("p"), "p");
  EXPECT_EQ(plan_html("p", {"w"}), "p" + WARN + "w" + END);
}

TEST(PlanHtml, TheSignsAreTheirOwnCodePoints) {
  EXPECT_EQ(WARN_SIGN, "\u26A0 ");
  EXPECT_EQ(BLOCK_SIGN, "\u2716 ");
}

// Neither the program's name nor a time-out is enough alone: a refused connection to
// digiCamControl and a tilt unit that timed out both get no hint. Matching is case-sensitive, so
// "timed out while connecting" is hinted and "Timed out while connecting" is not.
TEST(WhyHint, OnlyACameraServerThatGotNoPhotoGetsTheHint) {
  const std::string hint(CAMERA_STUCK_HINT);
  // The camera engine's own texts, and the capture run's wording around its time-out.
  const std::string engine_timeout = "no photo from digiCamControl in 90 s";
  const struct {
    std::string why;
    bool hinted;
  } cases[] = {
      {"", false},
      {"stopped", false},
      {engine_timeout, true},
      {"no photo arrived in time (" + engine_timeout + ")", true},
      {"digiCamControl did not get the photo from the camera", true},
      {"digiCamControl reported DSC_0009.NEF but it did not appear on disk", true},
      {"Cannot reach digiCamControl at http://127.0.0.1:5513 (the connection could not be made)", false},
      {"Cannot reach digiCamControl at http://127.0.0.1:5513 (timed out while connecting)", true},
      {"no photo arrived in time (no photo in the watch folder after 120 s)", false},
      {"Cannot reach digiCamControl at http://127.0.0.1:5513 (Timed out while connecting)", false},
      {"DigiCamControl did not get the photo", false},
      {"digicamcontrol: no photo", false},
      {"the tilt unit timed out", false},
  };
  for (const auto& c : cases) {
    // A reason without the hint must come back unchanged, the empty one included.
    EXPECT_EQ(why_hint(c.why), c.hinted ? c.why + hint : c.why) << c.why;
  }
}

// The hint is appended straight to a reason that has no full stop: "no photo from digiCamControl
// in 90 s" continues with ". Check the camera battery first: ". It ends without one, so whoever
// prints the result closes the sentence.
TEST(WhyHint, TheHintOpensWithItsFullStopAndLeavesTheSentenceOpen) {
  const std::string_view hint = CAMERA_STUCK_HINT;
  EXPECT_TRUE(hint.starts_with(". Check the camera battery first: "));
  EXPECT_TRUE(hint.ends_with("restart digiCamControl if it stays stuck"));
}

}  // namespace
}  // namespace pivotta

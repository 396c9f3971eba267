// The tuning queue's texts and choices.
#include "app/tuning/tune_queue.h"

#include <gtest/gtest.h>

#include "tests/support/app/utc_zone.h"

namespace pivotta {
namespace {

// Pins down the texts and choices around a tuning run by calling plain functions with literal
// input and comparing whole results. Covered are why a run is refused, what the note and the
// question say, the report's header, and how the trace folder, options and errors are read. Each
// test builds its own input, and a change of wording must be made here as well.
TEST(TuneRefusal, FirstCaseThatHoldsWins) {
  const std::string rig = "The units are linked as one rig: tuning needs them on their own. Press UNLINK TO TUNE, "
                          "take their batteries out for a few seconds, CONNECT.";
  const std::string none = "No unit is connected. Take the units' batteries out for a few seconds (after UNLINK TO "
                           "TUNE), then CONNECT on the CONTROL tab -- the units to tune appear here.";
  const std::string tick = "Tick at least one connected unit to tune.";
  struct Row {
    TuneRefusalFacts facts;
    std::string want;
  };
  // The rig text needs the first flag set and the second clear; it then beats the no-unit text
  // even when the third is clear, as {true, false, false} shows. Once the second flag is set, a
  // linked rig no longer matters and the tick text comes out.
  for (const Row& row : {Row{{true, false, true}, rig}, Row{{true, false, false}, rig}, Row{{true, true, true}, tick},
                         Row{{false, false, false}, none}, Row{{false, true, true}, tick},
                         Row{{false, false, true}, tick}}) {
    EXPECT_EQ(tune_refusal(row.facts), row.want)
        << row.facts.rig_linked << row.facts.any_enabled << row.facts.any_link;
  }
}

TEST(TuneNote, DateToTheMinuteAndTheRoleItWasTunedAs) {
  struct Row {
    Json record;
    std::string logical;
    std::string want;
  };
  // Seconds are cut off, not rounded: 20:26:41 stays 20:26. The role is added only when the record
  // holds one that differs from the role asked about. An empty, absent or non-string date gives no
  // note at all, even where the roles differ.
  for (const Row& row : {
           Row{Json{{"tuned", "2026-12-16T20:26:41"}, {"logical", "TILT"}}, "TILT", "  --  tuned 2026-12-16 20:26"},
           Row{Json{{"tuned", "2026-12-16T20:26:41"}, {"logical", "PAN"}}, "TILT",
               "  --  tuned 2026-12-16 20:26 as PAN: RE-TUNE"},
           Row{Json{{"tuned", "2026-12-16T20:26:41"}}, "PAN", "  --  tuned 2026-12-16 20:26"},
           Row{Json{{"tuned", ""}, {"logical", "PAN"}}, "TILT", ""},
           Row{Json{{"logical", "PAN"}}, "TILT", ""},
           Row{Json{{"tuned", 20261216}}, "TILT", ""},
           Row{Json(), "PAN", ""},
       }) {
    EXPECT_EQ(tune_note(row.record, row.logical), row.want) << row.record.dump();
  }
}

TEST(TuneQuestion, NamesTheAxesAndTheSlidersTime) {
  EXPECT_EQ(tune_question({{"PAN", "Pan head 0A01"}, {"TILT", "Pan head 0A01"}}),
            "Precision Tuning will move: PAN (Pan head 0A01), TILT (Pan head 0A01).\n\nEach unit runs a short series "
            "of moves, one unit at a time (about 2 minutes per head). Keep the moving parts clear. STOP or Esc ends "
            "it at any time.");
  EXPECT_EQ(tune_question({{"SLIDE", "Slider 0B02"}}),
            "Precision Tuning will move: SLIDE (Slider 0B02).\n\nEach unit runs a short series of moves, one unit at "
            "a time (about 2 minutes per head, plus about 4 minutes for the slider). Keep the moving parts clear. "
            "STOP or Esc ends it at any time.");
}

TEST(TuneReportHeader, LocalTimeWithEnglishMonth) {
  testing::UtcZone utc;
  // 1797452760 is 20:26:00 UTC on 16 December 2026, so the text matches only while local time is
  // UTC.
  EXPECT_EQ(tune_report_header(1797452760.0), "Precision Tuning -- 16 Dec 2026 20:26");
}

TEST(TuneTraceDir, FieldThenSettingThenNone) {
  // Blanks and tabs are trimmed before the field is judged, so a field of spaces falls back to the
  // setting.
  EXPECT_EQ(tune_trace_dir(std::string("  /data/out \t"), "/other"), "/data/out");
  EXPECT_EQ(tune_trace_dir(std::string("   "), "/other"), "/other");
  EXPECT_EQ(tune_trace_dir(std::nullopt, "/other"), "/other");
  EXPECT_EQ(tune_trace_dir(std::string("   "), ""), "");
}

TEST(TuneOptions, CarriesTheControls) {
  TuneOptions o = tune_options(false, 45.0, "/data/out");
  EXPECT_FALSE(o.slider_ends);
  EXPECT_EQ(o.pan_range, 45.0);
  EXPECT_EQ(o.trace_dir, std::filesystem::path("/data/out"));
}

TEST(TuneFailure, ReadsTheErrorOfAMap) {
  EXPECT_EQ(tune_failure(Json{{"error", "stopped"}}), "stopped");
  // An error that is not a string still counts as a failure and is given as its JSON text.
  EXPECT_EQ(tune_failure(Json{{"error", 5}}), "5");
  EXPECT_EQ(tune_failure(Json{{"sdk", "pan"}}), std::nullopt);
  EXPECT_EQ(tune_failure(Json::array({"error"})), std::nullopt);
  EXPECT_EQ(tune_failure(Json()), std::nullopt);
}

}  // namespace
}  // namespace pivotta

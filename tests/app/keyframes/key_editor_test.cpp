// The key editor's list and fields, its undo and its playhead, on a fake tab
// and a virtual clock.
#include "app/keyframes/key_editor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "tests/app/keyframes/fake_key_host.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta {
namespace {

using testing::FakeKeyHost;
using testing::key_at;
using testing::VirtualClock;

// Builds a key editor on its own fake tab and clock. Row and list are set in the order a user's
// click would need: the row is chosen first, and the rebuild then shows the fields for it. An
// out-of-range sel is allowed, and some tests rely on it being repaired.
struct Editor {
  explicit Editor(MotionKeys keys = {}, int sel = 0) : ed(host, clock, std::move(keys)) {
    ed.on_row(sel);
    ed.rebuild_list();
  }
  // The clock and the host stand before the editor because members are built in declaration order,
  // and the editor's constructor is handed both. Moving ed above them would pass it objects that
  // do not exist yet.
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  FakeKeyHost host;
  KeyEditor ed;
};

// Makes one key per time, in the order given. Many expectations lean on what key_at fills in by
// itself: PAN at 0, the ease curve and a weight of 0.4.
MotionKeys keys_at(const std::vector<double>& times) {
  MotionKeys keys;
  for (double t : times) keys.push_back(key_at(t));
  return keys;
}

std::vector<double> times(const KeyEditor& ed) {
  std::vector<double> out;
  for (const MotionKey& k : ed.keys()) out.push_back(k.t);
  return out;
}

// ---------------------------------------------------------------- key list and fields

TEST(KeyEditorList, RowsNameTheKeySlotTimeCurveAndPositions) {
  // The four keys cover a set curve, an unknown one and none at all. A key without a curve reads
  // as "Ease in / out", while "bogus" leaves the curve column blank. TILT 1.005 prints as 1.00
  // because the nearest double lies just below 1.005.
  MotionKey a = key_at(0.0, {{"PAN", -5.0}});
  MotionKey b = key_at(12.5, {{"PAN", 30.0}, {"SLIDE", 12.25}}, "smooth");
  MotionKey c = key_at(20.0, {}, "bogus");
  MotionKey d = key_at(25.0, {{"TILT", 1.005}}, std::nullopt);
  Editor e({b, d, a, c});  // shown sorted
  EXPECT_EQ(e.ed.rows(), (std::vector<std::string>{
                             "K1 (P1)   0.0 s   Ease in / out   PAN -5.00°",
                             "K2 (P2)   12.5 s   Smooth   PAN 30.00°  SLIDE 12.25cm",
                             "K3 (P3)   20.0 s      ",
                             "K4 (P4)   25.0 s   Ease in / out   TILT 1.00°",
                         }));
  e.ed.on_row(2);
  EXPECT_EQ(e.ed.fields().interp, 0u);  // an unknown curve shows the first entry
  EXPECT_TRUE(e.ed.fields().weight_enabled);
}

// With keys in the list some key must be selected: 7 of two keys becomes row 1, and -1 becomes row
// 0. With no keys the selection is -1 and all three fields are off. The first key's time stays
// fixed even when it is the sole key, though its curve and weight can be edited.
TEST(KeyEditorList, TheSelectionIsRepairedAndTheFieldsFollowIt) {
  struct Case {
    const char* name;
    std::vector<double> times;
    int sel;
    int want_sel;
    bool time_on;
  };
  const Case cases[] = {
      {"no keys", {}, 0, -1, false},
      {"one key: selected, its time fixed", {0.0}, -1, 0, false},
      {"past the end: the last key", {0.0, 5.0}, 7, 1, true},
      {"no selection: the first key", {0.0, 5.0}, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(keys_at(c.times), c.sel);
    EXPECT_EQ(e.ed.sel(), c.want_sel);
    EXPECT_EQ(e.ed.fields().time_enabled, c.time_on);
    EXPECT_EQ(e.ed.fields().interp_enabled, !c.times.empty());
    EXPECT_EQ(e.ed.fields().weight_enabled, !c.times.empty());
    EXPECT_EQ(e.ed.rows().size(), c.times.size());
  }
}

// Selecting no row switches the fields off but leaves their last values in place. The weight is
// first set to 70, away from the default 40, so that a reset would show up. An editor without keys
// still names PAN and TILT, which come from the tab.
TEST(KeyEditorList, NoKeyLeavesTheFieldsAsTheyWereAndTheGraphEmpty) {
  Editor e(keys_at({0.0, 5.0}), 1);
  e.ed.on_weight(70);
  const KeyFields before = e.ed.fields();
  e.ed.on_row(-1);
  EXPECT_EQ(e.ed.fields().time, before.time);
  EXPECT_EQ(e.ed.fields().weight, 70);
  EXPECT_FALSE(e.ed.fields().time_enabled || e.ed.fields().interp_enabled || e.ed.fields().weight_enabled);
  Editor empty;
  EXPECT_TRUE(empty.ed.keys().empty());
  EXPECT_EQ(empty.ed.graph_axes(), (std::vector<std::string>{"PAN", "TILT"}));
}

// A typed time is divided by the scale, rounded to hundredths and held 0.1 away from both
// neighbours: with keys at 0, 5 and 8, typing 9 for the middle one gives 7.9. The first key
// ignores typing in seconds mode, and in clock mode the last key does too.
TEST(KeyEditorList, RetimingTheSelectedKeyKeepsItBetweenItsNeighbours) {
  struct Case {
    const char* name;
    std::optional<double> scale;
    int sel;
    double typed;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"9 stops before the next key", std::nullopt, 1, 9.0, {0.0, 7.9, 8.0}},
      {"0.05 stops after the first key", std::nullopt, 1, 0.05, {0.0, 0.1, 8.0}},
      {"rounded to hundredths", std::nullopt, 1, 4.567, {0.0, 4.57, 8.0}},
      {"the last key has no upper bound", std::nullopt, 2, 100000.0, {0.0, 5.0, 100000.0}},
      {"the first key cannot move", std::nullopt, 0, 3.0, {0.0, 5.0, 8.0}},
      {"clock mode: 0:00:10 at a scale of 3", 3.0, 1, 10.0, {0.0, 3.33, 8.0}},
      {"clock mode: the last key is the end of the shoot", 3.0, 2, 30.0, {0.0, 5.0, 8.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(keys_at({0.0, 5.0, 8.0}), c.sel);
    e.host.scale = c.scale;
    // The scale is set on the host after the constructor filled the fields, so they have to be
    // shown again before a time is typed in the new unit.
    e.ed.show_key();
    e.ed.on_key_time(c.typed);
    EXPECT_EQ(times(e.ed), c.want);
    // The field shows the stored time, not the typed one. Typing 10 at a scale of 3 stores 3.33,
    // so the field reads 3.33 * 3, just under 10.
    EXPECT_EQ(e.ed.fields().time, c.want[static_cast<std::size_t>(c.sel)] * c.scale.value_or(1.0));
  }
}

// The scale is shoot seconds per second of the move, here 7200 / 40 = 180. The key at 20 s
// therefore shows 3600 s, or 1:00:00, and typing 1800 stores 1800 / 180 = 10.
TEST(KeyEditorList, ClockModeShowsShootTimesAndFixesTheLastKey) {
  Editor e(keys_at({0.0, 20.0, 40.0}), 1);
  e.host.scale = 180.0;  // a 7200 s shoot of a 40 s move
  e.ed.rebuild_list();
  EXPECT_EQ(e.ed.rows()[1], "K2 (P2)   1:00:00   Ease in / out   PAN 0.00°");
  EXPECT_EQ(e.ed.fields().time, 3600.0);
  EXPECT_TRUE(e.ed.fields().clock);
  EXPECT_EQ(e.ed.fields().unit, "");
  EXPECT_EQ(e.ed.fields().time_tip, "When this key is reached: the time into the shoot (h:mm:ss)");
  EXPECT_EQ(e.ed.graph_clock(), 180.0);
  e.ed.on_key_time(1800.0);  // 0:30:00
  EXPECT_EQ(e.ed.keys()[1].t, 10.0);

  e.ed.on_row(2);
  EXPECT_FALSE(e.ed.fields().time_enabled);
  EXPECT_EQ(e.ed.fields().time_tip,
            "The last key is the end of the shoot: change Shoot time (or Clip length / Frames) under PLAYBACK.");

  // Without a scale the editor is back in seconds, and the last key, still selected, can be
  // retimed again. Showing the key is enough to refresh the unit, the tip and the graph's clock.
  e.host.scale.reset();
  e.ed.show_key();
  EXPECT_TRUE(e.ed.fields().time_enabled);
  EXPECT_FALSE(e.ed.fields().clock);
  EXPECT_EQ(e.ed.fields().unit, "s");
  EXPECT_EQ(e.ed.fields().time_tip, "When this key is reached, in seconds of the move");
  EXPECT_FALSE(e.ed.graph_clock().has_value());
}

// The weight stays in the key while the curve is linear, so switching back to ease brings the old
// amount back. The stored 0.285 appears as 28, not 29, both in the number and in its text.
TEST(KeyEditorList, ALinearKeyDisablesTheEaseAmount) {
  Editor e(keys_at({0.0, 5.0}), 1);
  e.ed.keys()[1].w = 0.285;
  e.ed.on_interp("linear");
  EXPECT_EQ(e.ed.keys()[1].interp, "linear");
  EXPECT_EQ(e.ed.fields().interp, 2u);
  EXPECT_FALSE(e.ed.fields().weight_enabled);
  e.ed.on_interp("ease");
  EXPECT_TRUE(e.ed.fields().weight_enabled);
  EXPECT_EQ(e.ed.fields().weight, 28);
  EXPECT_EQ(e.ed.fields().weight_text, "28 %");
}

TEST(KeyEditorList, TheEaseAmountWritesTheWeightWithoutRebuildingTheRows) {
  Editor e(keys_at({0.0, 5.0}), 1);
  // Clears the view flags that building the editor raised, so the checks below see just what the
  // weight edit asks for. The rows do not contain the weight, but the graph's curve depends on it
  // and must be redrawn.
  e.host.shown = 0;
  e.ed.on_weight(65);
  EXPECT_EQ(e.ed.keys()[1].w, 0.65);
  EXPECT_EQ(e.ed.fields().weight_text, "65 %");
  EXPECT_EQ(e.host.shown & VIEW_LIST, 0u);
  EXPECT_NE(e.host.shown & VIEW_GRAPH, 0u);
}

// While the tab moves axes, the graph lists those, even though the keys also hold SLIDE. Once the
// tab has none, it lists the union of the axes in the keys, sorted by name rather than in the
// order the keys give them.
TEST(KeyEditorList, TheGraphShowsTheTabsAxesOrElseTheKeysAxesByName) {
  MotionKeys keys{key_at(0.0, {{"TILT", 1.0}, {"PAN", 2.0}}), key_at(5.0, {{"SLIDE", 3.0}})};
  Editor e(keys);
  EXPECT_EQ(e.ed.graph_axes(), (std::vector<std::string>{"PAN", "TILT"}));
  e.host.moved.clear();
  e.ed.show_key();
  EXPECT_EQ(e.ed.graph_axes(), (std::vector<std::string>{"PAN", "SLIDE", "TILT"}));
}

TEST(KeyEditorList, ThePlayheadIsPulledBackToTheEndOfTheMove) {
  Editor e(keys_at({0.0, 5.0, 8.0}), 2);
  e.ed.on_playhead(7.5);
  e.ed.on_key_time(6.0);
  EXPECT_EQ(e.ed.playhead(), 6.0);
  EXPECT_EQ(e.ed.readout(), "At 6.0 s:   PAN 0.00°");
}

// ---------------------------------------------------------------- undo

TEST(KeyEditorUndo, BurstsJoinOneStepAndOtherEditsMakeTheirOwn) {
  // Weight and time edits that follow each other quickly share one undo step. The gap is measured
  // from the previous edit, not from the first: three retimes 1.4 s apart span 2.8 s and still
  // join, while a gap of 2 s starts a new step.
  struct Case {
    const char* name;
    std::function<void(Editor&)> edits;
    std::size_t steps;
    std::vector<double> after_one_undo;
    double w_after_one_undo;
  };
  const Case cases[] = {
      {"the ease amount 40 -> 45 -> 50 within 1.5 s",
       [](Editor& e) {
         e.ed.on_weight(45);
         e.clock->advance(1.0);
         e.ed.on_weight(50);
       },
       1, {0.0, 5.0, 8.0}, 0.4},
      {"three quick key time steps",
       [](Editor& e) {
         e.ed.on_key_time(6.0);
         e.clock->advance(1.4);
         e.ed.on_key_time(7.0);
         e.clock->advance(1.4);
         e.ed.on_key_time(7.5);
       },
       1, {0.0, 5.0, 8.0}, 0.4},
      {"two retimes 2 s apart",
       [](Editor& e) {
         e.ed.on_key_time(6.0);
         e.clock->advance(2.0);
         e.ed.on_key_time(7.0);
       },
       2, {0.0, 6.0, 8.0}, 0.4},
      {"a burst edit after a curve change joins it",
       [](Editor& e) {
         // The curve change stores the keys before it acts, and the weight edit half a second
         // later adds no step. One undo thus takes back both and the weight is 0.4 again. In the
         // reverse order the curve change makes its own step, so one undo leaves the weight at
         // 0.8.
         e.ed.on_interp("smooth");
         e.clock->advance(0.5);
         e.ed.on_weight(80);
       },
       1, {0.0, 5.0, 8.0}, 0.4},
      {"a curve change after a burst edit is its own step",
       [](Editor& e) {
         e.ed.on_weight(80);
         e.clock->advance(0.5);
         e.ed.on_interp("smooth");
       },
       2, {0.0, 5.0, 8.0}, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(keys_at({0.0, 5.0, 8.0}), 1);
    EXPECT_FALSE(e.ed.undo_enabled());
    c.edits(e);
    EXPECT_EQ(e.ed.undo_stack().size(), c.steps);
    EXPECT_TRUE(e.ed.undo_enabled());
    e.ed.undo();
    EXPECT_EQ(times(e.ed), c.after_one_undo);
    EXPECT_EQ(e.ed.keys()[1].weight(), c.w_after_one_undo);
    // The edits themselves write no line to the host, so the undo's message must be the sole one
    // there.
    EXPECT_EQ(e.host.texts(), (std::vector<std::string>{"Undone."}));
    EXPECT_EQ(e.host.lines[0].second, C_TEAL);
    EXPECT_EQ(e.ed.undo_enabled(), c.steps > 1);
  }
}

// The clock does not move between the edits. If the undo left the burst open, the weight of 55
// would join a step already taken off the stack, and nothing would remain to undo it with.
TEST(KeyEditorUndo, AnUndoEndsTheBurstSoTheNextEditIsItsOwnStep) {
  Editor e(keys_at({0.0, 5.0}), 1);
  e.ed.on_weight(45);
  e.ed.undo();
  e.ed.on_weight(55);  // at once, yet a step of its own
  EXPECT_EQ(e.ed.undo_stack().size(), 1u);
  e.ed.undo();
  EXPECT_EQ(e.ed.keys()[1].w, 0.4);
}

// The edits are 2 s apart so that none of them join. The first of the 51 steps, holding 1000.0, is
// pushed out, so fifty undos end at 1001.0, the state before the second edit. The last key is used
// because its time has no upper bound.
TEST(KeyEditorUndo, OnlyTheNewestFiftyStepsAreKept) {
  Editor e(keys_at({0.0, 1000.0}), 1);
  for (int i = 1; i <= 51; ++i) {
    e.clock->advance(2.0);
    e.ed.on_key_time(1000.0 + i);
  }
  EXPECT_EQ(e.ed.undo_stack().size(), 50u);
  for (int i = 0; i < 50; ++i) e.ed.undo();
  EXPECT_EQ(e.ed.keys()[1].t, 1001.0);  // the first step is gone
  EXPECT_FALSE(e.ed.undo_enabled());
}

TEST(KeyEditorUndo, StepsThatChangeNothingAreSkipped) {
  Editor e(keys_at({0.0, 5.0, 8.0}), 1);
  e.ed.on_key_time(6.0);
  e.clock->advance(2.0);
  // This step equals the current keys. The undo below discards it and goes on to the step beneath,
  // so a single call brings 5.0 back and empties the stack.
  e.ed.push_undo();  // a click on a key that starts no real drag
  EXPECT_EQ(e.ed.undo_stack().size(), 2u);
  e.ed.undo();
  EXPECT_EQ(times(e.ed), (std::vector<double>{0.0, 5.0, 8.0}));
  EXPECT_FALSE(e.ed.undo_enabled());

  // Here the one step matches the keys, so the undo uses it up without a change and writes no
  // "Undone." line.
  Editor same(keys_at({0.0, 5.0}), 1);
  same.ed.push_undo();
  same.ed.undo();
  EXPECT_TRUE(same.host.lines.empty());
  EXPECT_FALSE(same.ed.undo_enabled());
}

// An undo during a run is refused but keeps its step for later. A deletion, by contrast, empties
// the stack, since the stored steps hold a different number of keys from the list that is left.
TEST(KeyEditorUndo, NoUndoDuringARunAndNoneAcrossAChangeOfTheKeyCount) {
  Editor e(keys_at({0.0, 5.0, 8.0}), 1);
  e.ed.on_key_time(6.0);
  e.host.is_running = true;
  e.ed.undo();
  EXPECT_EQ(e.ed.keys()[1].t, 6.0);
  EXPECT_EQ(e.ed.undo_stack().size(), 1u);

  e.host.is_running = false;
  e.ed.on_delete();
  EXPECT_FALSE(e.ed.undo_enabled());
  e.ed.undo();
  EXPECT_EQ(e.host.texts().back().find("Undone."), std::string::npos);

  // A step whose length no longer fits is dropped, never applied.
  Editor f(keys_at({0.0, 5.0, 8.0}), 1);
  f.ed.on_key_time(6.0);
  // Taking the key out through keys() goes around on_delete, so the stack still holds a step of
  // three keys while the list has two.
  f.ed.keys().pop_back();
  f.ed.undo();
  EXPECT_EQ(f.ed.keys()[1].t, 6.0);
  EXPECT_FALSE(f.ed.undo_enabled());
}

TEST(KeyEditorUndo, UndoSavesTheSettingsAndReshowsTheKeys) {
  Editor e(keys_at({0.0, 5.0}), 1);
  e.ed.on_interp("linear");
  // Read after the curve change, which may save as well, so that the difference below counts the
  // undo's own save.
  const int saved = e.host.saved;
  e.ed.undo();
  EXPECT_EQ(e.host.saved, saved + 1);
  EXPECT_EQ(e.ed.keys()[1].interp, "ease");
  EXPECT_TRUE(e.ed.fields().weight_enabled);
}

// ---------------------------------------------------------------- playhead

TEST(KeyEditorPlayhead, TheReadoutGivesTheTimeThePhotoAndEveryAxis) {
  // The expected texts are prefixes, because the positions after them depend on the easing. Photos
  // are counted from 1 across the whole move: time 0 is photo 1, the end is photo 100 of 100, and
  // halfway on two frames still gives photo 1.
  struct Case {
    const char* name;
    std::vector<double> times;
    std::optional<double> scale;
    std::int64_t frames;
    double t;
    std::string want;
  };
  const Case cases[] = {
      {"seconds with one decimal", {0.0, 20.0}, std::nullopt, 120, 12.34, "At 12.3 s:   PAN "},
      {"photo 1 of 100 at 0", {0.0, 10.0}, 360.0, 100, 0.0, "At 0:00:00 into the shoot (photo 1 of 100):   "},
      {"photo 100 of 100 at the end", {0.0, 10.0}, 360.0, 100, 10.0, "At 1:00:00 into the shoot (photo 100 of 100):   "},
      {"halfway on 2 frames rounds to photo 1", {0.0, 10.0}, 360.0, 2, 5.0, "At 0:30:00 into the shoot (photo 1 of 2):   "},
      {"no curve: the time alone", {0.0}, std::nullopt, 120, 0.0, "At 0.0 s:   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    for (double t : c.times) keys.push_back(key_at(t, {{"PAN", t}, {"TILT", 0.0}}));
    Editor e(keys);
    e.host.scale = c.scale;
    e.host.frame_count = c.frames;
    e.ed.on_playhead(c.t);
    EXPECT_TRUE(e.ed.readout().starts_with(c.want)) << e.ed.readout();
  }
}

// The keys name TILT first, yet the readout starts with PAN as the graph does. Time 10 falls on
// the last key, so the values are that key's own and need no interpolation.
TEST(KeyEditorPlayhead, TheReadoutListsEachCurveInTheGraphsOrder) {
  Editor e({key_at(0.0, {{"TILT", 10.0}, {"PAN", 0.0}}), key_at(10.0, {{"TILT", 10.0}, {"PAN", 12.5}})});
  e.ed.on_playhead(10.0);
  EXPECT_EQ(e.ed.readout(), "At 10.0 s:   PAN 12.50°   TILT 10.00°");
}

// In the queued case the host is both running and busy, so a run has to be checked before the busy
// message. Just the free case sends the rig off at once. The hint about the tick box appears when
// the tab moves some axis, as following would otherwise have nothing to drive.
TEST(KeyEditorPlayhead, LettingGoFollowsOnlyWhenAskedAndWhenTheRigIsFree) {
  struct Case {
    const char* name;
    std::vector<double> times;
    bool follow, running, busy, axes;
    std::string state;
    std::size_t gotos;
    std::optional<double> queued;
  };
  const Case cases[] = {
      {"follow unticked: the hint", {0.0, 10.0}, false, false, false, true,
       "To move the rig to this point of the move, tick 'Rig follows the playhead' (under the key buttons).", 0,
       std::nullopt},
      {"follow unticked and no axis: no hint", {0.0, 10.0}, false, false, false, false, "", 0, std::nullopt},
      {"one key: nothing", {0.0}, true, false, false, true, "", 0, std::nullopt},
      {"a run going: queued", {0.0, 10.0}, true, true, true, true, "", 0, 4.0},
      {"busy with something else", {0.0, 10.0}, true, false, true, true,
       "The rig is busy -- let go of the playhead again when it has finished.", 0, std::nullopt},
      {"free: the rig goes there", {0.0, 10.0}, true, false, false, true, "", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(keys_at(c.times));
    e.host.follow = c.follow;
    e.host.is_running = c.running;
    e.host.is_busy = c.busy;
    if (!c.axes) e.host.moved.clear();
    e.ed.on_playhead_released(4.0);
    EXPECT_EQ(e.host.last_state(), c.state);
    EXPECT_EQ(e.host.gotos.size(), c.gotos);
    EXPECT_EQ(e.ed.follow_t(), c.queued);
  }
}

// Both curves are linear, so a quarter of the way through the move PAN is at 20 * 0.25 = 5.
TEST(KeyEditorPlayhead, FollowingDrivesTheAxesTheTabMovesToTheCurvesAtThatTime) {
  Editor e({key_at(0.0, {{"PAN", 0.0}, {"SLIDE", 1.0}}, "linear"), key_at(10.0, {{"PAN", 20.0}, {"SLIDE", 1.0}}, "linear")});
  e.host.follow = true;
  e.ed.on_playhead_released(2.5);
  ASSERT_EQ(e.host.gotos.size(), 1u);
  EXPECT_EQ(e.host.gotos[0].first, "To the playhead (2.5 s)");
  ASSERT_EQ(e.host.gotos[0].second.size(), 1u);  // SLIDE is not a moved axis
  EXPECT_NEAR(*e.host.gotos[0].second.find("PAN"), 5.0, 1e-9);
  EXPECT_EQ(e.host.adopted, 1);
}

// The queue holds a single time: 6.0 replaces 3.0, and taking it empties the queue, so a follow
// cannot be carried out twice. With the run over, a release drives the rig directly and queues
// nothing.
TEST(KeyEditorPlayhead, AFollowQueuedDuringARunIsTakenOnceTheLatestWins) {
  Editor e(keys_at({0.0, 10.0}));
  e.host.follow = true;
  e.host.is_running = true;
  e.ed.on_playhead_released(3.0);
  e.ed.on_playhead_released(6.0);
  EXPECT_TRUE(e.host.gotos.empty());
  EXPECT_EQ(e.ed.take_follow(), 6.0);
  EXPECT_EQ(e.ed.take_follow(), std::nullopt);
  e.host.is_running = false;
  e.ed.on_playhead_released(7.0);
  EXPECT_EQ(e.host.gotos.size(), 1u);
  EXPECT_EQ(e.ed.follow_t(), std::nullopt);
}

// The playhead is the time since the play start divided by the scale, held at the end of the move.
// Before the start it keeps its place at 2.0, then jumps to 0 when the start is reached. At a
// scale of 360, 36 s give 0.1, and another 3600 s would give 10.1 but stop at 10.
TEST(KeyEditorPlayhead, TheTickRunsThePlayheadWithTheClockWithinTheMove) {
  struct Case {
    const char* name;
    double ahead;  // the play start lies this far ahead of now
    double scale;
    std::vector<double> advances;
    std::vector<double> want;  // the playhead after each tick
  };
  const Case cases[] = {
      {"a start 0.5 s ahead waits, then runs and stops at the end", 0.5, 1.0, {0.0, 0.25, 0.25, 0.125, 20.0},
       {2.0, 2.0, 0.0, 0.125, 10.0}},
      {"a continuous time-lapse plays stretched keys", 0.0, 360.0, {0.0, 36.0, 3600.0}, {0.0, 0.1, 10.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(keys_at({0.0, 10.0}));
    e.ed.on_playhead(2.0);
    e.ed.tick_playhead();  // nothing plays
    EXPECT_EQ(e.ed.playhead(), 2.0);
    // The start is a point on the clock, not a delay. The advances below add up, each counted from
    // the tick before it.
    e.ed.set_play_start(e.clock->now() + c.ahead, c.scale);
    for (std::size_t i = 0; i < c.advances.size(); ++i) {
      e.clock->advance(c.advances[i]);
      e.ed.tick_playhead();
      EXPECT_NEAR(e.ed.playhead(), c.want[i], 1e-9) << "tick " << i;
    }
  }
}

}  // namespace
}  // namespace pivotta

// Keys set from the rig, deleting keys, and positions stored or cleared on the
// CONTROL tab, on a fake tab and a virtual clock.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/keyframes/key_editor.h"
#include "tests/app/keyframes/fake_key_host.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta {
namespace {

using testing::FakeKeyHost;
using testing::key_at;
using testing::reading;
using testing::stored_stamp;
using testing::VirtualClock;

// Presses KeyEditor's buttons on a fake host and checks the resulting keys, stamps, log lines and
// unit jobs. SET, ADD and UPDATE only start a reading and queue a request; the key changes when
// on_pos receives the record with the same id, so tests press first and answer afterwards.
// Deleting acts at once. A key's rt stamp says which stored position matches it, and edits that
// break the match drop or blank the stamp. This token must equal the one in FakeKeyHost's sessions
// and in stored_stamp.
constexpr const char* TOKEN = "AA@1700000000.000";

struct Editor {
  explicit Editor(MotionKeys keys = {}, int sel = 0) : ed(host, clock, std::move(keys)) {
    ed.on_row(sel);
    ed.rebuild_list();
  }
  // The last reading asked for, answered with PAN and TILT at `pan`, `tilt`.
  void answer(double pan, double tilt = 0.0, bool ok = true) {
    // Echoes the id and slot of the newest reading asked for. It needs at least one, and an older
    // reading has to be answered through on_pos directly.
    const testing::Collect& c = host.collects.back();
    ed.on_pos(reading(c.id, {{"PAN", pan}, {"TILT", tilt}}, c.slot, ok));
  }
  // Declared before ed because the editor is built from the clock and host and must be destroyed
  // before them.
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  FakeKeyHost host;
  KeyEditor ed;
};

// Key i is stamped with slot i, so K1 holds P1, as after a clean store of the whole list.
MotionKeys stamped_keys(const std::vector<double>& times) {
  MotionKeys keys;
  for (std::size_t i = 0; i < times.size(); ++i) {
    keys.push_back(key_at(times[i]));
    keys.back().rt = stored_stamp(static_cast<std::int64_t>(i));
  }
  return keys;
}

std::vector<double> times(const KeyEditor& ed) {
  std::vector<double> out;
  for (const MotionKey& k : ed.keys()) out.push_back(k.t);
  return out;
}

// A blank stamp, for a key that must be stored again: no sessions and no positions. The slot is
// kept when the key stayed in place and its stored position was lost, and is empty when the key
// moved to another number.
SlotStamp again(std::optional<std::int64_t> slot) {
  return SlotStamp{.slot = slot, .sess = {}, .at = std::nullopt};
}

// ---------------------------------------------------------------- setting keys

TEST(KeyEditorRig, ARequestReadsTheLinkedAxesAndRemembersItsPurpose) {
  Editor e;
  // BB has no session in the fake host, so SLIDE must be missing from the reading below.
  e.host.moved.push_back({"SLIDE", "BB", "slide"});  // not linked
  e.ed.on_set_start();
  ASSERT_EQ(e.host.collects.size(), 1u);
  const testing::Collect& c = e.host.collects[0];
  EXPECT_EQ(c.links, (MovedAxes{{"PAN", "AA", "pan"}, {"TILT", "AA", "tilt"}}));
  // Slots count from 0 while the texts count from P1.
  EXPECT_EQ(c.slot, 0);
  EXPECT_TRUE(c.store);
  ASSERT_EQ(e.ed.requests().size(), 1u);
  EXPECT_EQ(e.ed.requests()[0].id, c.id);
  EXPECT_EQ(e.ed.requests()[0].purpose, "start");
  // The session tokens are taken when the button is pressed, before any reading comes back.
  EXPECT_EQ(e.ed.requests()[0].sess, (AxisTexts{{"PAN", TOKEN}, {"TILT", TOKEN}}));
}

// A refused press leaves no reading and no queued request, only a state text. UPDATE KEY without a
// selection stays silent, and a busy tab gives the same text as missing units.
TEST(KeyEditorRig, RequestsAreRefusedWithoutUnitsOrWhileBusy) {
  struct Case {
    const char* name;
    bool no_axes, busy;
    std::vector<double> times;
    void (KeyEditor::*button)();
    std::string state;
  };
  const Case cases[] = {
      {"no moved axis", true, false, {}, &KeyEditor::on_set_start, "Connect the units first (CONTROL tab)."},
      {"busy", false, true, {0.0}, &KeyEditor::on_add, "Connect the units first (CONTROL tab)."},
      {"SET END on an empty list", false, false, {}, &KeyEditor::on_set_end,
       "Set the start first: pose the rig, then SET START HERE."},
      {"ADD KEY with six keys", false, false, {0, 10, 20, 30, 40, 50}, &KeyEditor::on_add,
       "A move can have up to 6 keys (P1-P6)."},
      {"UPDATE KEY with no selection", false, false, {}, &KeyEditor::on_update, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    for (double t : c.times) keys.push_back(key_at(t));
    Editor e(keys);
    // The host is changed after the editor is built, so these conditions have to be read at the
    // press.
    if (c.no_axes) e.host.moved.clear();
    e.host.is_busy = c.busy;
    (e.ed.*c.button)();
    EXPECT_TRUE(e.host.collects.empty());
    EXPECT_TRUE(e.ed.requests().empty());
    EXPECT_EQ(e.host.last_state(), c.state);
  }
}

// SET START always names K1. SET END adds a key 10 s after a lone start but changes the last key
// of a longer list: with four keys that is K4, slot 3, logged as P4. ADD KEY appends 10 s after
// the last key, so 0 and 10 gain 20. Adding a key forgets the undo steps, while changing one in
// place keeps them.
TEST(KeyEditorRig, StartEndAndAddSetTheKeysTheyNameWithTheirSlots) {
  struct Case {
    const char* name;
    std::vector<double> times;
    int sel;
    void (KeyEditor::*button)();
    std::optional<std::int64_t> slot;
    std::vector<double> want_times;
    int want_sel;
    std::string log;  // empty: none
    bool forgets_undo;
  };
  const Case cases[] = {
      {"SET START on an empty list", {}, 0, &KeyEditor::on_set_start, 0, {0.0}, 0,
       "Start key set where the rig is now (stored as P1).", true},
      {"SET START on three keys changes K1 only", {0, 4, 9}, 2, &KeyEditor::on_set_start, 0, {0, 4, 9}, 0,
       "Start key set where the rig is now (stored as P1).", false},
      {"SET END with a lone start key", {0}, 0, &KeyEditor::on_set_end, 1, {0, 10}, 1,
       "End key set where the rig is now (stored as P2). Drag it in the graph (or set KEY TIME) to choose how "
       "long the move takes.",
       true},
      {"SET END with four keys", {0, 3, 6, 9}, 0, &KeyEditor::on_set_end, 3, {0, 3, 6, 9}, 3,
       "End key set where the rig is now (stored as P4). Drag it in the graph (or set KEY TIME) to choose how "
       "long the move takes.",
       false},
      {"ADD KEY outside the keys appends", {0, 10}, 0, &KeyEditor::on_add, 2, {0, 10, 20}, 2, "", true},
      {"ADD KEY on an empty list", {}, 0, &KeyEditor::on_add, 0, {0}, 0, "", true},
      {"UPDATE KEY keeps the time", {0, 5, 10}, 1, &KeyEditor::on_update, 1, {0, 5, 10}, 1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionKeys keys;
    // Seeded with -1 so that the answered key, at 12.5 and 3.0, cannot be mistaken for an
    // untouched one.
    for (double t : c.times) keys.push_back(key_at(t, {{"PAN", -1.0}, {"TILT", -1.0}}));
    Editor e(keys, c.sel);
    e.ed.on_weight(30);  // an undo step to keep or forget
    const MotionKeys before = e.ed.keys();
    (e.ed.*c.button)();
    ASSERT_EQ(e.host.collects.size(), 1u);
    EXPECT_EQ(e.host.collects[0].slot, c.slot);
    e.answer(12.5, 3.0);
    EXPECT_EQ(times(e.ed), c.want_times);
    EXPECT_EQ(e.ed.sel(), c.want_sel);
    const MotionKey& k = e.ed.keys()[static_cast<std::size_t>(c.want_sel)];
    EXPECT_EQ(k.v, (AxisValues{{"PAN", 12.5}, {"TILT", 3.0}}));
    EXPECT_EQ(k.sess, (AxisTexts{{"PAN", TOKEN}, {"TILT", TOKEN}}));
    // A successful store stamps the key with the slot, the sessions and the positions of this same
    // reading.
    EXPECT_EQ(k.rt, (SlotStamp{.slot = c.slot, .sess = *k.sess, .at = k.v}));
    // Comparing index by index works because these cases append or change in place and never
    // insert before an existing key.
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (i != static_cast<std::size_t>(c.want_sel)) {
        EXPECT_EQ(e.ed.keys()[i], before[i]) << "key " << i;
      }
    }
    EXPECT_EQ(e.host.texts(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
    EXPECT_EQ(e.ed.undo_enabled(), !c.forgets_undo);
    EXPECT_EQ(e.host.adopted, 1);
    EXPECT_GE(e.host.saved, 1);
    EXPECT_TRUE(e.ed.requests().empty());
  }
}

// The reading is still used when the store fails; only the stamp is withheld. K1 starts with a
// stamp, so the first half also shows that the old one is removed.
TEST(KeyEditorRig, AKeyWhoseStoreFailedHasNoStampAndTheLogSaysSo) {
  Editor e(stamped_keys({0.0}));
  e.ed.on_set_start();
  e.answer(1.0, 2.0, false);
  EXPECT_FALSE(e.ed.keys()[0].rt.has_value());
  EXPECT_EQ(e.host.texts().back(),
            "Start key set where the rig is now (not stored as P1 on every unit -- it is stored before the next "
            "move).");
  e.ed.on_set_end();
  e.answer(5.0, 2.0, false);
  EXPECT_FALSE(e.ed.keys()[1].rt.has_value());
  EXPECT_EQ(e.host.texts().back(),
            "End key set where the rig is now (not stored as P2 on every unit -- it is stored before the next "
            "move). Drag it in the graph (or set KEY TIME) to choose how long the move takes.");
}

// The new reading is not merged into the old positions: TILT loses its 2.0 instead of keeping a
// value from another pose.
TEST(KeyEditorRig, UpdateReplacesThePositionsWholeAndDropsAnAxisThatGaveNoReading) {
  MotionKeys keys = stamped_keys({0.0, 5.0});
  keys[1].v = AxisValues{{"PAN", 1.0}, {"TILT", 2.0}};
  Editor e(keys, 1);
  e.ed.on_update();
  const testing::Collect c = e.host.collects.back();
  e.ed.on_pos(reading(c.id, {{"PAN", 7.0}, {"TILT", std::nullopt}}, c.slot, true));
  EXPECT_EQ(e.ed.keys()[1].v, (AxisValues{{"PAN", 7.0}}));
  EXPECT_EQ(e.ed.keys()[1].rt->at, (AxisValues{{"PAN", 7.0}}));
  EXPECT_EQ(e.ed.keys()[1].t, 5.0);
}

// The playhead is rounded to 0.01 s, so 5.004 becomes 5.0 and 7.456 becomes 7.46, which the log
// shows as 7.5. At 5.05 it is close enough to count as on K2 at 5, while 5.2 is not. Within 0.04 s
// of the first or last key nothing is inserted and the new key is appended at 20 instead.
TEST(KeyEditorRig, AddKeyBetweenKeysInsertsAtThePlayhead) {
  struct Case {
    const char* name;
    std::vector<double> times;
    double playhead;
    std::vector<double> want_times;  // empty: no reading asked
    std::string message;             // the log line, or the state line when nothing was asked
  };
  const Case cases[] = {
      {"5.004 between 0 and 10: one key after it", {0, 10}, 5.004, {0, 5.0, 10},
       "In-between key K2 added at 5.0 s (P2); the key after it moves up to P3. They are stored on the units "
       "before the next move."},
      {"5 between 0, 10 and 20: keys after it", {0, 10, 20}, 5.0, {0, 5.0, 10, 20},
       "In-between key K2 added at 5.0 s (P2); the keys after it move up to P3-P4. They are stored on the units "
       "before the next move."},
      {"5.2 between 0, 5 and 10", {0, 5, 10}, 5.2, {0, 5, 5.2, 10},
       "In-between key K3 added at 5.2 s (P3); the key after it moves up to P4. They are stored on the units "
       "before the next move."},
      {"7.456 rounds to 7.46", {0, 10}, 7.456, {0, 7.46, 10},
       "In-between key K2 added at 7.5 s (P2); the key after it moves up to P3. They are stored on the units "
       "before the next move."},
      {"5.05 is at K2", {0, 5, 10}, 5.05, {}, "K2 is at the playhead: select it and press UPDATE KEY instead."},
      {"six keys", {0, 10, 20, 30, 40, 50}, 15.0, {}, "A move can have up to 6 keys (P1-P6)."},
      {"0.03 is not between the keys", {0, 10}, 0.03, {0, 10, 20}, ""},
      {"9.96 is not between the keys", {0, 10}, 9.96, {0, 10, 20}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(stamped_keys(c.times));
    e.ed.on_key_time(0.0);  // no step: the first key cannot move
    e.ed.on_row(1);
    e.ed.on_weight(50);  // an undo step
    e.ed.on_playhead(c.playhead);
    e.ed.on_add();
    if (c.want_times.empty()) {
      EXPECT_TRUE(e.host.collects.empty());
      EXPECT_EQ(e.host.last_state(), c.message);
      continue;
    }
    ASSERT_EQ(e.host.collects.size(), 1u);
    // An insert adds one time and leaves the last one alone: 0, 5, 10 still ends in 10, while the
    // append 0, 10, 20 does not.
    const bool insert = c.want_times.size() == c.times.size() + 1 && c.want_times.back() == c.times.back();
    // An insert asks for no slot, because storing at P2 would overwrite the position that still
    // belongs to the next key.
    EXPECT_EQ(e.host.collects[0].slot, insert ? std::nullopt : std::optional<std::int64_t>(2));
    e.answer(4.0);
    EXPECT_EQ(times(e.ed), c.want_times);
    EXPECT_FALSE(e.ed.undo_enabled());
    if (!insert) continue;
    EXPECT_EQ(e.host.texts(), (std::vector<std::string>{c.message}));
    const auto i = static_cast<std::size_t>(e.ed.sel());
    EXPECT_EQ(e.ed.keys()[i].t, c.want_times[i]);
    EXPECT_FALSE(e.ed.keys()[i].rt.has_value());
    // Keys before the new one keep their stamps. Those after it have changed number, so their
    // stamps are blanked without a slot.
    for (std::size_t j = 0; j < i; ++j) EXPECT_EQ(e.ed.keys()[j].rt, stored_stamp(static_cast<std::int64_t>(j)));
    for (std::size_t j = i + 1; j < e.ed.keys().size(); ++j) EXPECT_EQ(e.ed.keys()[j].rt, again(std::nullopt));
  }
}

// Both requests were made on an empty list, so both store to slot 0. The first reading creates K1
// at 0 s; when the second arrives there is already a key, so it is appended at 10 s as K2.
TEST(KeyEditorRig, TwoQuickRequestsGiveExactlyTheTwoKeysAskedFor) {
  Editor e;
  e.ed.on_set_start();
  e.ed.on_add();  // before the start's reading is in
  ASSERT_EQ(e.host.collects.size(), 2u);
  EXPECT_EQ(e.host.collects[1].slot, 0);  // the add was asked for while the list was empty
  const testing::Collect first = e.host.collects[0];
  const testing::Collect second = e.host.collects[1];
  e.ed.on_pos(reading(first.id, {{"PAN", 1.0}}, first.slot, true));
  e.ed.on_pos(reading(second.id, {{"PAN", 2.0}}, second.slot, true));
  ASSERT_EQ(e.ed.keys().size(), 2u);
  EXPECT_EQ(times(e.ed), (std::vector<double>{0.0, 10.0}));
  EXPECT_EQ(e.ed.keys()[0].v, (AxisValues{{"PAN", 1.0}}));
  EXPECT_EQ(e.ed.keys()[1].v, (AxisValues{{"PAN", 2.0}}));
  // Only PAN reported, so the key keeps a session for PAN alone although TILT was asked for as
  // well.
  EXPECT_EQ(e.ed.keys()[1].sess, (AxisTexts{{"PAN", TOKEN}}));
  // The add landed on K2 but stored P1 over the start key: neither holds its slot.
  EXPECT_FALSE(e.ed.keys()[1].rt.has_value());
  // P1 now holds the pose of K2, so K1 keeps its slot number but needs storing again.
  EXPECT_EQ(e.ed.keys()[0].rt, again(0));
  EXPECT_TRUE(e.ed.requests().empty());
}

// The pose was stored in slot 2 for K3, but the reading lands after that key has become K2, whose
// slot is 1. The positions are still taken, and a stamp would claim a slot the key no longer uses.
TEST(KeyEditorRig, AReadingOnAKeyThatMovedGetsNoStamp) {
  Editor e(stamped_keys({0.0, 5.0, 10.0}), 2);
  e.ed.on_update();  // K3, slot 2
  e.ed.on_row(0);
  e.ed.on_delete();  // K3 is now K2
  e.ed.on_row(1);
  const testing::Collect c = e.host.collects.back();
  e.ed.on_pos(reading(c.id, {{"PAN", 9.0}}, c.slot, true));
  EXPECT_EQ(e.ed.keys()[1].v, (AxisValues{{"PAN", 9.0}}));
  EXPECT_FALSE(e.ed.keys()[1].rt.has_value());
}

TEST(KeyEditorRig, EmptyAndUnknownReadingsChangeNoKey) {
  Editor e(stamped_keys({0.0, 5.0}));
  e.ed.on_set_start();
  const testing::Collect c = e.host.collects.back();
  const MotionKeys before = e.ed.keys();
  // A record that matches no request must not use up the pending one, which is still counted after
  // both drops.
  e.ed.on_pos(reading(c.id + 7, {{"PAN", 1.0}}, c.slot, true));  // unknown id: dropped
  e.ed.on_pos(Json{{"PAN", 1.0}});                                // no tag: dropped
  EXPECT_EQ(e.ed.requests().size(), 1u);
  // A matching id with no positions at all does end the request, with a state text and no change
  // to the keys.
  e.ed.on_pos(reading(c.id, {{"PAN", std::nullopt}, {"TILT", std::nullopt}}, c.slot, true));
  EXPECT_EQ(e.host.last_state(), "The units did not report a position.");
  EXPECT_EQ(e.ed.keys(), before);
  EXPECT_TRUE(e.ed.requests().empty());  // the empty reading ended its own request
  EXPECT_EQ(e.host.adopted, 0);
}

// ---------------------------------------------------------------- deleting

TEST(KeyEditorDelete, DeletingMovesTheLaterKeysDownAndClearsTheLastSlot) {
  struct Case {
    const char* name;
    std::vector<double> times;
    int sel;
    std::string log;
    std::vector<double> want_times;
    int want_sel;
  };
  const Case cases[] = {
      {"K2 of four", {0, 3, 6, 9}, 1,
       "K2 deleted: the keys after it move down to P2-P3 (stored again before the next move); P4 is cleared (and "
       "any position after it).",
       {0, 6, 9}, 1},
      {"K2 of three", {0, 3, 6}, 1,
       "K2 deleted: the key after it moves down to P2 (stored again before the next move); P3 is cleared (and any "
       "position after it).",
       {0, 6}, 1},
      {"K3 of three", {0, 3, 6}, 2,
       "K3 deleted: P3 is cleared (and any position after it -- the units clear those too).", {0, 3}, 1},
      {"the only key", {0}, 0, "K1 deleted: P1 is cleared (and any position after it -- the units clear those too).",
       {}, -1},
      {"K1 of 0/4/10", {0, 4, 10}, 0,
       "K1 deleted: the keys after it move down to P1-P2 (stored again before the next move); P3 is cleared (and "
       "any position after it).",
       {0, 6}, 0},
      {"K1 of 0/2.5/7.25", {0, 2.5, 7.25}, 0,
       "K1 deleted: the keys after it move down to P1-P2 (stored again before the next move); P3 is cleared (and "
       "any position after it).",
       {0, 4.75}, 0},
      {"a restored list beginning at 1.0", {1.0, 3.5, 6.0}, 2,
       "K3 deleted: P3 is cleared (and any position after it -- the units clear those too).", {0, 2.5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(stamped_keys(c.times), c.sel);
    e.host.moved = {{"PAN", "AA", "pan"}, {"TILT", "AA", "tilt"}, {"SLIDE", "BB", "slide"}};
    e.host.sessions["BB"] = "BB@1700000000.500";
    e.ed.on_weight(20);
    e.ed.on_delete();
    EXPECT_EQ(e.host.texts(), (std::vector<std::string>{c.log}));
    EXPECT_EQ(e.host.lines[0].second, C_TEAL);
    const std::int64_t cleared = static_cast<std::int64_t>(c.times.size()) - 1;
    // One job per unit, not per axis: PAN and TILT share AA, so the job names pan only, the first
    // axis there. BB gets its own job for slide.
    EXPECT_EQ(e.host.submitted, (std::vector<testing::Submitted>{{"AA", "clear keys", {"pan", {cleared}}},
                                                                  {"BB", "clear keys", {"slide", {cleared}}}}));
    EXPECT_EQ(times(e.ed), c.want_times);
    EXPECT_EQ(e.ed.sel(), c.want_sel);
    EXPECT_FALSE(e.ed.undo_enabled());
    for (std::size_t j = 0; j < e.ed.keys().size(); ++j) {
      // Keys from the deleted index on have a new number and a blank stamp. Earlier ones keep
      // theirs even if their times were shifted, because a stamp holds positions and not times.
      const bool moved = static_cast<int>(j) >= c.sel;
      EXPECT_EQ(e.ed.keys()[j].rt, moved ? again(std::nullopt) : stored_stamp(static_cast<std::int64_t>(j)))
          << "key " << j;
    }
    EXPECT_GE(e.host.saved, 1);
  }
}

TEST(KeyEditorDelete, SevenRestoredKeysClearNoSlotAndAKeyWithoutStampStaysWithout) {
  // A move has slots P1-P6, and the slot left over from seven keys would be P7, so no clear job is
  // sent.
  MotionKeys keys = stamped_keys({0, 1, 2, 3, 4, 5, 6});
  keys[4].rt.reset();
  Editor e(keys, 2);
  e.ed.on_delete();
  EXPECT_TRUE(e.host.submitted.empty());
  // The key that was K5 is now at index 3. Having had no stamp, it does not gain a blank one from
  // moving.
  EXPECT_FALSE(e.ed.keys()[3].rt.has_value());
  EXPECT_EQ(e.ed.keys()[2].rt, again(std::nullopt));
  EXPECT_EQ(e.ed.keys().size(), 6u);

  Editor none(stamped_keys({0, 1}), 0);
  // Without a link the key is still deleted; only the clear job is left out.
  none.host.sessions.clear();  // no linked unit
  none.ed.on_delete();
  EXPECT_TRUE(none.host.submitted.empty());
  EXPECT_EQ(none.ed.keys().size(), 1u);
  none.ed.on_row(-1);
  none.ed.on_delete();  // nothing selected
  EXPECT_EQ(none.ed.keys().size(), 1u);
}

// ---------------------------------------------------------------- stored and cleared positions

TEST(KeyEditorStored, AStoredPositionStartsOneReadingPerSlotWithinThreeSeconds) {
  Editor e(stamped_keys({0.0, 5.0}));
  e.ed.p_stored(1);
  ASSERT_EQ(e.host.collects.size(), 1u);
  EXPECT_EQ(e.host.collects[0].slot, 1);
  // The units have already stored this position, so the editor only reads it back.
  EXPECT_FALSE(e.host.collects[0].store);
  EXPECT_EQ(e.ed.pstore_idx(), 1);
  e.clock->advance(0.5);
  e.ed.p_stored(1);  // the second unit of the same store
  e.answer(3.0, 4.0);
  EXPECT_EQ(e.host.texts(), (std::vector<std::string>{"MOTION key K2 moved to the new P2."}));
  EXPECT_EQ(e.ed.keys()[1].rt, (SlotStamp{.slot = 1, .sess = {{"PAN", TOKEN}, {"TILT", TOKEN}},
                                          .at = AxisValues{{"PAN", 3.0}, {"TILT", 4.0}}}));
  EXPECT_EQ(e.ed.keys()[1].t, 5.0);
  // Unlike a key set with a button, a key that follows a stored position does not call adopt_keys.
  EXPECT_EQ(e.host.adopted, 0);
  e.clock->advance(2.25);
  e.ed.p_stored(1);  // 2.75 s after the accepted one, the reading finished
  EXPECT_EQ(e.host.collects.size(), 1u);
  e.clock->advance(0.25);
  e.ed.p_stored(1);  // 3.0 s
  EXPECT_EQ(e.host.collects.size(), 2u);
}

TEST(KeyEditorStored, AStoredPositionIsIgnoredWhenItIsNoKeysSlotOrAReadingIsPending) {
  Editor e(stamped_keys({0.0, 5.0}));
  // Two keys use slots 0 and 1, so slot 2 and a negative slot match no key.
  e.ed.p_stored(2);  // P3 is not a key's slot
  e.ed.p_stored(-1);
  EXPECT_TRUE(e.host.collects.empty());

  e.ed.on_add();
  // Ignored without starting the 3 s window, so the same slot is accepted as soon as the pending
  // reading is answered.
  e.ed.p_stored(0);  // an ADD KEY reading is in flight
  EXPECT_EQ(e.host.collects.size(), 1u);
  e.answer(1.0);
  e.ed.p_stored(0);  // not recorded as recent: accepted now
  EXPECT_EQ(e.host.collects.size(), 2u);

  Editor unlinked(stamped_keys({0.0, 5.0}));
  unlinked.host.sessions.clear();
  // No unit can be read, yet this report does start the window. That is why the next one is
  // ignored even with the link back.
  unlinked.ed.p_stored(0);
  EXPECT_TRUE(unlinked.host.collects.empty());
  unlinked.host.sessions["AA"] = TOKEN;
  unlinked.ed.p_stored(0);  // within 3 s of the one recorded
  EXPECT_TRUE(unlinked.host.collects.empty());
}

TEST(KeyEditorStored, AnEmptyStoredPositionReadingDoesNotBlockTheNextStore) {
  Editor e(stamped_keys({0.0, 5.0}));
  e.ed.p_stored(0);
  const testing::Collect c = e.host.collects.back();
  // An empty answer ends the request. If it stayed pending, the report for the other slot just
  // below would be ignored, since the clock has not moved.
  e.ed.on_pos(reading(c.id, {{"PAN", std::nullopt}, {"TILT", std::nullopt}}, 0, true));
  EXPECT_EQ(e.host.last_state(), "The units did not report a position.");
  e.ed.p_stored(1);
  EXPECT_EQ(e.host.collects.size(), 2u);
}

TEST(KeyEditorStored, AStoredPositionReadingKeepsOnlyTheAxesThatReported) {
  MotionKeys keys = stamped_keys({0.0, 5.0});
  keys[0].v = AxisValues{{"PAN", 1.0}, {"TILT", 2.0}, {"SLIDE", 3.0}};
  Editor e(keys);
  // SLIDE is put on AA, which is linked, so it is part of the reading.
  e.host.moved.push_back({"SLIDE", "AA", "slide"});
  e.ed.p_stored(0);
  const testing::Collect c = e.host.collects.back();
  e.ed.on_pos(reading(c.id, {{"PAN", 5.0}, {"TILT", std::nullopt}, {"SLIDE", 6.0}}, 0, true));
  // TILT gave no reading, so its old 2.0 goes; positions, stamp and sessions must all list the
  // same two axes.
  EXPECT_EQ(e.ed.keys()[0].v, (AxisValues{{"PAN", 5.0}, {"SLIDE", 6.0}}));
  EXPECT_EQ(e.ed.keys()[0].rt->at, (AxisValues{{"PAN", 5.0}, {"SLIDE", 6.0}}));
  EXPECT_EQ(e.ed.keys()[0].sess, (AxisTexts{{"PAN", TOKEN}, {"SLIDE", TOKEN}}));

  // Its key deleted before the reading came: dropped.
  Editor gone(stamped_keys({0.0, 5.0}));
  gone.ed.p_stored(1);
  gone.ed.on_row(1);
  gone.ed.on_delete();
  // Counted after the delete, which logs a line of its own, so only a line caused by the late
  // reading would change it.
  const std::size_t lines = gone.host.lines.size();
  gone.answer(5.0);
  EXPECT_EQ(gone.host.lines.size(), lines);
  EXPECT_TRUE(gone.ed.requests().empty());
}

// An empty slot means that everything was cleared. A slot beyond the keys, such as P5 with three
// keys, changes nothing and neither logs nor saves.
TEST(KeyEditorStored, ClearedPositionsMarkTheirKeysToBeStoredAgain) {
  struct Case {
    const char* name;
    std::size_t keys;
    std::optional<std::int64_t> slot;
    std::string log;  // empty: nothing logged or saved
    std::size_t first_hit;
  };
  const Case cases[] = {
      {"all cleared, three keys", 3, std::nullopt,
       "MOTION keys: K1-K3 will be stored again (as P1-P3) before the next move.", 0},
      {"P2 cleared, two keys", 2, 1, "MOTION keys: K2 will be stored again (as P2) before the next move.", 1},
      {"P5 cleared, three keys", 3, 4, "", 3},
      {"all cleared, no keys", 0, std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> ts;
    for (std::size_t i = 0; i < c.keys; ++i) ts.push_back(5.0 * static_cast<double>(i));
    Editor e(stamped_keys(ts));
    // Compared as a difference, so saves made while the editor was being set up do not count.
    const int saved = e.host.saved;
    e.ed.p_cleared(c.slot);
    EXPECT_EQ(e.host.texts(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
    EXPECT_EQ(e.host.saved, saved + (c.log.empty() ? 0 : 1));
    for (std::size_t i = 0; i < c.keys; ++i) {
      const auto slot = static_cast<std::int64_t>(i);
      // Cleared keys stay at their number, so the blank stamp keeps the slot, unlike after a
      // delete. A first hit of 3 with three keys marks none.
      EXPECT_EQ(e.ed.keys()[i].rt, i >= c.first_hit ? again(slot) : stored_stamp(slot)) << "key " << i;
    }
  }
}

// Clearing P1 also affects the positions after it, so K2 is named as well. It had no stamp to
// blank and is left without one.
TEST(KeyEditorStored, ClearingNamesKeysWithoutAStampAndLeavesThemWithout) {
  MotionKeys keys = stamped_keys({0.0, 5.0});
  keys[1].rt.reset();
  Editor e(keys);
  e.ed.p_cleared(0);
  EXPECT_EQ(e.host.texts(), (std::vector<std::string>{
                                "MOTION keys: K1-K2 will be stored again (as P1-P2) before the next move."}));
  EXPECT_EQ(e.ed.keys()[0].rt, again(0));
  EXPECT_FALSE(e.ed.keys()[1].rt.has_value());
}

}  // namespace
}  // namespace pivotta

// Storing a position on a real link and the scripted unit: the library's store
// for an empty slot, the in-place store, the raw store through a session with
// its polls and read-back, the fallbacks to the library's store, and the
// warning that names the slots the unit lost.

#include "app/jobs/store_checked.h"

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

// An empty optional means that the reading does not hold that axis, which is how a head without a
// slide and a slider without pan and tilt are described.
daderuvid::RigPose pose(std::optional<double> pan, std::optional<double> tilt,
                        std::optional<double> slide = std::nullopt) {
  daderuvid::RigPose p;
  p.pan_deg = pan;
  p.tilt_deg = tilt;
  p.slide_cm = slide;
  return p;
}

// The unit: its slots, whether a session works it and whether it is a head,
// its in-place store, its reading and what a slot reads back as.
struct Unit {
  // Slots count from 0, so the default unit holds P1 to P4 and slot 1 is P2.
  std::vector<std::int64_t> held = {0, 1, 2, 3};
  // Without a session the raw store is left out, and an occupied slot goes from the in-place store
  // straight to the library's.
  bool session = true;
  bool head = true;
  // Three answers: nullopt means that the unit has no in-place store and the next way is tried,
  // true that it stored, false that it failed. A failure is final and no other store follows.
  std::optional<bool> in_place = std::nullopt;
  daderuvid::RigPose here = pose(10.0, -5.0);
  // A slot without an entry here can't be read back, whether or not it is held.
  std::map<std::int64_t, daderuvid::RigPose> back = {};
  bool store_ok = true;
  // After the raw store the slot is missing from the unit's list, so the polls for it run to their
  // end.
  bool direct_drops_slot = false;
};

// One unit, the slot to store and what must come of it.
struct StoreCase {
  const char* name;
  Unit unit;
  std::int64_t slot;
  bool ok;
  std::vector<std::string> stores;  // the store calls, in order
  std::size_t polls = 0;            // status polls
  // Empty means that no warning at all may be logged.
  std::string warning = "";
};

class StoreChecked : public JobsTest {
 protected:
  // Sets up the unit from the case, the held slots first and then how it answers.
  void make(ScriptedUnitDevice& unit, const Unit& u) {
    unit.hold(u.held);
    unit.script([&](DeviceScript& s) {
      s.session = u.session;
      s.head = u.head;
      s.store_in_place = u.in_place;
      s.status.pose = u.here;
      s.slot_poses = u.back;
      s.store_ok = u.store_ok;
      s.store_clears_later = true;  // the library's store deletes first, as on a head
      s.direct_drops_slot = u.direct_drops_slot;
    });
  }
  // Keeps the three kinds of store call in the order they were made and drops the readings, polls
  // and checks between them.
  static std::vector<std::string> stores(const ScriptedUnitDevice& unit) {
    std::vector<std::string> out;
    for (const std::string& name : unit.names()) {
      if (name == "store" || name == "store_direct" || name == "store_in_place") out.push_back(name);
    }
    return out;
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const BridgeCall& call : bridge.calls("log")) {
      // Checked for each line, so a log entry in another colour fails the test instead of passing
      // as a warning.
      EXPECT_EQ(call.args.at(1), std::string(C_WARN));
      out.push_back(call.args.at(0).get<std::string>());
    }
    return out;
  }
};

TEST_F(StoreChecked, StoresInPlaceWhereItCanAndSaysWhichSlotsTheUnitLost) {
  const std::vector<std::string> LIBRARY{"store"};
  // An occupied slot: the in-place store is asked for first.
  const std::vector<std::string> DIRECT{"store_in_place", "store_direct"};
  // The full ladder for an occupied slot: in place, then raw, then through the library when the
  // raw store can't be confirmed. The library's store is last because it deletes first and costs
  // the later slots, which is where the warnings come from.
  const std::vector<std::string> DIRECT_THEN_LIBRARY{"store_in_place", "store_direct", "store"};
  const std::vector<std::string> OVER_LIBRARY{"store_in_place", "store"};
  // Angles are compared around the circle, so 0.1 and 359.9 are 0.2 apart and match. A read-back
  // that is off leads to a second store through the library. One that is missing does so for a
  // slider, while a head's store counts as done. The warning lists the later slots that were held
  // before and are gone after: storing P2 loses P3 and P4, storing P3 only P4.
  const StoreCase cases[] = {
      {"an empty slot: the library's store alone", {.held = {0, 1}}, 3, true, LIBRARY},
      {"an empty slot the library refuses", {.held = {0, 1}, .store_ok = false}, 3, false, LIBRARY},
      {"a head's read-back within 0.3 degrees",
       {.back = {{1, pose(10.25, -5.25)}}},
       1,
       true,
       DIRECT,
       1},
      {"a head's read-back a quarter degree off", {.back = {{1, pose(10.0, -4.75)}}}, 1, true, DIRECT, 1},
      {"a head's read-back 0.5 degrees off: stored again through the library",
       {.back = {{1, pose(10.5, -5.0)}}},
       1,
       true,
       DIRECT_THEN_LIBRARY,
       1,
       "Pan ZudaREZ: Storing P2 cleared P3, P4 (the unit did this) -- store them again."},
      {"0.1 now and 359.9 read back: the same angle", {.here = pose(0.1, 0.0), .back = {{1, pose(359.9, 0.0)}}},
       1, true, DIRECT, 1},
      {"179.9 now and -179.9 read back", {.here = pose(179.9, 0.0), .back = {{1, pose(-179.9, 0.0)}}}, 1, true,
       DIRECT, 1},
      {"a rig's slide 0.04 cm off",
       {.here = pose(10.0, -5.0, 5.0), .back = {{1, pose(10.0, -5.0, 5.04)}}},
       1,
       true,
       DIRECT,
       1},
      {"a rig's slide 0.1 cm off",
       {.here = pose(10.0, -5.0, 5.0), .back = {{2, pose(10.0, -5.0, 5.1)}}},
       2,
       true,
       DIRECT_THEN_LIBRARY,
       1,
       "Pan ZudaREZ: Storing P3 cleared P4 (the unit did this) -- store it again."},
      {"a head that cannot read the slot back is trusted", {}, 1, true, DIRECT, 1},
      {"a slider that cannot read the slot back",
       {.head = false, .here = pose(std::nullopt, std::nullopt, 5.0)},
       1,
       true,
       DIRECT_THEN_LIBRARY,
       1,
       "Pan ZudaREZ: Storing P2 cleared P3, P4 (the unit did this) -- store them again."},
      {"a slider whose read-back matches",
       {.head = false, .here = pose(std::nullopt, std::nullopt, 5.0), .back = {{1, pose(std::nullopt, std::nullopt, 5.0)}}},
       1,
       true,
       DIRECT,
       1},
      {"the slot not listed after 8 polls",
       {.back = {{1, pose(10.0, -5.0)}}, .direct_drops_slot = true},
       1,
       true,
       DIRECT_THEN_LIBRARY,
       8},
      {"a unit without a session: the library's store",
       {.session = false},
       2,
       true,
       OVER_LIBRARY,
       0,
       "Pan ZudaREZ: Storing P3 cleared P4 (the unit did this) -- store it again."},
      {"the in-place store", {.session = false, .in_place = true}, 1, true, {"store_in_place"}},
      {"an in-place store that fails", {.in_place = false}, 1, false, {"store_in_place"}},
      {"a later slot lost beyond P6",
       {.held = {0, 1, 2, 3, 4, 5, 6}, .session = false},
       5,
       true,
       OVER_LIBRARY,
       0,
       "Pan ZudaREZ: Storing P6 cleared slot 7 (the unit did this) -- store it again."},
      {"a failed store warns of nothing", {.session = false, .store_ok = false}, 1, false, OVER_LIBRARY},
  };
  // One link serves the whole table, while each case gets a unit of its own.
  const auto link = connected(HEAD_AXES);
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The bridge is shared as well; without this the warnings of earlier cases would be counted
    // again.
    bridge.clear();
    ScriptedUnitDevice unit(sim.clock());
    make(unit, c.unit);
    const double from = now();
    EXPECT_EQ(store_checked(*link, unit, c.slot), c.ok);
    EXPECT_EQ(stores(unit), c.stores);
    EXPECT_EQ(unit.count("refresh_status"), c.polls);
    // The simulated time must be the polls times the wait and nothing more: no poll means no time
    // passed, and a slot that never shows up costs eight waits.
    EXPECT_NEAR(now() - from, static_cast<double>(c.polls) * STORE_POLL_S, 1e-6) << "a wait before each poll";
    // The delete belongs to the library's store; the code under test must not send one itself.
    EXPECT_EQ(unit.count("clear"), 0u) << "never a delete of its own";
    if (c.warning.empty()) {
      EXPECT_EQ(warnings(), std::vector<std::string>{});
    } else {
      // Comparing the whole list demands exactly one warning, not just one that fits among others.
      EXPECT_EQ(warnings(), std::vector<std::string>{c.warning});
    }
  }
}

TEST_F(StoreChecked, TheReadingIsTakenBeforeTheRawStore) {
  // The default unit holds slot 1 and has a session, so the store reaches the raw way.
  make(dev, {});
  EXPECT_TRUE(store_pose(*connected(HEAD_AXES), dev, 1));
  const std::vector<std::string> names = dev.names();
  const auto read = std::find(names.begin(), names.end(), "read_position");
  const auto sent = std::find(names.begin(), names.end(), "store_direct");
  // Both calls must be found before their order is compared. If the raw store were missing, `sent`
  // would be the end of the list and the comparison below would still hold.
  ASSERT_NE(read, names.end());
  ASSERT_NE(sent, names.end());
  // The reading is what the slot's read-back is compared with, so it has to be where the unit
  // stood before the store went out.
  EXPECT_LT(read, sent);
}

TEST_F(StoreChecked, FailuresOfTheUnitEndInTheLibrarysStoreOrFalse) {
  const auto link = connected(HEAD_AXES);
  // `ok` is the answer of store_pose when the named call throws. A failing raw store still has the
  // library's store behind it; a failing in-place store or library store has nothing and gives
  // false. The exception does not reach the caller in any of these cases.
  const struct {
    const char* name;
    const char* method;
    bool ok;
    std::vector<std::string> stores;
  } cases[] = {
      {"the raw store fails", "store_direct", true, {"store_in_place", "store_direct", "store"}},
      {"the read-back fails: a head is trusted", "pose_in_slot", true, {"store_in_place", "store_direct"}},
      {"a poll fails: the slots are read all the same", "refresh_status", true, {"store_in_place", "store_direct"}},
      {"the in-place store fails", "store_in_place", false, {"store_in_place"}},
      {"the library's store fails", "store", false, {"store"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    // The slot reads back exactly as the unit stands, so a fallback in these cases comes from the
    // failing call and not from a mismatch.
    make(unit, {.held = {0, 1}, .back = {{1, pose(10.0, -5.0)}}});
    // The library's store is the first choice only for an empty slot. With slot 1 held, the
    // matching raw store would end the job and the failure would never be reached.
    if (std::string(c.method) == "store") unit.hold({0});
    unit.fail(c.method, std::make_exception_ptr(RuntimeError("no answer")));
    EXPECT_EQ(store_pose(*link, unit, 1), c.ok);
    EXPECT_EQ(stores(unit), c.stores);
  }
}

TEST_F(StoreChecked, SlotMatchesComparesTheFieldsItShares) {
  // The answer has three values: nullopt when either side is missing, otherwise whether the shared
  // fields agree. With no field in common nothing contradicts, so it is true. The slide offsets
  // are 1/16 and 1/32 cm, which a double holds exactly, so rounding can't tip the result.
  const struct {
    const char* name;
    HereFields here;
    std::optional<daderuvid::RigPose> back;
    std::optional<bool> matches;
  } cases[] = {
      {"no here-reading", {}, pose(10.0, 0.0), std::nullopt},
      {"no read-back", {{"pan_deg", 10.0}}, std::nullopt, std::nullopt},
      {"no field shared", {{"slide_cm", 3.0}}, pose(10.0, 0.0), true},
      {"tilt off by more than 0.3", {{"pan_deg", 10.0}, {"tilt_deg", 1.0}}, pose(10.0, 1.5), false},
      {"slide 0.0625 off", {{"slide_cm", 2.0}}, pose(std::nullopt, std::nullopt, 2.0625), false},
      {"slide 0.03125 off", {{"slide_cm", 2.0}}, pose(std::nullopt, std::nullopt, 1.96875), true},
      {"a turn apart", {{"pan_deg", -90.0}}, pose(270.0, std::nullopt), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUnitDevice unit(sim.clock());
    unit.script([&](DeviceScript& s) {
      // Without a read-back slot 4 gets no entry, so the unit has no pose to give for it.
      if (c.back) s.slot_poses[4] = *c.back;
    });
    EXPECT_EQ(slot_matches(unit, 4, c.here), c.matches);
  }
}

TEST_F(StoreChecked, HereFieldsAreThoseTheReadingHoldsInOrder) {
  dev.script([](DeviceScript& s) { s.status.pose = pose(12.5, std::nullopt, 3.0); });
  // The missing tilt is left out rather than entered as 0, and the slide follows the pan directly.
  EXPECT_EQ(here_fields(dev), (HereFields{{"pan_deg", 12.5}, {"slide_cm", 3.0}}));
  EXPECT_EQ(dev.count("read_position"), 1u);
  dev.script([](DeviceScript& s) { s.status.pose = daderuvid::RigPose::UNKNOWN; });
  // A reading with no position gives an empty list, which slot_matches answers with nullopt.
  EXPECT_EQ(here_fields(dev), HereFields{});
}

TEST_F(StoreChecked, OnlyAHeadWorkedThroughASessionCountsAsAHeadSession) {
  // Both conditions are needed: a slider in a session and a head without one each give false.
  const struct {
    bool session, head, expected;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    ScriptedUnitDevice unit(sim.clock());
    unit.script([&](DeviceScript& s) {
      s.session = c.session;
      s.head = c.head;
    });
    EXPECT_EQ(head_session(unit), c.expected);
  }
  dev.fail("is_head", std::make_exception_ptr(RuntimeError("gone")));
  // The session is switched on so that the answer depends on the failing is_head; its exception is
  // taken as "not a head" and does not reach the caller.
  dev.script([](DeviceScript& s) { s.session = true; });
  EXPECT_FALSE(head_session(dev));
}

}  // namespace
}  // namespace pivotta::testing

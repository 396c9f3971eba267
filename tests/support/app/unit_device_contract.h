#pragma once
// What every UnitDevice owes its link, as a typed GoogleTest suite that runs
// on any unit: is_moving() holds while the equipment moves and clears once it
// rests, stop() returns with the unit at rest and fresh readings, the
// reading's time renews at least every 0.25 s, and the stored slots are
// listed ascending.
//
// A unit joins the suite through a subject type, default-constructible, with:
//   UnitDevice& unit();              the connected unit, at rest, no slot held
//   void pass(double seconds);       lets time pass on the unit's clock
//   double wall();                   the unit's wall clock, seconds
//   void start_motion();             sets the equipment moving on a path that
//                                    ends by itself within a few seconds
//   static constexpr double TICK;    the step in which readings can renew
// and is instantiated with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, UnitDeviceContract, ::testing::Types<Subject>);
//
// One thread: the test's; the unit may run threads of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/unit_device.h"

namespace pivotta::testing {

template <class Subject>
class UnitDeviceContract : public ::testing::Test {
 protected:
  // Lets time pass in steps until `done` holds; false when `limit` passed first.
  bool pass_until(const std::function<bool()>& done, double limit) {
    for (double t = 0.0; t < limit; t += Subject::TICK) {
      if (done()) return true;
      subject_.pass(Subject::TICK);
    }
    return done();
  }
  bool moving() { return subject_.unit().is_moving().value_or(false); }

  Subject subject_;
};

TYPED_TEST_SUITE_P(UnitDeviceContract);

TYPED_TEST_P(UnitDeviceContract, IsMovingHoldsUntilTheEquipmentRests) {
  UnitDevice& unit = this->subject_.unit();
  EXPECT_EQ(unit.is_moving(), false);
  this->subject_.start_motion();
  ASSERT_TRUE(this->pass_until([&] { return this->moving(); }, 2.0));
  unit.refresh();
  const daderuvid::RigPose moving_at = unit.status().pose;
  ASSERT_TRUE(this->pass_until([&] { return !this->moving(); }, 15.0));
  unit.refresh();
  const daderuvid::RigPose rest = unit.status().pose;
  EXPECT_NE(rest, moving_at);
  this->subject_.pass(1.0);
  unit.refresh();
  EXPECT_EQ(unit.status().pose, rest);
  EXPECT_EQ(unit.is_moving(), false);
}

TYPED_TEST_P(UnitDeviceContract, StopReturnsAtRestWithFreshReadings) {
  UnitDevice& unit = this->subject_.unit();
  this->subject_.start_motion();
  ASSERT_TRUE(this->pass_until([&] { return this->moving(); }, 2.0));
  const double called = this->subject_.wall();
  unit.stop(3.0);
  EXPECT_EQ(unit.is_moving(), false);
  const daderuvid::DeviceStatus stopped = unit.status();
  ASSERT_TRUE(stopped.at);
  EXPECT_GE(*stopped.at, called);
  unit.refresh();
  EXPECT_EQ(unit.status().pose, stopped.pose);
}

TYPED_TEST_P(UnitDeviceContract, TheReadingsTimeRenewsEveryQuarterSecond) {
  UnitDevice& unit = this->subject_.unit();
  std::optional<double> last = unit.status().at;
  double since = 0.0;
  double longest = 0.0;
  int renewals = 0;
  for (double t = 0.0; t < 3.0; t += TypeParam::TICK) {
    this->subject_.pass(TypeParam::TICK);
    since += TypeParam::TICK;
    const std::optional<double> at = unit.status().at;
    if (at == last) continue;
    ASSERT_TRUE(at);
    if (last) {
      EXPECT_GT(*at, *last);
    }
    longest = std::max(longest, since);
    since = 0.0;
    last = at;
    ++renewals;
  }
  EXPECT_GE(renewals, 10);
  EXPECT_LE(longest, 0.25 + TypeParam::TICK + 1e-9);
}

TYPED_TEST_P(UnitDeviceContract, StoredSlotsAreListedAscending) {
  UnitDevice& unit = this->subject_.unit();
  EXPECT_TRUE(unit.stored_slots().empty());
  for (const std::int64_t slot : {3, 0, 5}) ASSERT_TRUE(unit.store(slot)) << slot;
  const std::vector<std::int64_t> held{0, 3, 5};
  EXPECT_EQ(unit.stored_slots(), held);
  unit.refresh();
  EXPECT_EQ(unit.status().stored_pose_slots, held);
}

REGISTER_TYPED_TEST_SUITE_P(UnitDeviceContract, IsMovingHoldsUntilTheEquipmentRests,
                            StopReturnsAtRestWithFreshReadings, TheReadingsTimeRenewsEveryQuarterSecond,
                            StoredSlotsAreListedAscending);

}  // namespace pivotta::testing

// The threaded drive end to end, as the application runs it: every unit's
// clock on a thread of its own, without any Qt application object. Three units
// on three link threads, then a linked rig, connect, jog, store, go to a pose
// and disconnect; their clock threads are joined when the units go. Every
// thread takes part in one stepped clock, so the moves cost the CPU time of
// their work and the instants at which things happen are the same on each run.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/clock_member.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/sim/sim_device.h"
#include "app/sim/sim_world.h"
#include "daderuvid/concurrency.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {
namespace {

const std::string PAN{SimWorld::PAN_HEAD};
const std::string TILT{SimWorld::TILT_HEAD};
const std::string SLIDER{SimWorld::SLIDER};

class SimThreaded : public ::testing::Test {
 protected:
  SimThreaded() { clock_->take_part("test"); }
  ~SimThreaded() override { clock_->close(); }

  // Runs each of `bodies` on a thread of its own that takes part in the clock;
  // the test thread waits on the clock (not in a join) until all have ended, so
  // time moves on while it waits.
  void run_all(std::vector<std::function<void()>> bodies) const {
    const std::size_t count = bodies.size();
    std::atomic<std::size_t> ended{0};
    daderuvid::Signal all_ended;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      threads.emplace_back([&, body = std::move(bodies[i]), member = enlist_thread("link " + std::to_string(i))] {
        adopt_thread(member);
        body();
        if (++ended == count) all_ended.set();
      });
    }
    EXPECT_TRUE(clock_->wait(all_ended, 3600.0));
    for (std::thread& t : threads) t.join();
  }

  std::shared_ptr<SteppedClock> clock_ = SteppedClock::make();
  SimBackend backend_{SimOptions{.clock = clock_, .seed = 3, .drive = SimDrive::Threaded}};

  // Waits on the clock until `done` holds; false when `limit` passed first.
  bool within(double limit, const std::function<bool()>& done) const {
    const double t0 = clock_->now();
    while (!done()) {
      if (clock_->now() - t0 > limit) return false;
      clock_->sleep(0.05);
    }
    return true;
  }

  // One link's session: jog, stop, store, jog away, back to the stored pose.
  void session(UnitDevice& dev, const daderuvid::JoystickSpeeds& jog) const {
    // Ten calls: long enough for an idle slider's wake-up hold too.
    for (int i = 0; i < 10; ++i) dev.joystick(jog);
    dev.stop(2.0);
    if (!dev.store(0)) throw RuntimeError("the store was not confirmed");
    const daderuvid::RigPose stored = *dev.pose_in_slot(0);
    for (int i = 0; i < 10; ++i) dev.joystick(jog);
    dev.stop(2.0);
    dev.start_move_to(0, daderuvid::MoveStyle{.speed = 1.0}, std::nullopt);
    if (!within(60.0, [&] { return *dev.is_moving(); })) throw RuntimeError("the pose move did not start");
    if (!within(60.0, [&] { return !*dev.is_moving(); })) throw RuntimeError("the pose move did not end");
    dev.refresh();
    const daderuvid::RigPose here = dev.status().pose;
    for (const auto axis : {daderuvid::RigAxis::PAN, daderuvid::RigAxis::TILT, daderuvid::RigAxis::SLIDE}) {
      if (stored[axis].has_value() != here[axis].has_value() ||
          (stored[axis] && std::fabs(*stored[axis] - *here[axis]) > 0.01)) {
        throw RuntimeError("the unit stands at " + here.text() + ", not at " + stored.text());
      }
    }
    if (dev.current_slot_raw() != 0) throw RuntimeError("the unit does not count itself on slot 0");
  }
};

TEST_F(SimThreaded, ThreeUnitsAndARigRunTheirSessionsAndTheirClocksAreJoined) {
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::shared_ptr<UnitDevice>> opened;
  const auto link = [&](std::string mac, std::vector<std::string> modules, daderuvid::JoystickSpeeds jog) {
    const auto body = guarded("link " + mac, [&] {
      ConnectRequest request;
      request.mac = mac;
      if (!modules.empty()) request.with_modules = modules;
      const auto dev = backend_.connect(request);
      {
        std::lock_guard lock(mutex);
        opened.push_back(dev);
      }
      session(*dev, jog);
      dev->stop(1.5);
      dev->disconnect();
      if (dev->is_connected()) throw RuntimeError("still connected after disconnect");
    });
    if (body) {
      std::lock_guard lock(mutex);
      failures.push_back(mac + ": " + *body);
    }
  };
  run_all({
      [&] { link(PAN, {}, daderuvid::JoystickSpeeds{.pan = 0.8}); },
      [&] { link(TILT, {}, daderuvid::JoystickSpeeds{.pan = -0.5}); },
      [&] { link(SLIDER, {}, daderuvid::JoystickSpeeds{.slide = 0.9}); },
  });
  run_all({[&] { link(PAN, {TILT, SLIDER}, daderuvid::JoystickSpeeds{.pan = 0.4, .tilt = 0.3, .slide = -0.6}); }});
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  ASSERT_EQ(opened.size(), 4U);

  for (const auto& dev : opened) EXPECT_FALSE(dev->is_connected());

  // The units are gone once their last holder lets go, their clocks joined: a
  // command then queued on an axis is never taken.
  opened.clear();
  SimAxis& pan = *backend_.world().find(PAN)->axis;
  pan.command(1.0, clock_->now(), 0.0);
  const double pos = pan.pos();
  clock_->sleep(1.0);
  EXPECT_EQ(pan.state().queued, 1U);
  EXPECT_EQ(pan.pos(), pos);
}

}  // namespace
}  // namespace pivotta::testing

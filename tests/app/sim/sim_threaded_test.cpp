// The threaded drive end to end, as the application runs it: every unit's
// clock on a thread of its own, on a clock running twenty times faster than
// real time and without any Qt application object. Three units on three link
// threads, then a linked rig, connect, jog, store, go to a pose and
// disconnect; their clock threads are joined when the units go.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/sim/sim_device.h"
#include "app/sim/sim_world.h"
#include "tests/support/app/app_virtual_clock.h"

namespace pivotta::testing {
namespace {

const std::string PAN{SimWorld::PAN_HEAD};
const std::string TILT{SimWorld::TILT_HEAD};
const std::string SLIDER{SimWorld::SLIDER};

class SimThreaded : public ::testing::Test {
 protected:
  std::shared_ptr<WarpClock> clock_ = std::make_shared<WarpClock>(20.0);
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
  {
    std::vector<std::thread> links;
    links.emplace_back(link, PAN, std::vector<std::string>{}, daderuvid::JoystickSpeeds{.pan = 0.8});
    links.emplace_back(link, TILT, std::vector<std::string>{}, daderuvid::JoystickSpeeds{.pan = -0.5});
    links.emplace_back(link, SLIDER, std::vector<std::string>{}, daderuvid::JoystickSpeeds{.slide = 0.9});
    for (std::thread& t : links) t.join();
  }
  std::thread rig(link, PAN, std::vector<std::string>{TILT, SLIDER},
                  daderuvid::JoystickSpeeds{.pan = 0.4, .tilt = 0.3, .slide = -0.6});
  rig.join();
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

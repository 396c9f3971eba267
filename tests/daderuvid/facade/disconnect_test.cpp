// Disconnecting a Device from several threads at once while one of its
// callbacks runs on the library's delivery thread.

#include <latch>

#include "tests/daderuvid/facade/facade_fixture.h"
#include "tests/support/event_stream_peer.h"

namespace daderuvid::testing {
namespace {

class DeviceDisconnectTest : public DeviceTest {
 protected:
  // The link drops and a connection callback is still busy with it when two
  // threads disconnect, the second (by `second`) once the first waits: neither
  // may return while the callback runs. Both wait where the link closes its
  // connection stream.
  void two_disconnects(const std::function<void()>& second) {
    open_head();
    std::latch inside(1), release(1);
    std::atomic<bool> finished{false};
    (void)dev_->connection_changes().tap([&](const bool&) {
      inside.count_down();
      release.wait();
      finished = true;
    });
    link_->drop_connection();
    inside.wait();

    const auto connection = link_->connection_changes();
    struct Disconnecting {
      std::atomic<bool> returned{false}, finished_at_return{false};
      std::thread thread;
    };
    Disconnecting callers[2];
    for (int i = 0; i < 2; ++i) {
      callers[i].thread = std::thread([&, i] {
        if (i == 0) {
          dev_->disconnect();
        } else {
          second();
        }
        callers[i].finished_at_return = finished.load();
        callers[i].returned = true;
      });
      EXPECT_TRUE(eventually(
          [&] { return callers[i].returned || EventStreamTestPeer::waiting(*connection) == i + 1; }));
    }
    EXPECT_FALSE(callers[0].returned.load());
    EXPECT_FALSE(callers[1].returned.load()) << "the second disconnect returned while the callback still ran";
    release.count_down();
    for (auto& caller : callers) {
      caller.thread.join();
      EXPECT_TRUE(caller.finished_at_return.load());
    }
    EXPECT_FALSE(dev_->is_connected());
  }
};

TEST_F(DeviceDisconnectTest, ASecondDisconnectWaitsForAConnectionCallbackRunningElsewhere) {
  two_disconnects([&] { dev_->disconnect(); });
}

TEST_F(DeviceDisconnectTest, LeavingAScopeWhileAnotherThreadDisconnectsWaitsToo) {
  two_disconnects([&] { Device::Scope scope(dev_); });
}

}  // namespace
}  // namespace daderuvid::testing

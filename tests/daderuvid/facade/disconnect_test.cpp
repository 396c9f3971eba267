// Disconnecting a Device from several threads at once while one of its
// callbacks runs on the library's delivery thread.

#include "tests/daderuvid/facade/facade_fixture.h"
#include "tests/support/event_stream_peer.h"
#include "tests/support/removal_race.h"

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
    testsupport::HeldCallback held;
    (void)dev_->connection_changes().tap([&](const bool&) { held.hold(); });
    link_->drop_connection();
    const auto connection = link_->connection_changes();
    testsupport::expect_both_wait(
        held,
        [&](int caller) {
          if (caller == 0) {
            dev_->disconnect();
          } else {
            second();
          }
        },
        [&] { return EventStreamTestPeer::waiting(*connection); });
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

#pragma once
// A session opened on the fake radio, with a virtual unit on the far side and a
// virtual clock: its sleeps pass at once, so waits and pauses cost no real time,
// and it moves only when a test advances it or the code under test pauses on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "daderuvid/devices/models.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/session.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/support/fake_transport.h"
#include "tests/support/polling.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/virtual_unit.h"

namespace daderuvid {

// Reaches the session's private fields for the checks that need them.
struct SessionTestPeer {
  static bool busy_with_others(const DaderuvidSession& s) { return s.busy_with_others(); }
  static std::int64_t in_flight(const DaderuvidSession& s) { return s.in_flight_.load(); }
  static std::int64_t polls_in_flight(const DaderuvidSession& s) { return s.polls_in_flight_.load(); }
  static std::int64_t sequence(DaderuvidSession& s) {
    std::lock_guard lock(s.lock_);
    return s.sequence_;
  }
  static bool has_waiter(DaderuvidSession& s) {
    std::lock_guard lock(s.lock_);
    return s.waiter_ != nullptr;
  }
  static bool waiter_settled(DaderuvidSession& s) {
    std::lock_guard lock(s.lock_);
    return s.waiter_ && s.waiter_->slot->is_settled();
  }
  static std::size_t queued(const DaderuvidSession& s) { return s.gate_.waiting(); }
  static double last_exchange(const DaderuvidSession& s) { return s.last_exchange_.load(); }
  static std::size_t round_trips(const DaderuvidSession& s) { return s.round_trips_.size(); }
  static std::int64_t drive_misses(const DaderuvidSession& s) { return s.drive_misses_.load(); }
  static bool settings_answered(const DaderuvidSession& s) { return s.settings_answered_.load(); }
  static bool position_readable(const DaderuvidSession& s) { return s.position_readable_.load(); }
  static bool stick_brings_status(const DaderuvidSession& s) { return s.stick_brings_status(); }
  static bool has_status_worker(DaderuvidSession& s) {
    std::lock_guard lock(s.workers_mutex_);
    return s.status_worker_ != nullptr;
  }
  static bool has_position_worker(DaderuvidSession& s) {
    std::lock_guard lock(s.workers_mutex_);
    return s.position_worker_ != nullptr;
  }
  static bool has_drive_reader(DaderuvidSession& s) {
    std::lock_guard lock(s.workers_mutex_);
    return s.drive_reader_ != nullptr;
  }
  // The session's three workers as they are now (any of them may be null).
  struct Workers {
    std::shared_ptr<PeriodicWorker> status, position;
    std::shared_ptr<NudgedWorker> reader;
  };
  static Workers workers(DaderuvidSession& s) {
    std::lock_guard lock(s.workers_mutex_);
    return {s.status_worker_, s.position_worker_, s.drive_reader_};
  }
  // Ends the drive-position reader's thread once the read it is making, if any, has
  // its answer; a read only asked for is dropped. A test that counts every frame
  // calls it first, so no read of an earlier drive lands in what it counts. The
  // next drive starts the reader again.
  static bool stop_drive_reader(DaderuvidSession& s) {
    std::shared_ptr<NudgedWorker> reader;
    {
      std::lock_guard lock(s.workers_mutex_);
      reader = s.drive_reader_;
    }
    return !reader || reader->stop(std::nullopt);
  }
  static void poll(DaderuvidSession& s) { s.poll(); }
  static void poll_position(DaderuvidSession& s) { s.poll_position(); }
  static void handle_frame(DaderuvidSession& s, Channel c, const Bytes& d) { s.on_frame(c, d); }
};

namespace testing {

// Short times, so that every wait of the suite ends quickly.
inline SessionConfig fast_config() {
  SessionConfig c;
  c.status_interval = 0.02;
  c.command_timeout = 0.3;
  c.cold_command_timeout = 0.4;
  c.drive_reply_timeout = 0.05;
  c.connect_backoff = 0.5;
  return c;
}

// What a session's tests wait for changes on the pump's thread, which signals
// nothing the test could wait on: the shared real-time poll.
using testsupport::eventually;

inline const DaderuvidDeviceModel& model_for(VirtualFamily family) {
  switch (family) {
    case VirtualFamily::HEAD: return RIRE_VEDO_V3();
    case VirtualFamily::SLIDE_MODULE: return SLIDE_MODULE_V3();
    case VirtualFamily::DOLLY: return DUZAZ_IZ();
    case VirtualFamily::JIB: return VEV_ADA_V3();
    case VirtualFamily::FOCUS_MOTOR: return DORAZ_OVIR_PRO();
    case VirtualFamily::TRIPOD: return DORIRO_Z();
  }
  return RIRE_VEDO_V3();
}

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (session_) session_->close();
    if (unit_) unit_->shutdown();
    transport_->dispose();
  }

  // The command code a unit recognises a command by.
  static std::int64_t code(const DaderuvidCommand& command) { return command.encode().at(1); }

  DeviceRef advertise(const DaderuvidDeviceModel& model) {
    transport_->start_scan();
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>("U1", ""), model.ble_adv_name(),
                                   FakeAdvertisement{}.service_data(model), -50);
    EXPECT_TRUE(transport_->flush());
    const auto entries = transport_->book().entries();
    EXPECT_FALSE(entries.empty()) << model.display_name();
    return entries.empty() ? nullptr : entries.at(0);
  }

  // Opens a session on a unit of the family; `unit` false leaves the link bare.
  void open(VirtualFamily family = VirtualFamily::HEAD, SessionConfig config = fast_config(), bool unit = true,
            VirtualUnit::Options options = {}) {
    device_ = advertise(model_for(family));
    ASSERT_TRUE(device_);
    session_ = DaderuvidSession::open(*transport_, device_, config, clock_.timebase());
    link_ = transport_->links().at(0);
    if (unit) {
      unit_ = VirtualUnit::create(family, options);
      unit_->attach(link_);
    }
  }

  std::shared_ptr<FakeTransport> transport_ = FakeTransport::create();
  // Stands still between a test's steps, so what the session decides by the
  // clock (cold exchanges, rate limits, the manual hold, how long an exchange
  // took) follows the test's advances, never the machine's speed; only the
  // reply waits and the pollers' periods run on real time. Starts far from zero,
  // so a session's first exchange is cold.
  VirtualClock clock_;
  DeviceRef device_;
  std::shared_ptr<DaderuvidSession> session_;
  std::shared_ptr<FakeDeviceLink> link_;
  std::shared_ptr<VirtualUnit> unit_;
};

// Runs `fn` on a thread of its own and keeps what it threw.
class Caller {
 public:
  explicit Caller(std::function<void()> fn)
      : thread_([this, fn = std::move(fn)] {
          try {
            fn();
          } catch (...) {
            error_ = std::current_exception();
          }
          done_.store(true);
        }) {}
  ~Caller() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_.load(); }
  std::exception_ptr join() {
    thread_.join();
    return error_;
  }

 private:
  std::exception_ptr error_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The SessionError `fn` throws; fails the test when it throws none.
inline SessionError session_error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const SessionError& e) {
    return e;
  }
  ADD_FAILURE() << "no SessionError";
  return SessionError(SessionFailure::PAIRING_FAILED, "none");
}

inline SessionError session_error_of(const std::exception_ptr& error) {
  return session_error_of([&] {
    if (error) std::rethrow_exception(error);
  });
}

}  // namespace testing
}  // namespace daderuvid

#pragma once
// A head on the fake radio whose general status is a script the test writes:
// head state, UI state, focus and point-mode flags, slot flags. It answers status
// requests, position reads (with the scripted focus percentage) and remote
// version requests with real frames the session's decoders read, records every
// other frame, and can leave status or position requests unanswered. Hooks
// let a test change the script when a command arrives or at each status request.
//
// The groups under test run on a VirtualClock. The session's reply waits know
// what the head does: a request the head leaves unanswered runs out of its time
// at once, and an answered one waits for its reply however loaded the machine
// is (up to ANSWER_BOUND of real time, which only a failing test reaches).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/session/session.h"
#include "tests/support/fake_transport.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/virtual_unit.h"

namespace daderuvid::testing {

struct HeadScript {
  std::int64_t state = 0;     // raw head-state byte
  std::int64_t ui_state = 1;  // KEYPOSE
  std::int64_t target_slots = 0;  // bit i: slot i holds a point
  bool head_calibrated = false;
  bool have_focus_module = false;
  bool have_remote_module = false;
  bool remote_module_calibrated = false;
  std::int64_t remote_type = 0;
  std::int64_t lens_ends = 0;  // the whole is_simple_focus_calibration_done byte
  bool pro = false;
  bool brushless_calibrated = false;
  bool turntable_connected = false;
  bool turntable_calibrated = false;
  bool global_point_calibrated = false;
  std::int64_t zidur_o = 0;
  double focus_percent = 0.0;
};

inline Bytes status_frame(const HeadScript& s) {
  std::vector<std::int64_t> c(120, 0);
  c[0] = 2;  // general status
  c[1] = s.state;
  c[2] = s.target_slots & 0xFF;
  c[3] = (s.head_calibrated ? 1 : 0) | (s.have_focus_module ? 4 : 0) | (s.have_remote_module ? 8 : 0);
  c[7] = s.ui_state & 0x0F;
  c[14] = s.remote_module_calibrated ? 1 : 0;
  c[21] = s.remote_type;
  c[31] = s.lens_ends;
  c[36] = s.pro ? 1 : 0;
  c[95] = (s.brushless_calibrated ? 1 : 0) | (s.turntable_connected ? 4 : 0) | (s.turntable_calibrated ? 8 : 0);
  c[96] = s.global_point_calibrated ? 1 : 0;
  c[98] = s.zidur_o;
  return VirtualUnit::close_reply(std::move(c));
}

inline Bytes numeric_frame(double focus_percent, std::int64_t index = 255) {
  std::vector<std::int64_t> c(30, 0);
  c[0] = 18;  // numeric value readout
  c[1] = index;
  const auto milli = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(focus_percent * 1000.0)));
  for (int i = 0; i < 4; ++i) c[26 + i] = (milli >> (24 - 8 * i)) & 0xFF;
  return VirtualUnit::close_reply(std::move(c));
}

// The real time an answered request may take before the test counts it lost.
inline constexpr double ANSWER_BOUND = 10.0;

// Short reply budgets, as the messages of unanswered requests show them.
inline SessionConfig quick_config() {
  SessionConfig c;
  c.status_interval = 0.02;
  c.command_timeout = 0.1;
  c.cold_command_timeout = 0.1;
  c.connect_backoff = 0.1;
  return c;
}

class ScriptedHead {
 public:
  using CommandHook = std::function<void(const Bytes& frame, HeadScript& script)>;
  using StatusHook = std::function<void(std::size_t poll, HeadScript& script)>;

  void attach(const std::shared_ptr<FakeDeviceLink>& link, const CommandSet& commands) {
    link_ = link;
    status_code_ = commands.status_get().encode().at(1);
    numeric_code_ = commands.numeric_position_read(CommandSet::CURRENT_POSITION_INDEX).encode().at(1);
    remote_code_ = commands.remote_version_get().encode().at(1);
    link->set_write_handler([this](Channel channel, const Bytes& frame) { on_write(channel, frame); });
  }

  template <class F>
  void script(F&& change) {
    std::lock_guard lock(mutex_);
    change(script_);
  }
  HeadScript script() const {
    std::lock_guard lock(mutex_);
    return script_;
  }
  void on_command(CommandHook hook) {
    std::lock_guard lock(mutex_);
    command_hook_ = std::move(hook);
  }
  void on_status(StatusHook hook) {
    std::lock_guard lock(mutex_);
    status_hook_ = std::move(hook);
  }
  // The next `count` status requests go unanswered (-1: all of them).
  void silence_status(int count) {
    std::lock_guard lock(mutex_);
    silent_status_ = count;
  }
  void silence_position(int count) {
    std::lock_guard lock(mutex_);
    silent_position_ = count;
  }
  // Position reads answered for this index (255: the live position).
  void set_position_index(std::int64_t index) {
    std::lock_guard lock(mutex_);
    position_index_ = index;
  }
  // The frame that answers a remote version request (none: no answer).
  void set_remote_version(Bytes frame) {
    std::lock_guard lock(mutex_);
    remote_version_ = std::move(frame);
  }

  // Every frame but status requests and position reads, in order.
  std::vector<Bytes> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::size_t status_requests() const {
    std::lock_guard lock(mutex_);
    return status_requests_;
  }
  std::size_t position_reads() const {
    std::lock_guard lock(mutex_);
    return position_reads_;
  }
  // Whether the head answered the last frame written to it.
  bool answered_last() const {
    std::lock_guard lock(mutex_);
    return answered_last_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    commands_.clear();
    status_requests_ = 0;
    position_reads_ = 0;
  }

 private:
  void on_write(Channel channel, const Bytes& frame) {
    std::optional<Bytes> reply;
    {
      std::lock_guard lock(mutex_);
      const std::int64_t code = frame.size() > 1 ? frame[1] : -1;
      if (code == status_code_) {
        ++status_requests_;
        if (status_hook_) status_hook_(status_requests_, script_);
        if (silent_status_ != 0) {
          if (silent_status_ > 0) --silent_status_;
        } else {
          reply = status_frame(script_);
        }
      } else if (code == numeric_code_) {
        ++position_reads_;
        if (silent_position_ != 0) {
          if (silent_position_ > 0) --silent_position_;
        } else {
          reply = numeric_frame(script_.focus_percent, position_index_);
        }
      } else if (code == remote_code_) {
        reply = remote_version_;
      } else {
        commands_.push_back(frame);
        if (command_hook_) command_hook_(frame, script_);
      }
      answered_last_ = reply && !reply->empty();
    }
    if (reply && !reply->empty()) {
      if (auto link = link_.lock()) link->push_notification(channel, *reply);
    }
  }

  std::weak_ptr<FakeDeviceLink> link_;
  std::int64_t status_code_ = -1, numeric_code_ = -1, remote_code_ = -1;
  mutable std::mutex mutex_;
  HeadScript script_;
  CommandHook command_hook_;
  StatusHook status_hook_;
  int silent_status_ = 0;
  int silent_position_ = 0;
  std::int64_t position_index_ = 255;
  std::optional<Bytes> remote_version_;
  std::vector<Bytes> commands_;
  bool answered_last_ = false;
  std::size_t status_requests_ = 0;
  std::size_t position_reads_ = 0;
};

// A session to a unit of `model`: a head gets the scripted head on its link,
// any other unit a bare link that answers nothing.
class Rig {
 public:
  explicit Rig(const DaderuvidDeviceModel& model = RIRE_VEDO_V3()) {
    transport_->start_scan();
    transport_->push_advertisement(std::make_shared<FakeRadioHandle>("U1", ""), model.ble_adv_name(),
                                   FakeAdvertisement{}.service_data(model), -50);
    EXPECT_TRUE(transport_->flush());
    const auto entries = transport_->book().entries();
    EXPECT_FALSE(entries.empty()) << model.display_name();
    // The exchange writes, then waits: by then the head has answered or not.
    const auto reply_wait = [this](double, const BlockFn& block) {
      return head.answered_last() && block(ANSWER_BOUND);
    };
    session = DaderuvidSession::open(*transport_, entries.at(0), quick_config(),
                                     std::make_shared<const Timebase>(Timebase::Options{.wait = reply_wait}));
    if (session->family() == DeviceFamily::HEAD_MODULE) head.attach(transport_->links().at(0), session->commands());
  }
  ~Rig() {
    session->close();
    transport_->dispose();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  const CommandSet& commands() const { return session->commands(); }
  CapabilitySet capabilities() const { return capabilities_of(session->device()->model()); }
  const std::string& name() const { return session->device()->display_name(); }

 private:
  std::shared_ptr<FakeTransport> transport_ = FakeTransport::create();

 public:
  std::shared_ptr<DaderuvidSession> session;
  ScriptedHead head;
  VirtualClock clock;
};

// The public error `fn` throws, as kind, reason and message; fails when none.
struct Thrown {
  std::string kind;
  std::string reason;
  std::string message;
};

template <class Fn>
Thrown thrown_by(Fn&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return {e.kind_name(), e.reason, e.message};
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a public error: " << e.what();
    return {"other", "", e.what()};
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

}  // namespace daderuvid::testing

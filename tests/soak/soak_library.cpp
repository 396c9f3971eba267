// The library half: one virtual head behind the fake radio, reached only through
// the library's public calls (connect, the Device and its groups, its readings
// feed), while its replies and its link are faulted every few tenths of a
// second. Four threads: the driver connects (again, after a lost link) and makes
// random calls; a reader follows the readings through a subscription; a tapper
// taps the readings with a callback whose owner it destroys as soon as the untap
// has returned; the faulter makes the unit misbehave.
//
// A call may fail with the library's public errors (and a subscription's read
// with its time-out); anything else is unexpected.

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "daderuvid/daderuvid.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/failures.h"
#include "tests/soak/soak.h"
#include "tests/support/fake_transport.h"
#include "tests/support/virtual_unit.h"

namespace pivotta::soak {
namespace {

using daderuvid::testing::FakeAdvertisement;
using daderuvid::testing::FakeDeviceLink;
using daderuvid::testing::FakeOperation;
using daderuvid::testing::FakeRadioHandle;
using daderuvid::testing::FakeTransport;
using daderuvid::testing::ReplyFault;
using daderuvid::testing::VirtualFamily;
using daderuvid::testing::VirtualUnit;

constexpr const char* MAC = "A0:01:01:01:01:01";

bool public_error(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const daderuvid::Error&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool public_error_or_no_event(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const daderuvid::TimeoutError&) {
    return true;
  } catch (...) {
    return public_error(failure);
  }
}

// Short reply budgets and pauses, so that a faulted exchange costs tenths of a
// second and the driver makes many calls.
daderuvid::SessionConfig soak_config() {
  daderuvid::SessionConfig c;
  c.status_interval = 0.1;
  c.command_timeout = 0.3;
  c.cold_command_timeout = 0.5;
  c.drive_reply_timeout = 0.1;
  c.connect_backoff = 0.3;
  return c;
}

// The fake radio with one head that advertises at every scan; each connection
// is answered by a new virtual head, the one the faulter works on.
class SoakRadio final : public daderuvid::Transport {
 public:
  ~SoakRadio() override {
    if (auto unit = current_unit()) unit->shutdown();
    fake_->dispose();
  }

  std::shared_ptr<daderuvid::EventStream<daderuvid::DeviceList>> devices() override { return fake_->devices(); }
  std::shared_ptr<daderuvid::EventStream<daderuvid::DeviceRef>> device_updates() override {
    return fake_->device_updates();
  }
  bool is_scanning() const override { return fake_->is_scanning(); }
  void start_scan() override {
    fake_->start_scan();
    FakeAdvertisement adv;
    adv.mac = {0xA0, 0x01, 0x01, 0x01, 0x01, 0x01};
    adv.setup = daderuvid::DdvSetup::PAN_TILT;
    adv.device_minor = 116;
    const auto& model = daderuvid::RIRE_VEDO_V3();
    fake_->push_advertisement(std::make_shared<FakeRadioHandle>("H", ""), model.ble_adv_name(),
                              adv.service_data(model), -50);
    fake_->flush();
  }
  void stop_scan() override { fake_->stop_scan(); }
  void clear_devices() override { fake_->clear_devices(); }
  std::shared_ptr<daderuvid::DeviceLink> connect(const daderuvid::DeviceRef& device) override {
    {
      std::lock_guard lock(mutex_);
      refusal_queued_ = false;  // this attempt takes it
    }
    auto link = std::dynamic_pointer_cast<FakeDeviceLink>(fake_->connect(device));
    auto unit = VirtualUnit::create(VirtualFamily::HEAD, {.move_polls = 2});
    unit->attach(link);
    std::shared_ptr<VirtualUnit> old;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(unit_, unit);
      link_ = link;
    }
    if (old) old->shutdown();
    return link;
  }
  void dispose() override { fake_->dispose(); }

  // The next connection attempt fails, unless one is already set to; false then.
  bool refuse_next_connect() {
    std::lock_guard lock(mutex_);
    if (refusal_queued_) return false;
    refusal_queued_ = true;
    fake_->fail_next(FakeOperation::CONNECT,
                     daderuvid::TransportError(daderuvid::TransportFailure::CONNECTION_FAILED,
                                               "the unit did not take the connection"));
    return true;
  }
  std::shared_ptr<VirtualUnit> current_unit() const {
    std::lock_guard lock(mutex_);
    return unit_;
  }
  std::shared_ptr<FakeDeviceLink> current_link() const {
    std::lock_guard lock(mutex_);
    return link_;
  }

 private:
  const std::shared_ptr<FakeTransport> fake_ = FakeTransport::create();
  mutable std::mutex mutex_;  // guards the three below
  std::shared_ptr<VirtualUnit> unit_;
  std::shared_ptr<FakeDeviceLink> link_;
  bool refusal_queued_ = false;
};

// The device the driver has connected, for the reader and the tapper.
class CurrentDevice {
 public:
  void publish(std::shared_ptr<daderuvid::Device> device) {
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
  }
  std::shared_ptr<daderuvid::Device> get() const {
    std::lock_guard lock(mutex_);
    return device_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<daderuvid::Device> device_;
};

struct Shared {
  const HalfOptions& options;
  std::shared_ptr<SoakRadio> radio;
  CurrentDevice current{};
  daderuvid::Signal done{};
  double deadline = 0.0;
};

void one_call(Shared& s, daderuvid::Device& device, Dice& dice, Watch& watch) {
  Figures& f = s.options.figures;
  const ClockRef& clock = s.options.clock;
  const std::int64_t slot = dice.below(4);
  switch (dice.below(11)) {
    case 0:
      return call(watch, f, "status", [&] { (void)device.status(); }, public_error);
    case 1:
      return call(watch, f, "refresh", [&] { device.refresh(); }, public_error);
    case 2:
      return call(watch, f, "joystick then stop", [&] {
        device.move.joystick({.pan = dice.between(-0.5, 0.5), .tilt = dice.between(-0.5, 0.5)});
        clock->sleep(dice.between(0.0, 0.1));
        device.move.stop(0.0);
      }, public_error);
    case 3:
      return call(watch, f, "stop", [&] { device.move.stop(dice.chance(0.5) ? 0.0 : 0.3); }, public_error);
    case 4:
      return call(watch, f, "poses.store", [&] { (void)device.poses.store(slot); }, public_error);
    case 5:
      return call(watch, f, "poses.stored", [&] { (void)device.poses.stored(); }, public_error);
    case 6:
      return call(watch, f, "poses.move_to", [&] { (void)device.poses.move_to(slot, {.timeout = 2.0}); },
                  public_error);
    case 7:
      return call(watch, f, "poses.clear", [&] { device.poses.clear(slot); }, public_error);
    case 8:
      return call(watch, f, "wait_until_idle", [&] { (void)device.move.wait_until_idle(0.3); }, public_error);
    case 9:
      return call(watch, f, "info", [&] { (void)device.info(); }, public_error);
    default:
      return call(watch, f, "poll_position", [&] {
        device.poll_position(dice.chance(0.5) ? std::optional<daderuvid::ArgValue>(0.1) : std::nullopt);
      }, public_error);
  }
}

void drive(Shared& s, Watch& watch) {
  Dice dice(s.options.seed);
  Figures& f = s.options.figures;
  const ClockRef& clock = s.options.clock;
  std::shared_ptr<daderuvid::Device> device;
  bool connected_once = false;
  const auto let_go = [&] {
    s.current.publish(nullptr);
    if (device) call(watch, f, "disconnect", [&] { device->disconnect(); }, public_error);
    device.reset();
  };
  while (clock->now() < s.deadline) {
    if (!device || !device->is_connected()) {
      let_go();
      call(watch, f, "connect", [&] {
        device = daderuvid::connect({.mac = MAC, .timeout = 3.0, .transport = s.radio, .config = soak_config()});
      }, public_error);
      if (!device) {
        clock->sleep(0.1);
        continue;
      }
      if (connected_once) f.reconnects.fetch_add(1);
      connected_once = true;
      s.current.publish(device);
    }
    one_call(s, *device, dice, watch);
    clock->sleep(dice.between(0.0, 0.03));
  }
  let_go();
}

void read(Shared& s, Watch& watch) {
  Figures& f = s.options.figures;
  while (!s.done.is_set()) {
    const auto device = s.current.get();
    if (!device) {
      s.options.clock->sleep(0.02);
      continue;
    }
    std::shared_ptr<daderuvid::Subscription<daderuvid::DeviceStatus>> sub;
    call(watch, f, "subscribe", [&] { sub = device->status_updates().subscribe(8); }, public_error);
    if (!sub) continue;
    const auto scope = sub->scoped();
    bool ended = false;
    while (!ended && !s.done.is_set()) {
      call(watch, f, "next_event", [&] { ended = !sub->next_event(0.2); }, public_error_or_no_event);
    }
    // The readings of a lost device have ended: wait for the driver's next one.
    while (!s.done.is_set() && s.current.get() == device) s.options.clock->sleep(0.02);
  }
}

void tap(Shared& s, Watch& watch) {
  Dice dice(s.options.seed + 1);
  Figures& f = s.options.figures;
  while (!s.done.is_set()) {
    const auto device = s.current.get();
    if (!device) {
      s.options.clock->sleep(0.02);
      continue;
    }
    // The callback reaches its owner by a plain pointer, as a callback that
    // captures `this` does: once the untap has returned the owner goes, and a
    // callback still running then would touch freed memory.
    auto owner = std::make_unique<std::atomic<std::int64_t>>(0);
    std::atomic<std::int64_t>* seen = owner.get();
    call(watch, f, "tap and untap", [&] {
      const daderuvid::EventFeed<daderuvid::DeviceStatus> feed = device->status_updates();
      const daderuvid::TapToken token = feed.tap([seen](const daderuvid::DeviceStatus&) { seen->fetch_add(1); });
      s.options.clock->sleep(dice.between(0.0, 0.1));
      feed.untap(token);
    }, public_error);
    owner.reset();
  }
}

void fault(Shared& s) {
  Dice dice(s.options.seed + 2);
  Figures& f = s.options.figures;
  const ClockRef& clock = s.options.clock;
  double release_at = -1.0;  // when held replies go out; negative: none held
  while (!s.done.is_set()) {
    clock->sleep(dice.between(0.05, 0.4));
    const auto unit = s.radio->current_unit();
    const auto link = s.radio->current_link();
    if (!unit || !link) continue;
    if (release_at >= 0.0 && clock->now() >= release_at) {
      unit->release_held();
      release_at = -1.0;
    }
    static constexpr ReplyFault REPLIES[] = {ReplyFault::DUPLICATE, ReplyFault::CORRUPT_CHECKSUM,
                                             ReplyFault::TRUNCATE, ReplyFault::WRONG_CHANNEL};
    switch (dice.below(8)) {
      case 0:
      case 1:
      case 2:
        unit->fault_next(REPLIES[dice.below(4)]);
        break;
      case 3:
        unit->fault_next(ReplyFault::HOLD);
        release_at = clock->now() + dice.between(0.0, 2.0);
        break;
      case 4:
        unit->set_reply_delay(dice.chance(0.5) ? 0.0 : dice.between(0.01, 0.3));
        break;
      case 5:
        // The link goes: now and then, so that most calls meet a connected unit.
        if (!dice.chance(0.4)) continue;
        if (dice.chance(0.5)) {
          unit->fault_next(ReplyFault::DROP_CONNECTION);
        } else {
          link->drop_connection();
        }
        break;
      case 6:
        if (!s.radio->refuse_next_connect()) continue;
        break;
      default:
        unit->update_model([&](daderuvid::testing::VirtualModel& m) {
          m.moving = dice.chance(0.3);
          m.battery_percent = dice.below(101);
        });
        break;
    }
    f.faults.fetch_add(1);
  }
  if (auto unit = s.radio->current_unit()) unit->release_held();
}

}  // namespace

void run_library(const HalfOptions& options) {
  Shared s{.options = options, .radio = std::make_shared<SoakRadio>()};
  s.deadline = options.clock->now() + options.seconds;
  Watch& driver_watch = options.watchdog.watch(options.figures, "library driver");
  Watch& reader_watch = options.watchdog.watch(options.figures, "library reader");
  Watch& tapper_watch = options.watchdog.watch(options.figures, "library tapper");
  std::thread reader([&] { read(s, reader_watch); });
  std::thread tapper([&] { tap(s, tapper_watch); });
  std::thread faulter([&] { fault(s); });
  drive(s, driver_watch);
  s.done.set();
  reader.join();
  tapper.join();
  faulter.join();
}

}  // namespace pivotta::soak

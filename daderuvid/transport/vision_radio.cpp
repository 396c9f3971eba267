/*
 * Drives one Bluetooth link to a Vision Module for callers on another thread. The constructor
 * starts the loop thread and runs one open task there, which goes from scan to connection to
 * choice of characteristics by way of callbacks. After that, writes, reads and the disconnect are
 * tasks too: the caller blocks while the loop thread talks to the stack. Notifications take
 * another path, from the loop thread into a queue under a mutex, from which exchange takes them.
 * Teardown keeps one order: disconnect, release the stack objects on the loop thread, then stop
 * the thread.
 */
#include "daderuvid/transport/vision_radio.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <utility>

#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/transport/base.h"
#include "daderuvid/transport/bleak_transport.h"
#include "daderuvid/transport/qt_ble_stack.h"

namespace daderuvid {

namespace {

using Characteristic = std::shared_ptr<BleCharacteristic>;

// Changes only a to z, whatever the locale, and leaves other bytes alone. Addresses are compared
// through it.
std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The counterpart for UUIDs: VISION_CHARACTERISTICS is written in lower case, so a stack that
// reports upper case still matches.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// True when at least one wanted property is present; the comparison is exact, letter case
// included. The list is held in a local so that begin and end belong to the same container.
bool has_property(const BleCharacteristic& characteristic, std::initializer_list<const char*> wanted) {
  const auto properties = characteristic.properties();
  return std::any_of(properties.begin(), properties.end(), [&](const std::string& p) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* w) { return p == w; });
  });
}

bool writes(const BleCharacteristic& characteristic) {
  return has_property(characteristic, {"write", "write-without-response"});
}

// Milliseconds for a Qt timer; negative and not-a-number give 0.
int timer_ms(double seconds) {
  // Written as a negated comparison because not-a-number fails `seconds > 0` too.
  if (!(seconds > 0)) return 0;
  // Rounded up so that a short wait does not become none: 0.0004 s gives 1 ms, not 0.
  const double ms = std::ceil(seconds * 1000.0);
  // Compared as a double before the cast, since converting a value beyond int's range is
  // undefined. Waits from about 2147483 s, infinity included, give INT_MAX.
  return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

[[noreturn]] void throw_timeout(const std::string& what, double seconds) {
  throw TimeoutError("could not " + what + " within " + pyfmt::g(seconds) + " s");
}

// An exception_ptr shows its type only when rethrown. `failure` must not be null, so callers test
// for that first.
bool is_stack_error(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const BleStackError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace detail {

// A given address decides alone and the name is then ignored: "aa:bb" matches "AA:BB", but not
// "AA-BB".
bool is_vision_module(const BlePeripheral& peripheral, const BleAdvertisement& advertisement,
                      const std::string& name, const std::optional<std::string>& address) {
  if (address) return ascii_upper(peripheral.address) == ascii_upper(*address);
  return name == peripheral.name || (advertisement.local_name && name == *advertisement.local_name);
}

// An empty address is reported by name here, although is_vision_module still matches by that empty
// address.
std::string not_seen_message(const std::string& name, const std::optional<std::string>& address, double timeout) {
  const std::string& wanted = address && !address->empty() ? *address : name;
  return "no Vision Module (" + wanted + ") was seen in " + pyfmt::g(timeout) +
         " s. Is it switched on, and not connected to the daderuvid app?";
}

// What the radio shares with its loop thread. The stack objects and the opening's
// progress are touched on the loop thread only; the replies are guarded by their
// mutex, since the loop thread adds to them and the caller's thread takes them.
struct VisionRadioCore : std::enable_shared_from_this<VisionRadioCore> {
  // Must be owned by a shared_ptr: the tasks call shared_from_this() to keep the core alive while
  // they run.
  explicit VisionRadioCore(std::shared_ptr<BleStack> stack_) : stack(std::move(stack_)) {}

  LoopThread loop{"daderuvid-vision-ble"};
  const std::shared_ptr<BleStack> stack;
  // Set by the radio's constructor before the first task; later() and the scan timer depend on it.
  QObject* context = nullptr;  // lives on the loop thread

  std::mutex replies_mutex;
  std::condition_variable replies_changed;
  std::deque<BleBytes> replies;

  // Loop thread only.
  std::unique_ptr<BleScanner> scanner;
  std::shared_ptr<BleClient> client;
  Characteristic command;
  Characteristic status;
  bool connected = false;   // the client's connect succeeded and no disconnect was asked
  bool abandoned = false;   // the open's caller stopped waiting
  bool sighted = false;     // the scan accepted a peripheral (or ran out)

  // What the open hands back to the caller's thread: whether replies are notified, and whether
  // writes ask for a response.
  struct Opened {
    bool notify = false;
    bool with_response = false;
  };

  // Runs `fn` in a later turn of the loop, so that no stack object is released
  // or replaced from inside one of its own callbacks.
  void later(std::function<void()> fn) {
    // Queued must be named: callers are already on the loop thread, where the default connection
    // would run `fn` at once.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
  }

  // The lock is dropped before the wake-up, so a woken exchange does not run straight into a held
  // mutex.
  void on_reply(const BleBytes& value) {
    {
      std::lock_guard lock(replies_mutex);
      replies.push_back(value);
    }
    replies_changed.notify_all();
  }

  // A stack error while scanning or connecting stands for the adapter's state;
  // anything else goes on unchanged.
  static std::exception_ptr classified(const std::exception_ptr& failure) {
    if (!is_stack_error(failure)) return failure;
    return std::make_exception_ptr(classify(failure, "the Vision Module"));
  }

  LoopTask<Opened> open_task(std::string name, std::optional<std::string> address, double timeout) {
    // The task holds the core strongly, but callbacks kept by the scanner or client hold it
    // weakly. The core owns those objects, so a strong pointer there would form a cycle and keep
    // it from being freed.
    return [self = shared_from_this(), name = std::move(name), address = std::move(address),
            timeout](Completer<Opened> done) {
      // Steps still under way see `abandoned` and go no further.
      done.on_cancel([self, done] {
        self->abandoned = true;
        done.set_cancelled();
      });
      std::weak_ptr<VisionRadioCore> weak = self;
      try {
        self->scanner = self->stack->make_scanner(
            [weak, name, address, timeout, done](const BlePeripheral& peripheral, const BleAdvertisement& adv) {
              auto core = weak.lock();
              if (!core || core->sighted || core->abandoned) return;
              if (!is_vision_module(peripheral, adv, name, address)) return;
              // Set before the queued step runs, since more sightings can arrive in between.
              // Whichever comes first, a match or the timer, ends the scan, and the other does
              // nothing.
              core->sighted = true;
              core->later([core, peripheral, timeout, done] { core->end_scan(peripheral, timeout, done); });
            });
      } catch (...) {
        done.set_exception(classified(std::current_exception()));
        return;
      }
      self->scanner->start([weak, done](std::exception_ptr failure) {
        if (!failure) return;
        if (auto core = weak.lock()) core->abandoned = true;  // nothing more to wait for
        done.set_exception(classified(failure));
      });
      // Counts from the call to start, not from its completion. After a failed start the timer
      // still fires, but finds `abandoned` set.
      QTimer::singleShot(timer_ms(timeout), self->context, [weak, name, address, timeout, done] {
        auto core = weak.lock();
        if (!core || core->sighted || core->abandoned) return;
        core->sighted = true;
        // Called directly, not through later(), because a timer turn is not inside a scanner
        // callback.
        core->end_scan(std::nullopt, timeout, done,
                       std::make_exception_ptr(TransportError(TransportFailure::CONNECTION_FAILED,
                                                              not_seen_message(name, address, timeout))));
      });
    };
  }

  // Stops the scan, then goes on with the found peripheral or ends with `outcome`.
  void end_scan(std::optional<BlePeripheral> found, double timeout, Completer<Opened> done,
                std::exception_ptr outcome = nullptr) {
    // A queued call can arrive after release_task has dropped the scanner.
    if (abandoned || !scanner) return;
    std::weak_ptr<VisionRadioCore> weak = shared_from_this();
    scanner->stop([weak, found = std::move(found), timeout, done, outcome](std::exception_ptr failure) {
      auto core = weak.lock();
      if (!core || core->abandoned) return;
      core->later([core, found, timeout, done, outcome, failure] {
        core->scanner.reset();
        // The not-seen outcome outranks a failed stop. Callers pass either a peripheral or an
        // outcome, so `*found` below holds a value.
        if (outcome) {
          done.set_exception(outcome);
        } else if (failure) {
          done.set_exception(classified(failure));
        } else {
          core->connect(*found, timeout, done);
        }
      });
    });
  }

  // The stack's own connect time-out is a time-out of the transport, as the desktop
  // radio reports it; the stack's other errors are classified.
  static std::exception_ptr connect_failure(const std::exception_ptr& failure, double timeout) {
    // Sorts the failure in three ways: a stack time-out becomes TransportError TIMEOUT with the
    // original as cause, other stack errors are classified, and the rest passes unchanged.
    try {
      std::rethrow_exception(failure);
    } catch (const BleStackError& e) {
      if (e.kind() != BleStackError::Kind::TIMED_OUT) return classified(failure);
    } catch (...) {
      return failure;
    }
    return std::make_exception_ptr(TransportError(
        TransportFailure::TIMEOUT, "the Vision Module did not connect within " + pyfmt::g(timeout) + " s", failure));
  }

  void connect(const BlePeripheral& peripheral, double timeout, const Completer<Opened>& done) {
    try {
      // The disconnect callback is empty, so a link that drops by itself does not change
      // `connected`.
      client = stack->make_client(peripheral, [] {}, timeout);
    } catch (...) {
      done.set_exception(classified(std::current_exception()));
      return;
    }
    std::weak_ptr<VisionRadioCore> weak = shared_from_this();
    client->connect([weak, peripheral, timeout, done](std::exception_ptr failure) {
      auto core = weak.lock();
      if (!core || core->abandoned) return;
      if (failure) {
        done.set_exception(connect_failure(failure, timeout));
        return;
      }
      // Set before the next step is queued, so that a shutdown arriving in between still
      // disconnects.
      core->connected = true;
      core->later([core, peripheral, done] { core->choose_characteristics(peripheral, done); });
    });
  }

  // Looks through the characteristics of every service, as the two may sit in different ones. If a
  // UUID occurs twice, the last one found is kept.
  void choose_characteristics(const BlePeripheral& peripheral, const Completer<Opened>& done) {
    if (abandoned) return;
    std::array<Characteristic, 2> found;
    for (const auto& service : client->services()) {
      for (const auto& characteristic : service.characteristics) {
        const std::string uuid = ascii_lower(characteristic->uuid());
        for (std::size_t i = 0; i < found.size(); ++i) {
          if (uuid == VISION_CHARACTERISTICS[i]) found[i] = characteristic;
        }
      }
    }
    if (!found[0] || !found[1]) {
      const std::string who = peripheral.name.empty() ? peripheral.address : peripheral.name;
      // Cleared before the request, so that the shutdown after the failed open does not ask for a
      // second disconnect.
      connected = false;
      std::weak_ptr<VisionRadioCore> weak = shared_from_this();
      // The open fails only after the stack has answered. If the disconnect itself fails, that
      // failure is reported in place of CHARACTERISTIC_NOT_FOUND.
      client->disconnect([weak, who, done](std::exception_ptr failure) {
        if (failure) {
          done.set_exception(failure);
          return;
        }
        done.set_exception(std::make_exception_ptr(
            TransportError(TransportFailure::CHARACTERISTIC_NOT_FOUND, who + " is not a Vision Module")));
      });
      return;
    }
    // The first characteristic takes commands if it can be written, even when both can; otherwise
    // the second does. The remaining one is the status.
    const bool first_commands = writes(*found[0]);
    command = first_commands ? found[0] : found[1];
    status = first_commands ? found[1] : found[0];
    Opened opened{false, has_property(*command, {"write"})};
    // Without notify or indicate nothing is subscribed, and exchange reads the status instead.
    if (!has_property(*status, {"notify", "indicate"})) {
      done.set_value(opened);
      return;
    }
    std::weak_ptr<VisionRadioCore> weak = shared_from_this();
    // The open completes only when the subscription is confirmed, so the first command cannot be
    // sent before replies can arrive. A refused subscription fails the open; it does not fall back
    // to reading.
    client->start_notify(
        status,
        [weak](const BleCharacteristic&, const BleBytes& value) {
          if (auto core = weak.lock()) core->on_reply(value);
        },
        [done, opened](std::exception_ptr failure) mutable {
          if (failure) {
            done.set_exception(failure);
            return;
          }
          opened.notify = true;
          done.set_value(opened);
        });
  }

  // Needs a finished open, which sets `client` and `command`. Cancelling only releases the waiting
  // caller; the write already handed to the stack is not withdrawn.
  LoopTask<void> write_task(BleBytes packet, bool with_response) {
    return [self = shared_from_this(), packet = std::move(packet), with_response](Completer<void> done) {
      done.on_cancel([done] { done.set_cancelled(); });
      self->client->write(self->command, packet, with_response, [done](std::exception_ptr failure) {
        if (failure) {
          done.set_exception(failure);
        } else {
          done.set_value();
        }
      });
    };
  }

  LoopTask<BleBytes> read_task() {
    return [self = shared_from_this()](Completer<BleBytes> done) {
      done.on_cancel([done] { done.set_cancelled(); });
      self->client->read(self->status, [done](std::exception_ptr failure, BleBytes value) {
        if (failure) {
          done.set_exception(failure);
        } else {
          done.set_value(std::move(value));
        }
      });
    };
  }

  // Ends the connection when there is one; `done` once the stack has answered.
  LoopTask<void> disconnect_task() {
    return [self = shared_from_this()](Completer<void> done) {
      done.on_cancel([done] { done.set_cancelled(); });
      // Completes at once when there is nothing to disconnect, so shut_down may call it after an
      // open that failed at any stage.
      if (!self->client || !self->connected) {
        done.set_value();
        return;
      }
      self->connected = false;
      self->client->disconnect([done](std::exception_ptr failure) {
        if (failure) {
          done.set_exception(failure);
        } else {
          done.set_value();
        }
      });
    };
  }

  // Lets go of every stack object, in a turn of its own on the loop thread.
  LoopTask<void> release_task() {
    // Runs on the loop thread because stack objects must be destroyed where they were made. The
    // characteristics go before the client they came from.
    return [self = shared_from_this()](Completer<void> done) {
      self->scanner.reset();
      self->command.reset();
      self->status.reset();
      self->client.reset();
      done.set_value();
    };
  }

  // The last steps of a failed open or of a close: a quiet disconnect when asked,
  // the release of the stack objects, the end of the thread.
  void shut_down(bool disconnect_quietly) {
    // Failures are swallowed here: this runs in the destructor, where a throw would end the
    // program, and in handlers whose own exception must survive.
    if (disconnect_quietly) {
      try {
        loop.run<void>(disconnect_task(), VisionModuleRadio::CLOSE_TIMEOUT);
      } catch (...) {
      }
    }
    try {
      loop.run<void>(release_task(), LOOP_START_GRACE);
    } catch (...) {
    }
    // Last, since both tasks above need a running loop.
    loop.stop(LOOP_START_GRACE);
  }
};

}  // namespace detail

VisionModuleRadio::VisionModuleRadio(std::string name, std::optional<std::string> address, double timeout)
    : VisionModuleRadio(std::move(name), std::move(address), timeout, Options{}) {}

VisionModuleRadio::VisionModuleRadio(std::string name, std::optional<std::string> address, double timeout,
                                     Options options)
    : core_(std::make_shared<detail::VisionRadioCore>(options.stack ? options.stack
                                                                    : std::make_shared<QtBleStack>())),
      clock_(options.clock ? options.clock : NowFn(monotonic_now)),
      sleep_(options.sleep) {
  core_->context = core_->loop.context();  // starts the loop thread
  // With a timeout of 5 s this is 20 s: 5 for the scan, 5 for the connection, and 10 for the steps
  // around them.
  const double wait = timeout * 2 + 10;
  // With a clock of the caller's, the whole open is timed by it too.
  std::optional<Timebase> open_clock;
  if (options.clock) open_clock.emplace(Timebase::Options{.now = clock_, .sleep = sleep_});
  // The destructor does not run when a constructor throws, so both handlers must end the
  // connection and the thread themselves.
  try {
    const auto opened = core_->loop.run<detail::VisionRadioCore::Opened>(
        core_->open_task(std::move(name), std::move(address), timeout), wait,
        {.clock = open_clock ? &*open_clock : nullptr});
    notify_ = opened.notify;
    with_response_ = opened.with_response;
  } catch (const TimeoutError&) {
    core_->shut_down(true);
    throw_timeout("open the Vision Module", wait);
  } catch (...) {
    core_->shut_down(true);
    throw;
  }
}

VisionModuleRadio::~VisionModuleRadio() {
  // After close the loop no longer runs, and nothing is left to do.
  if (core_->loop.is_running()) core_->shut_down(true);
}

bool VisionModuleRadio::notification_mode() const { return notify_; }

void VisionModuleRadio::send(const BleBytes& packet) {
  try {
    core_->loop.run<void>(core_->write_task(packet, with_response_), SEND_TIMEOUT);
  } catch (const TimeoutError&) {
    throw_timeout("write to the Vision Module", SEND_TIMEOUT);
  }
}

std::optional<BleBytes> VisionModuleRadio::exchange(const BleBytes& packet, double timeout) {
  {
    std::lock_guard lock(core_->replies_mutex);
    // Cleared before the send, not after: the answer may arrive while the write is still waiting
    // for its confirmation.
    core_->replies.clear();
  }
  send(packet);
  if (!notify_) {
    if (sleep_) {
      sleep_(READ_PAUSE);
    } else {
      // Nobody else can set this temporary signal, so the wait is a plain pause.
      Signal().wait(READ_PAUSE);
    }
    try {
      return core_->loop.run<BleBytes>(core_->read_task(), timeout);
    } catch (const TimeoutError&) {
      throw_timeout("read the Vision Module's status", timeout);
    }
  }
  // Starts after the write has finished, so time spent sending does not shorten the wait for the
  // reply.
  const double deadline = clock_() + timeout;
  for (;;) {
    // Tested before the queue, so a timeout of 0 gives none even if a reply is already there. With
    // a caller's sleep and a timeout of 0.05 s, the queue is looked at near 0, 0.02 and 0.04 s,
    // and the wait ends near 0.06 s.
    if (clock_() >= deadline) return std::nullopt;
    std::unique_lock lock(core_->replies_mutex);
    if (!core_->replies.empty()) {
      BleBytes reply = std::move(core_->replies.front());
      core_->replies.pop_front();
      return reply;
    }
    if (sleep_) {
      // Released for the pause, or the loop thread could not add the awaited reply.
      lock.unlock();
      sleep_(REPLY_POLL);
    } else {
      // Waits in short steps because the deadline follows `clock_`, which may be the caller's. An
      // early or spurious wake-up only repeats the checks.
      core_->replies_changed.wait_for(lock, std::chrono::duration<double>(REPLY_POLL));
    }
  }
}

void VisionModuleRadio::close() {
  // Kept until the thread has stopped, so that a failed disconnect does not skip the teardown.
  std::exception_ptr failure;
  try {
    core_->loop.run<void>(core_->disconnect_task(), CLOSE_TIMEOUT);
  } catch (const TimeoutError&) {
    // Thrown and caught on the spot to obtain the time-out, with its wording, as an exception_ptr.
    try {
      throw_timeout("disconnect the Vision Module", CLOSE_TIMEOUT);
    } catch (...) {
      failure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // False, because the disconnect has already been tried above.
  core_->shut_down(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace daderuvid

#pragma once
// The Vision Module's own Bluetooth LE link, through which the module is put on a
// network and its status is read. It stands apart from the desktop radio: a loop
// thread of its own ("daderuvid-vision-ble"), no pump, no device book, no streams.
// It carries opaque packets; the set-up frames are built and parsed by its user.
//
// The constructor finds the module (by address, or else by advertised name),
// connects, and picks its command and status characteristics by their properties;
// then send, exchange and close serve one caller thread at a time. Every stack call
// and the notification callback run on the loop thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/concurrency.h"
#include "daderuvid/transport/ble_stack.h"

namespace daderuvid {

// The module's two characteristics, in this order; which one takes commands is
// decided by their properties, not by the UUID.
inline constexpr const char* VISION_CHARACTERISTICS[2] = {
    "c2720639-bdfc-4b8e-896d-b5bea0479976",
    "5a861ccb-687b-459a-af01-347792f07a0c",
};

struct VisionModuleRadioOptions {
  // The Bluetooth LE central stack; empty: Qt Bluetooth.
  std::shared_ptr<BleStack> stack = {};
  // Monotonic seconds for the reply deadline; empty: the system's monotonic clock.
  // Given, it also times the whole open, which then pauses through `sleep`
  // (the ordinary sleep when that is empty) between its looks at the open.
  std::function<double()> clock = {};
  // How exchange pauses; empty: a wait that a reply arriving ends early.
  std::function<void(double)> sleep = {};
};

namespace detail {
struct VisionRadioCore;

// Whether a sighting is the wanted module: with an address (the empty text
// included) the peripheral's address equals it ignoring letter case, separators
// exact; otherwise `name` equals the peripheral's name or the advertised local
// name exactly.
bool is_vision_module(const BlePeripheral& peripheral, const BleAdvertisement& advertisement,
                      const std::string& name, const std::optional<std::string>& address);

// "no Vision Module (<address, or the name when the address is none or empty>)
// was seen in <timeout as %g> s. Is it switched on, and not connected to the
// daderuvid app?"
std::string not_seen_message(const std::string& name, const std::optional<std::string>& address, double timeout);
}  // namespace detail

class VisionModuleRadio {
 public:
  using Options = VisionModuleRadioOptions;

  static constexpr double SEND_TIMEOUT = 10.0;
  static constexpr double CLOSE_TIMEOUT = 10.0;
  // Seconds the module gets to prepare its status value before a read.
  static constexpr double READ_PAUSE = 0.2;
  // How often a notification reply is looked for.
  static constexpr double REPLY_POLL = 0.02;

  // Opens the link: scans up to `timeout` seconds, connects within `timeout`, waits
  // for the whole of it up to 2 x timeout + 10 s (on the options' clock if given). Failures: TransportError
  // CONNECTION_FAILED (not seen), CHARACTERISTIC_NOT_FOUND (not a Vision Module;
  // disconnected first), PERMISSION_DENIED / ADAPTER_UNAVAILABLE (the stack's
  // errors while scanning or connecting, classified, the stack's error as cause),
  // TIMEOUT (the stack's connect ran out of time); TimeoutError when the whole open
  // runs out of time; any other failure unchanged. A failed open leaves no thread and no connection behind.
  VisionModuleRadio(std::string name, std::optional<std::string> address, double timeout);
  VisionModuleRadio(std::string name, std::optional<std::string> address, double timeout, Options options);
  // Closes the link if the owner has not, without reporting a failure.
  ~VisionModuleRadio();
  VisionModuleRadio(const VisionModuleRadio&) = delete;
  VisionModuleRadio& operator=(const VisionModuleRadio&) = delete;

  // Whether replies come by notification (else each is read).
  bool notification_mode() const;

  // Writes the packet to the command characteristic, with response exactly when it
  // has the "write" property; TimeoutError after SEND_TIMEOUT. The stack's refusal
  // reaches the caller unchanged.
  void send(const BleBytes& packet);
  // Drops earlier replies, sends, and returns the reply: in notification mode the
  // first notification after the drop, or none when `timeout` seconds after the send
  // pass first (at once for 0 or less); in read mode the status value read after
  // READ_PAUSE, the read bounded by `timeout` (TimeoutError).
  std::optional<BleBytes> exchange(const BleBytes& packet, double timeout);
  // Disconnects (at most CLOSE_TIMEOUT) and stops the loop thread, also when the
  // disconnect fails; that failure then reaches the caller. Afterwards every call,
  // a second close included, fails with StateError "daderuvid-vision-ble: the loop
  // is stopped".
  void close();

 private:
  std::shared_ptr<detail::VisionRadioCore> core_;
  std::function<double()> clock_;
  std::function<void(double)> sleep_;
  bool notify_ = false;
  bool with_response_ = false;
};

}  // namespace daderuvid

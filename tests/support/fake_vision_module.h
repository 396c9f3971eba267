#pragma once
// A Vision Module for tests: the network messages it sends (status, picture),
// the bytes of its Bluetooth status reply, a short H.264 recording, and a
// stand-in module bound on the loopback (ZeroMQ builds only) whose status,
// command and picture channels listen on ports the system picks.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daderuvid/transport/ble_stack.h"

#if DADERUVID_HAVE_ZMQ
#include <zmq.hpp>
#endif

namespace daderuvid::testing {

using Data = std::vector<std::uint8_t>;

// Appends `value` as four bytes, high first.
void put32(Data& out, std::uint64_t value);

// A status message: group id and bit rate, the check over bytes 0..20 (moved
// by `check_offset` to make it wrong).
Data status_message(std::int64_t group, std::int64_t bitrate, std::uint32_t check_offset = 0);

// A picture message of a 64 x 48 picture at 25 per second with the given
// fields; `n` and `m` override the parameter-set and data lengths when set.
Data picture_message(std::uint32_t index, const Data& sps, const Data& data, Data extra = {},
                     std::optional<std::uint64_t> n = std::nullopt, std::optional<std::uint64_t> m = std::nullopt);

// tests/data/solid_64x48.h264: an Annex B stream of eight 64 x 48 pictures,
// parameter sets in front; the first is solid red, the third solid green.
Data solid_h264();

// The fields of the module's Bluetooth status reply.
struct StatusBytes {
  std::int64_t computer = 345, mcu = 12, uptime = 600;
  std::int64_t network = 4, hdmi = 1, battery = 77;
  std::array<std::uint8_t, 4> ip = {192, 168, 4, 7};
  std::array<std::uint8_t, 6> mac = {0, 26, 43, 60, 77, 94};
  std::string ssid = "Studio";
};

// A status reply of the module, laid out as it sends it.
BleBytes status_reply(const StatusBytes& s);

#if DADERUVID_HAVE_ZMQ

// The port of a bound endpoint ("tcp://127.0.0.1:40123").
int port_of(const std::string& endpoint);

// A module on the loopback: a status publisher reporting its group and bit
// rate every few milliseconds, a command subscriber that (when it obeys) takes
// the bit rate it is sent, and a picture publisher the test sends through.
class FakeModule {
 public:
  FakeModule(std::int64_t group, std::int64_t bitrate, bool obey = true);
  ~FakeModule();
  FakeModule(const FakeModule&) = delete;
  FakeModule& operator=(const FakeModule&) = delete;

  // Sends a picture message until `received` says it arrived (a subscription
  // reaches a publisher some time after it connects).
  void publish_until(const Data& message, const std::function<bool()>& received);
  void publish(const Data& message);
  std::vector<Data> commands() const;
  // Stops the status reports; none is sent once this returns, so a reader that
  // subscribes afterwards hears nothing.
  void silence();

  int status_port = 0, command_port = 0, video_port = 0;

 private:
  void run();

  zmq::context_t context_;
  zmq::socket_t status_, commands_, video_;
  std::mutex video_mutex_;
  std::mutex status_mutex_;  // held while a status report goes out
  mutable std::mutex mutex_;
  std::vector<Data> commands_seen_;
  const std::int64_t group_;
  std::int64_t bitrate_;
  const bool obey_;
  bool silent_ = false;  // guarded by status_mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#endif  // DADERUVID_HAVE_ZMQ

}  // namespace daderuvid::testing

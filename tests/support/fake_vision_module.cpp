/*
 * Builds the byte layouts a Vision Module sends and, in ZeroMQ builds, serves them from a
 * background thread. Both network messages end in a sum over the bytes before it, so they are
 * assembled front to back. The thread drains commands, then publishes a status report carrying the
 * latest rate, while pictures go out on the test's calling thread. Separate mutexes cover the
 * picture socket, the status reports, and the rate with the recorded commands.
 */
#include "tests/support/fake_vision_module.h"
#include "tests/support/source_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace daderuvid::testing {

void put32(Data& out, std::uint64_t value) {
  // Bits above the low 32 are dropped: 0x100000040 goes out as 00 00 00 40.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Group 1 with rate 0 sums to 9 * 17 + 1 + 6 * 34 = 358, so the 21 bytes are followed by 00 00 01
// 66.
Data status_message(std::int64_t group, std::int64_t bitrate, std::uint32_t check_offset) {
  Data m(9, 0x11);
  m.push_back(static_cast<std::uint8_t>(group >> 8));
  m.push_back(static_cast<std::uint8_t>(group));
  put32(m, static_cast<std::uint64_t>(bitrate));
  m.insert(m.end(), 6, 0x22);
  std::uint32_t sum = 0;
  for (auto b : m) sum += b;
  // The offset is added after the cut to 16 bits, so it can also reach the upper half of the
  // field.
  put32(m, (sum & 0xFFFF) + check_offset);
  return m;
}

// Overriding `n` or `m` changes only the stated length; the bytes stay as given and the sum still
// matches, so the length is the only thing wrong. `extra` sits between the data and the sum, and
// is counted in it.
Data picture_message(std::uint32_t index, const Data& sps, const Data& data, Data extra, std::optional<std::uint64_t> n,
                     std::optional<std::uint64_t> m) {
  Data out;
  put32(out, index);
  put32(out, 64);
  put32(out, 48);
  put32(out, 25);
  put32(out, n.value_or(sps.size()));
  out.insert(out.end(), sps.begin(), sps.end());
  put32(out, m.value_or(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), extra.begin(), extra.end());
  std::uint32_t sum = 0;
  for (auto b : out) sum += b;
  put32(out, sum);
  return out;
}

Data solid_h264() {
  const auto path = std::filesystem::path(::pivotta::testing::test_data_dir()) / "solid_64x48.h264";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The network name's length is at offset 22, after 12 fixed bytes, 4 of ip and 6 of mac; "Studio"
// makes 29 bytes in all. The length has one byte, so a name must stay within 255.
BleBytes status_reply(const StatusBytes& s) {
  BleBytes out = {0,
                  static_cast<std::uint8_t>(s.computer >> 8), static_cast<std::uint8_t>(s.computer),
                  static_cast<std::uint8_t>(s.mcu >> 8),      static_cast<std::uint8_t>(s.mcu),
                  static_cast<std::uint8_t>(s.uptime >> 8),   static_cast<std::uint8_t>(s.uptime),
                  0, 0,
                  static_cast<std::uint8_t>(s.network), static_cast<std::uint8_t>(s.hdmi),
                  static_cast<std::uint8_t>(s.battery)};
  out.reserve(out.size() + s.ip.size() + s.mac.size() + 1 + s.ssid.size());
  out.insert(out.end(), s.ip.begin(), s.ip.end());
  out.insert(out.end(), s.mac.begin(), s.mac.end());
  out.push_back(static_cast<std::uint8_t>(s.ssid.size()));
  out.insert(out.end(), s.ssid.begin(), s.ssid.end());
  return out;
}

#if DADERUVID_HAVE_ZMQ

// Searches from the end because the scheme has a colon too.
int port_of(const std::string& endpoint) { return std::stoi(endpoint.substr(endpoint.rfind(':') + 1)); }

FakeModule::FakeModule(std::int64_t group, std::int64_t bitrate, bool obey)
    : status_(context_, zmq::socket_type::pub),
      commands_(context_, zmq::socket_type::sub),
      video_(context_, zmq::socket_type::pub),
      group_(group),
      bitrate_(bitrate),
      obey_(obey) {
  for (auto* s : {&status_, &commands_, &video_}) {
    // Without this, closing the context could wait on unsent messages.
    s->set(zmq::sockopt::linger, 0);
    s->bind("tcp://127.0.0.1:*");
  }
  commands_.set(zmq::sockopt::subscribe, "");
  status_port = port_of(status_.get(zmq::sockopt::last_endpoint));
  command_port = port_of(commands_.get(zmq::sockopt::last_endpoint));
  video_port = port_of(video_.get(zmq::sockopt::last_endpoint));
  // Started last, once the sockets are bound and the ports are stored, since run() uses the
  // sockets at once.
  thread_ = std::thread([this] { run(); });
}

FakeModule::~FakeModule() {
  // The join must come before the members go: run() may still be using the sockets until it sees
  // the flag.
  stop_ = true;
  thread_.join();
}

// Up to 200 sends with no sleep between them, so `received` has to do the waiting itself.
void FakeModule::publish_until(const Data& message, const std::function<bool()>& received) {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(video_mutex_);
      video_.send(zmq::buffer(message), zmq::send_flags::none);
    }
    if (received()) return;
  }
  ADD_FAILURE() << "the picture never arrived";
}

void FakeModule::publish(const Data& message) {
  std::lock_guard lock(video_mutex_);
  video_.send(zmq::buffer(message), zmq::send_flags::none);
}

void FakeModule::silence() {
  // Waits out a report in progress, because run() holds this mutex across its sends.
  std::lock_guard lock(status_mutex_);
  silent_ = true;
}

std::vector<Data> FakeModule::commands() const {
  std::lock_guard lock(mutex_);
  return commands_seen_;
}

void FakeModule::run() {
  while (!stop_) {
    zmq::message_t message;
    while (commands_.recv(message, zmq::recv_flags::dontwait)) {
      Data bytes(static_cast<const std::uint8_t*>(message.data()),
                 static_cast<const std::uint8_t*>(message.data()) + message.size());
      std::lock_guard lock(mutex_);
      commands_seen_.push_back(bytes);
      // The first byte is not checked; 00 0F 42 40 after it gives 1000000.
      if (obey_ && bytes.size() == 5) bitrate_ = (bytes[1] << 24) | (bytes[2] << 16) | (bytes[3] << 8) | bytes[4];
    }
    {
      std::lock_guard status_lock(status_mutex_);
      if (!silent_) {
        Data garbage = {1, 2, 3};
        status_.send(zmq::buffer(garbage), zmq::send_flags::none);  // skipped by every reader
        std::int64_t rate;
        {
          std::lock_guard lock(mutex_);
          rate = bitrate_;
        }
        const Data s = status_message(group_, rate);
        status_.send(zmq::buffer(s), zmq::send_flags::none);
      }
    }
    // A real module reports on its own every few milliseconds; readers wait for
    // the reports on real sockets, so this pace is real time too.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

#endif  // DADERUVID_HAVE_ZMQ

}  // namespace daderuvid::testing

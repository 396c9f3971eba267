#pragma once
// What the picture stream's module (libdaderuvid_zmq) gives the device library:
// the two sockets of daderuvid/transport/zmq_stream.h on ZeroMQ, which only the
// module links, so that a program built on the library loads ZeroMQ and the
// libraries it brings at the first socket, not at its start. The library and
// the module are built together; the module states its
// build's version through daderuvid_zmq_sockets_version(), and another build's is refused.
//
// The module's exported function daderuvid_zmq_sockets() gives its table.
// ZeroMQ's failures reach the caller as ZeroMQ's own zmq::error_t, thrown
// through these calls. A socket is used by one thread at a time; no time is read.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace daderuvid::zmq_sockets {

inline constexpr const char* ENTRY = "daderuvid_zmq_sockets";

// A socket with a ZeroMQ context of its own. Closing ends the context.
class Socket {
 public:
  virtual ~Socket() = default;
  virtual bool closed() const = 0;
  // A message can be received now or within `timeout_ms` (negative: no limit).
  virtual bool poll(int timeout_ms) = 0;
  // Blocks until a message arrives: its one part.
  virtual std::vector<std::uint8_t> recv() = 0;
  // Queues one single-part message.
  virtual void send(std::span<const std::uint8_t> data) = 0;
  // Closes the socket with its linger time and ends the context; a second close does nothing.
  virtual void close() = 0;
};

struct Api {
  // A SUB socket with linger 0, connected to `endpoint`, subscribed to everything.
  std::unique_ptr<Socket> (*subscriber)(const std::string& endpoint) = nullptr;
  // A PUB socket with linger `linger_ms`, connected to `endpoint`.
  std::unique_ptr<Socket> (*publisher)(const std::string& endpoint, int linger_ms) = nullptr;
};

}  // namespace daderuvid::zmq_sockets

#pragma once
// The Vision Module's picture-stream sockets: a subscriber that receives every
// message the module publishes on one port (H.264 frames or status messages), and
// a publisher that sends to the module's command port. They carry bytes only; the
// message layouts and port numbers belong to their users.
//
// Each socket has a ZeroMQ context of its own, so closing one never touches
// another. No locks: a socket is used by one thread at a time.
//
// ZeroMQ is optional in the build (PIVOTTA_WITH_ZMQ). Without it the constructors
// throw MissingLibraryError and nothing else changes. With it, ZeroMQ is linked
// only by the library's module (libdaderuvid_zmq, transport/module/), which the
// first socket loads; when the module cannot be loaded the constructors throw
// MissingLibraryError saying why. ZeroMQ's own failures (a
// malformed endpoint, an operation on a closed socket) reach the caller as the
// zmq::error_t that ZeroMQ reports; an unreachable peer is no failure: nothing
// arrives.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace daderuvid {

class ZmqSubscriber {
 public:
  // A SUB socket with linger 0, connected to `endpoint` ("tcp://host:port") and
  // subscribed to everything. Connecting does not wait for the peer.
  explicit ZmqSubscriber(const std::string& endpoint);
  // Closes the socket if the owner has not.
  ~ZmqSubscriber();
  ZmqSubscriber(const ZmqSubscriber&) = delete;
  ZmqSubscriber& operator=(const ZmqSubscriber&) = delete;

  bool closed() const;
  // True when a message can be received now or becomes receivable within
  // `timeout_ms`; 0 does not wait, a negative time-out waits without limit.
  bool poll(int timeout_ms);
  // Blocks until a message arrives and returns its bytes (one message part).
  std::vector<std::uint8_t> recv();
  // Drops unread messages at once and ends the context; a second close does nothing.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class ZmqPublisher {
 public:
  // The linger time of a publisher: how long its close lets queued messages go out.
  static constexpr int LINGER_MS = 200;

  // A PUB socket with linger LINGER_MS, connected (not bound) to `endpoint`: the
  // module's command port listens.
  explicit ZmqPublisher(const std::string& endpoint);
  ~ZmqPublisher();
  ZmqPublisher(const ZmqPublisher&) = delete;
  ZmqPublisher& operator=(const ZmqPublisher&) = delete;

  bool closed() const;
  // Queues one single-part message. A publisher drops what it sends before the
  // peer's subscription has reached it; callers repeat until the peer confirms.
  void send(std::span<const std::uint8_t> data);
  // Closes the socket and ends the context, waiting at most LINGER_MS for queued
  // messages; a second close does nothing.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace daderuvid

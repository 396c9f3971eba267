#pragma once
// A TCP listener on the loopback address for test peers that must answer with
// bytes of their own choosing (replies that break the protocol on purpose): it
// listens on 127.0.0.1 at a port the system picks and hands out one accepted
// connection at a time, which reads and writes raw bytes with bounded waits.
//
// Failures of the system calls are thrown as std::system_error carrying the
// system's error code; a wait that runs out is no failure. Sockets are closed on
// every way out. One thread uses a listener or a connection at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TcpConnection {
 public:
  explicit TcpConnection(std::intptr_t handle) : handle_(handle) {}
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Waits at most `timeout` seconds (at least 1 ms, at most an hour) for data and
  // returns at most `capacity` bytes; empty when the peer closed; none when the
  // wait ran out.
  std::optional<std::string> receive(double timeout, std::size_t capacity);
  // Sends every byte; a peer that is gone ends it with a std::system_error.
  void send_all(std::string_view bytes);
  // Closes the connection; a second call does nothing.
  void close();

 private:
  std::intptr_t handle_;
  bool open_ = true;
};

class TcpLoopbackListener {
 public:
  TcpLoopbackListener();
  ~TcpLoopbackListener();
  TcpLoopbackListener(const TcpLoopbackListener&) = delete;
  TcpLoopbackListener& operator=(const TcpLoopbackListener&) = delete;

  int port() const;
  // Waits at most `timeout` seconds (as receive) for a connection; none when the
  // wait ran out.
  std::optional<TcpConnection> accept(double timeout);
  void close();

 private:
  std::intptr_t handle_;
  bool open_ = false;
};

}  // namespace platform

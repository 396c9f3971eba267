#pragma once
// UDP datagrams for listening to announcements on the local network: an IPv4
// socket bound to a port on every interface, optionally a member of a multicast
// group, that receives one datagram at a time with a bounded wait.
//
// Failures of the system calls (creating, binding, receiving) are thrown as
// std::system_error carrying the system's error code; a receive that times out
// is no failure. The socket is closed on every way out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The longest single wait of UdpReceiver::receive, in seconds. Longer (and
// infinite) time-outs are cut to it, so the wait handed to the system always
// fits its time format; the caller loops for whatever time is left.
inline constexpr double UDP_RECEIVE_SLICE_MAX = 3600.0;

// The wait receive() actually makes for `timeout` seconds: at least 1 ms (a
// zero wait means "forever" to the system), at most UDP_RECEIVE_SLICE_MAX; a
// NaN counts as the shortest wait.
double udp_receive_slice(double timeout);

class UdpReceiver {
 public:
  // Socket, SO_REUSEADDR set to 1, bound to 0.0.0.0:port (0: a port the system picks).
  explicit UdpReceiver(int port);
  ~UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  // Joins the IPv4 multicast group (dotted text) on the default interface.
  // False when the system refuses; the socket stays usable for unicast.
  bool join_multicast(std::string_view group);
  // The port the socket is bound to.
  int port() const;
  // Waits at most udp_receive_slice(timeout) seconds for one datagram and
  // returns at most `capacity` bytes of it; std::nullopt when the wait ran out.
  std::optional<std::vector<std::uint8_t>> receive(double timeout, std::size_t capacity);
  // Closes the socket; a second call does nothing.
  void close();

 private:
  std::intptr_t handle_;
  bool open_ = false;
};

// Sends one datagram to an IPv4 address (dotted text) and port.
void udp_send(std::string_view ipv4, int port, std::span<const std::uint8_t> data);

}  // namespace platform

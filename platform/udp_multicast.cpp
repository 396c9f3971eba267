/*
 * Receives datagrams on a bound IPv4 socket and sends single ones through a short-lived socket.
 * The UdpReceiver constructor either ends with a bound socket and open_ set, or throws with
 * nothing left open; joining, reading and asking for the port then use that handle until close()
 * resets it. receive() bounds its time-out through udp_receive_slice, waits for data and only then
 * reads. Addresses given as text, for joining and for sending, are parsed by ipv4_of, which throws
 * on text it cannot read.
 */
#include "platform/udp_multicast.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/socket_common.h"

namespace platform {

using namespace sockets;

double udp_receive_slice(double timeout) {
  constexpr double SHORTEST = 0.001;
  // The comparison is negated because every comparison with NaN is false; `timeout < SHORTEST`
  // would let a NaN pass on to std::min.
  if (!(timeout >= SHORTEST)) return SHORTEST;  // NaN, zero and negatives too
  return std::min(timeout, UDP_RECEIVE_SLICE_MAX);
}

namespace {

in_addr ipv4_of(std::string_view text, const char* what) {
  in_addr address{};
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  if (inet_pton(AF_INET, copy.c_str(), &address) != 1) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), std::string(what) + ": " + copy);
  }
  return address;
}

}  // namespace

UdpReceiver::UdpReceiver(int port) : handle_(static_cast<std::intptr_t>(INVALID)) {
  ensure_started();
  const Native s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID) fail("socket");
  // Has to be set before bind to count for it.
  const int one = 1;
  if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one) != 0) {
    const int error = last_error();
    close_native(s);
    throw std::system_error(error, std::system_category(), "setsockopt(SO_REUSEADDR)");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept before close_native, which may change the last error.
    const int error = last_error();
    close_native(s);
    throw std::system_error(error, std::system_category(), "bind");
  }
  handle_ = static_cast<std::intptr_t>(s);
  open_ = true;
}

UdpReceiver::~UdpReceiver() { close(); }

bool UdpReceiver::join_multicast(std::string_view group) {
  ip_mreq request{};
  // Unreadable text gives the same false as a refusal by the system, so the caller has a single
  // result to check.
  try {
    request.imr_multiaddr = ipv4_of(group, "multicast group");
  } catch (const std::system_error&) {
    return false;
  }
  request.imr_interface.s_addr = htonl(INADDR_ANY);
  return ::setsockopt(native(handle_), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                      sizeof request) == 0;
}

int UdpReceiver::port() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(native(handle_), reinterpret_cast<sockaddr*>(&address), &size) != 0) fail("getsockname");
  return ntohs(address.sin_port);
}

std::optional<std::vector<std::uint8_t>> UdpReceiver::receive(double timeout, std::size_t capacity) {
  // The slice is at most an hour, so its milliseconds fit an int.
  const int ms = static_cast<int>(std::ceil(udp_receive_slice(timeout) * 1000.0));
  if (!wait_readable(native(handle_), ms)) return std::nullopt;
  // With a capacity of 0 the datagram is still read, into one byte, and the resize below cuts the
  // result to an empty vector.
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(capacity, 1));
  for (;;) {
    const auto n = ::recv(native(handle_), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
    if (n >= 0) {
      // An empty datagram gives n == 0 and so an empty vector, which differs from the nullopt of a
      // wait that ran out.
      buffer.resize(std::min(static_cast<std::size_t>(n), capacity));
      return buffer;
    }
    const int error = last_error();
#if defined(_WIN32)
    // A datagram longer than the buffer: the part that fit is kept.
    if (error == WSAEMSGSIZE) {
      buffer.resize(capacity);
      return buffer;
    }
#endif
    if (!interrupted(error)) throw std::system_error(error, std::system_category(), "recv");
  }
}

void UdpReceiver::close() {
  if (!open_) return;
  open_ = false;
  close_native(native(handle_));
  handle_ = static_cast<std::intptr_t>(INVALID);
}

void udp_send(std::string_view ipv4, int port, std::span<const std::uint8_t> data) {
  ensure_started();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Parsed before the socket exists, so a bad address throws with nothing to close.
  address.sin_addr = ipv4_of(ipv4, "address");
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const Native s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID) fail("socket");
  const auto sent = ::sendto(s, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Read before the socket is closed, and used only if sendto failed.
  const int error = last_error();
  close_native(s);
  if (sent < 0) throw std::system_error(error, std::system_category(), "sendto");
}

}  // namespace platform

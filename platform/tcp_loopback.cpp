/*
 * Runs the accepting side of a TCP exchange: a listener opens a loopback socket, and accept()
 * turns an incoming connection into a TcpConnection that owns its socket. Both types keep the
 * socket as an integer handle beside an open_ flag, and the flag, not the handle, decides whether
 * close() has work to do. Reads and accepts first wait for a bounded time, so a wait that runs out
 * comes back as nullopt while a system error is thrown. Calls that report an interruption are
 * repeated.
 */
#include "platform/tcp_loopback.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "platform/socket_common.h"
#include "platform/udp_multicast.h"

namespace platform {

using namespace sockets;

namespace {

// The wait in milliseconds: the same bounds as a datagram receive.
int wait_ms(double timeout) {
  // Rounded up, so a fraction of a millisecond lengthens the wait: 0.0015 s becomes 2 ms. The
  // slice ends at 3600 s, so the product is at most 3,600,000 and fits an int.
  return static_cast<int>(std::ceil(udp_receive_slice(timeout) * 1000.0));
}

}  // namespace

// ---------------------------------------------------------------- connection

TcpConnection::~TcpConnection() {
  close();
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : handle_(other.handle_), open_(other.open_) {
  // The source gives up ownership here; its destructor then finds open_ false and leaves the
  // socket alone.
  other.open_ = false;
  other.handle_ = static_cast<std::intptr_t>(INVALID);
}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    // Releases the socket held so far, which would leak if handle_ were overwritten first.
    close();
    handle_ = other.handle_;
    open_ = other.open_;
    other.open_ = false;
    other.handle_ = static_cast<std::intptr_t>(INVALID);
  }
  return *this;
}

std::optional<std::string> TcpConnection::receive(double timeout, std::size_t capacity) {
  if (!wait_readable(native(handle_), wait_ms(timeout))) return std::nullopt;
  // At least one byte, because a zero-length recv would return 0, the same result as a closed
  // peer.
  std::vector<char> buffer(std::max<std::size_t>(capacity, 1));
  for (;;) {
    const auto n = ::recv(native(handle_), buffer.data(), static_cast<int>(buffer.size()), 0);
    if (n >= 0) return std::string(buffer.data(), static_cast<std::size_t>(n));
    const int error = last_error();
    if (!interrupted(error)) throw std::system_error(error, std::system_category(), "recv");
  }
}

void TcpConnection::send_all(std::string_view bytes) {
#if defined(MSG_NOSIGNAL)
  constexpr int FLAGS = MSG_NOSIGNAL;  // a closed peer is an error, not a signal
#else
  constexpr int FLAGS = 0;
#endif
  while (!bytes.empty()) {
    const auto n = ::send(native(handle_), bytes.data(), static_cast<int>(bytes.size()), FLAGS);
    if (n < 0) {
      const int error = last_error();
      if (interrupted(error)) continue;
      throw std::system_error(error, std::system_category(), "send");
    }
    // send may take only a part. If it takes 4 of 10 bytes, the next round starts at the fifth
    // with 6 left.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TcpConnection::close() {
  if (!open_) return;
  open_ = false;
  close_native(native(handle_));
  handle_ = static_cast<std::intptr_t>(INVALID);
}

// ---------------------------------------------------------------- listener

TcpLoopbackListener::TcpLoopbackListener() : handle_(static_cast<std::intptr_t>(INVALID)) {
  ensure_started();
  const Native s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0) {
    // Saved first, because closing the socket may overwrite the error code. The socket is closed
    // by hand since the destructor does not run when a constructor throws.
    const int error = last_error();
    close_native(s);
    throw std::system_error(error, std::system_category(), "bind/listen");
  }
  handle_ = static_cast<std::intptr_t>(s);
  open_ = true;
}

TcpLoopbackListener::~TcpLoopbackListener() {
  close();
}

int TcpLoopbackListener::port() const {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(native(handle_), reinterpret_cast<sockaddr*>(&address), &size) != 0) fail("getsockname");
  return ntohs(address.sin_port);
}

std::optional<TcpConnection> TcpLoopbackListener::accept(double timeout) {
  if (!wait_readable(native(handle_), wait_ms(timeout))) return std::nullopt;
  for (;;) {
    const Native s = ::accept(native(handle_), nullptr, nullptr);
    if (s != INVALID) return TcpConnection(static_cast<std::intptr_t>(s));
    const int error = last_error();
    if (!interrupted(error)) throw std::system_error(error, std::system_category(), "accept");
  }
}

void TcpLoopbackListener::close() {
  if (!open_) return;
  open_ = false;
  close_native(native(handle_));
  handle_ = static_cast<std::intptr_t>(INVALID);
}

}  // namespace platform

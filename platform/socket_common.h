#pragma once
// What the socket sources of this folder share: the native socket type and the
// few calls whose spelling differs between Winsock and POSIX. Only for
// platform/*.cpp; nothing outside this folder includes it.

#include <cerrno>
#include <cstdint>
#include <system_error>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace platform::sockets {

#if defined(_WIN32)
using Native = SOCKET;
inline constexpr Native INVALID = INVALID_SOCKET;
inline int last_error() {
  return WSAGetLastError();
}
inline void close_native(Native s) {
  closesocket(s);
}
// Waits at most `ms` milliseconds for `s` to be readable (or to accept).
inline int poll_native(Native s, int ms) {
  WSAPOLLFD fd{};
  fd.fd = s;
  fd.events = POLLRDNORM;
  return WSAPoll(&fd, 1, ms);
}
// Winsock must be started once per process before the first socket.
inline void ensure_started() {
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) throw std::system_error(started, std::system_category(), "WSAStartup");
}
inline bool interrupted(int) {
  return false;
}
#else
using Native = int;
inline constexpr Native INVALID = -1;
inline int last_error() {
  return errno;
}
inline void close_native(Native s) {
  ::close(s);
}
inline int poll_native(Native s, int ms) {
  pollfd fd{};
  fd.fd = s;
  fd.events = POLLIN;
  return ::poll(&fd, 1, ms);
}
inline void ensure_started() {}
inline bool interrupted(int error) {
  return error == EINTR;
}
#endif

[[noreturn]] inline void fail(const char* what) {
  throw std::system_error(last_error(), std::system_category(), what);
}

inline Native native(std::intptr_t handle) {
  return static_cast<Native>(handle);
}

// Waits at most `ms` for `s` to be readable: false when the wait ran out;
// interruptions are waited through; a failure of the wait throws.
inline bool wait_readable(Native s, int ms) {
  for (;;) {
    const int ready = poll_native(s, ms);
    if (ready == 0) return false;
    if (ready > 0) return true;
    if (!interrupted(last_error())) fail("poll");
  }
}

}  // namespace platform::sockets

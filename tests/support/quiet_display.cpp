/*
 * Walks X display numbers upward and returns the first that shows no lock file, no socket file
 * and, on Linux, no listener on the abstract socket of the same name.
 */
#include "tests/support/quiet_display.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#if defined(__linux__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstddef>
#include <cstring>
#endif

namespace testsupport {

namespace {

// A server may keep its abstract socket after its files in /tmp were cleaned away.
bool abstract_socket_answers(const std::string& name) {
#if defined(__linux__)
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte is the leading NUL that marks an abstract name; a name that would not fit
  // counts as not answering.
  if (name.size() + 1 > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return false;
  // The length covers the NUL and the name alone. Abstract names are compared over their whole
  // given length, so passing the full structure size would ask for a different, zero-padded name.
  const bool answered =
      ::connect(handle, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
  ::close(handle);
  return answered;
#else
  (void)name;
  return false;
#endif
}

}  // namespace

int quiet_x_display() {
  namespace fs = std::filesystem;
  for (int n = 1000; n < 2000; ++n) {
    const std::string number = std::to_string(n);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    std::error_code ec;
    // A name that cannot be looked at is counted as taken.
    const bool lock = fs::exists(fs::path("/tmp/.X" + number + "-lock"), ec) || ec;
    const bool file = fs::exists(fs::path(socket), ec) || ec;
    if (!lock && !file && !abstract_socket_answers(socket)) return n;
  }
  throw std::runtime_error("every X display number from 1000 to 1999 has a lock file or a socket");
}

}  // namespace testsupport

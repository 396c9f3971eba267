/*
 * Turns the name of a display into a socket address and tries to connect to it; whether the
 * connection succeeds is the whole answer. An X name is parsed first and then leads either to TCP
 * or to a local socket, while a Wayland name becomes a path and stays local. The local probes and
 * the listening socket build their address with the same helper and so share its length limit. On
 * Windows the probes answer false and the listening socket's constructor throws.
 */
#include "platform/display_probe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#if !defined(_WIN32)
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace platform {

#if !defined(_WIN32)

namespace {

// A socket closed on every way out.
class Socket {
 public:
  // Takes over the handle; a negative one, from a failed socket call, is kept as invalid and not
  // closed.
  explicit Socket(int handle) : handle_(handle) {}
  ~Socket() {
    if (handle_ >= 0) ::close(handle_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return handle_; }
  bool valid() const { return handle_ >= 0; }

 private:
  int handle_;
};

// Fills `address` for `path`; an abstract name (Linux) starts with a zero byte.
// False when the path does not fit.
bool local_address(std::string_view path, bool abstract, sockaddr_un& address, socklen_t& length) {
  // The zeroing also supplies the zero byte that ends a path or starts an abstract name, as only
  // the name itself is copied below.
  address = {};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  // A path needs its terminating zero; an abstract name is counted by its length.
  if (path.empty() || path.size() + offset + (abstract ? 0 : 1) > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // For the 17 characters of "/tmp/.X11-unix/X0" both forms count 18 bytes after the offset of
  // sun_path: a path with its zero at the end, an abstract name with its zero in front. Counting a
  // final zero for an abstract name would make it part of the name.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return true;
}

bool local_socket_answers(std::string_view path, bool abstract) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!local_address(path, abstract, address, length)) return false;
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return false;
  int result = 0;
  do {
    result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// A TCP connection to one address, given up after `ms` milliseconds.
bool tcp_answers(const addrinfo& address, int ms) {
  const Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
  if (!socket.valid()) return false;
  // Non-blocking, so that connect returns at once and the wait is left to poll, which has a time
  // limit.
  const int flags = ::fcntl(socket.get(), F_GETFL, 0);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0) return true;
  // After either error the connection attempt goes on in the background, and poll learns how it
  // ends.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  pollfd fd{};
  fd.fd = socket.get();
  fd.events = POLLOUT;
  int ready = 0;
  do {
    ready = ::poll(&fd, 1, ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  // A refused connection makes the socket writable too; only SO_ERROR tells it from an accepted
  // one.
  int error = 0;
  socklen_t size = sizeof(error);
  return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool tcp_host_answers(const std::string& host, int port, double timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  // 2.0 s becomes 2000 ms, zero or less becomes 1 ms, and an infinite or NaN time-out becomes
  // 60000 ms. The clamp also keeps the cast within int.
  const int ms = std::isfinite(timeout) ? static_cast<int>(std::clamp(timeout * 1000.0, 1.0, 60000.0)) : 60000;
  bool answered = false;
  for (const addrinfo* a = found; a != nullptr && !answered; a = a->ai_next) answered = tcp_answers(*a, ms);
  ::freeaddrinfo(found);
  return answered;
}

// Once parsed, `tcp` is true exactly when `host` is not empty.
struct XDisplay {
  std::string host;  // empty: this computer's local socket
  bool tcp = false;
  int number = 0;
};

// "[protocol/][host]:number[.screen]"; none for another form.
std::optional<XDisplay> parse_x_display(std::string_view text) {
  // "tcp/box:10.1" splits at its last colon into "tcp/box" and "10.1", giving host "box", number
  // 10 and so port 6010. The screen ".1" is checked, then dropped.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  XDisplay display;
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    const std::string_view protocol = host.substr(0, slash);
    host = host.substr(slash + 1);
    if (protocol == "tcp" || protocol == "inet" || protocol == "inet6") {
      display.tcp = true;
    } else if (protocol != "unix" && protocol != "local") {
      return std::nullopt;
    }
  }
  if (!host.empty() && host.back() == ':') return std::nullopt;  // another network's form ("host::0")
  if (host == "unix") host = {};
  if (display.tcp && host.empty()) host = "localhost";
  // Six digits at most keep stoi and the port sum within int; a seventh is left in `screen` and
  // refused there, since it is not a dot.
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 6 && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  if (digits == 0) return std::nullopt;
  const std::string_view screen = rest.substr(digits);
  if (!screen.empty() && (screen.front() != '.' || screen.size() == 1 ||
                          !std::all_of(screen.begin() + 1, screen.end(),
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))) {
    return std::nullopt;
  }
  display.number = std::stoi(std::string(rest.substr(0, digits)));
  display.host = std::string(host);
  display.tcp = display.tcp || !display.host.empty();
  return display;
}

}  // namespace

bool x_display_answers(std::string_view text, double timeout) {
  const std::optional<XDisplay> display = parse_x_display(text);
  if (!display) return false;
  if (display->tcp) return tcp_host_answers(display->host, 6000 + display->number, timeout);
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(display->number);
#if defined(__linux__)
  // An abstract name has no file, so it can answer even where the socket's path is not visible.
  if (local_socket_answers(path, true)) return true;
#endif
  return local_socket_answers(path, false);
}

bool wayland_display_answers(std::string_view name, std::string_view runtime_dir) {
  if (name.empty()) return false;
  if (name.front() == '/') return local_socket_answers(name, false);
  if (runtime_dir.empty()) return false;
  std::string path(runtime_dir);
  // "/run/user/1000" and "wayland-0" give "/run/user/1000/wayland-0", with or without a slash at
  // the folder's end.
  if (path.back() != '/') path += '/';
  path += name;
  return local_socket_answers(path, false);
}

LocalListeningSocket::LocalListeningSocket(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!local_address(path_, false, address, length)) {
    throw std::system_error(std::make_error_code(std::errc::filename_too_long), "socket path " + path_);
  }
  handle_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle_ < 0) throw std::system_error(errno, std::system_category(), "socket");
  if (::bind(handle_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(handle_, 4) != 0) {
    // Saved before close, which may change errno. The handle is closed here because a constructor
    // that throws gets no destructor call.
    const int error = errno;
    ::close(handle_);
    handle_ = -1;
    throw std::system_error(error, std::system_category(), "listen on " + path_);
  }
}

LocalListeningSocket::~LocalListeningSocket() {
  if (handle_ < 0) return;
  ::close(handle_);
  ::unlink(path_.c_str());
}

#else

bool x_display_answers(std::string_view, double) { return false; }
bool wayland_display_answers(std::string_view, std::string_view) { return false; }

LocalListeningSocket::LocalListeningSocket(std::string path) : path_(std::move(path)) {
  throw std::system_error(std::make_error_code(std::errc::not_supported), "local sockets");
}
LocalListeningSocket::~LocalListeningSocket() = default;

#endif

}  // namespace platform

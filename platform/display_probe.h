#pragma once
// Whether a desktop display server answers: asked before a window's application
// object is made, because a GUI toolkit that cannot reach the display it was
// told to use ends the whole process instead of reporting it. A server answers
// when a connection to its socket is accepted; nothing is sent and the
// connection is closed at once. Any thread; the probe of a display on another
// host waits at most `timeout` seconds (real time) for the connection.
//
// Also a listening local socket, the stand-in display server of the tests.
// Systems without such display servers (Windows) answer false everywhere.

#include <string>
#include <string_view>

namespace platform {

// An X display as DISPLAY names it: "[host]:number[.screen]". No host (or
// "unix") is this computer's local socket for that number; another host is
// TCP port 6000 + number there. A text of another form answers false.
bool x_display_answers(std::string_view display, double timeout = 2.0);

// A Wayland display as WAYLAND_DISPLAY names it: an absolute socket path, or a
// socket name in `runtime_dir` (XDG_RUNTIME_DIR). False for an empty name, or a
// relative one without a runtime folder.
bool wayland_display_answers(std::string_view name, std::string_view runtime_dir);

// A Unix-domain stream socket listening at `path` until destroyed, then removed.
// Throws std::system_error when it cannot be made.
class LocalListeningSocket {
 public:
  explicit LocalListeningSocket(std::string path);
  ~LocalListeningSocket();
  LocalListeningSocket(const LocalListeningSocket&) = delete;
  LocalListeningSocket& operator=(const LocalListeningSocket&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int handle_ = -1;
};

}  // namespace platform

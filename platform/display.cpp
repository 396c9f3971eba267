#include "platform/display.h"

#include "platform/display_probe.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

namespace {

// The first platform of a list such as "offscreen:fontengine=freetype;xcb",
// without its arguments and surrounding blanks.
std::string first_platform(std::string_view list) {
  list = list.substr(0, list.find(';'));
  list = list.substr(0, list.find(':'));
  const std::size_t begin = list.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  const std::size_t end = list.find_last_not_of(" \t");
  return std::string(list.substr(begin, end - begin + 1));
}

}  // namespace

bool display_available() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  static constexpr std::array<std::string_view, 4> WITHOUT_DISPLAY = {"offscreen", "minimal", "eglfs", "linuxfb"};
  const std::string platform = first_platform(qpa != nullptr ? qpa : "");
  for (const std::string_view p : WITHOUT_DISPLAY) {
    if (platform == p) return true;
  }
#if defined(__unix__) && !defined(__APPLE__) && !defined(__ANDROID__)
  // Named is not enough: Qt ends the process when the display it opens does not
  // answer, so the server is asked first. A platform named outright is the only
  // one asked; otherwise either display the environment names will do.
  const auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string(text != nullptr ? text : "");
  };
  const bool x_asked = platform.empty() || platform == "xcb";
  const bool wayland_asked = platform.empty() || platform.starts_with("wayland");
  const std::string x = value("DISPLAY");
  const std::string wayland = value("WAYLAND_DISPLAY");
  if (wayland_asked && !wayland.empty() && wayland_display_answers(wayland, value("XDG_RUNTIME_DIR"))) return true;
  return x_asked && !x.empty() && x_display_answers(x);
#else
  return true;
#endif
}

}  // namespace platform

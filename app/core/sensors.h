// The sensor formats the PANORAMA and FOCUS STACK tabs offer: key (kept in the
// settings), label, and size in millimetres. "custom" takes its size from the
// PANORAMA tab's own fields; the FOCUS STACK tab leaves it out.
// Read-only constexpr values, safe on any thread; nothing here reads time.
#pragma once

#include <array>
#include <string_view>

namespace pivotta {

struct Sensor {
  std::string_view key;
  std::string_view label;
  double width = 0.0;  // mm; 0 for "custom", whose size the tab's fields give
  double height = 0.0;
};

inline constexpr std::array<Sensor, 5> SENSORS = {{
    {"ff", "Full frame 36 x 24", 36.0, 24.0},
    {"apsc_n", "APS-C Nikon 23.5 x 15.6", 23.5, 15.6},
    {"apsc_c", "APS-C Canon 22.3 x 14.9", 22.3, 14.9},
    {"m43", "Micro Four Thirds 17.3 x 13", 17.3, 13.0},
    {"custom", "Custom", 0.0, 0.0},
}};

}  // namespace pivotta

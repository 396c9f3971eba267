#pragma once
// What the sample programs do when the user presses Ctrl-C: their loops look at
// the flag and leave by throwing Interrupted, so every scope on the way out
// (a stop, a disconnect) runs before the program ends.

#include <stdexcept>

namespace daderuvid::examples {

// Exit status of a program ended by Ctrl-C (128 + SIGINT, as shells report it).
inline constexpr int INTERRUPTED_STATUS = 130;

class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

// Throws Interrupted once Ctrl-C was pressed.
void check_interrupt();

}  // namespace daderuvid::examples

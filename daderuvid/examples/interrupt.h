#pragma once
// What the sample programs do when the user presses Ctrl-C: their loops look at
// the flag and leave by throwing Interrupted, so every scope on the way out
// (a stop, a disconnect) runs before the program ends. Also the start step the
// programs share, which turns Interrupted and other uncaught errors into an
// exit status.

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace daderuvid::examples {

// Exit status of a program ended by Ctrl-C (128 + SIGINT, as shells report it).
inline constexpr int INTERRUPTED_STATUS = 130;
// Exit status of a command line the program does not take.
inline constexpr int USAGE_STATUS = 2;

class Interrupted : public std::runtime_error {
 public:
  Interrupted() : std::runtime_error("interrupted") {}
};

// Throws Interrupted once Ctrl-C was pressed.
void check_interrupt();

// Runs a program that takes no arguments: any given is refused with
// "usage: <program>" and "<program> takes no arguments" on `err` (2); otherwise
// the result of `body`, where Interrupted gives "interrupted" on `err` (130)
// and any other error "error: <its text>" (1).
int run_without_arguments(std::string_view program, const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err, const std::function<int()>& body);

}  // namespace daderuvid::examples

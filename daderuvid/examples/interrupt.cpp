/*
 * Turns a polled Ctrl-C flag into an exception, and at the program's outer edge turns exceptions
 * into exit statuses.
 */
#include "daderuvid/examples/interrupt.h"

#include <exception>

#include "platform/interrupt.h"

namespace daderuvid::examples {

void check_interrupt() {
  if (platform::interrupt_requested()) throw Interrupted();
}

int run_without_arguments(std::string_view program, const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err, const std::function<int()>& body) {
  if (!args.empty()) {
    err << "usage: " << program << '\n' << program << " takes no arguments\n";
    return USAGE_STATUS;
  }
  // Interrupted is itself a std::exception, so its handler has to come first; otherwise Ctrl-C
  // would give 1 instead of 130.
  try {
    return body();
  } catch (const Interrupted&) {
    out.flush();
    err << "interrupted\n";
    return INTERRUPTED_STATUS;
  } catch (const std::exception& e) {
    out.flush();
    err << "error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace daderuvid::examples

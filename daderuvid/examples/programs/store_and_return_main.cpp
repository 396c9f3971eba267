// store_and_return: stores the current position, drives one axis away and
// returns to it. The equipment moves; Ctrl-C stops it before the program ends.

#include "daderuvid/examples/programs/program.h"
#include "daderuvid/examples/store_and_return.h"

int main(int argc, char** argv) {
  return daderuvid::examples::run_program(argc, argv, [](const auto& args, std::ostream& out, std::ostream& err) {
    return daderuvid::examples::store_and_return::run(args, nullptr, out, err);
  });
}

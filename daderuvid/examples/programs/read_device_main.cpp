// read_device: scans, connects to the strongest unit the library can take and
// prints its identity and readings. The equipment does not move.

#include "daderuvid/examples/programs/program.h"
#include "daderuvid/examples/read_device.h"

int main(int argc, char** argv) {
  return daderuvid::examples::run_program(argc, argv, [](const auto& args, std::ostream& out, std::ostream& err) {
    return daderuvid::examples::read_device::run(args, nullptr, out, err);
  });
}

#pragma once
// What every sample executable does around its program: a QCoreApplication for
// the desktop radio, Ctrl-C routed to the programs' flag, the arguments after
// the program's name as UTF-8 texts, and the process's standard streams.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace daderuvid::examples {

using Program = std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

// Runs `program` as the process's whole life; returns its exit status.
int run_program(int argc, char** argv, const Program& program);

}  // namespace daderuvid::examples

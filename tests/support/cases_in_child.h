#pragma once
// Some of the test program's own cases run again in a child process, which a
// test starts when what it checks needs a process of its own: a program copy
// whose modules fail (without_libraries.h), a library preloaded that fails
// the system's reads and writes (io_faults.h). The child is told which cases
// to run and nothing else; the parent reads from GoogleTest's output that each
// of them passed.
//
//   testsupport::run_cases_in_child(program, {{"PIVOTTA_TEST_MARK", "1"}});
//
// One thread; waits for the child at most two minutes of real time, a guard
// against a hung child.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Runs `program` with GoogleTest's filter of `cases` ("Suite.Case" each; none:
// the running case), with `env` added to this process's environment (a name
// already there takes the new value) less GoogleTest's sharding and output
// variables, so that the child runs exactly the cases named, started in
// `working_folder` (empty: this process's). Expects the child to end with
// status 0 having passed each of the cases, none skipped; what it printed is
// shown when not.
void run_cases_in_child(const std::filesystem::path& program,
                        const std::vector<std::pair<std::string, std::string>>& env,
                        std::vector<std::string> cases = {}, const std::filesystem::path& working_folder = {});

}  // namespace testsupport

#pragma once
// A test of what a feature does when its library or module cannot be loaded:
// the test program runs some of its own cases again in a child process whose
// library search path starts with a folder in which each of the given file
// names is a file that is no library, so that loading one of them through the
// program's library search (platform::load_module) fails the way a damaged or
// foreign install would. Nothing else of the program changes: the libraries it
// links are found where they always are. Linux with glibc (LD_LIBRARY_PATH);
// elsewhere without_libraries_supported() is false.
//
//   TEST(Masks, WithoutTheirModule) {
//     if (testsupport::in_child_without_libraries()) { ...the checks...; return; }
//     const auto run = testsupport::rerun_without_libraries({"libpivotta_masks.so"});
//     EXPECT_TRUE(run.passed()) << run.out;
//   }
//
// One thread; waits for the child at most `seconds` of real time, a guard
// against a hung child.

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

bool without_libraries_supported();

// Whether this process is such a child.
bool in_child_without_libraries();

// The file name of the program's own module of the CMake target `target`
// ("pivotta_masks" -> "libpivotta_masks.so").
std::string module_file(std::string_view target);

struct ChildRun {
  int exit_code = -1;                // -1: it did not start, did not end in time, or crashed
  std::string out;                   // what it printed, both streams
  std::vector<std::string> passed;   // the cases it passed, "Suite.Case"
  std::vector<std::string> skipped;  // the cases it skipped
  // It ended with status 0, having run and passed at least one case and skipped none.
  bool all_passed() const { return exit_code == 0 && !passed.empty() && skipped.empty(); }
};

// Runs the cases `filter` selects (a --gtest_filter; empty: the running case)
// in such a child, with `files` unloadable.
ChildRun rerun_without_libraries(const std::vector<std::string>& files, const std::string& filter = "",
                                 double seconds = 120.0);

}  // namespace testsupport

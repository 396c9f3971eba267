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
//     if (!testsupport::in_child_without_libraries()) {
//       testsupport::expect_pass_without_libraries({testsupport::module_file("pivotta_masks")});
//       return;
//     }
//     ...the checks, in the child...
//   }
//
// One thread; waits for the child at most two minutes of real time, a guard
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

// Runs `cases` ("Suite.Case" each; none: the running case) in such a child with
// `files` unloadable, and expects the child to end with status 0 having passed
// each of them, none skipped; what the child printed is shown when not.
void expect_pass_without_libraries(const std::vector<std::string>& files,
                                   std::vector<std::string> cases = {});

}  // namespace testsupport

#pragma once
// The program's own modules as the build made them: every module library of
// the build (pivotta_add_module), by its CMake target and its file name, in one
// source the build generates (tests/CMakeLists.txt), so a module added to the
// build is known here without an edit. Read-only; any thread.

#include <string>
#include <vector>

namespace pivotta::testing {

struct BuiltModule {
  std::string target;  // "pivotta_masks"
  std::string file;    // "libpivotta_masks.so"
};

std::vector<BuiltModule> built_modules();

}  // namespace pivotta::testing

#pragma once
// The table of the loader's own test module (loader_module.cpp), which the
// loader's tests (tests/daderuvid/core/shared_library_test.cpp) place beside
// copies of the test program, whole, cut short or without its table. Built
// beside the test programs, as libtest_loader_module.so, and once more as
// libtest_loader_module_without_table.so, whose entry gives no table.

namespace testsupport::loader_module {

inline constexpr const char* ENTRY = "test_loader_module";
// Its version, as its version function states it.
inline constexpr const char* VERSION = "0.0.0-loader-test";
// What its one function answers.
inline constexpr int ANSWER = 42;

struct Api {
  int (*answer)();
};

}  // namespace testsupport::loader_module

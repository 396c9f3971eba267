#pragma once
// Where a test program finds the source tree's data and fixture folders and, for
// the programs that start them, the built program and the start-up probe. The
// paths come from one source file the build generates, never from compile lines,
// so every other object compiles the same in any clone and a compiler cache
// shared between clones still hits. Read-only; any thread.

#include <string>

namespace pivotta::testing {

// tests/data and tests/fixtures of the source tree the build was configured from.
std::string test_data_dir();
std::string test_fixtures_dir();
// tests/probe of the source tree.
std::string probe_dir();

// The built program and the probe program; defined only in the test programs
// that depend on them (PIVOTTA_HAS_PROGRAM is then set).
std::string built_program();
std::string probe_program();

}  // namespace pivotta::testing

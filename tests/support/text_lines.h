#pragma once
// Printed text cut into lines, for tests that compare what a program wrote line
// by line. No state; any thread.

#include <string>
#include <vector>

namespace testsupport {

// The lines of `text`, without their "\n" ends (a last line without one counts too).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace testsupport

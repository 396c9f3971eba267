#include "tests/support/io_faults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

#if defined(__GLIBC__)
#include <dlfcn.h>
#endif

#include "platform/process_info.h"
#include "tests/support/cases_in_child.h"
#include "tests/support/preload/io_faults_shim.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;
namespace shim = io_faults_shim;

// Set in the child.
constexpr const char* CHILD_MARK = "PIVOTTA_TEST_IO_FAULTS";
// The library, beside the test programs (tests/CMakeLists.txt).
constexpr const char* LIBRARY_FILE = "libtest_io_faults.so";

// What the variable `name` holds with `value` added before or after it.
std::string with_before(const char* name, const std::string& value) {
  const char* held = std::getenv(name);
  return held == nullptr || *held == '\0' ? value : value + ":" + held;
}
std::string with_after(const char* name, const std::string& value) {
  const char* held = std::getenv(name);
  return held == nullptr || *held == '\0' ? value : std::string(held) + ":" + value;
}

template <class Fn>
Fn shim_function(const char* name) {
#if defined(__GLIBC__)
  if (void* found = ::dlsym(RTLD_DEFAULT, name)) return reinterpret_cast<Fn>(found);
#endif
  throw std::logic_error(std::string("the I/O fault library is not loaded in this process (no ") + name +
                         "): run the case through expect_pass_with_io_faults");
}

}  // namespace

bool io_faults_supported() {
#if defined(__GLIBC__)
  return true;
#else
  return false;
#endif
}

bool in_child_with_io_faults() { return std::getenv(CHILD_MARK) != nullptr; }

void expect_pass_with_io_faults(std::vector<std::string> cases) {
  if (!io_faults_supported()) GTEST_SKIP() << "no preloaded library to fail reads and writes here";
  const auto program = platform::executable_path();
  ASSERT_TRUE(program) << "the test program's own file is not known";
  const fs::path library = program->parent_path() / LIBRARY_FILE;
  ASSERT_TRUE(fs::is_regular_file(library)) << library << " is not built";
  // The sanitizers' runtime refuses to start behind another preloaded library
  // unless told that this one may come first; the parent's own options stay.
  run_cases_in_child(*program,
                     {{CHILD_MARK, "1"},
                      {"LD_PRELOAD", with_before("LD_PRELOAD", library.string())},
                      {"ASAN_OPTIONS", with_after("ASAN_OPTIONS", "verify_asan_link_order=0")}},
                     std::move(cases));
}

IoFaults::IoFaults() {
  // Each of the three, so that a library of another build fails here too.
  shim_function<shim::FailReads>(shim::FAIL_READS);
  shim_function<shim::FailWrites>(shim::FAIL_WRITES);
  shim_function<shim::Clear>(shim::CLEAR)();
}

IoFaults::~IoFaults() { clear(); }

void IoFaults::fail_reads(const std::string& name, int error, unsigned long long from) {
  if (shim_function<shim::FailReads>(shim::FAIL_READS)(name.c_str(), error, from) != 0) {
    throw std::logic_error("the I/O fault library took no rule for reads of " + name);
  }
}

void IoFaults::fail_writes(const std::string& name, int error) {
  if (shim_function<shim::FailWrites>(shim::FAIL_WRITES)(name.c_str(), error) != 0) {
    throw std::logic_error("the I/O fault library took no rule for writes to " + name);
  }
}

void IoFaults::clear() { shim_function<shim::Clear>(shim::CLEAR)(); }

}  // namespace testsupport

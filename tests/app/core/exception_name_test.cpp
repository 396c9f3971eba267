// The class name of a failure for the diagnostic log, and the process id.

#include "platform/exception_name.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/abort.h"
#include "platform/process_id.h"

namespace pivotta {
namespace {

// Wraps exceptions of several kinds in exception pointers and compares the names read back, then
// asks twice for the process id. Odd has no base class, so its name can come only from the thrown
// type.
struct Odd {};

TEST(ExceptionClassName, NamesTheThrownClassReadably) {
  EXPECT_EQ(platform::exception_class_name(std::make_exception_ptr(Abort("stopped"))), "pivotta::Abort");
  EXPECT_EQ(platform::exception_class_name(std::make_exception_ptr(std::out_of_range("x"))),
            "std::out_of_range");
  EXPECT_EQ(platform::exception_class_name(std::make_exception_ptr(Odd{})),
            "pivotta::(anonymous namespace)::Odd");
  // A thrown value need not be a class.
  EXPECT_EQ(platform::exception_class_name(std::make_exception_ptr(7)), "int");
  // A null pointer holds no exception to rethrow, so it has a name of its own.
  EXPECT_EQ(platform::exception_class_name(nullptr), "none");
}

TEST(ProcessId, IsThisProcesssOwnAndStaysTheSame) {
  const std::int64_t pid = platform::process_id();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(platform::process_id(), pid);
}

}  // namespace
}  // namespace pivotta

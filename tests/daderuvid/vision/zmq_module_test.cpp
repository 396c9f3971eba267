// The picture stream's module when it cannot be loaded (missing, of another
// build, damaged): each socket is refused with the missing-library failure,
// naming the module and what the loader found of it, which the library's
// interface turns into its NotSupported with those words (not the packages of a
// build without ZeroMQ), and nothing crashes. The cases run in children of the
// test program in which the module fails each way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "daderuvid/api/errors.h"
#include "daderuvid/api/vision_network.h"
#include "daderuvid/transport/missing_library.h"
#include "daderuvid/transport/zmq_stream.h"
#include "tests/support/without_libraries.h"

namespace daderuvid {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

#if DADERUVID_HAVE_ZMQ

const std::string MODULE = testsupport::module_file("daderuvid_zmq");

// Runs the calling case again in a child without the module; true when this is
// that child, which then runs the checks.
bool in_child() {
  if (testsupport::in_child_without_libraries()) return true;
  testsupport::expect_pass_without_libraries({MODULE});
  return false;
}

// The missing-library failure of a module that is no library, and the loader's
// reason after it (which names the file it tried).
void expect_missing_module(const MissingLibraryError& e) {
  EXPECT_EQ(e.library(), "ZeroMQ");
  EXPECT_THAT(e.what(), StartsWith("the picture stream needs ZeroMQ, " + testsupport::expected_module_text(MODULE)));
  EXPECT_FALSE(e.left_out());
}

TEST(ZmqModule, OneThatCannotBeLoadedRefusesEachSocketEveryTime) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  if (!in_child()) return;
  // The first socket tries the module; the later ones get the same refusal.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      ZmqSubscriber subscriber("tcp://127.0.0.1:5555");
      ADD_FAILURE() << "a subscriber was made without its module";
    } catch (const MissingLibraryError& e) {
      expect_missing_module(e);
    }
    try {
      ZmqPublisher publisher("tcp://127.0.0.1:5555");
      ADD_FAILURE() << "a publisher was made without its module";
    } catch (const MissingLibraryError& e) {
      expect_missing_module(e);
    }
  }
}

TEST(ZmqModule, OneThatCannotBeLoadedMakesThePictureStreamNotSupported) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  if (!in_child()) return;
  const auto expect_not_supported = [](const NotSupported& e, const std::string& what) {
    EXPECT_EQ(e.reason, "unsupported");
    // The module's own failure, not the packages of a build without ZeroMQ.
    EXPECT_THAT(e.message, StartsWith(what + " cannot work here: the picture stream needs ZeroMQ, " +
                                      testsupport::expected_module_text(MODULE)));
    try {
      std::rethrow_exception(e.cause);
    } catch (const MissingLibraryError& cause) {
      expect_missing_module(cause);
    } catch (...) {
      ADD_FAILURE() << "another cause";
    }
  };
  try {
    VisionStream stream("127.0.0.1");
    ADD_FAILURE() << "a stream was opened without the module";
  } catch (const NotSupported& e) {
    expect_not_supported(e, "VisionStream");
  }
  try {
    (void)module_group("127.0.0.1", {.timeout = 0.1});
    ADD_FAILURE() << "a module's group was asked without the module";
  } catch (const NotSupported& e) {
    expect_not_supported(e, "finding a head's Vision Module");
  }
}

// Where the loader finds more than one file of the module's name: a file of
// another build in the program's folder is refused and closed, and the loader
// goes on, so the build's own copy further on is the one used; when no copy
// fits, every path refused is named with its reason, in the order tried.
TEST(ZmqModule, AModuleOfAnotherBuildFirstDoesNotMaskTheBuildsOwnFurtherOn) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  if (!testsupport::in_child_without_libraries()) {
    testsupport::expect_pass_with_a_second_copy(MODULE, std::nullopt);
    return;
  }
  EXPECT_NO_THROW(ZmqPublisher("tcp://127.0.0.1:5555"));
}

TEST(ZmqModule, WhenNoCopyFitsEveryPathRefusedIsNamed) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  if (!testsupport::in_child_without_libraries()) {
    testsupport::expect_pass_with_a_second_copy(MODULE, testsupport::ModuleFault::DAMAGED);
    return;
  }
  try {
    ZmqPublisher publisher("tcp://127.0.0.1:5555");
    ADD_FAILURE() << "a publisher was made from a refused module";
  } catch (const MissingLibraryError& e) {
    const std::string first = testsupport::child_module_folder() + "/" + MODULE;
    const std::string second = testsupport::child_second_folder() + "/" + MODULE;
    EXPECT_THAT(e.what(), HasSubstr("which could not be loaded: " + first + " is of another build (its version is "
                                    "0.0.0-another-build, this build's is "));
    EXPECT_THAT(e.what(), HasSubstr("); " + second + ": "));
  }
}

#endif

}  // namespace
}  // namespace daderuvid

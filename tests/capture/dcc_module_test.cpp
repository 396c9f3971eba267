// The camera server client's module when it cannot be loaded (its file is there
// but is no library, as a damaged install leaves it): every request fails as an
// unreachable camera server does, with a text that names the HTTP library and
// its module, also through the camera server's engine, and nothing crashes. The
// case runs in a child of the test program in which the module's file is
// unloadable; the stand-in server answers there all the same.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "capture/capture_engines.h"
#include "capture/dcc_client.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/stand_in_dcc_server.h"
#include "tests/support/without_libraries.h"

namespace {

using namespace capture;
using namespace capture_test;
using pivotta::testing::StandInDccServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(DccHttpModule, OneThatCannotBeLoadedMakesTheCameraServerUnreachableAndSaysWhy) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc's LD_LIBRARY_PATH";
  const std::string module = testsupport::module_file("pivotta_dcc_http");
  if (!testsupport::in_child_without_libraries()) {
    testsupport::expect_pass_without_libraries({module});
    return;
  }
  StandInDccServer server;
  const DccClient dcc({.host = StandInDccServer::HOST, .port = server.port()});
  const auto expect_why = [&](const DccUnavailable& e) {
    EXPECT_THAT(e.what(), StartsWith("Cannot reach digiCamControl at " + dcc.base() +
                                     ": the HTTP client (cpp-httplib, in the module " + module +
                                     ") could not be loaded ("));
    EXPECT_THAT(e.what(), HasSubstr("/" + module));
  };
  EXPECT_FALSE(dcc.is_available());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)dcc.list_cameras();
      ADD_FAILURE() << "a request went out without the HTTP library";
    } catch (const DccUnavailable& e) {
      expect_why(e);
    }
  }
  TempFolder tmp;
  DccEngine engine({.host = StandInDccServer::HOST, .port = server.port()});
  try {
    engine.prepare(tmp / "session");
    ADD_FAILURE() << "the engine was prepared without the HTTP library";
  } catch (const DccUnavailable& e) {
    expect_why(e);
  }
  EXPECT_FALSE(engine.status().ok);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace

// The camera server client's module when it cannot be loaded (missing, of
// another build, damaged): every request fails as DccUnavailable with a text that
// names the HTTP library, its module and what the loader found of it, also
// through the camera server's engine, whose status says so rather than that the
// server is not running; nothing crashes. The case runs in children of the test
// program in which the module fails each way; the stand-in server answers there
// all the same.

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

TEST(DccHttpModule, OneThatCannotBeLoadedRefusesEveryRequestAndSaysWhy) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  const std::string module = testsupport::module_file("pivotta_dcc_http");
  if (!testsupport::in_child_without_libraries()) {
    testsupport::expect_pass_without_libraries({module});
    return;
  }
  StandInDccServer server;
  const DccClient dcc({.host = StandInDccServer::HOST, .port = server.port()});
  const auto expect_why = [&](const DccUnavailable& e) {
    EXPECT_THAT(e.what(), StartsWith("The digiCamControl client needs cpp-httplib, " +
                                     testsupport::expected_module_text(module)));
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
  // CHECK names the module, not a server that is not running.
  const EngineStatus status = engine.status();
  EXPECT_FALSE(status.ok);
  EXPECT_THAT(status.message, StartsWith("The digiCamControl client needs cpp-httplib, " +
                                         testsupport::expected_module_text(module)));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace

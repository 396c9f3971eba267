// The library from a plain program's point of view: a QCoreApplication, the
// real desktop radio, and a clean public error where there is no adapter.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "daderuvid/daderuvid.h"

namespace daderuvid {
namespace {

TEST(DesktopRadio, ANoAdapterMachineGetsACleanPublicError) {
  int argc = 1;
  char name[] = "desktop_radio_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  std::shared_ptr<Transport> radio = open_radio();
  ASSERT_NE(radio, nullptr);
  try {
    const auto seen = discover({.seconds = 0.5, .transport = radio});
    // A machine with a working adapter lists what it hears, maybe nothing.
    SUCCEED() << seen.size() << " units in range";
  } catch (const ConnectionError& e) {
    EXPECT_TRUE(e.reason == "no_radio" || e.reason == "no_permission") << e.what();
    RecordProperty("refusal", e.what());
    EXPECT_FALSE(e.message.empty());
  }
  EXPECT_FALSE(radio->is_scanning());
  radio->dispose();

  // connect() on its own radio: the same clean refusal, and nothing left open.
  try {
    connect({.timeout = 0.5});
    ADD_FAILURE() << "no unit can be connected on this machine";
  } catch (const ConnectionError& e) {
    EXPECT_TRUE(e.reason == "no_radio" || e.reason == "no_permission" || e.reason == "not_found") << e.what();
  }
}

}  // namespace
}  // namespace daderuvid

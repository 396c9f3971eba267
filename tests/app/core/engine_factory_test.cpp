// The camera engines by kind, on the Services' clock.
#include "app/core/engine_factory.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"
#include "capture/errors.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

TEST(EngineFactory, MakesEachKindItKnowsAndRefusesOthersByName) {
  testing::TempDir tmp;
  const auto clock = std::make_shared<testing::VirtualClock>(100.0);
  CameraEngines engines(clock);
  EXPECT_EQ(engines.make({.kind = "dcc"})->kind(), "dcc");
  const auto watch = engines.make({.kind = "watch", .watch_folder = tmp.path(), .recursive = true});
  ASSERT_EQ(watch->kind(), "watch");
  EXPECT_EQ(dynamic_cast<capture::WatchEngine&>(*watch).folder(), tmp.path());
  // Its waits go through the virtual clock: a second of waiting costs no real time.
  EXPECT_THROW(watch->collect({.count = 1, .timeout = 1.0}), capture::CaptureTimeout);
  EXPECT_GE(clock->now(), 101.0);
  try {
    engines.make({.kind = "film"});
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "no camera engine of the kind 'film'");
  }
  EXPECT_THROW(CameraEngines(nullptr), ValueError);
}

}  // namespace
}  // namespace pivotta

// The order a turntable capture makes its photos last through a power cut in,
// through the writers' seams: every photo, whoever wrote it (a camera's server
// into the session, another program into a watch folder, the backlit pass's
// move into its sub-folder), is synced with its folder before the row that
// names it, and so is each raw twin written beside it or moved with it. The
// cameras here write as those programs do, never syncing. Before, only the
// photo the camera reported was synced: a raw twin could be empty after a
// power cut under a row that stood.

#include "tests/app/runs/capture_fixture.h"

#include "tests/support/app/disk_order.h"

namespace pivotta {
namespace {

using namespace pivotta::testing;

TEST(CapturePhotoSync, EveryPhotoIsSyncedBeforeTheRowThatNamesIt) {
  struct Case {
    const char* name;
    std::string engine;
    bool mask;
    std::string twin;
    std::size_t photos;
  };
  for (const Case& c : {Case{"the camera's server", "dcc", false, "", 4}, Case{"a watch folder", "watch", false, "", 4},
                        Case{"the backlit pass's move", "dcc", true, "", 8},
                        Case{"the server's raw twins", "dcc", false, ".NEF", 4},
                        Case{"a watch folder's raw twins", "watch", false, ".CR2", 4},
                        Case{"raw twins moved into backlit", "dcc", true, ".NEF", 8},
                        Case{"a watch folder's raw twins moved into backlit", "watch", true, ".nef", 8}}) {
    CaptureRunTest t;
    const fs::path watch = t.tmp / "watch";
    fs::create_directories(watch);
    t.plan["engine"] = c.engine;
    t.plan["mask_pass"] = c.mask;
    t.engine = std::make_shared<UnsyncedCamera>(tiny_jpeg(), c.engine, watch, c.twin);
    // The backlight is set up: CONTINUE at the pause before the backlit pass.
    t.bridge->on_record([&t](const BridgeCall& call) {
      if (call.signal == "run_pause") t.run->resume();
    });
    DiskOrder order;
    EXPECT_EQ(t.capture(), "") << c.name;
    EXPECT_EQ(order.named().size(), c.photos) << c.name;
    EXPECT_EQ(order.unsynced(), std::vector<std::string>{}) << c.name;
    if (c.mask && !c.twin.empty()) {
      // every backlit photo took its twin along
      std::size_t twins = 0;
      for (const auto& e : fs::directory_iterator(t.folder() / "backlit")) twins += e.path().extension() == c.twin;
      EXPECT_EQ(twins, c.photos / 2) << c.name;
    }
  }
}

}  // namespace
}  // namespace pivotta

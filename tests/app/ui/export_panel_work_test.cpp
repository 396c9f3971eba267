// The PHOTOGRAMMETRY tab's off-window work: the mask preview made through the
// screen's decoder path looks as the whole photo decoded and shrunk did, keeps
// a small photo's size, and refuses what does not decode; a session folder is
// read on a worker, the newest asked for taken alone.
#include "app/ui/export/export_panel_work.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/bridge.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/exports/masks.h"
#include "app/exports/session_reader.h"
#include "app/ui/export/export_panel.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/large_photos.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_url_opener.h"
#include "tests/support/app/scripted_prompter.h"
#include "tests/support/app/test_asking.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

// A mask of `w` x `h` keeping the left half.
Mask left_half(std::int64_t w, std::int64_t h) {
  Mask m{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 0)};
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w / 2; ++x) m.pixels[static_cast<std::size_t>(y * w + x)] = 255;
  }
  return m;
}

TEST(MaskPreviewPicture, LooksAsTheWholePhotoShrunkAndTinted) {
  const struct {
    int w, h;
    QSize want;
  } photos[] = {{4000, 3000, {900, 675}}, {2000, 3000, {600, 900}}, {640, 480, {640, 480}}, {300, 200, {300, 200}}};
  for (const auto& p : photos) {
    SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h));
    const auto bytes = std::make_shared<const std::string>(camera_jpeg(scene(p.w, p.h), 1));
    const Mask mask = left_half(p.w, p.h);
    const QImage shown = tinted_preview(bytes, mask);
    ASSERT_EQ(shown.size(), p.want);
    // Kept on the left, tinted on the right: the sky's blue turns red there.
    const QColor kept = shown.pixelColor(shown.width() / 8, shown.height() * 45 / 100);
    const QColor tinted = shown.pixelColor(shown.width() * 7 / 8, shown.height() * 45 / 100);
    EXPECT_GT(kept.blue(), kept.red());
    EXPECT_GT(tinted.red(), tinted.blue());
    if (masks_available()) {
      EXPECT_LE(mean_difference(shown, mask_preview(*bytes, mask)), 2.0);
    }
  }
  // A mask of another size is sampled to the picture's.
  const auto bytes = std::make_shared<const std::string>(camera_jpeg(scene(1600, 1200), 1));
  const QImage small_mask = tinted_preview(bytes, left_half(160, 120));
  const QImage full_mask = tinted_preview(bytes, left_half(1600, 1200));
  EXPECT_LE(mean_difference(small_mask, full_mask), 2.0);
}

TEST(MaskPreviewPicture, WhatCannotBeShown) {
  const auto bytes = std::make_shared<const std::string>(camera_jpeg(scene(64, 48), 1));
  EXPECT_THROW(tinted_preview(bytes, Mask{64, 48, {}}), ValueError);
  EXPECT_THROW(tinted_preview(bytes, Mask{0, 0, {}}), ValueError);
  try {
    tinted_preview(std::make_shared<const std::string>("not a picture"), left_half(64, 48));
    ADD_FAILURE() << "no failure";
  } catch (const PhotoUnreadable& e) {
    EXPECT_EQ(std::string(e.what()), "The photo for the mask preview could not be read: it does not decode as a picture.");
  }
}

TEST(ExportPanelLoad, TheFolderIsReadOnAWorkerAndTheNewestAskedForIsTaken) {
  TempDir tmp;
  const fs::path a = tmp / "vase";
  const fs::path b = tmp / "bowl";
  write_session(a, turntable({.stops = 3}));
  write_session(b, turntable({.stops = 3, .mask_pass = true}));
  Prefs prefs;
  ScriptedPrompter prompter;
  TestAsking asking{prompter};
  RecordingUrlOpener opener;
  WorkerSet workers;
  std::vector<std::string> logs;
  ExportPanel panel(ExportPanel::Deps{
      .bridge = std::make_shared<QtBridge>(),
      .prefs = prefs,
      .log = [&](const std::string& t, const std::string&) { logs.push_back(t); },
      .save_settings = nullptr,
      .asking = asking.guard,
      .opener = opener,
      .workers = workers,
  });
  take_load(panel);
  panel.set_session(path_to_utf8(a));
  // Asked, not yet taken: the GUI thread did not read the folder.
  EXPECT_FALSE(panel.session_loaded());
  panel.set_session(path_to_utf8(tmp / "missing"));
  panel.set_session(path_to_utf8(b));
  take_load(panel);
  // Let every read still on its way arrive: only the last one counts.
  workers.join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  ASSERT_TRUE(panel.session_loaded());
  EXPECT_EQ(prefs.text("last_session"), path_to_utf8(b));
  EXPECT_TRUE(logs.empty());  // the missing folder's failure was never taken
}

}  // namespace
}  // namespace pivotta::testing

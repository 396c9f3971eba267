#pragma once
// The PHOTOGRAMMETRY tab reads its session folder and makes its mask previews
// on workers: a test waits until the newest is on its way, then lets the GUI
// thread take it, as its event loop would.

#include <memory>

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "app/ui/export/export_panel.h"

namespace pivotta {
namespace testing {

inline void take_posted(const std::shared_ptr<const daderuvid::Signal>& posted) {
  // A guard against a hung worker, not a measured wait.
  if (posted) {
    EXPECT_TRUE(posted->wait(60.0));
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// The newest session read taken (and what waited on it: an export's start).
inline void take_load(const ExportPanel& panel) { take_posted(panel.load_posted()); }
// The newest mask preview taken.
inline void take_preview(const ExportPanel& panel) { take_posted(panel.preview_posted()); }

}  // namespace testing
}  // namespace pivotta

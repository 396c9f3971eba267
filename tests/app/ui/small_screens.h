#pragma once
// A window test on the small screens the window supports (a laptop's 1100x720
// and 1366x768): the offscreen platform takes its screen's size when the
// application starts, so the case runs again in a child of the test program
// whose platform is given that screen, once for each size.
//
//   TEST_F(X, FitsTheSmallScreens) {
//     if (!in_child_on_a_screen()) {
//       expect_pass_on_screens(SMALL_SCREENS);
//       return;
//     }
//     ...the checks, on QGuiApplication::primaryScreen() of that size...
//   }
//
// One thread; each child is waited for at most two minutes of real time.

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>

#include <gtest/gtest.h>

#include "tests/support/app/temp_dir.h"
#include "tests/support/cases_in_child.h"

namespace pivotta::testing {

inline const std::vector<QSize> SMALL_SCREENS = {QSize(1100, 720), QSize(1366, 768)};

// The variable that tells a child the size its screen was given.
inline constexpr const char* SCREEN_MARK = "PIVOTTA_TEST_SCREEN";

inline std::string screen_text(const QSize& size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Whether this process is such a child; there, a screen of another size than
// it was given fails the case.
inline bool in_child_on_a_screen() {
  const QString given = qEnvironmentVariable(SCREEN_MARK);
  if (given.isEmpty()) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_NE(screen, nullptr);
  if (screen != nullptr) {
    EXPECT_EQ(given.toStdString(), screen_text(screen->geometry().size()));
  }
  return true;
}

// Runs the running case in a child on a screen of each of `sizes`, and
// expects each to pass.
inline void expect_pass_on_screens(const std::vector<QSize>& sizes) {
  for (const QSize& size : sizes) {
    SCOPED_TRACE("on a screen of " + screen_text(size));
    const TempDir dir;
    const std::filesystem::path config = dir.write(
        "screen.json", "{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": " +
                           std::to_string(size.width()) + ", \"height\": " + std::to_string(size.height()) +
                           ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
    testsupport::run_cases_in_child(QCoreApplication::applicationFilePath().toStdString(),
                                    {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config.string()},
                                     {SCREEN_MARK, screen_text(size)}});
  }
}

}  // namespace pivotta::testing

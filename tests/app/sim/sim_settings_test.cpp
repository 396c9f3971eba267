// The simulated settings and the camera on the slider's shutter cable: what
// is kept, which units fire the camera, and the photos it saves on its card.

#include "app/sim/sim_camera.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/core/errors.h"
#include "app/core/paths.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

double file_time_s(const fs::path& path) {
  const auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
  return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

TEST(SimSettings, TheBeepAndTheSignalLengthAreKeptAsGiven) {
  SimStepped sim;
  const auto dev = sim.connect(PAN_MAC);
  EXPECT_FALSE(dev->muted());
  EXPECT_EQ(dev->shutter_s(), 0.25);
  dev->buzzer(true);
  dev->buzzer(false);
  EXPECT_FALSE(dev->muted());
  for (const double s : {0.0, -1.0, 3600.0}) {
    dev->shutter_duration(s);
    EXPECT_EQ(dev->shutter_s(), s);
  }
  EXPECT_THROW(dev->shutter_duration(std::nan("")), ValueError);
  EXPECT_EQ(dev->shutter_s(), 3600.0);
}

TEST(SimCamera, WithoutACardASignalTakesNoPhoto) {
  SimStepped sim;
  const auto dev = sim.connect(SLIDER_MAC);
  const double t0 = sim.now();
  dev->fire_shutter();
  EXPECT_EQ(sim.now(), t0);  // at once
  EXPECT_EQ(sim.backend().camera().fired(), 1);
}

TEST(SimCamera, OnlyTheUnitWhoseCableTheCameraHangsOnFiresIt) {
  TempDir card;
  SimStepped sim(SimOptions{.card = card.path()});
  const auto pan = sim.connect(PAN_MAC);
  const auto tilt = sim.connect(TILT_MAC);
  const auto slider = sim.connect(SLIDER_MAC);
  // A shot of the shutter-cable engine with the three connected apart: every
  // signal is sent, one photo is taken.
  for (const auto& dev : {pan, tilt, slider}) dev->fire_shutter();
  EXPECT_EQ(sim.backend().camera().fired(), 1);
  sim.rig()->fire_shutter();  // the slider is one of the rig's members
  sim.connect(PAN_MAC, {TILT_MAC})->fire_shutter();
  EXPECT_EQ(sim.backend().camera().fired(), 2);
  EXPECT_TRUE(fs::exists(card / "DSC_0001.JPG"));
  EXPECT_TRUE(fs::exists(card / "DSC_0002.JPG"));
  EXPECT_FALSE(fs::exists(card / "DSC_0003.JPG"));
}

TEST(SimCamera, MissedShotsCountButSaveNothing) {
  TempDir base;
  const fs::path card = base / "DCIM" / "100SIM";  // made at the first photo
  SimStepped sim(SimOptions{.card = card});
  SimCamera& camera = sim.backend().camera();
  camera.set_miss({4});
  camera.set_clock_offset(37.0);
  std::vector<std::optional<fs::path>> saved;
  for (int i = 0; i < 5; ++i) {
    sim.run(1.0);
    saved.push_back(camera.fire());
  }
  EXPECT_EQ(saved[2], card / "DSC_0003.JPG");
  EXPECT_EQ(saved[3], std::nullopt);
  EXPECT_EQ(saved[4], card / "DSC_0005.JPG");
  EXPECT_FALSE(fs::exists(card / "DSC_0004.JPG"));
  // The file time is the camera's clock: the computer's wall time plus its offset.
  EXPECT_NEAR(file_time_s(*saved[4]), sim.clock()->wall() + 37.0, 0.01);
  EXPECT_NEAR(file_time_s(*saved[2]), sim.clock()->wall() - 2.0 + 37.0, 0.01);
  const QImage photo(path_to_qstring(*saved[4]));
  EXPECT_EQ(photo.width(), 90);
  EXPECT_EQ(photo.height(), 60);
  EXPECT_FALSE(photo.isGrayscale());
  EXPECT_FALSE(fs::exists(fs::path(card / "DSC_0005.JPG").string() + ".tmp"));
}

TEST(SimCamera, ACardThatCannotBeWrittenFailsTheCameraNotTheSignal) {
  TempDir base;
  const fs::path blocked = base.write("card", "a file where the folder should be");
  SimStepped sim(SimOptions{.card = blocked});
  EXPECT_THROW(sim.backend().camera().fire(), OsError);
  const auto dev = sim.connect(SLIDER_MAC);
  EXPECT_NO_THROW(dev->fire_shutter());
  EXPECT_EQ(sim.backend().camera().fired(), 2);
}

}  // namespace
}  // namespace pivotta::testing

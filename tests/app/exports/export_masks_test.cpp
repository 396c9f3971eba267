// The masks step: its report and progress in stem order, masks made from the
// backlit twins or the photos, skipped sources, the same files from one worker
// or many, the first failure in stem order ending it, a cancel mid-step, and
// the masks the other steps fetch at their images' size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "tests/support/without_libraries.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;
namespace fs = std::filesystem;

class MasksStep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!masks_available()) GTEST_SKIP() << "this build makes no masks (see MasksStepWithoutOpenCV)";
  }
  TempDir tmp_;
};

// Every mask file's bytes by name.
std::map<std::string, std::string> mask_files(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder / "masks")) out[e.path().filename().string()] = read_file_bytes(e.path());
  return out;
}

TEST_F(MasksStep, FromTwinsOrPhotosInStemOrder) {
  // Two shots per stop share their stop's backlit twin.
  const fs::path folder = tmp_ / "twins";
  testing::write_session(folder, testing::turntable({.rings = 2, .stops = 3, .shots = 2, .mask_pass = true}));
  const Ran ran = run_export(folder, only({"masks"}));
  EXPECT_EQ(ran.error, "");
  ASSERT_EQ(ran.report.size(), 1u);
  EXPECT_EQ(ran.report[0], "Masks: 12 made from the backlit photos, in " + (folder / "masks").string() + ".");
  std::vector<std::string> texts;
  for (const auto& [done, total, text] : ran.progress) {
    if (total == 12) texts.push_back(fmt::format("{} {}", done, text));
  }
  EXPECT_EQ(texts.front(), "0 mask vase_r01_s001_b1");
  EXPECT_EQ(texts[1], "1 mask vase_r01_s001_b2");
  EXPECT_EQ(texts.back(), "11 mask vase_r02_s003_b2");
  // Masked from the backlit twin: a dark silhouette on white is the object.
  const auto files = mask_files(folder);
  ASSERT_EQ(files.size(), 12u);
  EXPECT_EQ(files.at("vase_r01_s001_b1.png"), files.at("vase_r01_s001_b2.png"));
  const std::optional<Mask> m = decode_mask(files.at("vase_r02_s002_b1.png"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->width, 160);
  EXPECT_EQ(m->pixels[static_cast<std::size_t>(66 * 160 + 80)], 255);  // the body
  EXPECT_EQ(m->pixels[0], 0);

  // Twins all missing: made from the photos, and the line still names the
  // backlit photos; a photo whose own file is missing is masked from its twin.
  testing::FixtureSession s = testing::turntable({.rings = 1, .stops = 3, .mask_pass = true});
  for (testing::FixtureShot& r : s.rows) {
    if (r.pass == "mask") r.file = testing::PhotoFile::missing;
  }
  testing::write_session(tmp_ / "no_twins", s);
  for (const auto& e : fs::directory_iterator(tmp_ / "no_twins" / "backlit")) fs::remove(e.path());
  const Ran no_twins = run_export(tmp_ / "no_twins", only({"masks"}));
  EXPECT_EQ(no_twins.report[0], "Masks: 3 made from the backlit photos, in " + (tmp_ / "no_twins" / "masks").string() + ".");
  testing::FixtureSession t = testing::turntable({.rings = 1, .stops = 2, .mask_pass = true});
  testing::write_session(tmp_ / "twin_only", t);
  fs::remove(tmp_ / "twin_only" / "vase_r01_s001.jpg");
  EXPECT_EQ(run_export(tmp_ / "twin_only", only({"masks"})).report[0],
            "Masks: 2 made from the backlit photos, in " + (tmp_ / "twin_only" / "masks").string() + ".");
  testing::write_session(tmp_ / "plain", testing::turntable({.rings = 1, .stops = 2}));
  EXPECT_EQ(run_export(tmp_ / "plain", only({"masks"})).report[0],
            "Masks: 2 made from the photos themselves, in " + (tmp_ / "plain" / "masks").string() + ".");
}

TEST_F(MasksStep, SkippedSourcesAndRawPhotos) {
  testing::FixtureSession s = testing::turntable({.rings = 1, .stops = 4, .file = testing::PhotoFile::raw});
  const fs::path folder = tmp_ / "raw";
  testing::write_session(folder, s);
  // A raw file without a usable embedded JPEG cannot give bytes.
  tmp_.write("raw/vase_r01_s002.NEF", std::string(3000, 'r'));
  const Ran ran = run_export(folder, only({"masks"}));
  EXPECT_EQ(ran.error, "");
  EXPECT_EQ(ran.report, (std::vector<std::string>{
                            "Mask skipped -- could not read vase_r01_s002.NEF.",
                            "Masks: 3 made from the photos themselves, in " + (folder / "masks").string() + ".",
                        }));
  // A raw photo's mask has the size of its embedded JPEG.
  EXPECT_EQ(decode_mask(read_file_bytes(folder / "masks" / "vase_r01_s001.png"))->width, 160);
  EXPECT_FALSE(fs::exists(folder / "masks" / "vase_r01_s002.png"));
}

TEST_F(MasksStep, OneWorkerOrManyMakeTheSameFiles) {
  testing::FixtureSession s = testing::turntable({.rings = 3, .stops = 5, .shots = 2, .mask_pass = true,
                                                  .width = 400, .height = 300});
  // Some stops without their twin, so runs of one source are of different lengths.
  for (testing::FixtureShot& r : s.rows) {
    if (r.pass == "mask" && r.stop % 2 == 0) r.file = testing::PhotoFile::missing;
  }
  std::map<std::string, std::string> first;
  std::vector<std::string> first_report;
  for (const std::size_t workers : {1u, 3u, 8u}) {
    const fs::path folder = tmp_ / fmt::format("w{}", workers);
    testing::write_session(folder, s);
    for (int stop = 2; stop <= 5; stop += 2) {
      for (int ring = 1; ring <= 3; ++ring) fs::remove(folder / "backlit" / fmt::format("vase_r{:02}_s{:03}_backlit.jpg", ring, stop));
    }
    const Ran ran = run_export(folder, only({"masks"}), {}, workers);
    EXPECT_EQ(ran.error, "") << workers;
    const auto files = mask_files(folder);
    EXPECT_EQ(files.size(), 30u);
    std::vector<std::string> report = ran.report;
    report.back() = report.back().substr(0, report.back().find(", in "));
    if (first.empty()) {
      first = files;
      first_report = report;
      continue;
    }
    EXPECT_EQ(files, first) << workers;
    EXPECT_EQ(report, first_report) << workers;
  }
}

// A photo that is no whole picture once ended the whole export ("The photo
// could not be read.", nothing else written), and a JPEG cut short was masked
// from its grey filler. Now each is skipped with a line naming its file and
// why, and every step runs. A file that plainly is no photo (empty, no image
// at all) is named once, before the steps, and the masks step adds no second
// line for it.
TEST_F(MasksStep, PhotosThatAreNoWholePictureAreSkippedByNameAndTheExportGoesOn) {
  for (const std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    const fs::path folder = tmp_ / fmt::format("broken{}", workers);
    testing::write_session(folder, testing::turntable({.rings = 2, .stops = 4}));
    const auto put = [&](const char* name, const std::string& bytes) {
      tmp_.write(fs::relative(folder / name, tmp_.path()).string(), bytes);
    };
    const std::string whole = read_file_bytes(folder / "vase_r01_s004.jpg");
    put("vase_r01_s003.jpg", "no picture");
    put("vase_r01_s004.jpg", whole.substr(0, whole.size() * 6 / 10));
    put("vase_r02_s001.jpg", testing::png_claiming(32768, 32768));
    put("vase_r02_s002.jpg", "");
    const Ran ran = run_export(folder, only({"masks", "rc", "ms", "viewer"}), {}, workers);
    EXPECT_EQ(ran.error, "");
    ASSERT_EQ(ran.report.size(), 8u);
    EXPECT_EQ(ran.report[0], "vase_r01_s003.jpg is not a JPEG, PNG or TIFF image: no photogrammetry program can read it.");
    EXPECT_EQ(ran.report[1], "vase_r02_s002.jpg is empty: no photogrammetry program can read it.");
    EXPECT_EQ(ran.report[2], "Mask skipped -- vase_r01_s004.jpg ends early (the file is cut short).");
    EXPECT_EQ(ran.report[3],
              "Mask skipped -- vase_r02_s001.jpg is 32768 x 32768 pixels, more than any camera makes (at most 160 "
              "million).");
    EXPECT_EQ(ran.report[4], "Masks: 4 made from the photos themselves, in " + (folder / "masks").string() + ".");
    EXPECT_EQ(ran.report[5].rfind("RealityCapture: pose priors in 8 sidecar(s)", 0), 0u) << ran.report[5];
    EXPECT_EQ(ran.report[6].rfind("Metashape: reference.csv (8 cameras) and 4 mask(s)", 0), 0u) << ran.report[6];
    EXPECT_EQ(ran.report[7].rfind("Spin viewer: ", 0), 0u) << ran.report[7];
    for (const char* made : {"vase_r01_s001.png", "vase_r01_s002.png", "vase_r02_s003.png", "vase_r02_s004.png"}) {
      EXPECT_TRUE(fs::exists(folder / "masks" / made)) << made;
    }
    for (const char* skipped : {"vase_r01_s003.png", "vase_r01_s004.png", "vase_r02_s001.png", "vase_r02_s002.png"}) {
      EXPECT_FALSE(fs::exists(folder / "masks" / skipped)) << skipped;
    }
  }
}

// A failure of the step itself (a mask that cannot be written) still ends it,
// at the first such photo in stem order.
TEST_F(MasksStep, FirstFailureInStemOrderEndsIt) {
  for (const std::size_t workers : {1u, 4u}) {
    const fs::path folder = tmp_ / fmt::format("fail{}", workers);
    testing::write_session(folder, testing::turntable({.rings = 2, .stops = 4}));
    // A folder where the mask's temporary file would go: its write fails.
    fs::create_directories(folder / "masks" / "vase_r01_s003.png.tmp");
    fs::create_directories(folder / "masks" / "vase_r02_s002.png.tmp");
    const Ran ran = run_export(folder, only({"masks", "rc"}), {}, workers);
    EXPECT_NE(ran.error.find("vase_r01_s003.png.tmp"), std::string::npos) << ran.error;
    EXPECT_TRUE(ran.report.empty()) << workers;
    EXPECT_EQ(std::get<2>(ran.progress.back()), "mask vase_r01_s003") << workers;
    EXPECT_TRUE(fs::exists(folder / "masks" / "vase_r01_s002.png")) << workers;
    EXPECT_FALSE(fs::exists(folder / "masks" / "vase_r01_s003.png")) << workers;
    if (workers == 1) {
      EXPECT_FALSE(fs::exists(folder / "masks" / "vase_r01_s004.png"));
    }
  }
}

TEST_F(MasksStep, CancelMidStep) {
  const fs::path folder = tmp_ / "cancel";
  testing::write_session(folder, testing::turntable({.rings = 2, .stops = 6}));
  const Ran ran = run_export(folder, only({"masks", "ms"}), [](ExportJob& job, std::int64_t, std::int64_t,
                                                               const std::string& text) {
    if (text == "mask vase_r01_s004") job.cancel();
  }, 2);
  EXPECT_EQ(ran.error, "Export stopped.");
  EXPECT_TRUE(ran.report.empty());
  EXPECT_EQ(std::get<2>(ran.progress.back()), "mask vase_r01_s004");
  // The photo under way when the cancel came is finished; the step ends there.
  EXPECT_TRUE(fs::exists(folder / "masks" / "vase_r01_s004.png"));
  EXPECT_FALSE(fs::exists(folder / "export_metashape"));
}

TEST_F(MasksStep, MaskForAndSizedBytes) {
  const fs::path folder = tmp_ / "sized";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 2}));
  auto job = ExportJob::create(std::make_shared<testing::RecordingBridge>(), Session::load(folder), only({"masks"}));
  EXPECT_EQ(job->mask_for("vase_r01_s001"), std::nullopt);
  EXPECT_EQ(job->mask_bytes_sized("vase_r01_s001", folder / "vase_r01_s001.jpg"), std::nullopt);
  // A mask an earlier export left; one that no longer decodes gives none.
  const std::string left = mask_png(Mask{.width = 2, .height = 2, .pixels = {0, 255, 255, 0}});
  tmp_.write("sized/masks/vase_r01_s001.png", left);
  tmp_.write("sized/masks/vase_r01_s002.png", "broken");
  EXPECT_EQ(job->mask_for("vase_r01_s001"), folder / "masks" / "vase_r01_s001.png");
  const std::optional<Mask> sized = decode_mask(*job->mask_bytes_sized("vase_r01_s001", folder / "vase_r01_s001.jpg"));
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->width, 160);
  EXPECT_EQ(sized->height, 120);
  EXPECT_EQ(sized->pixels[0], 0);
  EXPECT_EQ(sized->pixels[159], 255);
  EXPECT_EQ(job->mask_bytes_sized("vase_r01_s002", folder / "vase_r01_s002.jpg"), std::nullopt);
  // An image of unknown size keeps the mask's own.
  EXPECT_EQ(job->mask_bytes_sized("vase_r01_s001", folder / "nothing.jpg"), left);
}

TEST(MasksStepWithoutOpenCV, TheStepIsRefusedTheOthersGoOn) {
  if (masks_available()) GTEST_SKIP() << "this build makes masks";
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 2}));
  tmp.write("vase/masks/vase_r01_s001.png", "an earlier export's mask");
  const Ran ran = run_export(folder, only({"masks", "rc"}));
  if (testsupport::in_child_without_libraries()) {
    EXPECT_THAT(ran.error, ::testing::StartsWith("Masks need OpenCV, " + testsupport::expected_module_text(
                                                                           testsupport::module_file("pivotta_masks"))));
  } else {
    EXPECT_EQ(ran.error,
              "Masks need OpenCV, which this build of Pivotta was made without. Run scripts/bootstrap and build again.");
  }
  const Ran rc = run_export(folder, only({"rc"}));
  EXPECT_EQ(rc.error, "");
  EXPECT_FALSE(fs::exists(folder / "vase_r01_s001.jpg.mask.png"));
}

}  // namespace
}  // namespace pivotta

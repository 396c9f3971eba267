// The export job on fixture sessions: the order of its steps and their
// progress, the refusals before any file is written, cancelling at each point,
// failures of any kind ending in one export_done, the thread it runs on, and
// the RealityCapture step's report.

#include "app/exports/export_job.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/worker_set.h"
#include "app/exports/masks.h"
#include "app/exports/rc_export.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/log_cuts.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/io_faults.h"
#include "platform/thread_name.h"

namespace pivotta {
namespace {

using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;
using Progress = std::tuple<std::int64_t, std::int64_t, std::string>;

namespace fs = std::filesystem;

// 2 rings x 4 stops with backlit twins, in a fresh folder.
fs::path small_session(const TempDir& tmp, testing::FixtureSession shape = {.rings = 2, .stops = 4, .mask_pass = true}) {
  const fs::path folder = tmp / "vase_20241112_143005";
  testing::write_session(folder, testing::turntable(shape));
  return folder;
}

std::vector<Progress> step_level(const Ran& ran, std::int64_t steps) {
  std::vector<Progress> out;
  for (const Progress& p : ran.progress) {
    if (std::get<1>(p) == steps && (std::get<2>(p).find(' ') == std::string::npos)) out.push_back(p);
  }
  return out;
}

TEST(ExportJob, StepsRunInTheirOrderWithProgress) {
  TempDir tmp;
  const fs::path folder = small_session(tmp);
  const Ran ms = run_export(folder, only({"ms"}));
  EXPECT_EQ(ms.error, "");
  EXPECT_EQ(ms.progress, (std::vector<Progress>{{0, 1, "ms"}, {1, 1, ""}}));
  EXPECT_EQ(ms.report.size(), 1u);
  EXPECT_EQ(ms.done_calls, 1u);

  if (masks_available()) {
    const Ran mv = run_export(folder, only({"viewer", "masks"}));
    EXPECT_EQ(mv.error, "");
    std::vector<Progress> want{{0, 2, "masks"}};
    for (int ring = 1; ring <= 2; ++ring) {
      for (int stop = 1; stop <= 4; ++stop) {
        want.emplace_back((ring - 1) * 4 + stop - 1, 8, fmt::format("mask vase_r{:02}_s{:03}", ring, stop));
      }
    }
    want.emplace_back(1, 2, "viewer");
    for (int n = 1; n <= 8; ++n) want.emplace_back(n, 8, "spin viewer");
    want.emplace_back(2, 2, "");
    EXPECT_EQ(mv.progress, want);
    EXPECT_EQ(mv.report.size(), 2u);
    EXPECT_EQ(mv.report[0].rfind("Masks: 8 made from the backlit photos, in ", 0), 0u) << mv.report[0];
    EXPECT_EQ(mv.report[1].rfind("Spin viewer: vase_spin.html (8 frames, ", 0), 0u) << mv.report[1];
  }
  const Ran all = run_export(folder, ExportOptions{.masks = masks_available()});
  EXPECT_EQ(all.error, "");
  const std::int64_t n = masks_available() ? 4 : 3;
  std::vector<Progress> want{{0, n, masks_available() ? "masks" : "rc"}};
  if (masks_available()) want.emplace_back(1, n, "rc");
  want.emplace_back(n - 2, n, "ms");
  want.emplace_back(n - 1, n, "viewer");
  want.emplace_back(n, n, "");
  EXPECT_EQ(step_level(all, n), want);
}

TEST(ExportJob, RefusalsBeforeAnyFile) {
  TempDir tmp;
  const fs::path folder = small_session(tmp);
  tmp.write("developed_empty/notes.txt", "x");
  const auto missing = (tmp / "no_such_folder").string();
  const auto empty = (tmp / "developed_empty").string();
  const struct {
    const char* name;
    ExportOptions options;
    std::string error;
  } cases[] = {
      {"nothing chosen", only({}), "Choose at least one thing to export."},
      {"images missing", [&] { auto o = only({"ms"}); o.images = missing; return o; }(),
       "The images folder " + missing + " does not exist. Leave the field empty to use the photos as shot."},
      {"images empty", [&] { auto o = only({"ms"}); o.images = empty; return o; }(),
       "The images folder " + empty + " has no photos in it. Leave the field empty to use the photos as shot."},
      {"images missing, nothing chosen", [&] { auto o = only({}); o.images = missing; return o; }(),
       "The images folder " + missing + " does not exist. Leave the field empty to use the photos as shot."},
  };
  for (const auto& c : cases) {
    const Ran ran = run_export(folder, c.options);
    EXPECT_EQ(ran.error, c.error) << c.name;
    EXPECT_TRUE(ran.report.empty()) << c.name;
    EXPECT_TRUE(ran.progress.empty()) << c.name;
    EXPECT_EQ(ran.done_calls, 1u) << c.name;
  }
  EXPECT_FALSE(fs::exists(folder / "export_metashape"));
  EXPECT_FALSE(fs::exists(folder / "masks"));
}

TEST(ExportJob, CancelBeforeTheFirstStepAndInTheThird) {
  TempDir tmp;
  const fs::path folder = small_session(tmp);
  auto bridge = std::make_shared<testing::RecordingBridge>();
  const auto early = ExportJob::create(bridge, Session::load(folder), ExportOptions{});
  early->cancel();
  early->cancel();
  early->run();
  ASSERT_EQ(bridge->count("export_done"), 1u);
  EXPECT_EQ(bridge->calls("export_done")[0].args, Json::array({"Export stopped.", Json::array()}));
  EXPECT_EQ(bridge->count("export_progress"), 0u);
  EXPECT_FALSE(fs::exists(folder / "vase_r01_s001.xmp.tmp"));
  EXPECT_FALSE(fs::exists(folder / "export_metashape"));
  early->cancel();  // after its end: nothing happens

  // Cancelled as the third of four steps starts: the first two steps' files
  // and lines stay; Metashape stops before it makes its folder.
  ExportOptions o{.masks = masks_available()};
  const std::string third = masks_available() ? "ms" : "viewer";
  const Ran ran = run_export(folder, o, [&](ExportJob& job, std::int64_t, std::int64_t, const std::string& text) {
    if (text == third) job.cancel();
  });
  EXPECT_EQ(ran.error, "Export stopped.");
  ASSERT_EQ(ran.report.size(), 2u);
  EXPECT_EQ(ran.report[masks_available() ? 1 : 0].rfind("RealityCapture: pose priors in 8 sidecar(s)", 0), 0u);
  EXPECT_EQ(std::get<2>(ran.progress.back()), third);
  if (masks_available()) {
    EXPECT_TRUE(fs::exists(folder / "masks" / "vase_r02_s004.png"));
    EXPECT_FALSE(fs::exists(folder / "export_metashape"));
  } else {
    EXPECT_FALSE(fs::exists(folder / "vase_spin.html"));
  }
}

TEST(ExportJob, AnyOtherFailureIsWordedOnce) {
  TempDir tmp;
  const fs::path folder = small_session(tmp);
  // A folder where the sidecar's temporary file goes: the write fails.
  fs::create_directories(folder / "vase_r01_s003.xmp.tmp");
  fs::remove(folder / "vase_r01_s003.xmp");
  const Ran ran = run_export(folder, only({"ms", "rc"}));
  EXPECT_EQ(ran.error.rfind("OSError: [Errno 21] ", 0), 0u) << ran.error;
  EXPECT_NE(ran.error.find("vase_r01_s003.xmp.tmp"), std::string::npos) << ran.error;
  EXPECT_TRUE(ran.report.empty());
  EXPECT_EQ(ran.done_calls, 1u);
  // The sidecars before it were written.
  EXPECT_NE(tmp.read(folder / "vase_r01_s002.xmp").find("xcr:PosePrior"), std::string::npos);
}

// Without the masks step a session whose photo files are empty exported "32
// images" without a word. Each file that plainly is no photo is named once,
// in the session's order, before the steps write; the steps export the rest
// as before.
TEST(ExportJob, EachPhotoFileThatIsNoPhotoIsNamedOnceBeforeTheSteps) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 8}));
  tmp.write("vase/vase_r01_s002.jpg", "");
  tmp.write("vase/vase_r01_s005.jpg", "");
  tmp.write("vase/vase_r01_s006.jpg", "GIF89a not what its name says");
#if !defined(_WIN32)
  fs::remove(folder / "vase_r01_s007.jpg");
  fs::create_symlink("/dev/zero", folder / "vase_r01_s007.jpg");
#endif
  const Ran ran = run_export(folder, only({"rc", "ms"}));
  EXPECT_EQ(ran.error, "");
  std::vector<std::string> named(ran.report.begin(), ran.report.end() - 2);
  std::vector<std::string> want{
      "vase_r01_s002.jpg is empty: no photogrammetry program can read it.",
      "vase_r01_s005.jpg is empty: no photogrammetry program can read it.",
      "vase_r01_s006.jpg is not a JPEG, PNG or TIFF image: no photogrammetry program can read it.",
  };
#if !defined(_WIN32)
  want.push_back("vase_r01_s007.jpg is not a regular file: no photogrammetry program can read it.");
#endif
  EXPECT_EQ(named, want);
  EXPECT_EQ(ran.report[ran.report.size() - 2].rfind("RealityCapture: pose priors in 8 sidecar(s)", 0), 0u)
      << ran.report[ran.report.size() - 2];
  EXPECT_EQ(ran.report.back().rfind("Metashape: reference.csv (8 cameras)", 0), 0u) << ran.report.back();
  // Whole photos are named by nothing.
  testing::write_session(tmp / "whole", testing::turntable({.rings = 1, .stops = 3}));
  EXPECT_EQ(run_export(tmp / "whole", only({"ms"})).report.size(), 1u);
}

// A photo the disk cannot give back is named with the system's reason, as the
// photos that are none are, and the export goes on with the rest. Before, its
// failed read gave no bytes and it was taken for a whole photo, unnamed.
TEST(ExportJob, APhotoThatCannotBeReadIsNamedWithTheReasonAndTheRestExported) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 8}));
  tmp.write("vase/vase_r01_s002.jpg", "");
  testsupport::IoFaults faults;
  faults.fail_reads("vase_r01_s004.jpg", EIO);
  const Ran ran = run_export(folder, only({"rc", "ms"}));
  EXPECT_EQ(ran.error, "");
  ASSERT_EQ(ran.report.size(), 4u);
  EXPECT_EQ(ran.report[0], "vase_r01_s002.jpg is empty: no photogrammetry program can read it.");
  EXPECT_EQ(ran.report[1],
            "vase_r01_s004.jpg cannot be read ([Errno 5] Input/output error): no photogrammetry program can read it.");
  EXPECT_EQ(ran.report[2].rfind("RealityCapture: pose priors in 8 sidecar(s)", 0), 0u) << ran.report[2];
  EXPECT_EQ(ran.report[3].rfind("Metashape: reference.csv (8 cameras)", 0), 0u) << ran.report[3];
}

// A turntable session whose log's last row a power cut tore, however it was
// cut, exports the other photos and no pose for the torn row's photo: a cut
// "turn_deg" or "turn_target_deg" still parses, and once placed a photo of
// 300° at 30°. The session line says how many rows were left out.
TEST(ExportJob, APhotoWhoseRowIsTornGetsNoPose) {
  TempDir tmp;
  const fs::path whole = tmp / "whole";
  testing::write_session(whole, testing::turntable({.rings = 1, .stops = 8}));
  const std::string log = tmp.read(whole / "capture_log.csv");
  const std::size_t last = log.rfind("\r\n", log.size() - 3) + 2;
  int n = 0;
  for (const testing::LogCut& cut : testing::row_cuts(log.substr(last), 4)) {
    SCOPED_TRACE(cut.name);
    const fs::path folder = tmp / ("vase" + std::to_string(++n));
    fs::copy(whole, folder, fs::copy_options::recursive);
    write_file_atomic(folder / "capture_log.csv", log.substr(0, last) + cut.text);
    const std::string before = tmp.read(folder / "vase_r01_s008.xmp");
    const auto session = Session::load(folder);
    EXPECT_EQ(session->refused,
              (std::vector<std::string>{(folder / "capture_log.csv").string() + " line 9 is cut short: left out."}));
    EXPECT_TRUE(session->summary().ends_with("  1 row(s) of capture_log.csv left out, each named in the log."))
        << session->summary();
    const Ran ran = run_export(folder, only({"rc"}));
    EXPECT_EQ(ran.error, "");
    ASSERT_FALSE(ran.report.empty());
    EXPECT_EQ(ran.report.back().rfind("RealityCapture: pose priors in 7 sidecar(s)", 0), 0u) << ran.report.back();
    EXPECT_EQ(tmp.read(folder / "vase_r01_s008.xmp"), before);
  }
}

#if !defined(_WIN32)
// A session folder whose name is not UTF-8 text once failed the export with
// "filesystem error: Cannot convert character sequence" when a mask was sized
// for its photo. It is refused, naming the photo, before any step writes.
TEST(ExportJob, APhotoPathThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
  TempDir tmp;
  const fs::path folder = tmp.path() / fs::path("vase_\xE9t\xE9");
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 2}));
  const auto files = [&] {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file()) out[e.path().native()] = read_file_bytes(e.path());
    }
    return out;
  };
  const auto before = files();
  const Ran ran = run_export(folder, only({"masks", "rc", "ms", "colmap"}));
  EXPECT_EQ(ran.error, "Nothing was exported: the path of the photo " + path_to_utf8(tmp.path()) +
                           "/vase_\uFFFDt\uFFFD/vase_r01_s001.jpg is not UTF-8 text, which the export files cannot "
                           "hold. Rename its folder and export again.");
  EXPECT_TRUE(ran.report.empty());
  EXPECT_TRUE(files() == before) << "a file was written or changed";
}
#endif

TEST(ExportJob, RunsOnItsOwnWorker) {
  TempDir tmp;
  const fs::path folder = small_session(tmp);
  auto bridge = std::make_shared<testing::RecordingBridge>();
  WorkerSet workers;
  std::string thread_name;
  bridge->on_record([&](const testing::BridgeCall& call) {
    if (call.signal == "export_done") thread_name = platform::current_thread_name();
  });
  {
    const auto job = ExportJob::create(bridge, Session::load(folder), only({"ms"}));
    job->start(workers);
  }  // the worker holds the job
  ASSERT_TRUE(bridge->wait_for("export_done", 1));
  // A virtual budget far beyond any real delay, spent only while the thread is
  // on its way out.
  EXPECT_TRUE(workers.join_within(testing::VirtualClock(), 1e9, 0.1).empty());
  EXPECT_EQ(thread_name, "export");
  EXPECT_EQ(bridge->count("export_done"), 1u);
  EXPECT_EQ(bridge->calls("export_done")[0].args[0], "");
}

TEST(ExportJob, FocalLengthOf35mmFrame) {
  const struct {
    double focal, sensor;
    std::optional<double> want;
  } cases[] = {{50.0, 22.5, 80.0}, {18.0, 24.0, 27.0}, {50.0, 0.0, std::nullopt}, {0.0, 36.0, std::nullopt},
               {-5.0, 36.0, std::nullopt}};
  for (const auto& c : cases) {
    const auto job = ExportJob::create(nullptr, std::make_shared<Session>(), {.focal = c.focal, .sensor = c.sensor});
    EXPECT_EQ(job->focal35(), c.want) << c.focal << " " << c.sensor;
  }
}

TEST(RealityCaptureStep, ReportLinesAndFolders) {
  TempDir tmp;
  // Photos spread over the session folder and the watch folder; one missing; one
  // beside another program's sidecar.
  testing::FixtureSession s = testing::turntable({.rings = 1, .stops = 4});
  const fs::path watch = tmp / "watch";
  fs::create_directories(watch);
  s.watch_folder = watch.string();
  s.rows[1].file = testing::PhotoFile::missing;
  s.rows[2].sidecar = testing::SidecarKind::foreign;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, s);
  fs::rename(folder / "vase_r01_s004.jpg", watch / "vase_r01_s004.jpg");
  fs::rename(folder / "vase_r01_s004.xmp", watch / "vase_r01_s004.xmp");
  const std::string foreign = tmp.read(folder / "vase_r01_s003.xmp");
  ExportOptions o = only({"rc"});
  o.focal = 50.0;
  o.sensor = 22.5;
  const Ran ran = run_export(folder, o);
  EXPECT_EQ(ran.error, "");
  ASSERT_EQ(ran.report.size(), 1u);
  EXPECT_EQ(ran.report[0], "RealityCapture: pose priors in 2 sidecar(s) in " + watch.string() +
                               "; 1 left alone because another program's sidecar is already there. Drag that folder "
                               "into RealityCapture / RealityScan.");
  EXPECT_EQ(tmp.read(folder / "vase_r01_s003.xmp"), foreign);
  EXPECT_NE(tmp.read(watch / "vase_r01_s004.xmp").find("xcr:FocalLength35mm=\"80\""), std::string::npos);
  // The capture's own fields are still there.
  EXPECT_NE(tmp.read(folder / "vase_r01_s001.xmp").find("zrpt:CapturedAt=\"2024-11-12T14:30:05\""),
            std::string::npos);

  // None found at all.
  for (testing::FixtureShot& r : s.rows) r.file = testing::PhotoFile::missing;
  s.watch_folder.clear();
  const fs::path gone = tmp / "gone";
  testing::write_session(gone, s);
  const Ran none = run_export(gone, only({"rc"}));
  EXPECT_EQ(none.error, "RealityCapture: none of the photos were found.");
  EXPECT_TRUE(none.report.empty());
  for (const auto& e : fs::directory_iterator(gone)) {
    EXPECT_NE(e.path().extension(), ".png") << e.path();
  }
}

TEST(RealityCaptureStep, MasksBesideTheImagesAtTheirSize) {
  if (!masks_available()) GTEST_SKIP() << "no masks in this build";
  TempDir tmp;
  const fs::path folder = small_session(tmp);
  // Developed images at another size, for the first ring's photos only.
  const fs::path developed = tmp / "developed";
  for (int stop = 1; stop <= 4; ++stop) {
    const std::string jpeg = testing::object_jpeg(320, 240, 90.0 * stop, false);
    tmp.write("developed/" + fmt::format("vase_r01_s{:03}.TIF", stop), testing::tiff_of(testing::decoded_colour(jpeg)));
  }
  const Ran first = run_export(folder, only({"masks", "rc"}));
  EXPECT_EQ(first.error, "");
  EXPECT_NE(first.report[1].find("; 8 mask(s) as <photo>.mask.png."), std::string::npos) << first.report[1];
  EXPECT_TRUE(fs::exists(folder / "vase_r01_s001.jpg.mask.png"));
  // A later export without the masks step still takes the masks of the first,
  // here beside developed images, resampled to their size.
  ExportOptions o = only({"rc"});
  o.images = developed.string();
  const Ran later = run_export(folder, o);
  EXPECT_EQ(later.error, "");
  EXPECT_EQ(later.report[0], "RealityCapture: pose priors in 4 sidecar(s) in " + developed.string() +
                                 "; 4 mask(s) as <photo>.mask.png. Drag that folder into RealityCapture / "
                                 "RealityScan.");
  const std::optional<Mask> m = decode_mask(tmp.read(developed / "vase_r01_s002.TIF.mask.png"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->width, 320);
  EXPECT_EQ(m->height, 240);
}

}  // namespace
}  // namespace pivotta

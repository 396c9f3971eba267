// The spin-viewer step: which photos become frames and in what order, their
// width, the page's file name and escaped title, the report's size text, the
// failures; and the written page driven in headless Chromium (no page or
// console error, frame 0 at the expected width, the arrow keys turn, up and
// down change ring, the ring block hidden with one ring).

#include "app/exports/spin_viewer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/exports/export_job.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using exports_test::only;
using exports_test::Ran;
using exports_test::run_export;
using testing::TempDir;
using Progress = std::tuple<std::int64_t, std::int64_t, std::string>;
namespace fs = std::filesystem;

// The frame list of a written page, read back from its script.
SpinFrames frames_of(const std::string& page) {
  const std::string start = "const F = ";
  const std::size_t at = page.find(start);
  if (at == std::string::npos) return {};
  const std::size_t end = page.find(";\n", at);
  const Json f = Json::parse(page.substr(at + start.size(), end - at - start.size()));
  SpinFrames frames;
  for (const Json& ring : f) frames.push_back(ring.get<std::vector<std::string>>());
  return frames;
}

QImage decoded(const std::string& base64) {
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64));
  QImage image;
  image.loadFromData(bytes, "JPG");
  return image;
}

// A photo as the step turns it into a frame when it needs no scaling.
std::string qt_frame(const fs::path& photo) {
  QImage image;
  if (!image.load(QString::fromStdString(photo.string()))) return "";
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 82);
  return jpeg.toBase64().toStdString();
}

std::string read_page(const fs::path& folder, const std::string& name) {
  TempDir none;
  return none.read(folder / name);
}

TEST(SpinViewer, FirstShotOfEveryStopPerRing) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  // 3 rings x 24 stops x 2 shots, the sweeps alternating, so the log holds the
  // stops of every other ring backwards.
  const testing::FixtureSession s = testing::turntable({.rings = 3, .stops = 24, .shots = 2, .width = 64, .height = 48});
  testing::write_session(folder, s);
  for (const testing::FixtureShot& row : s.rows) {
    if (row.shot == 2) write_file_atomic(folder / row.photo, testing::object_jpeg(32, 24, row.turn_target, false));
  }
  const Ran ran = run_export(folder, only({"viewer"}));
  ASSERT_EQ(ran.error, "");
  std::vector<Progress> want{{0, 1, "viewer"}};
  for (int n = 1; n <= 72; ++n) want.emplace_back(n, 72, "spin viewer");
  want.emplace_back(1, 1, "");
  EXPECT_EQ(ran.progress, want);

  const std::string page = read_page(folder, "vase_spin.html");
  const SpinFrames frames = frames_of(page);
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& ring : frames) EXPECT_EQ(ring.size(), 24u);
  // Frame k of every ring is stop k + 1's first shot, re-encoded as the step
  // encodes it (the second shots were drawn smaller, so none of them slipped in).
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t k = 0; k < 24; ++k) {
      const std::string photo = fmt::format("vase_r{:02}_s{:03}_b1.jpg", r + 1, k + 1);
      EXPECT_EQ(frames[r][k], qt_frame(folder / photo)) << photo;
    }
  }
  const std::uintmax_t size = fs::file_size(folder / "vase_spin.html");
  ASSERT_EQ(ran.report.size(), 1u);
  EXPECT_EQ(ran.report[0], fmt::format("Spin viewer: vase_spin.html (72 frames, {} MB) -- open it in any browser.",
                                       megabytes_text(size)));
}

TEST(SpinViewer, FramesAreScaledDownNeverUp) {
  const struct {
    int photo_width;
    std::int64_t viewer_width;
    int want_width;
    int want_height;
  } cases[] = {
      {1600, 1280, 1280, 960},  // 1600 x 1200 scaled to exactly the width, aspect kept
      {1000, 1280, 1000, 750},  // narrower: kept
      {1280, 1280, 1280, 960},  // exactly as wide: kept
      {640, 480, 480, 360},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path folder = tmp / "vase";
    testing::write_session(folder, testing::turntable({.rings = 1,
                                                       .stops = 2,
                                                       .width = c.photo_width,
                                                       .height = c.photo_width * 3 / 4}));
    ExportOptions o = only({"viewer"});
    o.viewer_width = c.viewer_width;
    ASSERT_EQ(run_export(folder, o).error, "");
    const SpinFrames frames = frames_of(read_page(folder, "vase_spin.html"));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 2u);
    for (const std::string& f : frames[0]) {
      const QImage image = decoded(f);
      EXPECT_EQ(image.width(), c.want_width) << c.photo_width << " at " << c.viewer_width;
      EXPECT_EQ(image.height(), c.want_height) << c.photo_width << " at " << c.viewer_width;
    }
  }
}

TEST(SpinViewer, UnreadablePhotosAndRingsAreLeftOut) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::FixtureSession s = testing::turntable({.rings = 3, .stops = 4, .alternate = false, .width = 64, .height = 48});
  // Ring 1: stop 2 missing, stop 3 a file Qt cannot decode; ring 2: all
  // broken; ring 3 whole.
  s.rows[1].file = testing::PhotoFile::missing;
  for (std::size_t i = 4; i < 8; ++i) s.rows[i].file = testing::PhotoFile::missing;
  testing::write_session(folder, s);
  tmp.write("vase/" + s.rows[2].photo, "not a picture at all");
  const Ran ran = run_export(folder, only({"viewer"}));
  ASSERT_EQ(ran.error, "");
  EXPECT_EQ(ran.progress.size(), 12u + 2u);  // every candidate counted
  const SpinFrames frames = frames_of(read_page(folder, "vase_spin.html"));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].size(), 2u);
  EXPECT_EQ(frames[1].size(), 4u);
  // The file that is no picture is named before the steps; the viewer passes over it.
  ASSERT_EQ(ran.report.size(), 2u);
  EXPECT_EQ(ran.report[0], s.rows[2].photo + " is not a JPEG, PNG or TIFF image: no photogrammetry program can read it.");
  EXPECT_EQ(ran.report[1].rfind("Spin viewer: vase_spin.html (6 frames, ", 0), 0u) << ran.report[1];

  // No frame at all: refused, and an earlier page stays as it was.
  for (testing::FixtureShot& row : s.rows) row.file = testing::PhotoFile::missing;
  testing::write_session(folder, s);
  for (const testing::FixtureShot& row : s.rows) fs::remove(folder / row.photo);
  const std::string before = read_page(folder, "vase_spin.html");
  const Ran none = run_export(folder, only({"viewer"}));
  EXPECT_EQ(none.error, "Spin viewer: no photos could be read.");
  EXPECT_EQ(read_page(folder, "vase_spin.html"), before);
}

TEST(SpinViewer, CancelWritesNoPage) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 4, .width = 64, .height = 48}));
  const Ran ran = run_export(folder, only({"viewer"}), [](ExportJob& job, std::int64_t n, std::int64_t, const std::string& t) {
    if (t == "spin viewer" && n == 3) job.cancel();
  });
  EXPECT_EQ(ran.error, "Export stopped.");
  EXPECT_FALSE(fs::exists(folder / "vase_spin.html"));
  EXPECT_FALSE(fs::exists(folder / "vase_spin.html.tmp"));
}

TEST(SpinViewer, NameTitleAndSize) {
  const struct {
    std::string name;
    std::string file;
    std::string escaped;
  } names[] = {
      {"vase", "vase_spin.html", "vase"},
      {"A&B: <x>/\"q\"", "A&B_ _x___q__spin.html", "A&amp;B: &lt;x&gt;/&quot;q&quot;"},
      {"back\\slash*?|", "back_slash____spin.html", "back\\slash*?|"},
      {"tab\there", "tab_here_spin.html", "tab\there"},
      {"Vase \xC3\xA9t\xC3\xA9", "Vase \xC3\xA9t\xC3\xA9_spin.html", "Vase \xC3\xA9t\xC3\xA9"},
      {"it's", "it's_spin.html", "it's"},
  };
  for (const auto& c : names) {
    EXPECT_EQ(viewer_file_name(c.name), c.file) << c.name;
    const std::string page = viewer_html(c.name, {{"QUJD"}});
    EXPECT_NE(page.find("<title>" + c.escaped + " - spin</title>"), std::string::npos) << c.name;
    EXPECT_NE(page.find("alt=\"" + c.escaped + "\""), std::string::npos) << c.name;
    EXPECT_NE(page.find("<b>" + c.escaped + "</b>"), std::string::npos) << c.name;
  }
  // The frame list once, by the JSON writer: a comma and a blank between items.
  const std::string page = viewer_html("x", {{"AA", "BB"}, {"CC"}});
  EXPECT_NE(page.find("const F = [[\"AA\", \"BB\"], [\"CC\"]];"), std::string::npos);
  EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u);

  const struct {
    std::uintmax_t bytes;
    std::string text;
  } sizes[] = {{14512345, "14.5"}, {0, "0.0"}, {49999, "0.0"}, {50000, "0.1"}, {1000000, "1.0"}, {149999999, "150.0"}};
  for (const auto& s : sizes) EXPECT_EQ(megabytes_text(s.bytes), s.text) << s.bytes;
}

// ---------------------------------------------------------------------------
// The page in a real browser.

struct BrowserRun {
  Json result;
  std::string failure;  // why the browser could not be driven
};

BrowserRun open_in_chromium(const fs::path& page) {
  const fs::path tools = exports_test::tools_dir();
  if (!fs::exists(tools / "node_modules" / "playwright-core")) {
    return {Json(), "playwright-core is not installed in " + tools.string() + " (scripts/bootstrap runs npm ci there)"};
  }
  // Bounded well inside the test's own time-out; the script's waits are bounded too.
  const testing::ToolRun run =
      testing::run_tool("node", {(tools / "check_viewer.js").string(), page.string(), "/usr/bin/chromium"}, 240.0);
  if (run.exit_code != 0) {
    return {Json(), fmt::format("exit {}: {} (scripts/bootstrap installs chromium and nodejs)", run.exit_code, run.err)};
  }
  return {Json::parse(run.out), ""};
}

TEST(SpinViewerInChromium, TurnsAndChangesRings) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.session = "Vase & <Jug>", .rings = 3, .stops = 6,
                                                     .width = 320, .height = 240}));
  ExportOptions o = only({"viewer"});
  o.viewer_width = 160;
  ASSERT_EQ(run_export(folder, o).error, "");
  const BrowserRun run = open_in_chromium(folder / "Vase & _Jug__spin.html");
  ASSERT_EQ(run.failure, "");
  const Json& r = run.result;
  EXPECT_EQ(r.at("errors"), Json::array());
  EXPECT_EQ(r.at("title"), "Vase & <Jug> - spin");
  EXPECT_EQ(r.at("bold"), "Vase & <Jug>");
  EXPECT_EQ(r.at("alt"), "Vase & <Jug>");
  EXPECT_EQ(r.at("rings"), 3);
  EXPECT_EQ(r.at("frames"), Json::parse("[6, 6, 6]"));
  EXPECT_EQ(r.at("ringbox_visible"), true);
  EXPECT_EQ(r.at("play_text"), "Pause");
  EXPECT_EQ(r.at("widths"), Json::parse("[[160, 120], [160, 120], [160, 120]]"));
  EXPECT_EQ(r.at("img_width"), 160);

  // Keys after the first stop the playing, so each step follows from the one before.
  const Json& steps = r.at("steps");
  ASSERT_EQ(steps.size(), 12u);
  const auto frame = [&](std::size_t i) { return steps[i].at("frame").get<int>(); };
  const auto ring = [&](std::size_t i) { return steps[i].at("ring").get<int>(); };
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(steps[i].at("play"), i == 10 ? "Pause" : "Play") << i;
    EXPECT_EQ(steps[i].at("shows"), true) << i;
  }
  EXPECT_EQ(steps[11].at("play"), "Play");
  EXPECT_EQ(ring(0), 0);
  EXPECT_EQ(steps[0].at("counter"), "1 / 3");
  const int start = frame(0);
  EXPECT_EQ(frame(1), (start + 1) % 6);          // right: the next frame
  EXPECT_EQ(frame(2), start);                    // left: back
  EXPECT_EQ(frame(3), (start + 5) % 6);          // and once more, wrapping below 0
  EXPECT_EQ(frame(4), (start + 4) % 6);
  EXPECT_EQ(ring(5), 1);                         // up: the next ring, same frame number
  EXPECT_EQ(frame(5), (start + 4) % 6);
  EXPECT_EQ(steps[5].at("counter"), "2 / 3");
  EXPECT_EQ(ring(6), 2);
  EXPECT_EQ(steps[6].at("counter"), "3 / 3");
  EXPECT_EQ(ring(7), 1);                         // down
  EXPECT_EQ(ring(8), 0);
  EXPECT_EQ(ring(9), 0);                         // no ring below the first
  EXPECT_EQ(steps[9].at("counter"), "1 / 3");
  EXPECT_EQ(r.at("playing_after_space"), true);
}

TEST(SpinViewerInChromium, OneRingHidesTheRingBlock) {
  TempDir tmp;
  const fs::path folder = tmp / "vase";
  testing::write_session(folder, testing::turntable({.rings = 1, .stops = 4, .width = 64, .height = 48}));
  ASSERT_EQ(run_export(folder, only({"viewer"})).error, "");
  const BrowserRun run = open_in_chromium(folder / "vase_spin.html");
  ASSERT_EQ(run.failure, "");
  const Json& r = run.result;
  EXPECT_EQ(r.at("errors"), Json::array());
  EXPECT_EQ(r.at("rings"), 1);
  EXPECT_EQ(r.at("ringbox_visible"), false);
  EXPECT_EQ(r.at("widths"), Json::parse("[[64, 48]]"));
  const Json& steps = r.at("steps");
  ASSERT_EQ(steps.size(), 12u);
  // Up and down do nothing with one ring.
  for (std::size_t i = 5; i <= 9; ++i) {
    EXPECT_EQ(steps[i].at("ring"), 0) << i;
    EXPECT_EQ(steps[i].at("frame"), steps[4].at("frame")) << i;
    EXPECT_EQ(steps[i].at("counter"), "1 / 1") << i;
  }
}

}  // namespace
}  // namespace pivotta

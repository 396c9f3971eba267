// The panorama's stitching projects: the worked example byte for byte, the
// per-frame rules (yaw, dropped frames, stacks, names), the first photo's size
// and raw flag, the faults and where they stop, and the real tools reading what
// is written: checkpto and nona (hugin-tools) and xmllint.
#include "app/panorama/projects.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/identity.h"
#include "tests/app/panorama/project_tools.h"
#include "tests/app/panorama/run_fixture.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::checkpto_stacks;
using testing::image_lines;
using testing::installed;
using testing::item;
using testing::pano_fixture;
using testing::TempDir;

// Goes through PanoPlan so that the keys are those of a stored plan. Tests that need a damaged
// plan erase or overwrite keys in the returned Json, which the typed struct could not express.
Json plan_json(double focal = 24.0, std::string mount = "portrait_cw", std::string lens = "rect") {
  PanoPlan p;
  p.focal = focal;
  p.mount = std::move(mount);
  p.lens = std::move(lens);
  return p.to_json();
}

// A logged frame as the log holds it; `path` empty: the photo in the folder.
Json frame(const std::string& photo, int row, int pos, int bracket, const std::string& ev, const std::string& yaw,
           const std::string& pitch, const std::string& yaw_target = "0.000", const std::string& path = "") {
  // All measured values are texts, as in the log. The one pitch argument fills both pitch_target
  // and pitch, while yaw and yaw_target are separate, so that a row can have a target but an empty
  // yaw.
  return Json{{"photo", photo},    {"row", row},       {"pos", pos},       {"bracket", bracket},
              {"ev", ev},          {"shutter", ""},    {"yaw_target", yaw_target},
              {"yaw", yaw},        {"pitch_target", pitch}, {"pitch", pitch}, {"time", "2024-05-31T14:02:09"},
              {"_path", path}};
}

std::string tool_line() { return std::string(TOOL_NAME) + " " + std::string(VERSION); }

// The fixtures hold a mark in place of the tool's name and version, so a new version does not
// change them. Each search starts again at the front of the text, so the loop ends only because
// tool_line() does not contain the mark itself.
std::string fixture_text(const char* name) {
  std::string text = read_file_bytes(pano_fixture(name));
  const std::string mark = "@TOOL@";
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), tool_line());
  return text;
}

// Gives each test its own session folder. The project files take their names from that folder, so
// its name shows up in the expected paths. tmp must stay declared above folder, whose initializer
// uses it.
struct Projects : ::testing::Test {
  TempDir tmp;
  fs::path folder = tmp / "pano_20240531_140209";
  Projects() { fs::create_directories(folder); }

  // Every project written here must read in checkpto (when it is installed).
  std::vector<fs::path> write(const std::vector<Json>& frames, const Json& plan = plan_json()) {
    // The writer returns the Papywizard file first and the Hugin project second, which is why
    // index 1 goes to checkpto. With no usable photo the list is empty and there is nothing to
    // check.
    std::vector<fs::path> written = write_pano_projects(folder, plan, frames);
    if (written.size() == 2 && installed("checkpto")) {
      EXPECT_GT(checkpto_stacks(written[1].string()), 0);
    }
    return written;
  }
  std::string pto(bool raw = false) const { return tmp.read(hugin_path(folder, raw)); }
  std::string papywizard() const { return tmp.read(papywizard_path(folder)); }
  fs::path photo(const char* fixture, const std::string& name) const {
    const fs::path to = folder / name;
    copy_file_atomic(pano_fixture(fixture), to);
    return to;
  }
};

// Three frames in two rows: a plain one, one with a yaw of 190 beyond half a turn, and one whose
// yaw is empty, with only the target 350.000 to go by.
std::vector<Json> worked_frames() {
  return {frame("pano_r01_p001.jpg", 1, 1, 1, "+0", "0.000", "0.000"),
          frame("pano_r01_p002.jpg", 1, 2, 1, "+0", "190.000", "0.000"),
          frame("pano_r02_p001.jpg", 2, 1, 1, "+0", "", "45.000", "350.000")};
}

TEST_F(Projects, WorkedExampleMatchesTheFixturesByteForByte) {
  const std::vector<fs::path> written = write(worked_frames());
  ASSERT_EQ(written, (std::vector<fs::path>{folder / "pano_20240531_140209.papywizard.xml",
                                            folder / "pano_20240531_140209.pto"}));
  EXPECT_EQ(papywizard(), fixture_text("worked_example.papywizard.xml"));
  EXPECT_EQ(pto(), fixture_text("worked_example.pto"));
}

// Calls the typed overload directly, since the fixture's write() takes Json only. Only the mount
// is set here: PanoPlan's own defaults have to agree with the 24.0 and "rect" of plan_json() for
// the same fixture to match.
TEST_F(Projects, TheRunsTypedRowsWriteWhatTheLogsTextsWrite) {
  const std::vector<FrameRow> rows = {
      FrameRow::from_json(worked_frames()[0]), FrameRow::from_json(worked_frames()[1]),
      FrameRow::from_json(worked_frames()[2])};
  PanoPlan p;
  p.mount = "portrait_cw";
  write_pano_projects(folder, p, rows);
  EXPECT_EQ(pto(), fixture_text("worked_example.pto"));
}

// The limit is strict, so 180 stays as it is, and the turn is taken off once rather than in a
// loop: 541 gives 181, still above half a turn. Whole degrees subtract exactly in a double, so
// plain equality is enough.
TEST(ProjectYaw, AboveHalfATurnTakesOneTurnOffAndNothingElse) {
  struct Case {
    double in, out;
  };
  for (const Case c : {Case{190.0, -170.0}, {180.0, 180.0}, {-175.0, -175.0}, {350.0, -10.0}, {540.0, 180.0},
                       {541.0, 181.0}, {0.0, 0.0}}) {
    EXPECT_EQ(project_yaw(c.in), c.out) << c.in;
  }
}

// Dropped frames use up no number. a.jpg was shot at position 2 but gets id 1 and stack 0, and
// b.jpg at position 4 gets id 2 and stack 1.
TEST_F(Projects, FramesWithoutAPhotoCountNowhere) {
  write({frame("", 1, 1, 1, "+0", "0.000", "0.000"), frame("a.jpg", 1, 2, 1, "+0", "45.000", "0.000"),
         frame("", 1, 3, 1, "+0", "90.000", "0.000"), frame("b.jpg", 1, 4, 1, "+0", "135.000", "0.000")});
  const std::string xml = papywizard();
  EXPECT_NE(xml.find("<pict bracket=\"1\" id=\"1\">\r\n      <!-- a.jpg -->"), std::string::npos);
  EXPECT_NE(xml.find("<pict bracket=\"1\" id=\"2\">\r\n      <!-- b.jpg -->"), std::string::npos);
  EXPECT_EQ(xml.find("id=\"3\""), std::string::npos);
  const auto lines = image_lines(pto());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(item(lines[0], "j"), "0");
  EXPECT_EQ(item(lines[1], "j"), "1");
  // The view across the 36 mm side at a focal length of 24 is 2 * atan(18 / 24) = 73.7398 degrees.
  // Only the first image carries the number; the later one links to it with =0.
  EXPECT_EQ(item(lines[0], "v"), "73.7398");
  EXPECT_EQ(item(lines[1], "v"), "=0");
}

TEST_F(Projects, NoPhotoAtAllWritesNothing) {
  EXPECT_TRUE(write({frame("", 1, 1, 1, "+0", "0.000", "0.000")}).empty());
  EXPECT_TRUE(write({}).empty());
  EXPECT_TRUE(fs::is_empty(folder));
}

// The first image of a stack carries the stack's number, counted from 0, and the others link to
// that image's index in the file. The second stack begins at image 3, so its links read =3 and not
// =1. The exposure value changes its sign on the way: +2 becomes -2, -2 becomes 2 and +0 becomes
// -0.
TEST_F(Projects, ABracketIsOneStackLinkedToItsFirstImage) {
  write({frame("p1_b1.jpg", 1, 1, 1, "+0", "0.000", "0.000"), frame("p1_b2.jpg", 1, 1, 2, "-2", "0.000", "0.000"),
         frame("p1_b3.jpg", 1, 1, 3, "+2", "0.000", "0.000"), frame("p2_b1.jpg", 1, 2, 1, "+0", "90.000", "0.000"),
         frame("p2_b2.jpg", 1, 2, 2, "-2", "90.000", "0.000"), frame("p2_b3.jpg", 1, 2, 3, "+0.5", "90.000", "0.000")});
  const std::string xml = papywizard();
  for (int id = 1; id <= 6; ++id) {
    // Ids run through the whole session while brackets start again at each position: id 5 is
    // bracket (5 - 1) % 3 + 1 = 2.
    const std::string pict = "<pict bracket=\"" + std::to_string((id - 1) % 3 + 1) + "\" id=\"" + std::to_string(id) + "\">";
    EXPECT_NE(xml.find(pict), std::string::npos) << pict;
  }
  const auto lines = image_lines(pto());
  ASSERT_EQ(lines.size(), 6u);
  const std::vector<std::string> links = {"0", "=0", "=0", "1", "=3", "=3"};
  const std::vector<std::string> evs = {"-0", "2", "-2", "-0", "2", "-0.5"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(item(lines[i], "j"), links[i]) << i;
    EXPECT_EQ(item(lines[i], "Eev"), evs[i]) << i;
  }
}

// The shape of the file decides the roll as well as the mount does: a 90 x 60 file on portrait_cw
// is rolled by 90, a 60 x 90 one by 0. For the upright file the view is 2 * atan(12 / 24) =
// 53.1301 degrees.
TEST_F(Projects, TheFirstPhotosRealSizeIsWritten) {
  struct Case {
    const char* fixture;
    std::string mount;
    std::string w, h, roll, v;
  };
  // A portrait-shaped file is upright already: v across its width, the
  // sensor's shorter side, and no roll.
  for (const Case& c : {Case{"landscape_90x60.jpg", "landscape", "90", "60", "0", "v73.7398"},
                        Case{"landscape_90x60.jpg", "portrait_cw", "90", "60", "90", "v73.7398"},
                        Case{"portrait_60x90.jpg", "portrait_cw", "60", "90", "0", "v53.1301"},
                        Case{"portrait_60x90.jpg", "portrait_ccw", "60", "90", "0", "v53.1301"}}) {
    // Only first.jpg exists, replaced on every pass. later.jpg is never created, so its line shows
    // that the first photo's size goes to all images.
    photo(c.fixture, "first.jpg");
    write({frame("first.jpg", 1, 1, 1, "+0", "0.000", "0.000"), frame("later.jpg", 1, 2, 1, "+0", "60.000", "0.000")},
          plan_json(24.0, c.mount));
    const auto lines = image_lines(pto());
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
      EXPECT_EQ(item(line, "w"), c.w) << c.fixture << " " << c.mount;
      EXPECT_EQ(item(line, "h"), c.h) << c.fixture << " " << c.mount;
      EXPECT_EQ(item(line, "r"), c.roll) << c.fixture << " " << c.mount;
    }
    EXPECT_EQ("v" + item(lines[0], "v"), c.v) << c.fixture;
  }
  // The panorama's size has its floor for tiny photos.
  EXPECT_NE(pto().find("p f2 w2000 h1000 v360"), std::string::npos);
}

// The size comes from the first photo that is there: one before it may be
// missing (moved away, or named where it is not). Before, a missing first
// photo gave every image 6000 x 4000, and the panorama its size from that.
TEST_F(Projects, TheSizeIsThatOfTheFirstPhotoThatIsThere) {
  // The two photos differ in shape, so taking the size from the last one, or from each photo
  // itself, would show up as 90x60.
  photo("portrait_60x90.jpg", "second.jpg");
  photo("landscape_90x60.jpg", "third.jpg");
  write({frame("first.jpg", 1, 1, 1, "+0", "0.000", "0.000"), frame("second.jpg", 1, 2, 1, "+0", "120.000", "0.000"),
         frame("third.jpg", 1, 3, 1, "+0", "240.000", "0.000")});
  const auto lines = image_lines(pto());
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    EXPECT_EQ(item(line, "w") + "x" + item(line, "h"), "60x90") << line;
  }
  // with no photo there, the stand-in size
  write({frame("first.jpg", 1, 1, 1, "+0", "0.000", "0.000")});
  // second.jpg still lies in the folder, but no frame names it: the size comes from the frames'
  // photos and not from whatever the folder holds.
  EXPECT_EQ(item(image_lines(pto()).at(0), "w") + "x" + item(image_lines(pto()).at(0), "h"), "6000x4000");
}

// A session whose photos are in another folder (a watch camera's), read back
// as a resume reads it: every image line names a photo that is there, at the
// photos' own size, and checkpto reads the project. Before, the rows were
// placed in the session folder: bare names of photos it does not hold, and
// 6000 x 4000.
TEST_F(Projects, ASessionsPhotosInAnotherFolderAreNamedWhereTheyAre) {
  const fs::path watch = tmp / "watch";
  fs::create_directories(watch);
  std::string log = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n";
  for (int pos = 1; pos <= 3; ++pos) {
    const std::string name = "DSC_100" + std::to_string(pos) + ".JPG";
    copy_file_atomic(pano_fixture("landscape_90x60.jpg"), watch / name);
    const std::string yaw = std::to_string(120 * (pos - 1)) + ".000";
    // The fields follow the order of the header line above. The shutter is left empty, the yaw is
    // written twice, as target and as measured value, and the time is only a filler.
    log += name + ",1," + std::to_string(pos) + ",1,+0,," + yaw + "," + yaw + ",0.000,0.000,t\r\n";
  }
  write_file_atomic(folder / "pano_log.csv", log);
  // The log holds bare names, so the folder given here is the only hint of where the photos are.
  const PanoLog read = read_pano_log(folder, Json{{"photo_folder", watch.string()}});
  ASSERT_EQ(write_pano_projects(folder, PanoPlan{}, read.frames).size(), 2u);
  const auto lines = image_lines(pto());
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    // named_file() looks for a bare name in the session folder, where none of these photos lies,
    // so the check holds only when the line gives the full path.
    EXPECT_TRUE(fs::is_regular_file(testing::named_file(folder, line))) << line;
    EXPECT_EQ(item(line, "w") + "x" + item(line, "h"), "90x60") << line;
  }
  if (installed("checkpto")) {
    EXPECT_EQ(checkpto_stacks(hugin_path(folder, false).string()), 3);
  }
}

// The first photo alone decides for the whole project. After a.CR2 every name gets the ending
// .tif, even b.jpg and the c that had no ending, and the project goes to a file of its own ending
// in _tif.pto. The .card names do not count as raw, so the first call writes the plain project.
TEST_F(Projects, ARawFirstPhotoNamesTiffsInItsOwnProject) {
  // The shutter-cable run's placeholders first, then the imported raw photos.
  write({frame("a.card", 1, 1, 1, "+0", "0.000", "0.000"), frame("b.card", 1, 2, 1, "+0", "90.000", "0.000")});
  ASSERT_FALSE(pto().empty());
  const std::string first = pto();
  const std::vector<fs::path> written =
      write({frame("a.CR2", 1, 1, 1, "+0", "0.000", "0.000"), frame("b.jpg", 1, 2, 1, "+0", "90.000", "0.000"),
             frame("c", 1, 3, 1, "+0", "180.000", "0.000")});
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], folder / "pano_20240531_140209_tif.pto");
  const auto lines = image_lines(pto(true));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(item(lines[0], "n"), "\"a.tif\"");
  EXPECT_EQ(item(lines[1], "n"), "\"b.tif\"");
  EXPECT_EQ(item(lines[2], "n"), "\"c.tif\"");
  EXPECT_EQ(pto(), first);  // the earlier project stays beside it

  // A JPEG first photo keeps every photo's own name, raw ones included.
  write({frame("a.jpg", 1, 1, 1, "+0", "0.000", "0.000"), frame("b.NEF", 1, 2, 1, "+0", "90.000", "0.000")});
  const auto own = image_lines(pto());
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(item(own[1], "n"), "\"b.NEF\"");
}

// Whether a photo lies in the folder is judged on the resolved path, not on its spelling: the
// detour through ".." still ends up as the bare in.jpg. Neither file exists, so naming does not
// depend on the photo being there.
TEST_F(Projects, APhotoOutsideTheFolderIsNamedByItsFullPath) {
  const fs::path elsewhere = tmp / "watch" / "IMG_0001.jpg";
  const fs::path inside_by_detour = folder / ".." / folder.filename() / "in.jpg";
  write({frame("IMG_0001.jpg", 1, 1, 1, "+0", "0.000", "0.000", "0.000", elsewhere.string()),
         frame("in.jpg", 1, 2, 1, "+0", "90.000", "0.000", "0.000", inside_by_detour.string())});
  const auto lines = image_lines(pto());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(item(lines[0], "n"), "\"" + elsewhere.string() + "\"");
  EXPECT_EQ(item(lines[1], "n"), "\"in.jpg\"");
}

TEST_F(Projects, LensesAndMounts) {
  struct Case {
    std::string lens, mount, type, orientation, f, roll, v;
  };
  for (const Case& c : {Case{"circular", "landscape", "fisheye", "landscape", "2", "0", "257.8310"},
                        Case{"fisheye", "portrait_ccw", "fisheye", "portrait", "3", "-90", "257.8310"},
                        Case{"rect", "portrait_ccw", "rectilinear", "portrait", "0", "-90", "15.1893"}}) {
    const double focal = c.lens == "rect" ? 135.0 : 8.0;
    write({frame("a.jpg", 1, 1, 1, "+0", "0.000", "0.000")}, plan_json(focal, c.mount, c.lens));
    const std::string xml = papywizard();
    EXPECT_NE(xml.find("<lens type=\"" + c.type + "\">"), std::string::npos) << c.lens;
    EXPECT_NE(xml.find("<cameraOrientation>" + c.orientation + "<"), std::string::npos) << c.mount;
    const auto lines = image_lines(pto());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(item(lines[0], "f"), c.f) << c.lens;
    EXPECT_EQ(item(lines[0], "r"), c.roll) << c.mount;
    EXPECT_EQ(item(lines[0], "v"), c.v) << c.lens;
  }
  // A plan stored without "lens" reads as a rectilinear one.
  Json plan = plan_json(24.0, "landscape");
  plan.erase("lens");
  write({frame("a.jpg", 1, 1, 1, "+0", "0.000", "0.000")}, plan);
  EXPECT_NE(papywizard().find("<lens type=\"rectilinear\">"), std::string::npos);
}

// The Papywizard file is written first, so a fault found only while the Hugin project is built
// leaves it behind. A missing key or a number stored as text stops before both files; a focal
// length of 0 or an unknown mount is noticed only at the second.
TEST_F(Projects, FaultsOfThePlanStopBeforeTheirFile) {
  const std::vector<Json> frames = {frame("a.jpg", 1, 1, 1, "+0", "0.000", "0.000")};
  struct Case {
    std::string key;
    Json value;  // null: the key is removed
    bool papywizard_written;
  };
  for (const Case& c : {Case{"focal", nullptr, false}, Case{"sw", "36", false}, Case{"mount", nullptr, false},
                        Case{"focal", 0.0, true}, Case{"mount", "upside_down", true}}) {
    // Each case starts with an empty folder, or a file from the case before would answer the
    // exists() checks.
    fs::remove_all(folder);
    fs::create_directories(folder);
    Json plan = plan_json();
    if (c.value.is_null()) {
      plan.erase(c.key);
    } else {
      plan[c.key] = c.value;
    }
    EXPECT_THROW(write(frames, plan), ValueError) << c.key;
    EXPECT_EQ(fs::exists(papywizard_path(folder)), c.papywizard_written) << c.key;
    EXPECT_FALSE(fs::exists(hugin_path(folder, false))) << c.key;
  }
  Json no_sensor = plan_json();
  no_sensor["sw"] = 0.0;
  no_sensor["sh"] = 0.0;
  EXPECT_THROW(write(frames, no_sensor), ValueError);
  // A row without even a photo key is an error, unlike a row that names a photo but lacks its
  // pitch, which is quietly left out.
  EXPECT_THROW(write({Json{{"row", 1}}}), ValueError);
}

// All three damaged rows name a photo, so the rule for frames without one does not explain their
// absence. cut has no pitch, torn has an exposure value that is a sign without a number, and nulls
// has neither a yaw nor a target to fall back on. Only a.jpg remains.
TEST_F(Projects, ARowACrashCutShortIsLeftOutOfBoth) {
  Json cut = frame("b.jpg", 1, 2, 1, "+0", "90.000", "0.000");
  cut.erase("pitch");
  cut.erase("time");
  Json torn = frame("c.jpg", 1, 3, 1, "+", "180.000", "0.000");
  Json nulls = frame("d.jpg", 1, 4, 1, "+0", "270.000", "0.000");
  nulls["yaw"] = nullptr;
  nulls["yaw_target"] = nullptr;
  write({frame("a.jpg", 1, 1, 1, "+0", "0.000", "0.000"), cut, torn, nulls});
  EXPECT_EQ(image_lines(pto()).size(), 1u);
  EXPECT_EQ(papywizard().find("b.jpg"), std::string::npos);
}

TEST_F(Projects, BothFilesAreCrLfUtf8WithoutMarkAndNoTemporaryIsLeft) {
  write({frame("ä.jpg", 1, 1, 1, "+0", "0.000", "0.000")});
  for (const std::string& text : {papywizard(), pto()}) {
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.ends_with("\r\n"));
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      // The test for at > 0 comes first, since a line feed at the very start of the text has no
      // character before it to look at.
      ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << at;
    }
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }
}

// ---------------------------------------------------------------- the real tools

TEST_F(Projects, XmllintAcceptsEveryPapywizardFileHyphensIncluded) {
  // The macro skips by returning from the function it stands in, so it belongs directly in the
  // test body. Tests that can still prove something without the tool ask installed() instead.
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  // XML allows neither two hyphens in a row inside a comment nor a hyphen right before its end.
  // The names try both, and the last one adds characters with a meaning in markup.
  for (const char* session : {"my--pano", "a---b-", "x&y <z> \"q\""}) {
    // Moving the fixture's folder changes the names of the project files too, so papywizard() and
    // write() follow each session.
    folder = tmp / session;
    fs::create_directories(folder);
    const std::vector<Json> frames = {frame(std::string(session) + "--1-.jpg", 1, 1, 1, "+0", "0.000", "0.000")};
    // A quotation mark in the photo's name refuses the Hugin project after
    // the Papywizard file is written.
    if (std::string(session).find('"') != std::string::npos) {
      // The Papywizard file is already there when the Abort comes, so xmllint below has a file to
      // read in this case too.
      EXPECT_THROW(write_pano_projects(folder, plan_json(), frames), Abort);
    } else {
      write(frames);
    }
    const testing::ToolRun lint = testing::run_tool("xmllint", {"--noout", papywizard_path(folder).string()});
    EXPECT_EQ(lint.exit_code, 0) << session << ": " << lint.err;
    EXPECT_EQ(papywizard().find("<!-- " + std::string(session)), std::string::npos);
  }
  // folder points to the last session by now, so the first one is reached through its own path.
  // Each pair of hyphens is split by a space, while the single one before .jpg stays.
  EXPECT_NE(tmp.read(papywizard_path(tmp / "my--pano")).find("<!-- my- -pano- -1-.jpg -->"), std::string::npos);
}

// Nine images in brackets of three have to come out as three stacks. write() only asks for more
// than none, so the exact count is checked here. The photos are not on disk.
TEST_F(Projects, CheckptoCountsOneStackPerPosition) {
  REQUIRE_TOOL("checkpto", "hugin-tools");
  std::vector<Json> frames;
  for (int pos = 1; pos <= 3; ++pos) {
    for (int b = 1; b <= 3; ++b) {
      frames.push_back(frame("p" + std::to_string(pos) + "_b" + std::to_string(b) + ".jpg", 1, pos, b,
                             b == 1 ? "+0" : (b == 2 ? "-2" : "+2"), std::to_string(120 * (pos - 1)) + ".000",
                             "0.000"));
    }
  }
  write(frames);
  EXPECT_EQ(checkpto_stacks(hugin_path(folder, false).string()), 3);
}

// Unlike checkpto, nona opens the images, so every frame gets a real file. Three pairings of shape
// and mount are rendered: a level one, an upright file that needs no roll, and a wide file on a
// portrait mount that does.
TEST_F(Projects, NonaRendersLandscapeAndPortraitShapedPhotos) {
  REQUIRE_TOOL("checkpto", "hugin-tools");
  REQUIRE_TOOL("nona", "hugin-tools");
  struct Case {
    const char* fixture;
    const char* mount;
  };
  for (const Case& c : {Case{"landscape_90x60.jpg", "landscape"}, Case{"portrait_60x90.jpg", "portrait_cw"},
                        Case{"landscape_90x60.jpg", "portrait_ccw"}}) {
    // The render lands in the session folder, so without clearing it the render0000.tif of one
    // case would pass for the next.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<Json> frames;
    for (int pos = 1; pos <= 4; ++pos) {
      const std::string name = "p" + std::to_string(pos) + ".jpg";
      photo(c.fixture, name);
      frames.push_back(frame(name, 1, pos, 1, "+0", std::to_string(90 * (pos - 1)) + ".000", "0.000"));
    }
    write(frames, plan_json(24.0, c.mount));
    const fs::path project = hugin_path(folder, false);
    EXPECT_EQ(checkpto_stacks(project.string()), 4) << c.fixture << " " << c.mount;
    const fs::path out = folder / "render";
    const testing::ToolRun nona = testing::run_tool("nona", {"-m", "TIFF_m", "-o", out.string(), project.string()});
    EXPECT_EQ(nona.exit_code, 0) << c.fixture << " " << c.mount << ": " << nona.out << nona.err;
    // TIFF_m writes one file per image and adds a four-digit number to the output name, so 0000 is
    // the first image.
    EXPECT_TRUE(fs::exists(folder / "render0000.tif")) << c.fixture << " " << c.mount;
  }
}

}  // namespace
}  // namespace pivotta

// What the panorama run leaves beside its photos: one sidecar per photo with
// the frame's own fields (card placeholders included, no preview for them),
// and the stitching projects written at the end however the run ends, from the
// kept rows of a resume first and then the frames it shot.
#include "tests/app/panorama/run_fixture.h"

#include "app/core/identity.h"
#include "app/panorama/projects.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/panorama/project_tools.h"
#include "app/panorama/pano_planning.h"
#include "tests/support/app/log_cuts.h"

namespace pivotta::testing {
namespace {

std::size_t image_count(const std::string& pto) {
  std::size_t n = 0;
  for (std::size_t at = pto.find("\r\ni "); at != std::string::npos; at = pto.find("\r\ni ", at + 1)) ++n;
  return n;
}

TEST_F(PanoRunTest, EachPhotoGetsItsSidecarAndTheRunItsProjects) {
  engine = std::make_shared<FakeCamera>();
  plan.bracket = "aeb";
  plan.frames = 3;
  yaw_finals = {101.0, std::nullopt, 341.0};  // the second move reports no position
  ASSERT_EQ(shoot(one_row(3), false), "");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 10u);

  const fs::path photo = folder() / rows[2][0];
  EXPECT_EQ(tmp.read(sidecar_path(photo)),
            xmp_sidecar_text({{"Tool", std::string(TOOL_NAME) + " " + std::string(VERSION)},
                              {"Pass", std::string("panorama")},
                              {"PanoRow", std::int64_t{1}},
                              {"PanoPos", std::int64_t{1}},
                              {"Bracket", std::int64_t{2}},
                              {"BracketEV", std::string("-2")},
                              {"YawDeg", std::string("1.000")},
                              {"PitchDeg", std::string("0.000")},
                              {"CapturedAt", rows[2][10]}}));
  // without a position reached the yaw is left out
  const std::string second = tmp.read(sidecar_path(folder() / rows[4][0]));
  EXPECT_EQ(second.find("YawDeg"), std::string::npos);
  EXPECT_NE(second.find("zrpt:PanoPos=\"2\""), std::string::npos);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(fs::exists(sidecar_path(folder() / rows[i][0]))) << i;
  EXPECT_EQ(bridge->count("pano_photo"), 9u);

  const std::string pto = tmp.read(hugin_path(folder(), false));
  EXPECT_EQ(image_count(pto), 9u);
  // the second position, with no yaw measured, is placed at its planned 120
  EXPECT_NE(pto.find(" y120.000 "), std::string::npos);
  EXPECT_NE(tmp.read(papywizard_path(folder())).find("id=\"9\""), std::string::npos);

  if (installed("xmllint")) {
    const ToolRun lint = run_tool("xmllint", {"--noout", sidecar_path(photo).string()});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
  }
  if (installed("checkpto") && installed("nona")) {
    EXPECT_EQ(checkpto_stacks(hugin_path(folder(), false).string()), 3);
    const ToolRun nona =
        run_tool("nona", {"-m", "TIFF_m", "-o", (tmp / "render").string(), hugin_path(folder(), false).string()});
    EXPECT_EQ(nona.exit_code, 0) << nona.out << nona.err;
  }
}

TEST_F(PanoRunTest, StopInAPanMoveLeavesProjectsOfTheFramesSoFar) {
  engine = std::make_shared<FakeCamera>();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "move YAW" && nth == 3) {
      run->cancel();
      return Reply::hold();
    }
    return default_reply(link, job, nth);
  };
  ASSERT_EQ(shoot(one_row(6)), "stopped");
  EXPECT_EQ(image_count(tmp.read(hugin_path(folder(), false))), 3u);
}

TEST_F(PanoRunTest, CardPlaceholdersGetSidecarsButNoPreview) {
  auto camera = std::make_shared<FakeCamera>("card");
  engine = camera;
  ASSERT_EQ(shoot(one_row(2), false), "");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "pano_r01_p001.card");
  EXPECT_TRUE(fs::exists(folder() / "pano_r01_p001.xmp"));
  EXPECT_EQ(bridge->count("pano_photo"), 0u);
  // the projects name the placeholders until the card import writes them again
  EXPECT_NE(tmp.read(hugin_path(folder(), false)).find("n\"pano_r01_p002.card\""), std::string::npos);
}

TEST_F(PanoRunTest, AResumesProjectsHoldTheKeptRowsFirst) {
  engine = std::make_shared<FakeCamera>();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "move YAW" && nth == 2) {
      run->cancel();
      return Reply::hold();
    }
    return default_reply(link, job, nth);
  };
  ASSERT_EQ(shoot(one_row(4), false), "stopped");
  const fs::path dir = folder();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    return default_reply(link, job, nth);
  };
  ASSERT_EQ(resume_from(dir, false), "");
  const std::string pto = tmp.read(hugin_path(dir, false));
  ASSERT_EQ(image_count(pto), 4u);
  const std::size_t first = pto.find("n\"pano_r01_p001.jpg\"");
  const std::size_t third = pto.find("n\"pano_r01_p003.jpg\"");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, third);
  EXPECT_NE(pto.find("f0 v73.7398"), std::string::npos) << "the kept first photo sets the field of view";
  EXPECT_NE(pto.find("i w90 h60 "), std::string::npos) << "and the size";
}

// A watch camera's photos stay in its watch folder, which the session record
// names: after a RESUME the projects name every photo there, those shot
// before the stop too, at the photos' own size. Before, the kept rows were
// named by their bare names, in the session folder where they are not, and
// the project took 6000 x 4000 from a first photo it could not find.
TEST_F(PanoRunTest, AWatchFolderResumesProjectsNameEveryPhotoWhereItIs) {
  const fs::path watch = tmp / "watch";
  fs::create_directories(watch);
  engine = std::make_shared<FakeCamera>("watch", watch);
  plan.engine = "watch";
  plan.watch = watch.string();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "move YAW" && nth == 2) {
      run->cancel();
      return Reply::hold();
    }
    return default_reply(link, job, nth);
  };
  ASSERT_EQ(shoot(one_row(3), false), "stopped");
  const fs::path dir = folder();
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    return default_reply(link, job, nth);
  };
  ASSERT_EQ(resume_from(dir, false), "");
  const std::vector<std::string> lines = image_lines(tmp.read(hugin_path(dir, false)));
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    const fs::path photo = named_file(dir, line);
    EXPECT_TRUE(fs::is_regular_file(photo)) << line;
    EXPECT_EQ(photo.parent_path(), watch) << line;
    EXPECT_EQ(item(line, "w") + "x" + item(line, "h"), "90x60") << line;
  }
  if (installed("checkpto")) {
    EXPECT_EQ(checkpto_stacks(hugin_path(dir, false).string()), 3);
  }
}

// A 3-frame bracket stopped after two positions whose last row (position 2's
// +2 EV frame) a power cut tore, however it was cut: the search counts one
// position done and names the torn line, and the resume shoots position 2
// again, so its log holds each frame once and whole and the projects place
// all three frames. Before, a cut row whose "row" and "pos" still parsed made
// position 2 done: the resume wrote the cut row back into the log for good,
// and a row cut before its "pitch" was placed nowhere.
TEST_F(PanoRunTest, ATornLastRowIsShotAgainHoweverItWasCut) {
  plan.bracket = "aeb";
  plan.frames = 3;
  const std::string header = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n";
  const std::size_t cuts = row_cuts("a,bc,d\r\n", 1).size();
  for (std::size_t c = 0; c < cuts; ++c) {
    auto camera = std::make_shared<FakeCamera>();
    camera->fail_at(7, std::make_exception_ptr(capture::CaptureTimeout("no photo after 90 s")));
    engine = camera;
    ASSERT_EQ(shoot(one_row(4), false), "no photo arrived in time (no photo after 90 s)");
    const fs::path dir = folder();
    const std::string log = read_file_bytes(dir / "pano_log.csv");
    ASSERT_TRUE(log.ends_with("\r\n"));
    const std::size_t last = log.rfind("\r\n", log.size() - 3) + 2;
    const LogCut cut = row_cuts(log.substr(last), 7)[c];
    SCOPED_TRACE(cut.name);
    write_file_atomic(dir / "pano_log.csv", log.substr(0, last) + cut.text);

    const PanoSearch found = stopped_sessions(tmp.path().string());
    ASSERT_EQ(found.sessions.size(), 1u);
    EXPECT_EQ(found.sessions[0].done, 1);
    EXPECT_EQ(found.refused,
              (std::vector<std::string>{(dir / "pano_log.csv").string() + " line 7 is cut short: left out."}));

    ASSERT_EQ(resume_from(dir, false), "");
    EXPECT_EQ(progress("move").front().at("index"), 1);
    const std::vector<CsvRow> rows = log_rows();
    std::vector<std::string> frames;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].size(), 11u) << r;
      frames.push_back(rows[r].at(2) + "/" + rows[r].at(3));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"1/1", "1/2", "1/3", "2/1", "2/2", "2/3", "3/1", "3/2", "3/3", "4/1",
                                                "4/2", "4/3"}));
    const std::string pto = tmp.read(hugin_path(dir, false));
    EXPECT_EQ(image_count(pto), 12u);
    EXPECT_NE(pto.find("n\"pano_r01_p002_b3.jpg\""), std::string::npos);
  }
}

}  // namespace
}  // namespace pivotta::testing

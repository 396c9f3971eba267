// What a stepped motion run writes for each photo, value by value: the photo's
// sidecar and its row of "motion_log.csv", compared byte for byte with the text
// the frame's own figures give (the targets on the curves, the positions the
// units reported, the frame's time on the move), for a time-lapse and a
// stop-motion run on scripted links. The continuous time-lapse's files are in
// motion_realtime_test.cpp.
#include <gtest/gtest.h>

#include <regex>

#include "app/core/csv.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/app/keyframes/motion_fixture.h"
#include "tests/support/app/disk_order.h"

namespace pivotta::testing {
namespace {

// Every row of the log as written, the header first.
std::vector<std::string> log_lines(const TempDir& tmp, const fs::path& dir) {
  const std::string text = tmp.read(dir / "motion_log.csv");
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  return out;
}

// The local ISO time a row carries (the run's wall clock, to the second).
std::string time_cell(const CsvRow& row) {
  EXPECT_TRUE(std::regex_match(row.at(5), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << row.at(5);
  return row.at(5);
}

class MotionRunFiles : public MotionTest {
 protected:
  MotionRunFiles() {
    // The first frame's precise moves land on the keys; each later step lands
    // a little off its target, the slider nudged into place on the last.
    respond = [](const std::string&, const std::string& job, std::size_t nth) {
      if (job == "move PAN") return Reply{Json{{"final", 0.0}}};
      if (job == "move SLIDE") return Reply{Json{{"final", 2.0}}};
      if (job == "step PAN") {
        return Reply{Json{{"held", false}, {"nudged", false}, {"gain", 1.0}, {"final", nth == 0 ? 10.0126 : 19.9994}}};
      }
      if (job == "step SLIDE") {
        return Reply{Json{{"held", nth == 0}, {"nudged", nth == 1}, {"gain", 1.0}, {"final", nth == 0 ? 6.0 : 9.9876}}};
      }
      return Reply{Json::object()};
    };
  }

  // PAN 0 -> 20 and SLIDE 2 -> 10 over 10 s.
  static MotionKeys keys() { return {mkey(0, {{"PAN", 0.0}, {"SLIDE", 2.0}}), mkey(10, {{"PAN", 20.0}, {"SLIDE", 10.0}})}; }
  MotionAxes pan_and_slide() const { return {{"PAN", {pan, "pan"}}, {"SLIDE", {slide, "slide"}}}; }

  static std::string tool() { return "Pivotta 1.2.0"; }
};

TEST_F(MotionRunFiles, ATimeLapseWritesEachFramesSidecarAndRowFromItsOwnFigures) {
  plan = Json{{"mode", "timelapse"}, {"frames", 3},    {"interval", 0},
              {"settle", 0},         {"precise", false}, {"out_folder", tmp.path().string()}, {"session", "tl"}};
  const auto camera = std::make_shared<FakeCamera>();
  ASSERT_EQ(play("timelapse", pan_and_slide(), keys(), std::nullopt, camera), "");
  const fs::path dir = *run->folder();

  // Each frame's time on the move and the positions its units reported, to three places.
  const struct {
    std::int64_t frame;
    const char* time, *pan, *slide;
  } frames[] = {{1, "0.000", "0.000", "2.000"}, {2, "5.000", "10.013", "6.000"}, {3, "10.000", "19.999", "9.988"}};
  for (const auto& f : frames) {
    EXPECT_EQ(tmp.read(dir / ("tl_f000" + std::to_string(f.frame) + ".xmp")),
              xmp_sidecar_text({{"Tool", tool()},
                                {"Pass", std::string("timelapse")},
                                {"Frame", f.frame},
                                {"MoveTimeS", std::string(f.time)},
                                {"PanPos", std::string(f.pan)},
                                {"SlidePos", std::string(f.slide)}}))
        << f.frame;
  }

  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  const std::vector<std::string> lines = log_lines(tmp, dir);
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "frame,time_s,photo,targets,measured,time,how\r\n");
  EXPECT_EQ(lines[1], "1,0.000,tl_f0001.jpg,\"{\"\"PAN\"\": 0.0, \"\"SLIDE\"\": 2.0}\","
                      "\"{\"\"PAN\"\": 0.0, \"\"SLIDE\"\": 2.0}\"," +
                          time_cell(rows[1]) + ",\"{\"\"PAN\"\": \"\"move\"\", \"\"SLIDE\"\": \"\"move\"\"}\"\r\n");
  EXPECT_EQ(lines[2], "2,5.000,tl_f0002.jpg,\"{\"\"PAN\"\": 10.0, \"\"SLIDE\"\": 6.0}\","
                      "\"{\"\"PAN\"\": 10.0126, \"\"SLIDE\"\": 6.0}\"," +
                          time_cell(rows[2]) + ",\"{\"\"PAN\"\": \"\"move\"\", \"\"SLIDE\"\": \"\"held\"\"}\"\r\n");
  EXPECT_EQ(lines[3], "3,10.000,tl_f0003.jpg,\"{\"\"PAN\"\": 20.0, \"\"SLIDE\"\": 10.0}\","
                      "\"{\"\"PAN\"\": 19.9994, \"\"SLIDE\"\": 9.9876}\"," +
                          time_cell(rows[3]) + ",\"{\"\"PAN\"\": \"\"move\"\", \"\"SLIDE\"\": \"\"nudge\"\"}\"\r\n");
}

TEST_F(MotionRunFiles, AStopMotionFramesTimeIsItsPlaceOnTheMoveAndAnAxisWithoutAPositionIsLeftOut) {
  plan = Json{{"mode", "stopmotion"}, {"frames", 4}, {"settle", 0}, {"precise", false},
              {"out_folder", tmp.path().string()}, {"session", "sm"}};
  // The slider's steps report no position.
  const Responder steps = respond;
  respond = [steps](const std::string& link, const std::string& job, std::size_t nth) {
    if (job == "step SLIDE") return Reply{Json{{"held", false}, {"nudged", false}, {"final", nullptr}}};
    return steps(link, job, nth);
  };
  const auto camera = std::make_shared<FakeCamera>();
  ASSERT_EQ(play("stopmotion", pan_and_slide(), keys(), std::nullopt, camera,
                 [this](MotionRun& r) {
                   bridge->on_record([&r](const BridgeCall& call) {
                     if (call.signal == "motion_pause") r.resume();
                   });
                 }),
            "");
  const fs::path dir = *run->folder();
  EXPECT_EQ(tmp.read(dir / "sm_f0002.xmp"),
            xmp_sidecar_text({{"Tool", tool()},
                              {"Pass", std::string("stopmotion")},
                              {"Frame", std::int64_t{2}},
                              {"MoveTimeS", std::string("3.333")},
                              {"PanPos", std::string("10.013")}}));
  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  const std::vector<std::string> lines = log_lines(tmp, dir);
  ASSERT_EQ(lines.size(), 5u);
  // A third of the way along the eased curves: both axes 0.2384 of their travel.
  EXPECT_EQ(lines[2], "2,3.333,sm_f0002.jpg,\"{\"\"PAN\"\": 4.769, \"\"SLIDE\"\": 3.907}\","
                      "\"{\"\"PAN\"\": 10.0126, \"\"SLIDE\"\": null}\"," +
                          time_cell(rows[2]) + ",\"{\"\"PAN\"\": \"\"move\"\", \"\"SLIDE\"\": \"\"move\"\"}\"\r\n");
}

// A photo a camera's server wrote without syncing it is synced with its folder
// before the row that names it, and so is a raw twin it wrote beside it: a
// power cut never leaves a row naming a photo that is not whole (see
// tests/support/app/disk_order.h).
TEST_F(MotionRunFiles, EachPhotoIsSyncedBeforeItsRow) {
  for (const std::string twin : {"", ".NEF"}) {
    plan = Json{{"mode", "timelapse"}, {"frames", 3},    {"interval", 0},
                {"settle", 0},         {"precise", false}, {"out_folder", tmp.path().string()}, {"session", "tl"}};
    const auto camera = std::make_shared<UnsyncedCamera>(tiny_jpeg(), "dcc", fs::path(), twin);
    DiskOrder order;
    ASSERT_EQ(play("timelapse", pan_and_slide(), keys(), std::nullopt, camera), "") << twin;
    EXPECT_EQ(order.named(), (std::vector<std::string>{"tl_f0001.jpg", "tl_f0002.jpg", "tl_f0003.jpg"})) << twin;
    EXPECT_EQ(order.unsynced(), std::vector<std::string>{}) << twin;
  }
}

}  // namespace
}  // namespace pivotta::testing

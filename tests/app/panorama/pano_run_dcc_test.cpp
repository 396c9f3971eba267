// The panorama run's shutter bracket through the camera server's engine and the
// stand-in server: the bracket's note and warning, each frame's speed set before
// it is fired, and the base speed restored at the end and after STOP.
#include "tests/app/panorama/run_fixture.h"

#include "app/core/capture_clock.h"
#include "tests/support/app/stand_in_dcc_server.h"

namespace pivotta::testing {
namespace {

class PanoDccTest : public PanoRunTest {
 protected:
  PanoDccTest() {
    plan.bracket = "shutter";
    plan.frames = 3;
    plan.ev = 2.0;
    plan.order = "zero_first";
    server.set_property("shutterspeed", "1/125");
    server.set_values("shutterspeed", {"1/500", "1/250", "1/125", "1/60", "1/30", "1/15", "Bulb"});
    engine = std::make_shared<capture::DccEngine>(capture::DccEngine::Options{
        .host = StandInDccServer::HOST, .port = server.port(), .clock = capture_clock(clock)});
  }

  // The photos of `positions` one-row positions, in shooting order.
  void captures(int positions) {
    const std::string jpeg = read_file_bytes(pano_fixture("landscape_90x60.jpg"));
    for (int p = 1; p <= positions; ++p) {
      for (int b = 1; b <= 3; ++b) {
        // The fixed "p00" prefix gives the right name only for positions 1 to 9.
        const std::string name = "pano_r01_p00" + std::to_string(p) + "_b" + std::to_string(b) + ".jpg";
        server.on_capture({.reported = name, .file = name, .bytes = jpeg});
      }
    }
  }

  std::vector<std::string> speeds_set() const {
    std::vector<std::string> out;
    for (const DccRequest& r : server.requests()) {
      // Requests are kept in order of arrival, so the result shows both which speeds were set and
      // when.
      if (r.route == "set shutterspeed") out.push_back(r.params.at("param2"));
    }
    return out;
  }

  StandInDccServer server;
};

TEST_F(PanoDccTest, EachFramesSpeedIsSetAndTheBaseRestored) {
  captures(2);
  const std::string done = shoot(one_row(2), false);
  ASSERT_EQ(done, "");
  // Three speeds for each of two positions, then one more 1/125 to restore the base: seven in all.
  EXPECT_EQ(speeds_set(), (std::vector<std::string>{"1/125", "1/500", "1/30", "1/125", "1/500", "1/30", "1/125"}));
  const std::vector<Json> info = progress("info");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].at("text"), "Bracket from 1/125: +0 EV = 1/125  -2 EV = 1/500  +2 EV = 1/30");
  EXPECT_TRUE(progress("warn").empty());
  EXPECT_EQ(progress("shoot")[1]["text"], "Frame 2 of 3 (-2 EV, 1/500)");
  const std::vector<CsvRow> rows = log_rows();
  ASSERT_EQ(rows.size(), 7u);
  // Row 0 is the header, so this is the second frame. Its time differs from run to run and is
  // compared with itself.
  EXPECT_EQ(rows[2], (CsvRow{"pano_r01_p001_b2.jpg", "1", "1", "2", "-2", "1/500", "0.000", "0.000", "0.000",
                             "0.000", rows[2][10]}));
  EXPECT_EQ(session()["base_shutter"], "1/125");
  EXPECT_EQ(bridge->count("pano_photo"), 6u);
}

TEST_F(PanoDccTest, SpeedsFarFromTheirOffsetAreWarnedOf) {
  server.set_values("shutterspeed", {"1/250", "1/125", "1/60", "1/30"});
  captures(1);
  ASSERT_EQ(shoot(one_row(1), false), "");
  const std::vector<Json> warn = progress("warn");
  ASSERT_EQ(warn.size(), 1u);
  // The list ends at 1/250, so -2 EV cannot be met, while +2 EV still finds 1/30 and is not
  // mentioned.
  EXPECT_EQ(warn[0].at("text"), "The camera can't reach -2 EV exactly from 1/125 -- nearest speeds used.");
}

TEST_F(PanoDccTest, StopRestoresTheBaseSpeed) {
  captures(2);
  respond = [this](const std::string& link, const std::string& job, std::size_t nth) {
    // nth counts from 0, so this is the move to the second position. The reply is held back, so
    // the stop comes while the head is still moving.
    if (job == "move YAW" && nth == 1) {
      run->cancel();
      return Reply::hold();
    }
    return default_reply(link, job, nth);
  };
  EXPECT_EQ(shoot(one_row(2), false), "stopped");
  // Only position 1 was shot: its three speeds, then the base again. The log likewise has a header
  // and three rows.
  EXPECT_EQ(speeds_set(), (std::vector<std::string>{"1/125", "1/500", "1/30", "1/125"}));
  EXPECT_EQ(log_rows().size(), 4u);
}

TEST_F(PanoDccTest, UnreadableSpeedsEndTheRunBeforeAnyMove) {
  // Bulb has no exposure time to step from, so no bracket can be worked out. The run must end
  // before it moves a head or writes a session that RESUME could find.
  server.set_values("shutterspeed", {"Bulb"});
  EXPECT_EQ(shoot(one_row(2), false),
            "The camera's shutter speeds could not be read -- set the camera to Manual (M) and try again.");
  EXPECT_EQ(job_count(*pan, "move YAW"), 0u);
  EXPECT_FALSE(fs::exists(folder() / "session.json"));
  EXPECT_TRUE(fs::is_empty(folder()));
}

}  // namespace
}  // namespace pivotta::testing

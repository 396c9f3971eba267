// The focus stack end to end: a real link on its own thread over the threaded
// simulator's slider, on a clock that runs ten times faster than real time,
// with the camera server's engine against the stand-in server. A 20-position
// stack and a reversed one leave their record, log, photos and sidecars, read
// back by Python's json and csv modules, xmllint and exiftool; every move of
// the stack ends from the stack's side (the move trace's "side") within the
// run's tolerances. The shutter-cable engine without a link to fire through
// ends the run with its fault text.
//
// The link, the run and the simulated unit take part in the clock; the camera
// server answers in real time while the run waits for it, and time stands
// meanwhile. Every wait below ends on the awaited signal, its bound only ends a
// failing test.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "tests/support/source_paths.h"
#include "app/card/card_engine.h"
#include "app/core/atomic_file.h"
#include "app/core/capture_clock.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/core/worker_set.h"
#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/stack/stack_run.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/sim_link_support.h"
#include "tests/support/app/stand_in_dcc_server.h"
#include "tests/support/app/stepped_clock.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

// The lines a tool printed, each split at white space.
std::vector<std::vector<std::string>> words_of(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    lines.push_back(row);
  }
  return lines;
}

std::vector<double> even_positions(double from, double to, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(from + (to - from) * i / (n - 1));
  return out;
}

class StackOnSim : public ::testing::Test {
 protected:
  StackOnSim() {
    clock->take_part("test");
    plan.session = "bug";
    plan.out_folder = (tmp / "out").string();
    plan.engine = "dcc";
    plan.settle = 0.3;
    plan.return_near = true;
    const LinkFactory make = link_factory({.backend = sim, .clock = clock, .workers = workers, .routines = {}});
    const ScanRows rows = sim->world().scan();
    link = make(rows[2].to_json(), "ZuvovaZUV", bridge);
    link->set_trace_dir(tmp / "traces");
    link->start();
    EXPECT_TRUE(heard(*clock, *bridge, "linked", 1));
    jpeg = read_file_bytes(fs::path(::pivotta::testing::test_fixtures_dir()) / "pano" / "landscape_90x60.jpg");
  }
  ~StackOnSim() override {
    link->quit();
    EXPECT_TRUE(heard(*clock, *bridge, "unlinked", 1));
    EXPECT_TRUE(workers->join_within(*clock, 600.0, 1.0).empty());
    clock->close();
  }

  std::shared_ptr<capture::CameraEngine> dcc() {
    for (std::size_t i = 1; i <= plan.positions.size(); ++i) {
      const std::string name = fmt::format("bug_{:03d}.jpg", i);
      server.on_capture({.reported = name, .file = name, .bytes = jpeg});
    }
    return std::make_shared<capture::DccEngine>(capture::DccEngine::Options{
        .host = StandInDccServer::HOST, .port = server.port(), .clock = capture_clock(clock)});
  }

  std::string stack(std::shared_ptr<capture::CameraEngine> engine) {
    bridge->clear();
    run = std::make_shared<StackRun>(StackRun::Setup{
        .bridge = bridge, .plan = plan, .link = link, .sdk = "slide", .engine = std::move(engine), .clock = clock});
    run->start();
    EXPECT_TRUE(heard(*clock, *bridge, "stack_done", 1, 600.0));
    EXPECT_TRUE(run->join_for(INFINITY));
    const std::vector<BridgeCall> done = bridge->calls("stack_done");
    EXPECT_EQ(done.size(), 1u);
    return done.empty() ? "(no done)" : done[0].args[0].get<std::string>();
  }

  // Everything a finished stack of plan.positions leaves, read by the tools.
  void check_finished_stack() {
    const fs::path dir = run->folder().value();
    const std::size_t n = plan.positions.size();
    const double direction = plan.positions.back() >= plan.positions.front() ? 1.0 : -1.0;

    const ToolRun meta = run_tool("python3", {"-c",
                                              "import json,sys\n"
                                              "m=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                              "print(' '.join(m.keys()))\n"
                                              "print(m['kind'],len(m['plan']['positions']))",
                                              (dir / "session.json").string()});
    ASSERT_EQ(meta.exit_code, 0) << meta.err;
    EXPECT_EQ(meta.out, "tool kind started plan photo_folder finished\nfocus_stack " + std::to_string(n) + "\n");

    // The log: its header and one row a position, each ended by CR LF.
    const std::string bytes = read_file_bytes(dir / "stack_log.csv");
    std::size_t crlf = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++crlf;
    EXPECT_EQ(crlf, n + 1);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<std::ptrdiff_t>(n + 1));
    const ToolRun csv = run_tool("python3", {"-c",
                                             "import csv,sys\n"
                                             "with open(sys.argv[1],newline='',encoding='utf-8') as f:\n"
                                             "  r=csv.reader(f)\n"
                                             "  print(' '.join(next(r)))\n"
                                             "  for row in r: print(' '.join(row))\n",
                                             (dir / "stack_log.csv").string()});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const auto rows = words_of(csv.out);
    ASSERT_EQ(rows.size(), n + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"photo", "frame", "target_mm", "slide_mm", "depth_mm", "time"}));
    // Every sidecar read by one xmllint, which names each one it cannot read.
    std::vector<std::string> lint_args{"--noout"};
    for (std::size_t i = 0; i < n; ++i) {
      const std::vector<std::string>& r = rows[i + 1];
      ASSERT_EQ(r.size(), 6u) << i;
      EXPECT_EQ(r[0], fmt::format("bug_{:03d}.jpg", i + 1));
      EXPECT_EQ(r[1], std::to_string(i + 1));
      EXPECT_NEAR(std::stod(r[2]), plan.positions[i], 5e-4);
      // Past the target in the stack's direction by at most 0.2 mm, short by at most 0.1 mm.
      const double past = (std::stod(r[3]) - plan.positions[i]) * direction;
      EXPECT_GE(past, -0.1 - 1e-9) << r[0] << " at " << r[3];
      EXPECT_LE(past, 0.2 + 1e-9) << r[0] << " at " << r[3];
      EXPECT_NEAR(std::stod(r[4]), std::fabs(plan.positions[i] - plan.positions[0]), 5e-4);
      const fs::path photo = dir / r[0];
      EXPECT_TRUE(fs::exists(photo)) << photo;
      const fs::path side = fs::path(photo).replace_extension(".xmp");
      EXPECT_TRUE(fs::exists(side)) << side;
      lint_args.push_back(side.string());
    }
    const ToolRun lint = run_tool("xmllint", lint_args);
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    const ToolRun exif =
        run_tool("exiftool", {"-api", "XMPAutoConv=0", "-G1", "-s", (dir / "bug_007.xmp").string()});
    ASSERT_EQ(exif.exit_code, 0) << exif.err;
    EXPECT_NE(exif.out.find("[XMP-zrpt]      StackFrame                      : 7"), std::string::npos) << exif.out;
    const std::string depth = fmt::format("{:.3f}", std::fabs(plan.positions[6] - plan.positions[0]));
    EXPECT_NE(exif.out.find("[XMP-zrpt]      StackDepthMm                    : " + depth), std::string::npos)
        << exif.out;
    EXPECT_EQ(bridge->count("stack_photo"), n);

    // The move trace: one block a move, the stack's from its own side, then the way back.
    const ToolRun trace = run_tool("python3", {"-c",
                                               "import csv,glob,sys\n"
                                               "for p in sorted(glob.glob(sys.argv[1]+'/move_trace_*.csv')):\n"
                                               "  with open(p,newline='',encoding='utf-8') as f:\n"
                                               "    for r in csv.DictReader(f):\n"
                                               "      if r['kind']=='end': print(r['axis'],r['target'],r['side'])\n",
                                               (tmp / "traces").string()});
    ASSERT_EQ(trace.exit_code, 0) << trace.err;
    const auto ends = words_of(trace.out);
    ASSERT_EQ(ends.size(), n + 1) << trace.out;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(ends[i][0], "SLIDE");
      EXPECT_NEAR(std::stod(ends[i][1]), plan.positions[i] / 10.0, 5e-4) << i;
      EXPECT_EQ(std::stod(ends[i][2]), direction) << "move " << i;
    }
    EXPECT_NEAR(std::stod(ends[n][1]), plan.positions[0] / 10.0, 5e-4) << "the way back";
    EXPECT_EQ(std::stod(ends[n][2]), -direction) << "the way back goes the way it travels";
  }

  TempDir tmp;
  std::shared_ptr<SteppedClock> clock = SteppedClock::make();
  std::shared_ptr<SimBackend> sim = std::make_shared<SimBackend>(SimOptions{.clock = clock, .seed = 11});
  std::shared_ptr<WorkerSet> workers = std::make_shared<WorkerSet>();
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::shared_ptr<ILink> link;
  StandInDccServer server;
  std::string jpeg;
  StackPlan plan;
  std::shared_ptr<StackRun> run;
};

TEST_F(StackOnSim, TwentyPositionsNearToFar) {
  plan.positions = even_positions(50.0, 73.75, 20);
  ASSERT_EQ(stack(dcc()), "");
  check_finished_stack();
}

TEST_F(StackOnSim, TwentyPositionsFarToNear) {
  plan.positions = even_positions(140.0, 116.25, 20);
  ASSERT_EQ(stack(dcc()), "");
  check_finished_stack();
}

TEST_F(StackOnSim, TheShutterCableWithoutALinkEndsWithItsFault) {
  plan.engine = "card";
  plan.positions = even_positions(50.0, 52.5, 3);
  EXPECT_EQ(stack(std::make_shared<CardEngine>(std::vector<std::shared_ptr<ILink>>{}, clock)),
            "no unit is connected to fire the shutter");
  EXPECT_EQ(bridge->count("stack_photo"), 0u);
  const fs::path dir = run->folder().value();
  EXPECT_FALSE(load_json_file(dir / "session.json").value.contains("finished"));
  EXPECT_EQ(read_file_bytes(dir / "stack_log.csv"), "photo,frame,target_mm,slide_mm,depth_mm,time\r\n");
}

TEST_F(StackOnSim, TheShutterCableFiresThroughTheSlidersLink) {
  plan.engine = "card";
  plan.positions = even_positions(50.0, 52.5, 3);
  ASSERT_EQ(stack(std::make_shared<CardEngine>(std::vector<std::shared_ptr<ILink>>{link}, clock,
                                               CardEngineOptions{.wait_s = 0.5})),
            "");
  const fs::path dir = run->folder().value();
  const std::vector<CsvRow> rows = read_csv(dir / "stack_log.csv");
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 1; i <= 3; ++i) {
    // The photo stays on the camera's card: its placeholder is logged and gets the sidecar.
    EXPECT_EQ(rows[i][0], fmt::format("bug_{:03d}.card", i));
    const fs::path side = dir / fmt::format("bug_{:03d}.xmp", i);
    const ToolRun lint = run_tool("xmllint", {"--noout", side.string()});
    EXPECT_EQ(lint.exit_code, 0) << side << lint.err;
  }
  EXPECT_EQ(bridge->count("stack_photo"), 0u) << "nothing to show of a photo on the card";
}

}  // namespace
}  // namespace pivotta::testing

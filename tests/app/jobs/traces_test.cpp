// The move and tuning trace files byte for byte, their names from the clock's
// local time, appends from two threads, folders that cannot be written, what
// python3's csv module reads from them, and the settle watch.

#include "app/jobs/traces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/jobs/goto_jobs.h"
#include "app/jobs/numeric_move.h"
#include "daderuvid/pyfmt.h"
#include "tests/app/jobs/jobs_fixture.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;
namespace pyfmt = daderuvid::pyfmt;

// Thirteen columns: the first seven describe the move and are repeated on each row of its block,
// the last six belong to the row. Rows end in CRLF, so the byte comparisons fail on a bare line
// feed.
const std::string HEADER = "move,axis,target,aim,side,final,error,phase,speed,time,pos,kind,reason\r\n";
const std::string TUNING_HEADER = "burst,speed,dir,phase,t_s,pos,reason,start_s\r\n";

class Traces : public JobsTest {
 protected:
  const Clock& clock() const { return *sim.clock(); }
  // Reads the clock at the moment of the call. A name or move time has to be taken before the
  // clock runs on, or it no longer matches what was written.
  std::string stamp(const char* pattern) const { return local_time_text(clock().wall(), pattern); }
  std::string wall() const { return pyfmt::fixed(clock().wall(), 3); }
  // One move of TILT with two reading rows.
  void write_tilt(const fs::path& folder, const Json& result) {
    write_move_trace(folder, "TILT", 12.3456, 12.0, -1.0, result,
                     {{"approach", "+0.060", "1700000000.000", "12.300", "", "call 0.03 loop 0.10"},
                      {"approach", "+0.060", "1700000000.500", "12.310", "stop", "target"}},
                     clock());
  }
};

TEST_F(Traces, ANewDaysFileHoldsTheHeaderABlockAndItsClosingRow) {
  write_tilt(tmp.path(), {{"final", 12.3}, {"error", nullptr}, {"reason", "target, at last"}});
  const std::string move = stamp("%H%M%S");
  // The 12.3456 passed as target comes out with three decimals, the side -1.0 as a whole number,
  // and the null error as an empty field, which gives the two commas at the end.
  const std::string cols = move + ",TILT,12.346,12.0,-1,12.3,,";
  EXPECT_EQ(tmp.read(tmp / ("move_trace_" + stamp("%Y%m%d") + ".csv")),
            HEADER + cols + "approach,+0.060,1700000000.000,12.300,,call 0.03 loop 0.10\r\n" + cols +
                "approach,+0.060,1700000000.500,12.310,stop,target\r\n" + cols + "end,," + wall() +
                ",12.3,end,\"target, at last\"\r\n");
}

TEST_F(Traces, LaterBlocksOfTheDayComeWithoutAHeaderAndANewDayStartsAFile) {
  write_tilt(tmp.path(), {{"final", 12.3}, {"error", 0.3}, {"reason", "target"}});
  sim.run(5.0);
  write_move_trace(tmp.path(), "PAN", 5.0, 5.0, 1.0, {{"final", 5}, {"error", -0.012}, {"reason", "limit"}},
                   {}, clock());
  std::vector<CsvRow> rows = day_rows();
  // One header, two readings and a closing row for TILT, and a closing row alone for PAN, which
  // has no readings: 1 + 3 + 1 = 5.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "move");
  EXPECT_EQ(rows[4], (CsvRow{stamp("%H%M%S"), "PAN", "5.0", "5.0", "1", "5", "-0.012", "end", "", wall(), "5",
                             "end", "limit"}));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const CsvRow& r) { return r[0] == "move"; }), 1);

  const fs::path yesterday = day_file();
  sim.run(86400.0);
  ASSERT_NE(day_file(), yesterday);
  write_tilt(tmp.path(), {{"final", nullptr}, {"error", nullptr}, {"reason", "none"}});
  rows = day_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "move");
  EXPECT_EQ(rows[3][5], "");
}

// The header depends on whether the file exists, not on its size: a file of zero bytes already
// counts as begun, so the block's closing row is its first line.
TEST_F(Traces, AnEmptyFileOfTheDayGetsNoHeader) {
  tmp.write(day_file().filename().string(), "");
  write_move_trace(tmp.path(), "PAN", 1.0, 1.0, 1.9, {{"final", 1.0}, {"error", 0.0}, {"reason", "target"}},
                   {}, clock());
  const std::vector<CsvRow> rows = day_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][4], "1") << "the side cut to a whole number";
  EXPECT_EQ(rows[0][7], "end");
}

TEST_F(Traces, MissingFoldersAreMadeAndAnEmptyFolderWritesNothing) {
  const fs::path deep = tmp / "a" / "b" / "c";
  write_tilt(deep, {{"final", 1.0}, {"error", 0.0}, {"reason", "target"}});
  EXPECT_TRUE(fs::exists(deep / day_file().filename()));
  write_trace(deep, "TILT", {{"01_0.10_+", 0.1, 1, "cmd", "0.100", "1.000", "target", 0.9}}, clock());
  EXPECT_TRUE(fs::exists(deep / ("tuning_trace_TILT_" + stamp("%Y%m%d_%H%M%S") + ".csv")));

  write_tilt(fs::path(), {{"final", 1.0}, {"error", 0.0}, {"reason", "target"}});
  write_trace(fs::path(), "TILT", {{"01_0.10_+", 0.1, 1, "cmd", "0.100", "1.000", "target", 0.9}}, clock());
  // An empty folder turns the trace off. Joined with a file name it would give a relative path, so
  // the working directory is where a stray file would show up.
  EXPECT_FALSE(fs::exists(day_file().filename()));
  EXPECT_FALSE(fs::exists("tuning_trace_TILT_" + stamp("%Y%m%d_%H%M%S") + ".csv"));
}

TEST_F(Traces, ATuningTraceIsANewFileReplacedWithinTheSameSecond) {
  const fs::path file = tmp / ("tuning_trace_TILT_" + stamp("%Y%m%d_%H%M%S") + ".csv");
  write_trace(tmp.path(), "TILT",
              {{"01_0.10_+", 0.1, 1, "cmd", "0.250", "12.345", "target", 0.9},
               {"01_0.10_+", 0.1, 1, "stop_est", "1.500", "12.400", "target", nullptr}},
              clock());
  EXPECT_EQ(tmp.read(file), TUNING_HEADER + "01_0.10_+,0.1,1,cmd,0.250,12.345,target,0.9\r\n" +
                                "01_0.10_+,0.1,1,stop_est,1.500,12.400,target,\r\n");
  // After 0.4 s the stamp is still the same second, so both calls use one name and the second file
  // replaces the first, where the day's move file would be appended to.
  sim.run(0.4);
  write_trace(tmp.path(), "TILT", {{"02_0.20_-", 0.2, -1, "after", "2.000", "12.5", "limit, end", 1}},
              clock());
  EXPECT_EQ(tmp.read(file), TUNING_HEADER + "02_0.20_-,0.2,-1,after,2.000,12.5,\"limit, end\",1\r\n");
  // No rows: no file, even with a folder.
  sim.run(2.0);
  write_trace(tmp.path(), "PAN", {}, clock());
  EXPECT_FALSE(fs::exists(tmp / ("tuning_trace_PAN_" + stamp("%Y%m%d_%H%M%S") + ".csv")));
}

TEST_F(Traces, AFolderThatCannotBeMadeIsPassedOverQuietly) {
  // The parent is a plain file, so the folder can't be created, and both writers have to swallow
  // the error.
  const fs::path blocked = tmp.write("not_a_folder", "x") / "traces";
  EXPECT_NO_THROW(write_tilt(blocked, {{"final", 1.0}, {"error", 0.0}, {"reason", "target"}}));
  EXPECT_NO_THROW(
      write_trace(blocked, "TILT", {{"01_0.10_+", 0.1, 1, "cmd", "0.1", "1.0", "x", 0.9}}, clock()));
  EXPECT_NO_THROW(write_tilt(tmp.path(), {{"final", Json::array()}, {"error", 0.0}, {"reason", "target"}}));
}

TEST_F(Traces, AMoveWhoseTraceCannotBeWrittenEndsAsIfItHadBeen) {
  const fs::path blocked = tmp.write("not_a_folder", "x") / "traces";
  const auto run_with = [&](const fs::path& folder) {
    // Each run gets its own unit and link, so the second starts from 0 with nothing left over from
    // the first and the two results can be compared field by field.
    ScriptedUnitDevice unit(sim.clock());
    unit.simulate("pan", {.start = 0.0});
    const auto link = link_of(RIG_AXES);
    link->set_trace_dir(folder);
    Json r = job_goto(*link, unit, "pan", 3.0, true);
    r.erase("seconds");
    return r;
  };
  const Json traced = run_with(tmp / "ok");
  EXPECT_TRUE(fs::exists(tmp / "ok" / day_file().filename()));
  EXPECT_EQ(run_with(blocked), traced);
  EXPECT_EQ(traced.at("reason"), "target");
}

TEST_F(Traces, TwoThreadsAppendingToOneDaysFileGiveOneHeaderAndWholeBlocks) {
  const auto writer = [&](const std::string& label) {
    for (int i = 0; i < 200; ++i) {
      const std::string n = std::to_string(i);
      // The block number goes into the time column and the closing reason, the letters a to c into
      // the reasons of the readings, so each row can be traced to its place.
      write_move_trace(tmp.path(), label, i, i, 1.0, {{"final", i}, {"error", 0.0}, {"reason", "block " + n}},
                       {{"approach", "+0.200", n, "1.0", "", "a"},
                        {"approach", "+0.200", n, "2.0", "", "b"},
                        {"approach", "+0.200", n, "3.0", "stop", "c"}},
                       clock());
    }
  };
  std::thread a(writer, "A");
  std::thread b(writer, "B");
  a.join();
  b.join();
  const std::vector<CsvRow> rows = day_rows();
  ASSERT_EQ(rows.size(), 1u + 2 * 200 * 4);
  EXPECT_EQ(rows[0][0], "move");
  // The threads may interleave block by block, but each one's blocks must stay in order; this
  // holds the number expected next for each label.
  std::map<std::string, int> next{{"A", 0}, {"B", 0}};
  // Stepping by four works only if blocks are whole: a row from the other thread inside a block
  // would break the label check.
  for (std::size_t i = 1; i < rows.size(); i += 4) {
    const std::string label = rows[i][1];
    ASSERT_TRUE(next.contains(label)) << "row " << i;
    const std::string n = std::to_string(next[label]++);
    for (std::size_t k = 0; k < 4; ++k) {
      ASSERT_EQ(rows[i + k].size(), 13u);
      EXPECT_EQ(rows[i + k][1], label) << "row " << i + k;
      EXPECT_EQ(rows[i + k][12], k < 3 ? std::string(1, static_cast<char>('a' + k)) : "block " + n);
    }
  }
  EXPECT_EQ(next, (std::map<std::string, int>{{"A", 200}, {"B", 200}}));
}

TEST_F(Traces, PythonsCsvModuleReadsEveryRowWhole) {
  write_tilt(tmp.path(), {{"final", 12.3}, {"error", nullptr}, {"reason", "a \"quoted\", odd\nreason"}});
  write_tilt(tmp.path(), {{"final", 12.3}, {"error", 0.3}, {"reason", "target"}});
  write_trace(tmp.path(), "SLIDE",
              {{"01_0.25_+", 0.25, 1, "cmd", "0.100", "1.000", "budget", nullptr},
               {"01_0.25_+", 0.25, 1, "after", "1.300", "1.020", "a, b", 0.85}},
              clock());
  // newline='' leaves line ends to the csv module, so the line break inside the first quoted
  // reason stays part of its row. For each file the script prints the row count and the set of row
  // lengths.
  const fs::path script = tmp.write("count.py",
                                    "import csv, sys\n"
                                    "for name in sys.argv[1:]:\n"
                                    "    with open(name, newline='', encoding='utf-8') as f:\n"
                                    "        rows = list(csv.reader(f))\n"
                                    "    print(len(rows), sorted({len(r) for r in rows}))\n");
  const fs::path out = tmp / "out.txt";
  const std::string command = "python3 '" + script.string() + "' '" + day_file().string() + "' '" +
                              (tmp / ("tuning_trace_SLIDE_" + stamp("%Y%m%d_%H%M%S") + ".csv")).string() +
                              "' > '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << "python3 is needed (scripts/bootstrap installs it)";
  // Header plus two blocks of three make 7 rows of 13 fields; header plus two readings make 3 rows
  // of 8.
  EXPECT_EQ(tmp.read(out), "7 [13]\n3 [8]\n");
}

// ---------------------------------------------------------------- the settle watch

class SettleWatch : public JobsTest {
 protected:
  void SetUp() override { link = link_of(HEAD_AXES); }
  // Readings of a position that is a function of the seconds since now; each
  // answers a request at once.
  void positions(std::function<std::optional<double>(double)> at) {
    const double t0 = now();
    // The position function is captured by value because readings are still asked for after this
    // method has returned. t0 turns clock time into seconds since the call.
    dev.readings_from([this, t0, at](double t) {
      daderuvid::DeviceStatus s;
      s.at = sim.clock()->wall();
      s.pose.pan_deg = at(t - t0);
      return s;
    });
  }
  SettleTrace watch(double timeout = 4.0) {
    Mover m(*link, dev, "pan", "PAN", link->model_for("pan"), link->clock());
    return settle_trace(m, timeout);
  }
  std::shared_ptr<UnitLink> link;
};

TEST_F(SettleWatch, EndsAfterSixTenthsOfStillnessOnTheReadingBeforeTheLast) {
  // 10.00, 10.03, 10.01, 10.02, again and again: each within 0.04 of the last.
  positions([](double t) {
    static const double wobble[] = {10.00, 10.03, 10.01, 10.02};
    // The time is rounded to the nearest tenth to pick the entry: 0.26 s gives 3 and so 10.02, and
    // 0.4 s starts over at 10.00.
    return wobble[static_cast<int>(std::floor(t / 0.1 + 0.5)) % 4];
  });
  const SettleTrace s = watch();
  const Samples& r = s.readings;
  ASSERT_GE(r.size(), 3u);
  // Stillness is timed from the second reading, since the first has nothing before it to be
  // compared with. The last reading is the first to reach 0.6 s after r[1], and the 1e-9 allows
  // for rounding.
  EXPECT_GE(r.back().first - r[1].first, 0.6 - 1e-9);
  EXPECT_LT(r[r.size() - 2].first - r[1].first, 0.6);
  EXPECT_EQ(s.pos, r[r.size() - 2].second);
  EXPECT_EQ(r[0].first, 0.0);
}

TEST_F(SettleWatch, AJumpStartsTheStillPeriodAgain) {
  // The step of 0.2 is far over the 0.04 that still passes as stillness. The jump's own reading is
  // the one that moved, so the 0.6 s run from the reading after it, jump + 1.
  positions([](double t) { return t < 0.35 ? 10.0 : 10.2; });
  const SettleTrace s = watch();
  const Samples& r = s.readings;
  std::size_t jump = 0;
  while (jump < r.size() && r[jump].second != 10.2) ++jump;
  ASSERT_LT(jump + 1, r.size());
  EXPECT_GE(r.back().first - r[jump + 1].first, 0.6 - 1e-9);
  EXPECT_LT(r[r.size() - 2].first - r[jump + 1].first, 0.6);
  EXPECT_EQ(s.pos, 10.2);
}

TEST_F(SettleWatch, TimesOutStopsAndSkipsEmptyReadings) {
  // Still moving: the time-out ends it on the last reading.
  positions([](double t) { return 10.0 + t; });
  SettleTrace s = watch(1.0);
  ASSERT_FALSE(s.readings.empty());
  // With a drift of one degree per second no still period builds up, so the result is the last
  // reading, not the one before it as after a settled watch.
  EXPECT_EQ(s.pos, s.readings.back().second);
  EXPECT_LT(s.readings.back().first, 1.0);

  // No position in any reading.
  positions([](double) { return std::nullopt; });
  EXPECT_EQ(watch(), SettleTrace{});

  // A time-out of 0 reads nothing.
  const std::size_t asked = dev.count("read_position");
  EXPECT_EQ(watch(0.0), SettleTrace{});
  EXPECT_EQ(dev.count("read_position"), asked);

  link->stop_all();
  // A stop on the link ends the watch by an abort, not by an empty trace, so callers can tell it
  // from a unit without positions.
  EXPECT_EQ(abort_text([&] { watch(); }), "stopped");
}

}  // namespace
}  // namespace pivotta::testing

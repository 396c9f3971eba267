// The COLMAP id fix-up on a project of 10,000 images: the database read, the
// poses file split into fields, images.txt and the marker written. The goal is
// at most 0.5 s per run; the counter "goal_s" carries it beside the time.

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/colmap_ids.h"
#include "tests/support/app/colmap_db.h"
#include "tests/support/app/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pivotta;

void BM_ColmapFixIds10000(benchmark::State& state) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "export_colmap";
  fs::create_directories(folder / "sparse_known");
  constexpr int n = 10000;
  std::vector<std::int64_t> ids(n);
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
  testing::ImageIds rows;
  std::string poses = "# QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\r\n";
  for (int i = 0; i < n; ++i) {
    const std::string name = fmt::format("vase_r{:02}_s{:04}.jpg", i / 1000 + 1, i % 1000 + 1);
    rows.emplace_back(ids[static_cast<std::size_t>(i)], name);
    poses += fmt::format("0.{0}12345 -0.{0}5 0.031234567 -0.70710678 0.{0}1 -0.00012 0.601234 1 {1}\r\n", i, name);
  }
  testing::write_colmap_db(folder / "database.db", rows);
  write_file_atomic(folder / "sparse_known" / "poses_by_name.txt", poses);
  for (auto _ : state) {
    if (colmap_fix_ids(path_to_utf8(folder)) != 0) throw std::runtime_error("the fix-up failed");
  }
  state.counters["goal_s"] = 0.5;
}
BENCHMARK(BM_ColmapFixIds10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

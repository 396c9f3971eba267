// The export's masks step on full-size photos, side by side with the python3-opencv
// baseline (tests/app/exports/tools/mask_baseline.py, the same steps the masks'
// tests compare with pixel for pixel) in one run, on the same sixteen 6000 x 4000
// backlit JPEGs (bench/make_backlit_photos.py writes them into a temporary folder
// first; a dark object on a bright, noisy backlight, quality 92). OpenCV runs on
// one thread inside each python process and inside each C++ worker.
//
//   BM_MasksPythonLoop        the baseline's sequential loop
//   BM_MasksPythonProcesses   the same masks shared out among 8 python processes
//   BM_JpegDecodeOnly         libjpeg-turbo's greyscale decode of the same files
//                             on one thread, nothing else: the floor of a worker
//   BM_JpegDecodeThreads/N    that decode on N threads at once, each decoding all
//                             sixteen: ms_per_image is one thread's, x_one_thread
//                             the throughput against one thread (N when nothing
//                             is shared: cores, caches, memory bandwidth)
//   BM_MasksStepPool          the step on its pool (one worker per usable
//                             processor, at most 8); x_python_loop and
//                             x_python_processes are the ratios python / C++
//   BM_MasksStepOneWorker     the step on one worker; x_python_loop, and
//                             x_decode_only = decode time / step time
//   BM_MasksStepWorkers/N     the step on N workers: x_one_worker is the speed-up
//                             over one worker, x_decode_threads the same N-thread
//                             decode's per-image time against the step's (the
//                             floor at that parallelism)
//
// Each reports milliseconds per image (wall); the step's also cpu_ms_per_image,
// the process's processor time per image (all its threads). The Time column is
// the wall time, the CPU column the calling thread's own (the export thread,
// which only waits for the workers). Every step row times the python loop (the
// pool's row the processes too) right before its own run, and its ratios are
// of that pair: with --benchmark_repetitions=9 the rows alternate python and
// C++ nine times, and the median ratio is the one to quote. Goals: the pool at least 8x the python
// loop on 8 cores; one worker 1.5x one python loop.
//
//   build-release/bench/export_masks_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/source_paths.h"

namespace {

namespace fs = std::filesystem;
using pivotta::ExportJob;
using pivotta::ExportOptions;
using pivotta::Session;

constexpr int PHOTOS = 16;
constexpr int PYTHON_PROCESSES = 8;

std::string source_dir() { return ::pivotta::testing::test_data_dir() + "/../.."; }

struct Fixture {
  pivotta::testing::TempDir tmp;
  fs::path folder = tmp / "vase";
  std::vector<std::string> backlit;
  std::vector<std::string> bytes;  // the backlit files' contents, for the decode alone
  double decode_ms = 0.0;
  std::map<int, double> decode_threads_ms;  // per image on each of N threads at once
  std::map<int, double> step_ms;            // per image on N workers
  bool ok = false;
};

// Made once and destroyed when the program ends, which removes its folder of
// photos (about 200 MB) with it.
Fixture& fixture() {
  static Fixture fixture_made;
  static Fixture* f = [] {
    Fixture* made = &fixture_made;
    // Small lit photos (the step does not read them) and full-size backlit ones.
    const auto s = pivotta::testing::turntable({.rings = 1, .stops = PHOTOS, .mask_pass = true, .width = 600,
                                                .height = 400});
    pivotta::testing::write_session(made->folder, s);
    const fs::path generated = made->tmp / "generated";
    const pivotta::testing::ToolRun run =
        pivotta::testing::run_tool("/usr/bin/python3", {source_dir() + "/bench/make_backlit_photos.py",
                                                        generated.string(), std::to_string(PHOTOS)},
                                   900.0);
    if (run.exit_code != 0) return made;
    std::istringstream names(run.out);
    std::vector<std::string> files{std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
    std::size_t next = 0;
    for (const auto& row : s.rows) {
      if (row.pass != "mask" || next >= files.size()) continue;
      const fs::path target = made->folder / "backlit" / row.photo;
      fs::copy_file(generated / files[next++], target, fs::copy_options::overwrite_existing);
      made->backlit.push_back(target.string());
      std::ifstream in(target, std::ios::binary);
      made->bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    made->ok = made->backlit.size() == static_cast<std::size_t>(PHOTOS);
    return made;
  }();
  return *f;
}

double per_image_ms(std::chrono::steady_clock::duration d, std::size_t images) {
  return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(images);
}

struct StepTime {
  double wall_ms = -1.0;  // per image
  double cpu_ms = -1.0;   // the process's, per image
};

// One masks step; the milliseconds per image.
StepTime run_masks(std::size_t workers) {
  Fixture& f = fixture();
  if (!f.ok) return {};
  ExportOptions o{.masks = true, .rc = false, .ms = false, .colmap = false, .viewer = false};
  auto bridge = std::make_shared<pivotta::testing::RecordingBridge>();
  const auto job = ExportJob::create(bridge, Session::load(f.folder), o);
  job->set_mask_workers(workers);
  const std::clock_t cpu_started = std::clock();
  const auto started = std::chrono::steady_clock::now();
  job->run();
  const auto took = std::chrono::steady_clock::now() - started;
  const std::clock_t cpu_took = std::clock() - cpu_started;
  const auto done = bridge->calls("export_done");
  if (done.size() != 1 || done[0].args[0] != "") return {};
  return {.wall_ms = per_image_ms(took, f.backlit.size()),
          .cpu_ms = 1000.0 * static_cast<double>(cpu_took) / CLOCKS_PER_SEC / static_cast<double>(f.backlit.size())};
}

// The baseline script over the backlit photos; the milliseconds per image.
double python_ms(std::vector<std::string> mode) {
  Fixture& f = fixture();
  if (!f.ok) return -1.0;
  pivotta::testing::TempDir out;
  std::vector<std::string> args{source_dir() + "/tests/app/exports/tools/mask_baseline.py"};
  args.insert(args.end(), mode.begin(), mode.end());
  for (const char* a : {"dark", "0", "6"}) args.emplace_back(a);
  args.insert(args.begin() + static_cast<std::ptrdiff_t>(1 + mode.size()), out.path().string());
  args.insert(args.end(), f.backlit.begin(), f.backlit.end());
  const pivotta::testing::ToolRun run = pivotta::testing::run_tool("/usr/bin/python3", args, 900.0);
  if (run.exit_code != 0) return -1.0;
  return std::stod(run.out) * 1000.0 / static_cast<double>(f.backlit.size());
}

// Each timed afresh where it is used: a C++ row takes its python figure right
// before its own run, so the two alternate and a ratio compares neighbours,
// not a figure taken at the start with whatever the machine was doing then.
double python_loop_ms() { return python_ms({"batch"}); }

double python_processes_ms() { return python_ms({"processes", std::to_string(PYTHON_PROCESSES)}); }

struct JpegError {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
};

void jpeg_fail(j_common_ptr info) { std::longjmp(static_cast<JpegError*>(info->client_data)->jump, 1); }

// libjpeg-turbo's greyscale decode of one file into a reused buffer.
bool decode_grey(jpeg_decompress_struct& info, const std::string& data, std::vector<std::uint8_t>& pixels) {
  auto* error = static_cast<JpegError*>(info.client_data);
  if (setjmp(error->jump) != 0) return false;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  pixels.resize(static_cast<std::size_t>(info.output_width) * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// Every photo decoded in turn on the calling thread; false when one fails.
bool decode_all(const std::vector<std::string>& files) {
  jpeg_decompress_struct info{};
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  info.client_data = &error;
  jpeg_create_decompress(&info);
  std::vector<std::uint8_t> pixels;
  bool ok = true;
  for (const std::string& data : files) ok = ok && decode_grey(info, data, pixels);
  jpeg_destroy_decompress(&info);
  return ok;
}

// The decode alone on `threads` threads at once, each decoding every photo; the
// milliseconds per image on one of them.
double decode_threads_ms(int threads) {
  Fixture& f = fixture();
  if (!f.ok) return -1.0;
  if (const auto it = f.decode_threads_ms.find(threads); it != f.decode_threads_ms.end()) return it->second;
  std::vector<char> ok(static_cast<std::size_t>(threads), 0);
  const auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&f, &ok, t] { ok[static_cast<std::size_t>(t)] = decode_all(f.bytes) ? 1 : 0; });
    }
  }
  const auto took = std::chrono::steady_clock::now() - started;
  const bool all = std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
  return f.decode_threads_ms[threads] = all ? per_image_ms(took, f.bytes.size()) : -1.0;
}

double decode_only_ms() {
  Fixture& f = fixture();
  if (!f.ok) return -1.0;
  if (f.decode_ms > 0.0) return f.decode_ms;
  const auto started = std::chrono::steady_clock::now();
  const bool ok = decode_all(f.bytes);
  const auto took = std::chrono::steady_clock::now() - started;
  f.decode_ms = ok ? per_image_ms(took, f.bytes.size()) : -1.0;
  return f.decode_ms;
}

void report(benchmark::State& state, double ms, const char* failure) {
  if (ms < 0) {
    state.SkipWithError(failure);
    return;
  }
  state.SetIterationTime(ms / 1000.0);
  state.counters["ms_per_image"] = ms;
}

constexpr const char* PYTHON_FAILED = "python3-opencv baseline failed (scripts/bootstrap installs python3-opencv)";

void BM_MasksPythonLoop(benchmark::State& state) {
  for (auto _ : state) report(state, python_loop_ms(), PYTHON_FAILED);
}

void BM_MasksPythonProcesses(benchmark::State& state) {
  for (auto _ : state) report(state, python_processes_ms(), PYTHON_FAILED);
}

void report_step(benchmark::State& state, const StepTime& t) {
  report(state, t.wall_ms, "the masks step failed");
  if (t.wall_ms > 0) state.counters["cpu_ms_per_image"] = t.cpu_ms;
}

void BM_MasksStepPool(benchmark::State& state) {
  for (auto _ : state) {
    const double loop = python_loop_ms();
    const double processes = python_processes_ms();
    const StepTime t = run_masks(0);
    report_step(state, t);
    if (t.wall_ms <= 0) continue;
    if (loop > 0) state.counters["x_python_loop"] = loop / t.wall_ms;
    if (processes > 0) state.counters["x_python_processes"] = processes / t.wall_ms;
  }
}

void BM_MasksStepOneWorker(benchmark::State& state) {
  for (auto _ : state) {
    const double loop = python_loop_ms();
    const StepTime t = run_masks(1);
    report_step(state, t);
    if (t.wall_ms <= 0) continue;
    fixture().step_ms[1] = t.wall_ms;
    if (loop > 0) state.counters["x_python_loop"] = loop / t.wall_ms;
    // Measured before, in its own benchmark, not on this thread's clock.
    if (fixture().decode_ms > 0) state.counters["x_decode_only"] = fixture().decode_ms / t.wall_ms;
  }
}

void BM_MasksStepWorkers(benchmark::State& state) {
  const auto workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const double loop = python_loop_ms();
    const StepTime t = run_masks(static_cast<std::size_t>(workers));
    report_step(state, t);
    if (t.wall_ms <= 0) continue;
    Fixture& f = fixture();
    f.step_ms[workers] = t.wall_ms;
    if (f.step_ms.count(1) != 0) state.counters["x_one_worker"] = f.step_ms[1] / t.wall_ms;
    if (loop > 0) state.counters["x_python_loop"] = loop / t.wall_ms;
    if (const auto d = f.decode_threads_ms.find(workers); d != f.decode_threads_ms.end() && d->second > 0) {
      // The decode's per-image time on N threads at once, spread over N workers.
      state.counters["x_decode_threads"] = d->second / workers / t.wall_ms;
    }
  }
}

void BM_JpegDecodeOnly(benchmark::State& state) {
  for (auto _ : state) report(state, decode_only_ms(), "the photos did not decode");
}

void BM_JpegDecodeThreads(benchmark::State& state) {
  const auto threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const double ms = decode_threads_ms(threads);
    report(state, ms, "the photos did not decode");
    if (ms > 0 && decode_threads_ms(1) > 0) state.counters["x_one_thread"] = threads * decode_threads_ms(1) / ms;
  }
}

}  // namespace

BENCHMARK(BM_MasksPythonLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksPythonProcesses)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeThreads)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepPool)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepOneWorker)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepWorkers)
    ->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

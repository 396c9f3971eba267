// The export's masks step on full-size photos, side by side with the python3-opencv
// baseline (tests/app/exports/tools/mask_baseline.py, the same steps the masks'
// tests compare with pixel for pixel) in one run, on the same sixteen 6000 x 4000
// backlit JPEGs (bench/make_backlit_photos.py writes them into a temporary folder
// first; a dark object on a bright, noisy backlight, quality 92). OpenCV runs on
// one thread inside each python process and inside each C++ worker.
//
//   BM_MasksPythonLoop        the baseline's sequential loop
//   BM_MasksPythonProcesses   the same masks shared out among 8 python processes
//   BM_MasksStepPool          the step on its pool (one worker per usable
//                             processor, at most 8); x_python_loop and
//                             x_python_processes are the ratios python / C++
//   BM_MasksStepOneWorker     the step on one worker; x_python_loop, and
//                             x_decode_only = decode time / step time
//   BM_JpegDecodeOnly         libjpeg-turbo's greyscale decode of the same files
//                             on one thread, nothing else: the floor of a worker
//
// Each reports milliseconds per image. Goals: the pool at least 8x the python loop
// on 8 cores; one worker 1.5x one python loop.
//
//   build-release/bench/export_masks_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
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
  double python_loop_ms = 0.0;     // per image, measured once
  double python_processes_ms = 0.0;
  double decode_ms = 0.0;
  bool ok = false;
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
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

// One masks step; the milliseconds per image.
double run_masks(std::size_t workers) {
  Fixture& f = fixture();
  if (!f.ok) return -1.0;
  ExportOptions o{.masks = true, .rc = false, .ms = false, .colmap = false, .viewer = false};
  auto bridge = std::make_shared<pivotta::testing::RecordingBridge>();
  const auto job = ExportJob::create(bridge, Session::load(f.folder), o);
  job->set_mask_workers(workers);
  const auto started = std::chrono::steady_clock::now();
  job->run();
  const auto took = std::chrono::steady_clock::now() - started;
  const auto done = bridge->calls("export_done");
  if (done.size() != 1 || done[0].args[0] != "") return -1.0;
  return per_image_ms(took, f.backlit.size());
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

double python_loop_ms() {
  Fixture& f = fixture();
  if (f.python_loop_ms == 0.0) f.python_loop_ms = python_ms({"batch"});
  return f.python_loop_ms;
}

double python_processes_ms() {
  Fixture& f = fixture();
  if (f.python_processes_ms == 0.0) f.python_processes_ms = python_ms({"processes", std::to_string(PYTHON_PROCESSES)});
  return f.python_processes_ms;
}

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

double decode_only_ms() {
  Fixture& f = fixture();
  if (!f.ok) return -1.0;
  if (f.decode_ms > 0.0) return f.decode_ms;
  jpeg_decompress_struct info{};
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  info.client_data = &error;
  jpeg_create_decompress(&info);
  std::vector<std::uint8_t> pixels;
  bool ok = true;
  const auto started = std::chrono::steady_clock::now();
  for (const std::string& data : f.bytes) ok = ok && decode_grey(info, data, pixels);
  const auto took = std::chrono::steady_clock::now() - started;
  jpeg_destroy_decompress(&info);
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

void BM_MasksStepPool(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = run_masks(0);
    report(state, ms, "the masks step failed");
    if (ms <= 0) continue;
    if (python_loop_ms() > 0) state.counters["x_python_loop"] = python_loop_ms() / ms;
    if (python_processes_ms() > 0) state.counters["x_python_processes"] = python_processes_ms() / ms;
  }
}

void BM_MasksStepOneWorker(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = run_masks(1);
    report(state, ms, "the masks step failed");
    if (ms <= 0) continue;
    if (python_loop_ms() > 0) state.counters["x_python_loop"] = python_loop_ms() / ms;
    if (decode_only_ms() > 0) state.counters["x_decode_only"] = decode_only_ms() / ms;
  }
}

void BM_JpegDecodeOnly(benchmark::State& state) {
  for (auto _ : state) report(state, decode_only_ms(), "the photos did not decode");
}

}  // namespace

BENCHMARK(BM_MasksPythonLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksPythonProcesses)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepPool)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasksStepOneWorker)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

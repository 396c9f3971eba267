// The scan for preview JPEGs over a raw-like photo of 50 MiB: random sensor
// data (with its chance false starts) holding two previews, the larger with a
// thumbnail in its APP1. The runs call it for every new photo, so it should
// stay well within 100 ms.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "capture/capture_engines.h"

namespace {

std::string segment(unsigned char marker, const std::string& payload) {
  const std::size_t n = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8),
                     static_cast<char>(n & 0xFF)} +
         payload;
}

// A baseline stream with `scan_bytes` of entropy-coded data: random bytes,
// every 0xFF stuffed, a restart marker every 4 KiB.
std::string preview(std::mt19937_64& rng, std::size_t scan_bytes, const std::string& app1 = {}) {
  std::string out = "\xFF\xD8";
  if (!app1.empty()) out += segment(0xE1, "Exif" + app1);
  out += segment(0xDB, std::string(65, '\x01'));
  out += segment(0xC0, std::string("\x08\x0F\xA0\x0B\xB8\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15));
  out += segment(0xC4, std::string(30, '\x00'));
  out += segment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t i = 0; i < scan_bytes; ++i) {
    const char b = static_cast<char>(byte(rng));
    out.push_back(b);
    if (b == '\xFF') out.push_back('\0');
    if (i % 4096 == 4095) out += std::string{'\xFF', static_cast<char>(0xD0 + (i / 4096) % 8)};
  }
  return out + "\xFF\xD9";
}

std::string raw_like_photo() {
  constexpr std::size_t SIZE = 50u << 20;
  std::mt19937_64 rng(50);
  const std::string thumb = preview(rng, 6000);
  const std::string large = preview(rng, 3u << 20, thumb);
  const std::string medium = preview(rng, 600u << 10);
  std::string data;
  data.reserve(SIZE);
  data += "II*\0";
  data += medium;
  std::uniform_int_distribution<unsigned> word;
  while (data.size() < SIZE - large.size()) {
    const unsigned w = word(rng);
    data.append(reinterpret_cast<const char*>(&w), sizeof w);
  }
  data += large;
  return data;
}

void BM_PreviewJpegsIn(benchmark::State& state) {
  const std::string data = raw_like_photo();
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<std::string> streams = capture::preview_jpegs_in(data, 3);
    found = streams.size();
    benchmark::DoNotOptimize(streams.data());
  }
  if (found != 2) state.SkipWithError("the two previews were not found");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_PreviewJpegsIn)->Unit(benchmark::kMillisecond);

}  // namespace

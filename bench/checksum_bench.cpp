// Closing and checking a 120-byte frame, the largest the codecs build.

#include <benchmark/benchmark.h>

#include "daderuvid/protocol/generated/dore.h"

namespace {

// Times closing one synthetic frame with its checksum and checking it, the check once over Cells
// and once over plain bytes. Both check runs close the frame before their timed loop, so only the
// check is measured.
constexpr std::int64_t FRAME_BYTES = 120;
constexpr std::int64_t N = FRAME_BYTES - 2;

daderuvid::Cells make_frame() {
  daderuvid::Cells ptr(FRAME_BYTES, 0);
  ptr[0] = N;
  ptr[1] = 0x42;
  // The mask keeps each value within one byte: i = 9 gives 286, stored as 30. Cells 118 and 119
  // stay zero, left for the checksum.
  for (std::int64_t i = 2; i < N; ++i) ptr[static_cast<std::size_t>(i)] = (i * 31 + 7) & 0xFF;
  return ptr;
}

void BM_AppendChecksum(benchmark::State& state) {
  daderuvid::Cells ptr = make_frame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(daderuvid::DaderuvidDore::append_checksum(ptr, N));
    // Counts the frame's memory as read, so the compiler can't drop the stores.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK(BM_AppendChecksum);

void BM_ChecksumControlCells(benchmark::State& state) {
  daderuvid::Cells ptr = make_frame();
  daderuvid::DaderuvidDore::append_checksum(ptr, N);
  for (auto _ : state) {
    benchmark::DoNotOptimize(daderuvid::DaderuvidDore::checksum_control(ptr, FRAME_BYTES));
  }
  state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK(BM_ChecksumControlCells);

void BM_ChecksumControlBytes(benchmark::State& state) {
  daderuvid::Cells cells = make_frame();
  daderuvid::DaderuvidDore::append_checksum(cells, N);
  // Converted before the loop, so the copy isn't timed.
  const std::vector<std::uint8_t> bytes(cells.begin(), cells.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(daderuvid::DaderuvidDore::checksum_control(bytes, FRAME_BYTES));
  }
  state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK(BM_ChecksumControlBytes);

}  // namespace

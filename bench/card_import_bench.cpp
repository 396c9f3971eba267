// The card import on files: its time and the bytes it reads. Sessions of 300
// shots, each a raw file of RAW_BYTES and a JPEG of about a megabyte on the
// card, the camera's clock 37 s ahead:
//
//   BM_CardImportOneNoted      every shot in place with both its files but
//                              one, which holds its raw alone and is noted as
//                              lacking its JPEG (an import cut between them):
//                              the import completes it
//   BM_CardImportRawsInPlace   the worst case: every shot but the last holds
//                              its raw alone (a first import from a card of
//                              raw files, which missed the last shot), and the
//                              card of raw files and JPEGs is imported: each
//                              shot in place is completed with its JPEG, the
//                              last one placed whole
//   BM_CardImportAllInPlace    every shot in place with both its files after
//                              an import that ended: the import returns its
//                              short summary and reads no card
//   BM_CardImportOtherCard     every shot in place with both its files but
//                              s008 and s010, for which the session's card had
//                              no photo, and another session's card is
//                              imported, shot at the same spacing two hours
//                              later, so it pairs with every shot: its raw
//                              files have the size of those in place (an
//                              uncompressed raw's is the camera's one size)
//                              but a pattern of their own, its JPEGs another
//                              size than those in place; the import copies
//                              the two shots' files
//
// read_MiB is what the import reads per call, the process's "rchar" of
// /proc/self/io around it (every read() of every file: the card's, the
// session's, the records; nothing of the setup between calls).
//
// The raw files are sparse (holes but for their first and last 64 KiB, a
// pattern of their own), so the session and the card take no room on the disk
// and a read of them costs what a read from the page cache does: the figures
// are the program's own, not a card reader's (at 90 MB/s, each GiB read on the
// card adds about 12 s). The copies are synced as every import's are, on the
// disk that holds the temporary folder. The files are made once, in
// "pivotta_card_import_bench" under the temporary folder: the session's card
// ("card", which every case but the last imports), the other session's card
// ("other_card") and a session per case in "sessions", whose JPEGs in place
// are hard links of the session's card's, their times kept (the import's
// copies). Each call starts from the same state (the copies of the call before
// removed, the note and the records written again, the record of doubtful
// copies removed; not timed), so separate processes time the same import: one
// import per process with --benchmark_min_time=0.000001.
// Two processes of this program at once share those folders: run them in turn.
//
// On the build machine (Release; whole processes, one import each, run in turn
// with the import as it was before a shot in place was proved by its bytes,
// which took the same size and time as proof; medians):
//   one noted         3.41 s against 3.45 s (A/B 1.00 over 5 pairs); reads
//                     582.5 MiB against 534.5 MiB: the noted shot's raw in
//                     place and on the card, 2 x 24 MiB, more
//   raws in place     7.40 s against 4.62 s (A/B 1.60 over 7 pairs); reads
//                     15,143 MiB against 791 MiB: each of the 299 raws in
//                     place and on the card once more (14,352 MiB); a run in
//                     which the sparse raws' pages had left the page cache
//                     took up to 16 s
// The rest of what both read is the card's photo heads (512 KiB each, for
// their times) and the JPEGs in place, decoded to tell whether each is whole.
//
// Then, with the import as it was before the card itself was proved the
// session's by the bytes of a pair before any advice to delete (the rule was
// "three photos in place all of another size"), and before a file read whole
// or to a limit took room for its bytes at once (a card photo's head and each
// JPEG in place read so); A/B the pair by pair ratio of wall times, medians:
//   every shot in place  2.62 s against 3.33 s (A/B 0.80 over 5 pairs); reads
//                        233.7 MiB both: the JPEGs in place, no card
//   one noted            3.06 s against 3.43 s (A/B 0.84 over 7 pairs); reads
//                        582.5 MiB both: the shot it completes proves the
//                        card, and no more is read for it
//   other card           3.27 s against 3.75 s (A/B 0.87 over 7 pairs); reads
//                        588.6 MiB against 582.6 MiB: three pairs of raws of
//                        one size, each told apart at its first MiB (the
//                        JPEGs, of other sizes, read nothing more)
//   raws in place        7.78 s against 8.62 s (A/B 0.90 over 5 pairs); reads
//                        15,143 MiB both
// The time saved is the heads' and JPEGs' reads; the proof's own cost is the
// 6 MiB.
//
// Then, with the import as it was before the copies of a card not proved the
// session's were put on record (card_import_doubtful.json, whole and synced
// before the first copy); A/B pair by pair as above, with its min and max:
//   every shot in place  2.53 s against 2.36 s (A/B 0.99 over 7 pairs, 0.96 to
//                        1.08); reads 233.7 MiB both: no record there, the
//                        short summary, no card
//   other card           2.70 s against 2.75 s (A/B 0.98 over 7 pairs, 0.89 to
//                        1.01); reads 588.6 MiB both: the record of its four
//                        copies is written first, one more file's sync and
//                        the folder's (about 4 ms and 0.3 ms under
//                        strace), lost in the spread
// The machine's noise sets the medians apart, not the import: a second round
// of seven pairs each gave 2.38 s against 2.42 s (A/B 0.99) and 2.63 s against
// 2.67 s (A/B 0.99).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "app/card/card_engine.h"
#include "app/card/card_import.h"

namespace {

namespace fs = std::filesystem;

constexpr int SHOTS = 300;
constexpr std::uintmax_t RAW_BYTES = 24u << 20;
constexpr std::size_t RAW_PATTERN = 64u << 10;
constexpr double E0 = 1700000000.0;
constexpr double OFFSET = 37.0;
// The other session's card: its first shot this long after the session's.
constexpr double OTHER_LATER = 7200.0;
// The other session's raw patterns are seeded past every shot's of the session.
constexpr unsigned OTHER_SEED = 100000;
// Written beside the files once they are all made, naming what they are.
constexpr const char* READY =
    "ready 300 shots, 24 MiB raws, v2: card, other_card, sessions/noted, raws, all_in_place, other_card";

std::string stem_of(int shot) {
  char name[32];
  std::snprintf(name, sizeof name, "bench_r01_s%03d", shot);
  return name;
}

std::string card_name(int shot, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "DSC_%04d%s", shot, ext);
  return name;
}

double taken(int shot) { return E0 + OFFSET + 3.0 * (shot - 1); }

fs::file_time_type file_time(double unix_s) {
  const auto since = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(unix_s));
  return fs::file_time_type::clock::from_sys(std::chrono::sys_time<fs::file_time_type::duration>(since));
}

// A noisy colour picture of 1400 x 1000: about a megabyte at quality 90.
std::string jpeg_photo(unsigned seed, int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 1400;
  c.image_height = 1000;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::mt19937 rng(seed);
  std::vector<unsigned char> row(c.image_width * 3);
  while (c.next_scanline < c.image_height) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = static_cast<unsigned char>((i / 3 + c.next_scanline) / 8 + rng() % 64);
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&c, &line, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  jpeg_destroy_compress(&c);
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes, double t) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  fs::last_write_time(path, file_time(t));
}

// A raw file of RAW_BYTES taken at `t`: the pattern of `seed` at its start and
// its end, holes between.
void write_raw(const fs::path& path, unsigned seed, double t) {
  std::string pattern(RAW_PATTERN, '\0');
  std::mt19937 rng(seed);
  for (char& c : pattern) c = static_cast<char>(rng());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(pattern.data(), static_cast<std::streamsize>(pattern.size()));
    out.seekp(static_cast<std::streamoff>(RAW_BYTES - RAW_PATTERN));
    out.write(pattern.data(), static_cast<std::streamsize>(pattern.size()));
  }
  fs::last_write_time(path, file_time(t));
}

std::string shot_log() {
  std::string log = "photo,fired_at,epoch\r\n";
  for (int shot = 1; shot <= SHOTS; ++shot) {
    const double t = taken(shot) - OFFSET;
    log += stem_of(shot) + "," + pivotta::card_fired_at(t) + "," + pivotta::card_epoch(t) + "\r\n";
  }
  return log;
}

// What a shot holds in its session when a call starts.
enum class Held { both, raw, none };

// One case: its session folder, the card it imports and what each shot holds.
// The JPEGs in place are always the session's card's.
struct Case {
  const char* name;
  const char* card;
  Held (*held)(int shot);
  // The shot noted as lacking its JPEG; 0: no note.
  int noted;
  // Whether a shot that holds nothing has its sidecar: without one the import
  // looks for the shot's folder through the session.
  bool sidecar_when_none;

  fs::path session(const fs::path& root) const { return root / "sessions" / name; }
};

const Case NOTED{"noted", "card", [](int shot) { return shot == SHOTS / 2 ? Held::raw : Held::both; },
                 SHOTS / 2, true};
// The raw card missed the last shot.
const Case RAWS{"raws", "card", [](int shot) { return shot == SHOTS ? Held::none : Held::raw; }, 0, false};
const Case ALL_IN_PLACE{"all_in_place", "card", [](int) { return Held::both; }, 0, true};
const Case OTHER_CARD{"other_card", "other_card",
                      [](int shot) { return shot == 8 || shot == 10 ? Held::none : Held::both; }, 0, true};
const Case* const CASES[] = {&NOTED, &RAWS, &ALL_IN_PLACE, &OTHER_CARD};

// The record of the import that left the session as a call finds it: the
// shots that hold nothing are those the card had no photo for.
std::string record(const Case& c) {
  std::string missing;
  int matched = 0;
  for (int shot = 1; shot <= SHOTS; ++shot) {
    if (c.held(shot) != Held::none) {
      ++matched;
    } else {
      missing += std::string(missing.empty() ? "" : ", ") + "\"" + stem_of(shot) + "\"";
    }
  }
  return "{\n  \"name\": \"bench\",\n  \"card_import\": {\n    \"when\": \"2023-11-15T00:00:00\",\n"
         "    \"from\": \"card\",\n    \"matched\": " + std::to_string(matched) + ",\n    \"missing\": [" + missing +
         "],\n    \"camera_clock_offset_s\": 37.0\n  }\n}";
}

// A card of SHOTS raw files and JPEGs, shot `later` after the session's,
// its raws of the patterns from `seed` on.
void write_card(const fs::path& card, const std::string& jpeg, unsigned seed, double later) {
  fs::create_directories(card);
  for (int shot = 1; shot <= SHOTS; ++shot) {
    const double t = taken(shot) + later;
    write_raw(card / card_name(shot, ".NEF"), seed + static_cast<unsigned>(shot), t);
    write_file(card / card_name(shot, ".JPG"), jpeg, t);
  }
}

// The two cards and the sessions, made when not made before. A session's raw
// in place is the session's card's raw of that shot.
fs::path fixtures() {
  const fs::path root = fs::temp_directory_path() / "pivotta_card_import_bench";
  {
    std::ifstream in(root / "READY");
    std::string line;
    if (std::getline(in, line) && line == READY) return root;
  }
  fs::remove_all(root);
  const std::string jpeg = jpeg_photo(23106, 90);
  const std::string other_jpeg = jpeg_photo(31407, 85);
  // Another size is what the case is about: a JPEG of the same size would be
  // compared by its bytes.
  if (other_jpeg.size() == jpeg.size()) throw std::logic_error("the other card's JPEG has the session's size");
  write_card(root / "card", jpeg, 0, 0.0);
  write_card(root / "other_card", other_jpeg, OTHER_SEED, OTHER_LATER);
  for (const Case* c : CASES) {
    const fs::path session = c->session(root);
    fs::create_directories(session);
    for (int shot = 1; shot <= SHOTS; ++shot) {
      const bool none = c->held(shot) == Held::none;
      if (!none) write_raw(session / (stem_of(shot) + ".NEF"), static_cast<unsigned>(shot), taken(shot));
      if (!none || c->sidecar_when_none) std::ofstream(session / (stem_of(shot) + ".xmp")) << "<x/>\n";
    }
    std::ofstream(session / "card_shots.csv", std::ios::binary) << shot_log();
  }
  std::ofstream(root / "READY") << READY << "\n";
  return root;
}

// The state each call of case `c` starts from.
void reset(const fs::path& root, const Case& c) {
  std::error_code ec;
  const fs::path session = c.session(root);
  std::string capture = "photo,ring,stop\r\n";
  for (int shot = 1; shot <= SHOTS; ++shot) {
    const fs::path jpeg = session / (stem_of(shot) + ".JPG");
    fs::remove(jpeg, ec);
    const Held held = c.held(shot);
    if (held == Held::both) {
      // Hard links of the card's JPEG, its time kept: the import's copy.
      fs::create_hard_link(root / "card" / card_name(shot, ".JPG"), jpeg);
    }
    if (held == Held::none) {
      fs::remove(session / (stem_of(shot) + ".NEF"), ec);
      capture += stem_of(shot) + ".card,1," + std::to_string(shot) + "\r\n";
    } else {
      capture += stem_of(shot) + ".NEF,1," + std::to_string(shot) + "\r\n";
    }
  }
  std::ofstream(session / "capture_log.csv", std::ios::binary) << capture;
  std::ofstream(session / "session.json", std::ios::binary) << record(c);
  const fs::path note = session / "card_import_unfinished.json";
  fs::remove(note, ec);
  // Written by an import of a card not proved the session's (the other
  // card's): the next call must not find it naming copies it removed.
  fs::remove(session / "card_import_doubtful.json", ec);
  if (c.noted != 0) {
    const std::string stem = stem_of(c.noted);
    std::ofstream(note, std::ios::binary) << "{\n  \"unfinished\": [\n    {\n      \"shot\": \"" << stem
                                          << "\",\n      \"files\": [\n        \"" << stem << ".NEF\",\n        \""
                                          << stem << ".JPG\"\n      ]\n    }\n  ]\n}";
  }
}

// The bytes this process has read so far (every read() call's).
std::uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

void bench_import(benchmark::State& state, const Case& c) {
  const fs::path root = fixtures();
  const fs::path session = c.session(root);
  const fs::path card = root / c.card;
  std::uint64_t read = 0;
  std::size_t copied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset(root, c);
    state.ResumeTiming();
    const std::uint64_t before = bytes_read();
    const pivotta::Json summary = pivotta::card_import(session, card);
    read += bytes_read() - before;
    copied = summary.value("copied", std::size_t{0});
  }
  state.counters["read_MiB"] =
      static_cast<double>(read) / static_cast<double>(state.iterations()) / (1024.0 * 1024.0);
  state.counters["copied"] = static_cast<double>(copied);
}

void BM_CardImportOneNoted(benchmark::State& state) { bench_import(state, NOTED); }
void BM_CardImportRawsInPlace(benchmark::State& state) { bench_import(state, RAWS); }
void BM_CardImportAllInPlace(benchmark::State& state) { bench_import(state, ALL_IN_PLACE); }
void BM_CardImportOtherCard(benchmark::State& state) { bench_import(state, OTHER_CARD); }

BENCHMARK(BM_CardImportOneNoted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardImportRawsInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardImportAllInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardImportOtherCard)->Unit(benchmark::kMillisecond);

}  // namespace

// The soak (scripts/soak runs it): for SECONDS seconds of real time, the unit
// links on the simulator with random faults and the device library against a
// faulty unit, side by side; then the figures of each half, and the process's
// memory at the start and at the end.
//
//   pivotta_soak SECONDS [SEED]
//
// Exit status 0 when nothing hung and no call failed with a type its interface
// does not name, 1 otherwise, 2 for a bad command line. A half that has not
// ended a minute after its time was up is a hang: the program then reports and
// exits without waiting for it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "platform/process_info.h"
#include "tests/soak/soak.h"

namespace {

using namespace pivotta;

std::string resident() {
  const auto bytes = platform::resident_memory_bytes();
  return bytes ? fmt::format("{:.1f} MB", static_cast<double>(*bytes) / 1e6) : std::string("unknown");
}

std::optional<double> seconds_of(const char* text) {
  try {
    std::size_t used = 0;
    const double seconds = std::stod(text, &used);
    if (text[used] != '\0' || !(seconds > 0.0) || seconds > 1e6) return std::nullopt;
    return seconds;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::uint64_t> seed_of(const char* text) {
  try {
    std::size_t used = 0;
    const unsigned long long seed = std::stoull(text, &used);
    if (text[used] != '\0') return std::nullopt;
    return seed;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<double> seconds = argc >= 2 ? seconds_of(argv[1]) : std::nullopt;
  const std::optional<std::uint64_t> given_seed = argc == 3 ? seed_of(argv[2]) : std::nullopt;
  if (!seconds || argc > 3 || (argc == 3 && !given_seed)) {
    std::fprintf(stderr, "usage: pivotta_soak SECONDS [SEED]  (SECONDS a positive number, SEED a whole number)\n");
    return 2;
  }
  const std::uint64_t seed = given_seed ? *given_seed : std::random_device{}();
  const ClockRef clock = real_clock();
  std::printf("soak: %g s, seed %llu (pivotta_soak %g %llu runs it again)\n", *seconds,
              static_cast<unsigned long long>(seed), *seconds, static_cast<unsigned long long>(seed));
  std::printf("start: RSS %s\n", resident().c_str());
  std::fflush(stdout);

  soak::Figures links;
  soak::Figures library;
  // The watchdog outlives the halves, whose watches it keeps; on a hung half the
  // program leaves without destroying either.
  auto* watchdog = new soak::Watchdog(clock);
  daderuvid::Signal links_done;
  daderuvid::Signal library_done;
  const auto half = [&](void (*run)(const soak::HalfOptions&), soak::Figures& figures, std::uint64_t half_seed,
                        daderuvid::Signal& done) {
    return std::thread([=, &figures, &done] {
      try {
        run({.seconds = *seconds, .seed = half_seed, .clock = clock, .figures = figures, .watchdog = *watchdog});
      } catch (const std::exception& e) {
        figures.unexpected.fetch_add(1);
        std::fprintf(stderr, "unexpected: the half ended by %s\n", e.what());
      }
      done.set();
    });
  };
  std::thread links_thread = half(&soak::run_links, links, seed, links_done);
  std::thread library_thread = half(&soak::run_library, library, seed + 100, library_done);

  const double give_up = clock->now() + *seconds + 60.0;
  const bool ended = clock->wait(links_done, give_up - clock->now()) && clock->wait(library_done, give_up - clock->now());
  if (!links_done.is_set()) links.hangs.fetch_add(1);
  if (!library_done.is_set()) library.hangs.fetch_add(1);

  std::printf("%s\n%s\n", links.line("links").c_str(), library.line("library").c_str());
  std::printf("end: RSS %s\n", resident().c_str());
  std::fflush(stdout);
  const bool clean = links.hangs.load() == 0 && library.hangs.load() == 0 && links.unexpected.load() == 0 &&
                     library.unexpected.load() == 0;
  if (!ended) {
    std::fprintf(stderr, "a half did not end a minute after its time was up\n");
    std::_Exit(1);
  }
  links_thread.join();
  library_thread.join();
  delete watchdog;
  return clean ? 0 : 1;
}

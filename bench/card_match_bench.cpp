// The clock-offset matching on a long card: 2,000 logged shots against the
// 2,000 photo groups of the card, as the card import calls it. Three cards: the
// run's photos with a few missing and a few extra on a camera clock with
// fractions, the same on a clock of whole seconds, and a card of another day
// whose photos pair almost nothing (no candidate offset is given up early).
// Each must stay within 1 s.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/card/card_match.h"

namespace {

constexpr int SHOTS = 2000;

struct Card {
  std::vector<double> shots;
  std::vector<double> photos;
};

// Shots 2 to 5 s apart; the camera's clock 37.3 s ahead. One photo in fifty is
// missing and as many extra photos lie among the others, so the card still
// holds SHOTS photos.
Card run_card(bool whole_seconds, bool another_day) {
  std::mt19937 rng(23105);
  std::uniform_real_distribution<double> spacing(2.0, 5.0);
  std::uniform_real_distribution<double> lag(0.05, 0.35);
  Card card;
  double t = 1715947000.0;
  for (int i = 0; i < SHOTS; ++i) {
    card.shots.push_back(std::round(t * 1000.0) / 1000.0);
    t += spacing(rng);
  }
  const double offset = another_day ? -86400.0 * 3.0 + 1234.5 : 37.3;
  const double span = card.shots.back() - card.shots.front();
  std::uniform_real_distribution<double> anywhere(0.0, span);
  for (int i = 0; i < SHOTS; ++i) {
    const double at = i % 50 == 25 ? card.shots.front() + anywhere(rng) : card.shots[static_cast<std::size_t>(i)];
    // Another day's photos follow a spacing of their own.
    const double p = another_day ? card.shots.front() + offset + 60.0 * i + lag(rng) : at + offset + lag(rng);
    card.photos.push_back(whole_seconds ? std::floor(p) : std::round(p * 100.0) / 100.0);
  }
  std::sort(card.photos.begin(), card.photos.end());
  return card;
}

void bench_card(benchmark::State& state, const Card& card) {
  std::size_t pairs = 0;
  for (auto _ : state) {
    const pivotta::CardMatch m = pivotta::card_match(std::span<const double>(card.shots),
                                                     std::span<const double>(card.photos));
    pairs = m.pairs.size();
    benchmark::DoNotOptimize(m.offset);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}

void BM_CardMatchFractions(benchmark::State& state) { bench_card(state, run_card(false, false)); }
void BM_CardMatchWholeSeconds(benchmark::State& state) { bench_card(state, run_card(true, false)); }
void BM_CardMatchAnotherDay(benchmark::State& state) { bench_card(state, run_card(false, true)); }

BENCHMARK(BM_CardMatchFractions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardMatchWholeSeconds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardMatchAnotherDay)->Unit(benchmark::kMillisecond);

}  // namespace

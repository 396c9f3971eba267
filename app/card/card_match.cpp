#include "app/card/card_match.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// A spacing to take when the shots give no positive gap, seconds.
constexpr double NO_GAP = 10.0;
// The tolerance is never below this, plus the whole-second quantum.
constexpr double TOL_FLOOR = 0.4;
// The share of the smallest shot spacing that becomes the tolerance.
constexpr double GAP_SHARE = 0.45;
// A time this close to a whole second counts as whole.
constexpr double WHOLE_EPS = 0.000001;
// Shots sampled from each end of the list for the candidate offsets.
constexpr std::size_t SAMPLED = 5;

struct Assignment {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  double err = 0.0;
};

class Matcher {
 public:
  Matcher(std::span<const double> st, std::span<const double> gt) : st_(st), gt_(gt) {
    double min_gap = 0.0;
    bool gap = false;
    for (std::size_t i = 1; i < st.size(); ++i) {
      const double d = st[i] - st[i - 1];
      if (d > 0.0 && (!gap || d < min_gap)) {
        min_gap = d;
        gap = true;
      }
    }
    if (!gap) min_gap = NO_GAP;
    quant_ = std::all_of(gt.begin(), gt.end(), [](double g) { return std::abs(g - std::round(g)) < WHOLE_EPS; })
                 ? 1.0
                 : 0.0;
    tol_ = std::max(TOL_FLOOR + quant_, std::min(CARD_TOL_MAX, GAP_SHARE * min_gap));
  }

  double tol() const { return tol_; }
  double quant() const { return quant_; }

  // The pairs one offset makes and their total error; none when it pairs fewer
  // than `need` shots (given up as soon as that is clear).
  std::optional<Assignment> assign(double off, std::size_t need = 0) const {
    Assignment out;
    std::size_t nxt = 0;
    for (std::size_t s = 0; s < st_.size(); ++s) {
      if (out.pairs.size() + (st_.size() - s) < need) return std::nullopt;
      const double want = st_[s] + off;
      const auto lo = std::lower_bound(gt_.begin() + static_cast<std::ptrdiff_t>(nxt), gt_.end(), want - tol_);
      std::optional<std::size_t> best;
      double best_dd = 0.0;
      for (std::size_t j = static_cast<std::size_t>(lo - gt_.begin()); j < gt_.size(); ++j) {
        const double d = gt_[j] - want;
        if (d > tol_) break;
        const double dd = std::abs(d + quant_ / 2.0);
        if (!best || dd < best_dd) {
          best = j;
          best_dd = dd;
        }
      }
      if (best) {
        nxt = *best + 1;
        out.pairs.emplace_back(s, *best);
        out.err += best_dd;
      }
    }
    if (out.pairs.size() < need) return std::nullopt;
    return out;
  }

  // The distinct candidate offsets, those that the most sampled shots give
  // first: the true offset is among them, and the candidates after it are then
  // soon seen to pair too few shots.
  std::vector<double> candidates() const {
    std::vector<double> sample;
    const std::size_t head = std::min(SAMPLED, st_.size());
    sample.insert(sample.end(), st_.begin(), st_.begin() + static_cast<std::ptrdiff_t>(head));
    sample.insert(sample.end(), st_.end() - static_cast<std::ptrdiff_t>(head), st_.end());
    std::map<double, std::size_t> seen;
    for (const double s : sample) {
      for (const double g : gt_) ++seen[daderuvid::pyfmt::round(g - s, 1)];
    }
    std::vector<std::pair<double, std::size_t>> by_count(seen.begin(), seen.end());
    std::stable_sort(by_count.begin(), by_count.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<double> out;
    out.reserve(by_count.size());
    for (const auto& [off, n] : by_count) out.push_back(off);
    return out;
  }

 private:
  std::span<const double> st_;
  std::span<const double> gt_;
  double quant_ = 0.0;
  double tol_ = 0.0;
};

// The refinement of one offset and its pairs: the median difference of its
// pairs (the upper middle one for an even count), taken with the pairs it
// makes when it pairs as many shots, whatever its error.
std::pair<double, Assignment> refined(const Matcher& m, std::span<const double> gt, std::span<const double> st,
                                      double off, Assignment pairs) {
  std::vector<double> res;
  res.reserve(pairs.pairs.size());
  for (const auto& [s, g] : pairs.pairs) res.push_back(gt[g] - st[s]);
  if (res.empty()) return {off, std::move(pairs)};
  std::sort(res.begin(), res.end());
  const double off2 = res[res.size() / 2] + m.quant() / 2.0;
  if (std::optional<Assignment> again = m.assign(off2, pairs.pairs.size())) return {off2, std::move(*again)};
  return {off, std::move(pairs)};
}

}  // namespace

CardMatch card_match(std::span<const double> shot_times, std::span<const double> group_times) {
  CardMatch result;
  if (shot_times.empty() || group_times.empty()) {
    for (std::size_t i = 0; i < shot_times.size(); ++i) result.missing.push_back(i);
    return result;
  }
  const Matcher m(shot_times, group_times);
  // The most pairs win, then the least error, then the lowest offset: the
  // candidates taken in ascending order, each replacing the one kept only when
  // strictly better. Weighing the lowest offset last lets them be tried in any
  // order.
  std::optional<double> offset;
  Assignment kept;
  // Every candidate as good as the best so far (its offset, count and error):
  // the rivals are among them.
  struct Tried {
    double off;
    std::size_t n;
    double err;
  };
  std::vector<Tried> tried;
  for (const double off : m.candidates()) {
    std::optional<Assignment> a = m.assign(off, kept.pairs.size());
    if (!a) continue;
    const std::size_t n = a->pairs.size();
    const std::size_t best = kept.pairs.size();
    tried.push_back({off, n, a->err});
    if (!offset || n > best || (n == best && (a->err < kept.err || (a->err == kept.err && off < *offset)))) {
      offset = off;
      kept = std::move(*a);
    }
  }
  // Another offset, further than the tolerance from the chosen one, that pairs
  // as many shots with other photos and an error within the tolerance of the
  // chosen one's, each judged refined as the chosen one is (on a clock of whole
  // seconds a candidate's own error is about half a second per pair above its
  // refined one, and from one pair's difference it may be far more); the first
  // such in the order of their own errors, then the lowest offset. A pairing
  // already weighed is not refined again.
  const double chosen = *offset;
  const std::size_t count = kept.pairs.size();
  std::erase_if(tried, [&](const Tried& t) { return t.n != count || std::abs(t.off - chosen) <= m.tol(); });
  std::sort(tried.begin(), tried.end(),
            [](const Tried& a, const Tried& b) { return a.err != b.err ? a.err < b.err : a.off < b.off; });
  std::tie(offset, kept) = refined(m, group_times, shot_times, chosen, std::move(kept));
  std::set<std::vector<std::pair<std::size_t, std::size_t>>> weighed;
  for (const Tried& t : tried) {
    Assignment own = *m.assign(t.off);
    if (!weighed.insert(own.pairs).second) continue;
    auto [off, other] = refined(m, group_times, shot_times, t.off, std::move(own));
    if (other.pairs == kept.pairs || std::abs(other.err - kept.err) > m.tol()) continue;
    result.rival = off;
    result.rival_pairs = std::move(other.pairs);
    break;
  }
  std::vector<bool> paired(shot_times.size(), false);
  for (const auto& [s, g] : kept.pairs) paired[s] = true;
  for (std::size_t i = 0; i < shot_times.size(); ++i) {
    if (!paired[i]) result.missing.push_back(i);
  }
  result.pairs = std::move(kept.pairs);
  result.offset = offset;
  result.tol = m.tol();
  return result;
}

CardMatch card_match(std::span<const CardShot> shots, std::span<const CardGroup> groups) {
  std::vector<double> st;
  st.reserve(shots.size());
  for (const CardShot& s : shots) st.push_back(s.t);
  std::vector<double> gt;
  gt.reserve(groups.size());
  for (const CardGroup& g : groups) gt.push_back(g.t);
  return card_match(std::span<const double>(st), std::span<const double>(gt));
}

}  // namespace pivotta

/*
 * Turns a camera's shutter texts into numbers and picks the speeds for an exposure bracket.
 * bracket_offsets gives the EV steps in shooting order, and bracket_shutters matches each step to
 * the camera's list, reading every text through shutter_seconds. The matching works on base-2
 * logarithms of the seconds, where one EV is a difference of 1. Texts that cannot be read are
 * passed over, but an unreadable base or an empty usable list throws.
 */
#include "app/panorama/brackets.h"

#include <algorithm>
#include <cmath>

#include "app/panorama/pano_plan.h"
#include "capture/errors.h"

namespace pivotta {

namespace {

std::string strip(std::string_view t) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  return std::string(t);
}

std::optional<double> decimal(std::string_view t) {
  // Reads as a real only what is a plain decimal number; words like "inf" are no speed.
  const std::optional<double> v = real_number(t);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> shutter_seconds(std::string_view text) {
  std::string t = strip(text);
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // "sec" must go before the single "s", or "2.5 sec" would leave "ec" behind.
  for (std::size_t at = t.find("sec"); at != std::string::npos; at = t.find("sec")) t.erase(at, 3);
  t.erase(std::remove(t.begin(), t.end(), 's'), t.end());
  t = strip(t);
  if (const std::size_t slash = t.find('/'); slash != std::string::npos) {
    const std::optional<double> num = decimal(std::string_view(t).substr(0, slash));
    const std::optional<double> den = decimal(std::string_view(t).substr(slash + 1));
    if (!num || !den || *den == 0.0) return std::nullopt;
    return *num / *den;
  }
  // The mark stands where the decimal point belongs, so 0"5 becomes "0.5"; a missing part counts
  // as 0.
  if (const std::size_t mark = t.find('"'); mark != std::string::npos) {
    std::string whole = t.substr(0, mark);
    std::string frac = t.substr(mark + 1);
    if (whole.empty()) whole = "0";
    if (frac.empty()) frac = "0";
    return decimal(whole + "." + frac);
  }
  return decimal(t);
}

std::vector<double> bracket_offsets(std::int64_t frames, double ev, std::string_view order) {
  if (frames <= 0 || frames % 2 == 0) throw capture::CaptureCancelled(std::string(FRAMES_NOT_ODD));
  std::vector<double> asc;
  for (std::int64_t i = 0; i < frames; ++i) {
    // Centred on zero: 3 frames 2 EV apart give -2, 0, 2.
    asc.push_back((static_cast<double>(i) - static_cast<double>(frames - 1) / 2.0) * ev);
  }
  if (order != "zero_first") return asc;
  std::vector<double> rest;
  // Zero is taken out here and put back in front below, so 5 frames 1 EV apart give 0, -1, 1, -2,
  // 2.
  for (double o : asc) {
    if (std::abs(o) > 1e-9) rest.push_back(o);
  }
  std::stable_sort(rest.begin(), rest.end(), [](double a, double b) {
    if (std::abs(a) != std::abs(b)) return std::abs(a) < std::abs(b);
    return a < b;
  });
  std::vector<double> out{0.0};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<BracketShutter> bracket_shutters(std::string_view base, const std::vector<std::string>& values,
                                             const std::vector<double>& offsets) {
  const std::optional<double> b = shutter_seconds(base);
  struct Speed {
    std::string text;
    double log2s;
  };
  std::vector<Speed> speeds;
  for (const std::string& v : values) {
    const std::optional<double> s = shutter_seconds(v);
    // Zero or negative seconds have no logarithm.
    if (s && *s > 0.0) speeds.push_back({v, std::log2(*s)});
  }
  if (!b || *b <= 0.0 || speeds.empty()) throw capture::CaptureCancelled(std::string(SPEEDS_UNREADABLE));
  std::vector<BracketShutter> out;
  for (double o : offsets) {
    // A base of 1/4 s is -2; an offset of +1 wants -1, which is 1/2 s.
    const double want = std::log2(*b) + o;
    const Speed* best = &speeds.front();
    for (const Speed& s : speeds) {
      // An offset beyond the camera's range gets the end speed, possibly the same one for several
      // offsets, and error shows the gap.
      if (std::abs(s.log2s - want) < std::abs(best->log2s - want)) best = &s;
    }
    out.push_back({o, best->text, best->log2s - want});
  }
  return out;
}

}  // namespace pivotta

// Small helpers the links, jobs, runs and window lean on: calls that give a
// default instead of failing, rounding to three decimals, a unit's kind and role
// label, halting links at STOP, the one line of user text for any failure, the
// guard around every thread body, and HTML escaping for rich-text labels.
//
// None keeps state; all may be called on any thread. Nothing here reads time.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/core/scan_row.h"
#include "app/core/values.h"

namespace pivotta {

class ILink;

// ---------------------------------------------------------------- lenient calls

// fn()'s result, or `fallback` when the call throws anything.
template <class F, class T>
auto try_or(F&& fn, T fallback) -> std::invoke_result_t<F> {
  try {
    return std::forward<F>(fn)();
  } catch (...) {
    return fallback;
  }
}

// fn()'s result, or none when the call throws; for a call without a result,
// whether it ran without throwing.
template <class F>
auto try_or(F&& fn) {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    try {
      std::forward<F>(fn)();
      return true;
    } catch (...) {
      return false;
    }
  } else {
    try {
      return std::optional<R>(std::forward<F>(fn)());
    } catch (...) {
      return std::optional<R>();
    }
  }
}

// ---------------------------------------------------------------- numbers

// Rounded to the nearest multiple of 0.001, an exact tie to the even digit;
// non-finite values unchanged.
double r3(double x);
std::optional<double> r3(std::optional<double> x);

// The number under `key` of a report or record; none when `obj` is no object or
// the key is missing or holds no number.
std::optional<double> json_number(const Json& obj, const std::string& key);

// ---------------------------------------------------------------- units

// "head", "slider" or "other". A model of the catalogue is judged by its type
// (the pan/tilt heads, the sliders); any other name by its words: "slider" when
// it contains "slider" in any case, else "head" when it contains "head", else
// "other".
std::string_view unit_kind(std::string_view name);

// The label the unit tiles, dialogs and logs show for a unit: "ZuvovaZUV" for a
// slider; "Pan ZudaREZ", "Tilt ZudaREZ" or "ZudaREZ" for a head by its role;
// otherwise its name, or "Unit" without one. `unit` is a scan row or any object
// with "name" and "role"; a missing or non-text field counts as absent.
std::string role_label(const Json& unit);
std::string role_label(const ScanRow& unit);

// ---------------------------------------------------------------- runs

// STOP for every distinct link (stop_all), each once however often it appears;
// empty entries are skipped and a failing stop_all does not keep the others
// from being stopped.
void halt_links(const std::vector<std::shared_ptr<ILink>>& links);

// ---------------------------------------------------------------- wording

// Added to a failure whose reason is "timed_out": the unit answered the scan but
// not the connection.
inline constexpr std::string_view REFUSED_ADVICE =
    " -- the unit was found but refused the connection. Is the phone app still holding it? Close the app or "
    "switch the phone's Bluetooth off.";

// One line of user text for a failure: an Abort's message alone, trimmed;
// anything else its kind name, ": " and its text (a library error's text is its
// reason, ": " and its message); with REFUSED_ADVICE once when the reason is
// "timed_out" or the line holds "timed_out".
std::string describe_error(const std::exception_ptr& error);
std::string describe_error(const std::exception& error);

// Runs a thread's body. An exception that leaves it is caught, written to the
// diagnostic log with `name`, and its describe_error wording returned; none when
// the body ended normally. Never throws.
std::optional<std::string> guarded(std::string_view name, const std::function<void()>& body) noexcept;

// ---------------------------------------------------------------- text

// & < > " ' as &amp; &lt; &gt; &quot; &#x27;, for text inside rich-text labels.
std::string html_escape(std::string_view text);

}  // namespace pivotta

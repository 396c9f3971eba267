/*
 * Turns units, numbers and failures into the values and words shown to the user. A unit's label
 * follows from its kind, which comes from a table built once out of the device catalogue, or from
 * the words of its name. A failure passes through wording_of, which picks kind, text and reason,
 * and then describe_error, which joins them into one line; guarded uses the same path for whatever
 * leaves a thread's body.
 */
#include "app/core/helpers.h"

#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/ilink.h"
#include "capture/errors.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/concurrency.h"
#include "daderuvid/devices/known_models.h"
#include "daderuvid/failures.h"
#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"
#include "daderuvid/session/errors.h"
#include "daderuvid/transport/base.h"
#include "platform/exception_name.h"

namespace pivotta {

// ---------------------------------------------------------------- numbers

double r3(double x) {
  // An exact tie such as 0.0625 gives 0.062, because 62 is the even neighbour of 62.5.
  return daderuvid::pyfmt::round(x, 3);
}

std::optional<double> r3(std::optional<double> x) {
  if (!x) return std::nullopt;
  return r3(*x);
}

std::optional<double> json_number(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  // Integers count as numbers, so 5 gives 5.0, while true and the text "5" give none.
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// ---------------------------------------------------------------- units

namespace {

// A catalogue type listed neither here nor in is_slider_type gets the kind "other", and the words
// of its name are then not consulted.
bool is_head_type(daderuvid::DdvDevice type) {
  using D = daderuvid::DdvDevice;
  return type == D::ZUDA_REZ || type == D::RIRE_VEDO || type == D::RIRE_VEDO_PRO || type == D::RIRE_VEDO_V2 ||
         type == D::RIRE_VEDO_PRO_V2 || type == D::RIRE_VEDO_V3 || type == D::RIRE_VEDO_PRO_V3;
}

bool is_slider_type(daderuvid::DdvDevice type) {
  using D = daderuvid::DdvDevice;
  return type == D::ZUVOVA_ZUV || type == D::ZUVOVA_ZUV_PRO || type == D::ZUVOVA_ZUV_FM ||
         type == D::RADIZA_ZEZI_V1;
}

// The kind of every catalogue model by its display name. The models' names say
// nothing of their kind, so the words "head" and "slider" only judge names the
// catalogue does not know.
const std::map<std::string, std::string_view, std::less<>>& catalogue_kinds() {
  // Built on the first call and constant afterwards; the language makes that first initialisation
  // safe between threads. The stored views point at string literals, so a kind handed out stays
  // valid for the life of the program.
  static const auto kinds = [] {
    std::map<std::string, std::string_view, std::less<>> out;
    for (const auto& model : daderuvid::known_models()) {
      const daderuvid::DdvDevice type = model.get().device_type();
      const std::string_view kind = is_head_type(type) ? "head" : is_slider_type(type) ? "slider" : "other";
      // When two models share a display name, emplace keeps the kind of the first.
      out.emplace(model.get().display_name(), kind);
    }
    return out;
  }();
  return kinds;
}

// Changes only A to Z, whatever the locale, so the bytes of other UTF-8 characters pass through
// untouched.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string text_field(const Json& unit, const char* key) {
  if (!unit.is_object()) return {};
  const auto it = unit.find(key);
  // Checking the type first matters because get would throw on a number or null, and a label must
  // come out even for a malformed record.
  if (it == unit.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The kind is decided before the role is looked at, so a role only changes the label of a head.
// The name "Slider" with the role "pan" still gives "ZuvovaZUV".
std::string label_of(const std::string& name, const std::string& role) {
  const std::string_view kind = unit_kind(name);
  if (kind == "slider") return "ZuvovaZUV";
  if (kind == "head") {
    if (role == "pan") return "Pan ZudaREZ";
    if (role == "tilt") return "Tilt ZudaREZ";
    return "ZudaREZ";
  }
  return name.empty() ? "Unit" : name;
}

}  // namespace

std::string_view unit_kind(std::string_view name) {
  const auto& kinds = catalogue_kinds();
  // The catalogue match is exact, including case. A name that differs in any letter falls through
  // to the word test.
  if (const auto it = kinds.find(name); it != kinds.end()) return it->second;
  const std::string lower = lower_ascii(name);
  // Tested before "head", so a name holding both words, such as "Slider Head", is a slider.
  if (lower.find("slider") != std::string::npos) return "slider";
  if (lower.find("head") != std::string::npos) return "head";
  return "other";
}

std::string role_label(const Json& unit) {
  return label_of(text_field(unit, "name"), text_field(unit, "role"));
}

std::string role_label(const ScanRow& unit) {
  return label_of(unit.name, unit.role);
}

// ---------------------------------------------------------------- runs

void halt_links(const std::vector<std::shared_ptr<ILink>>& links) {
  std::set<const ILink*> seen;
  for (const auto& link : links) {
    // The null test comes first, so empty entries never enter the set. insert reports false for a
    // link already seen, which skips its repeats. The raw pointers stay valid because the caller's
    // vector holds the links throughout.
    if (!link || !seen.insert(link.get()).second) continue;
    try {
      link->stop_all();
    } catch (...) {
      // the next link must still be stopped
    }
  }
}

// ---------------------------------------------------------------- wording

namespace {

// The parts of an error line. The reason is filled only for the device library's errors and stays
// empty for the others.
struct Wording {
  std::string kind;
  std::string text;
  std::string reason;
};

// The kind name of an error that is not one of the application's own, by the
// names the log has always shown: the library's kinds by their own names, file
// and system errors as OSError, unreadable JSON and bad values as ValueError.
std::string foreign_kind(const std::exception& e) {
  if (dynamic_cast<const daderuvid::SessionError*>(&e)) return "SessionError";
  if (dynamic_cast<const daderuvid::TransportError*>(&e)) return "TransportError";
  if (dynamic_cast<const daderuvid::StateError*>(&e)) return "StateError";
  if (dynamic_cast<const daderuvid::ArgumentError*>(&e)) return "ArgumentError";
  if (dynamic_cast<const daderuvid::RangeError*>(&e)) return "RangeError";
  if (dynamic_cast<const daderuvid::TimeoutError*>(&e)) return "TimeoutError";
  if (dynamic_cast<const daderuvid::CancelledError*>(&e)) return "CancelledError";
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "ValueError";
  // File system errors and stream failures of the standard library derive from system_error, so
  // they are named here too.
  if (dynamic_cast<const std::system_error*>(&e)) return "OSError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError";
  if (dynamic_cast<const std::invalid_argument*>(&e) || dynamic_cast<const std::domain_error*>(&e)) {
    return "ValueError";
  }
  if (dynamic_cast<const std::out_of_range*>(&e)) return "IndexError";
  return "RuntimeError";
}

// Errors that carry their own kind name are asked first; only the rest are classified by type in
// foreign_kind.
Wording wording_of(const std::exception& e) {
  if (const auto* app = dynamic_cast<const AppError*>(&e)) return {app->kind_name(), app->what(), {}};
  if (const auto* lib = dynamic_cast<const daderuvid::Error*>(&e))
    return {lib->kind_name(), lib->what(), lib->reason};
  if (const auto* cam = dynamic_cast<const capture::Error*>(&e)) return {cam->kind_name(), cam->what(), {}};
  return {foreign_kind(e), e.what(), {}};
}

std::string strip(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\v\f";
  const std::size_t first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(SPACE);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Both overloads end here. A ValueError with the text "bad speed" gives "ValueError: bad speed".
std::string describe_error(const std::exception& error) {
  // Only the exact kind: an Abort's text is written for the user.
  if (typeid(error) == typeid(Abort)) return strip(error.what());
  const Wording w = wording_of(error);
  std::string line = w.kind + ": " + w.text;
  // The reason is checked as well as the finished line, since an error of another kind can carry
  // "timed_out" only in its text. One condition covers both, so the advice is added once.
  if (w.reason == "timed_out" || line.find("timed_out") != std::string::npos) line += REFUSED_ADVICE;
  return line;
}

std::string describe_error(const std::exception_ptr& error) {
  // rethrow_exception must not be given a null pointer, so that case is answered before it.
  if (!error) return "RuntimeError: unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describe_error(e);
  } catch (...) {
    return "RuntimeError: unknown error";
  }
}

std::optional<std::string> guarded(std::string_view name, const std::function<void()>& body) noexcept {
  try {
    body();
    return std::nullopt;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Declared outside the inner try so that wording already made survives when naming the type or
    // logging throws. If the wording itself fails, the returned text is empty but still present,
    // so the caller can tell a failure from a normal end.
    std::string text;
    std::string type;
    try {
      text = describe_error(error);
      type = platform::exception_class_name(error);
      daderuvid::DaderuvidLog::error(
          [&] { return std::string(name) + " ended by an error: " + text + " [" + type + "]"; });
    } catch (...) {
      // out of memory while wording the failure: the thread still ends quietly
    }
    return text;
  }
}

// ---------------------------------------------------------------- text

std::string html_escape(std::string_view text) {
  // One pass over the input, so the ampersand of an entity just written is never escaped again.
  // The reserved size is only a starting point, as each escape lengthens the text.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#x27;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace pivotta

/*
 * Turns the outcome of a release request into a record, and that record into the texts shown to
 * the user. An HTTP status and body, or the name of a failure, become an UpdateResult, which can
 * be written as JSON and rebuilt from it; update_report then compares its version with the running
 * one and fills the log line and the box. Separately, auto_check_due decides from the time of the
 * last check whether another is due. No state is kept between calls.
 */
#include "app/core/release_check.h"

#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/core/helpers.h"
#include "app/core/identity.h"
#include "capture/text_rules.h"

namespace pivotta {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits from `i` on as a number (held at the largest 64-bit value), and the
// position after them.
std::int64_t read_number(std::string_view text, std::size_t& i) {
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const int d = text[i] - '0';
    // The bound is tested before multiplying, so v * 10 + d cannot overflow. Once v is MAX it
    // exceeds the bound for every later digit and stays there, while the loop still moves i past
    // the whole run.
    v = v > (MAX - d) / 10 ? MAX : v * 10 + d;
  }
  return v;
}

// The text of an answer's member: missing, null, false, zero or empty count as
// the empty text; a text is itself, any other value its JSON form.
std::string member_text(const Json& record, std::string_view key) {
  const auto it = record.find(key);
  if (it == record.end()) return "";
  const Json& v = *it;
  if (v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0.0) ||
      ((v.is_string() || v.is_array() || v.is_object()) && v.empty())) {
    return "";
  }
  // A tag given as the number 1.5 is dumped as "1.5" and can still yield a version.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// The code host's web address with its closing slash: "https://github.com/".
std::string_view code_host() {
  const std::string_view url = RELEASES_URL;
  const std::size_t slash = url.find('/', std::string_view("https://").size());
  // The slash stays in the prefix so that a longer host name beginning with the same letters does
  // not match.
  return url.substr(0, slash + 1);
}

bool on_code_host(std::string_view url) {
  const std::string_view host = code_host();
  // Only the scheme and host are lowered, since letter case can matter in a path. The strict size
  // test refuses the bare host address.
  return url.size() > host.size() && capture::text::ascii_lower(url.substr(0, host.size())) == host;
}

std::string version_text(const VersionTriple& v) { return fmt::format("{}.{}.{}", v[0], v[1], v[2]); }

}  // namespace

std::optional<VersionTriple> version_tuple(std::string_view text) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!is_digit(text[start])) continue;
    std::size_t i = start;
    const std::int64_t major = read_number(text, i);
    // In "build 12 v1.4" the run 12 is followed by a space and skipped; 1 is followed by a dot and
    // a digit, so the result is (1, 4, 0).
    if (i + 1 >= text.size() || text[i] != '.' || !is_digit(text[i + 1])) {
      // Every later start inside this run of digits meets the same character.
      start = i - 1;
      continue;
    }
    ++i;
    const std::int64_t minor = read_number(text, i);
    std::int64_t patch = 0;
    if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
      ++i;
      patch = read_number(text, i);
    }
    return VersionTriple{major, minor, patch};
  }
  return std::nullopt;
}

UpdateResult::UpdateResult() : url(RELEASES_URL) {}

Json UpdateResult::to_json() const {
  Json out = Json::object();
  out["ok"] = ok;
  out["latest"] = latest ? Json::array({(*latest)[0], (*latest)[1], (*latest)[2]}) : Json();
  out["url"] = url;
  out["error"] = error;
  return out;
}

UpdateResult UpdateResult::from_json(const Json& value) {
  UpdateResult r;
  try {
    r.ok = value.at("ok").get<bool>();
    const Json& latest = value.at("latest");
    if (!latest.is_null()) {
      r.latest = VersionTriple{latest.at(0).get<std::int64_t>(), latest.at(1).get<std::int64_t>(),
                               latest.at(2).get<std::int64_t>()};
    }
    r.url = value.at("url").get<std::string>();
    r.error = value.at("error").get<std::string>();
  } catch (const std::exception&) {
    // The whole record is replaced, so fields read before the failure do not survive.
    r = result_from_failure(UNREADABLE_ANSWER);
  }
  return r;
}

UpdateResult result_from_answer(int status, std::string_view body) {
  UpdateResult r;
  if (status == 404) {
    r.error = NO_RELEASE_ERROR;
    return r;
  }
  if (status == 403 || status == 429) {
    r.error = BUSY_ERROR;
    return r;
  }
  if (status < 200 || status > 299) {
    r.error = fmt::format("GitHub answered {}", status);
    return r;
  }
  // With exceptions off, a body that does not parse gives a discarded value, which is not an
  // object and so takes the failure path below.
  const Json record = Json::parse(capture::text::decode_replacing(body), nullptr, false);
  if (!record.is_object()) return result_from_failure(UNREADABLE_ANSWER);
  r.latest = version_tuple(member_text(record, "tag_name"));
  if (!r.latest) r.latest = version_tuple(member_text(record, "name"));
  r.ok = r.latest.has_value();
  const std::string page = member_text(record, "html_url");
  if (on_code_host(page)) r.url = page;
  if (!r.ok) r.error = NO_VERSION_ERROR;
  return r;
}

UpdateResult result_from_failure(std::string_view kind) {
  UpdateResult r;
  r.error = "no connection (" + std::string(kind) + ")";
  return r;
}

bool auto_check_due(bool simulate, bool enabled, const Json& last, double now) {
  if (simulate || !enabled) return false;
  double last_s = 0.0;
  if (last.is_number() || last.is_boolean()) {
    last_s = last.is_boolean() ? (last.get<bool>() ? 1.0 : 0.0) : last.get<double>();
  } else if (last.is_string() && !last.get<std::string>().empty()) {
    const std::string text = capture::text::strip(last.get<std::string>());
    std::size_t used = 0;
    try {
      last_s = std::stod(text, &used);
    } catch (const std::exception&) {
      return false;
    }
    // stod stops at the first character it cannot use: "12abc" reads as 12 with used at 2 against
    // a size of 5, and is refused.
    if (used != text.size()) return false;
  } else if (!last.is_null() && !last.is_string()) {
    return false;
  }
  const double since = now - last_s;
  // stod also accepts "nan" and "inf"; the finite test keeps such texts from counting as due.
  return std::isfinite(since) && since >= static_cast<double>(UPDATE_EVERY_S);
}

UpdateReport update_report(const UpdateResult& r, bool asked) {
  UpdateReport out;
  const std::optional<VersionTriple> mine = version_tuple(VERSION);
  const bool newer = r.ok && r.latest && mine && *r.latest > *mine;
  const std::string have(VERSION);
  std::string v;
  if (newer) {
    v = version_text(*r.latest);
    out.log_line = "A new version is available: v" + v + " (you have v" + have +
                   "). Help > Check for Updates to get it.";
  }
  if (!asked && !newer) return out;
  const std::string releases = html_escape(RELEASES_URL);
  std::string body;
  if (newer) {
    body = "<b>" + std::string(TOOL_NAME) + " v" + v + "</b> is available -- you have v" + have +
           ".<br><br><a href='" + html_escape(r.url) + "'>Download it from GitHub</a>";
  } else if (r.ok) {
    body = "You have the latest version (v" + have + ").";
  } else if (r.error == NO_RELEASE_ERROR) {
    // This case is recognised by its text, so the error must arrive exactly as result_from_answer
    // set it.
    body = "No release has been published yet. You have v" + have +
           ".<br><br>Releases will be listed at <a href='" + releases + "'>GitHub</a>.";
  } else {
    body = "The update check could not finish: " + html_escape(r.error) +
           ".<br><br>Releases are listed at <a href='" + releases + "'>GitHub</a>.";
  }
  out.box_html = std::string(LINK_STYLE) + body;
  return out;
}

}  // namespace pivotta

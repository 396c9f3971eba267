// The release check's decisions: version numbers in texts, the record of an
// answer or a failure, when the automatic check is due, and what the window
// writes and shows for a result.
#include "app/core/release_check.h"

#include <gtest/gtest.h>

#include "app/core/identity.h"

namespace pivotta {
namespace {

using V = VersionTriple;

TEST(ReleaseCheck, VersionTupleIsTheFirstTwoOrThreeNumbersJoinedByPoints) {
  const struct {
    const char* text;
    std::optional<V> want;
  } cases[] = {
      {"v1.2.3", V{1, 2, 3}},
      {"1.2.3", V{1, 2, 3}},
      {"Pivotta v1.2.3", V{1, 2, 3}},
      {"1.2.3-beta", V{1, 2, 3}},
      {"1.2.3.4", V{1, 2, 3}},
      {"2.0", V{2, 0, 0}},
      {"v1.2", V{1, 2, 0}},
      {"v01.10", V{1, 10, 0}},
      {"1.10.0", V{1, 10, 0}},
      {"1.x2.5", V{2, 5, 0}},
      {"build 7, release 3.4.", V{3, 4, 0}},
      {"99999999999999999999.1", V{9223372036854775807, 1, 0}},
      {"v3", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"latest", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(version_tuple(c.text), c.want);
  }
  // Versions compare number by number: 10 is above 9 in the second place, although "1.10.0" sorts
  // before "1.9.5" as text.
  EXPECT_GT((V{1, 10, 0}), (V{1, 9, 5}));
  // Pins the program's own version. The report texts further down spell out v1.2.0 as well, so a
  // new version number means changing both.
  EXPECT_EQ(version_tuple(VERSION), (V{1, 2, 0}));
}

// The expected record of a failure: only the error is set, and the other fields keep their
// defaults.
UpdateResult failed(std::string error) {
  UpdateResult r;
  r.error = std::move(error);
  return r;
}

// The page defaults to RELEASES_URL, so a row that names no page expects the fallback to the
// general releases page.
UpdateResult found(V latest, std::string url = std::string(RELEASES_URL)) {
  UpdateResult r;
  r.ok = true;
  r.latest = latest;
  r.url = std::move(url);
  return r;
}

// The status decides first: 404, 403 and 429 have their own texts, and other codes outside 200 to
// 299 are quoted by number, whatever the body holds. Within that range the version comes from the
// tag, or from the name when the tag has none, as with "latest" and "Pivotta 1.3.1".
TEST(ReleaseCheck, AnAnswerBecomesOneRecord) {
  const std::string page = "https://github.com/pivotta/pivotta/releases/tag/v1.3.1";
  const struct {
    const char* name;
    int status;
    std::string body;
    UpdateResult want;
  } cases[] = {
      {"no release", 404, "{\"message\": \"Not Found\"}", failed("no release has been published yet")},
      {"refused", 403, "", failed("GitHub is busy right now -- please try again later")},
      {"rate limit", 429, "", failed("GitHub is busy right now -- please try again later")},
      {"server error", 500, "{}", failed("GitHub answered 500")},
      {"moved", 301, "", failed("GitHub answered 301")},
      {"just below success", 199, "{}", failed("GitHub answered 199")},
      {"last success", 299, "{\"tag_name\": \"v1.3.0\"}", found(V{1, 3, 0})},
      {"just past success", 300, "{}", failed("GitHub answered 300")},
      {"first success", 200, "{\"tag_name\": \"v1.3.0\"}", found(V{1, 3, 0})},
      {"not an object", 200, "[\"v1.3.0\"]", failed("no connection (unreadable answer)")},
      {"not JSON", 200, "<html>rate limited</html>", failed("no connection (unreadable answer)")},
      {"tag and page", 200, "{\"tag_name\": \"v1.3.1\", \"html_url\": \"" + page + "\"}", found(V{1, 3, 1}, page)},
      {"version from the name", 200, "{\"tag_name\": \"latest\", \"name\": \"Pivotta 1.3.1\"}", found(V{1, 3, 1})},
      {"tag as a number", 200, "{\"tag_name\": 1.4}", found(V{1, 4, 0})},
      {"no page", 200, "{\"tag_name\": \"v1.3.0\"}", found(V{1, 3, 0})},
      {"script page", 200, "{\"tag_name\": \"v1.3.0\", \"html_url\": \"javascript:alert(1)\"}", found(V{1, 3, 0})},
      {"foreign page", 200, "{\"tag_name\": \"v1.3.0\", \"html_url\": \"https://evil.example/pivotta\"}",
       found(V{1, 3, 0})},
      {"look-alike host", 200, "{\"tag_name\": \"v1.3.0\", \"html_url\": \"https://github.com.evil.example/x\"}",
       found(V{1, 3, 0})},
      {"plain http", 200, "{\"tag_name\": \"v1.3.0\", \"html_url\": \"http://github.com/pivotta/pivotta\"}",
       found(V{1, 3, 0})},
      {"no version", 200, "{\"tag_name\": null, \"name\": \"\", \"html_url\": \"" + page + "\"}",
       [&] {
         // A release without a version is a failure that still keeps its page, which failed()
         // alone does not set.
         UpdateResult r = failed("the latest release has no version number");
         r.url = page;
         return r;
       }()},
      {"broken UTF-8 is replaced", 200, "{\"tag_name\": \"v1.3.2\xff\", \"name\": \"caf\xc3\"}", found(V{1, 3, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result_from_answer(c.status, c.body), c.want);
  }
  // A failure to connect takes the same wording as an unreadable answer, with the reason in the
  // brackets.
  EXPECT_EQ(result_from_failure("connection refused"), failed("no connection (connection refused)"));
}

// Both kinds of record must survive the trip through JSON unchanged, so a field added to
// UpdateResult has to be written and read back as well.
TEST(ReleaseCheck, TheRecordCrossesTheHubWhole) {
  for (const UpdateResult& r : {found(V{1, 3, 0}, "https://github.com/x"), failed("GitHub answered 500")}) {
    EXPECT_EQ(UpdateResult::from_json(r.to_json()), r);
  }
  // An object without the fields reads as a failure, not as an empty success.
  EXPECT_EQ(UpdateResult::from_json(Json::object()), failed("no connection (unreadable answer)"));
}

TEST(ReleaseCheck, TheAutomaticCheckIsDueOnceADayWhenSwitchedOnAndNotSimulating) {
  // The time is passed in rather than read from the clock, so the limit can be tested to the
  // second: 86400 s after the last check is due, 86399 s is not. A last check in the future gives
  // a negative age and is not due.
  const double now = 1.8e9;
  const struct {
    const char* name;
    bool simulate;
    bool enabled;
    // Held as Json because the time may come in any type. Null and empty text count as never
    // checked and "1000" is read as a number, while text that is no number, or a list, makes the
    // check not due.
    Json last;
    bool due;
  } cases[] = {
      {"never checked", false, true, 0.0, true},
      {"a day ago", false, true, now - 86400.0, true},
      {"a second less", false, true, now - 86399.0, false},
      {"in the future", false, true, now + 600.0, false},
      {"simulating", true, true, 0.0, false},
      {"switched off", false, false, 0.0, false},
      {"null", false, true, nullptr, true},
      {"empty text", false, true, "", true},
      {"a number as text", false, true, "1000", true},
      {"unreadable text", false, true, "yesterday", false},
      {"a list", false, true, Json::array({1}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(auto_check_due(c.simulate, c.enabled, c.last, now), c.due);
  }
}

// A newer version gives both the line and the box, asked for or not. Any other result gives a box
// only when the user asked, and the automatic check then stays silent.
TEST(ReleaseCheck, TheReportDependsOnTheResultAndWhetherTheUserAsked) {
  const std::string style(LINK_STYLE);
  const std::string newer_line =
      "A new version is available: v1.3.0 (you have v1.2.0). Help > Check for Updates to get it.";
  // The page stands inside a single-quoted href, so its & and ' must be escaped: "&b='2" becomes
  // "&amp;b=&#x27;2". A bare ' would end the attribute early.
  const std::string newer_box = style +
                                "<b>Pivotta v1.3.0</b> is available -- you have v1.2.0.<br><br><a "
                                "href='https://github.com/pivotta/pivotta/releases/tag/v1.3.0?a=1&amp;b=&#x27;2'>"
                                "Download it from GitHub</a>";
  const std::string releases = "<a href='" + std::string(RELEASES_URL) + "'>GitHub</a>.";
  const UpdateResult newer = found(V{1, 3, 0}, "https://github.com/pivotta/pivotta/releases/tag/v1.3.0?a=1&b='2");
  const struct {
    const char* name;
    UpdateResult result;
    bool asked;
    // The line comes first, then the box; {} means that neither is given.
    UpdateReport want;
  } cases[] = {
      {"newer, asked", newer, true, {newer_line, newer_box}},
      {"newer, automatic", newer, false, {newer_line, newer_box}},
      {"the same, asked", found(V{1, 2, 0}), true, {std::nullopt, style + "You have the latest version (v1.2.0)."}},
      {"the same, automatic", found(V{1, 2, 0}), false, {}},
      {"older, asked", found(V{1, 1, 9}), true, {std::nullopt, style + "You have the latest version (v1.2.0)."}},
      {"none published, asked", failed("no release has been published yet"), true,
       {std::nullopt,
        style + "No release has been published yet. You have v1.2.0.<br><br>Releases will be listed at " + releases}},
      {"none published, automatic", failed("no release has been published yet"), false, {}},
      {"failed, asked", failed("no connection (it's \"odd\" <b>)"), true,
       {std::nullopt, style +
                          "The update check could not finish: no connection (it&#x27;s &quot;odd&quot; &lt;b&gt;)."
                          "<br><br>Releases are listed at " +
                          releases}},
      {"failed, automatic", failed("GitHub answered 500"), false, {}},
      {"no version, asked", failed("the latest release has no version number"), true,
       {std::nullopt, style + "The update check could not finish: the latest release has no version number.<br><br>"
                              "Releases are listed at " +
                          releases}},
  };
  // The rows for no release and for other failures differ only in their error text, so that text
  // alone selects the "No release has been published yet" box. Rewording it where the 404 answer
  // is recorded, but not in the report, would turn that box into "could not finish". Error texts
  // are escaped as well, since they may hold quotes or tags.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(update_report(c.result, c.asked), c.want);
  }
}

}  // namespace
}  // namespace pivotta

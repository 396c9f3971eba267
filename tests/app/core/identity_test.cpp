// The program's identity, its simulation switch and its run tag.
#include "app/core/identity.h"

#include <gtest/gtest.h>

#include "platform/process_id.h"

namespace pivotta {
namespace {

// The flag must equal a whole argument, case included, and the first argument never counts. An
// empty list has no first argument to skip and must simply give false.
TEST(Identity, SimulateFlagIsOneWholeArgumentAfterTheProgramsName) {
  const struct {
    std::vector<std::string> args;
    bool simulate;
  } cases[] = {
      {{"pivotta", "--simulate"}, true},
      {{"pivotta", "a", "b", "--simulate", "c", "d"}, true},
      {{"pivotta", "--simulate", "--simulate"}, true},
      {{"pivotta"}, false},
      {{}, false},
      {{"--simulate"}, false},  // the program's own name
      {{"pivotta", "--simulate=1"}, false},
      {{"pivotta", "--SIMULATE"}, false},
      {{"pivotta", "-simulate"}, false},
      {{"pivotta", " --simulate"}, false},
      {{"pivotta", "--simulated"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(has_simulate_flag(c.args), c.simulate);
    // The argv form is checked on the same rows. The pointers borrow from c.args, which outlives
    // them; for the empty row the count is 0 and data() may be null.
    std::vector<const char*> argv;
    for (const auto& a : c.args) argv.push_back(a.c_str());
    EXPECT_EQ(has_simulate_flag(static_cast<int>(argv.size()), argv.data()), c.simulate);
  }
}

// Both parts are plain lower-case hex without padding, and the fraction of a second is cut, not
// rounded. So 4242 gives 1092 and 1729771200.999 gives 671a36c0, while 255 with 15.5 gives ff and
// then f.
TEST(Identity, RunTagIsTheProcessIdThenTheWholeSecondsInHex) {
  EXPECT_EQ(make_run_tag(0x1f2e, 1729771200.0), "1f2e671a36c0");
  EXPECT_EQ(make_run_tag(4242, 1729771200.999), "1092671a36c0");
  EXPECT_EQ(make_run_tag(255, 15.5), "fff");
  // Two runs in the same second differ by their process ids.
  EXPECT_NE(make_run_tag(4242, 1729771200.2), make_run_tag(4243, 1729771200.7));
}

TEST(Identity, ThisRunsTagStartsWithOurProcessIdAndStaysTheSame) {
  const std::string tag = run_tag();
  const std::string pid = make_run_tag(platform::process_id(), 0.0);  // the id, then "0"
  // The last character of pid is the "0" for the seconds, so it is left out of the comparison.
  EXPECT_EQ(tag.substr(0, pid.size() - 1), pid.substr(0, pid.size() - 1));
  EXPECT_GT(tag.size(), pid.size());  // seconds since 1970 take eight hex digits
  // Equal addresses show that one stored string is handed out, not a new one per call.
  EXPECT_EQ(&run_tag(), &run_tag());
  EXPECT_EQ(run_tag(), tag);
}

TEST(Identity, AppIdAndAddresses) {
  EXPECT_EQ(app_user_model_id(), "Kelvane.Pivotta.1_2_0");
  EXPECT_EQ(RELEASES_URL, "https://github.com/" + std::string(GITHUB_REPO) + "/releases/latest");
  EXPECT_EQ(UPDATE_API, "https://api.github.com/repos/" + std::string(GITHUB_REPO) + "/releases/latest");
  for (const std::string_view url : {TOOLS_URL, PAGE_URL, RELEASES_URL, UPDATE_API, DCC_DOWNLOAD_URL, CABLE_FINDER_URL}) {
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  }
  EXPECT_NO_THROW(set_windows_app_id());
}

}  // namespace
}  // namespace pivotta

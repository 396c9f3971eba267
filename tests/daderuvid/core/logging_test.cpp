/*
 * Checks that the static diagnostic log filters by level, hands level and text to its sink, and
 * lets neither a failing message nor a failing sink disturb the caller. Messages are passed as
 * callables, so a test can count how often a text was really built. The log's state outlives a
 * single test, hence the reset before and after each one; a test then sets a sink and, where it
 * matters, a minimum level.
 */
#include "daderuvid/logging.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace daderuvid {
namespace {

using L = DaderuvidLogLevel;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { DaderuvidLog::reset(); }
  // The sink from install() holds a pointer to this fixture, so it must be dropped before got is
  // destroyed.
  void TearDown() override { DaderuvidLog::reset(); }

  void install() {
    DaderuvidLog::set_sink([this](L level, const std::string& text) { got.emplace_back(level, text); });
  }
  std::vector<std::pair<L, std::string>> got;
};

TEST_F(LogTest, OffByDefaultNeverBuildsTheMessage) {
  int built = 0;
  EXPECT_FALSE(DaderuvidLog::is_enabled(L::ERROR));
  DaderuvidLog::error([&] { ++built; return std::string("x"); });
  EXPECT_EQ(built, 0);
}

TEST_F(LogTest, MinimumLevelDecidesWhatReachesTheSink) {
  struct Case { L minimum; std::vector<L> written; };
  const std::vector<Case> cases = {
      {L::INFO, {L::INFO, L::WARNING, L::ERROR}},
      {L::TRACE, {L::TRACE, L::DEBUG, L::INFO, L::WARNING, L::ERROR}},
      {L::ERROR, {L::ERROR}},
  };
  for (const auto& c : cases) {
    // The sink only appends, so the entries of the previous round must go first.
    got.clear();
    install();
    DaderuvidLog::set_minimum_level(c.minimum);
    // One callable serves all five levels. With INFO as the minimum, trace and debug must leave
    // the count alone, so it ends at 3.
    int built = 0;
    auto msg = [&] { ++built; return std::string("m"); };
    DaderuvidLog::trace(msg);
    DaderuvidLog::debug(msg);
    DaderuvidLog::info(msg);
    DaderuvidLog::warning(msg);
    DaderuvidLog::error(msg);
    std::vector<L> levels;
    for (auto& [level, text] : got) levels.push_back(level);
    EXPECT_EQ(levels, c.written) << level_name(c.minimum);
    EXPECT_EQ(built, static_cast<int>(c.written.size())) << "built only what was written";
  }
}

TEST_F(LogTest, IsEnabledComparesSeverities) {
  install();
  DaderuvidLog::set_minimum_level(L::WARNING);
  EXPECT_TRUE(DaderuvidLog::is_enabled(L::WARNING));
  EXPECT_TRUE(DaderuvidLog::is_enabled(L::ERROR));
  EXPECT_FALSE(DaderuvidLog::is_enabled(L::INFO));
}

TEST_F(LogTest, FailingMessageOrSinkIsSwallowed) {
  install();
  EXPECT_NO_THROW(DaderuvidLog::info([]() -> std::string { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(got.empty());

  int calls = 0;
  DaderuvidLog::set_sink([&](L, const std::string&) {
    ++calls;
    throw std::runtime_error("sink down");
  });
  EXPECT_NO_THROW(DaderuvidLog::info([] { return std::string("a"); }));
  EXPECT_NO_THROW(DaderuvidLog::info([] { return std::string("b"); }));
  EXPECT_EQ(calls, 2) << "the same sink is offered the next message";
}

TEST_F(LogTest, ResetTurnsOffAndRestoresInfo) {
  install();
  // ERROR differs from the INFO that reset must restore, so a reset that kept the level would
  // show.
  DaderuvidLog::set_minimum_level(L::ERROR);
  DaderuvidLog::reset();
  EXPECT_EQ(DaderuvidLog::sink(), nullptr);
  EXPECT_EQ(DaderuvidLog::minimum_level(), L::INFO);
  EXPECT_FALSE(DaderuvidLog::is_enabled(L::ERROR));
}

TEST_F(LogTest, SinkReceivesLevelAndBareText) {
  install();
  DaderuvidLog::warning([] { return std::string("pump: tick failed"); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, L::WARNING);
  EXPECT_EQ(got[0].second, "pump: tick failed");
}

}  // namespace
}  // namespace daderuvid

// Choice tables: rows in order, lookups by key, and the combo box's rule for a
// stored key that no row has.
#include "app/core/choices.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

constexpr ChoiceTable SPEEDS({{"fast", "Fast"}, {"slow", "Slow -- careful"}, {"creep", "Creep"}});

TEST(ChoiceTable, RowsKeepTheirOrderAndKeysFindTheirRow) {
  static_assert(SPEEDS.size() == 3);
  static_assert(SPEEDS.index_of("creep") == 2);
  EXPECT_EQ(SPEEDS[1], (Choice{"slow", "Slow -- careful"}));
  EXPECT_EQ(SPEEDS.index_of("slow"), 1u);
  EXPECT_EQ(SPEEDS.index_of("Slow"), std::nullopt);
  EXPECT_EQ(SPEEDS.label_of("fast"), "Fast");
  EXPECT_EQ(SPEEDS.label_of("medium"), std::nullopt);
  EXPECT_TRUE(SPEEDS.contains("creep"));
  EXPECT_FALSE(SPEEDS.contains(""));
  std::vector<std::string_view> keys;
  for (const Choice& c : SPEEDS) keys.push_back(c.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"fast", "slow", "creep"}));
}

TEST(ChoiceTable, AStoredKeyNoRowHasSelectsTheFirstRow) {
  EXPECT_EQ(SPEEDS.index_or_first("creep"), 2u);
  EXPECT_EQ(SPEEDS.index_or_first("gone since the last release"), 0u);
  EXPECT_EQ(SPEEDS.index_or_first(""), 0u);
}

}  // namespace
}  // namespace pivotta

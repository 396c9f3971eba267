// The program's command line: the COLMAP id fix-up's folder and the simulation switch.
#include "app/core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pivotta {
namespace {

TEST(CommandLine, TheFixUpTakesTheArgumentAfterItsFirstOccurrence) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> folder;
    bool simulate;
  } cases[] = {
      {{"pivotta"}, std::nullopt, false},
      {{"pivotta", "--simulate"}, std::nullopt, true},
      {{"pivotta", "--colmap-ids", "D:/export_colmap"}, "D:/export_colmap", false},
      // The last argument: the working folder.
      {{"pivotta", "--colmap-ids"}, ".", false},
      // Whatever follows is the folder, an option too; the fix-up runs as without it.
      {{"pivotta", "--colmap-ids", "--simulate"}, "--simulate", true},
      {{"pivotta", "--simulate", "--colmap-ids", "x"}, "x", true},
      // Twice: the first occurrence decides.
      {{"pivotta", "--colmap-ids", "first", "--colmap-ids", "second"}, "first", false},
      {{"pivotta", "--colmap-ids", "--colmap-ids", "second"}, "--colmap-ids", false},
      // The program's own name is never an option; unknown ones are left to Qt.
      {{"--colmap-ids", "x"}, std::nullopt, false},
      {{"pivotta", "-platform", "offscreen", "--colmap-ids=x"}, std::nullopt, false},
      {{}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(parse_command_line(c.args), (CommandLine{.simulate = c.simulate, .colmap_folder = c.folder}));
  }
}

}  // namespace
}  // namespace pivotta

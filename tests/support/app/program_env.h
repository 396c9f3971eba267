#pragma once
// The environment of the program (or the probe) that a test starts as a child
// process for a user whose home is `home`: the test's own APPDATA, XDG folders
// and display are taken out, so the settings folder is home/.config/Kelvane and
// the logs go to home/Documents/Kelvane/pivotta_logs, and the leak checker is
// told of the toolkit's own leaks. The caller adds the display it wants. One
// thread; no time is read.

#include <filesystem>

#include <QProcessEnvironment>

namespace pivotta::testing {

QProcessEnvironment program_user(const std::filesystem::path& home);

}  // namespace pivotta::testing

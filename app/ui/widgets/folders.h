// Where a folder dialog opens: the nearest existing folder of the first of the
// candidates that gives one, else the platform's fallback (the system drive on
// Windows, the home folder elsewhere). GUI thread only; no time is read.
#pragma once

#include <string>
#include <vector>

namespace pivotta {

class Platform;

// `platform` none: not Windows, no system drive.
std::string start_dir(const Platform* platform, const std::vector<std::string>& candidates);

}  // namespace pivotta

// Text from the program's UTF-8 strings into Qt's, for every widget that shows
// one. Any thread; no time is read.
#pragma once

#include <string_view>

#include <QString>

namespace pivotta {

inline QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace pivotta

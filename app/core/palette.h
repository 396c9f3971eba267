#pragma once
// The application's colours, each a "#RRGGBB" text (upper-case digits) usable in
// style sheets, rich-text log lines and as a QColor alike. Every colour the
// application shows is one of these. Plain constants: any thread, no time.

#include <string_view>

namespace pivotta {

inline constexpr std::string_view C_BG = "#181B1C";
inline constexpr std::string_view C_SURFACE = "#2C383C";
inline constexpr std::string_view C_ELEVATED = "#3C4345";
inline constexpr std::string_view C_HOVER = "#4A5457";
inline constexpr std::string_view C_BLACK = "#000000";
inline constexpr std::string_view C_TEAL = "#0C9CA9";
inline constexpr std::string_view C_TEAL_LT = "#0EABB9";
inline constexpr std::string_view C_TEAL_DEEP = "#064E54";
inline constexpr std::string_view C_TEAL_RING = "#09757E";
inline constexpr std::string_view C_TEAL_EDGE = "#125B62";
inline constexpr std::string_view C_TEAL_RULE = "#07575F";
inline constexpr std::string_view C_TEAL_TRACK = "#02191B";
inline constexpr std::string_view C_MENU_EDGE = "#8A9091";
inline constexpr std::string_view C_COMBO = "#222B2E";
inline constexpr std::string_view C_COMBO_EDGE = "#5C6668";
inline constexpr std::string_view C_RED_BLOCK = "#6E1F1F";
inline constexpr std::string_view C_RED_BLOCK_HI = "#86292A";
inline constexpr std::string_view C_RED = "#BF4746";
inline constexpr std::string_view C_RED_TRACK = "#210909";
inline constexpr std::string_view C_GREEN = "#4DB65A";
inline constexpr std::string_view C_WARN = "#E0A030";
inline constexpr std::string_view C_TEXT = "#FFFFFF";
inline constexpr std::string_view C_TEXT_DIM = "#AAAAAA";
inline constexpr std::string_view C_TEXT_MUTED = "#5E6061";
// The arrow images of spin boxes and combo boxes: the accent, and the disabled text.
inline constexpr std::string_view C_ARROW = C_TEAL;
inline constexpr std::string_view C_ARROW_DIM = C_TEXT_MUTED;
// Button edges of the tool style sheet.
inline constexpr std::string_view C_BTN_EDGE = "#7C878A";
inline constexpr std::string_view C_BTN_EDGE_OFF = "#3C4548";

}  // namespace pivotta

#pragma once
// The application's built-in help: the short tooltip of each control, keyed by the
// text the control shows, and the step-by-step topics of the Help menu's
// "How do I..." submenu; also the fixed texts of Precision Tuning. Read-only
// tables, safe on any thread; no time is read.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pivotta {

struct Tip {
  std::string_view key;  // the control's text, exactly as it shows it
  std::string_view tip;
};

// The 91 tooltips in table order.
std::span<const Tip> tips();

// The tooltip for a control's text: compared without regard to case and to
// spaces around it (inner spaces count: "STOP (ESC)" is not "STOP   (ESC)").
std::optional<std::string_view> tip_for(std::string_view control_text);

struct HowtoLink {
  std::string_view text;
  std::string_view url;
};

struct HowtoTopic {
  std::string_view title;
  std::span<const std::string_view> steps;
  std::optional<HowtoLink> link;  // topics 11 and 12 only
};

// The 13 topics in menu order.
std::span<const HowtoTopic> howto();

// The grey line that closes every how-to box.
inline constexpr std::string_view HOWTO_CLOSING =
    "The manual and the Quick Start have the details; hover over a button for a short tip.";

// Precision Tuning: the feature's name, its button and the tab's explanation.
inline constexpr std::string_view TUNE_NAME = "Precision Tuning";
inline constexpr std::string_view TUNE_ACTION = "TUNE MY GEAR";
inline constexpr std::string_view TUNE_BLURB =
    "Runs a short series of moves on each unit to learn exactly how your gear responds -- its speeds, how "
    "it settles and how it lands on a position -- so every move afterwards is as precise as your gear "
    "allows. Run it once per set-up, and again whenever the rig changes: the camera, lens, bracket or "
    "plate, what a unit is used as, or how it is mounted.";

}  // namespace pivotta

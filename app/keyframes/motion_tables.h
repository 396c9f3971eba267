// The keyed-motion feature's tables: the MOTION tab's choice lists, the key
// editor's curve colour per logical axis and the column lists of the two motion
// logs. The tab's settings defaults are in the settings' own table
// (motion_prefs()). Read-only constexpr values, safe on any thread; nothing here
// reads time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/core/choices.h"
#include "app/core/palette.h"

namespace pivotta {

// A key's curve type (the key editor's curve list and key list).
inline constexpr ChoiceTable INTERP({
    {"ease", "Ease in / out (flat)"},
    {"smooth", "Smooth (through the keys)"},
    {"linear", "Linear"},
});

// The MOTION tab's modes (setting "motion_mode"). The part of a label before
// " --" names the mode in the start message.
inline constexpr ChoiceTable MOTION_MODES({
    {"timelapse", "Timelapse -- step, shoot, keep the interval"},
    {"ctimelapse", "Continuous timelapse -- smooth move, photo every interval"},
    {"stopmotion", "Stop motion -- step, shoot, wait for CONTINUE"},
    {"realtime", "Real-time move -- one smooth move, for video"},
});

// How the stepped modes place each frame. The row's position is the setting
// "motion_precise": the first row stands for false, the second for true.
inline constexpr ChoiceTable MOTION_POSITIONING({
    {"smooth", "Smooth steps"},
    {"precise", "Precise every frame"},
});

// Which figure the user gives, the others following from it ("motion_plan_by").
inline constexpr ChoiceTable MOTION_PLAN_BY({
    {"shoot", "Shoot time"},
    {"clip", "Clip length"},
    {"frames", "Frames"},
});

// The frame rates offered for the finished video ("motion_fps").
inline constexpr std::array<std::int64_t, 5> MOTION_FPS{24, 25, 30, 50, 60};

// The key editor's curve colour per logical axis.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> AXIS_COLOURS{{
    {"TURN", C_TEAL_LT},
    {"PAN", C_TEAL_LT},
    {"TILT", C_WARN},
    {"SLIDE", "#CDD2D3"},
}};

// "motion_log.csv": one row per frame.
inline constexpr std::array<std::string_view, 7> MOTION_CSV{"frame",    "time_s", "photo", "targets",
                                                            "measured", "time",   "how"};
// "realtime_log.csv": position samples of a real-time move.
inline constexpr std::array<std::string_view, 5> RT_LOG_CSV{"segment", "axis", "t_s", "pos", "curve"};

}  // namespace pivotta

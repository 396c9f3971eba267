#pragma once
// The texts every photo-taking tab shows around a run: the plan line as rich
// text (the plan in the label's own colour, then each warning in amber and each
// blocker in red, one per line), and a run's end reason with the likely cause
// added when the camera server stopped getting photos from the camera.
//
// Pure functions of their arguments, safe on any thread (the tabs call them on
// the GUI thread). Nothing here reads time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pivotta {

// Opens each warning line of a plan: the warning sign (U+26A0) and one blank.
inline constexpr std::string_view WARN_SIGN = "⚠ ";
// Opens each blocker line: the heavy cross (U+2716) and one blank. A sign from
// the Dingbats block, which the fonts the window draws with carry on every
// system it runs on; the no-entry sign of the newer symbols drew as an empty box
// with a desktop's usual fonts.
inline constexpr std::string_view BLOCK_SIGN = "✖ ";

// Added to an end reason that names the camera server and a missing photo. It
// starts with its own full stop and ends without one: the caller closes the
// sentence.
inline constexpr std::string_view CAMERA_STUCK_HINT =
    ". Check the camera battery first: a camera that has run flat or switched off stops digiCamControl "
    "answering (a stopped panorama or focus stack can be resumed after a swap). If autofocus could not lock "
    "(plain sky, a dark or close scene), the camera waits the same way -- set the lens to manual focus (MF) "
    "for panoramas and moving shots, and restart digiCamControl if it stays stuck";

// The plan line: `text` escaped for HTML, then for every non-empty warning and
// then every non-empty blocker, in their order, "<br>" and a semibold span in
// C_WARN or C_RED holding the sign and the escaped item. Every text is plain;
// no markup in it takes effect.
std::string plan_html(std::string_view text, const std::vector<std::string>& warns = {},
                      const std::vector<std::string>& blocks = {});

// A run's end reason as it is shown and logged: `why` itself, with
// CAMERA_STUCK_HINT appended when it contains "digiCamControl" and one of
// "timed out", "no photo", "did not get the photo" and "did not appear"
// (case-sensitive). An empty reason stays empty.
std::string why_hint(std::string_view why);

// TIME LEFT as m:ss of whole seconds (minutes unbounded); a negative or non-finite
// figure reads 0:00, and a huge one saturates instead of overflowing.
std::string eta_text(double seconds);

// Where a finished run's photos are when that is not its session folder: the
// watch folder (trimmed) of a run whose camera software saved them there, when
// that is another folder than `session`. None for every other camera: the
// camera server saves into the session, the card import copies there. This one
// looks at the file system to tell two names of one folder apart.
std::optional<std::string> photos_elsewhere(std::string_view engine, const std::string& watch,
                                            const std::string& session);

}  // namespace pivotta

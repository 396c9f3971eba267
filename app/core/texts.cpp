/*
 * Holds the help texts as constant tables and hands them out as views. tips() and howto() return
 * spans over whole tables, while tip_for() scans TIPS for the entry whose key equals the asked
 * text once both have gone through upper_trimmed(). The step lists stand before HOWTO because its
 * topics only point at them. The literals and arrays last as long as the program, so a caller may
 * keep a returned view. Steps quote control names that are often keys in TIPS too, and nothing
 * ties the two together: a renamed control needs both changed.
 */
#include "app/core/texts.h"

#include <array>

#include "app/core/identity.h"

namespace pivotta {

namespace {

// The length follows from the entries, so adding a tip changes no count here. Inside, a key must
// match the control's text exactly, down to the two spaces in "Spin viewer  (one HTML page to
// share)", or tip_for() finds nothing. Of two keys that differ only in case or outer spaces, only
// the first could be found. Long tips are neighbouring literals joined with nothing between them,
// so the space before a closing quote belongs to the text.
constexpr std::array TIPS = {
    Tip{"COPY RESULTS", "Copy the tuning report, to keep or send."},
    Tip{"...", "Choose a folder."},
    Tip{"Find the slider's ends (slow, about 3 minutes) -- keeps every slider move clear of them",
        "Drive the slider gently to both ends once, so every move keeps clear of them."},
    Tip{"Precise positioning (slower; the real angle is recorded either way)",
        "Precise: each position lands exactly. Off: quicker; the real angle is still recorded."},
    Tip{"PAN going up turns the camera right", "Tick if a bigger PAN reading turns the camera right."},
    Tip{"TILT going up points the camera up", "Tick if a bigger TILT reading points the camera up."},
    Tip{"The plate turns clockwise (seen from above) as TURN goes up",
        "Tick if a bigger TURN reading turns the plate clockwise, seen from above."},
    Tip{"SCAN", "Look for daderuvid units that are switched on nearby."},
    Tip{"CONNECT", "Connect the ticked units (linked as one rig when the link box is ticked)."},
    Tip{"DISCONNECT ALL", "Let go of every unit (linked units stay linked until they lose power)."},
    Tip{"NAME", "Give this unit your own name."},
    Tip{"Link the pan head, slider and tilt head as one rig",
        "One move of the whole rig that starts and ends together, as in the phone app. Recommended for MOTION."},
    Tip{"Mute the units' beeps", "Silence the units' confirmation beeps while connected."},
    Tip{"SET", "Then click P1-P6 to store where the rig is now."},
    Tip{"P1",
        "Go to P1 (click), or store it (SET, then click). Right-click to clear. P1-P6 are the phone app's "
        "keyposes and the MOTION keys K1-K6."},
    Tip{"P2", "Go to P2 (click), or store it (SET, then click). Right-click to clear. Also MOTION key K2."},
    Tip{"P3", "Go to P3 (click), or store it (SET, then click). Right-click to clear. Also MOTION key K3."},
    Tip{"P4", "Go to P4 (click), or store it (SET, then click). Right-click to clear. Also MOTION key K4."},
    Tip{"P5", "Go to P5 (click), or store it (SET, then click). Right-click to clear. Also MOTION key K5."},
    Tip{"P6", "Go to P6 (click), or store it (SET, then click). Right-click to clear. Also MOTION key K6."},
    Tip{"MOVE SPEED", "How fast the P buttons move the rig."},
    Tip{"ACCELERATION", "How gently the P-button moves speed up and slow down."},
    Tip{"JOYSTICK SPEED", "Top speed of the on-screen joysticks."},
    Tip{"ZERO", "Make this readout 0 here (the readout only; stored positions are unchanged)."},
    Tip{"CLEAR", "Show the unit's own reading again (undoes ZERO)."},
    Tip{"UNWIND",
        "Turn back to where the head was when it connected, undoing every turn (frees a wound-up camera "
        "cable)."},
    Tip{"GO", "Move the chosen axis BY the amount, or TO the value."},
    Tip{"SET TILT LIMITS...", "Teach how far the tilt may go with this camera and lens: level, lowest and highest."},
    Tip{"LIMITS...", "Teach how far this tilt head may go with the camera and lens on it."},
    Tip{"STOP   (ESC)", "Stop every unit now."},
    Tip{"Positions per turn",
        "How many evenly spaced positions in one full turn of the plate: a photo (or a set of photos) at each."},
    Tip{"Rings", "How many rings (heights or camera angles) to shoot."},
    Tip{"Tilt per ring", "How far the camera tilts between rings."},
    Tip{"Slider per ring", "How far the slider moves between rings."},
    Tip{"Photos per position", "Photos at each position (e.g. for exposure brackets)."},
    Tip{"Settle", "Wait this long after each move, before the photo."},
    Tip{"Positioning",
        "Precise: lands exactly and records the real angle. Fast: quicker, and the real angle is still recorded."},
    Tip{"Alternate direction each ring (cables never wind)",
        "Ring 1 turns one way, ring 2 back the other way: the camera cable never winds up."},
    Tip{"Return to the start position afterwards", "When the capture ends, go back to where it started."},
    Tip{"Backlit mask pass after each ring",
        "Shoot each position again with a backlight, for clean masks in PHOTOGRAMMETRY."},
    Tip{"Autofocus before each photo", "Let the camera focus before every photo (slower)."},
    Tip{"START CAPTURE", "Start the turntable capture."},
    Tip{"RESUME", "Carry on a stopped capture from the next position."},
    Tip{"RETURN TO START", "Move the rig back to where the capture started."},
    Tip{"OPEN SESSION FOLDER", "Show the photos, sidecars and logs of this session."},
    Tip{"Focal length", "The lens's focal length: sets how many photos the sphere needs."},
    Tip{"Lens type", "Rectilinear, or a fisheye (full-frame or circular)."},
    Tip{"Overlap", "How much neighbouring photos overlap (more = easier stitching)."},
    Tip{"Camera mounted", "Portrait or landscape on the head."},
    Tip{"Zenith shot (straight up)", "Add one photo straight up."},
    Tip{"Frames per position", "Exposure bracket at each position (HDR)."},
    Tip{"EV between frames", "Exposure step between bracket frames (shutter speed only)."},
    Tip{"START PANORAMA", "Shoot the panorama grid."},
    Tip{"PLAN A CAPTURE", "Set CAPTURE up for photogrammetry (precise, rings, backlit masks)."},
    Tip{"PREVIEW A MASK", "Show the mask the current settings make for one photo."},
    Tip{"EXPORT", "Write the chosen project files for the loaded session."},
    Tip{"Make masks (keep only the object)", "Masks that keep the object and hide the background."},
    Tip{"RealityCapture / RealityScan  (pose priors + masks)", "Camera positions as starting poses, plus masks."},
    Tip{"Agisoft Metashape  (reference positions + masks)", "Camera positions as references, plus masks."},
    Tip{"COLMAP  (masks, known poses, script)", "Known camera poses, masks and a script to run."},
    Tip{"Spin viewer  (one HTML page to share)", "A single web page you can turn with the mouse."},
    Tip{"SET START HERE", "Store where the rig is now as K1 (= P1)."},
    Tip{"SET END HERE", "Store where the rig is now as the last key."},
    Tip{"ADD KEY",
        "Add a key where the rig is now: at the playhead when it is between two keys (an in-between key), "
        "otherwise at the end."},
    Tip{"UPDATE KEY", "Store the selected key again where the rig is now."},
    Tip{"GO TO KEY", "Move the rig to the selected key."},
    Tip{"DELETE KEY", "Delete the selected key; the keys after it move down one P."},
    Tip{"UNDO", "Undo the last change of a key's time, curve or ease (Ctrl+Z)."},
    Tip{"Rig follows the playhead",
        "When you let go of the playhead, the rig moves to that point of the move. Then ADD KEY makes an "
        "in-between key."},
    Tip{"Key time",
        "When the selected key is reached: the time into the shoot (h:mm:ss) for a timelapse, seconds of the "
        "move otherwise."},
    Tip{"Curve", "How the move passes through the selected key."},
    Tip{"Ease amount", "How gently the move slows into and out of the selected key."},
    Tip{"Mode", "Real-time move, timelapse (continuous or step by step) or stop motion."},
    Tip{"Frames", "How many photos the timelapse or stop motion takes."},
    Tip{"Interval", "Time from one photo to the next, h:mm:ss."},
    Tip{"Plan by", "What you set with the interval: shoot time, clip length or frames. The rest follows."},
    Tip{"Shoot time", "How long the timelapse runs, h:mm:ss."},
    Tip{"Clip length", "Seconds of finished video at the frame rate."},
    Tip{"Frame rate", "The finished video's frame rate, for the clip length."},
    Tip{"Near end", "Slider position of the first photo (the nearest part in focus)."},
    Tip{"Far end", "Slider position of the last photo (the farthest part in focus)."},
    Tip{"Step from", "Where the distance between photos comes from."},
    Tip{"Magnification", "1:1 = 1.0, 1:2 = 0.5."},
    Tip{"Aperture", "The f-number set on the lens."},
    Tip{"Step size", "The largest distance between two photos."},
    Tip{"Photos", "How many photos from near to far."},
    Tip{"GO TO START", "Move the rig to the first key, ready to start."},
    Tip{"PREVIEW MOVE", "Play the move once without the camera; its timing is learned."},
    Tip{"STRETCH", "Spread the keys out so no unit has to move faster than it can."},
    Tip{"START", "Start the move: real-time, timelapse or stop motion, as Mode says."},
    Tip{"CONTINUE", "Take the next stop-motion frame."},
};

// The size rule here holds for the other step lists too: one step too many does not compile, but
// one too few leaves an empty step at the end. A comma ends a step, so dropping one joins two
// steps into one and also leaves an empty one behind.
constexpr std::array<std::string_view, 5> GET_STARTED = {
    "Close the daderuvid phone app (or switch the phone's Bluetooth off) and switch the units on. The tool "
    "scans by itself; SCAN looks again.",
    "CONTROL: tick your units. On each ZudaREZ card set Use as: Turntable, Pan or Tilt.",
    "Keep 'Link the pan head, slider and tilt head as one rig' ticked for moves: the whole rig then moves as "
    "one. Press CONNECT.",
    "With a tilt head: SET TILT LIMITS... -- level, lowest and highest, with the lens or cable a finger's "
    "width from the rig.",
    "Once per set-up, with the real camera and lens: PRECISION TUNING, TUNE MY GEAR (the units on their own, "
    "not linked).",
};

// The third step takes the batteries out because linked units stay linked until they lose power,
// as the DISCONNECT ALL tip says; disconnecting alone would not free them for tuning. The tick box
// is quoted by the start of its text only, so this short form would not find its tip through
// tip_for().
constexpr std::array<std::string_view, 5> TUNE_GEAR = {
    "Every unit answers a moment late and runs on a little after it stops, more or less depending on what it "
    "carries. Tuning measures this, so every move lands where you asked.",
    "Balance each axis first: the camera level on the tilt head, the weight centred on the plate and the "
    "slider.",
    "Tuning needs the units on their own: untick the link box (or press UNLINK TO TUNE), take the batteries "
    "out for a few seconds, then CONNECT.",
    "PRECISION TUNING: tick the units and press TUNE MY GEAR. Tick 'Find the slider's ends' the first time.",
    "Tune again after changing the camera, lens, plate, bracket or orientation, a unit's Use as or the "
    "cables, or when the log suggests it.",
};

// P buttons and MOTION keys are two names for the same stored positions, so storing P2 also sets
// K2. By the last step, clearing P3 takes P4 to P6 with it, whereas the DELETE KEY tip describes
// the later keys moving down one P.
constexpr std::array<std::string_view, 4> POSITIONS = {
    "Move the rig with the joysticks or by hand. RIG CONTROL (top right, Ctrl+J) has the joysticks and P1-P6 "
    "on every tab.",
    "Press SET, then P1: P1 holds where the rig is. Click P1 later to go back there.",
    "P1-P6 are the phone app's keyposes and also the MOTION keys: K1 = P1, K2 = P2 ...",
    "Right-click a P button to clear it. The units clear the positions after it too.",
};

// Positions per turn divides the full circle evenly: 36 positions lie 10 degrees apart, and with 3
// rings and 2 photos per position that makes 216 photos, before any mask pass. The tilt limits
// come into it because Tilt per ring moves the camera further with each ring.
constexpr std::array<std::string_view, 5> TURNTABLE_SPIN = {
    "Put the ZudaREZ on the Turntable Module and set its Use as to Turntable on the CONTROL tab.",
    "TURNTABLE: set Positions per turn, Photos per position, Settle and Positioning.",
    "For more than one ring, set Rings with Tilt per ring or Slider per ring (inside the tilt limits). Type "
    "the Ring 1 tilt or take it with USE CAMERA NOW, then CHECK RINGS.",
    "Choose the camera and the output folder.",
    "Press START CAPTURE. STOP halts it, RESUME carries on from the next position, RETURN TO START turns "
    "back to where it began.",
};

// The 24 positions per turn lie 15 degrees apart. With the mask pass each is shot again against
// the backlight, so a ring takes 48 photos at one photo per position. The batch file and folder
// names are plain text here, not taken from a constant, and must agree with what the export
// writes.
constexpr std::array<std::string_view, 5> PHOTOGRAMMETRY = {
    "PHOTOGRAMMETRY: PLAN A CAPTURE sets TURNTABLE up for you: precise positioning, rings and 24 positions "
    "per turn.",
    "CHECK RINGS, then START CAPTURE. With the mask pass ticked it pauses after each ring: switch the "
    "backlight on and carry on.",
    "Back on PHOTOGRAMMETRY, load the session and check the RIG and MASKS settings.",
    "Tick the programs you use and press EXPORT: their files go into the session folder.",
    "COLMAP reads only JPEG, TIFF or PNG: develop the photos with the same names, choose that folder, EXPORT "
    "and run \"run_colmap.bat\" in the folder \"export_colmap\".",
};

// "<session>" in the last step is literal text that nothing here fills in; it reaches the caller
// with its angle brackets and quotes. Manual focus comes first because refocusing between photos
// changes what is sharp, as the tethering steps explain.
constexpr std::array<std::string_view, 5> PANORAMA = {
    "Connect the pan head and the tilt head, and set the camera to manual focus.",
    "Set the tilt limits, then on PANORAMA the LENS and GRID settings: Rows Auto, or 1-5 rows centred where "
    "the camera points.",
    "For an HDRI, choose HDR BRACKETING: the tool steps the shutter (digiCamControl), or the camera's own "
    "bracketing (AEB / BKT), with the frames and EV between them.",
    "Point the camera where the panorama should start and press START PANORAMA.",
    "Open \"<session>.papywizard.xml\" in PTGui (Import Papywizard) or \"<session>.pto\" in Hugin.",
};

// The 37 photos count both ends of the shoot: 3:00:00 is 180 minutes, which holds 36 intervals of
// 5 minutes, plus the photo at the start. A key at 1:30:00 then falls on photo 19, after 18
// intervals. Changing either example time means working out the count again.
constexpr std::array<std::string_view, 7> TIMELAPSE = {
    "MOTION: move the rig to the start and press SET START HERE, then to the end and press SET END HERE. "
    "ADD KEY adds keys in between.",
    "PLAYBACK: Mode Timelapse steps, shoots and keeps the interval; Continuous timelapse moves smoothly and "
    "takes a photo every interval.",
    "Plan by Shoot time: e.g. Shoot time 3:00:00 and Interval 0:05:00 -- the 37 photos follow. Or plan by "
    "Clip length (seconds of video at the Frame rate) or Frames. Type times as h:mm:ss, or 3h, 90m, 45s.",
    "Key times are times into the shoot: a key at 1:30:00 is reached an hour and a half in.",
    "The photos are taken on a fixed clock, like an intervalometer, whatever the moves take.",
    "PREVIEW MOVE plays the move once without the camera.",
    "GO TO START, then START.",
};

// Shorter than the timelapse steps because no interval is planned: the user's CONTINUE, not a
// clock, releases each frame.
constexpr std::array<std::string_view, 3> STOP_MOTION = {
    "MOTION: keys as for a timelapse (SET START HERE, SET END HERE).",
    "PLAYBACK: Mode Stop motion; set Frames.",
    "GO TO START, then START. Before each frame it waits: change the scene, CONTINUE.",
};

// The three ways to set the step match the tips for Magnification and Aperture, Step size, and
// Photos. The near end is set before the far end because shooting runs from near to far and
// finishes back at the near one.
constexpr std::array<std::string_view, 4> FOCUS_STACK = {
    "Put the camera on the slider, pointing along it, and focus once by hand on the nearest part of the "
    "subject.",
    "FOCUS STACK: watching the live view, move to the nearest part and press SET NEAR HERE, then to the "
    "farthest and press SET FAR HERE.",
    "Step from the lens, a step size or a number of photos; the plan line warns when the steps are too big "
    "and advises an aperture. GO TO NEAR and GO TO FAR check the ends; RESUME A STOPPED STACK carries on.",
    "START FOCUS STACK shoots from near to far and returns to the near end.",
};

// PREVIEW MOVE comes before START so that the move's timing is already learned when it is filmed.
// The video camera is started by hand, ahead of START, so that the recording holds the whole move.
constexpr std::array<std::string_view, 5> REAL_TIME = {
    "Link the pan head, slider and tilt head as one rig and CONNECT.",
    "MOTION: set the keys (SET START HERE, SET END HERE, ADD KEY).",
    "PLAYBACK: Mode Real-time move.",
    "PREVIEW MOVE plays the move once and learns its timing; STRETCH spreads the keys when a unit cannot keep "
    "up.",
    "Start recording on the video camera, then press START.",
};

// "link below" in the first step relies on the HowtoLink that HOWTO gives this topic; without that
// link the words would point at nothing. The port number is part of the sentence and is not read
// from a setting.
constexpr std::array<std::string_view, 6> TETHERING = {
    "Nikon and Canon over USB: install digiCamControl (link below) and plug the camera in.",
    "In digiCamControl, switch its web server on, on port 5513.",
    "In the run tab choose Camera digiCamControl and press CHECK.",
    "Any other camera: let its maker's tethering software save into a folder, and choose Camera Watch folder "
    "with that folder.",
    "Camera No camera takes no photos: for previews and tests.",
    "Use manual focus for panoramas and moving shots: autofocus between photos changes what is sharp.",
};

// The order matters to the user: CHECK takes a real photo, so the cable and the camera's settings
// come before it. The photos never pass through the computer during the run, which is why the last
// step matches them by time.
constexpr std::array<std::string_view, 7> SHUTTER_CABLE = {
    "Plug a shutter release cable into the camera's remote socket and into a unit's camera port: the "
    "ZudaREZ's or the ZuvovaZUV's.",
    "On a linked rig the head also sends the slider's signal: use the head's port, which keeps the cable "
    "clear of the slider's travel.",
    "On the camera: manual focus, image review on, single frame.",
    "In the run tab choose Camera \"daderuvid shutter cable\" and press CHECK: it takes one test photo.",
    "Set the wait after each photo to a little more than the camera needs to take and save it.",
    "The photos stay on the camera's card.",
    "Afterwards, File > Import Card Photos matches them to the run by their time and renames them into its "
    "folder.",
};

// Following the playhead has to be ticked first, or letting go of it would not move the rig and
// ADD KEY would store the old place. A key added between K2 and K3 becomes K3, and the former K3
// moves to K4, and so to P4.
constexpr std::array<std::string_view, 5> IN_BETWEEN = {
    "MOTION: tick 'Rig follows the playhead'.",
    "Drag the playhead in the graph and let go: the rig moves to that point of the move.",
    "Adjust the rig with RIG CONTROL if needed, then press ADD KEY.",
    "The keys after it move up one P; they are stored in the units before the next move.",
    "UNDO (Ctrl+Z) undoes changes of a key's time and ease.",
};

// The order is the menu order. Each topic holds a span onto its step list, not a copy, which lets
// lists of 3 to 7 steps share one type but requires them to stay in static storage. The size is
// written out: a topic added without raising 13 does not compile, and one removed without lowering
// it leaves a blank topic at the end. std::nullopt marks a topic without a link.
const std::array<HowtoTopic, 13> HOWTO = {
    HowtoTopic{"Get started", GET_STARTED, std::nullopt},
    HowtoTopic{"Tune my gear -- and why", TUNE_GEAR, std::nullopt},
    HowtoTopic{"Store and use positions (P1-P6)", POSITIONS, std::nullopt},
    HowtoTopic{"Shoot a turntable spin", TURNTABLE_SPIN, std::nullopt},
    HowtoTopic{"Shoot for photogrammetry", PHOTOGRAMMETRY, std::nullopt},
    HowtoTopic{"Shoot a panorama or HDRI", PANORAMA, std::nullopt},
    HowtoTopic{"Shoot a timelapse", TIMELAPSE, std::nullopt},
    HowtoTopic{"Shoot stop motion", STOP_MOTION, std::nullopt},
    HowtoTopic{"Shoot a focus stack", FOCUS_STACK, std::nullopt},
    HowtoTopic{"Make a real-time video move", REAL_TIME, std::nullopt},
    HowtoTopic{"Connect a camera (tethering)", TETHERING, HowtoLink{"digiCamControl on SourceForge", DCC_DOWNLOAD_URL}},
    HowtoTopic{"Shoot without a USB cable (shutter cable)", SHUTTER_CABLE,
               HowtoLink{"daderuvid shutter cables (cable finder)", CABLE_FINDER_URL}},
    HowtoTopic{"Add an in-between key", IN_BETWEEN, std::nullopt},
};

// Gives the form in which tip_for() compares texts: outer white space cut off, ASCII letters
// raised, inner spaces and other bytes kept.
std::string upper_trimmed(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(SPACE);
  // Covers both an empty text and one of white space only. Without it, substr() would get npos as
  // its start and throw.
  if (first == std::string_view::npos) return {};
  // The second search must succeed, as the first found a character. For "  Scan" and a line break,
  // first is 2 and the last is 5, so 4 characters remain.
  text = text.substr(first, text.find_last_not_of(SPACE) - first + 1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::span<const Tip> tips() { return TIPS; }

// The result views the table's own text, not `control_text` or the local copy, so it stays valid
// after both are gone. Blank text finds nothing, because no key is blank.
std::optional<std::string_view> tip_for(std::string_view control_text) {
  const std::string wanted = upper_trimmed(control_text);
  for (const Tip& t : TIPS) {
    // The whole text has to agree, so "SET" does not find "SET START HERE". Folding the key here
    // as well lets the table keep mixed-case keys such as "Lens type".
    if (upper_trimmed(t.key) == wanted) return t.tip;
  }
  return std::nullopt;
}

std::span<const HowtoTopic> howto() { return HOWTO; }

}  // namespace pivotta

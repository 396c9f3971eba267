// What the photo-taking tabs (PANORAMA, FOCUS STACK, MOTION, TURNTABLE, EXPORT)
// build alike: the run group's readouts -- three captioned big numbers (the
// first in teal), a progress bar without text, the state line and the plan hint
// beneath it -- and the small pieces of their settings columns: the "..." browse
// button, the word-wrapped hint, a titled group and the scroll-safe number
// fields. Where the whole run group is the same (PANORAMA, FOCUS STACK) it is
// built here, and so are the steps a run's press shares once it is answered:
// the camera, and what the run group shows as the run begins.
// Every builder makes its widgets on the `parent` it is given (the widget they
// will live in), so the style sheet reaches each one once. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/values.h"

class QLineEdit;
class QWidget;
class QGroupBox;
class QLabel;
class QPixmap;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace capture {
class CameraEngine;
}

namespace pivotta {

class FilmStrip;
class NoScrollDoubleSpinBox;
class NoScrollSpinBox;
class PreviewLabel;
class AskGuard;
class EngineFactory;
class ILink;
class Prefs;

// The "..." button ("small") beside a folder field.
QPushButton* small_button(QWidget* parent = nullptr);

// A word-wrapped "hint" label.
QLabel* hint_label(const QString& text, QWidget* parent = nullptr);

// A folder field with its "..." button at the right, without margins of its own;
// `pick` runs when the button is clicked (the tab's folder chooser).
QWidget* folder_row(QLineEdit* edit, std::function<void()> pick, QWidget* parent = nullptr);

// The folder chooser of a folder field: asks through `asking` for a folder,
// starting at the field's text (the home folder when it is empty), and puts the
// answer in the field; a cancel, or a window that began to close meanwhile,
// leaves it as it was. A field takes a folder beside a running run (the run
// keeps the plan it was given).
void pick_folder(AskGuard& asking, QLineEdit* edit, const std::string& caption);

// A run tab's state line: teal, word-wrapped and plain text, so that a fault
// or a finished text naming a user's folder shows the name as it stands (a "<b>"
// in it is never read as markup). Every run tab's state line is made here.
QLabel* state_line(QWidget* parent = nullptr);

// A state line keeping room for two whole lines, so that a finished text naming
// its folder is never squeezed in a short window (the preview beside it gives
// way instead).
QLabel* state_label(QWidget* parent = nullptr);

// A group box titled `title`; `layout` is set to its vertical layout, `spacing` px apart.
QGroupBox* group(const QString& title, QVBoxLayout*& layout, int spacing = 6, QWidget* parent = nullptr);

// A whole-number field over lo..hi showing `value` clamped into that range.
NoScrollSpinBox* ispin(int lo, int hi, std::int64_t value, QWidget* parent = nullptr);

// A real field over lo..hi with `decimals` places, showing `value`.
NoScrollDoubleSpinBox* real_spin(double lo, double hi, int decimals, double value, QWidget* parent = nullptr);

// The widgets run_readouts() made; the tab keeps them to update while it runs.
struct RunReadouts {
  std::array<QLabel*, 3> values{};  // "--" until a run reports
  QProgressBar* bar = nullptr;      // range 0..1 at 0
  QLabel* state = nullptr;          // word-wrapped, "stripteal"
  QLabel* plan = nullptr;           // word-wrapped hint
};

// Adds to `layout`, in order: the captions over their values, the bar, the
// state line and the plan hint, all made on the layout's widget.
RunReadouts run_readouts(QVBoxLayout* layout, const std::array<const char*, 3>& captions);

// The parts of a run group run_group() made; the tab keeps them.
struct RunGroup {
  RunReadouts readouts;
  PreviewLabel* preview = nullptr;  // the last photo, until a run's first photo
  FilmStrip* strip = nullptr;       // hidden until then
  QPushButton* start = nullptr;     // "primary"
  QPushButton* resume = nullptr;    // "resume"
};

// What sets one tab's run group apart from another's.
struct RunGroupSpec {
  std::array<const char*, 3> captions;  // over the readouts; the third is the time left
  QString start;                        // START's text
  QString resume;                       // RESUME's text
  QString resume_tip;                   // RESUME's tooltip
  // Puts the preview and the film strip into the group's layout, between the
  // readouts and the buttons, with whatever else the tab shows there.
  std::function<void(QVBoxLayout* layout, PreviewLabel* preview, FilmStrip* strip)> place;
  // A film-strip frame double-clicked: its path and picture.
  std::function<void(const QString& path, const QPixmap& picture)> open;
};

// Fills `box` (named "run", its layout 8 px apart) in order: the readouts, the
// preview and the hidden film strip as `spec.place` puts them, START and RESUME.
RunGroup run_group(QGroupBox* box, const RunGroupSpec& spec);

// ---------------------------------------------------------------- running

// Whether `path` (UTF-8) names an existing folder; false for an empty text.
bool is_folder(const std::string& path);

// The camera for a run by its engine key: the card engine (waiting the stored
// "card_wait" seconds) for "card", the owner's factory's engine for "dcc" and
// "watch" (watching `watch`), none for any other ("none": motion only).
std::shared_ptr<capture::CameraEngine> make_run_engine(EngineFactory& engines, const Prefs& prefs, ClockRef clock,
                                                       std::vector<std::shared_ptr<ILink>> shutter_links,
                                                       const std::string& engine, const std::string& watch);

// Each problem logged in the warning colour; the first one also on `state`.
void show_problems(const LogFn& log, QLabel* state, const std::vector<std::string>& list);

// The camera `make` makes for a run, or nothing when it throws: its fault is
// then a problem (show_problems) and the press ends with it said.
std::optional<std::shared_ptr<capture::CameraEngine>> engine_or_problem(
    const LogFn& log, QLabel* state, const std::function<std::shared_ptr<capture::CameraEngine>()>& make);

// A run group as its run begins: the film strip emptied behind an empty
// preview (clear_run_photos), no time left yet ("--"), the bar at `done` of
// `total` and `state` on the state line.
void show_run_begun(const RunGroup& group, std::int64_t total, std::int64_t done, const QString& state);

// A run's photos start afresh: the film strip emptied and hidden, the preview
// empty and shown in its place.
void clear_run_photos(PreviewLabel* preview, FilmStrip* strip);

// A run's photo: shown on `preview`, then added to `strip` under `label`; the
// first photo of a run swaps the preview for the strip.
void show_run_photo(PreviewLabel* preview, FilmStrip* strip, const QString& path, const Bytes& jpeg,
                    const QString& label);

}  // namespace pivotta

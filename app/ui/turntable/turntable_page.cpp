/*
 * Builds the TURNTABLE tab's page: a settings column on the left, filled from the stored settings,
 * and a run column on the right with the progress, the last photo and the run buttons. The
 * constructor makes both columns at once, so the widget pointers and the ring methods at the end,
 * which are thin reads and writes on those widgets, are usable as soon as it returns. The camera
 * choice decides which camera rows show. No signal is connected and no setting is written back
 * here: whoever reacts to the widgets does both, and calls show_engine_rows() again when the
 * camera choice changes.
 */
#include "app/ui/turntable/turntable_page.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/constants.h"
#include "app/core/prefs.h"
#include "app/stack/stack_plan.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/widgets/preview_label.h"

namespace pivotta {

namespace {


// Range and decimals go in before the value, because setValue() clamps and rounds to what is set
// at that moment: a stored settle of 45 shows as 30.0 in a 0 to 30 field. A value that is not
// finite becomes the lower bound, as it cannot be clamped sensibly.
NoScrollDoubleSpinBox* dspin(double lo, double hi, int decimals, double value, double step = 1.0) {
  auto* s = new NoScrollDoubleSpinBox;
  s->setRange(lo, hi);
  s->setDecimals(decimals);
  s->setSingleStep(step);
  s->setValue(std::isfinite(value) ? value : lo);
  return s;
}

// A stored number, or `fallback` for one that is not a number.
double number_or(const Prefs& p, std::string_view key, double fallback) {
  // A number stored as text counts as no number and gives the fallback. The range is not checked
  // here; that is left to the field the value goes into.
  const Json& v = p.value(key);
  return v.is_number() ? v.get<double>() : fallback;
}

// Takes a number as well as a boolean, so 0 reads as false and 1 as true. A missing key, a text or
// a null gives the fallback.
bool truth_or(const Prefs& p, std::string_view key, bool fallback) {
  if (!p.has(key)) return fallback;
  const Json& v = p.value(key);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  return fallback;
}

// Has no fallback argument: anything but a text comes back empty, so a caller that needs a real
// choice must handle that, as the camera list does.
std::string text_or(const Prefs& p, std::string_view key) {
  const Json& v = p.value(key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// The settings are read while the columns are built and the reference is not kept, so fields made
// here do not follow a later change of the settings.
TurntablePage::TurntablePage(Prefs& prefs, QWidget* parent) : QWidget(parent) {
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 8, 0, 0);
  top->setSpacing(10);
  // The stretch factors 10 and 11 share out the width: of 1050 pixels the settings get about 500
  // and the run column about 550, unless a minimum width gets in the way.
  top->addWidget(scroll_column([&](QWidget* host) { return build_settings(prefs, host); }, 470, this), 10);
  top->addWidget(scroll_column([this](QWidget* host) { return build_run(host); }, 0, this), 11);
}

QWidget* TurntablePage::build_settings(Prefs& p, QWidget* host) {
  auto* col = new QWidget(host);
  auto* cl = new QVBoxLayout(col);
  cl->setContentsMargins(0, 0, 6, 0);
  cl->setSpacing(10);

  // TURNTABLE
  QVBoxLayout* tl = nullptr;
  // group() hands the new box's layout back through the pointer, so it has to run before the first
  // addWidget() on it. The other three groups work the same way.
  QGroupBox* turn = group(QStringLiteral("TURNTABLE"), tl, 6, col);
  // Stored numbers are read as doubles and rounded to whole ones, halves away from zero: 23.6 and
  // 24.0 both give 24 positions.
  sp_stops = ispin(4, 360, static_cast<std::int64_t>(std::llround(number_or(p, "stops", 24))));
  tl->addWidget(field_row(QStringLiteral("Positions per turn"), sp_stops, {}, turn));
  QFrame* dir_frame = field_frame(turn);
  cb_dir = new NoScrollComboBox(dir_frame);
  cb_dir->addItem(QStringLiteral("Forward (+)"), 1);
  cb_dir->addItem(QStringLiteral("Reverse (-)"), -1);
  // Only the sign of the stored number counts, so 0 or a missing setting means Forward. The
  // indexes 0 and 1 rely on the order of the two addItem() calls above; the item data, 1 and -1,
  // holds the direction itself.
  cb_dir->setCurrentIndex(number_or(p, "direction", 1) >= 0 ? 0 : 1);
  tl->addWidget(field_row(dir_frame, QStringLiteral("Direction"), cb_dir));
  QFrame* mode_frame = field_frame(turn);
  cb_mode = new NoScrollComboBox(mode_frame);
  cb_mode->addItem(QStringLiteral("Precise -- best for photogrammetry"), true);
  cb_mode->addItem(QStringLiteral("Fast -- quicker; the real angle is recorded"), false);
  // Index 0 is the item whose data is true. Reordering the two items would swap the meaning of
  // this line.
  cb_mode->setCurrentIndex(truth_or(p, "precise", true) ? 0 : 1);
  tl->addWidget(field_row(mode_frame, QStringLiteral("Positioning"), cb_mode));
  sp_settle = dspin(0.0, 30.0, 1, number_or(p, "settle", 1.0), 0.5);
  sp_settle->setToolTip(QStringLiteral("Wait this long after each move, before the photo, so the rig is still"));
  tl->addWidget(field_row(QStringLiteral("Settle"), sp_settle, QStringLiteral("s"), turn));
  sp_shots = ispin(1, 9, static_cast<std::int64_t>(std::llround(number_or(p, "shots", 1))));
  tl->addWidget(field_row(QStringLiteral("Photos per position"), sp_shots, {}, turn));
  // The stored mask_pass is not applied: the backlit pass is chosen anew each time.
  chk_mask = new QCheckBox(QStringLiteral("Backlit mask pass after each ring"), turn);
  chk_mask->setToolTip(QStringLiteral(
      "After the photos of a ring, the turntable goes round once more to the same angles for a backlit photo at "
      "each position. The PHOTOGRAMMETRY tab turns those into masks that keep only the object."));
  tl->addWidget(chk_mask);
  chk_return = new QCheckBox(QStringLiteral("Return to the start position afterwards"), turn);
  chk_return->setChecked(truth_or(p, "return_to_start", true));
  chk_return->setToolTip(QStringLiteral(
      "When the capture ends, the turntable turns back the way it came to the start angle (unwinding any cable), "
      "and the tilt and slider go back to where they started."));
  tl->addWidget(chk_return);
  chk_alt = new QCheckBox(QStringLiteral("Alternate direction each ring (cables never wind)"), turn);
  chk_alt->setChecked(truth_or(p, "alternate", true));
  chk_alt->setToolTip(QStringLiteral(
      "Ring 1 turns one way, ring 2 turns back from where ring 1 ended, and so on, so a camera or any cable on the "
      "turning unit is never wound more than one turn. Untick to turn the same way every ring (only for a "
      "turntable with nothing attached)."));
  tl->addWidget(chk_alt);
  lb_mask_note = hint_label(QStringLiteral(
      "The run pauses so you can switch the lighting. Both laps use Precise, so each mask lines up with its photo."),
      turn);
  tl->addWidget(lb_mask_note);
  // The box and its note are hidden, not left out, so chk_mask can be read whether or not the
  // feature is released; while hidden it stays as built, unticked.
  chk_mask->setVisible(PHOTOGRAMMETRY_RELEASED);
  lb_mask_note->setVisible(PHOTOGRAMMETRY_RELEASED);
  cl->addWidget(turn);

  // RINGS
  QVBoxLayout* rl = nullptr;
  QGroupBox* rings_box = group(QStringLiteral("RINGS"), rl, 6, col);
  sp_rings = ispin(1, 12, static_cast<std::int64_t>(std::llround(number_or(p, "rings", 1))));
  rl->addWidget(field_row(QStringLiteral("Rings"), sp_rings, {}, rings_box));
  sp_tilt = dspin(-45.0, 45.0, 1, number_or(p, "tilt_step", 15.0));
  // The row is kept as well as its field, because set_tilt_row() later looks for the name label
  // inside it.
  row_tilt = field_row(QStringLiteral("Tilt per ring"), sp_tilt, QStringLiteral("°"), rings_box);
  rl->addWidget(row_tilt);
  sp_ring1 = dspin(RING1_AS_IS, 90.0, 1, RING1_AS_IS, 1.0);
  // Qt shows the special text only at the field's minimum, which is why RING1_AS_IS is passed as
  // the lower bound above. Another lower bound would show the marker as a plain number or clamp it
  // away.
  sp_ring1->setSpecialValueText(QStringLiteral("AS IT IS"));
  // No stored tilt is read here: ring 1 starts as AS IT IS each time the page is built.
  sp_ring1->setValue(RING1_AS_IS);
  sp_ring1->setToolTip(QStringLiteral(
      "Ring 1's camera tilt (+ up, from the tilt limits' level). AS IT IS: ring 1 is wherever the camera is at "
      "START. With a value, CHECK RINGS and START tilt the camera there first. Joystick (RIG CONTROL, Ctrl+J) or "
      "tilt by hand, then USE CAMERA NOW to take the camera's tilt."));
  row_ring1 = field_row(QStringLiteral("Ring 1 tilt"), sp_ring1, QStringLiteral("°"), rings_box);
  // The button is a child of the row, so set_ring1_row() enables or disables it together with the
  // field in one call.
  btn_ring1_now = new QPushButton(QStringLiteral("USE CAMERA NOW"), row_ring1);
  btn_ring1_now->setToolTip(QStringLiteral("Ring 1 = the camera's tilt now (after the joystick or tilting by hand)."));
  // Index 1 puts the button right after the row's first item. The cast gives null for any other
  // kind of layout, and the button would then stay in the row without being laid out.
  if (auto* row_layout = qobject_cast<QHBoxLayout*>(row_ring1->layout())) row_layout->insertWidget(1, btn_ring1_now);
  rl->addWidget(row_ring1);
  // Two decimals of a centimetre, so the finest setting is 0.01 cm, a tenth of a millimetre; the
  // arrows move by 1 cm. Negative values slide the other way.
  sp_slide = dspin(-20.0, 20.0, 2, number_or(p, "slide_step", 2.0));
  rl->addWidget(field_row(QStringLiteral("Slider per ring"), sp_slide, QStringLiteral("cm"), rings_box));
  rl->addWidget(hint_label(QStringLiteral(
      "Ring 1 is where the tilt head and slider are when you press START, or the Ring 1 tilt you set (needs the "
      "tilt limits). With the tilt limits set (CONTROL tab), + tilts the camera up; otherwise it is the head's own "
      "direction. The plan below lists each ring's tilt. Units not connected are left out."),
      rings_box));
  // This caption is only the first one; set_check_rings_text() replaces it as the check moves on
  // or the rings change.
  btn_check_rings = new QPushButton(QStringLiteral("CHECK RINGS: GO TO RING 2"), rings_box);
  btn_check_rings->setToolTip(QStringLiteral(
      "Moves the tilt head (and slider) to each ring in turn, so you can check the framing before START. Press "
      "again for the next ring; after the last one it goes back to ring 1, where START begins."));
  rl->addWidget(btn_check_rings);
  cl->addWidget(rings_box);

  // CAMERA
  QVBoxLayout* el = nullptr;
  QGroupBox* cam = group(QStringLiteral("CAMERA"), el, 6, col);
  QFrame* engine_frame = field_frame(cam);
  cb_engine = new NoScrollComboBox(engine_frame);
  for (const Choice& c : STACK_ENGINES) cb_engine->addItem(q(c.label), q(c.key));
  // findData() gives -1 for a stored key that is not in the list, and max() turns that into 0, the
  // first camera. Passing -1 on would leave nothing chosen and engine() empty.
  cb_engine->setCurrentIndex(std::max(0, cb_engine->findData(q(text_or(p, "engine")))));
  el->addWidget(field_row(engine_frame, QStringLiteral("Camera"), cb_engine));
  lb_engine_hint = hint_label(QString(), cam);
  el->addWidget(lb_engine_hint);
  chk_af = new QCheckBox(QStringLiteral("Autofocus before each photo"), cam);
  chk_af->setChecked(truth_or(p, "autofocus", false));
  el->addWidget(chk_af);
  watch_row = new QWidget(cam);
  auto* wl = new QHBoxLayout(watch_row);
  wl->setContentsMargins(0, 0, 0, 0);
  ed_watch = new QLineEdit(q(text_or(p, "watch_folder")), watch_row);
  ed_watch->setPlaceholderText(QStringLiteral("Folder the camera software saves into"));
  wl->addWidget(ed_watch, 1);
  btn_watch = small_button(watch_row);
  wl->addWidget(btn_watch);
  el->addWidget(watch_row);
  sp_wait = ispin(0, 3600, static_cast<std::int64_t>(std::llround(number_or(p, "watch_timeout", 120))));
  sp_wait->setToolTip(
      QStringLiteral("How long to wait for each photo to arrive in the watch folder (0 = wait as long as it takes)"));
  // The whole row is kept, not just the field, so that the name and the unit disappear with it
  // when another camera is chosen.
  wait_row = field_row(QStringLiteral("Photo wait"), sp_wait, QStringLiteral("s"), cam);
  el->addWidget(wait_row);
  // Both parts are needed: the row to show or hide, the field to read the value from.
  const CardWaitRow card = card_wait_row(p);
  card_row = card.row;
  sp_card_wait = card.field;
  el->addWidget(card_row);
  auto* status = new QHBoxLayout;
  lb_engine = new QLabel(QStringLiteral("Camera not checked yet"));
  lb_engine->setWordWrap(true);
  // Plain text, so that a message containing angle brackets is shown as it is and not taken for
  // markup.
  lb_engine->setTextFormat(Qt::PlainText);
  // A check's answer runs to two lines beside CHECK: the row keeps room for
  // both, as a wrapped label beside a button is not given its height.
  lb_engine->setMinimumHeight(lb_engine->fontMetrics().lineSpacing() * 2 + 4);
  status->addWidget(lb_engine, 1);
  btn_check = new QPushButton(QStringLiteral("CHECK"), cam);
  btn_check->setObjectName("small");
  btn_check->setToolTip(QStringLiteral(
      "Check that digiCamControl answers and the camera is found -- or, with the shutter cable, fire one test "
      "photo."));
  status->addWidget(btn_check);
  el->addLayout(status);
  cl->addWidget(cam);

  // OUTPUT
  QVBoxLayout* ol = nullptr;
  QGroupBox* out = group(QStringLiteral("OUTPUT"), ol, 6, col);
  auto* out_line = new QHBoxLayout;
  ed_out = new QLineEdit(q(text_or(p, "out_folder")), out);
  ed_out->setPlaceholderText(QStringLiteral("Folder for the capture sessions"));
  out_line->addWidget(ed_out, 1);
  btn_out = small_button(out);
  out_line->addWidget(btn_out);
  ol->addLayout(out_line);
  ed_session = new QLineEdit(q(text_or(p, "session")), out);
  ed_session->setPlaceholderText(QStringLiteral("Session name (used in file names)"));
  ol->addWidget(ed_session);
  cl->addWidget(out);

  // Takes the spare height, so the groups stay together at the top of a tall window.
  cl->addStretch(1);
  // Has to come after the camera group is complete: it reads cb_engine and uses the hint, the
  // autofocus box and the three rows, which are null until then.
  show_engine_rows(engine());
  return col;
}

QGroupBox* TurntablePage::build_run(QWidget* host) {
  QVBoxLayout* rl = nullptr;
  QGroupBox* run = group(QStringLiteral("RUN"), rl, 8, host);
  auto* grid = new QGridLayout;
  const char* captions[] = {"POSITION", "RING", "TIME LEFT"};
  for (int c = 0; c < 3; ++c) {
    auto* cap = new QLabel(QString::fromLatin1(captions[c]), run);
    // set_tilt_row() searches for this same object name, but only inside the tilt row, so these
    // captions are never mistaken for its label.
    cap->setObjectName("fieldname");
    grid->addWidget(cap, 0, c);
  }
  lb_stop = new QLabel(QStringLiteral("--"), run);
  lb_stop->setObjectName("bigteal");
  lb_ring = new QLabel(QStringLiteral("--"), run);
  lb_ring->setObjectName("big");
  lb_eta = new QLabel(QStringLiteral("--"), run);
  lb_eta->setObjectName("big");
  grid->addWidget(lb_stop, 1, 0);
  grid->addWidget(lb_ring, 1, 1);
  grid->addWidget(lb_eta, 1, 2);
  rl->addLayout(grid);
  pb = new QProgressBar(run);
  pb->setTextVisible(false);
  // A range of 0 to 1 with the value 0 draws an empty bar. A range of 0 to 0 would make Qt show
  // its moving busy bar instead.
  pb->setRange(0, 1);
  pb->setValue(0);
  rl->addWidget(pb);
  lb_run = state_line(run);
  rl->addWidget(lb_run);
  lb_plan = hint_label(QString(), run);
  rl->addWidget(lb_plan);
  preview = new PreviewLabel(QStringLiteral("Last photo  (double-click to see it full size)"), run);
  preview->setMinimumSize(320, 200);
  // The only item here with a stretch factor, so extra height goes to the photo and not to the
  // gaps between the buttons.
  rl->addWidget(preview, 1);
  resume_row = new QWidget(run);
  auto* rr = new QHBoxLayout(resume_row);
  rr->setContentsMargins(0, 0, 0, 0);
  btn_resume = new QPushButton(QStringLiteral("RESUME"), resume_row);
  btn_resume->setObjectName("primary");
  btn_resume->setMinimumHeight(40);
  btn_resume->setToolTip(
      QStringLiteral("Carry on the stopped capture in the same session folder, from the position where it ended"));
  btn_return = new QPushButton(QStringLiteral("RETURN TO START"), resume_row);
  btn_return->setMinimumHeight(40);
  btn_return->setToolTip(QStringLiteral(
      "Take the rig back to where the stopped capture started (the turntable finishes its turn forward)"));
  rr->addWidget(btn_resume, 1);
  rr->addWidget(btn_return, 1);
  // Hidden until there is a capture to resume or return from. An explicit hide() lasts when the
  // page itself is shown, and the layout keeps no room for the row.
  resume_row->hide();
  rl->addWidget(resume_row);
  btn_continue = new QPushButton(QStringLiteral("CONTINUE"), run);
  btn_continue->setObjectName("primary");
  btn_continue->setMinimumHeight(46);
  btn_continue->setProperty("notip", true);
  btn_continue->hide();
  rl->addWidget(btn_continue);
  btn_start = new QPushButton(QStringLiteral("START CAPTURE"), run);
  btn_start->setObjectName("primary");
  btn_start->setMinimumHeight(46);
  rl->addWidget(btn_start);
  return run;
}

// Gives the key stored as item data, not the label on screen, so labels can be reworded freely.
// With nothing chosen the result is empty.
std::string TurntablePage::engine() const { return cb_engine->currentData().toString().toStdString(); }

// Shows the rows that belong to the given key: "watch" brings up the folder and the photo wait and
// hides autofocus and the card wait. A key that matches none of the three hides all four. Hidden
// fields keep their values, so they are back unchanged when the camera is chosen again.
void TurntablePage::show_engine_rows(const std::string& engine) {
  chk_af->setVisible(engine == "dcc");
  watch_row->setVisible(engine == "watch");
  wait_row->setVisible(engine == "watch");
  card_row->setVisible(engine == "card");
  lb_engine_hint->setText(q(engine_hint(engine)));
}

// ---------------------------------------------------------------- RingFields

std::int64_t TurntablePage::rings() const { return sp_rings->value(); }
double TurntablePage::tilt_per_ring() const { return sp_tilt->value(); }
double TurntablePage::slide_per_ring() const { return sp_slide->value(); }
// May be RING1_AS_IS, which is a marker and not an angle: test for it before calculating with the
// value.
double TurntablePage::ring1() const { return sp_ring1->value(); }
// The field clamps and rounds first, so 12.34 becomes 12.3 and 95 becomes 90. Qt signals a change
// only if the resulting value differs from the one shown.
void TurntablePage::set_ring1(double value) { sp_ring1->setValue(value); }
void TurntablePage::set_check_rings_text(const std::string& text) { btn_check_rings->setText(q(text)); }

// Disabling the row greys out its children with it. The tooltip goes on the row alone; the field
// and the button keep their own.
void TurntablePage::set_ring1_row(bool enabled, const std::string& tooltip) {
  row_ring1->setEnabled(enabled);
  row_ring1->setToolTip(q(tooltip));
}

// The tooltip is set in any case, the name only if a label with that object name is found in the
// row.
void TurntablePage::set_tilt_row(const std::string& label, const std::string& tooltip) {
  sp_tilt->setToolTip(q(tooltip));
  if (auto* name = row_tilt->findChild<QLabel*>(QStringLiteral("fieldname"))) name->setText(q(label));
}

}  // namespace pivotta

/*
 * Shows the tilt head's live reading and the state of its limits, and passes button presses on to
 * the TiltOwner it was given. refresh() pulls what is shown from the owner; the press handlers
 * send a key or a clear request and then refresh. Nothing taught is stored in the dialog, so a
 * change made elsewhere appears at the next timer tick. The timer runs while the window is shown,
 * started by showEvent and stopped by hideEvent or closeEvent.
 */
#include "app/ui/tilt/tilt_limits_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/tilt/tilt_limits.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/qtext.h"

namespace pivotta {

namespace {

constexpr int REFRESH_MS = 250;
constexpr int SET_BUTTON_H = 40;


const char* const HOW_TO =
    "1.  Level the camera (a bubble level or the camera's own level), then press SET LEVEL.\n"
    "2.  Tilt the camera DOWN -- by hand or with the joystick -- until the lens (or the cable, or the plug) is about "
    "a FINGER'S WIDTH from the rig, then press SET LOWEST. Never set it touching or just clear: the head carries on "
    "a little after it stops.\n"
    "3.  Optional: tilt UP to the highest safe angle, then press SET HIGHEST.\n"
    "\n"
    "Every tab then keeps the tilt a little inside these limits (the head carries on a little after it stops). Set "
    "them again whenever the lens, bracket or rig changes.";

}  // namespace

// The window keeps a plain reference to the owner, which must therefore outlive it; TiltReference
// ensures this by deleting the dialog in its destructor. Not being modal, it leaves the main
// window usable between presses.
TiltLimitsDialog::TiltLimitsDialog(TiltOwner& owner, QWidget* parent) : QDialog(parent), reference_(owner) {
  setWindowTitle(QStringLiteral("Tilt limits"));
  setModal(false);
  setMinimumWidth(560);
  auto* lay = new QVBoxLayout(this);
  lay->setSpacing(10);

  auto* heading = new QLabel(QStringLiteral("SET THE TILT LIMITS BY HAND"));
  heading->setObjectName("section");
  lay->addWidget(heading);
  auto* how = new QLabel(QString::fromUtf8(HOW_TO));
  how->setWordWrap(true);
  how->setTextFormat(Qt::PlainText);
  lay->addWidget(how);

  lb_tilt_now_ = new QLabel(QStringLiteral("--"));
  lb_tilt_now_->setObjectName("readout");
  lb_tilt_now_->setTextFormat(Qt::PlainText);
  lay->addWidget(field_row(QStringLiteral("Tilt head now"), lb_tilt_now_, QString()));

  lb_state_ = new QLabel;
  lb_state_->setObjectName("stripteal");
  lb_state_->setWordWrap(true);
  lb_state_->setTextFormat(Qt::PlainText);
  lay->addWidget(lb_state_);

  auto* sets = new QHBoxLayout;
  struct SetButton {
    const char* text;
    const char* key;
    const char* name;
  };
  for (const SetButton& s : {SetButton{"SET LEVEL", "level", "primary"}, SetButton{"SET LOWEST", "lowest", "primary"},
                             SetButton{"SET HIGHEST", "highest", ""}}) {
    auto* b = new QPushButton(QString::fromUtf8(s.text));
    // on_set hands this key unchanged to the owner's set_tilt_ref, so it must stay one of the keys
    // accepted there; the caption plays no part.
    b->setProperty("key", QString::fromUtf8(s.key));
    b->setObjectName(QString::fromUtf8(s.name));
    b->setMinimumHeight(SET_BUTTON_H);
    connect(b, &QPushButton::clicked, this, [this, b] { on_set(b); });
    sets->addWidget(b);
  }
  lay->addLayout(sets);

  auto* more = new QHBoxLayout;
  btn_lens_ = new QPushButton(QStringLiteral("KEEP FOR THIS LENS"));
  btn_lens_->setToolTip(
      QStringLiteral("The limits were set with another focal length. If you have checked the lens still clears the "
                     "rig at the lowest tilt, keep them for this lens."));
  connect(btn_lens_, &QPushButton::clicked, this, [this] { on_keep_lens(); });
  more->addWidget(btn_lens_);
  auto* clear = new QPushButton(QStringLiteral("CLEAR LIMITS"));
  clear->setToolTip(
      QStringLiteral("Forget the limits (for example, to tilt further with a shorter lens before setting them again)."));
  connect(clear, &QPushButton::clicked, this, [this] { on_clear(); });
  more->addWidget(clear);
  more->addStretch(1);
  auto* close_btn = new QPushButton(QStringLiteral("CLOSE"));
  connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
  more->addWidget(close_btn);
  lay->addLayout(more);

  polish_buttons(this);

  timer_ = new QTimer(this);
  timer_->setInterval(REFRESH_MS);
  connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
  // Comes last because refresh() writes to both labels and the lens button, which are null until
  // created above.
  refresh();
}

void TiltLimitsDialog::refresh() {
  const std::optional<double> raw = reference_.tilt_raw();
  const Json ref = reference_.tilt_ref();
  lb_tilt_now_->setText(q(tilt_readout(raw, ref)));
  lb_state_->setText(q(reference_.tilt_ref_text()));
  // The readout and this choice use the same copy of the reference. The focal length is read anew
  // each time, so a change to it counts from the next tick, at most about 250 ms later.
  btn_lens_->setVisible(keep_lens_shown(ref, reference_.pano_focal()));
}

void TiltLimitsDialog::on_set(const QPushButton* b) {
  reference_.set_tilt_ref(b->property("key").toString().toStdString());
  refresh();
}

void TiltLimitsDialog::on_keep_lens() {
  // No focal length goes with the key: TiltReference reads pano_focal() itself.
  reference_.set_tilt_ref("focal");
  refresh();
}

void TiltLimitsDialog::on_clear() {
  // False means the user cancelled, so nothing needs redrawing. True does not prove the limits
  // were cleared: TiltReference also returns it when the tilt head changed during the question,
  // and the refresh then shows the new head.
  if (reference_.clear_tilt_ref()) refresh();
}

// Every opening refreshes at once and starts the timer; every way of hiding
// stops it, so a hidden window reads nothing.
void TiltLimitsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  refresh();
  timer_->start();
}

void TiltLimitsDialog::hideEvent(QHideEvent* event) {
  timer_->stop();
  QDialog::hideEvent(event);
}

void TiltLimitsDialog::closeEvent(QCloseEvent* event) {
  // An accepted close also hides the window, so hideEvent stops the timer again, which does
  // nothing to a stopped QTimer.
  timer_->stop();
  QDialog::closeEvent(event);
}

}  // namespace pivotta

/*
 * Repeats the CONTROL tab's pads, position buttons, SET and STOP in a floating window that decides
 * nothing itself. Button presses leave through the hooks, where an unset hook is skipped, and the
 * state comes back through sync, which copies it from the tab's own widgets. Losing activation and
 * closing are reported too, so that the owner can stop a held joystick.
 */
#include "app/ui/control/rig_panel.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

#include "app/core/constants.h"
#include "app/core/texts.h"
#include "app/ui/control/joy_pad.h"

namespace pivotta {

namespace {

// A control without a tip gives an empty string, and so no tooltip.
QString tip(std::string_view control_text) {
  const auto found = tip_for(control_text);
  return found ? QString::fromUtf8(found->data(), static_cast<qsizetype>(found->size())) : QString();
}

// Copies a look property from the main button and re-applies the style only when it changed.
void mirror_look(QPushButton* to, const QPushButton& from, const char* name) {
  const QVariant want = from.property(name);
  if (to->property(name).toString() == want.toString()) return;
  to->setProperty(name, want);
  // A style sheet rule that tests a property is not applied again by the change alone.
  to->style()->unpolish(to);
  to->style()->polish(to);
}

}  // namespace

// QRect's right() is the last pixel inside, 1919 for an area 1920 wide from 0. A frame 380 wide at
// x 1800 is therefore pulled back to 1919 - 380 - 8 = 1531, and one at -50 moves to 8.
QPoint keep_on_screen(const QRect& frame, const QRect& avail) {
  constexpr int margin = 8;
  // The upper bound wins where the window is larger than the area.
  const int x = std::min(std::max(frame.x(), avail.left() + margin), avail.right() - frame.width() - margin);
  const int y = std::min(std::max(frame.y(), avail.top() + margin), avail.bottom() - frame.height() - margin);
  return {x, y};
}

// Measures the button with the longest text put in for a moment, so that a later change of text
// does not shift its neighbours. The style is applied first because it can change font and
// padding, and a larger existing minimum is kept.
void keep_width_for(QPushButton* b, const QString& longest) {
  const QString text = b->text();
  b->ensurePolished();
  b->setText(longest);
  const int wide = b->sizeHint().width();
  b->setText(text);
  b->setMinimumWidth(std::max({b->minimumWidth(), wide, b->sizeHint().width()}));
}

RigPanel::RigPanel(QWidget* parent, Hooks hooks) : QDialog(parent, Qt::Tool), hooks_(std::move(hooks)) {
  setWindowTitle(QStringLiteral("Rig control"));
  setModal(false);
  resize(380, 410);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(12, 12, 12, 12);
  lay->setSpacing(8);

  auto* pads = new QHBoxLayout;
  pads->setSpacing(10);
  pad_xy = new JoyPad(QStringLiteral("TURN\nTILT"), QStringLiteral("xy"));
  pad_s = new JoyPad(QStringLiteral("SLIDE"), QStringLiteral("x"));
  for (JoyPad* pad : {pad_xy, pad_s}) {
    pad->setMinimumSize(140, 140);
    pads->addWidget(pad, 1);
  }
  lay->addLayout(pads, 1);

  lb_pos = new QLabel;
  lb_pos->setObjectName("hint");
  lb_pos->setWordWrap(true);
  lb_pos->setTextFormat(Qt::PlainText);
  lay->addWidget(lb_pos);

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  for (std::int64_t slot = 0; slot < POSE_SLOTS; ++slot) {
    const QString text = QStringLiteral("P%1").arg(slot + 1);
    auto* b = new QPushButton(text);
    b->setObjectName("position");
    b->setProperty("stored", QStringLiteral("false"));
    // The tab's menu handler is given only the button and reads the slot back from here, counted
    // from 0, so P1 carries 0.
    b->setProperty("slot", static_cast<int>(slot));
    b->setMinimumHeight(38);
    b->setMinimumWidth(40);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    b->setToolTip(tip(text.toStdString()));
    connect(b, &QPushButton::clicked, this, [this, slot] {
      if (hooks_.position_clicked) hooks_.position_clicked(slot);
    });
    connect(b, &QPushButton::customContextMenuRequested, this, [this, b](const QPoint& pt) {
      if (hooks_.position_menu) hooks_.position_menu(b, pt);
    });
    pos_buttons.push_back(b);
    row->addWidget(b, 1);
  }
  row->addSpacing(6);
  btn_set = new QPushButton(QStringLiteral("SET"));
  btn_set->setObjectName("set");
  btn_set->setCheckable(true);
  btn_set->setMinimumHeight(38);
  btn_set->setToolTip(tip("SET"));
  keep_width_for(btn_set, QStringLiteral("PICK A SLOT"));
  // setChecked does not emit clicked, so a state copied in by sync is not sent back as a new
  // order.
  connect(btn_set, &QPushButton::clicked, this, [this](bool checked) {
    if (hooks_.set_clicked) hooks_.set_clicked(checked);
  });
  row->addWidget(btn_set);
  lay->addLayout(row);

  auto* hint = new QLabel(QStringLiteral("The same joysticks and P1-P6 as on CONTROL."));
  hint->setObjectName("hint");
  hint->setWordWrap(true);
  lay->addWidget(hint);

  btn_stop = new QPushButton(QStringLiteral("STOP   (ESC)"));
  btn_stop->setObjectName("stop");
  btn_stop->setMinimumHeight(44);
  btn_stop->setToolTip(tip("STOP   (ESC)"));
  connect(btn_stop, &QPushButton::clicked, this, [this] {
    if (hooks_.stop) hooks_.stop();
  });
  lay->addWidget(btn_stop);
}

// Copies one way, from the tab to this panel. The knob's deflection is not part of it, so each pad
// keeps its own.
void RigPanel::sync(const JoyPad& xy, const JoyPad& s, const std::vector<QPushButton*>& positions,
                    const QPushButton& set) {
  for (const auto& [mine, main] : {std::pair{pad_xy, &xy}, std::pair{pad_s, &s}}) {
    mine->set_label(main->label());
    mine->set_axes(main->axes());
    mine->setEnabled(main->isEnabled());
    mine->update();
  }
  for (std::size_t i = 0; i < pos_buttons.size() && i < positions.size(); ++i) {
    mirror_look(pos_buttons[i], *positions[i], "stored");
    mirror_look(pos_buttons[i], *positions[i], "armed");
    pos_buttons[i]->setEnabled(positions[i]->isEnabled());
  }
  {
    const QSignalBlocker quiet(btn_set);
    btn_set->setChecked(set.isChecked());
  }
  btn_set->setText(set.text());
  btn_set->setEnabled(set.isEnabled());
}

void RigPanel::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The event comes on gaining as well as losing activation; only the loss is passed on.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && hooks_.focus_check) hooks_.focus_check();
}

// QDialog answers Escape by rejecting the dialog, which would hide it, so the key is taken before
// the base class sees it.
void RigPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // STOP, and the panel stays open.
    if (hooks_.stop) hooks_.stop();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void RigPanel::closeEvent(QCloseEvent* event) {
  // hide() does not come through here, so code that hides the panel must release the joystick
  // itself, as toggle_rig_panel does.
  if (hooks_.closed) hooks_.closed();
  QDialog::closeEvent(event);
}

}  // namespace pivotta

/*
 * Builds the widgets of one tile and turns presses into signals that carry the unit's address. The
 * constructor lays out two rows beside the tick box and decides there, once, whether the role box
 * exists. After that the setters push state in without emitting, and the user's actions leave
 * through toggled, rename and use_as_changed. The tick is kept in checked_, in the box and in the
 * "checked" property, and set_checked moves all three together.
 */
#include "app/ui/gear/unit_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/ui/gear/big_check.h"
#include "app/ui/gear/elide_label.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/gear/status_battery.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {


QLabel* label(const QString& text, const char* object_name, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(object_name));
  // Names come from the radio and from the user: never read as markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

UnitTile::UnitTile(const ScanRow& unit, QWidget* parent) : QFrame(parent), mac(unit.mac) {
  setObjectName(QStringLiteral("unitcard"));
  // Kept as text because set_checked compares it as text. It starts in step with checked_, so a
  // first set_checked(false) skips the restyling.
  setProperty("checked", QStringLiteral("false"));
  setCursor(Qt::PointingHandCursor);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(10, 5, 8, 5);
  outer->setSpacing(10);
  check = new BigCheck(this);
  check->setFixedSize(34, 34);
  outer->addWidget(check);
  auto* column = new QVBoxLayout;
  column->setSpacing(1);
  outer->addLayout(column, 1);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  title = label(QString(), "cardtitle", this);
  title->setMinimumWidth(40);
  // Ignored takes the text's own width out of the layout, so a long name cannot widen the tile;
  // the minimum of 40 still holds.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(title, 1);
  batt = new StatusBattery(this);
  batt->hide();
  top->addWidget(batt);
  batt_lab = label(QString(), "chip", this);
  batt_lab->hide();
  top->addWidget(batt_lab);
  chip = label(QString(), "chip", this);
  top->addWidget(chip);
  column->addLayout(top);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(0, 2, 0, 0);
  controls->setSpacing(8);
  sub = new ElideLabel(QString(), this);
  sub->setObjectName(QStringLiteral("hint"));
  sub->setTextFormat(Qt::PlainText);
  controls->addWidget(sub, 1);
  // Read once from the name given at construction. On other units `use` stays null, which
  // set_use_as tests for.
  if (unit_kind(unit.name) == "head") {
    controls->addWidget(label(QStringLiteral("USE AS"), "hint", this));
    use = new NoScrollComboBox(this);
    // The role key travels as item data, so lookups and the signal do not depend on the wording
    // shown.
    for (const auto& [key, text] : USE_AS) use->addItem(q(text), q(key));
    use->setToolTip(QStringLiteral(
        "What this ZudaREZ is used as. Turntable labels its control TURN and makes it the axis a capture turns."));
    use->setMinimumWidth(124);
    // Connected only now, so filling the box emits nothing.
    connect(use, &QComboBox::currentIndexChanged, this,
            [this](int) { emit use_as_changed(mac, use->currentData().toString().toStdString()); });
    controls->addWidget(use);
  }
  btn_name = new QPushButton(QStringLiteral("NAME"), this);
  btn_name->setObjectName(QStringLiteral("small"));
  btn_name->setToolTip(QStringLiteral("Give this unit a name of your own"));
  connect(btn_name, &QPushButton::clicked, this, [this] { emit rename(mac); });
  controls->addWidget(btn_name);
  column->addLayout(controls);
}

void UnitTile::set_use_as(const std::string& key) {
  if (use == nullptr) return;
  // The earlier blocking state is put back afterwards, so a caller that had already blocked the
  // box's signals keeps them blocked.
  const bool was = use->blockSignals(true);
  const int at = use->findData(q(key));
  // findData answers -1 for a key the box lacks, and passing that on would leave nothing selected.
  use->setCurrentIndex(at >= 0 ? at : 0);
  use->blockSignals(was);
}

void UnitTile::set_checked(bool on) {
  checked_ = on;
  check->set_checked(on);
  const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
  if (property("checked").toString() == value) return;
  setProperty("checked", value);
  // The style sheet's rule on the property takes effect only once the style is applied again.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

void UnitTile::set_text(const QString& title_text, const QString& sub_text) {
  title->setText(title_text);
  sub->set_full_text(sub_text);
}

void UnitTile::set_state(const QString& text, const std::string& colour) {
  chip->setText(text);
  chip->setStyleSheet(QStringLiteral("color:") + q(colour) + QStringLiteral(";"));
}

void UnitTile::set_battery(std::optional<double> pct) {
  batt->setVisible(pct.has_value());
  batt_lab->setVisible(pct.has_value());
  if (!pct) return;
  batt->set_percent(pct);
  std::string colour = batt_colour(pct);
  // The phase is read at this call, so the text changes with the blink only when set_battery is
  // called again. The glyph and the label share the unrounded charge: 9.9 can blink, 10.0 cannot.
  if (*pct < 10.0 && !StatusBattery::blink_on) colour = std::string(C_TEXT_MUTED);
  batt_lab->setText(q(daderuvid::pyfmt::fixed(*pct, 0) + "%"));
  const QString style = QStringLiteral("color:") + q(colour) + QStringLiteral(";");
  if (batt_lab->styleSheet() != style) batt_lab->setStyleSheet(style);
}

void UnitTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isEnabled()) {
    // The new state is in place before the signal, so a listener that asks is_checked() gets the
    // value it was sent.
    set_checked(!checked_);
    emit toggled(mac, checked_);
  }
  QFrame::mousePressEvent(event);
}

}  // namespace pivotta

// The main window's view of the gear's unit list: the YOUR GEAR card with its
// list of unit cards, the link box and the SCAN, CONNECT and DISCONNECT ALL
// buttons; the list's rebuild, sizing and refresh; the name question. The
// gear decides and acts; this file shows what it holds and hands it the user's
// presses. GUI thread only.
#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/texts.h"
#include "app/ui/layout_helpers.h"
#include "app/ui/main_window.h"
#include "app/ui/no_scroll.h"
#include "app/ui/unit_card.h"
#include "app/units/gear.h"
#include "app/units/unit_queries.h"

namespace pivotta {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// ---------------------------------------------------------------- the YOUR GEAR card

QGroupBox* MainWindow::build_units_card() {
  auto* box = new QGroupBox(QStringLiteral("YOUR GEAR"));
  box->setObjectName(QStringLiteral("gear"));
  auto* v = new QVBoxLayout(box);
  v->setSpacing(8);

  // The host is made without a parent; setWidget() below hands it to the scroll area, which then
  // owns it. The cards and the hint live in its layout.
  cards_host_ = new QWidget;
  cards_layout_ = new QVBoxLayout(cards_host_);
  cards_layout_->setContentsMargins(0, 0, 0, 0);
  cards_layout_->setSpacing(6);
  cards_empty_ = new QLabel(QStringLiteral(
      "Switch on the units you want to use, then press SCAN. Tick the units to use, then CONNECT (unticked ones "
      "stay free for the phone app)."));
  cards_empty_->setObjectName(QStringLiteral("hint"));
  cards_empty_->setWordWrap(true);
  cards_layout_->addWidget(cards_empty_);
  // The stretch takes up the spare height, so a short list stays packed at the top.
  cards_layout_->addStretch(1);

  cards_scroll_ = new QScrollArea;
  cards_scroll_->setObjectName(QStringLiteral("cards"));
  cards_scroll_->setWidgetResizable(true);
  cards_scroll_->setFrameShape(QFrame::NoFrame);
  cards_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cards_scroll_->setWidget(cards_host_);
  cards_scroll_->setMinimumHeight(170);
  v->addWidget(cards_scroll_, 1);

  chk_link_ = new QCheckBox(QStringLiteral("Link the pan head, slider and tilt head as one rig"));
  chk_link_->setObjectName(QStringLiteral("link_rig"));
  chk_link_->setToolTip(QStringLiteral(
      "Like PAIR and CONNECT in the phone app: the pan head drives the slider and the tilt head, and every move is "
      "one smooth move that starts and ends together. Recommended for MOTION. A turntable always works on its own. "
      "Linked units stay linked until they lose power (batteries out)."));
  chk_link_->setChecked(gear_->link_box());
  // Connected only now: the first state runs no handler and writes no setting.
  connect(chk_link_, &QCheckBox::toggled, this, [this](bool on) { gear_->set_link_box(on); });
  v->addWidget(chk_link_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  btn_scan_ = new QPushButton(QStringLiteral("SCAN"));
  btn_scan_->setObjectName(QStringLiteral("scan"));
  if (const auto tip = tip_for("SCAN")) btn_scan_->setToolTip(q(*tip));
  btn_connect_ = new QPushButton(QStringLiteral("CONNECT"));
  btn_connect_->setObjectName(QStringLiteral("primary"));
  btn_connect_->setToolTip(QStringLiteral(
      "Connects the ticked units and disconnects any connected unit you unticked (unticked units stay free for "
      "the phone app)"));
  btn_disconnect_ = new QPushButton(QStringLiteral("DISCONNECT ALL"));
  btn_disconnect_->setObjectName(QStringLiteral("disconnect"));
  connect(btn_scan_, &QPushButton::clicked, this, [this] { gear_->scan(); });
  connect(btn_connect_, &QPushButton::clicked, this, [this] { gear_->connect_units(); });
  connect(btn_disconnect_, &QPushButton::clicked, this, [this] { gear_->disconnect_all(); });
  buttons->addWidget(btn_scan_, 0);
  // CONNECT alone has a stretch factor, so it takes the spare width while the other two keep their
  // own size.
  buttons->addWidget(btn_connect_, 1);
  buttons->addWidget(btn_disconnect_, 0);
  v->addLayout(buttons);

  // Runs last because it touches all three buttons but tests only btn_scan_ for null.
  update_unit_buttons();
  return box;
}

// ---------------------------------------------------------------- the card list

void MainWindow::rebuild_cards() {
  // The old cards are hidden and detached at once but deleted only by the event loop, so a card
  // whose own signal led here still exists when its handler returns.
  for (auto& [mac, card] : cards_) {
    card->hide();
    card->setParent(nullptr);
    card->deleteLater();
  }
  // Emptied before anything below can look a card up, so no pointer to a card awaiting deletion
  // stays in the map. The loop that follows deletes the layout's items, not their widgets, which
  // is why the hint label survives and can be added again.
  cards_.clear();
  while (QLayoutItem* item = cards_layout_->takeAt(0)) delete item;
  const UnitTables& tables = gear_->tables();
  cards_empty_->setVisible(tables.units.empty());
  cards_layout_->addWidget(cards_empty_);
  for (const ScanRow& row : tables.units) {
    auto* card = new UnitCard(row, cards_host_);
    // The handlers get the unit's MAC from the signal and capture only the window, so they hold no
    // pointer to a card that a later rebuild deletes.
    connect(card, &UnitCard::toggled, this, [this](const std::string& mac, bool on) { gear_->tick(mac, on); });
    connect(card, &UnitCard::rename, this, [this](const std::string& mac) { on_card_rename(mac); });
    connect(card, &UnitCard::use_as_changed, this,
            [this](const std::string& mac, const std::string& key) { gear_->set_use_as(mac, key); });
    card->set_use_as(gear_->use_as(row.mac));
    cards_[row.mac] = card;
    cards_layout_->addWidget(card);
  }
  cards_layout_->addStretch(1);
  polish_buttons(cards_host_);
  // Needs cards_ filled, since it finds each card there by MAC. It gives the new cards their text,
  // tick, chip and enabled state.
  refresh_cards();
  // Sizes each role box for about nine characters instead of its longest entry, so a long role
  // name does not widen the card. Cards without a role box have a null `use`.
  for (auto& [mac, card] : cards_) {
    if (card->use == nullptr) continue;
    card->use->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    card->use->setMinimumContentsLength(9);
  }
  later(0.0, [this] { fit_cards(); });
}

// Sets the list's minimum height so that up to four cards show without scrolling. With the spacing
// of 6, three cards of 60 px need 180 + 12 + 4 = 196 px; six such cards count as four and need 240
// + 18 + 4 = 262 px. The result never goes below 120, and it replaces the 170 set when the list
// was built.
void MainWindow::fit_cards() {
  int need = 0;
  int taken = 0;
  for (auto& [mac, card] : cards_) {
    if (taken == 4) break;
    // Applies the style first, because fonts and padding from it change the size hint read next.
    card->ensurePolished();
    need += card->sizeHint().height();
    ++taken;
  }
  // There is one gap fewer than there are cards; the max() keeps an empty list from counting a
  // negative gap.
  need += cards_layout_->spacing() * std::max(0, taken - 1) + 4;
  // Asks whether the hint would show once its host does, so the answer also holds while the window
  // itself is still hidden.
  if (cards_empty_->isVisibleTo(cards_host_)) need = std::max(need, cards_empty_->sizeHint().height() + 4);
  cards_scroll_->setMinimumHeight(std::max(120, need));
}

// Updates the existing cards in place and neither adds nor removes any. The busy state is read
// once, so all cards are drawn from the same answer.
void MainWindow::refresh_cards() {
  const bool now_busy = busy();
  for (const ScanRow& row : gear_->tables().units) {
    const auto it = cards_.find(row.mac);
    // A row that has no card yet is passed over; it gets one at the next rebuild.
    if (it == cards_.end()) continue;
    UnitCard* card = it->second;
    const CardView view = gear_->tile(row, now_busy);
    card->set_text(q(view.title), q(view.detail));
    card->setEnabled(view.enabled);
    card->set_checked(view.tick);
    card->set_state(q(view.chip), view.colour);
    // The role as the store holds it (a head's new role may have moved others).
    card->set_use_as(gear_->use_as(row.mac));
  }
}

// ---------------------------------------------------------------- names and roles

void MainWindow::on_card_rename(const std::string& card_mac) {
  // The card that asks may be rebuilt (and deleted) while the dialog is open:
  // its address is copied first.
  const std::string mac = card_mac;
  // A copy as well, so the names worked out below do not depend on the table staying unchanged
  // while the dialog is open.
  const ScanRow row = unit_row(gear_->tables(), mac);
  const std::string shown = default_name(row);
  // A unit with an empty name or "?" is offered under its default name instead.
  const std::string own = row.name.empty() || row.name == "?" ? shown : row.name;
  const std::optional<std::string> answer =
      services_.prompter->ask_name(shown, own, gear_->store().read(mac).alias);
  // No answer leaves the name as it was. An empty text still counts as an answer and goes on to
  // the gear.
  if (!answer) return;
  gear_->rename(mac, *answer);
}

// ---------------------------------------------------------------- buttons and the head offer

void MainWindow::update_unit_buttons() {
  // Does nothing until build_units_card() has made the buttons, so it may be called earlier.
  if (btn_scan_ == nullptr) return;
  const UnitButtons b = gear_->unit_buttons(busy());
  btn_scan_->setEnabled(b.scan);
  btn_scan_->setText(q(b.scan_text));
  btn_connect_->setEnabled(b.connect);
  btn_disconnect_->setEnabled(b.disconnect);
}

std::vector<std::string> MainWindow::connected_heads() const { return gear_->connected_heads(); }

bool MainWindow::offer_use_as(const std::string& want, const std::string& job,
                              const std::optional<std::vector<std::string>>& only) {
  return gear_->offer_use_as(want, job, only);
}

}  // namespace pivotta

// The main window's units: the YOUR GEAR card with its list of unit cards, the
// link box and the SCAN, CONNECT and DISCONNECT ALL buttons; scanning (SCAN and
// the launch scan, one scan at a time on a worker); the list's rebuild, sizing
// and refresh; names and roles; the unit buttons' states and the head offer.
// The decisions are the pure functions of app/units/unit_queries; this file
// reads the window's tables and widgets and acts on their answers.
//
// GUI thread only; the scan's worker touches no widget and reports through the
// hub's queued scan_done.
#include <algorithm>
#include <memory>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/texts.h"
#include "app/core/unit_device.h"
#include "app/core/worker_set.h"
#include "app/link/unit_scan.h"
#include "app/ui/held_units.h"
#include "app/ui/layout_helpers.h"
#include "app/ui/no_scroll.h"
#include "app/ui/main_window.h"
#include "app/ui/unit_card.h"
#include "app/units/link_events.h"
#include "app/units/unit_queries.h"

namespace pivotta {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr double AUTO_SCAN_DELAY_S = 0.8;
constexpr double AUTO_SCAN_REPEAT_S = 0.5;

}  // namespace

// ---------------------------------------------------------------- lookups

void MainWindow::admit(const ScanRows& rows) {
  for (const ScanRow& row : rows) (void)store_.entry(row.mac);
}

std::string MainWindow::display(const std::string& mac) const { return display_name(tables_, store_, mac); }

bool MainWindow::save_store() {
  return note_save(store_.save(services_.clock->wall()), "Unit records", store_.file().path());
}

// ---------------------------------------------------------------- the YOUR GEAR card

QGroupBox* MainWindow::build_units_card() {
  auto* box = new QGroupBox(QStringLiteral("YOUR GEAR"));
  box->setObjectName(QStringLiteral("gear"));
  auto* v = new QVBoxLayout(box);
  v->setSpacing(8);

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
  chk_link_->setChecked(prefs_.boolean("link_rig"));
  // Connected only now: the first state runs no handler and writes no setting.
  connect(chk_link_, &QCheckBox::toggled, this, [this](bool on) { on_link_toggled(on); });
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
  connect(btn_scan_, &QPushButton::clicked, this, [this] { on_scan(); });
  connect(btn_connect_, &QPushButton::clicked, this, [this] { on_connect(); });
  connect(btn_disconnect_, &QPushButton::clicked, this, [this] { on_disconnect_all(); });
  buttons->addWidget(btn_scan_, 0);
  buttons->addWidget(btn_connect_, 1);
  buttons->addWidget(btn_disconnect_, 0);
  v->addLayout(buttons);

  update_unit_buttons();
  return box;
}

void MainWindow::on_link_toggled(bool on) {
  prefs_.set("link_rig", on);
  save_settings();
  // Ticked while units meant for one rig are connected on their own, CONNECT
  // offers to link them again; never while a run uses those links.
  if (on && !closing_ && rig_planner().separate_pair() && !busy()) {
    on_connect();
    update_unit_buttons();
    return;
  }
  if (!on && !tables_.rig_links.empty()) {
    log("The linked units stay linked until they lose power: take their batteries out for a few seconds and back "
        "in, then CONNECT, to use them on their own.",
        std::string(C_WARN));
  }
  update_unit_buttons();
}

// ---------------------------------------------------------------- scanning

void MainWindow::on_scan() {
  if (tables_.scanning || !services_.backend) return;
  tables_.scanning = true;
  update_unit_buttons();
  log("Scanning for units (" + std::to_string(static_cast<int>(SCAN_SECONDS)) + " s)...", "");
  // The worker holds what it uses: it may outlive the window by the rest of its scan.
  std::shared_ptr<UnitBackend> backend = services_.backend;
  std::shared_ptr<BridgeSink> bridge = bridge_;
  const auto job = [backend, bridge] { scan_job(*backend, *bridge); };
  if (services_.workers) {
    services_.workers->start("scan", job);
  } else {
    job();
  }
}

void MainWindow::auto_scan_start() {
  const Json& on = prefs_.value("auto_scan");
  if ((on.is_boolean() && !on.get<bool>()) || !services_.backend || tables_.scanning || !tables_.units.empty() ||
      !tables_.links.empty()) {
    return;
  }
  tables_.auto_scan_until = services_.clock->now() + AUTO_SCAN_S;
  log("Scanning for units by itself (up to " + std::to_string(static_cast<int>(AUTO_SCAN_S)) +
          " s; switch it off in the File menu).",
      "");
  on_scan();
}

void MainWindow::on_scan_done(const ScanRows& units, const std::string& error) {
  if (closing_) return;
  tables_.scanning = false;
  if (!error.empty()) {
    log("Scan failed: " + error, std::string(C_RED));
  } else {
    ScanMerge merged = merge_scan(tables_.units, units, tables_, tables_.auto_scan_until != 0.0);
    tables_.units = std::move(merged.units);
    tables_.checked = std::move(merged.checked);
    // Every unit in the list has its store entry from here on (written with the next save).
    admit(tables_.units);
    std::vector<std::string> macs;
    for (const ScanRow& row : tables_.units) macs.push_back(row.mac);
    const auto [line, colour] = found_line(display_names(tables_, store_, macs));
    log(line, colour);
  }
  rebuild_cards();
  update_unit_buttons();
  if (error.empty()) {
    std::set<std::string> found;
    for (const ScanRow& row : tables_.units) found.insert(row.mac);
    auto_scan_next(found);
  } else {
    tables_.auto_scan_until = 0.0;
  }
  if (tables_.connect_after_scan) {
    tables_.connect_after_scan = false;
    // CONNECT runs once this slot has returned, on the list just shown.
    later(0.0, [this] { on_connect(); });
  }
}

void MainWindow::auto_scan_next(const std::set<std::string>& found) {
  const LaunchNext next =
      launch_scan_next(tables_.auto_scan_until, services_.clock->now(), known_macs(store_), found, tables_.links.empty());
  if (next.repeat) {
    later(AUTO_SCAN_REPEAT_S, [this] { on_scan(); });
    return;
  }
  if (!next.close) return;
  tables_.auto_scan_until = 0.0;
  if (const auto line = launch_missing_line(display_names(tables_, store_, next.missing), !found.empty())) {
    log(*line, std::string(C_WARN));
  }
}

// ---------------------------------------------------------------- the card list

void MainWindow::rebuild_cards() {
  for (auto& [mac, card] : cards_) {
    card->hide();
    card->setParent(nullptr);
    card->deleteLater();
  }
  cards_.clear();
  while (QLayoutItem* item = cards_layout_->takeAt(0)) delete item;
  cards_empty_->setVisible(tables_.units.empty());
  cards_layout_->addWidget(cards_empty_);
  for (const ScanRow& row : tables_.units) {
    auto* card = new UnitCard(row, cards_host_);
    connect(card, &UnitCard::toggled, this, [this](const std::string& mac, bool on) { on_card_toggled(mac, on); });
    connect(card, &UnitCard::rename, this, [this](const std::string& mac) { on_card_rename(mac); });
    connect(card, &UnitCard::use_as_changed, this,
            [this](const std::string& mac, const std::string& key) { on_card_use_as(mac, key); });
    card->set_use_as(store_.read(row.mac).use_as);
    cards_[row.mac] = card;
    cards_layout_->addWidget(card);
  }
  cards_layout_->addStretch(1);
  polish_buttons(cards_host_);
  refresh_cards();
  for (auto& [mac, card] : cards_) {
    if (card->use == nullptr) continue;
    card->use->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    card->use->setMinimumContentsLength(9);
  }
  later(0.0, [this] { fit_cards(); });
}

void MainWindow::fit_cards() {
  int need = 0;
  int taken = 0;
  for (auto& [mac, card] : cards_) {
    if (taken == 4) break;
    card->ensurePolished();
    need += card->sizeHint().height();
    ++taken;
  }
  need += cards_layout_->spacing() * std::max(0, taken - 1) + 4;
  if (cards_empty_->isVisibleTo(cards_host_)) need = std::max(need, cards_empty_->sizeHint().height() + 4);
  cards_scroll_->setMinimumHeight(std::max(120, need));
}

void MainWindow::refresh_cards() {
  const bool now_busy = busy();
  for (const ScanRow& row : tables_.units) {
    const auto it = cards_.find(row.mac);
    if (it == cards_.end()) continue;
    UnitCard* card = it->second;
    const CardView view = card_view(row, tables_, store_, now_busy);
    card->set_text(q(view.title), q(view.detail));
    card->setEnabled(view.enabled);
    card->set_checked(view.tick);
    card->set_state(q(view.chip), view.colour);
  }
}

void MainWindow::on_card_toggled(const std::string& mac, bool on) {
  if (on) {
    tables_.checked.insert(mac);
  } else {
    tables_.checked.erase(mac);
  }
  update_unit_buttons();
}

// ---------------------------------------------------------------- names and roles

void MainWindow::on_card_rename(const std::string& card_mac) {
  // The card that asks may be rebuilt (and deleted) while the dialog is open:
  // its address is copied first.
  const std::string mac = card_mac;
  const ScanRow row = unit_row(tables_, mac);
  const std::string shown = default_name(row);
  const std::string own = row.name.empty() || row.name == "?" ? shown : row.name;
  const std::optional<std::string> answer =
      services_.prompter->ask_name(shown, own, store_.read(mac).alias);
  if (!answer) return;
  // The window gives a trimmed name already; a prompter of another kind is held to the same form.
  const std::string name = trim_cut(*answer);
  Json& e = store_.entry(mac);
  if (name == trim_blanks(e["alias"].get<std::string>())) return;
  e["alias"] = name;
  save_store();
  if (!name.empty()) {
    log(shown + " is now shown as '" + display(mac) + "' (in this tool only; the unit keeps its own name).", "");
  } else {
    log(shown + ": original name restored.", "");
  }
  refresh_cards();
  // The links, the strip and every tab that names the unit follow.
  rebuild_axes();
}

void MainWindow::on_card_use_as(const std::string& mac, const std::string& key) {
  conflicts_noted_.clear();
  Json& e = store_.entry(mac);
  const std::string before = e["use_as"].get<std::string>();
  e["use_as"] = key;
  if (const auto card = cards_.find(mac); card != cards_.end()) card->second->set_use_as(key);
  const auto changes = use_as_changes(tables_.units, store_, mac, before, key);
  for (const auto& [other, role] : changes) {
    store_.entry(other)["use_as"] = role;
    if (const auto card = cards_.find(other); card != cards_.end()) card->second->set_use_as(role);
  }
  save_store();
  log(display(mac) + " is used as: " + use_as_label(key) + ".", "");
  for (const auto& [other, role] : changes) {
    log(display(other) + " is now used as: " + use_as_label(role) + " (one ZudaREZ per role).", std::string(C_WARN));
  }
  if (key == "turntable" && tables_.rig_links.find(mac) != tables_.rig_links.end()) {
    log("A turntable works on its own: it stays linked with the slider until both lose power (batteries out for a "
        "few seconds), then CONNECT connects it on its own.",
        std::string(C_WARN));
  }
  // A new role moves axes: the rebuild refreshes the cards and buttons too.
  rebuild_axes();
}

// ---------------------------------------------------------------- buttons and the head offer

void MainWindow::update_unit_buttons() {
  if (btn_scan_ == nullptr) return;
  const UnitButtons b = unit_buttons(tables_, {.has_backend = services_.backend != nullptr,
                                               .window_open = tables_.auto_scan_until != 0.0,
                                               .connect_after_scan = tables_.connect_after_scan,
                                               .busy = busy()});
  btn_scan_->setEnabled(b.scan);
  btn_scan_->setText(q(b.scan_text));
  btn_connect_->setEnabled(b.connect);
  btn_disconnect_->setEnabled(b.disconnect);
}

std::vector<std::string> MainWindow::connected_heads() const { return pivotta::connected_heads(tables_); }

bool MainWindow::offer_use_as(const std::string& want, const std::string& job,
                              const std::optional<std::vector<std::string>>& only) {
  std::optional<std::set<std::string>> among;
  if (only) among.emplace(only->begin(), only->end());
  const std::optional<Offer> offer = offer_options(tables_, store_, want, job, among);
  if (!offer) return false;
  // Connected heads only: each has its link.
  std::vector<std::shared_ptr<ILink>> offered;
  for (const std::string& mac : offer->heads) offered.push_back(link_of(mac));
  const std::optional<std::size_t> picked = choose(offer->title, offer->text, offer->options);
  if (!picked || *picked >= offer->heads.size()) return false;
  // The question's own event loop may have ended the head's link meanwhile.
  HeldUnits held;
  held.hold_link(offer->heads[*picked], offered[*picked]);
  if (held.went_away(*this, offer->title)) return true;
  on_card_use_as(offer->heads[*picked], want);
  log("Check the plan, then press START again.", std::string(C_TEAL));
  return true;
}

}  // namespace pivotta

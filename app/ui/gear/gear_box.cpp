// The YOUR GEAR box: its build, the tile list's rebuild, sizing and refresh,
// the name question and the unit buttons.
#include "app/ui/gear/gear_box.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/control/readouts.h"
#include "app/core/texts.h"
#include "app/ui/gear/blink_phase.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/gear/status_battery.h"
#include "app/ui/gear/unit_tile.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"
#include "app/units/unit_queries.h"

namespace pivotta {

GearBox::GearBox(Deps deps, QWidget* parent) : QGroupBox(QStringLiteral("YOUR GEAR"), parent), d_(std::move(deps)) {
  setObjectName(QStringLiteral("gear"));
  auto* v = new QVBoxLayout(this);
  v->setSpacing(8);

  // Made without a parent: the scroll area takes ownership in setWidget below.
  tiles_host_ = new QWidget;
  tiles_layout_ = new QVBoxLayout(tiles_host_);
  tiles_layout_->setContentsMargins(0, 0, 0, 0);
  tiles_layout_->setSpacing(6);
  tiles_empty_ = new QLabel(QStringLiteral(
      "Switch on the units you want to use, then press SCAN. Tick the units to use, then CONNECT (unticked ones "
      "stay free for the phone app)."));
  tiles_empty_->setObjectName(QStringLiteral("hint"));
  tiles_empty_->setWordWrap(true);
  tiles_layout_->addWidget(tiles_empty_);
  tiles_layout_->addStretch(1);

  tiles_scroll_ = new QScrollArea;
  tiles_scroll_->setObjectName(QStringLiteral("cards"));
  tiles_scroll_->setWidgetResizable(true);
  tiles_scroll_->setFrameShape(QFrame::NoFrame);
  tiles_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tiles_scroll_->setWidget(tiles_host_);
  tiles_scroll_->setMinimumHeight(170);
  v->addWidget(tiles_scroll_, 1);

  // The click and toggle handlers capture this reference, which names the gear itself and not a
  // local object, so they stay valid after the constructor returns. The gear has to outlive the
  // box's use of them.
  Gear& gear = d_.gear;
  chk_link_ = new QCheckBox(QStringLiteral("Link the pan head, slider and tilt head as one rig"));
  chk_link_->setObjectName(QStringLiteral("link_rig"));
  chk_link_->setToolTip(QStringLiteral(
      "Like PAIR and CONNECT in the phone app: the pan head drives the slider and the tilt head, and every move is "
      "one smooth move that starts and ends together. Recommended for MOTION. A turntable always works on its own. "
      "Linked units stay linked until they lose power (batteries out)."));
  chk_link_->setChecked(gear.link_box());
  // Connected only now: the first state runs no handler and writes no setting.
  connect(chk_link_, &QCheckBox::toggled, this, [&gear](bool on) { gear.set_link_box(on); });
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
  connect(btn_scan_, &QPushButton::clicked, this, [&gear] { gear.scan(); });
  connect(btn_connect_, &QPushButton::clicked, this, [&gear] { gear.connect_units(); });
  connect(btn_disconnect_, &QPushButton::clicked, this, [&gear] { gear.disconnect_all(); });
  buttons->addWidget(btn_scan_, 0);
  buttons->addWidget(btn_connect_, 1);
  buttons->addWidget(btn_disconnect_, 0);
  v->addLayout(buttons);

  // Needs all three buttons to exist. It gives them their first state, as no announcement from the
  // gear has been handled yet.
  update_buttons();

  // ---- what the gear announces
  connect(&gear, &Gear::units_listed, this, [this] {
    rebuild_tiles();
    update_buttons();
  });
  connect(&gear, &Gear::buttons_changed, this, [this] { update_buttons(); });
  // Which units have a battery to show follows from the link info and the rig links, so a change
  // in either goes through that whole set again before the tiles and buttons are refreshed.
  const auto links_or_axes = [this] {
    for (const std::string& mac : strip_units(d_.gear.tables().link_info, d_.gear.tables().rig_links)) {
      show_battery(mac);
    }
    refresh_tiles();
    update_buttons();
  };
  connect(&gear, &Gear::links_changed, this, links_or_axes);
  connect(&gear, &Gear::axes_changed, this, links_or_axes);
  connect(&gear, &Gear::member_status_changed, this, [this](const std::string& mac) { show_battery(mac); });
  connect(&gear, &Gear::status_changed, this, [this](const std::string& mac) { show_battery(mac); });
  connect(&gear, &Gear::link_box_changed, this, [this](bool on) {
    // Without the blocker setChecked would emit toggled, and the handler above would hand the gear
    // back the value it has just announced.
    const QSignalBlocker quiet(chk_link_);
    chk_link_->setChecked(on);
  });
  // The tiles' glyphs blink in the strip's phase.
  connect(&d_.blink, &BlinkPhase::ticked, this, [this] {
    // The glyphs read the shared blink flag while painting, so a repaint is enough and no battery
    // value is set again. A tile may have no glyph.
    for (const auto& [mac, tile] : tiles_) {
      if (tile->batt != nullptr) tile->batt->update();
    }
  });
}

// ---------------------------------------------------------------- the tile list

void GearBox::rebuild_tiles() {
  // Old tiles are hidden and taken out of the host at once but deleted later, from the event loop,
  // because a rebuild can happen while a tile's own signal is still being handled. The map is
  // cleared in the same pass so that it never holds a deleted tile. Emptying the layout then
  // deletes just its items, the old stretch included. The hint label is a widget, so it survives
  // and is added again below.
  for (auto& [mac, tile] : tiles_) {
    tile->hide();
    tile->setParent(nullptr);
    tile->deleteLater();
  }
  tiles_.clear();
  while (QLayoutItem* item = tiles_layout_->takeAt(0)) delete item;
  const UnitTables& tables = d_.gear.tables();
  tiles_empty_->setVisible(tables.units.empty());
  tiles_layout_->addWidget(tiles_empty_);
  Gear& gear = d_.gear;
  for (const ScanRow& row : tables.units) {
    auto* tile = new UnitTile(row, tiles_host_);
    connect(tile, &UnitTile::toggled, this, [&gear](const std::string& mac, bool on) { gear.tick(mac, on); });
    connect(tile, &UnitTile::rename, this, [this](const std::string& mac) { on_rename(mac); });
    connect(tile, &UnitTile::use_as_changed, this,
            [&gear](const std::string& mac, const std::string& key) { gear.set_use_as(mac, key); });
    tile->set_use_as(gear.use_as(row.mac));
    tiles_[row.mac] = tile;
    tiles_layout_->addWidget(tile);
  }
  tiles_layout_->addStretch(1);
  polish_buttons(tiles_host_);
  // Fills the new tiles from the gear. It finds them through the map, so it has to come after the
  // loop that enters them.
  refresh_tiles();
  for (auto& [mac, tile] : tiles_) {
    if (tile->use == nullptr) continue;
    // The role box asks for room for nine characters instead of its longest entry, so a long role
    // name does not widen the tile. Tiles without a role box are skipped above.
    tile->use->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tile->use->setMinimumContentsLength(9);
  }
  // The height is measured in a later call from the scheduler and not inside the rebuild. The
  // QPointer turns that call into nothing if the box has been destroyed by then.
  d_.scheduler.after(0.0, [self = QPointer<GearBox>(this)] {
    if (self) self->fit_tiles();
  });
}

// Adds the height hints of at most four tiles, in the map's order, the gaps between them and 4 px
// to spare. Four tiles of 60 px with the 6 px spacing need 240 + 18 + 4 = 262. A single one needs
// 64 and is raised to the floor of 120. Further tiles are reached by scrolling.
void GearBox::fit_tiles() {
  int need = 0;
  int taken = 0;
  for (auto& [mac, tile] : tiles_) {
    if (taken == 4) break;
    tile->ensurePolished();
    need += tile->sizeHint().height();
    ++taken;
  }
  need += tiles_layout_->spacing() * std::max(0, taken - 1) + 4;
  // isVisibleTo asks whether the hint would show once its host does, so the answer is right even
  // while the window is still hidden.
  if (tiles_empty_->isVisibleTo(tiles_host_)) need = std::max(need, tiles_empty_->sizeHint().height() + 4);
  tiles_scroll_->setMinimumHeight(std::max(120, need));
}

void GearBox::refresh_tiles() {
  // Asked once, so that all tiles in this pass are judged by the same answer.
  const bool now_busy = d_.busy();
  for (const ScanRow& row : d_.gear.tables().units) {
    const auto it = tiles_.find(row.mac);
    // A listed unit may have no tile yet, as the gear's list can change before the tiles are
    // rebuilt.
    if (it == tiles_.end()) continue;
    UnitTile* tile = it->second;
    const TileView view = d_.gear.tile(row, now_busy);
    tile->set_text(q(view.title), q(view.detail));
    tile->setEnabled(view.enabled);
    tile->set_checked(view.tick);
    tile->set_state(q(view.chip), view.colour);
    // The role as the store holds it (a head's new role may have moved others).
    tile->set_use_as(d_.gear.use_as(row.mac));
  }
}

// Can be called for any unit: one without a tile, or one the strip does not show, is passed over
// and its tile keeps what it showed before.
void GearBox::show_battery(const std::string& mac) {
  const auto it = tiles_.find(mac);
  if (it == tiles_.end()) return;
  const std::vector<std::string> shown = strip_units(d_.gear.tables().link_info, d_.gear.tables().rig_links);
  if (std::find(shown.begin(), shown.end(), mac) == shown.end()) return;
  it->second->set_battery(d_.gear.status(mac).battery);
}

// ---------------------------------------------------------------- names and buttons

void GearBox::on_rename(const std::string& tile_mac) {
  // The tile that asks may be rebuilt (and deleted) while the dialog is open:
  // its address is copied first.
  const std::string mac = tile_mac;
  const ScanRow row = unit_row(d_.gear.tables(), mac);
  const std::string shown = default_name(row);
  // A scanned name that is empty or "?" is no use in the question, so the default name stands in
  // for it.
  const std::string own = row.name.empty() || row.name == "?" ? shown : row.name;
  // Never under a run started meanwhile: a new name is told to the links.
  const std::optional<std::string> answer =
      d_.asking.about().ask_name("Name this unit", shown, own, d_.gear.store().read(mac).alias);
  // No answer leaves the name as it was. An empty text still counts as an answer and goes on to
  // the gear.
  if (!answer) return;
  d_.gear.rename(mac, *answer);
}

void GearBox::update_buttons() {
  // The gear decides from the busy state which buttons are enabled and also supplies the text of
  // SCAN, which replaces the one set at construction.
  const UnitButtons b = d_.gear.unit_buttons(d_.busy());
  btn_scan_->setEnabled(b.scan);
  btn_scan_->setText(q(b.scan_text));
  btn_connect_->setEnabled(b.connect);
  btn_disconnect_->setEnabled(b.disconnect);
}

}  // namespace pivotta

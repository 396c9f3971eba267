/*
 * Builds the tuning page: a column with the units to tick, the options and the start button,
 * beside a column with the results text. The constructor leaves the list empty;
 * rebuild_tune_list() turns the gear's axes into rows and rebuild_list() turns those into check
 * boxes, kept in checks_ by axis name. ticked(), slider_ends() and pan_range() read the choices
 * straight from the widgets, so there is no second copy to keep in step. The two options start
 * from the preferences and go back to them through save_prefs().
 */
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/gear.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/core/texts.h"
#include "app/core/unit_store.h"
#include "app/tuning/tune_queue.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"

namespace pivotta {

namespace {


QString upper(std::string_view text) { return q(text).toUpper(); }

constexpr const char* kRigNote =
    "The pan head, slider and tilt head are linked as one rig. Tuning measures each unit on its own, so they cannot "
    "be ticked while linked. To tune them: press UNLINK TO TUNE, take the units' batteries out for a few seconds and "
    "back in, CONNECT, tune -- then tick 'Link ... as one rig' on CONTROL and CONNECT again. The tuning is kept and "
    "used when they are linked.";

}  // namespace

TuningPanel::TuningPanel(Deps deps, QWidget* parent) : QWidget(parent), d_(std::move(deps)) {
  double pan_range = 30.0;
  bool slider_ends = true;
  // A hand-edited settings file may hold anything: the defaults then.
  try {
    pan_range = d_.prefs.real("pan_range");
  } catch (const std::exception&) {
  }
  // Has a try of its own, so a bad pan_range does not stop this setting from being read, and the
  // reverse.
  try {
    slider_ends = d_.prefs.boolean("tune_slider_ends");
  } catch (const std::exception&) {
  }

  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 8, 0, 0);
  page->setSpacing(10);

  // The lambda captures constructor locals by reference, so it must run before the constructor
  // returns.
  page->addWidget(scroll_column([&](QWidget* host) { return build_queue(host, pan_range, slider_ends); }, 0, this), 1);
  page->addWidget(scroll_column([this](QWidget* host) { return build_results(host); }, 0, this), 1);
}

QGroupBox* TuningPanel::build_queue(QWidget* host, double pan_range, bool slider_ends) {
  auto* left = new QGroupBox(upper(TUNE_NAME), host);
  auto* lv = new QVBoxLayout(left);
  lv->setSpacing(10);
  auto* blurb = new QLabel(q(TUNE_BLURB), left);
  blurb->setWordWrap(true);
  lv->addWidget(blurb);

  list_host_ = new QWidget(left);
  list_ = new QVBoxLayout(list_host_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(4);
  lv->addWidget(list_host_);

  chk_ends_ = new QCheckBox(
      QStringLiteral("Find the slider's ends (slow, about 3 minutes) -- keeps every slider move clear of them"), left);
  chk_ends_->setChecked(slider_ends);
  lv->addWidget(chk_ends_);

  sp_pan_range_ = new NoScrollDoubleSpinBox;
  // Range and decimals are set before the value, so a stored number is brought into line as it
  // goes in: 5 becomes 10, 200 becomes 90 and 12.6 becomes 13. save_prefs() later writes back the
  // adjusted number.
  sp_pan_range_->setRange(10.0, 90.0);
  sp_pan_range_->setDecimals(0);
  sp_pan_range_->setValue(pan_range);
  lv->addWidget(field_row(QStringLiteral("Pan head moves within +/-"), sp_pan_range_, QStringLiteral("°"), left));

  auto* hint = new QLabel(QStringLiteral(
      "A turntable turns freely; a tilt head stays within +/-10° of where it starts. Keep the moving parts clear."),
      left);
  hint->setObjectName("hint");
  hint->setWordWrap(true);
  lv->addWidget(hint);
  lv->addStretch(1);

  lb_tune_now_ = new QLabel(left);
  lb_tune_now_->setObjectName("stripteal");
  lb_tune_now_->setWordWrap(true);
  lv->addWidget(lb_tune_now_);

  btn_tune_ = new QPushButton(q(TUNE_ACTION), left);
  btn_tune_->setObjectName("primary");
  btn_tune_->setMinimumHeight(46);
  btn_tune_->setToolTip(
      QStringLiteral("Measure how your gear moves as it is mounted, so every precise move lands where it should."));
  connect(btn_tune_, &QPushButton::clicked, this, [this] { on_tune(); });
  lv->addWidget(btn_tune_);
  return left;
}

QGroupBox* TuningPanel::build_results(QWidget* host) {
  auto* right = new QGroupBox(QStringLiteral("RESULTS"), host);
  auto* rv = new QVBoxLayout(right);
  tune_text_ = new QPlainTextEdit(right);
  tune_text_->setReadOnly(true);
  tune_text_->setPlaceholderText(QStringLiteral("Results appear here as each unit finishes."));
  rv->addWidget(tune_text_, 1);
  btn_copy_ = new QPushButton(QStringLiteral("COPY RESULTS"), right);
  connect(btn_copy_, &QPushButton::clicked, this, [this] { on_copy_report(); });
  rv->addWidget(btn_copy_);
  return right;
}

// ---------------------------------------------------------------- the list

std::string TuningPanel::tuning_owner(const std::string& mac, const std::string& sdk) const {
  return d_.gear.profile_owner(mac, sdk);
}

std::string TuningPanel::tuning_key(const std::string& mac, const std::string& sdk) const {
  return d_.gear.profile_key(mac, sdk);
}

// Looks up the owner's store entry, then its "profile", then the axis key, and gives a null Json
// when a step is missing or one of the two containers is not an object. The record itself is
// returned without a type check. It is a copy, so it stays valid when the store changes.
Json TuningPanel::tuning_record(const std::string& mac, const std::string& sdk) const {
  const Json* entry = d_.gear.store().find(tuning_owner(mac, sdk));
  if (entry == nullptr || !entry->is_object()) return Json();
  const auto profile = entry->find("profile");
  if (profile == entry->end() || !profile->is_object()) return Json();
  const auto record = profile->find(tuning_key(mac, sdk));
  return record == profile->end() ? Json() : *record;
}

bool TuningPanel::linked_as_rig(const std::string& mac) const { return d_.gear.is_rig(mac); }

void TuningPanel::rebuild_tune_list() {
  std::vector<TuneRow> rows;
  for (std::string_view name : LOGICAL) {
    const std::string logical(name);
    const std::optional<AxisPlace> place = d_.gear.axis_place(logical);
    if (!place) continue;
    const std::string& mac = place->mac;
    const std::string& sdk = place->sdk;
    const std::string note = tune_note(tuning_record(mac, sdk), logical);
    // A linked axis is named after the unit that owns its tuning record, not after the link. The
    // true flag makes rebuild_list() lock its box.
    if (linked_as_rig(mac)) {
      rows.push_back(
          {logical, logical + ":  " + d_.gear.display(tuning_owner(mac, sdk)) + note + "  --  linked", true});
    } else {
      rows.push_back({logical, logical + ":  " + d_.gear.display(mac) + note, false});
    }
  }
  rebuild_list(rows, d_.busy.busy());
}

void TuningPanel::unlink_to_tune() {
  // The button's enabled state dates from the last rebuild, so work may have begun since; this
  // check catches that.
  if (d_.busy.busy()) return;
  d_.gear.unlink_rig();
  d_.log("Unlinked for tuning: take the batteries out of the pan head, slider and tilt head for a few seconds, put "
         "them back, then CONNECT -- they connect on their own and can be ticked in Precision Tuning. Afterwards "
         "tick 'Link ... as one rig' and CONNECT again.",
         std::string(C_TEAL));
}

void TuningPanel::rebuild_list(const std::vector<TuneRow>& rows, bool busy) {
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      // Deletion must wait for the event loop: the loop over checks_ below still reads these
      // boxes, and a direct delete would leave it with dangling pointers. Deleting the layout item
      // does not delete its widget.
      w->deleteLater();
    }
    delete item;
  }

  // Ticks are carried over by axis name. A box that was linked was recorded as unticked, so it
  // comes back unticked if the next rebuild finds it unlinked. An axis missing from one rebuild is
  // forgotten, and returns ticked like a new one.
  std::map<std::string, bool> was;
  for (const auto& [logical, box] : checks_) was[logical] = box->isChecked();
  checks_.clear();

  if (rows.empty()) {
    auto* none = new QLabel(QStringLiteral("Connect your gear on the CONTROL tab first."));
    none->setObjectName("hint");
    list_->addWidget(none);
    return;
  }

  bool rig_seen = false;
  for (const TuneRow& row : rows) {
    auto* box = new QCheckBox(q(row.text));
    if (row.linked) {
      // The note and the unlink button appear once, above the first linked row, however many axes
      // the rig has.
      if (!rig_seen) {
        rig_seen = true;
        auto* note = new QLabel(QString::fromLatin1(kRigNote));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: %1;").arg(q(C_WARN)));
        list_->addWidget(note);
        auto* unlink = new QPushButton(QStringLiteral("UNLINK TO TUNE"));
        unlink->setToolTip(QStringLiteral("Disconnects the rig and unticks 'Link as one rig' on CONTROL. Then take "
                                          "the units' batteries out for a few seconds and CONNECT."));
        unlink->setEnabled(!busy);
        connect(unlink, &QPushButton::clicked, this, [this] { unlink_to_tune(); });
        list_->addWidget(unlink, 0, Qt::AlignLeft);
      }
      // Unticked as well as disabled, because ticked() looks only at the tick.
      box->setChecked(false);
      box->setEnabled(false);
    } else {
      const auto it = was.find(row.logical);
      box->setChecked(it == was.end() || it->second);
    }
    list_->addWidget(box);
    // The map does not own the boxes; it must be cleared at each rebuild, before the old ones are
    // destroyed.
    checks_[row.logical] = box;
  }
  btn_tune_->setEnabled(!busy);
}

// The result follows the order of LOGICAL, whatever order the boxes are stored in, and is empty
// when nothing is ticked.
std::vector<std::string> TuningPanel::ticked() const {
  std::vector<std::string> out;
  for (std::string_view logical : LOGICAL) {
    const auto it = checks_.find(std::string(logical));
    if (it != checks_.end() && it->second->isChecked()) out.emplace_back(logical);
  }
  return out;
}

// Counts boxes that can be ticked, ticked or not; false for an empty list or when each axis is
// linked.
bool TuningPanel::any_enabled() const {
  return std::any_of(checks_.begin(), checks_.end(), [](const auto& kv) { return kv.second->isEnabled(); });
}

bool TuningPanel::slider_ends() const { return chk_ends_->isChecked(); }
double TuningPanel::pan_range() const { return sp_pan_range_->value(); }
void TuningPanel::save_prefs() {
  // These keys must match the ones the constructor reads, or the choices would not come back.
  d_.prefs.set("tune_slider_ends", slider_ends());
  d_.prefs.set("pan_range", pan_range());
}

void TuningPanel::on_copy_report() {
  // Copies the text as it stands in the box; an empty report replaces the clipboard's contents
  // too.
  QApplication::clipboard()->setText(report());
  d_.log("Results copied.", "");
}

void TuningPanel::set_status(const QString& text) { lb_tune_now_->setText(text); }
QString TuningPanel::status() const { return lb_tune_now_->text(); }
// Replaces the whole text instead of appending, so the caller passes the full report each time.
void TuningPanel::set_report(const QString& text) { tune_text_->setPlainText(text); }
QString TuningPanel::report() const { return tune_text_->toPlainText(); }

}  // namespace pivotta

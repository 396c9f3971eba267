#pragma once
// What the FOCUS STACK tab's tests reach of the tab: its parts by object name,
// its public handlers, and the run reports through the owner's hub.
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/core/bridge.h"
#include "app/stack/stack_run.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/stack/stack_panel.h"
#include "tests/app/ui/panel_parts.h"

namespace pivotta {

struct StackTabParts : testing::PanelParts<StackPanel> {
  BridgeSink& hub;  // the owner's: the panel hears its run's reports there
  NoScrollDoubleSpinBox* near() const { return part<NoScrollDoubleSpinBox>("near"); }
  NoScrollDoubleSpinBox* fnum() const { return part<NoScrollDoubleSpinBox>("aperture"); }
  NoScrollSpinBox* count() const { return part<NoScrollSpinBox>("photos"); }
  NoScrollComboBox* by() const { return part<NoScrollComboBox>("step_by"); }
  NoScrollComboBox* sensor() const { return part<NoScrollComboBox>("sensor"); }
  NoScrollComboBox* engine() const { return part<NoScrollComboBox>("camera"); }
  QLineEdit* out() const { return part<QLineEdit>("out"); }
  bool shown(QWidget* w) const { return w->isVisibleTo(&p); }
  // Overlap, Step size, Photos, the watch folder, Photo wait and the card wait rows.
  std::vector<bool> rows() const {
    using testing::row_of;
    return {shown(row_of(part<QWidget>("overlap"))),    shown(row_of(part<QWidget>("step"))),
            shown(row_of(part<QWidget>("photos"))),     shown(row_of(part<QWidget>("watch"))),
            shown(row_of(part<QWidget>("photo_wait"))), shown(row_of(part<QWidget>("card_wait")))};
  }
  QString photo() const { return readout("bigteal")->text(); }
  QString depth() const { return readout("big", 0)->text(); }
  QString eta() const { return readout("big", 1)->text(); }
  QString state() const { return readout("stripteal")->text(); }
  QString state_style() const { return readout("stripteal")->styleSheet(); }
  int bar() const { return run_group()->findChild<QProgressBar*>()->value(); }
  QString plan_line() const { return readout("hint")->text(); }
  FilmStrip* strip() const { return p.findChild<FilmStrip*>(); }
  PreviewLabel* preview() const { return p.findChild<PreviewLabel*>(); }
  QPushButton* start() const { return testing::part<QPushButton>(*run_group(), "primary"); }
  QPushButton* set_near() const { return part<QPushButton>("set_near"); }
  void set_run_pos(std::vector<double> v) { p.set_run_positions(std::move(v)); }
  // The run's reports, as its thread sends them through the owner's hub.
  void progress(const Json& d) { hub.stack_progress(d); }
  void photo(const std::string& path) { hub.stack_photo(path, nullptr); }
  void done(const std::string& why) { hub.stack_done(why); }
  void start_click() { start()->click(); }
  void on_start() { p.on_start(); }
  // What the end-to-end cases set and press.
  NoScrollDoubleSpinBox* far() const { return part<NoScrollDoubleSpinBox>("far"); }
  NoScrollDoubleSpinBox* settle() const { return part<NoScrollDoubleSpinBox>("settle"); }
  QCheckBox* return_near() const { return part<QCheckBox>("return_near"); }
  QLineEdit* session() const { return part<QLineEdit>("session"); }
  QPushButton* resume() const { return part<QPushButton>("resume"); }
  QPushButton* go_near() const { return part<QPushButton>("go_near"); }
  QPushButton* go_far() const { return part<QPushButton>("go_far"); }
  std::shared_ptr<StackRun> run() const { return p.run(); }
};

}  // namespace pivotta

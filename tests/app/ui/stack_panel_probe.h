#pragma once
// What the FOCUS STACK tab's tests reach of the tab's insides.
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/stack/stack_run.h"
#include "app/ui/film_strip.h"
#include "app/ui/no_scroll.h"
#include "app/ui/preview_label.h"
#include "app/ui/stack_panel.h"

namespace pivotta {

struct StackPanelProbe {
  StackPanel& p;
  NoScrollDoubleSpinBox* near() const { return p.sp_near_; }
  NoScrollDoubleSpinBox* fnum() const { return p.sp_fnum_; }
  NoScrollSpinBox* count() const { return p.sp_count_; }
  NoScrollComboBox* by() const { return p.cb_by_; }
  NoScrollComboBox* sensor() const { return p.cb_sensor_; }
  NoScrollComboBox* engine() const { return p.cb_engine_; }
  QLineEdit* out() const { return p.ed_out_; }
  bool shown(QWidget* w) const { return w->isVisibleTo(&p); }
  std::vector<bool> rows() const {
    return {shown(p.row_ov_),    shown(p.row_step_), shown(p.row_count_),
            shown(p.watch_row_), shown(p.wait_row_), shown(p.card_row_)};
  }
  QString photo() const { return p.lb_photo_->text(); }
  QString depth() const { return p.lb_depth_->text(); }
  QString eta() const { return p.lb_eta_->text(); }
  QString state() const { return p.lb_state_->text(); }
  QString state_style() const { return p.lb_state_->styleSheet(); }
  int bar() const { return p.pb_->value(); }
  QString plan_line() const { return p.lb_plan_->text(); }
  FilmStrip* strip() const { return p.strip_; }
  PreviewLabel* preview() const { return p.preview_; }
  QPushButton* start() const { return p.btn_start_; }
  QPushButton* set_near() const { return p.btn_set_near_; }
  void set_run_pos(std::vector<double> v) { p.run_pos_ = std::move(v); }
  void progress(const Json& d) { p.on_progress(d); }
  void photo(const std::string& path) { p.on_photo(path, nullptr); }
  void done(const std::string& why) { p.on_done(why); }
  void start_click() { p.btn_start_->click(); }
  void on_start() { p.on_start(); }
  // What the end-to-end cases set and press.
  NoScrollDoubleSpinBox* far() const { return p.sp_far_; }
  NoScrollDoubleSpinBox* settle() const { return p.sp_settle_; }
  QCheckBox* return_near() const { return p.chk_return_; }
  QLineEdit* session() const { return p.ed_session_; }
  QPushButton* resume() const { return p.btn_resume_; }
  QPushButton* go_near() const { return p.btn_go_near_; }
  std::shared_ptr<StackRun> run() const { return p.run_; }
};

}  // namespace pivotta

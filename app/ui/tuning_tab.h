// TuningTab: the PRECISION TUNING tab's page. On the left the explanation, the
// list with one tick box per logical axis a connected unit drives, the two
// tuning options, the status line and TUNE MY GEAR; on the right the results
// box and COPY RESULTS. Units linked as one rig get greyed-out rows, an amber
// explanation and UNLINK TO TUNE in front of the first of them.
//
// The page holds the widgets only: what the buttons start is the window's
// (main_window_tuning.cpp), which hands the rows in on every axis rebuild.
// Tick states live in the boxes alone and are carried over by logical axis
// from one rebuild to the next; an axis new to the list starts ticked.
//
// GUI thread only. Removed rows are deleted by the event loop, not at once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace pivotta {

class NoScrollDoubleSpinBox;

// One row of the axis list.
struct TuneRow {
  std::string logical;  // "TURN", "PAN", "TILT", "SLIDE"
  std::string text;     // the box's whole text
  bool linked = false;  // driven by a linked rig: unticked and disabled
};

class TuningTab final : public QWidget {
  Q_OBJECT

 public:
  // Builds the page with the options shown from the settings given.
  TuningTab(bool slider_ends, double pan_range, QWidget* parent = nullptr);

  // Replaces the list by `rows` (in order; none: the hint to connect first).
  // UNLINK TO TUNE and, when rows were given, TUNE MY GEAR are enabled exactly
  // when `busy` is false.
  void rebuild_list(const std::vector<TuneRow>& rows, bool busy);

  // The box of each logical axis in the list, the linked rigs' included.
  const std::map<std::string, QCheckBox*>& checks() const { return checks_; }
  // The ticked axes in `LOGICAL` order.
  std::vector<std::string> ticked() const;
  // Some box of the list can be ticked.
  bool any_enabled() const;

  bool slider_ends() const;
  double pan_range() const;
  void set_status(const QString& text);
  QString status() const;
  void set_report(const QString& text);
  QString report() const;
  void set_tune_enabled(bool enabled);

  QWidget* list_host() const { return list_host_; }
  QCheckBox* chk_ends() const { return chk_ends_; }
  NoScrollDoubleSpinBox* sp_pan() const { return sp_pan_; }
  QLabel* lb_tune_now() const { return lb_tune_now_; }
  QPushButton* btn_tune() const { return btn_tune_; }
  QPlainTextEdit* tune_text() const { return tune_text_; }
  QPushButton* btn_copy() const { return btn_copy_; }

 signals:
  void tune_clicked();
  void copy_clicked();
  void unlink_clicked();

 private:
  QWidget* list_host_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QCheckBox* chk_ends_ = nullptr;
  NoScrollDoubleSpinBox* sp_pan_ = nullptr;
  QLabel* lb_tune_now_ = nullptr;
  QPushButton* btn_tune_ = nullptr;
  QPlainTextEdit* tune_text_ = nullptr;
  QPushButton* btn_copy_ = nullptr;
  std::map<std::string, QCheckBox*> checks_;
};

}  // namespace pivotta

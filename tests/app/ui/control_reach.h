#pragma once
// What the CONTROL tab's window tests reach, through the window's public
// surface only: the CONTROL panel and its public controls, the gear, the
// settings and the list of activities, the widgets found by their object names and captions, and
// the shell fixture's MainWindowProbe for the tables and the hub. GUI thread.

#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include "app/core/prefs.h"
#include "app/core/release_check.h"
#include "app/ui/control/control_panel.h"
#include "app/ui/control/joy_pad.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/control/rig_panel.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta::testing {

struct ControlReach {
  // ---- the window
  static UnitTables& tables(MainWindow& w) { return MainWindowProbe::tables(w); }
  static QTabWidget* tabs(MainWindow& w) { return MainWindowProbe::tabs(w); }
  static Prefs& prefs(MainWindow& w) { return w.prefs(); }
  static UnitStore& store(MainWindow& w) { return w.gear().store(); }
  static bool busy(MainWindow& w) { return w.run_list().busy(); }
  static void busy_ui(MainWindow& w) { w.run_list().refresh(); }
  static void rebuild(MainWindow& w) { w.gear().rebuild_axes(); }
  static std::string display(MainWindow& w, const std::string& mac) { return w.gear().display(mac); }
  // A status report as a link's thread hands it to the hub (delivered at once on the GUI thread).
  static void status(MainWindow& w, const std::string& mac, const Json& st) { MainWindowProbe::bridge(w).status(mac, st); }
  // The release check's answer that opens its box: the code host did not answer.
  static void release_box(MainWindow& w) {
    UpdateResult failed;
    failed.error = "the code host did not answer";
    MainWindowProbe::bridge(w).update_result(failed.to_json(), true);
  }
  // A button of the window itself (not of the rig panel) by its caption.
  static QPushButton* button(MainWindow& w, const QString& caption) {
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      if (b->window() == &w && b->text() == caption) return b;
    }
    return nullptr;
  }
  static QPushButton* stop(MainWindow& w) {
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      if (b->window() == &w && b->objectName() == QLatin1String("stop")) return b;
    }
    return nullptr;
  }
  static QAction* esc(MainWindow& w) {
    for (QAction* a : w.actions()) {
      if (a->text() == QLatin1String("Stop")) return a;
    }
    return nullptr;
  }
  static QPushButton* scan(MainWindow& w) { return button(w, QStringLiteral("SCAN")); }
  static QPushButton* connect(MainWindow& w) { return button(w, QStringLiteral("CONNECT")); }
  static QPushButton* disconnect(MainWindow& w) { return button(w, QStringLiteral("DISCONNECT ALL")); }
  static QPushButton* rig_button(MainWindow& w) { return button(w, QStringLiteral("RIG CONTROL")); }
  // CONNECT pressed, whether or not the button is enabled yet.
  static void press_connect(MainWindow& w) { emit connect(w)->clicked(false); }
  static QCheckBox* link_box(MainWindow& w) {
    for (QCheckBox* c : w.findChildren<QCheckBox*>()) {
      if (c->text() == QLatin1String("Link the pan head, slider and tilt head as one rig")) return c;
    }
    return nullptr;
  }
  // The link box's setting and tick, without its handler.
  static void set_link_box(MainWindow& w, bool on) {
    prefs(w).set("link_rig", on);
    if (QCheckBox* box = link_box(w)) {
      const QSignalBlocker quiet(box);
      box->setChecked(on);
    }
  }
  static ByKey<UnitTile*> tiles(MainWindow& w) {
    ByKey<UnitTile*> out;
    for (UnitTile* tile : w.findChildren<UnitTile*>()) out[tile->mac] = tile;
    return out;
  }

  // ---- the CONTROL tab
  static ControlPanel& control(MainWindow& w) { return *w.control_panel(); }
  static QWidget* control_page(MainWindow& w) { return tabs(w)->widget(0); }
  static JoyPad* pad_xy(MainWindow& w) { return control(w).pad_xy(); }
  static JoyPad* pad_s(MainWindow& w) { return control(w).pad_s(); }
  static QPushButton* set(MainWindow& w) { return control(w).set_button(); }
  static const std::vector<QPushButton*>& pos(MainWindow& w) { return control(w).position_buttons(); }
  static QComboBox* move_axis(MainWindow& w) { return control(w).move_axis(); }
  static QDoubleSpinBox* move_value(MainWindow& w) { return control(w).move_amount(); }
  static QLabel* move_unit(MainWindow& w) { return control(w).move_unit(); }
  static QPushButton* go(MainWindow& w) { return control(w).go_button(); }
  static QPushButton* mode(MainWindow& w, const char* key) { return control(w).mode_button(key); }
  static QPushButton* unwind(MainWindow& w, const char* axis) { return control(w).unwind_button(axis); }
  static QPushButton* zero(MainWindow& w, const char* axis) { return control(w).zero_button(axis); }
  static QPushButton* zero_clear(MainWindow& w, const char* axis) { return control(w).zero_clear_button(axis); }
  static QLabel* readout(MainWindow& w, const char* axis) { return control(w).readout(axis); }
  static ByKey<QLabel*> readouts(MainWindow& w) {
    ByKey<QLabel*> out;
    for (const char* axis : {"TURN", "PAN", "TILT", "SLIDE"}) out[axis] = readout(w, axis);
    return out;
  }
  static const JogState& jog(MainWindow& w) { return control(w).jog(); }
  static const std::optional<MovePending>& pending(MainWindow& w) { return control(w).pending_move(); }
  static const PendingMoves& pending_moves(MainWindow& w) { return control(w).pending_moves(); }
  static void release_jog(MainWindow& w, const std::string& why) { control(w).release_jog(why); }
  static void jog_tick(MainWindow& w) { control(w).jog_tick(); }
  static QSlider* jog_speed(MainWindow& w) { return control(w).jog_speed(); }
  static QSlider* move_speed(MainWindow& w) { return control(w).move_speed(); }
  static QLabel* jog_label(MainWindow& w) { return control(w).jog_speed_value(); }
  static QLabel* speed_label(MainWindow& w) { return control(w).move_speed_value(); }
  static QPushButton* lock(MainWindow& w, const char* key) { return control(w).lock_button(key); }
  static QCheckBox* mute(MainWindow& w) { return control(w).mute_box(); }
  static void click(MainWindow& w, std::int64_t slot) { control(w).on_position_clicked(slot); }
  static void menu(MainWindow& w, QPushButton* b, const QPoint& pt) { control(w).on_pos_menu(b, pt); }
  // The floating rig panel; null until its first toggle.
  static RigPanel* panel(MainWindow& w) { return control(w).rig_panel(); }
  static void toggle(MainWindow& w) { control(w).toggle_rig_panel(); }
  static void focus_check(MainWindow& w) { control(w).focus_check(); }
};

}  // namespace pivotta::testing

// The main window's menus, its two window-wide shortcuts, the log view's
// context menu and the Help boxes.

#include <memory>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "app/core/identity.h"
#include "app/core/palette.h"
#include "app/core/texts.h"
#include "app/ui/shell/help_boxes.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/tab_table.h"
#include "app/ui/widgets/qtext.h"
#include "app/units/ask_guard.h"

namespace pivotta {

void MainWindow::build_menu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  act_auto_scan_ = new QAction(QStringLiteral("&Scan for units on launch"), this);
  act_auto_scan_->setCheckable(true);
  // Ticked before its signal is connected: building the menu writes no setting.
  act_auto_scan_->setChecked(prefs_.boolean("auto_scan"));
  connect(act_auto_scan_, &QAction::toggled, this, [this](bool on) { on_auto_scan_toggled(on); });
  file->addAction(act_auto_scan_);
  file->addSeparator();
  // What the tabs add to the File menu, in the tabs' order: each entry makes
  // its tab's page first, then tells it.
  for (std::size_t i = 0; i < tab_list_.size(); ++i) {
    for (const TabFactory::Action& entry : tab_list_[i].factory.file_actions) {
      auto* item = new QAction(q(entry.text), this);
      item->setToolTip(q(entry.tip));
      connect(item, &QAction::triggered, this, [this, i, act = entry.act] {
        if (page(TAB_TABLE[i].title) != nullptr) act(*tab_list_[i].page->panel);
      });
      file->addAction(item);
    }
  }
  file->addSeparator();
  auto* quit = new QAction(QStringLiteral("E&xit"), this);
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  connect(quit, &QAction::triggered, this, [this] { close(); });
  file->addAction(quit);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  auto* check = new QAction(QStringLiteral("Check for &Updates..."), this);
  connect(check, &QAction::triggered, this, [this] { on_check_updates_clicked(); });
  help->addAction(check);
  act_auto_upd_ = new QAction(QStringLiteral("Check for Updates at Start"), this);
  act_auto_upd_->setCheckable(true);
  act_auto_upd_->setChecked(prefs_.boolean("update_check"));
  connect(act_auto_upd_, &QAction::toggled, this, [this](bool on) { on_auto_update_toggled(on); });
  help->addAction(act_auto_upd_);
  auto* folder = new QAction(QStringLiteral("Open &Log Folder"), this);
  connect(folder, &QAction::triggered, this, [this] { open_log_folder(); });
  help->addAction(folder);
  help->addSeparator();
  QMenu* howto_menu = help->addMenu(QStringLiteral("&How do I..."));
  for (const HowtoTopic& topic : howto()) {
    auto* item = new QAction(q(topic.title), this);
    // Each item keeps its own topic.
    connect(item, &QAction::triggered, this, [this, &topic] { show_howto(topic); });
    howto_menu->addAction(item);
  }
  help->addSeparator();
  auto* page = new QAction(q(TOOL_NAME) + QStringLiteral(" &Web Page"), this);
  connect(page, &QAction::triggered, this, [this] {
    if (!services_.urls->open_url(std::string(PAGE_URL))) {
      log("Could not open " + std::string(PAGE_URL) + " -- open it in your web browser.", std::string(C_WARN));
    }
  });
  help->addAction(page);
  auto* about = new QAction(QStringLiteral("&About ") + q(TOOL_NAME), this);
  connect(about, &QAction::triggered, this, [this] { show_about(); });
  help->addAction(about);
}

void MainWindow::setup_shortcuts() {
  // Application-wide: the keys work in every window of the program, the
  // floating rig panel included.
  auto* stop = new QAction(QStringLiteral("Stop"), this);
  stop->setShortcut(QKeySequence(Qt::Key_Escape));
  stop->setShortcutContext(Qt::ApplicationShortcut);
  addAction(stop);
  auto* rig = new QAction(QStringLiteral("Rig control"), this);
  rig->setShortcut(QKeySequence(QStringLiteral("Ctrl+J")));
  rig->setShortcutContext(Qt::ApplicationShortcut);
  addAction(rig);
}

void MainWindow::on_log_menu(const QPoint& pt) {
  std::unique_ptr<QMenu> menu(log_view_->createStandardContextMenu());
  menu->addSeparator();
  QAction* clear = menu->addAction(QStringLiteral("Clear log"));
  // The menu's loop counts as an open box: an answer kept for the last box
  // to close (RESUME's search) does not open its question inside it.
  QAction* chosen = nullptr;
  asking_->own_box([&] { chosen = menu->exec(log_view_->mapToGlobal(pt)); });
  // The view only: the day's log file keeps every line.
  if (chosen == clear) log_view_->clear();
}

void MainWindow::on_auto_scan_toggled(bool on) {
  prefs_.set("auto_scan", on);
  save_settings();
}

// The Help boxes are the window's own, counted like its questions.
void MainWindow::show_howto(const HowtoTopic& topic) {
  asking_->own_box([&] { pivotta::show_howto(this, topic); });
}

void MainWindow::show_about() {
  asking_->own_box([&] { pivotta::show_about(this); });
}

}  // namespace pivotta

// The main window's release check: asked from the Help menu or due at start,
// one request on the release checker, and the result as a log line and a box
// that does not block the window.

#include <QMessageBox>

#include "app/core/bridge.h"
#include "app/core/palette.h"
#include "app/core/release_check.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/release_checker.h"

namespace pivotta {

void MainWindow::on_check_updates_clicked() { check_updates(true); }

void MainWindow::auto_update_check() {
  if (!auto_check_due(services_.simulate, prefs_.boolean("update_check"), prefs_.value("update_last"),
                      services_.clock->wall())) {
    return;
  }
  // The first check loads the network library: a window that has not painted yet
  // shows itself first.
  if (painted_) {
    check_updates(false);
    return;
  }
  check_after_paint_ = true;
}

void MainWindow::check_updates(bool asked) {
  // A check by hand also puts off the next automatic one by a day; the time
  // reaches the file with the next save of the settings.
  prefs_.set("update_last", services_.clock->wall());
  if (asked) log("Checking for updates...", "");
  release_checker_->start(asked, [bridge = bridge_](const UpdateResult& result, bool asked_for) {
    bridge->update_result(result.to_json(), asked_for);
  });
}

void MainWindow::on_auto_update_toggled(bool on) {
  prefs_.set("update_check", on);
  save_settings();
}

void MainWindow::on_update_result(const UpdateResult& result, bool asked) {
  if (closing_) return;
  const UpdateReport report = update_report(result, asked);
  if (report.log_line) log(*report.log_line, std::string(C_TEAL));
  if (!report.box_html) return;
  // Not modal: a result that comes during a run must not shut out STOP.
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->setWindowTitle(QStringLiteral("Check for Updates"));
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::RichText);
  box->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  box->setText(QString::fromStdString(*report.box_html));
  // Its one OK button, made now so the polish reaches it.
  box->setStandardButtons(QMessageBox::Ok);
  polish_buttons(box);
  box->show();
}

}  // namespace pivotta

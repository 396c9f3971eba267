// The main window's log: one time-stamped, coloured line in the view per
// message, the same message in the day's log file, and the log folder opened in
// the desktop's file manager.

#include <system_error>

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>

#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/time_text.h"
#include "app/ui/shell/main_window.h"

namespace pivotta {

void MainWindow::log(const std::string& msg, const std::string& colour) {
  QTextCharFormat format;
  format.setForeground(QColor(QString::fromStdString(colour.empty() ? std::string(C_TEXT_DIM) : colour)));
  QTextCursor cursor = log_view_->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(
      QString::fromStdString("[" + local_time_text(services_.clock->wall(), "%H:%M:%S") + "]  " + msg + "\n"), format);
  // The view follows the newest line; a selection the user made gives way.
  log_view_->setTextCursor(cursor);
  log_view_->ensureCursorVisible();
  log_to_file(msg);
}

void MainWindow::log_to_file(const std::string& msg) { daily_log_.write(msg); }

void MainWindow::open_log_folder() {
  const std::filesystem::path& dir = services_.paths->log_dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec && !std::filesystem::is_directory(dir)) {
    std::string text = "The log folder could not be made: ";
    text += ec.message();
    text += " -- ";
    text += path_to_utf8(dir);
    log(text, std::string(C_RED));
    return;
  }
  // A desktop with no file manager for folders says why on its own error
  // output only: the log tells the user.
  if (!services_.urls->open_folder(dir)) {
    log("Could not open " + path_to_utf8(dir) + " -- open it from your file manager.", std::string(C_WARN));
  }
}

}  // namespace pivotta

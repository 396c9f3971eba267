#include "app/ui/shell/program.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QScreen>

#include "app/core/command_line.h"
#include "app/core/identity.h"
#include "app/core/os_platform.h"
#include "app/core/paths.h"
#include "app/core/worker_set.h"
#include "app/exports/colmap_ids.h"
#include "app/ui/shell/app_icon.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/one_copy.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/widgets/style.h"
#include "platform/display.h"

namespace pivotta {

namespace {

void name_left_threads(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  std::cerr << TOOL_NAME << ": closing left these still running: " << list << "\n";
}

}  // namespace

int run_program(int argc, char** argv, const ProgramHooks& hooks) {
  const std::vector<std::string> args(argv, argv + argc);
  const CommandLine command_line = parse_command_line(args);
  // The COLMAP id fix-up: no Qt application, identity, settings or log; its
  // result is the exit status.
  if (command_line.colmap_folder) return colmap_fix_ids(*command_line.colmap_folder);

  // The taskbar identity comes before any window exists.
  auto platform = std::make_shared<OsPlatform>();
  platform->set_app_id(app_user_model_id());

  // Without a display the Qt application would end the process itself.
  if (!platform::display_available()) {
    std::cerr << NO_DISPLAY_TEXT << "\n";
    return 1;
  }
  QApplication app(argc, argv);
  if (QGuiApplication::primaryScreen() == nullptr) {
    std::cerr << NO_DISPLAY_TEXT << "\n";
    return 1;
  }
  // Before any of the user's files is read or written: a second copy would
  // undo this one's saves with its own. Given back after the window's last save.
  const SettingsLock lock(Paths::of_this_user().settings_dir);
  std::optional<std::string> refusal;
  if (std::string said = lock.refusal(); !said.empty()) {
    refusal = std::move(said);
    std::cerr << *refusal << "\n";
  }
  QApplication::setApplicationName(QString::fromUtf8(TOOL_NAME.data(), TOOL_NAME.size()));
  QApplication::setApplicationVersion(QString::fromUtf8(VERSION.data(), VERSION.size()));
  QApplication::setStyle(QStringLiteral("Fusion"));
  app.setStyleSheet(application_style_sheet());
  QApplication::setWindowIcon(app_icon());

  auto prompter = std::make_shared<QtPrompter>();
  if (refusal) {
    if (hooks.refused) hooks.refused();
    prompter->notice(std::string(TOOL_NAME), *refusal);
    return 1;
  }
  const Services services = make_services(command_line, platform, prompter);
  MainWindow window(services);
  prompter->set_parent(&window);
  window.setWindowIcon(app_icon());
  polish_buttons(&window);
  window.open_window();
  if (hooks.opened) hooks.opened(window);

  const int status = QApplication::exec();
  // Closing joined every worker it could within its budget; one still running
  // may touch what ends with this scope, so the process ends at once instead.
  services.workers->join_or_quick_exit(*services.clock, 0.0, 0.0, name_left_threads, status);
  return status;
}

}  // namespace pivotta

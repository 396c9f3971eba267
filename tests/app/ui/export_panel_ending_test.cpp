// The PHOTOGRAMMETRY tab's ending of a real export job that fails: the job's
// own failure text in the state line and the log, its colour by the text.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/bridge.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/ui/export/export_panel.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/recording_url_opener.h"
#include "tests/support/app/scripted_prompter.h"
#include "tests/support/app/test_asking.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/worker_join.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

template <class W>
W* child(QWidget& root, const std::function<bool(W*)>& pick) {
  for (W* w : root.findChildren<W*>()) {
    if (pick(w)) return w;
  }
  return nullptr;
}

// A failure whose text holds "Stopped" only with a capital (a folder's name)
// is a failure and is logged in red.
TEST(ExportPanelEnding, AFailureNamingAStoppedFolderIsRedNotAmber) {
  TempDir tmp;
  Prefs prefs;
  auto bridge = std::make_shared<QtBridge>();
  std::vector<std::pair<std::string, std::string>> logs;
  ScriptedPrompter prompter;
  TestAsking asking{prompter};
  RecordingUrlOpener opener;
  WorkerSet workers;
  const fs::path session = tmp / "vase";
  write_session(session, turntable({.stops = 3}));
  ExportPanel panel(ExportPanel::Deps{
      .bridge = bridge,
      .prefs = prefs,
      .log = [&](const std::string& t, const std::string& c) { logs.emplace_back(t, c); },
      .save_settings = [] {},
      .asking = asking.guard,
      .opener = opener,
      .workers = workers,
  });
  panel.set_session(path_to_utf8(session));
  take_load(panel);
  child<QCheckBox>(panel, [](QCheckBox* c) { return c->text().startsWith("Make masks"); })->setChecked(false);
  const fs::path missing = tmp / "Stopped frames";
  child<QLineEdit>(panel, [](QLineEdit* e) { return e->placeholderText().startsWith("Developed images"); })
      ->setText(QString::fromStdString(path_to_utf8(missing)));
  bool ended = false;
  std::string err;
  QObject::connect(&bridge->hub(), &BridgeSignals::export_done, &panel, [&](const std::string& e, const Json&) {
    ended = true;
    err = e;
  });
  QPushButton* exp = by_text(panel, "EXPORT");
  ASSERT_NE(exp, nullptr);
  exp->click();
  take_load(panel);
  settle_workers(workers);  // the export's worker ends, and the GUI takes its ending
  ASSERT_TRUE(ended);
  ASSERT_NE(err.find("Stopped frames"), std::string::npos) << err;
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back(), (std::pair<std::string, std::string>{"Export: " + err, std::string(C_RED)}));
  QLabel* state = child<QLabel>(panel, [&](QLabel* l) { return l->text().toStdString() == err; });
  EXPECT_NE(state, nullptr);
}

}  // namespace
}  // namespace pivotta::testing

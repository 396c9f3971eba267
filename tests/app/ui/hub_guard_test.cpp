// Every slot on the signal hub runs in the one guard: a report that makes a
// tab's slot throw, sent from a worker thread as the runs and links send
// theirs, is one red line in the log; nothing escapes into the event loop, and
// the window goes on.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "app/core/palette.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/log_texts.h"

namespace pivotta::testing {
namespace {

class HubGuardTest : public ShellTest {
 protected:
  // `send` on a thread of its own, as a worker reports; then the GUI thread's turn.
  static void from_worker(const std::function<void()>& send) {
    std::thread worker(send);
    worker.join();
    QCoreApplication::processEvents();
  }
};

TEST_F(HubGuardTest, AReportThatMakesASlotThrowIsOneRedLine) {
  const auto w = make();
  scheduler->run_due();
  // A run's reports come only to a page that started the run: made.
  w->page("FOCUS STACK");
  BridgeSink& hub = MainWindowProbe::bridge(*w);
  struct Case {
    const char* line;  // the start of the line the guard logs
    std::function<void()> send;
  };
  // Records a worker might send damaged: a field of the wrong kind.
  const std::vector<Case> cases = {
      {"Showing the capture's progress failed: ", [&] { hub.run_progress(Json{{"phase", 5}}); }},
      {"Reporting the card import failed: ", [&] { hub.card_import(Json{{"session", 5}, {"matched", 1}}); }},
      {"Showing the focus stack's progress failed: ", [&] { hub.stack_progress(Json{{"phase", 5}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::size_t before = lines(*w).size();
    EXPECT_NO_THROW(from_worker(c.send));
    const std::vector<std::string> now = lines(*w);
    ASSERT_EQ(now.size(), before + 1);
    const std::string& logged = now.back();
    EXPECT_EQ(log_text(logged).rfind(c.line, 0), 0U) << logged;
    EXPECT_EQ(colour_of_line(*w, static_cast<int>(before)),
              QColor(QString::fromLatin1(C_RED.data(), static_cast<int>(C_RED.size()))).name().toStdString());
  }
  // The window goes on: the next good report is shown as ever.
  from_worker([&] { hub.run_progress(Json{{"phase", "start"}, {"folder", "D:\\\\pot_20261217_093005"}}); });
  EXPECT_EQ(log_text(lines(*w).back()), "Saving to D:\\\\pot_20261217_093005");
}

}  // namespace
}  // namespace pivotta::testing

// QtBridge: what a worker emits reaches the GUI thread's slots later, queued, in
// the order emitted; what the GUI thread emits runs its slot at once.

#include "app/core/bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QObject>
#include <string>
#include <thread>
#include <vector>

namespace pivotta {
namespace {

// The test program's one application object: queued slots run in its event loop.
void ensure_application() {
  // Qt allows one application object per process and SetUp calls this before each test, so only
  // the first call creates it.
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps a reference to argc and the argv pointer, so both must outlive this
  // function; hence static.
  static int argc = 1;
  static char name[] = "pivotta_core_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives until the program ends
}

// One slot call as it ran. The bytes stay apart from the Json arguments so that a test can compare
// the pointer itself; signals without a picture leave it null.
struct Heard {
  std::string signal;
  Json args;
  std::thread::id thread;
  Bytes bytes = nullptr;
};

// Each connection names receiver_ as its context object, so Qt compares the emitting thread with
// the thread receiver_ lives on: the same thread calls the slot directly, another one queues the
// call for the event loop. Only the signals connected in SetUp are recorded; a test that emits a
// further one must connect it there first, or deliver() will wait for it in vain.
class QtBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_application();
    const BridgeSignals* hub = &bridge_.hub();
    QObject::connect(hub, &BridgeSignals::scan_done, &receiver_,
                     [this](const ScanRows& rows, const std::string& e) {
                       Json names = Json::array();
                       // Only the names of the rows are kept, which is enough to check content and
                       // order.
                       for (const ScanRow& row : rows) names.push_back(row.name);
                       hear("scan_done", {names, e});
                     });
    QObject::connect(hub, &BridgeSignals::linked, &receiver_,
                     [this](const std::string& mac, const Json& info) {
                       hear("linked", {mac, info});
                     });
    QObject::connect(hub, &BridgeSignals::status, &receiver_, [this](const std::string& mac, const Json& s) {
      hear("status", {mac, s});
    });
    QObject::connect(hub, &BridgeSignals::log, &receiver_,
                     [this](const std::string& line, const std::string& colour) {
                       hear("log", {line, colour});
                     });
    QObject::connect(hub, &BridgeSignals::stored, &receiver_,
                     [this](const std::string& mac, std::int64_t slot, bool ok) {
                       hear("stored", {mac, slot, ok});
                     });
    QObject::connect(hub, &BridgeSignals::job_done, &receiver_,
                     [this](const std::string& mac, const std::string& name, const Json& result) {
                       hear("job_done", {mac, name, result});
                       // Emits from inside a running slot, for the one test that uses the name
                       // "echo"; other job names leave no extra entry in heard_.
                       if (name == "echo") bridge_.log("echoed " + name, "#0C9CA9");
                     });
    QObject::connect(hub, &BridgeSignals::run_photo, &receiver_,
                     [this](const std::string& path, const Bytes& jpeg) { hear("run_photo", {path}, jpeg); });
    QObject::connect(hub, &BridgeSignals::export_progress, &receiver_,
                     [this](std::int64_t done, std::int64_t total, const std::string& step) {
                       hear("export_progress", {done, total, step});
                     });
    QObject::connect(hub, &BridgeSignals::run_done, &receiver_,
                     [this](const std::string& reason) { hear("run_done", {reason}); });
  }

  void hear(const std::string& signal, Json args, Bytes bytes = nullptr) {
    // The thread id is taken while the slot runs, so it tells where the slot ran, not where the
    // signal was emitted.
    heard_.push_back({signal, std::move(args), std::this_thread::get_id(), std::move(bytes)});
  }

  // Runs the GUI thread's event loop until `n` slots have run (bounded in passes).
  void deliver(std::size_t n) {
    // One pass may return before all the queued calls have run, so it repeats. The bound makes a
    // lost signal fail the caller's size check instead of hanging the test.
    for (int pass = 0; pass < 10000 && heard_.size() < n; ++pass) QCoreApplication::processEvents();
  }

  QtBridge bridge_;
  QObject receiver_;
  std::vector<Heard> heard_;  // touched on the GUI thread only
};

TEST_F(QtBridgeTest, AWorkersSignalsArriveQueuedOnTheGuiThreadInTheirOrder) {
  const Bytes jpeg = std::make_shared<const std::string>("\xFF\xD8 preview \xFF\xD9");
  std::thread worker([&] {
    // The worker emits through the BridgeSink interface, not through QtBridge's own type.
    BridgeSink& sink = bridge_;
    sink.scan_done({ScanRow{.name = "ZudaREZ V2"}, ScanRow{.name = "ZuvovaZUV V3"}}, "");
    sink.linked("02:5A:11:00:0A:01", {{"axes", {{"pan", "HEAD"}}}, {"firmware", "sim"}});
    // The rising n gives each report a place, so a swapped or dropped one shows up.
    for (int i = 0; i < 40; ++i) sink.status("02:5A:11:00:0A:01", {{"battery", 55.0}, {"n", i}});
    sink.stored("02:5A:11:00:0A:01", 2, true);
    sink.run_photo("/session/DSC_0001.JPG", jpeg);
    sink.export_progress(3, 10, "masks");
    sink.job_done("02:5A:11:00:0A:01", "goto", {{"error", "stopped"}});
    sink.run_done("");
  });
  // Joining first means every signal has been emitted before heard_ is looked at: if it is still
  // empty, the calls were queued and not run on the worker.
  worker.join();
  EXPECT_TRUE(heard_.empty()) << "a slot ran on the worker's thread or before the GUI thread's loop";

  // Two signals before the status reports (scan_done, linked), 40 reports, then five: stored,
  // run_photo, export_progress, job_done and run_done.
  const std::size_t total = 2 + 40 + 5;
  deliver(total);
  // Stops the test here when calls are missing, because the checks below index heard_ directly.
  ASSERT_EQ(heard_.size(), total);
  for (const Heard& h : heard_) EXPECT_EQ(h.thread, std::this_thread::get_id()) << h.signal;

  EXPECT_EQ(heard_[0].signal, "scan_done");
  EXPECT_EQ(heard_[0].args, (Json{{"ZudaREZ V2", "ZuvovaZUV V3"}, ""}));
  EXPECT_EQ(heard_[1].args.at(1).at("axes"), (Json{{"pan", "HEAD"}}));
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(heard_[2 + i].args.at(1).at("n"), i) << "status reports keep their order";
  // Index 42 follows the 2 first signals and the 40 reports, which fill 0 to 41.
  EXPECT_EQ(heard_[42].args, (Json{"02:5A:11:00:0A:01", 2, true}));
  EXPECT_EQ(heard_[43].signal, "run_photo");
  EXPECT_EQ(heard_[43].bytes, jpeg) << "the picture is handed on, not copied";
  EXPECT_EQ(heard_[44].args, (Json{3, 10, "masks"}));
  EXPECT_EQ(heard_[45].args.at(2), (Json{{"error", "stopped"}}));
  EXPECT_EQ(heard_[46].signal, "run_done");
}

TEST_F(QtBridgeTest, ASignalEmittedOnTheGuiThreadRunsItsSlotBeforeTheCallReturns) {
  // No deliver() follows: emitter and receiver share a thread, so the slot has run by the time the
  // call returns.
  bridge_.job_done("02:5A:11:00:0A:01", "goto", {{"error", "stopped"}});
  ASSERT_EQ(heard_.size(), 1U);
  EXPECT_EQ(heard_[0].signal, "job_done");
}

TEST_F(QtBridgeTest, ASlotMayEmitAgainWhileItRuns) {
  bridge_.job_done("02:5A:11:00:0A:01", "echo", Json::object());
  // The job_done slot records itself before it emits log, whose slot then runs nested inside it;
  // hence job_done at 0 and log at 1.
  ASSERT_EQ(heard_.size(), 2U);
  EXPECT_EQ(heard_[0].signal, "job_done");
  EXPECT_EQ(heard_[1].args, (Json{"echoed echo", "#0C9CA9"}));
}

TEST(BridgeSignals, DeclaresEverySignalOfTheHubInItsOrder) {
  const QMetaObject& meta = BridgeSignals::staticMetaObject;
  std::vector<std::string> names;
  // Starting at methodOffset() skips the methods inherited from QObject, whose own signals, such
  // as destroyed, would otherwise head the list.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod m = meta.method(i);
    // The meta-object lists slots and invokable methods too, so they are filtered out here.
    if (m.methodType() == QMetaMethod::Signal) names.emplace_back(m.name().constData());
  }
  const std::vector<std::string> want{
      "scan_done",       "linked",         "link_failed",     "unlinked",     "status",        "log",
      "stored",          "move_done",      "job_done",        "tune_step",    "run_progress",  "run_photo",
      "run_done",        "run_pause",      "export_progress", "export_done",  "pano_progress", "pano_photo",
      "pano_done",       "stack_progress", "stack_photo",     "stack_done",   "update_result", "motion_pos",
      "motion_progress", "motion_photo",   "motion_done",     "motion_pause", "engine_status", "card_import"};
  // Compares the whole list, so adding, renaming or moving a signal in BridgeSignals needs the
  // same change here.
  EXPECT_EQ(names, want);
}

}  // namespace
}  // namespace pivotta

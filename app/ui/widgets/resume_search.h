#pragma once
// ResumeSearch: a run tab's RESUME search for a stopped session, made off the
// GUI thread (off_gui), and what becomes of its answer. The tab's state line
// says it looks while it looks. Each search has a generation: STOP and closing
// drop the answer of the search under way (drop()), and an answer whose
// generation is no longer the last one is let go unread. An answer that comes
// while one of the window's question boxes is open waits until the last box
// has closed (AskGuard::when_no_box), so the RESUME question never opens
// inside another box, and is dropped too if STOP or closing came meanwhile.
//
// GUI thread only; the search itself runs on a worker and touches no widget.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/core/worker_set.h"
#include "app/ui/widgets/off_gui.h"
#include "app/units/ask_guard.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

template <class Result>
class ResumeSearch {
 public:
  explicit ResumeSearch(AskGuard& asking) : asking_(asking) {}
  ResumeSearch(const ResumeSearch&) = delete;
  ResumeSearch& operator=(const ResumeSearch&) = delete;

  // From start() until its answer came or it was dropped.
  bool searching() const { return searching_; }
  // Set once the last search's answer is on its way to the GUI thread; null
  // before any search.
  std::shared_ptr<const daderuvid::Signal> posted() const { return posted_; }

  // `work` on a worker `name` of `workers` (here and now without workers),
  // `state` reading `looking` until the answer comes; then `found` with the
  // answer, once no question box is open, unless `context` is gone, or the
  // search was dropped, by then.
  void start(WorkerSet* workers, QObject* context, QLabel* state, const QString& looking, std::string name,
             std::function<Result()> work, std::function<void(Result)> found) {
    searching_ = true;
    const std::uint64_t generation = ++generation_;
    state_ = state;
    before_ = state->text();
    state->setText(looking);
    QPointer<QObject> alive(context);
    posted_ = off_gui<Result>(workers, context, std::move(name), std::move(work),
                              [this, alive, generation, found = std::move(found)](Result result) {
                                if (generation != generation_) return;
                                end();
                                asking_.when_no_box([this, alive, generation, found, result = std::move(result)] {
                                  if (alive && generation == generation_) found(result);
                                });
                              });
  }

  // STOP's and closing's part: the answer of the search under way, or one
  // waiting for a box to close, is dropped; the state line reads as before.
  void drop() {
    ++generation_;
    if (searching_) end();
  }

 private:
  void end() {
    searching_ = false;
    if (state_) state_->setText(before_);
  }

  AskGuard& asking_;
  bool searching_ = false;
  std::uint64_t generation_ = 0;
  QPointer<QLabel> state_;
  QString before_;
  std::shared_ptr<const daderuvid::Signal> posted_;
};

}  // namespace pivotta

// The window's list of activities and its fan-outs.
#include "app/ui/shell/run_list.h"

#include <algorithm>

#include "app/ui/seams/run_page.h"
#include "app/units/gear.h"

namespace pivotta {

// Looks for the place hold() kept for this tab and fills it, so the page stands where its tab was
// registered, not at the end. A place whose own page is already set is skipped: a second page for
// the same tab gets a new entry at the end.
void RunList::add(RunPage& page, QWidget* tab) {
  for (Entry& e : entries_) {
    if (e.tab != tab || e.own != nullptr) continue;
    e.own = &page;
    // A page a test put in the held place keeps it.
    if (e.page == nullptr) e.page = &page;
    return;
  }
  entries_.push_back({&page, &page, tab});
}

void RunList::hold(QWidget* tab) { entries_.push_back({nullptr, nullptr, tab}); }

// Null goes back to `own`. For a held tab whose page is not made, `own` is null too, and the
// fan-outs pass the place by again.
void RunList::replace(const QWidget* tab, RunPage* with) {
  for (Entry& e : entries_) {
    if (e.tab == tab) e.page = with != nullptr ? with : e.own;
  }
}

template <class Fn>
void RunList::each(Fn&& fn) const {
  for (const Entry& e : entries_) {
    if (e.page != nullptr) fn(*e.page);
  }
}

bool RunList::busy() const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const Entry& e) { return e.page != nullptr && e.page->running(); });
}

void RunList::refresh() {
  gear_.busy_changed();
  each([](RunPage& p) { p.busy_changed(); });
}

std::vector<FolderUse> RunList::folders_in_use() const {
  std::vector<FolderUse> out;
  each([&out](const RunPage& p) {
    for (FolderUse& use : p.folders_in_use()) out.push_back(std::move(use));
  });
  return out;
}

void RunList::refresh_for_axes() {
  each([](RunPage& p) { p.axes_changed(); });
}

void RunList::stop() {
  each([](RunPage& p) { p.stop(); });
}

void RunList::close() {
  each([](RunPage& p) { p.close(); });
}

void RunList::join_at_close(const Clock& clock, double budget) {
  // One end time for the whole walk: with a budget of 5 s, a first page that takes 3 s leaves 2 s
  // for the next. Once it is spent, pages get 0, not a negative wait.
  const double until = clock.now() + budget;
  each([&](RunPage& p) { p.join_at_close(std::max(0.0, until - clock.now())); });
}

void RunList::shown(const QWidget* tab) {
  for (const Entry& e : entries_) {
    if (e.tab == tab && e.page != nullptr) e.page->shown();
  }
}

}  // namespace pivotta

#pragma once
// Answering a modal box or a popup menu in a widget test: the call that runs the
// box's own event loop is made, and once a visible top-level widget of the
// wanted kind shows, the test acts on it (clicks, keys, reads). A box still open
// after that is closed, so no test hangs. GUI thread; no time is read (the
// search runs on each pass of the event loop).

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace pivotta::testing {

// The first visible top-level widget of kind W, or null.
template <class W>
W* shown_top_level() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<W*>(w); found != nullptr && found->isVisible()) return found;
  }
  return nullptr;
}

// Calls `open` and, once a W shows, `act` on it; returns whether one showed.
template <class W>
bool with_modal(const std::function<void()>& open, const std::function<void(W*)>& act) {
  bool shown = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    W* w = shown_top_level<W>();
    if (w == nullptr || shown) return;
    shown = true;
    timer.stop();
    act(w);
    if (!w->isVisible()) return;
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
      dialog->reject();
    } else {
      w->close();
    }
  });
  timer.start(0);
  open();
  return shown;
}

}  // namespace pivotta::testing

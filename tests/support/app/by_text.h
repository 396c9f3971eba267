#pragma once
// Finding a window's widgets and actions by the text the user sees on them.
// GUI thread only.

#include <QAction>
#include <QObject>
#include <QPushButton>
#include <QString>

namespace pivotta::testing {

// The first descendant of `root` of type W (a button unless said) whose text
// is `text`, in the order they were made; nullptr when there is none. W is
// any widget or action with a text(): QPushButton, QCheckBox, QLabel, QAction.
template <class W = QPushButton>
W* by_text(const QObject& root, const QString& text) {
  for (W* w : root.findChildren<W*>()) {
    if (w->text() == text) return w;
  }
  return nullptr;
}
template <class W = QPushButton>
W* by_text(const QObject* root, const QString& text) {
  return by_text<W>(*root, text);
}

// The window's menu action `text` (its text with the ampersand), or nullptr.
inline QAction* action(const QObject& window, const QString& text) { return by_text<QAction>(window, text); }

}  // namespace pivotta::testing

#pragma once
// How the tabs' tests reach a panel's parts: by object name, through the
// panel's public surface only. A part that carries its look's name (such as
// "primary" or "hint") is found by that name inside its own named group.
// GUI thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace pivotta::testing {

// The one child of type T named `name` under `root` (a test failure when there is none).
template <class T>
T* part(const QObject& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The children of type T named `name` directly under `root`, in the order they were made.
template <class T>
QList<T*> direct_parts(const QObject& root, const char* name) {
  return root.findChildren<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// The row a field stands in (the field row or folder row around it).
inline QWidget* row_of(QWidget* field) { return field->parentWidget(); }

}  // namespace pivotta::testing

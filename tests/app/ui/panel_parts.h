#pragma once
// How the tabs' tests reach a panel's parts: by object name, through the
// panel's public surface only. A part that carries its look's name (such as
// "primary" or "hint") is found by that name inside its own named group.
// GUI thread only.

#include <QGroupBox>
#include <QLabel>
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

// Where each tab test's parts helper starts: the panel, its parts by name, and
// the readouts of its run group (the group named "run"), found by their look.
template <class Panel>
struct PanelParts {
  Panel& p;
  template <class T>
  T* part(const char* name) const {
    return ::pivotta::testing::part<T>(p, name);
  }
  QGroupBox* run_group() const { return part<QGroupBox>("run"); }
  QLabel* readout(const char* look, int index = 0) const {
    return direct_parts<QLabel>(*run_group(), look).value(index);
  }
};

// The row a field stands in (the field row or folder row around it).
inline QWidget* row_of(QWidget* field) { return field->parentWidget(); }

}  // namespace pivotta::testing

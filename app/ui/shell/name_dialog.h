#pragma once
// The name window of a unit tile's NAME button: a name of the user's own for
// the unit, shown only in this tool (the unit keeps its own name). At most 40
// characters can be entered; OK gives the field's text with its blanks trimmed,
// RESTORE ORIGINAL NAME (only when a name was given) gives the empty name,
// Cancel, Escape or closing give none. Enter in the field presses OK.
//
// GUI thread only; no time is read.

#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pivotta {

class NameDialog : public QDialog {
  Q_OBJECT

 public:
  NameDialog(const std::string& default_name, const std::string& own_name, const std::string& alias,
             QWidget* parent = nullptr);

  // The answer once the window has closed: none unless it was accepted.
  std::optional<std::string> name() const { return name_; }

  QLineEdit* field = nullptr;
  QPushButton* btn_restore = nullptr;
  QPushButton* btn_ok = nullptr;
  QPushButton* btn_cancel = nullptr;

 private:
  // Keeps the field at 40 characters, counted by code point so that a
  // character outside the basic plane is never cut in half.
  void keep_short();

  std::optional<std::string> name_;
};

}  // namespace pivotta

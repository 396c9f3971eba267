// The window's notice and question boxes: laid out one way wherever they are
// shown, and measured against the screen before a long one is shown.
//
//   QMessageBox box(parent);
//   set_up_notice(box, "Import Card Photos", text, QMessageBox::Information);
//   if (!notice_fits_screen(parent, "Import Card Photos", text)) ...  // say less
//
// GUI thread only; no time is read.
#pragma once

#include <string>

#include <QMessageBox>

class QWidget;

namespace pivotta {

// Room left on the screen above a box's own height for the title bar and the
// frame the desktop draws around it.
inline constexpr int BOX_FRAME_ALLOWANCE = 48;

// Titles `box`, gives it `icon` and shows `text` as plain text (it may carry
// names a unit sent or a folder's name).
void set_up_box(QMessageBox& box, const std::string& title, const std::string& text, QMessageBox::Icon icon);

// set_up_box for a notice or a warning: a box with OK alone, its button as
// the window's buttons are.
void set_up_notice(QMessageBox& box, const std::string& title, const std::string& text, QMessageBox::Icon icon);

// Whether the notice box of `text` (set_up_notice) over `parent` (none: the
// primary screen) is, with its title bar, no taller than its screen's free
// area: the box is laid out as it would be shown, but never reaches the
// screen. True when no screen is known.
bool notice_fits_screen(QWidget* parent, const std::string& title, const std::string& text);

}  // namespace pivotta

#pragma once
// The Help menu's two kinds of box: one how-to topic (its steps as a numbered
// list, its link when it has one, and the closing line) and the About box (the
// tool, what it does, who makes it, the legal notes). The texts are pure
// functions, every text of a topic HTML-escaped; the boxes are modal message
// boxes over the window. Also the one way a rich-text label's links open on a
// click without leaving a focus box behind.
//
// GUI thread for the boxes; the texts are pure and safe anywhere. No time is read.

#include <string>

#include <QString>

#include "app/core/texts.h"

class QLabel;
class QWidget;

namespace pivotta {

// "How do I... " and the topic's title in lower case.
std::string howto_title(const HowtoTopic& topic);
// The bold title, the steps as a numbered list, the link (when the topic has
// one) and the grey closing line, as rich text.
std::string howto_html(const HowtoTopic& topic);

// "About Pivotta".
std::string about_title();
// The About box's rich text: name and version, what the tool does, its maker
// with the two web links, the copyright and licence, and the notes on names.
std::string about_html();

// Links of `label` open in the desktop's browser on a click; the text cannot be
// selected and the label never takes the focus.
void mouse_links(QLabel* label);

// Shows the topic modally over `parent`, with an OK button.
void show_howto(QWidget* parent, const HowtoTopic& topic);
// Shows the About box modally over `parent`: its text 560 px wide and wrapped.
void show_about(QWidget* parent);

}  // namespace pivotta

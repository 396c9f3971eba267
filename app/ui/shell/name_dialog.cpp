/*
 * Asks for a unit's alias in a modal window and keeps the answer as an optional string: a name, an
 * empty string for going back to the original, or none. The buttons set that answer before they
 * close the window, so the caller reads name() after exec(). Every change of the field's text
 * passes through keep_short(), which cuts it by code points while Qt counts UTF-16 units.
 */
#include "app/ui/shell/name_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/helpers.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/units/unit_queries.h"
#include "app/ui/widgets/qtext.h"

namespace pivotta {

namespace {


// The UTF-16 length of the first `max` code points of `text`.
qsizetype cut_at(const QString& text, qsizetype max) {
  // With max 2, "a", a surrogate pair and "b" make 4 units: "a" is the first point, the pair the
  // second, and the cut falls at 3, before "b". A lone surrogate counts as one point.
  qsizetype points = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (points == max) return i;
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    ++points;
  }
  return text.size();
}

}  // namespace

NameDialog::NameDialog(const std::string& default_name, const std::string& own_name, const std::string& alias,
                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Name this unit"));
  auto* v = new QVBoxLayout(this);
  // Names come from the radio and from the user: escaped inside the rich text.
  auto* text = new QLabel(q("A name of your own for <b>" + html_escape(default_name) +
                            "</b>, shown only in this tool.<br>The unit itself is not renamed: it keeps its own name (" +
                            html_escape(own_name) +
                            "), so the phone app and other tools still see it, and you can go back to the original "
                            "here at any time."));
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  v->addWidget(text);

  field = new QLineEdit(q(alias));
  field->setPlaceholderText(q(default_name));
  // The alias was set before the signal is connected, so it needs a cut of its own.
  keep_short();
  connect(field, &QLineEdit::textChanged, this, [this] { keep_short(); });
  v->addWidget(field);

  auto* row = new QHBoxLayout;
  btn_restore = new QPushButton(QStringLiteral("RESTORE ORIGINAL NAME"));
  btn_restore->setToolTip(QStringLiteral("Show it as ") + q(default_name) + QStringLiteral(" again."));
  btn_restore->setEnabled(!trim_blanks(alias).empty());
  btn_ok = new QPushButton(QStringLiteral("OK"));
  btn_ok->setDefault(true);
  btn_cancel = new QPushButton(QStringLiteral("Cancel"));
  row->addWidget(btn_restore);
  row->addStretch(1);
  row->addWidget(btn_ok);
  row->addWidget(btn_cancel);
  v->addLayout(row);

  connect(btn_restore, &QPushButton::clicked, this, [this] {
    // An empty string, not an empty optional: it is an answer, where none means that nothing
    // changes.
    name_ = std::string();
    accept();
  });
  connect(btn_ok, &QPushButton::clicked, this, [this] {
    name_ = trim_cut(field->text().toStdString(), ALIAS_MAX);
    accept();
  });
  connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Clears an answer left from an earlier accept if the same window is run again.
  connect(this, &QDialog::rejected, this, [this] { name_.reset(); });
  polish_buttons(this);
  // The default button would otherwise lose its place to the first one with focus.
  field->setFocus();
}

void NameDialog::keep_short() {
  const QString text = field->text();
  const qsizetype at = cut_at(text, static_cast<qsizetype>(ALIAS_MAX));
  if (at >= text.size()) return;
  const int cursor = field->cursorPosition();
  // setText() would emit textChanged and call this method again from within itself.
  const bool was = field->blockSignals(true);
  field->setText(text.left(at));
  // setText() moves the cursor to the end, so it is put back. Typing at position 10 of 40 plain
  // characters leaves it at 11 while the last character drops off.
  field->setCursorPosition(std::min<int>(cursor, static_cast<int>(at)));
  field->blockSignals(was);
}

}  // namespace pivotta

#pragma once
// One line of text for a unit tile that keeps its full text, shows it cut at the
// right with an ellipsis when the label is too narrow, and always offers the full
// text as its tooltip. The text never widens its layout: the label takes the
// width it is given and the text adapts on every new text and every resize. GUI
// thread only; no time is read.

#include <QLabel>
#include <QString>

namespace pivotta {

class ElideLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElideLabel(const QString& text = {}, QWidget* parent = nullptr);

  // Keeps `text` whole, makes it the tooltip (none for an empty text) and shows
  // as much of it as fits.
  void set_full_text(const QString& text);
  // The whole text; what the label shows may be cut.
  const QString& full_text() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString full_;
};

}  // namespace pivotta

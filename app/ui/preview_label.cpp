#include "app/ui/preview_label.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "app/ui/photo_decode.h"

namespace pivotta {

QSize full_view_box(const QSize& available) {
  return {static_cast<int>(0.88 * available.width()), static_cast<int>(0.82 * available.height())};
}

QString full_view_title(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? QStringLiteral("Photo") : name;
}

// ---------------------------------------------------------------- full view

FullViewDialog::FullViewDialog(const QPixmap& full, const QString& path, const QSize& box, QWidget* parent)
    : QDialog(parent), picture_(new QLabel(this)) {
  setWindowTitle(full_view_title(path));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  picture_->setObjectName("canvas");
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setPixmap(full.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  layout->addWidget(picture_);
  auto* note = new QLabel(QString::fromUtf8(FULL_VIEW_NOTE), this);
  note->setObjectName("hint");
  note->setTextFormat(Qt::PlainText);
  layout->addWidget(note);
}

bool FullViewDialog::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return true;
  }
  return QDialog::event(event);
}

void FullViewDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && stop_) {
    stop_();
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- label

PreviewLabel::PreviewLabel(const QString& text, QWidget* parent) : QLabel(text, parent), empty_text_(text) {
  setTextFormat(Qt::PlainText);
  setObjectName("canvas");
  setAlignment(Qt::AlignCenter);
  // The layout alone decides the size; the picture shown never changes it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setMinimumSize(160, 90);
  setToolTip("Double-click to see the photo full size");
}

void PreviewLabel::show_photo(const QString& path, const Bytes& jpeg) {
  path_ = path;
  full_ = decode_upright(path_, jpeg);
  if (full_.isNull()) {
    show_name();
  } else {
    fit();
  }
}

void PreviewLabel::clear_photo() {
  full_ = QPixmap();
  path_.clear();
  clear();  // the picture first: see show_name()
  setText(empty_text_);
}

void PreviewLabel::show_pixmap(const QString& path, const QPixmap& pm) {
  path_ = path;
  full_ = pm;
  if (full_.isNull()) {
    show_name();
  } else {
    fit();
  }
}

void PreviewLabel::show_name() {
  // QLabel keeps its picture when the new text equals its current one (a label
  // showing a picture holds the empty text), so the picture is dropped first.
  clear();
  setText(QFileInfo(path_).fileName());
}

void PreviewLabel::fit() {
  if (full_.isNull() || width() <= 8 || height() <= 8) return;
  setPixmap(full_.scaled(width() - 4, height() - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PreviewLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void PreviewLabel::mouseDoubleClickEvent(QMouseEvent*) {
  open_full_view();
}

void PreviewLabel::open_full_view() {
  if (full_.isNull()) return;
  const QScreen* on = screen();
  if (!on) on = QGuiApplication::primaryScreen();
  const QSize box = on ? full_view_box(on->availableGeometry().size()) : full_.size();
  // The window may go while the view is open (the application quits): the
  // pointer then turns null and the view is not deleted twice.
  const QPointer<FullViewDialog> view = new FullViewDialog(full_, path_, box, window());
  view->set_stop_action(stop_);
  view->exec();
  delete view.data();
}

}  // namespace pivotta

#include "app/ui/widgets/preview_label.h"

#include "app/units/ask_guard.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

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
    : QDialog(parent), picture_(new QLabel(this)), box_(box) {
  setWindowTitle(full_view_title(path));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  picture_->setObjectName("canvas");
  picture_->setAlignment(Qt::AlignCenter);
  if (!full.isNull()) show_picture(full);
  layout->addWidget(picture_);
  auto* note = new QLabel(QString::fromUtf8(FULL_VIEW_NOTE), this);
  note->setObjectName("hint");
  note->setTextFormat(Qt::PlainText);
  layout->addWidget(note);
}

void FullViewDialog::show_picture(const QPixmap& full) {
  picture_->setPixmap(full.size() == full.size().scaled(box_, Qt::KeepAspectRatio)
                          ? full
                          : full.scaled(box_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  if (!isVisible()) return;
  // A picture decoded after the view opened: the view takes the size it shows
  // it at, around the centre it opened at.
  const QPoint centre = geometry().center();
  adjustSize();
  QRect placed = geometry();
  placed.moveCenter(centre);
  setGeometry(placed);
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

PreviewLabel::PreviewLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent),
      empty_text_(text),
      decodes_(this, [this](int key, std::uint64_t photo, std::uint64_t seq, const PhotoPicture& picture) {
        delivered(key, photo, seq, picture);
      }) {
  setTextFormat(Qt::PlainText);
  setObjectName("canvas");
  setAlignment(Qt::AlignCenter);
  // The layout alone decides the size; the picture shown never changes it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setMinimumSize(160, 90);
  setToolTip("Double-click to see the photo full size");
}

void PreviewLabel::set_decoder(std::shared_ptr<PhotoDecoder> decoder) {
  decodes_.set_decoder(std::move(decoder));
  asked_box_ = QSize();
  want_picture();
}

void PreviewLabel::next_photo(const QString& path, const Bytes& jpeg) {
  path_ = path;
  bytes_ = jpeg && !jpeg->empty() ? jpeg : nullptr;
  ++photo_;
  asked_box_ = QSize();
}

void PreviewLabel::show_photo(const QString& path, const Bytes& jpeg) {
  next_photo(path, jpeg);
  if (!bytes_) {
    // The label's own request only: an open view keeps the photo it shows.
    shown_seq_ = decodes_.cancel(LABEL);
    full_ = QPixmap();
    full_photo_ = photo_;
    show_name();
    return;
  }
  // The picture before stays until this one's comes; a decode of an earlier
  // photo already under way still shows when it is done.
  want_picture();
  if (asked_box_.isEmpty()) decodes_.cancel(LABEL);  // hidden or too small: nothing is decoded now
}

void PreviewLabel::clear_photo() {
  next_photo({}, nullptr);
  shown_seq_ = decodes_.cancel(LABEL);
  full_ = QPixmap();
  full_photo_ = photo_;
  clear();  // the picture first: see show_name()
  setText(empty_text_);
}

void PreviewLabel::show_pixmap(const QString& path, const QPixmap& pm) {
  next_photo(path, nullptr);
  shown_seq_ = decodes_.cancel(LABEL);
  full_ = pm;
  full_reduced_ = false;
  full_photo_ = photo_;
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

QSize PreviewLabel::box() const {
  if (width() <= 8 || height() <= 8) return {};
  return {width() - 4, height() - 4};
}

void PreviewLabel::fit() {
  const QSize room = box();
  if (full_.isNull() || room.isEmpty()) return;
  setPixmap(full_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PreviewLabel::want_picture() {
  const QSize room = box();
  if (!bytes_ || room.isEmpty() || !isVisible()) return;
  const bool have = full_photo_ == photo_ && !full_.isNull();
  if (have && serves(full_.size(), full_reduced_, room)) return;
  // A request for this photo that already covers the box is on its way.
  if (decodes_.pending(LABEL) && !asked_box_.isEmpty() && asked_box_.width() >= room.width() &&
      asked_box_.height() >= room.height()) {
    return;
  }
  asked_box_ = room;
  decodes_.request(LABEL, photo_, path_, bytes_, room);
}

void PreviewLabel::delivered(int key, std::uint64_t photo, std::uint64_t seq, const PhotoPicture& picture) {
  if (key == VIEW) {
    if (!view_ || photo != view_photo_) return;
    if (!picture.fitted.isNull()) {
      view_->show_picture(QPixmap::fromImage(picture.fitted));
    } else if (view_->picture()->pixmap().isNull()) {
      view_->reject();  // nothing to show: the bytes do not decode
    }
    return;
  }
  // Older than what the label shows: a later photo, a picture or a text came first.
  if (seq <= shown_seq_) return;
  shown_seq_ = seq;
  if (picture.picture.isNull()) {
    // The bytes do not decode: the file name, when they were the last photo's.
    if (photo != photo_) return;
    bytes_.reset();
    full_ = QPixmap();
    full_photo_ = photo_;
    show_name();
    return;
  }
  full_ = QPixmap::fromImage(picture.picture);
  full_reduced_ = picture.reduced;
  full_photo_ = photo;
  const QSize room = box();
  if (room.isEmpty()) return;
  if (!picture.fitted.isNull() && picture.fitted.size() == full_.size().scaled(room, Qt::KeepAspectRatio)) {
    setPixmap(QPixmap::fromImage(picture.fitted));
  } else {
    fit();
  }
  // The label grew while this was decoded.
  if (photo == photo_) want_picture();
}

void PreviewLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
  want_picture();
}

void PreviewLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  want_picture();
}

void PreviewLabel::hideEvent(QHideEvent* event) {
  QLabel::hideEvent(event);
  // A label that is not seen decodes nothing; it asks again when it shows.
  if (decodes_.pending(LABEL)) {
    decodes_.cancel(LABEL);
    asked_box_ = QSize();
  }
}

void PreviewLabel::mouseDoubleClickEvent(QMouseEvent*) {
  open_full_view();
}

void PreviewLabel::open_full_view() {
  const bool have = full_photo_ == photo_ && !full_.isNull();
  if (!have && !bytes_) return;
  const QScreen* on = screen();
  if (!on) on = QGuiApplication::primaryScreen();
  const QSize box = on ? full_view_box(on->availableGeometry().size()) : full_.size();
  // The window may go while the view is open (the application quits): the
  // pointer then turns null and the view is not deleted twice.
  const QPointer<FullViewDialog> view = new FullViewDialog(have ? full_ : QPixmap(), path_, box, window());
  view->set_stop_action(stop_);
  // The label's picture while a larger one is decoded for the view.
  if (bytes_ && (!have || !serves(full_.size(), full_reduced_, box))) {
    view_ = view;
    view_photo_ = photo_;
    decodes_.request(VIEW, photo_, path_, bytes_, box);
  }
  if (asking_ != nullptr) {
    asking_->own_box([&view] { view->exec(); });
  } else {
    view->exec();
  }
  decodes_.cancel(VIEW);
  view_ = nullptr;
  delete view.data();
}

}  // namespace pivotta

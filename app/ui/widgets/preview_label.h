#pragma once
// The last-photo area of every photo-taking tab: the last photo scaled to fit
// and shown upright by its EXIF orientation, or a text (the constructor's until
// the first photo, later the photo's file name when its preview does not
// decode). A double-click, or open_full_view(), shows the photo in a modal
// full-size view whose Escape is the window's STOP.
//
//   PreviewLabel preview("Last photo  (double-click to see it full size)");
//   preview.set_stop_action([this] { on_stop(); });
//   preview.show_photo(QString::fromStdString(path), jpeg);  // in the tab's photo slot
//
// Pictures are decoded at the size they are shown, off the GUI thread
// (photo_decode.h): the label asks for one that covers it once it is shown and
// larger than 8 x 8, and again when it grows past what it holds; a hidden label
// decodes nothing and asks when it shows. Until a new photo's picture comes the
// label goes on showing the one before. The full view asks for one that
// covers its own box and shows what the label holds until it comes.
//
// GUI thread only: photos arrive from runs through queued signals, decoded
// pictures from the decoder's thread the same way. While the full view is open
// its modal loop goes on delivering both, so the label beneath changes and the
// view keeps the photo it was opened with. No time is read.

#include <cstdint>
#include <functional>
#include <memory>

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include "app/core/values.h"
#include "app/ui/widgets/photo_decode.h"

namespace pivotta {

class AskGuard;

// The box the full-size picture is fitted into on a screen whose available area
// is `available`: 88 % of its width and 82 % of its height, each cut to whole
// pixels.
QSize full_view_box(const QSize& available);

// The title of the full view: the file name of `path`, or "Photo" without one.
QString full_view_title(const QString& path);

// The note under the full-size picture.
inline constexpr char FULL_VIEW_NOTE[] = "This is the camera's embedded preview, not the full raw file.";

// The modal full-size view of one photo: the picture scaled to fit `box`
// (enlarged when smaller) on the "canvas" look, and the note beneath it.
// Escape runs the stop action once and closes; without a stop action Escape
// only closes. Closing by the title bar runs nothing.
class FullViewDialog : public QDialog {
  Q_OBJECT
 public:
  // A null `full` leaves the picture empty until show_picture().
  FullViewDialog(const QPixmap& full, const QString& path, const QSize& box, QWidget* parent = nullptr);

  void set_stop_action(std::function<void()> stop) { stop_ = std::move(stop); }
  // Shows `full` scaled to fit the box, in place of what was shown.
  void show_picture(const QPixmap& full);
  const QSize& box() const { return box_; }
  // The label that shows the picture.
  const QLabel* picture() const { return picture_; }

 protected:
  // Takes Escape before the shortcuts, so an application-wide STOP shortcut of
  // the window beneath does not swallow it.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* picture_;
  QSize box_;
  std::function<void()> stop_;
};

class PreviewLabel : public QLabel {
  Q_OBJECT
 public:
  explicit PreviewLabel(const QString& text = "Last photo", QWidget* parent = nullptr);

  // Shows a photo from its preview bytes (null or empty for none): upright by
  // the orientation of the file at `path`, once decoded; when the bytes are
  // missing or do not decode, the file name of `path` as text (empty without a
  // path).
  void show_photo(const QString& path, const Bytes& jpeg);
  // Shows a picture that is already decoded and upright (a film strip's frame);
  // a null one shows the file name of `path` as text.
  void show_pixmap(const QString& path, const QPixmap& pm);
  // Forgets the shown photo and shows the text it was built with again: a new
  // run's preview starts empty.
  void clear_photo();
  // Opens the modal full-size view of the last photo and returns when it
  // closes; does nothing while the label holds neither a picture nor preview
  // bytes. A view whose bytes turn out not to decode closes again.
  void open_full_view();
  // The window's STOP, run by Escape in the full view.
  void set_stop_action(std::function<void()> stop) { stop_ = std::move(stop); }
  // The window's question guard, which counts the full view as an open box
  // (an answer kept for the last box to close waits for it). Null: not counted.
  // Not owned; it outlives the label.
  void set_asking(AskGuard* asking) { asking_ = asking; }
  // The decoder to use (one shared by several widgets, or one a test runs);
  // without one the label makes its own at its first photo.
  void set_decoder(std::shared_ptr<PhotoDecoder> decoder);

  // The shown picture, upright, at its decoded size (null for none), and the
  // last photo's path.
  const QPixmap& full() const { return full_; }
  const QString& path() const { return path_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  enum Key { LABEL = 0, VIEW = 1 };

  // The box the picture is fitted into: the label less 4 pixels each way;
  // empty while the label is 8 x 8 or smaller.
  QSize box() const;
  // Shows full_ scaled into the box.
  void fit();
  // Asks for the last photo's picture for the box, when the label can be seen
  // and full_ is not that picture at a size that covers the box.
  void want_picture();
  void delivered(int key, std::uint64_t photo, std::uint64_t seq, const PhotoPicture& picture);
  // A new photo (or none): what is asked for the old one is not wanted.
  void next_photo(const QString& path, const Bytes& jpeg);
  void show_name();

  QPixmap full_;
  bool full_reduced_ = false;     // full_ holds fewer pixels than its photo
  std::uint64_t photo_ = 0;       // counts the photos given
  std::uint64_t full_photo_ = 0;  // the photo full_ shows
  std::uint64_t shown_seq_ = 0;   // the newest decode request whose outcome the label shows
  QSize asked_box_;               // the box last asked for photo_ (empty: none asked)
  QString path_;
  Bytes bytes_;  // the last photo's preview, kept to decode again at another size
  QString empty_text_;
  std::function<void()> stop_;
  AskGuard* asking_ = nullptr;
  QPointer<FullViewDialog> view_;
  std::uint64_t view_photo_ = 0;
  DecodeClient decodes_;
};

}  // namespace pivotta

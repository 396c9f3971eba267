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
// GUI thread only: photos arrive from runs through queued signals and are
// decoded here. While the full view is open its modal loop goes on delivering
// them, so the label beneath changes and the view keeps its own copy. No time
// is read.

#include <functional>

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "app/core/values.h"

namespace pivotta {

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
  FullViewDialog(const QPixmap& full, const QString& path, const QSize& box, QWidget* parent = nullptr);

  void set_stop_action(std::function<void()> stop) { stop_ = std::move(stop); }
  // The label that shows the picture.
  const QLabel* picture() const { return picture_; }

 protected:
  // Takes Escape before the shortcuts, so an application-wide STOP shortcut of
  // the window beneath does not swallow it.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* picture_;
  std::function<void()> stop_;
};

class PreviewLabel : public QLabel {
  Q_OBJECT
 public:
  explicit PreviewLabel(const QString& text = "Last photo", QWidget* parent = nullptr);

  // Shows a photo from its preview bytes (null or empty for none): upright by
  // the orientation of the file at `path`; when the bytes are missing or do not
  // decode, the file name of `path` as text (empty without a path).
  void show_photo(const QString& path, const Bytes& jpeg);
  // Shows a picture that is already decoded and upright (a film strip's frame);
  // a null one shows the file name of `path` as text.
  void show_pixmap(const QString& path, const QPixmap& pm);
  // Forgets the shown photo and shows the text it was built with again: a new
  // run's preview starts empty.
  void clear_photo();
  // Opens the modal full-size view of the shown picture and returns when it
  // closes; does nothing while no picture is shown.
  void open_full_view();
  // The window's STOP, run by Escape in the full view.
  void set_stop_action(std::function<void()> stop) { stop_ = std::move(stop); }

  // The shown photo's upright picture at its decoded size (null for none) and path.
  const QPixmap& full() const { return full_; }
  const QString& path() const { return path_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // Shows full_ scaled into the label, once the label is larger than 8 x 8.
  void fit();
  void show_name();

  QPixmap full_;
  QString path_;
  QString empty_text_;
  std::function<void()> stop_;
};

}  // namespace pivotta

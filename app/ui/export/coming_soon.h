#pragma once
// The page the PHOTOGRAMMETRY tab shows while the export is held back for a
// later release: what the feature will produce, and beside it RingArt, a
// painted illustration of two rings of cameras around an object on the
// turntable. It only shows: no controls, no signals, no state.
//
// GUI thread only; ring_art_shapes is pure. No time is read.

#include <string_view>
#include <vector>

#include <QRectF>
#include <QWidget>

namespace pivotta {

// The caption under the illustration.
inline constexpr std::string_view RING_ART_CAPTION = "every camera on its ring, at the measured angle";

// One painted shape of the illustration, in paint order.
struct ArtShape {
  enum class Kind { fill, ellipse, rounded_rect, caption };
  Kind kind = Kind::fill;
  QRectF rect;
  std::string_view brush;  // fill colour; empty: no fill
  int alpha = 255;         // of the fill
  std::string_view pen;    // outline (or caption) colour; empty: no pen
  double pen_width = 0.0;
  double radius = 0.0;     // corner radii of a rounded rectangle

  friend bool operator==(const ArtShape&, const ArtShape&) = default;
};

// The illustration at w x h pixels: the black ground, the far side's cameras
// (main ring, then the upper ring), the turntable plate, the object, the near
// side's cameras, the caption. Sizes follow the width and the height apart, so
// the picture stretches with the widget.
std::vector<ArtShape> ring_art_shapes(double w, double h);

class RingArt final : public QWidget {
  Q_OBJECT

 public:
  // At least 300 x 300, expanding both ways.
  explicit RingArt(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ComingSoonPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit ComingSoonPanel(QWidget* parent = nullptr);
};

}  // namespace pivotta

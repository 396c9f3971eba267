/*
 * Builds a static page: a text column beside a picture painted from a list of shapes.
 * ring_art_shapes turns a width and height into that list without touching a painter, and
 * RingArt::paintEvent draws it front to back of the list, so a later shape covers an earlier one.
 * The list is worked out anew on each repaint from the widget's current size, so there is nothing
 * to refresh after a resize.
 */
#include "app/ui/export/coming_soon.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"

namespace pivotta {

namespace {

using Kind = ArtShape::Kind;

struct Ring {
  // Negative lifts the ring, since y grows downwards: -0.24 at a height of 300 is 72 px up.
  double ky;  // vertical offset, times the height
  double kr;  // radius, times the main ring's
  // Of the near side's cameras; the far side gets half by integer division, so 255 gives 127 and
  // 170 gives 85.
  int alpha;
};
constexpr std::array<Ring, 2> RINGS = {{{0.0, 1.0, 255}, {-0.24, 0.8, 170}}};
constexpr int CAMERAS_PER_RING = 16;

// The shape keeps views of `brush` and `pen`, not copies, so both must refer to text that outlives
// it, as the palette constants do.
ArtShape shape(Kind kind, QRectF rect, std::string_view brush, int alpha, std::string_view pen, double pen_width,
               double radius) {
  ArtShape s;
  s.kind = kind;
  s.rect = rect;
  s.brush = brush;
  s.alpha = alpha;
  s.pen = pen;
  s.pen_width = pen_width;
  s.radius = radius;
  return s;
}

// The cameras of one side of both rings. The sine of a half turn in doubles is a
// tiny positive number, so the camera there counts as near; the one at 0 as far.
void add_cameras(std::vector<ArtShape>& out, bool front, double cx, double cy, double rx, double ry, double h) {
  for (const Ring& ring : RINGS) {
    for (int i = 0; i < CAMERAS_PER_RING; ++i) {
      // Steps 1 to 8 come out near, 0 and 9 to 15 far, so the two calls with opposite `front` draw
      // each camera exactly once.
      const double a = 2.0 * std::numbers::pi * i / CAMERAS_PER_RING;
      const bool near = std::sin(a) > 0.0;
      if (near != front) continue;
      const double x = cx + rx * ring.kr * std::cos(a);
      // A positive sine lands lower on the screen, which reads as closer to the viewer.
      const double y = cy + h * ring.ky + ry * ring.kr * std::sin(a);
      // x and y are the camera's centre, hence half of 18 by 12 taken off. The size is in fixed
      // pixels and does not grow with the widget.
      out.push_back(shape(Kind::rounded_rect, QRectF(x - 9.0, y - 6.0, 18.0, 12.0), near ? C_TEAL_LT : C_TEXT_DIM,
                          near ? ring.alpha : ring.alpha / 2, {}, 0.0, 3.0));
    }
  }
}

// The label has no parent yet; adding it to the box's layout hands it over to the box.
QLabel* wrapped(const QString& text, const char* object_name = nullptr) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  if (object_name != nullptr) label->setObjectName(object_name);
  return label;
}

}  // namespace

std::vector<ArtShape> ring_art_shapes(double w, double h) {
  std::vector<ArtShape> out;
  out.push_back(shape(Kind::fill, QRectF(0.0, 0.0, w, h), C_BLACK, 255, {}, 0.0, 0.0));
  // At 300 x 300 the main ring is centred on (150, 174) with radii 114 and 48; the flat ellipse
  // stands for a circle seen from a slant.
  const double cx = w / 2.0;
  const double cy = 0.58 * h;
  const double rx = 0.38 * w;
  const double ry = 0.16 * h;
  // The far side must come before the plate and the object, which then hide what lies behind them.
  add_cameras(out, false, cx, cy, rx, ry, h);
  const double prx = 0.55 * rx;
  const double pry = 0.55 * ry;
  out.push_back(shape(Kind::ellipse, QRectF(cx - prx, cy + 0.06 * h - pry, 2.0 * prx, 2.0 * pry), C_SURFACE, 255,
                      C_TEAL_RULE, 2.0, 0.0));
  // The foot ends at cy + 0.04 h, just above the plate's centre at cy + 0.06 h, so the object
  // stands on the plate: at h = 300 it spans 108 to 186.
  out.push_back(shape(Kind::rounded_rect, QRectF(cx - 0.06 * w, cy - 0.22 * h, 0.12 * w, 0.26 * h), C_TEAL, 255, {},
                      0.0, 8.0));
  add_cameras(out, true, cx, cy, rx, ry, h);
  out.push_back(shape(Kind::caption, QRectF(0.0, h - 30.0, w, 24.0), {}, 255, C_TEXT_DIM, 1.0, 0.0));
  return out;
}

RingArt::RingArt(QWidget* parent) : QWidget(parent) {
  setMinimumSize(300, 300);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void RingArt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (const ArtShape& s : ring_art_shapes(width(), height())) {
    if (s.pen.empty()) {
      p.setPen(Qt::NoPen);
    } else {
      p.setPen(QPen(qcolor(s.pen), s.pen_width));
    }
    if (s.brush.empty()) {
      p.setBrush(Qt::NoBrush);
    } else {
      QColor fill = qcolor(s.brush);
      fill.setAlpha(s.alpha);
      p.setBrush(fill);
    }
    switch (s.kind) {
      case Kind::fill:
        // fillRect takes the brush directly and draws no outline.
        p.fillRect(s.rect, p.brush());
        break;
      case Kind::ellipse:
        p.drawEllipse(s.rect);
        break;
      case Kind::rounded_rect:
        p.drawRoundedRect(s.rect, s.radius, s.radius);
        break;
      case Kind::caption:
        // The size goes along because a string_view need not end in a null character.
        p.drawText(s.rect, Qt::AlignCenter, QString::fromUtf8(RING_ART_CAPTION.data(), RING_ART_CAPTION.size()));
        break;
    }
  }
}

ComingSoonPanel::ComingSoonPanel(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(12);
  auto* box = new QGroupBox(QStringLiteral("PHOTOGRAMMETRY  --  COMING IN A FEATURE RELEASE"));
  auto* col = new QVBoxLayout(box);
  col->setSpacing(10);
  col->addWidget(wrapped(QStringLiteral("From turntable to finished 3D model"), "bigteal"));
  col->addWidget(wrapped(QStringLiteral(
      "Every photo already carries the turntable angle, tilt and slider position it was taken at. The "
      "photogrammetry release turns a capture session straight into a project for your reconstruction software:")));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FEATURES = {{
      {"Backlit mask pass",
       "a second lap at the same angles with the backlight on, for clean masks that keep only the object"},
      {"RealityCapture / RealityScan", "every camera placed on its ring as a pose prior, with masks"},
      {"Agisoft Metashape", "camera positions and masks, ready to import"},
      {"COLMAP", "masks and a known-pose model with a run script"},
      {"Spin viewer", "a one-page HTML turntable spin to share with anyone"},
  }};
  for (const auto& [head, text] : FEATURES) {
    // The texts go in as HTML unescaped, so a "<" or "&" in the table would be read as markup.
    QLabel* label = wrapped(QString::fromStdString("<b style='color:" + std::string(C_TEAL) + "'>" +
                                                   std::string(head) + "</b> &nbsp;-- " + std::string(text)));
    label->setTextFormat(Qt::RichText);
    col->addWidget(label);
  }
  col->addWidget(wrapped(QStringLiteral("Models come out upright and close to real scale. Help > Check for Updates "
                                        "tells you when it is released."),
                         "hint"));
  // Takes up the spare height, which keeps the text together at the top.
  col->addStretch(1);
  row->addWidget(box, 11);
  row->addWidget(new RingArt, 10);
}

}  // namespace pivotta

// PanoMap: the PANORAMA tab's coverage map. An equirectangular picture of the
// whole sphere round the camera (yaw -180 at the left to +180 at the right,
// the zenith at the top) with every planned frame as the outline of the patch
// it sees: planned frames as outlines, frames already taken filled, the frame
// being taken in red. Under the outlines a coverage picture shows how many
// frames see each cell of the coverage grid: brighter where they overlap, black
// where none reaches; frames done solid, the frame now red.
//
// Everything that depends on the plan or the progress is computed when they
// change: the outlines (frame_outlines, a pure function), the masks
// (coverage_masks) and the picture (one pixel per cell, straight alpha). A plan
// made while the map is hidden (the tab's first plans, at start-up) has its
// masks and picture made when the map is first shown, or first asked for them.
// The widget takes no input.
//
// GUI thread only. No time is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "app/panorama/coverage_masks.h"
#include "app/panorama/pano_plan.h"
#include "app/panorama/view_geometry.h"

namespace pivotta {

// One frame's outline in (yaw, pitch) degrees, yaws unwrapped (continuous along
// the outline, may run past +-180). A "poly" is a closed outline of a frame
// beside the poles; a "cap" contains the zenith or the nadir: `points` is its
// edge carried once round the sphere and `filled` that edge closed along the
// pole's row, the band between the frame's edge and the map's top or bottom.
struct FrameOutline {
  std::string kind;  // "poly" or "cap"
  std::vector<Angles> points;
  std::vector<Angles> filled;  // caps only
  double pole = 0.0;           // caps only: +90 or -90
};

// The outline of each shot in order; a shot whose edge keeps fewer than three
// points off the poles gets none. H and V are the field of view as mounted.
std::vector<FrameOutline> frame_outlines(const std::vector<Shot>& shots, double H, double V, Lens lens);

class PanoMap final : public QWidget {
  Q_OBJECT

 public:
  explicit PanoMap(QWidget* parent = nullptr);

  // A new plan: outlines, masks and picture rebuilt, nothing done, none now.
  void set_plan(const std::vector<Shot>& shots, double H, double V, Lens lens = Lens::rect);
  // How far the run has got: `done` frames finished, frame `now` being taken (-1: none).
  void set_progress(int done, int now);
  // Whether the map carries masks and the coverage picture (on by default);
  // without them the frames are drawn filled. Takes effect at the next plan.
  void set_shading(bool on) { shading_ = on; }

  int done() const { return done_; }
  int now() const { return now_; }
  const std::vector<FrameOutline>& outlines() const { return polys_; }
  const std::optional<CoverageMasks>& masks() const {
    build_pending();
    return masks_;
  }
  // The coverage picture (null without masks).
  const QImage& image() const {
    build_pending();
    return qimg_;
  }
  // The largest 2:1 rectangle of a widget of `size` with a pixel free on every side.
  static QRectF map_rect(QSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // A plan whose masks are still to be made.
  struct Pending {
    std::vector<Shot> shots;
    Extent half;
    Lens lens;
  };
  // The masks and the picture of a plan made while hidden, if there is one.
  void build_pending() const;
  void shade() const;

  std::vector<FrameOutline> polys_;
  // What the masks and the picture are made from, and they themselves: made
  // when first needed after a plan made while hidden, hence mutable.
  mutable std::optional<Pending> pending_;
  mutable std::optional<CoverageMasks> masks_;
  mutable QImage qimg_;
  mutable std::vector<std::uint8_t> count_;  // scratch of shade(): frames per cell, at most 3
  mutable std::vector<std::uint8_t> flag_;   // scratch of shade(): seen by a done frame
  bool shading_ = true;
  int done_ = 0;
  int now_ = -1;
};

}  // namespace pivotta

// The planning geometry against the worked values: fields of view as mounted,
// frame halves, directions of image points, angles of directions, frame
// outlines, the in-view test and the narrowest yaw half-width.
#include "app/panorama/view_geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace pivotta {
namespace {

constexpr double R2 = 1.4142135623730951;  // the square root of 2
constexpr double H = 0.7071067811865476;   // the square root of one half

void expect_dir(const Dir& d, double x, double y, double z) {
  EXPECT_NEAR(d.x, x, 1e-9);
  EXPECT_NEAR(d.y, y, 1e-9);
  EXPECT_NEAR(d.z, z, 1e-9);
}

TEST(ViewGeometry, LensKeys) {
  EXPECT_EQ(lens_of("rect"), Lens::rect);
  EXPECT_EQ(lens_of("circular"), Lens::circular);
  EXPECT_EQ(lens_of("fisheye"), Lens::fisheye);
  EXPECT_EQ(lens_of("something else"), Lens::fisheye);
}

TEST(ViewGeometry, MountedFieldOfView) {
  struct Case {
    double focal, sw, sh;
    const char* mount;
    Lens lens;
    double h, v, tol;
  };
  const Case cases[] = {
      {24, 36, 24, "landscape", Lens::rect, 73.7398, 53.1301, 1e-4},
      {24, 36, 24, "portrait_cw", Lens::rect, 53.1301, 73.7398, 1e-4},
      {24, 36, 24, "portrait_ccw", Lens::rect, 53.1301, 73.7398, 1e-4},
      {10.5, 23.5, 15.6, "landscape", Lens::fisheye, 136.1, 87.2, 0.1},
      {8, 36, 24, "landscape", Lens::circular, 180.0, 180.0, 1e-9},
      {8, 23.5, 15.6, "landscape", Lens::circular, 180.0, 116.7056, 1e-4},
      // a rectilinear lens is never capped
      {2, 36, 24, "landscape", Lens::rect, 167.3196, 161.0754, 1e-4},
  };
  for (const Case& c : cases) {
    const Extent fov = mounted_fov(c.focal, c.sw, c.sh, c.mount, c.lens);
    EXPECT_NEAR(fov.h, c.h, c.tol) << c.focal << " " << c.mount;
    EXPECT_NEAR(fov.v, c.v, c.tol) << c.focal << " " << c.mount;
  }
}

TEST(ViewGeometry, Halves) {
  const Extent rect = halves({90, 60});
  EXPECT_NEAR(rect.h, 1.0, 1e-12);
  EXPECT_NEAR(rect.v, std::tan(M_PI / 6), 1e-12);
  const Extent fish = halves({180, 180}, Lens::fisheye);
  EXPECT_NEAR(fish.h, R2, 1e-12);
  EXPECT_NEAR(fish.v, R2, 1e-12);
}

TEST(ViewGeometry, DirectionsOfImagePoints) {
  expect_dir(ray_dir(0, 0, 0, 0), 0, 1, 0);
  expect_dir(ray_dir(90, 0, 0, 0), 1, 0, 0);
  expect_dir(ray_dir(0, 90, 0, 0), 0, 0, 1);
  expect_dir(ray_dir(0, 0, 1, 0), H, H, 0);
  expect_dir(ray_dir(0, 0, 0, 1), 0, H, -H);
  // a rectilinear image point is the ray itself
  expect_dir(img_dir(30, 20, 0.3, -0.2), ray_dir(30, 20, 0.3, -0.2).x, ray_dir(30, 20, 0.3, -0.2).y,
             ray_dir(30, 20, 0.3, -0.2).z);
  for (Lens lens : {Lens::fisheye, Lens::circular}) {
    expect_dir(img_dir(0, 0, R2, 0, lens), 1, 0, 0);
    expect_dir(img_dir(0, 0, 2, 0, lens), 0, -1, 0);
    expect_dir(img_dir(0, 0, 3, 0, lens), 0, -1, 0);
    expect_dir(img_dir(0, 0, 0, 0, lens), 0, 1, 0);
  }
}

TEST(ViewGeometry, AnglesOfDirections) {
  struct Case {
    Dir d;
    double yaw, pitch;
  };
  const Case cases[] = {{{0, -1, 0}, 180, 0}, {{-1, 0, 0}, -90, 0}, {{0, 0, 1}, 0, 90}, {{0, 2, 2}, 0, 45}};
  for (const Case& c : cases) {
    const Angles a = dir_angles(c.d);
    EXPECT_NEAR(a.yaw, c.yaw, 1e-9);
    EXPECT_NEAR(a.pitch, c.pitch, 1e-9);
  }
}

TEST(ViewGeometry, FrameEdges) {
  const std::vector<ImagePoint> rect = frame_edge({1, 0.5}, Lens::rect, 2);
  const std::vector<ImagePoint> want = {{-1, -0.5}, {0, -0.5}, {1, -0.5}, {1, 0},
                                        {1, 0.5},   {0, 0.5},  {-1, 0.5}, {-1, 0}};
  ASSERT_EQ(rect.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(rect[i].u, want[i].u, 1e-12) << i;
    EXPECT_NEAR(rect[i].v, want[i].v, 1e-12) << i;
  }
  const std::vector<ImagePoint> circle = frame_edge({1, 0.5}, Lens::circular, 1);
  const std::vector<ImagePoint> clipped = {{1, 0}, {0, 0.5}, {-1, 0}, {0, -0.5}};
  ASSERT_EQ(circle.size(), clipped.size());
  for (std::size_t i = 0; i < clipped.size(); ++i) {
    EXPECT_NEAR(circle[i].u, clipped[i].u, 1e-12) << i;
    EXPECT_NEAR(circle[i].v, clipped[i].v, 1e-12) << i;
  }
  EXPECT_EQ(frame_edge({1, 1}).size(), 40u);
  EXPECT_EQ(frame_edge({1, 1}, Lens::circular).size(), 40u);
}

TEST(ViewGeometry, InView) {
  struct Case {
    Dir d;
    double th, tv;
    Lens lens;
    bool inside;
  };
  const Case cases[] = {
      {{H, H, 0}, 1, 1, Lens::rect, true},  // on the edge
      {{0, -1, 0}, 1, 1, Lens::rect, false},
      {{1, 0, 0}, 1, 1, Lens::rect, false},  // 90 degrees off the axis
      {{0, -1, 0}, R2, R2, Lens::circular, false},
      {{1, 0, 0}, R2, R2, Lens::circular, true},  // on the circle
      {{0, -1, 0}, 2, 2, Lens::fisheye, true},    // a full-frame fisheye has no circle
      {{0, 1, 0}, 0.1, 0.1, Lens::fisheye, true},  // on the axis line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_view(c.d, 0, 0, {c.th, c.tv}, c.lens), c.inside) << c.d.x << " " << c.d.y << " " << c.d.z;
  }
  // a camera turned east and tilted up sees its own centre ray
  EXPECT_TRUE(in_view(ray_dir(90, 40, 0, 0), 90, 40, {0.01, 0.01}));
  EXPECT_FALSE(in_view(ray_dir(90, 40, 0, 0), 0, 40, {0.5, 0.5}));
}

TEST(ViewGeometry, HalfExtent) {
  struct Case {
    double pitch, h, v;
    Lens lens;
    double want, tol;
  };
  const Case cases[] = {
      {0, 50, 70, Lens::rect, 25.0, 1e-9},  {0, 50, 20, Lens::rect, 25.0, 1e-9},
      {45, 60, 40, Lens::rect, 30.9, 0.05}, {90, 60, 40, Lens::rect, 57.8, 0.05},
      {-90, 60, 40, Lens::rect, 57.8, 0.05}, {0, 136.1, 87.2, Lens::fisheye, 68.05, 0.01},
      {0, 180, 180, Lens::circular, 90.0, 0.01}, {5, 180, 180, Lens::circular, 79.8, 0.05},
      {30, 180, 180, Lens::circular, 44.1, 0.05},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(half_extent(c.pitch, {c.h, c.v}, c.lens), c.want, c.tol) << c.pitch << " " << c.h;
  }
  // a frame standing over the pole sees round it: no sample counts and the result is 180
  EXPECT_GT(half_extent(90, {10, 179.9}), 0.0);
  EXPECT_LE(half_extent(90, {10, 179.9}), 180.0);
}

}  // namespace
}  // namespace pivotta

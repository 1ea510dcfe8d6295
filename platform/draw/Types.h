#pragma once
// Plain values of the drawing layer. Coordinates are user space: what the current matrix maps onto pixels.
#include <cstdint>

namespace plat::draw {

struct Point {
  double X = 0;
  double Y = 0;
};

// Edges, not origin and size, so engine rectangles map over field by field.
struct Rect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
};

// Straight (not premultiplied) fractions 0..1; the layer premultiplies where pixels need it.
struct Rgba {
  double R = 0;
  double G = 0;
  double B = 0;
  double A = 0;
};

// Affine, row-vector convention: (x, y) maps to (x·M11 + y·M21 + M31, x·M12 + y·M22 + M32).
struct Matrix {
  double M11 = 1, M12 = 0;
  double M21 = 0, M22 = 1;
  double M31 = 0, M32 = 0;
  static constexpr Matrix Identity() { return {}; }
};

enum class LineCap { Butt, Round };
enum class LineJoin { Miter, Round, Bevel };

// How an image source covers the area it is given: repeated from the area's top-left corner, once at its own
// pixel size from that corner, or stretched over the area.
enum class ImageFill { Tile, Original, Stretch };

// Nearest pixel for speed, smooth (filtered) sampling otherwise.
enum class ImageQuality { Nearest, Smooth };

}  // namespace plat::draw

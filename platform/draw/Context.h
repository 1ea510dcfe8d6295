#pragma once
// A drawing context: current matrix, clip, saved states, a path being built, and separate fill and stroke
// sources. Nothing it is given can put it into a state where it stops drawing for good: a singular or non-finite
// matrix draws nothing while it holds, an unusable dash strokes solid, a restore without a save is ignored, a
// path with a non-finite point is dropped. One context is used by one thread at a time; contexts share nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "draw/Surface.h"
#include "draw/Types.h"

namespace plat::draw {

// The colour of an axial gradient at T in [0, 1], straight fractions.
using ColorFunction = std::function<Rgba(double T)>;

class Context {
 public:
  // Draws into Target with the identity matrix: user space is pixel space, origin top-left, y downward.
  explicit Context(const Surface& Target);
  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  // False over an invalid surface; every operation then does nothing.
  bool Valid() const;

  // Back to the state right after construction: matrix, clip, saved states, path and sources.
  void Reset();

  // Replaces the matrix (on top of the target's own base placement). MultiplyMatrix applies M first, then the
  // current matrix. A result that is singular or not finite is kept, but nothing is drawn or clipped until a
  // usable matrix is set; clips asked for meanwhile clip everything away.
  void SetMatrix(const Matrix& M);
  void MultiplyMatrix(const Matrix& M);
  const Matrix& CurrentMatrix() const;
  bool MatrixUsable() const;

  // Save covers matrix, clip, fill and stroke sources and stroke settings. Restore without a matching Save
  // returns false and changes nothing.
  void Save();
  bool Restore();
  int SaveDepth() const;

  // Clipping only narrows: each call intersects the current clip with its area.
  void ClipRect(const Rect& R);
  void ClipRects(std::span<const Rect> Rects);  // the union of the rectangles; none clips everything away

  // Path building in user space. Fill, Stroke and NewPath end the path; PathContains keeps it.
  void NewPath();
  void MoveTo(double X, double Y);
  void LineTo(double X, double Y);
  void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void ClosePath();
  void AddRect(const Rect& R);
  void AddEllipse(const Rect& R);  // the ellipse inscribed in R, built from four cubic curves

  // Sources. Colours are straight fractions, opacity folded into alpha. A gradient runs from Start (colour at 0)
  // to Stop (colour at 1), sampled densely into stops and held at the end colours beyond; Start = Stop fills with
  // the colour at 1, a sub-pixel axis still gives a sharp edge. An image source covers Area by Mode and is read
  // when drawn, except that one over this context's own pixels is copied here.
  void SetFillColor(const Rgba& C);
  void SetFillGradient(const Point& Start, const Point& Stop, const ColorFunction& ColorAt);
  void SetFillImage(const Surface& Image, ImageFill Mode, const Rect& Area,
                    ImageQuality Quality = ImageQuality::Smooth);
  void SetFillNone();
  void SetStrokeColor(const Rgba& C);
  void SetStrokeGradient(const Point& Start, const Point& Stop, const ColorFunction& ColorAt);
  void SetStrokeImage(const Surface& Image, ImageFill Mode, const Rect& Area,
                      ImageQuality Quality = ImageQuality::Smooth);
  void SetStrokeNone();

  // Stroke settings, in user units at the time of Stroke. A dash with a negative or non-finite entry, or with
  // no positive entry, strokes solid; an empty dash is solid.
  void SetLineWidth(double Width);
  void SetLineCap(LineCap Cap);
  void SetLineJoin(LineJoin Join);
  void SetMiterLimit(double Limit);
  void SetDash(std::span<const double> Dashes, double Offset);

  // Fill the path (nonzero winding) with the fill source, or stroke it with the stroke source.
  void Fill();
  void Stroke();
  // Whether the user-space point lies inside the path (nonzero winding) or on its outline as Stroke would draw it.
  bool PathContains(double X, double Y);

  // Makes the rectangle transparent (within the clip, edges anti-aliased).
  void ClearRect(const Rect& R);

  // Draws the part Src of Image (image pixels, widened to whole pixels and cut to the image) so that it fills
  // Dst upright, at Opacity, with crisp edges along Dst. An image over this context's own pixels is copied first.
  void DrawImage(const Surface& Image, const Rect& Src, const Rect& Dst, double Opacity, ImageQuality Quality);

  // Shares bands 0 .. Count - 1, each of up to BandPixels pixels, out in runs First .. Last - 1, each band drawn
  // exactly once on whichever thread it chooses, and returns when every band is drawn.
  using BandRunner =
      std::function<void(int Count, int64_t BandPixels, const std::function<void(int First, int Last)>& Bands)>;
  // From then on a large fill, image or clear into an image target is drawn through Runner, band by band, each on a
  // context of its own. The bands are cut at the same rows whatever the runner, so its way of sharing them out
  // changes no pixel; against the same drawing at once, cairo stepping through a source from each band's first row
  // makes a pixel differ by up to two levels. None (the default): the calling thread draws at once.
  void SetBandRunner(BandRunner Runner);

  struct Impl;

 private:
  friend struct Access;
  explicit Context(std::unique_ptr<Impl> AImpl);
  std::unique_ptr<Impl> FImpl;
};

}  // namespace plat::draw

#include "draw/Context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "draw/Cairo.h"
#include "draw/Draw_p.h"

namespace plat::draw {

namespace {

// The Bézier constant for a quarter circle.
constexpr double Kappa = 0.5522847498;
// Enough stops for a smooth ramp on any screen, bounded so a huge axis stays cheap.
constexpr int MinStops = 2;
constexpr int MaxStops = 1024;
constexpr int StopsWithoutMatrix = 256;
constexpr double MinAxis = 1.0 / 16;  // device pixels
constexpr double DefaultMiterLimit = 10;

bool Finite(double A) { return std::isfinite(A); }
bool Finite(const Rect& R) { return Finite(R.Left) && Finite(R.Top) && Finite(R.Right) && Finite(R.Bottom); }

double Unit(double V) { return V > 0 ? (V < 1 ? V : 1) : 0; }  // NaN → 0

Rect Normalized(const Rect& R) {
  return {std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right), std::max(R.Top, R.Bottom)};
}

cairo_matrix_t ToCairo(const Matrix& M) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, M.M11, M.M12, M.M21, M.M22, M.M31, M.M32);
  return m;
}

Matrix FromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// A matrix cairo may take without entering its error state, and whose inverse is usable too.
bool Invertible(const cairo_matrix_t& m) {
  const double all[] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  if (!std::all_of(std::begin(all), std::end(all), [](double v) { return Finite(v); })) return false;
  const double det = m.xx * m.yy - m.yx * m.xy;
  if (det == 0 || !Finite(det)) return false;
  const double inv[] = {m.yy / det,
                        -m.yx / det,
                        -m.xy / det,
                        m.xx / det,
                        (m.xy * m.y0 - m.yy * m.x0) / det,
                        (m.yx * m.x0 - m.xx * m.y0) / det};
  return std::all_of(std::begin(inv), std::end(inv), [](double v) { return Finite(v); });
}

void SetDefaults(cairo_t* Cr) {
  cairo_set_source_rgba(Cr, 0, 0, 0, 1);
  cairo_set_fill_rule(Cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_operator(Cr, CAIRO_OPERATOR_OVER);
  cairo_set_line_width(Cr, 1);
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(Cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(Cr, DefaultMiterLimit);
  cairo_set_dash(Cr, nullptr, 0, 0);
  cairo_new_path(Cr);
}

Source SolidSource(const Rgba& C) {
  Source s;
  s.Pattern = PatternRef(cairo_pattern_create_rgba(Unit(C.R), Unit(C.G), Unit(C.B), Unit(C.A)));
  return s;
}

// Whether two image surfaces overlap in memory: drawing one into the other would read pixels being written.
bool SharesPixels(cairo_surface_t* A, cairo_surface_t* B) {
  if (!A || !B || cairo_surface_get_type(A) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_get_type(B) != CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  auto range = [](cairo_surface_t* S) {
    auto* begin = cairo_image_surface_get_data(S);
    return std::pair{
        begin, begin + static_cast<ptrdiff_t>(cairo_image_surface_get_stride(S)) * cairo_image_surface_get_height(S)};
  };
  auto [a0, a1] = range(A);
  auto [b0, b1] = range(B);
  return a0 && b0 && a0 < b1 && b0 < a1;
}

// A private copy of part of an image, owned by the returned surface.
cairo_surface_t* CopyOf(cairo_surface_t* Src, int X, int Y, int W, int H) {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, Src, -X, -Y);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

}  // namespace

void Context::Impl::Begin() {
  cairo_save(Cr);
  SetDefaults(Cr);
  UserMatrix = Matrix::Identity();
  Usable = true;
  PathBad = false;
  Fill = SolidSource({0, 0, 0, 1});
  Stroke = SolidSource({0, 0, 0, 1});
  Stack.clear();
  Clips.clear();
  cairo_set_matrix(Cr, &Base);
}

void Context::Impl::Unwind() {
  for (size_t i = 0; i < Stack.size(); ++i) cairo_restore(Cr);
  Stack.clear();
  cairo_restore(Cr);
}

Context::Impl::~Impl() {
  if (!Cr) return;
  if (cairo_status(Cr) == CAIRO_STATUS_SUCCESS) Unwind();
  cairo_destroy(Cr);
}

void Context::Impl::ApplyMatrix() {
  cairo_matrix_t full;
  const cairo_matrix_t user = ToCairo(UserMatrix);
  cairo_matrix_multiply(&full, &user, &Base);
  Usable = Invertible(full);
  if (Usable) cairo_set_matrix(Cr, &full);
}

void Context::Impl::CheckHealth() {
  if (cairo_status(Cr) == CAIRO_STATUS_SUCCESS) return;
  // Only a context made here can be remade; a borrowed one stays broken until its owner makes a new one.
  if (!Target.Valid()) return;
  cairo_destroy(Cr);
  Cr = cairo_create(Access::NativeOf(Target));
  // The sources and matrix live here and survive; clip, saved states and stroke settings start afresh.
  const Matrix keep = UserMatrix;
  Source fill = std::move(Fill), stroke = std::move(Stroke);
  Begin();
  UserMatrix = keep;
  Fill = std::move(fill);
  Stroke = std::move(stroke);
  ApplyMatrix();
}

Context::Context(const Surface& Target) : FImpl(std::make_unique<Impl>()) {
  if (!Target.IsTarget()) return;
  FImpl->Target = Target;
  FImpl->OverSurface = true;
  FImpl->Cr = cairo_create(Access::NativeOf(Target));
  cairo_matrix_init_identity(&FImpl->Base);
  FImpl->Begin();
}

Context::Context(std::unique_ptr<Impl> AImpl) : FImpl(std::move(AImpl)) {}
Context::Context(Context&&) noexcept = default;
Context& Context::operator=(Context&&) noexcept = default;
Context::~Context() = default;

bool Context::Valid() const { return FImpl && FImpl->Cr && (!FImpl->OverSurface || FImpl->Target.Valid()); }

void Context::Reset() {
  if (!Valid()) return;
  FImpl->Unwind();
  FImpl->Begin();
  FImpl->CheckHealth();
}

void Context::SetMatrix(const Matrix& M) {
  if (!Valid()) return;
  FImpl->UserMatrix = M;
  FImpl->ApplyMatrix();
}

void Context::MultiplyMatrix(const Matrix& M) {
  if (!Valid()) return;
  cairo_matrix_t product;
  const cairo_matrix_t first = ToCairo(M), then = ToCairo(FImpl->UserMatrix);
  cairo_matrix_multiply(&product, &first, &then);
  FImpl->UserMatrix = FromCairo(product);
  FImpl->ApplyMatrix();
}

const Matrix& Context::CurrentMatrix() const {
  static constexpr Matrix Identity = Matrix::Identity();
  return FImpl ? FImpl->UserMatrix : Identity;
}

bool Context::MatrixUsable() const { return Valid() && FImpl->Usable; }

void Context::Save() {
  if (!Valid()) return;
  cairo_save(FImpl->Cr);
  FImpl->Stack.push_back({FImpl->UserMatrix, FImpl->Usable, FImpl->Fill, FImpl->Stroke, FImpl->Clips.size()});
}

bool Context::Restore() {
  if (!Valid() || FImpl->Stack.empty()) return false;
  cairo_restore(FImpl->Cr);
  SavedState& s = FImpl->Stack.back();
  FImpl->UserMatrix = s.UserMatrix;
  FImpl->Usable = s.Usable;
  FImpl->Fill = std::move(s.Fill);
  FImpl->Stroke = std::move(s.Stroke);
  FImpl->Clips.resize(std::min(FImpl->Clips.size(), s.Clips));
  FImpl->Stack.pop_back();
  FImpl->CheckHealth();
  return true;
}

int Context::SaveDepth() const { return Valid() ? static_cast<int>(FImpl->Stack.size()) : 0; }

void Context::ClipRect(const Rect& R) { ClipRects(std::span<const Rect>(&R, 1)); }

void Context::ClipRects(std::span<const Rect> Rects) {
  if (!Valid()) return;
  cairo_t* cr = FImpl->Cr;
  cairo_new_path(cr);
  FImpl->PathBad = false;
  ClipStep step;
  cairo_get_matrix(cr, &step.Matrix);
  // Under an unusable matrix every area is degenerate: the clip takes everything away, as it would in the limit.
  if (FImpl->Usable) {
    for (const Rect& r : Rects) {
      if (!Finite(r)) continue;
      const Rect n = Normalized(r);  // same orientation for all, so nonzero winding gives the union
      cairo_rectangle(cr, n.Left, n.Top, n.Width(), n.Height());
      step.Rects.push_back({n.Left, n.Top, n.Width(), n.Height()});
    }
  }
  cairo_clip(cr);
  FImpl->Clips.push_back(std::move(step));
  FImpl->CheckHealth();
}

void Context::NewPath() {
  if (!Valid()) return;
  cairo_new_path(FImpl->Cr);
  FImpl->PathBad = false;
}

void Context::MoveTo(double X, double Y) {
  if (!Valid()) return;
  if (!FImpl->Usable || !Finite(X) || !Finite(Y)) {
    FImpl->PathBad = true;
    return;
  }
  cairo_move_to(FImpl->Cr, X, Y);
}

void Context::LineTo(double X, double Y) {
  if (!Valid()) return;
  if (!FImpl->Usable || !Finite(X) || !Finite(Y)) {
    FImpl->PathBad = true;
    return;
  }
  cairo_line_to(FImpl->Cr, X, Y);
}

void Context::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  if (!Valid()) return;
  if (!FImpl->Usable || !Finite(X1) || !Finite(Y1) || !Finite(X2) || !Finite(Y2) || !Finite(X3) || !Finite(Y3)) {
    FImpl->PathBad = true;
    return;
  }
  cairo_curve_to(FImpl->Cr, X1, Y1, X2, Y2, X3, Y3);
}

void Context::ClosePath() {
  if (!Valid()) return;
  cairo_close_path(FImpl->Cr);
}

void Context::AddRect(const Rect& R) {
  if (!Valid()) return;
  if (!FImpl->Usable || !Finite(R)) {
    FImpl->PathBad = true;
    return;
  }
  cairo_rectangle(FImpl->Cr, R.Left, R.Top, R.Width(), R.Height());
}

void Context::AddEllipse(const Rect& R) {
  if (!Valid()) return;
  if (!FImpl->Usable || !Finite(R)) {
    FImpl->PathBad = true;
    return;
  }
  cairo_t* cr = FImpl->Cr;
  const double rx = R.Width() / 2, ry = R.Height() / 2;
  const double cx = R.Left + rx, cy = R.Top + ry;
  const double kx = Kappa * rx, ky = Kappa * ry;
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  cairo_close_path(cr);
}

namespace {

Source GradientSource(cairo_t* Cr, bool Usable, Point Start, Point Stop, const ColorFunction& ColorAt) {
  if (!ColorAt || !Finite(Start.X) || !Finite(Start.Y) || !Finite(Stop.X) || !Finite(Stop.Y)) return {};
  double dx = Stop.X - Start.X, dy = Stop.Y - Start.Y;
  if (Usable) cairo_user_to_device_distance(Cr, &dx, &dy);
  const double length = std::hypot(dx, dy);
  // A very short axis is lengthened about its middle: the backend would blur or drop it, while the ends' colours
  // must still meet at a sharp edge there.
  if (length > 0 && length < MinAxis) {
    const double grow = MinAxis / length;
    const double hx = (Stop.X - Start.X) / 2 * grow, hy = (Stop.Y - Start.Y) / 2 * grow;
    const double mx = (Start.X + Stop.X) / 2, my = (Start.Y + Stop.Y) / 2;
    Start = {mx - hx, my - hy};
    Stop = {mx + hx, my + hy};
  }
  // No axis to run along: decided as the end colour everywhere, rather than whatever the backend makes of it.
  if (!(length > 0) || !Finite(Start.X + Start.Y + Stop.X + Stop.Y) || (Start.X == Stop.X && Start.Y == Stop.Y))
    return SolidSource(ColorAt(1));
  int stops = StopsWithoutMatrix;
  if (Usable) {
    // Clamped as a double first: the length may be huge or not finite.
    const double wanted = std::ceil(length) + 1;
    stops = Finite(wanted) ? static_cast<int>(std::clamp(wanted, double(MinStops), double(MaxStops))) : MaxStops;
  }
  PatternRef pattern(cairo_pattern_create_linear(Start.X, Start.Y, Stop.X, Stop.Y));
  for (int i = 0; i < stops; ++i) {
    const double t = static_cast<double>(i) / (stops - 1);
    const Rgba c = ColorAt(t);
    cairo_pattern_add_color_stop_rgba(pattern.Get(), t, Unit(c.R), Unit(c.G), Unit(c.B), Unit(c.A));
  }
  cairo_pattern_set_extend(pattern.Get(), CAIRO_EXTEND_PAD);
  Source s;
  s.Pattern = std::move(pattern);
  return s;
}

// A picture shown at its own size (a pixel of it on a pixel of the target, give or take one over its whole extent)
// is taken pixel for pixel: resampled at a fraction of a pixel's offset it would come out blurred, its finest
// detail lost.
cairo_filter_t FilterFor(cairo_t* Cr, const cairo_matrix_t& ToPattern, ImageQuality Quality, int Width, int Height) {
  if (Quality == ImageQuality::Nearest) return CAIRO_FILTER_NEAREST;
  cairo_matrix_t toUser;
  cairo_get_matrix(Cr, &toUser);
  if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return CAIRO_FILTER_GOOD;
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &toUser, &ToPattern);
  const double w = std::max(Width, 1), h = std::max(Height, 1);
  const bool unit = std::fabs(m.xx - 1) * w <= 1 && std::fabs(m.yy - 1) * h <= 1 && std::fabs(m.xy) * h <= 1 &&
                    std::fabs(m.yx) * w <= 1;
  return unit ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD;
}

Source ImageSource(cairo_t* Cr, const Surface& Image, ImageFill Mode, const Rect& Area, ImageQuality Quality) {
  cairo_surface_t* native = Access::NativeOf(Image);
  if (!native || !Finite(Area)) return {};
  const int w = Image.Width(), h = Image.Height();
  cairo_matrix_t m;
  Source result;
  switch (Mode) {
    case ImageFill::Tile:
      cairo_matrix_init_translate(&m, -Area.Left, -Area.Top);
      break;
    case ImageFill::Original:
      cairo_matrix_init_translate(&m, -Area.Left, -Area.Top);
      result.HasArea = true;
      result.Area = {Area.Left, Area.Top, Area.Left + w, Area.Top + h};
      break;
    case ImageFill::Stretch:
      if (Area.Width() == 0 || Area.Height() == 0) return {};
      cairo_matrix_init_scale(&m, w / Area.Width(), h / Area.Height());
      cairo_matrix_translate(&m, -Area.Left, -Area.Top);
      result.HasArea = true;
      result.Area = Normalized(Area);
      break;
    default:
      return {};
  }
  // A source over the pixels being drawn is taken as it is now, like a snapshot.
  const bool copy = SharesPixels(native, cairo_get_target(Cr));
  cairo_surface_t* pixels = copy ? CopyOf(native, 0, 0, w, h) : native;
  result.Pattern = PatternRef(cairo_pattern_create_for_surface(pixels));
  if (copy)
    cairo_surface_destroy(pixels);
  else
    result.Image = Access::ImplOf(Image);
  cairo_pattern_set_matrix(result.Pattern.Get(), &m);
  cairo_pattern_set_extend(result.Pattern.Get(), Mode == ImageFill::Tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(result.Pattern.Get(), FilterFor(Cr, m, Quality, w, h));
  if (cairo_pattern_status(result.Pattern.Get()) != CAIRO_STATUS_SUCCESS) return {};
  return result;
}

bool Drawable(const Source& Src) { return Src.Pattern.Get() && (!Src.Image || Src.Image->Pixels); }

// Beyond these a stroke gains nothing visible but costs cairo minutes (the pen of a round join or cap grows with
// the width) or loses it in fixed-point overflow (from about 2^19 wide). Twice the largest target side already
// covers a target from anywhere on it; a pattern of more periods is stretched until it fits, since that many
// dashes are sub-pixel and show no pattern anyway.
constexpr double MaxDeviceLineWidth = 2.0 * MaxTargetSide + 2;
constexpr double MaxDashPeriods = 1 << 16;

// The length of the path's control polygon in user units: never shorter than the path itself.
double ControlLength(cairo_t* Cr) {
  cairo_path_t* path = cairo_copy_path(Cr);
  double length = 0, x = 0, y = 0, startX = 0, startY = 0;
  auto to = [&](double X, double Y) {
    length += std::hypot(X - x, Y - y);
    x = X;
    y = Y;
  };
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        x = startX = d[1].point.x;
        y = startY = d[1].point.y;
        break;
      case CAIRO_PATH_LINE_TO:
        to(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_CURVE_TO:
        for (int k = 1; k <= 3; ++k) to(d[k].point.x, d[k].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        to(startX, startY);
        break;
    }
  }
  cairo_path_destroy(path);
  return length;
}

// Narrows the stroke settings of the current path to what cairo handles in bounded time. Call inside a save.
void BoundStroke(cairo_t* Cr) {
  double ax = 1, ay = 0, bx = 0, by = 1;
  cairo_user_to_device_distance(Cr, &ax, &ay);
  cairo_user_to_device_distance(Cr, &bx, &by);
  const double scale = std::max(std::hypot(ax, ay), std::hypot(bx, by));
  if (scale > 0 && cairo_get_line_width(Cr) * scale > MaxDeviceLineWidth)
    cairo_set_line_width(Cr, MaxDeviceLineWidth / scale);

  const int count = cairo_get_dash_count(Cr);
  if (count <= 0) return;
  std::vector<double> dashes(static_cast<size_t>(count));
  double offset = 0;
  cairo_get_dash(Cr, dashes.data(), &offset);
  double period = 0;
  for (double d : dashes) period += d;
  if (count % 2 != 0) period *= 2;  // an odd pattern repeats with on and off swapped
  const double periods = ControlLength(Cr) / period;
  if (!(periods > MaxDashPeriods)) return;
  const double stretch = periods / MaxDashPeriods;
  for (double& d : dashes) d *= stretch;
  cairo_set_dash(Cr, dashes.data(), count, offset * stretch);
}

// Fills or strokes the current path with Src, clipped to its area when it has one. The path is consumed; one that
// must not reach cairo, or that nothing may be drawn with now, is dropped.
void PaintPath(Context::Impl& C, const Source& Src, bool Stroke) {
  cairo_t* cr = C.Cr;
  if (C.PathBad || !C.Usable || !Drawable(Src)) {
    cairo_new_path(cr);
  } else if (Src.HasArea) {
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, Src.Area.Left, Src.Area.Top, Src.Area.Width(), Src.Area.Height());
    cairo_clip(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_set_source(cr, Src.Pattern.Get());
    if (Stroke) {
      BoundStroke(cr);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
    cairo_restore(cr);
  } else if (Stroke) {
    cairo_save(cr);
    cairo_set_source(cr, Src.Pattern.Get());
    BoundStroke(cr);
    cairo_stroke(cr);
    cairo_restore(cr);
  } else {
    cairo_set_source(cr, Src.Pattern.Get());
    cairo_fill(cr);
  }
  C.PathBad = false;
  C.CheckHealth();
}

// Below this many pixels within reach a drawing is not worth sharing out.
constexpr int64_t BandedReach = int64_t(1) << 20;

// What every band of one drawing shares: the target's rows within reach, the clip as whole-pixel rectangles, and
// the matrix and settings each band's context starts from.
struct TBands {
  cairo_surface_t* Target = nullptr;
  unsigned char* Data = nullptr;
  int Width = 0, Stride = 0, Top = 0, Bottom = 0;
  std::vector<cairo_rectangle_t> Clip;
  // Where the clip is no set of whole-pixel rectangles: the clips that made it, for each band to make again.
  std::vector<ClipStep> Steps;
  cairo_matrix_t Matrix{};
  cairo_antialias_t Antialias = CAIRO_ANTIALIAS_DEFAULT;
  double Tolerance = 0.1;
};

// Whether a drawing reaching the user-space box X1, Y1 .. X2, Y2 may go in bands, and the plan if so. Only the
// plain case: an image target of our pixels drawn directly (no group, offset or scale), the OVER operator (others
// change pixels beyond what they draw), and a clip of whole pixels or else made of Known's steps alone.
bool PlanBands(cairo_t* Cr, double X1, double Y1, double X2, double Y2, TBands& B,
               const std::vector<ClipStep>* Known) {
  cairo_surface_t* target = cairo_get_target(Cr);
  if (cairo_get_group_target(Cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || !cairo_image_surface_get_data(target) ||
      cairo_get_operator(Cr) != CAIRO_OPERATOR_OVER)
    return false;
  const int height = cairo_image_surface_get_height(target);
  B.Width = cairo_image_surface_get_width(target);
  if (static_cast<int64_t>(B.Width) * height < BandedReach) return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  double top = std::numeric_limits<double>::infinity(), bottom = -top;
  for (const auto& [x, y] : {std::pair{X1, Y1}, {X2, Y1}, {X1, Y2}, {X2, Y2}}) {
    double dx = x, dy = y;
    cairo_user_to_device(Cr, &dx, &dy);
    top = std::min(top, dy);
    bottom = std::max(bottom, dy);
  }
  top = std::max(std::floor(top) - 1, 0.0);
  bottom = std::min(std::ceil(bottom) + 1, static_cast<double>(height));
  if (!(bottom > top) || static_cast<int64_t>(bottom - top) * B.Width < BandedReach) return false;
  cairo_save(Cr);
  cairo_identity_matrix(Cr);
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(Cr);
  double x1 = 0, clipTop = height, x2 = 0, clipBottom = 0;
  const bool whole = clip->status == CAIRO_STATUS_SUCCESS;
  // A clip with fractional edges (a rectangle under a scale) is made again in each band from its steps.
  const bool steps = !whole && clip->status == CAIRO_STATUS_CLIP_NOT_REPRESENTABLE && Known;
  if (steps) cairo_clip_extents(Cr, &x1, &clipTop, &x2, &clipBottom);
  cairo_restore(Cr);
  if (whole)
    for (int i = 0; i < clip->num_rectangles; ++i) {
      const cairo_rectangle_t& r = clip->rectangles[i];
      B.Clip.push_back(r);
      clipTop = std::min(clipTop, r.y);
      clipBottom = std::max(clipBottom, r.y + r.height);
    }
  cairo_rectangle_list_destroy(clip);
  top = std::max(top, std::floor(clipTop));
  bottom = std::min(bottom, std::ceil(clipBottom));
  if (!(whole || steps) || !(bottom > top) || static_cast<int64_t>(bottom - top) * B.Width < BandedReach)
    return false;
  if (steps) B.Steps = *Known;
  B.Target = target;
  B.Data = cairo_image_surface_get_data(target);
  B.Stride = cairo_image_surface_get_stride(target);
  B.Top = static_cast<int>(top);
  B.Bottom = static_cast<int>(bottom);
  cairo_get_matrix(Cr, &B.Matrix);
  B.Antialias = cairo_get_antialias(Cr);
  B.Tolerance = cairo_get_tolerance(Cr);
  return true;
}

// The clips a context made, where they are all its clip: a context over a cairo context of another's may have come
// with one.
const std::vector<ClipStep>* KnownClips(const Context::Impl& C) { return C.OverSurface ? &C.Clips : nullptr; }

// Bands are cut at every BandRows rows of the target, wherever the drawing lies and however many threads draw it:
// cairo steps through a source from each band's first row, so the cuts decide the rounding, and cuts fixed here
// give the same pixels on every machine.
constexpr int BandRows = 64;

// Draws the plan's rows band by band through Runner, each band by Paint on a fresh context over its rows set up
// as the original (Cr). Cairo is told its target's pixels were written behind its back.
void RunBands(const TBands& B, cairo_t* Cr, const Context::BandRunner& Runner,
              const std::function<void(cairo_t*)>& Paint) {
  const int first = B.Top / BandRows, count = (B.Bottom + BandRows - 1) / BandRows - first;
  const auto rowsOf = [&](int Band) {
    return std::pair{std::max(B.Top, (first + Band) * BandRows), std::min(B.Bottom, (first + Band + 1) * BandRows)};
  };
  // Each band's context failing, made or drawing: such a band is drawn again below.
  std::vector<char> failed(static_cast<size_t>(count), 0);
  cairo_surface_flush(B.Target);
  Runner(count, static_cast<int64_t>(BandRows) * B.Width, [&](int First, int Last) {
    for (int band = First; band < Last; ++band) {
      const auto [top, bottom] = rowsOf(band);
      cairo_surface_t* rows = cairo_image_surface_create_for_data(B.Data + static_cast<size_t>(top) * B.Stride,
                                                                  CAIRO_FORMAT_ARGB32, B.Width, bottom - top, B.Stride);
      const std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(rows), cairo_destroy);
      cairo_surface_destroy(rows);
      for (const cairo_rectangle_t& r : B.Clip) cairo_rectangle(cr.get(), r.x, r.y - top, r.width, r.height);
      if (!B.Clip.empty()) cairo_clip(cr.get());
      for (const ClipStep& step : B.Steps) {
        cairo_matrix_t at = step.Matrix;
        at.y0 -= top;
        cairo_set_matrix(cr.get(), &at);
        for (const cairo_rectangle_t& r : step.Rects) cairo_rectangle(cr.get(), r.x, r.y, r.width, r.height);
        cairo_clip(cr.get());
      }
      cairo_matrix_t m = B.Matrix;
      m.y0 -= top;
      cairo_set_matrix(cr.get(), &m);
      cairo_set_antialias(cr.get(), B.Antialias);
      cairo_set_tolerance(cr.get(), B.Tolerance);
      Paint(cr.get());
      failed[static_cast<size_t>(band)] = cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS;
    }
  });
  cairo_surface_mark_dirty(B.Target);
  // A band whose context failed (cairo gives up when it cannot allocate) is drawn by the caller's own context,
  // clipped to its rows: a drawing is never left with a band missing.
  for (int band = 0; band < count; ++band) {
    if (!failed[static_cast<size_t>(band)]) continue;
    const auto [top, bottom] = rowsOf(band);
    cairo_save(Cr);
    cairo_new_path(Cr);
    cairo_identity_matrix(Cr);
    cairo_rectangle(Cr, 0, top, B.Width, bottom - top);
    cairo_clip(Cr);
    cairo_set_matrix(Cr, &B.Matrix);
    Paint(Cr);
    cairo_restore(Cr);
  }
}

// Whether each band may draw from a source of its own made by BandSource.
bool BandShareable(cairo_pattern_t* P) {
  switch (cairo_pattern_get_type(P)) {
    case CAIRO_PATTERN_TYPE_SOLID:
    case CAIRO_PATTERN_TYPE_LINEAR:
    case CAIRO_PATTERN_TYPE_RADIAL:
      return true;
    case CAIRO_PATTERN_TYPE_SURFACE: {
      cairo_surface_t* s = nullptr;
      return cairo_pattern_get_surface(P, &s) == CAIRO_STATUS_SUCCESS &&
             cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE && cairo_image_surface_get_data(s);
    }
    default:
      return false;
  }
}

// A source one band's thread may draw from while others draw from theirs. Colours and gradients are only read;
// an image surface's pattern gets a surface of its own over the same pixels, as cairo changes the state it keeps
// for a surface while drawing from it.
PatternRef BandSource(cairo_pattern_t* P) {
  if (cairo_pattern_get_type(P) != CAIRO_PATTERN_TYPE_SURFACE) return PatternRef(cairo_pattern_reference(P));
  cairo_surface_t* s = nullptr;
  cairo_pattern_get_surface(P, &s);
  cairo_surface_t* own = cairo_image_surface_create_for_data(
      cairo_image_surface_get_data(s), cairo_image_surface_get_format(s), cairo_image_surface_get_width(s),
      cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s));
  PatternRef result(cairo_pattern_create_for_surface(own));
  cairo_surface_destroy(own);
  cairo_matrix_t m;
  cairo_pattern_get_matrix(P, &m);
  cairo_pattern_set_matrix(result.Get(), &m);
  cairo_pattern_set_extend(result.Get(), cairo_pattern_get_extend(P));
  cairo_pattern_set_filter(result.Get(), cairo_pattern_get_filter(P));
  return result;
}

// Fills the current path in bands when the context has a runner and the drawing is large and plain enough;
// false leaves everything as it was for the ordinary fill.
bool FillInBands(Context::Impl& C) {
  cairo_t* cr = C.Cr;
  const Source& src = C.Fill;
  if (!C.Bands || C.PathBad || !C.Usable || !Drawable(src) || !BandShareable(src.Pattern.Get())) return false;
  // The path's points bound what it fills, without the tessellation the exact extents would take.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  TBands bands;
  if (!PlanBands(cr, x1, y1, x2, y2, bands, KnownClips(C))) return false;
  const std::unique_ptr<cairo_path_t, void (*)(cairo_path_t*)> path(cairo_copy_path(cr), cairo_path_destroy);
  RunBands(bands, cr, C.Bands, [&](cairo_t* band) {
    if (src.HasArea) {
      cairo_rectangle(band, src.Area.Left, src.Area.Top, src.Area.Width(), src.Area.Height());
      cairo_clip(band);
    }
    cairo_append_path(band, path.get());
    const PatternRef own = BandSource(src.Pattern.Get());
    cairo_set_source(band, own.Get());
    cairo_fill(band);
  });
  cairo_new_path(cr);
  C.PathBad = false;
  C.CheckHealth();
  return true;
}

}  // namespace

void Context::SetFillColor(const Rgba& C) {
  if (Valid()) FImpl->Fill = SolidSource(C);
}
void Context::SetStrokeColor(const Rgba& C) {
  if (Valid()) FImpl->Stroke = SolidSource(C);
}
void Context::SetFillGradient(const Point& Start, const Point& Stop, const ColorFunction& ColorAt) {
  if (Valid()) FImpl->Fill = GradientSource(FImpl->Cr, FImpl->Usable, Start, Stop, ColorAt);
}
void Context::SetStrokeGradient(const Point& Start, const Point& Stop, const ColorFunction& ColorAt) {
  if (Valid()) FImpl->Stroke = GradientSource(FImpl->Cr, FImpl->Usable, Start, Stop, ColorAt);
}
void Context::SetFillImage(const Surface& Image, ImageFill Mode, const Rect& Area, ImageQuality Quality) {
  if (Valid()) FImpl->Fill = ImageSource(FImpl->Cr, Image, Mode, Area, Quality);
}
void Context::SetStrokeImage(const Surface& Image, ImageFill Mode, const Rect& Area, ImageQuality Quality) {
  if (Valid()) FImpl->Stroke = ImageSource(FImpl->Cr, Image, Mode, Area, Quality);
}
void Context::SetFillNone() {
  if (Valid()) FImpl->Fill = {};
}
void Context::SetStrokeNone() {
  if (Valid()) FImpl->Stroke = {};
}

void Context::SetLineWidth(double Width) {
  if (Valid()) cairo_set_line_width(FImpl->Cr, Finite(Width) && Width > 0 ? Width : 0);
}

void Context::SetLineCap(LineCap Cap) {
  if (Valid()) cairo_set_line_cap(FImpl->Cr, Cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
}

void Context::SetLineJoin(LineJoin Join) {
  if (!Valid()) return;
  cairo_set_line_join(FImpl->Cr, Join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                 : Join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
}

void Context::SetMiterLimit(double Limit) {
  if (Valid()) cairo_set_miter_limit(FImpl->Cr, Finite(Limit) ? std::max(Limit, 1.0) : DefaultMiterLimit);
}

void Context::SetDash(std::span<const double> Dashes, double Offset) {
  if (!Valid()) return;
  const bool usable = std::all_of(Dashes.begin(), Dashes.end(), [](double d) { return Finite(d) && d >= 0; }) &&
                      std::any_of(Dashes.begin(), Dashes.end(), [](double d) { return d > 0; });
  if (usable)
    cairo_set_dash(FImpl->Cr, Dashes.data(), static_cast<int>(Dashes.size()), Finite(Offset) ? Offset : 0);
  else
    cairo_set_dash(FImpl->Cr, nullptr, 0, 0);
}

void Context::Fill() {
  if (Valid() && !FillInBands(*FImpl)) PaintPath(*FImpl, FImpl->Fill, false);
}

void Context::SetBandRunner(BandRunner Runner) {
  if (FImpl) FImpl->Bands = std::move(Runner);
}

void Context::Stroke() {
  if (Valid()) PaintPath(*FImpl, FImpl->Stroke, true);
}

bool Context::PathContains(double X, double Y) {
  if (!Valid() || FImpl->PathBad || !FImpl->Usable || !Finite(X) || !Finite(Y)) return false;
  cairo_t* cr = FImpl->Cr;
  if (cairo_in_fill(cr, X, Y)) return true;
  cairo_save(cr);
  BoundStroke(cr);
  const bool inside = cairo_in_stroke(cr, X, Y);
  cairo_restore(cr);
  return inside;
}

void Context::ClearRect(const Rect& R) {
  if (!Valid()) return;
  cairo_t* cr = FImpl->Cr;
  cairo_new_path(cr);
  FImpl->PathBad = false;
  if (!FImpl->Usable || !Finite(R)) return;
  // Clearing touches only what the rectangle covers, so it may go in bands as drawing over does.
  TBands bands;
  if (FImpl->Bands && PlanBands(cr, R.Left, R.Top, R.Right, R.Bottom, bands, KnownClips(*FImpl))) {
    RunBands(bands, cr, FImpl->Bands, [&](cairo_t* band) {
      cairo_set_operator(band, CAIRO_OPERATOR_CLEAR);
      cairo_rectangle(band, R.Left, R.Top, R.Width(), R.Height());
      cairo_fill(band);
    });
    FImpl->CheckHealth();
    return;
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, R.Left, R.Top, R.Width(), R.Height());
  cairo_fill(cr);
  cairo_restore(cr);
  FImpl->CheckHealth();
}

namespace {

// A large image is drawn in pieces of at most MaxTargetSide a side: cores of TileStep pixels, each read with up to
// TileMargin pixels of its neighbours, so that filtering near a core's edge sees what it would in one piece.
constexpr int TileStep = 16384;
constexpr int TileMargin = (MaxTargetSide - TileStep) / 2;

// An image surface over a rectangle of Image's pixels, sharing its memory.
cairo_surface_t* ImagePiece(const Surface& Image, int X, int Y, int W, int H) {
  uint32_t* first = Image.Pixels() + static_cast<size_t>(Y) * static_cast<size_t>(Image.Width()) + X;
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(first), CAIRO_FORMAT_ARGB32, W, H,
                                             Image.Width() * 4);
}

// Paints Piece, whose top-left is pixel (PX, PY) of the image, as its share of the image part Part stretched
// over D. The caller has clipped to where it belongs. Consumes Piece.
void PaintPiece(cairo_t* Cr, cairo_surface_t* Piece, int PX, int PY, const Rect& Part, const Rect& D, double Opacity,
                ImageQuality Quality) {
  PatternRef pattern(cairo_pattern_create_for_surface(Piece));
  cairo_surface_destroy(Piece);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, Part.Left - PX, Part.Top - PY);
  cairo_matrix_scale(&m, Part.Width() / D.Width(), Part.Height() / D.Height());
  cairo_matrix_translate(&m, -D.Left, -D.Top);
  cairo_pattern_set_matrix(pattern.Get(), &m);
  // Padding plus a clip to the destination keeps the edges crisp where plain sampling would fade them.
  cairo_pattern_set_extend(pattern.Get(), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern.Get(), FilterFor(Cr, m, Quality, int(Part.Width()), int(Part.Height())));
  if (cairo_pattern_status(pattern.Get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_set_source(Cr, pattern.Get());
  cairo_paint_with_alpha(Cr, Unit(Opacity));
}

}  // namespace

void Context::DrawImage(const Surface& Image, const Rect& Src, const Rect& Dst, double Opacity, ImageQuality Quality) {
  if (!Valid()) return;
  cairo_t* cr = FImpl->Cr;
  cairo_new_path(cr);
  FImpl->PathBad = false;
  if (!Image.Valid() || !FImpl->Usable || !Finite(Src) || !Finite(Dst) || !(Opacity > 0)) return;
  cairo_surface_t* native = Access::NativeOf(Image);
  // The part is widened to whole pixels and cut to the image, so edges never sample outside it.
  const Rect s = Normalized(Src);
  const double left = std::max(std::floor(s.Left), 0.0), top = std::max(std::floor(s.Top), 0.0);
  const double right = std::min(std::ceil(s.Right), static_cast<double>(Image.Width()));
  const double bottom = std::min(std::ceil(s.Bottom), static_cast<double>(Image.Height()));
  const Rect d = Normalized(Dst);
  if (left >= right || top >= bottom || d.Width() <= 0 || d.Height() <= 0) return;
  const Rect part{left, top, right, bottom};
  const int x = static_cast<int>(left), y = static_cast<int>(top);
  const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
  cairo_surface_t* target = cairo_get_target(cr);

  const auto apartFromTarget = [&] {
    cairo_surface_t* piece = ImagePiece(Image, x, y, w, h);
    const bool apart = !SharesPixels(piece, target);
    cairo_surface_destroy(piece);
    return apart;
  };
  TBands bands;
  if (FImpl->Bands && w <= MaxTargetSide && h <= MaxTargetSide && Image.Pixels() &&
      PlanBands(cr, d.Left, d.Top, d.Right, d.Bottom, bands, KnownClips(*FImpl)) && apartFromTarget()) {
    // Each band reads the image through a surface of its own: cairo changes what it keeps for a surface.
    RunBands(bands, cr, FImpl->Bands, [&](cairo_t* band) {
      cairo_rectangle(band, d.Left, d.Top, d.Width(), d.Height());
      cairo_clip(band);
      PaintPiece(band, ImagePiece(Image, x, y, w, h), x, y, part, d, Opacity, Quality);
    });
    FImpl->CheckHealth();
    return;
  }
  cairo_save(cr);
  cairo_rectangle(cr, d.Left, d.Top, d.Width(), d.Height());
  cairo_clip(cr);
  if (w <= MaxTargetSide && h <= MaxTargetSide) {
    cairo_surface_t* piece;
    if (native && x == 0 && y == 0 && w == Image.Width() && h == Image.Height())
      piece = cairo_surface_reference(native);
    else if (native)
      piece = cairo_surface_create_for_rectangle(native, x, y, w, h);
    else
      piece = ImagePiece(Image, x, y, w, h);
    if (SharesPixels(piece, target) || (native && SharesPixels(native, target))) {
      cairo_surface_t* copy = CopyOf(piece, 0, 0, w, h);
      cairo_surface_destroy(piece);
      piece = copy;
    }
    PaintPiece(cr, piece, x, y, part, d, Opacity, Quality);
  } else {
    // Neighbouring pieces meet on one line with the edge drawn aliased, so each pixel along it is painted by
    // exactly one of them: no seam shows. The part's outer edges keep the anti-aliased clip above.
    const double sx = d.Width() / w, sy = d.Height() / h;
    for (int coreTop = y; coreTop < y + h; coreTop += TileStep) {
      const int coreBottom = std::min(coreTop + TileStep, y + h);
      const int pieceTop = std::max(coreTop - TileMargin, y), pieceBottom = std::min(coreBottom + TileMargin, y + h);
      const double clipTop = coreTop == y ? d.Top - 1 : d.Top + (coreTop - y) * sy;
      const double clipBottom = coreBottom == y + h ? d.Bottom + 1 : d.Top + (coreBottom - y) * sy;
      for (int coreLeft = x; coreLeft < x + w; coreLeft += TileStep) {
        const int coreRight = std::min(coreLeft + TileStep, x + w);
        const int pieceLeft = std::max(coreLeft - TileMargin, x);
        const int pieceRight = std::min(coreRight + TileMargin, x + w);
        const double clipLeft = coreLeft == x ? d.Left - 1 : d.Left + (coreLeft - x) * sx;
        const double clipRight = coreRight == x + w ? d.Right + 1 : d.Left + (coreRight - x) * sx;
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr, clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop);
        cairo_clip(cr);
        cairo_surface_t* piece = ImagePiece(Image, pieceLeft, pieceTop, pieceRight - pieceLeft, pieceBottom - pieceTop);
        if (SharesPixels(piece, target)) {
          cairo_surface_t* copy = CopyOf(piece, 0, 0, pieceRight - pieceLeft, pieceBottom - pieceTop);
          cairo_surface_destroy(piece);
          piece = copy;
        }
        PaintPiece(cr, piece, pieceLeft, pieceTop, part, d, Opacity, Quality);
        cairo_restore(cr);
      }
    }
  }
  cairo_restore(cr);
  FImpl->CheckHealth();
}

Context ContextOverCairo(cairo_t* Cr) {
  auto impl = std::make_unique<Context::Impl>();
  if (Cr && cairo_status(Cr) == CAIRO_STATUS_SUCCESS) {
    impl->Cr = cairo_reference(Cr);
    cairo_get_matrix(Cr, &impl->Base);
    impl->Begin();
  }
  return Access::Make(std::move(impl));
}

cairo_t* NativeContext(const Context& C) {
  const Context::Impl* impl = Access::ImplOf(C);
  return impl ? impl->Cr : nullptr;
}

cairo_surface_t* NativeSurface(const Surface& S) { return Access::NativeOf(S); }

bool UseFillSource(Context& C) {
  Context::Impl* impl = Access::ImplOf(C);
  if (!C.Valid() || !impl->Usable || !Drawable(impl->Fill)) return false;
  if (impl->Fill.HasArea) {
    const Rect& a = impl->Fill.Area;
    cairo_new_path(impl->Cr);
    cairo_rectangle(impl->Cr, a.Left, a.Top, a.Width(), a.Height());
    cairo_clip(impl->Cr);
  }
  cairo_set_source(impl->Cr, impl->Fill.Pattern.Get());
  return true;
}

}  // namespace plat::draw

/*
 * Shows a bitmap inside a scroll box at a chosen scale, fits it to the room available and pans it
 * while the left button is held. A child visual in the content carries the picture's scaled bounds
 * but paints by calling back into the viewer, which holds the pixels. A change of scale or bitmap
 * leads to Realign, which drops the cached reduced copy and lays the child out again. The next
 * paint at a small scale then builds a new copy by averaging areas of the source, on several
 * threads when the source is large.
 */
#include "controls/ImageViewer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "classlib/Cpus.h"
#include "foundation/Canvas.h"

// The picture inside the viewer's content: the viewer draws it, so the reduced copy stays the viewer's.
class TvxViewerPicture : public TvxVisualObject {
  DECLARE_CLASS(TvxViewerPicture, TvxVisualObject)

 public:
  explicit TvxViewerPicture(TComponent* AOwner) : TvxVisualObject(AOwner) {
    // The mouse passes through to the viewer, which does the panning. The picture is not stored
    // because the viewer's constructor makes it each time.
    SetHitTest(false);
    SetLocked(true);
    SetStored(false);
  }
  void Paint() override {
    if (auto* viewer = dynamic_cast<TvxImageViewer*>(Owner())) viewer->PaintPicture(this);
  }

 protected:
  ~TvxViewerPicture() override = default;
};

const TClassInfo& TvxViewerPicture::StaticClassInfo() { return ClassInfoOf<TvxViewerPicture>("TvxViewerPicture"); }

// Averages areas: each new pixel is the mean of the source rectangle it covers, with edge pixels
// counted by the fraction covered. AWidth and AHeight must be at least 1, as they are divisors
// here; ShownBitmap clamps them so and never asks for more than the source size.
void ReduceBitmap(const TvxBitmap& ASource, int AWidth, int AHeight, TvxBitmap& AInto) {
  const int w = ASource.Width(), h = ASource.Height();
  const double sx = double(w) / AWidth, sy = double(h) / AHeight;
  // Each new column's source columns, first and weights, laid end to end.
  std::vector<int> first(size_t(AWidth), 0), count(size_t(AWidth), 0);
  std::vector<float> weights;
  weights.reserve(size_t(w) + size_t(AWidth) * 2);
  // With w = 5 and AWidth = 2, sx is 2.5: column 0 starts at source 0 with weights 1, 1, 0.5, and
  // column 1 starts at source 2 with weights 0.5, 1, 1. Source column 2 is shared between both.
  for (int i = 0; i < AWidth; ++i) {
    const double x0 = i * sx, x1 = std::min(double(w), (i + 1) * sx);
    first[size_t(i)] = int(x0);
    int n = 0;
    for (int x = int(x0); x < w && x < x1; ++x, ++n)
      weights.push_back(float(std::min(x + 1.0, x1) - std::max(double(x), x0)));
    count[size_t(i)] = n;
  }
  // The weights under one new pixel add up to sx * sy, so this factor turns the weighted sum into
  // a mean.
  const float norm = float(1 / (sx * sy));
  // Read as they are: pixels the picture shares stay shared, whichever threads read them.
  const uint32_t* source = ASource.ConstBits();
  // Without source pixels AInto is left as it was.
  if (!source) return;
  plat::classlib::PixelBuffer pixels(size_t(AWidth) * size_t(AHeight));
  // Rows AFrom .. ATo - 1 of the copy; bands of rows read apart from each other, so they are made side by side.
  const auto band = [&](int AFrom, int ATo, std::vector<float>& acc) {
    // First the source rows under row j are summed into acc, four floats per source column, then
    // acc is reduced across. The vertical weight is thus worked out once per source row.
    for (int j = AFrom; j < ATo; ++j) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      const double y0 = j * sy, y1 = std::min(double(h), (j + 1) * sy);
      for (int y = int(y0); y < h && y < y1; ++y) {
        const float wy = float(std::min(y + 1.0, y1) - std::max(double(y), y0));
        const uint32_t* row = source + size_t(y) * size_t(w);
        float* a = acc.data();
        for (int x = 0; x < w; ++x, a += 4) {
          const uint32_t p = row[x];
          a[0] += wy * float(p & 0xFF);
          a[1] += wy * float((p >> 8) & 0xFF);
          a[2] += wy * float((p >> 16) & 0xFF);
          a[3] += wy * float(p >> 24);
        }
      }
      uint32_t* out = &pixels[size_t(j) * size_t(AWidth)];
      // The weights lie end to end over all columns, so wt runs on from column to column and
      // starts again only with each new row.
      const float* wt = weights.data();
      for (int i = 0; i < AWidth; ++i) {
        float c[4] = {0, 0, 0, 0};
        const float* a = &acc[size_t(first[size_t(i)]) * 4];
        for (int k = 0; k < count[size_t(i)]; ++k, a += 4, ++wt)
          for (int ch = 0; ch < 4; ++ch) c[ch] += *wt * a[ch];
        // Adding 0.5 rounds to nearest, since the cast cuts the fraction off. The channels go back
        // to the byte positions they were read from, so their order does not matter here.
        const auto byte = [&](int ch) { return uint32_t(std::clamp(c[ch] * norm + 0.5f, 0.0f, 255.0f)); };
        out[i] = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
      }
    }
  };
  // Small pictures are not worth a thread.
  const int64_t work = int64_t(w) * h;
  // Fewer than 1048576 source pixels, such as 1000 by 1000, are done in one band on the calling
  // thread.
  const int bands = work < (int64_t(1) << 20) ? 1 : std::clamp(UsableCpuCount(), 1, 8);
  // Rounded up so the bands cover every row: 10 rows in 4 bands give a step of 3, and the last
  // band takes only row 9. The min with AHeight makes a band past the end empty.
  const int step = (AHeight + bands - 1) / bands;
  // One accumulator for each band, because bands running at the same time must not add into the
  // same one.
  std::vector<std::vector<float>> accs(size_t(bands), std::vector<float>(size_t(w) * 4));
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < bands; ++t)
      helpers.emplace_back(band, std::min(AHeight, t * step), std::min(AHeight, (t + 1) * step), std::ref(accs[t]));
  } catch (const std::system_error&) {
    // Threads that could not start leave their bands to this one.
  }
  band(0, std::min(AHeight, step), accs[0]);
  // Bands were started in order, so with 3 helpers running the first band left over is 4.
  for (int t = 1 + int(helpers.size()); t < bands; ++t)
    band(std::min(AHeight, t * step), std::min(AHeight, (t + 1) * step), accs[size_t(t)]);
  // The helpers write into pixels and read locals by reference, so all must have ended before the
  // buffer is moved away.
  for (std::thread& t : helpers) t.join();
  AInto.AdoptPixels(std::move(pixels), AWidth, AHeight);
}

const TClassInfo& TvxImageViewer::StaticClassInfo() { return ClassInfoOf<TvxImageViewer>("TvxImageViewer"); }

void TvxImageViewer::DescribeClass(TClassBuilder<TvxImageViewer>& c) {
  using V = TvxImageViewer;
  c.Property("BackgroundFill", &V::BackgroundFill, &V::SetBackgroundFill);
  c.Property("Bitmap", &V::Bitmap, &V::SetBitmap);
  c.Property("BitmapScale", &V::BitmapScale, &V::SetBitmapScale).Default(1.0f);
}

TvxImageViewer::TvxImageViewer(TComponent* AOwner)
    : TvxScrollBox(AOwner),
      FBitmap(std::make_unique<TvxBitmap>(1, 1)),
      FBackgroundFill(std::make_unique<TvxBrush>(vgBrushNone, 0xFFFFFFFF)) {
  SetAutoCapture(true);
  FBitmap->OnChange.Bind(this, &TvxImageViewer::BitmapChanged);
  FBackgroundFill->OnChanged.Bind(this, &TvxImageViewer::BackgroundChanged);
  auto* picture = new TvxViewerPicture(this);
  picture->SetParent(this);  // into the content
  FPicture.Reset(picture);
}

TvxImageViewer::~TvxImageViewer() = default;

void TvxImageViewer::DropReduced() { FReduced.reset(); }

void TvxImageViewer::BitmapChanged(TPersistent*) {
  DropReduced();
  Realign();
  if (TvxViewerPicture* p = FPicture.Get()) p->Repaint();
}

void TvxImageViewer::BackgroundChanged(TPersistent*) {
  if (TvxViewerPicture* p = FPicture.Get()) p->Repaint();
}

void TvxImageViewer::SetBitmapScale(float Value) {
  if (std::isnan(Value) || !(Value > 0)) return;
  // Clamped before the comparison, so asking again for a scale beyond the limit changes nothing.
  Value = std::clamp(Value, MinBitmapScale, MaxBitmapScale);
  if (Value == FBitmapScale) return;
  // The picture point at the viewport's centre, to show there again.
  const TvxRect vp = ViewportRect();
  const TvxPoint at = ViewportPosition();
  const TvxRect before = PictureRect();
  // In unscaled picture units. Going from scale 1 to 2 with a viewport 200 wide at position 100
  // and the picture at 0, cx is 200 and the new position is 400 - 100 = 300.
  const float cx = (at.X + RectWidth(vp) / 2 - before.Left) / FBitmapScale;
  const float cy = (at.Y + RectHeight(vp) / 2 - before.Top) / FBitmapScale;
  FBitmapScale = Value;
  const TWeak<TvxImageViewer> self(this);
  // This also drops the reduced copy made for the old scale. The viewer may be gone afterwards,
  // hence the check before its members are used.
  Realign();
  if (!self) return;
  const TvxRect after = PictureRect();
  const TvxRect now = ViewportRect();
  ScrollTo(after.Left + cx * Value - RectWidth(now) / 2, after.Top + cy * Value - RectHeight(now) / 2);
  if (TvxViewerPicture* p = FPicture.Get()) p->Repaint();
}

void TvxImageViewer::BestFit() {
  const float bw = float(FBitmap->Width()), bh = float(FBitmap->Height());
  if (!(bw > 0 && bh > 0)) return;
  const TvxPoint room = Room();
  const float aw = room.X, ah = room.Y;
  if (!(aw > 0 && ah > 0)) return;
  // Never enlarges: a 2000 by 1000 picture in a room of 500 by 400 gets 0.25, a smaller one than
  // the room stays at 1.
  float s = std::min({1.0f, aw / bw, ah / bh});
  // Rounding must not leave the picture a hair larger than the room, which would bring the bars back.
  while (s > MinBitmapScale && (bw * s > aw || bh * s > ah)) s = std::nextafter(s, 0.0f);
  SetBitmapScale(s);
}

// The viewport with the strips of the scroll bars added back, as a picture that fits needs no
// bars.
TvxPoint TvxImageViewer::Room() {
  const TvxRect vp = ViewportRect();
  float aw = RectWidth(vp), ah = RectHeight(vp);
  if (TvxScrollBar* v = VScrollBar()) aw += v->Width();
  if (TvxScrollBar* h = HScrollBar()) ah += h->Height();
  return {aw, ah};
}

TvxRect TvxImageViewer::PictureRect() const {
  TvxViewerPicture* p = FPicture.Get();
  if (!p) return {0, 0, 0, 0};
  const float x = p->Position().X(), y = p->Position().Y();
  return {x, y, x + p->Width(), y + p->Height()};
}

// Every new layout discards the reduced copy, so the next paint below ReducedBelow pays for making
// it again.
void TvxImageViewer::Realign() {
  DropReduced();
  inherited::Realign();
}

void TvxImageViewer::ArrangeContent(const TvxPoint& ASize) {
  if (TvxViewerPicture* p = FPicture.Get()) {
    const float w = float(FBitmap->Width()) * FBitmapScale, h = float(FBitmap->Height()) * FBitmapScale;
    // Smaller than the viewport, the picture sits in its middle.
    p->SetBounds(std::max(0.0f, (ASize.X - w) / 2), std::max(0.0f, (ASize.Y - h) / 2), w, h);
  }
  inherited::ArrangeContent(ASize);
}

// The result stays owned by the viewer, and a reduced copy lasts only until the next DropReduced,
// so callers must not keep it.
TvxBitmap* TvxImageViewer::ShownBitmap() {
  if (FBitmapScale >= ReducedBelow || !FBitmap->Bits()) return FBitmap.get();
  const auto side = [&](int32_t ASide) {
    // A thin side never vanishes: 3 pixels at scale 0.1 round to 0 and become 1.
    return std::clamp(int(std::lround(double(ASide) * FBitmapScale)), 1, int(ASide));
  };
  const int w = side(FBitmap->Width()), h = side(FBitmap->Height());
  if (!FReduced || FReduced->Width() != w || FReduced->Height() != h) {
    auto reduced = std::make_unique<TvxBitmap>(1, 1);
    ReduceBitmap(*FBitmap, w, h, *reduced);
    FReduced = std::move(reduced);
  }
  return FReduced.get();
}

void TvxImageViewer::PaintPicture(TvxViewerPicture* APicture) {
  TvxCanvas* canvas = APicture->GetCanvas();
  if (!canvas || !FBitmap->Bits()) return;
  const TvxRect local = APicture->GetLocalRect();
  const float opacity = APicture->GetAbsoluteOpacity();
  // Filled over the picture's own rectangle and before the bitmap, so it shows through where the
  // picture is transparent.
  if (FBackgroundFill->Style() != vgBrushNone) {
    canvas->Fill().Assign(FBackgroundFill.get());
    canvas->FillRect(local, 0, 0, AllCorners, opacity, vgCornerRound);
  }
  TvxBitmap* shown = ShownBitmap();
  const TvxRect whole = MakeRect(0, 0, float(shown->Width()), float(shown->Height()));
  // At whole size each pixel lands on one: no smoothing to pay for.
  canvas->DrawBitmap(shown, whole, local, opacity, FBitmapScale == 1);
}

void TvxImageViewer::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxImageViewer> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  FPanning = true;
  FPanFrom = {X, Y};
  FPanStart = ViewportPosition();
}

void TvxImageViewer::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxImageViewer> self(this);
  // Measured from the press and not from the last move, so errors do not add up: pressed at 100
  // with the view at 50, a move to 130 scrolls to 20.
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  // The picture follows the pointer: dragging it right shows what lies to its left.
  if (self && FPanning) ScrollTo(FPanStart.X - (X - FPanFrom.X), FPanStart.Y - (Y - FPanFrom.Y));
}

void TvxImageViewer::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Cleared before the inherited call, so no member is touched after it.
  if (Button == mbLeft) FPanning = false;
  inherited::MouseUp(Button, Shift, X, Y);
}

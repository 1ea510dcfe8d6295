#include "controls/ImageViewer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Canvas.h"
#include "model/Registry.h"

// The picture inside the viewer's content: the viewer draws it, so the reduced copy stays the viewer's.
class TvxViewerPicture : public TvxVisualObject {
  DECLARE_CLASS(TvxViewerPicture, TvxVisualObject)

 public:
  explicit TvxViewerPicture(TComponent* AOwner) : TvxVisualObject(AOwner) {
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

namespace {

// The picture averaged over AFactor x AFactor blocks (edge blocks over the pixels they have); premultiplied
// channels average exactly.
void Reduce(const TvxBitmap& ASource, int AFactor, TvxBitmap& AInto) {
  const int w = ASource.Width(), h = ASource.Height();
  const int rw = (w + AFactor - 1) / AFactor, rh = (h + AFactor - 1) / AFactor;
  std::vector<uint32_t> pixels(size_t(rw) * size_t(rh));
  std::vector<uint64_t> sums(size_t(rw) * 4);
  int shift = 0;
  while ((1 << shift) < AFactor) ++shift;
  for (int ry = 0; ry < rh; ++ry) {
    std::fill(sums.begin(), sums.end(), 0);
    const int y0 = ry * AFactor, y1 = std::min(h, y0 + AFactor);
    for (int y = y0; y < y1; ++y) {
      const uint32_t* row = ASource.GetScanline(y);
      for (int x = 0; x < w; ++x) {
        const uint32_t p = row[x];
        uint64_t* s = &sums[size_t(x >> shift) * 4];
        s[0] += p & 0xFF;
        s[1] += (p >> 8) & 0xFF;
        s[2] += (p >> 16) & 0xFF;
        s[3] += p >> 24;
      }
    }
    uint32_t* out = &pixels[size_t(ry) * size_t(rw)];
    for (int rx = 0; rx < rw; ++rx) {
      const uint64_t count = uint64_t(y1 - y0) * uint64_t(std::min(w, (rx + 1) * AFactor) - rx * AFactor);
      const uint64_t* s = &sums[size_t(rx) * 4];
      const auto avg = [&](int c) { return uint32_t((s[c] + count / 2) / count); };
      out[rx] = avg(0) | avg(1) << 8 | avg(2) << 16 | avg(3) << 24;
    }
  }
  AInto.AdoptPixels(std::move(pixels), rw, rh);
}

}  // namespace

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

void TvxImageViewer::DropReduced() {
  FReduced.reset();
  FReducedFactor = 1;
}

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
  Value = std::clamp(Value, MinBitmapScale, MaxBitmapScale);
  if (Value == FBitmapScale) return;
  // The picture point at the viewport's centre, to show there again.
  const TvxRect vp = ViewportRect();
  const TvxPoint at = ViewportPosition();
  const TvxRect before = PictureRect();
  const float cx = (at.X + RectWidth(vp) / 2 - before.Left) / FBitmapScale;
  const float cy = (at.Y + RectHeight(vp) / 2 - before.Top) / FBitmapScale;
  FBitmapScale = Value;
  const TWeak<TvxImageViewer> self(this);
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
  // The room the viewport has once the bars are gone.
  const TvxRect vp = ViewportRect();
  float aw = RectWidth(vp), ah = RectHeight(vp);
  if (TvxScrollBar* v = VScrollBar()) aw += v->Width();
  if (TvxScrollBar* h = HScrollBar()) ah += h->Height();
  if (!(aw > 0 && ah > 0)) return;
  float s = std::min({1.0f, aw / bw, ah / bh});
  // Rounding must not leave the picture a hair larger than the room, which would bring the bars back.
  while (s > MinBitmapScale && (bw * s > aw || bh * s > ah)) s = std::nextafter(s, 0.0f);
  SetBitmapScale(s);
}

TvxRect TvxImageViewer::PictureRect() const {
  TvxViewerPicture* p = FPicture.Get();
  if (!p) return {0, 0, 0, 0};
  const float x = p->Position().X(), y = p->Position().Y();
  return {x, y, x + p->Width(), y + p->Height()};
}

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

TvxBitmap* TvxImageViewer::ShownBitmap(int& AFactor) {
  AFactor = 1;
  const int side = std::max(FBitmap->Width(), FBitmap->Height());
  // The largest power of two the scale shrinks by, short of making the copy smaller than one pixel.
  int factor = 1;
  while (factor * 2 <= side && float(factor * 2) * FBitmapScale <= 1.0f) factor *= 2;
  if (factor == 1 || !FBitmap->Bits()) return FBitmap.get();
  if (!FReduced || FReducedFactor != factor) {
    auto reduced = std::make_unique<TvxBitmap>(1, 1);
    Reduce(*FBitmap, factor, *reduced);
    FReduced = std::move(reduced);
    FReducedFactor = factor;
  }
  AFactor = factor;
  return FReduced.get();
}

void TvxImageViewer::PaintPicture(TvxViewerPicture* APicture) {
  TvxCanvas* canvas = APicture->GetCanvas();
  if (!canvas || !FBitmap->Bits()) return;
  const TvxRect local = APicture->GetLocalRect();
  const float opacity = APicture->GetAbsoluteOpacity();
  if (FBackgroundFill->Style() != vgBrushNone) {
    canvas->Fill().Assign(FBackgroundFill.get());
    canvas->FillRect(local, 0, 0, AllCorners, opacity, vgCornerRound);
  }
  int factor = 1;
  TvxBitmap* shown = ShownBitmap(factor);
  const TvxRect whole = MakeRect(0, 0, float(shown->Width()), float(shown->Height()));
  if (factor == 1) {
    // At whole size each pixel lands on one: no smoothing to pay for.
    canvas->DrawBitmap(shown, whole, local, opacity, FBitmapScale == 1);
    return;
  }
  // The copy's last row and column may stand for fewer pixels: it covers the picture up to less than a pixel
  // more, which the clip takes off.
  const float step = float(factor) * FBitmapScale;
  const int32_t state = canvas->SaveState();
  canvas->IntersectClipRect(local);
  canvas->DrawBitmap(shown, whole, MakeRect(0, 0, whole.Right * step, whole.Bottom * step), opacity, false);
  canvas->RestoreState(state);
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
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  // The picture follows the pointer: dragging it right shows what lies to its left.
  if (self && FPanning) ScrollTo(FPanStart.X - (X - FPanFrom.X), FPanStart.Y - (Y - FPanFrom.Y));
}

void TvxImageViewer::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) FPanning = false;
  inherited::MouseUp(Button, Shift, X, Y);
}

void RegisterImageViewerClasses() { RegisterObjectClasses("Ext. Controls", {&TvxImageViewer::StaticClassInfo()}); }

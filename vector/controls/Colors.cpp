/*
 * Shows, picks and edits colours with a plain colour box, a saturation and lightness field, a hue
 * strip and a gradient editor, linked by weak references. Picking a stop in the gradient edit
 * sends its colour to the picker, which passes it on to its quad; a change made in either comes
 * back through TellEdits and PickerChanged into the picked stop. Setters store the value first,
 * then tell linked controls, OnChange and bound controls. They return early on an equal value,
 * which ends the round trip between linked controls. Since a handler may free the sender, a weak
 * reference to it is tested before its members are used again.
 */
#include "controls/Colors.h"

#include <algorithm>
#include <cmath>

#include "foundation/Canvas.h"
#include "foundation/NumberText.h"
#include "ui/Keys.h"

namespace {

namespace keys = plat::ui::keys;

// A key moves a picked value this much of its range.
constexpr float KeyStep = 0.01f;
// The pictures are made at most this many pixels along a side and stretched beyond: a huge control must not make
// a huge picture.
constexpr int32_t MaxPicturePixels = 512;
constexpr float CheckerSize = 4;
constexpr TvxColor FrameColor = 0xFF222222, MarkerColor = 0xFFFFFFFF, PickedColor = 0xFFF69E2D;
// The gradient edit's markers, under its bar.
constexpr float MarkerHeight = 9, MarkerHalfWidth = 4;
// A stop dragged this far above or below the gradient edit goes when it is let go there.
constexpr float DragOffDistance = 20;
// Fewer stops make no gradient.
constexpr int MinStops = 2;

// Clamping cannot bring a NaN into range, so Change and SetHue refuse values that are not finite
// before they call this.
float Clamped01(float Value) { return std::clamp(Value, 0.0f, 1.0f); }

// At least one pixel, so a control 0.3 wide still gets a picture; one 2000 wide gets 512 pixels,
// stretched when drawn.
int32_t PicturePixels(float ALength) { return std::clamp(SaturatingRound<int32_t>(ALength), 1, MaxPicturePixels); }

// Sets the style as well as the colour, because the canvas keeps its brush between calls and the
// gradient edit's Paint leaves a gradient in it.
void SetSolid(TvxBrush& ABrush, TvxColor AColor) {
  ABrush.SetStyle(vgBrushSolid);
  ABrush.SetColorValue(AColor);
}

// Light and dark squares, so a colour with transparency shows it.
void FillChecker(TvxCanvas& ACanvas, const TvxRect& R, float Opacity) {
  // The whole area is painted light first, so the loops below need to draw only the dark squares.
  SetSolid(ACanvas.Fill(), 0xFFFFFFFF);
  ACanvas.FillRect(R, 0, 0, AllCorners, Opacity);
  SetSolid(ACanvas.Fill(), 0xFFC8C8C8);
  int row = 0;
  // Odd rows start one square further in and each step skips a light square: dark squares begin at
  // 0, 8, 16 in row 0 and at 4, 12, 20 in row 1. The min calls cut the last squares at the edge of
  // R.
  for (float y = R.Top; y < R.Bottom; y += CheckerSize, ++row)
    for (float x = R.Left + (row % 2) * CheckerSize; x < R.Right; x += 2 * CheckerSize)
      ACanvas.FillRect({x, y, std::min(x + CheckerSize, R.Right), std::min(y + CheckerSize, R.Bottom)}, 0, 0,
                       AllCorners, Opacity);
}

void DrawFrame(TvxCanvas& ACanvas, const TvxRect& R, TvxColor AColor, float Opacity) {
  SetSolid(ACanvas.Stroke(), AColor);
  ACanvas.StrokeThickness = 1;
  ACanvas.SetStrokeDash(vgDashSolid);
  TvxRect r = R;
  // A line one pixel wide lies half on each side of its path. Moved in by half a pixel, the frame
  // of a 40 wide box runs from 0.5 to 39.5 and stays inside it.
  InflateRect(r, -0.5f, -0.5f);
  ACanvas.DrawRect(r, 0, 0, AllCorners, Opacity);
}

// A white ring with a dark edge, visible on any colour.
void DrawRing(TvxCanvas& ACanvas, const TvxPoint& P, float Opacity) {
  ACanvas.StrokeThickness = 1;
  ACanvas.SetStrokeDash(vgDashSolid);
  // Strokes one pixel wide at radii 5 and 4 meet at 4.5, so no gap shows between the dark edge and
  // the white ring.
  for (const auto& [radius, color] : {std::pair{5.0f, FrameColor}, std::pair{4.0f, MarkerColor}}) {
    SetSolid(ACanvas.Stroke(), color);
    ACanvas.DrawEllipse({P.X - radius, P.Y - radius, P.X + radius, P.Y + radius}, Opacity);
  }
}

// Hue, saturation and lightness with the alpha of A (0 .. 1).
TvxColor HslaColor(float H, float S, float L, float A) {
  // The alpha byte from HSLToRGB is dropped and A put in its place: 0.2 gives 51, or 0x33. A must
  // already lie in 0 .. 1, as a larger value would spill out of its byte. The cast comes before
  // the shift because 255 << 24 does not fit a signed 32-bit integer.
  return (HSLToRGB(H, S, L) & 0x00FFFFFF) | (uint32_t(SaturatingRound<int32_t>(A * 255)) << 24);
}

// Keeps in AList the live entries that still name AOwner (through ALink), and AItem once.
template <class T, class O, class L>
void KeepLinked(std::vector<TWeak<T>>& AList, T* AItem, const O* AOwner, L ALink) {
  // AItem is taken out before it is added again, so linking twice leaves one entry. An entry whose
  // link has moved elsewhere stays until the next call here, so code that walks such a list has to
  // test the link again.
  std::erase_if(AList, [&](const TWeak<T>& w) { return !w || (w.Get()->*ALink)() != AOwner || w.Get() == AItem; });
  AList.emplace_back(AItem);
}

}  // namespace

// Colour box

const TClassInfo& TvxColorBox::StaticClassInfo() { return ClassInfoOf<TvxColorBox>("TvxColorBox"); }

void TvxColorBox::DescribeClass(TClassBuilder<TvxColorBox>& c) {
  PublishBindingSource(c);
  c.Property("Color", &TvxColorBox::Color, &TvxColorBox::SetColor).NoDefault();
  c.Event("OnChange", &TvxColorBox::OnChange);
}

TvxColorBox::TvxColorBox(TComponent* AOwner) : TvxControl(AOwner) { SetBounds(0, 0, 40, 22); }

void TvxColorBox::SetColorValue(TvxColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Repaint();
  // Taken before OnChange, whose handler may free the box; the bound controls are then left alone.
  const TWeak<TvxColorBox> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxColorBox::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  const TvxRect r{0, 0, Width(), Height()};
  // The squares show through a colour such as 0x80FF0000, while an alpha of 0xFF covers them.
  FillChecker(*canvas, r, opacity);
  SetSolid(canvas->Fill(), FColor);
  canvas->FillRect(r, 0, 0, AllCorners, opacity);
  DrawFrame(*canvas, r, FrameColor, opacity);
}

// Colour quad

const TClassInfo& TvxColorQuad::StaticClassInfo() { return ClassInfoOf<TvxColorQuad>("TvxColorQuad"); }

void TvxColorQuad::DescribeClass(TClassBuilder<TvxColorQuad>& c) {
  using T = TvxColorQuad;
  PublishFocusProperties(c);
  c.Property("Hue", &T::Hue, &T::SetHue).Default(0.0f);
  c.Property("Sat", &T::Sat, &T::SetSat).Default(1.0f);
  c.Property("Lum", &T::Lum, &T::SetLum).Default(0.5f);
  c.Property("Alpha", &T::Alpha, &T::SetAlpha).Default(1.0f);
  c.Property("ColorBox", &T::ColorBox, &T::SetColorBox);
  c.Event("OnChange", &T::OnChange);
}

TvxColorQuad::TvxColorQuad(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
  SetBounds(0, 0, 100, 100);
}

TvxColorQuad::~TvxColorQuad() = default;

void TvxColorQuad::SetHue(float Value) { Change(Value, FSat, FLum, FAlpha); }
void TvxColorQuad::SetSat(float Value) { Change(FHue, Value, FLum, FAlpha); }
void TvxColorQuad::SetLum(float Value) { Change(FHue, FSat, Value, FAlpha); }
void TvxColorQuad::SetAlpha(float Value) { Change(FHue, FSat, FLum, Value); }

// The one place where the four values are written, so a colour that alters several of them is told
// once. One value that is not finite rejects the whole call; the others are not taken either.
void TvxColorQuad::Change(float H, float S, float L, float A) {
  if (!std::isfinite(H) || !std::isfinite(S) || !std::isfinite(L) || !std::isfinite(A)) return;
  H = Clamped01(H);
  S = Clamped01(S);
  L = Clamped01(L);
  A = Clamped01(A);
  // Compared after clamping, so a drag that goes on past the right edge, with saturation already
  // 1, tells nothing more. This test also stops the quad and its picker from calling each other
  // without end.
  if (H == FHue && S == FSat && L == FLum && A == FAlpha) return;
  FHue = H;
  FSat = S;
  FLum = L;
  FAlpha = A;
  // While a stream is read the box may not be known yet, and nothing listens.
  if (IsLoading()) return;
  Repaint();
  const TWeak<TvxColorQuad> self(this);
  if (TvxColorBox* box = FColorBox.Get()) box->SetColorValue(ColorValue());
  // Copied: a picker told may link another quad, or free this one.
  const std::vector<TWeak<TvxColorPicker>> pickers = FPickers;
  // The link is tested again for each entry, as a picker moved to another quad may still be in the
  // list and an earlier one told may have changed the links.
  for (const TWeak<TvxColorPicker>& p : pickers)
    if (self && p && p->ColorQuad() == this) p->TellEdits();
  if (!self) return;
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxColorQuad::AddPicker(TvxColorPicker* APicker) {
  KeepLinked(FPickers, APicker, this, &TvxColorPicker::ColorQuad);
}

// The box takes the quad's colour, not the other way round. Null only unlinks, and the former box
// keeps the colour it had.
void TvxColorQuad::SetColorBox(TvxColorBox* Value) {
  FColorBox.Reset(Value);
  if (Value && !IsLoading()) Value->SetColorValue(ColorValue());
}

// Gives the box the colour that Change and SetColorBox held back during loading.
void TvxColorQuad::Loaded() {
  inherited::Loaded();
  if (TvxColorBox* box = FColorBox.Get()) box->SetColorValue(ColorValue());
}

TvxColor TvxColorQuad::ColorValue() const { return HslaColor(FHue, FSat, FLum, FAlpha); }

// All parts go through one Change. 0x80FF0000 becomes hue 0, saturation 1, lightness 0.5 and alpha
// 128/255, which HslaColor rounds back to 0x80. For 0xFF808080 the saturation is 0 and the present
// hue stays, so the field does not jump to red.
void TvxColorQuad::SetColorValue(TvxColor Value) {
  float h = 0, s = 0, l = 0;
  RGBToHSL(Value, h, s, l);
  // A grey, white or black has no hue of its own.
  if (s == 0 || l == 0 || l == 1) h = FHue;
  Change(h, s, l, float(Value >> 24) / 255);
}

// Saturation grows to the right and lightness upward: in a 100 by 100 quad the point (25, 25)
// gives saturation 0.25 and lightness 0.75. Points outside, as in a drag past the edge, are
// clamped by Change. An empty quad returns before the division.
void TvxColorQuad::PickAt(float X, float Y) {
  if (!(Width() > 0 && Height() > 0)) return;
  Change(FHue, X / Width(), 1 - Y / Height(), FAlpha);
}

// The inverse of PickAt: saturation 1 and lightness 0.5 put the ring at (100, 50) in a 100 by 100
// quad.
TvxPoint TvxColorQuad::MarkerPoint() const { return {FSat * Width(), (1 - FLum) * Height()}; }

void TvxColorQuad::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas || !(Width() > 0 && Height() > 0)) return;
  const int32_t w = PicturePixels(Width()), h = PicturePixels(Height());
  // The picture depends on its pixel size and the hue alone. Picking saturation or lightness
  // therefore moves only the ring and reuses the bitmap, as does a resize from 600 to 700, where
  // both give 512 pixels.
  if (!FField || FField->Width() != w || FField->Height() != h || FFieldHue != FHue) {
    if (!FField) FField = std::make_unique<TvxBitmap>();
    FField->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = FField->GetScanline(y);
      // Dividing by h - 1 makes the first row exactly 1 and the last exactly 0; five rows give 1,
      // 0.75, 0.5, 0.25 and 0. A single row would divide by zero, so it takes the middle
      // lightness.
      const float l = h > 1 ? 1 - float(y) / float(h - 1) : 0.5f;
      for (int32_t x = 0; x < w; ++x)
        row[x] = ColorToPixelOrder(HSLToRGB(FHue, w > 1 ? float(x) / float(w - 1) : 1, l) | 0xFF000000);
    }
    FFieldHue = FHue;
  }
  const float opacity = GetAbsoluteOpacity();
  const TvxRect r{0, 0, Width(), Height()};
  canvas->DrawBitmap(FField.get(), {0, 0, float(w), float(h)}, r, opacity);
  DrawFrame(*canvas, r, FrameColor, opacity);
  DrawRing(*canvas, MarkerPoint(), opacity);
}

void TvxColorQuad::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxColorQuad> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  // The inherited call may end with the quad freed, so self is tested before FPicking is touched.
  // From here MouseMove keeps picking until the left button is released.
  if (!self || Button != mbLeft) return;
  FPicking = true;
  PickAt(X, Y);
}

void TvxColorQuad::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxColorQuad> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self && FPicking) PickAt(X, Y);
}

void TvxColorQuad::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Cleared before the inherited call, after which no member is touched, so no weak reference is
  // needed here.
  if (Button == mbLeft) FPicking = false;
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxColorQuad::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  float s = FSat, l = FLum;
  switch (Key) {
    case keys::Left: s -= KeyStep; break;
    case keys::Right: s += KeyStep; break;
    case keys::Up: l += KeyStep; break;
    case keys::Down: l -= KeyStep; break;
    default: inherited::KeyDown(Key, KeyChar, Shift); return;
  }
  // Cleared only for a key used here; other keys reach the inherited method unchanged. At the end
  // of the range Change finds nothing new, but the key still counts as used.
  Key = 0;
  Change(FHue, s, l, FAlpha);
}

// Colour picker

const TClassInfo& TvxColorPicker::StaticClassInfo() { return ClassInfoOf<TvxColorPicker>("TvxColorPicker"); }

void TvxColorPicker::DescribeClass(TClassBuilder<TvxColorPicker>& c) {
  using T = TvxColorPicker;
  PublishFocusProperties(c);
  c.Property("Hue", &T::Hue, &T::SetHue).Default(0.0f);
  c.Property("ColorQuad", &T::ColorQuad, &T::SetColorQuad);
  c.Event("OnChange", &T::OnChange);
}

TvxColorPicker::TvxColorPicker(TComponent* AOwner) : TvxControl(AOwner) {
  SetCanFocused(true);
  SetAutoCapture(true);
  SetBounds(0, 0, 20, 100);
}

TvxColorPicker::~TvxColorPicker() = default;

// The hue is clamped, not wrapped: 1.01 becomes 1, not 0.01. With a quad linked the edits must
// hear of it through the quad, since PickerChanged reads the quad's colour and would otherwise
// find the old hue there.
void TvxColorPicker::SetHue(float Value) {
  if (!std::isfinite(Value)) return;
  Value = Clamped01(Value);
  if (Value == FHue) return;
  FHue = Value;
  if (IsLoading()) return;
  Repaint();
  const TWeak<TvxColorPicker> self(this);
  // A quad tells the edits itself, once it has the hue.
  if (TvxColorQuad* quad = FColorQuad.Get())
    quad->SetHue(FHue);
  else
    TellEdits();
  if (self) OnChange(this);
  if (self) UpdateBoundControls();
}

// The link is set before AddPicker, because the quad's list is kept by that link. The quad then
// takes the strip's hue; during loading this waits for Loaded.
void TvxColorPicker::SetColorQuad(TvxColorQuad* Value) {
  FColorQuad.Reset(Value);
  if (!Value) return;
  Value->AddPicker(this);
  if (!IsLoading()) Value->SetHue(FHue);
}

void TvxColorPicker::AddEdit(TvxGradientEdit* AEdit) { KeepLinked(FEdits, AEdit, this, &TvxGradientEdit::ColorPicker); }

void TvxColorPicker::TellEdits() {
  const TWeak<TvxColorPicker> self(this);
  // Copied because an edit's handlers may link further edits to this picker, which would change
  // FEdits during the walk.
  const std::vector<TWeak<TvxGradientEdit>> edits = FEdits;
  for (const TWeak<TvxGradientEdit>& e : edits)
    if (self && e && e->ColorPicker() == this) e->PickerChanged();
}

void TvxColorPicker::Loaded() {
  inherited::Loaded();
  if (TvxColorQuad* quad = FColorQuad.Get()) quad->SetHue(FHue);
}

// The pure hue, at full saturation and half lightness: 0 gives red, 0xFFFF0000, and one third
// gives green.
TvxColor TvxColorPicker::ColorValue() const { return HSLToRGB(FHue, 1, 0.5f) | 0xFF000000; }

void TvxColorPicker::SetColorValue(TvxColor Value) {
  const TWeak<TvxColorPicker> self(this);
  if (TvxColorQuad* quad = FColorQuad.Get()) {
    // The quad keeps its hue for a grey; the strip follows it.
    quad->SetColorValue(Value);
    // Links are tested again, as the quad's handlers may have freed the picker or unlinked the
    // quad. The quad already has this hue, so the SetHue it gets back from the strip ends in
    // Change without a second notice.
    if (self && FColorQuad) SetHue(FColorQuad->Hue());
    return;
  }
  float h = 0, s = 0, l = 0;
  RGBToHSL(Value, h, s, l);
  // A grey, white or black leaves the strip where it is; its computed hue would say nothing about
  // the colour.
  if (s > 0 && l > 0 && l < 1) SetHue(h);
}

void TvxColorPicker::SetData(const TVariant& Value) {
  if (double v = 0; DataToNumber(Value, v)) SetHue(float(v));
}

// On a vertical strip 100 high, Y = 25 gives 0.25 and Y = -5 gives 0. A strip without length keeps
// its present hue.
float TvxColorPicker::HueAt(float X, float Y) const {
  const float length = Vertical() ? Height() : Width();
  if (!(length > 0)) return FHue;
  return Clamped01((Vertical() ? Y : X) / length);
}

void TvxColorPicker::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas || !(Width() > 0 && Height() > 0)) return;
  const bool vertical = Vertical();
  const int32_t n = PicturePixels(vertical ? Height() : Width());
  // The colours do not depend on the picked hue, so only a new direction or length needs a new
  // picture. It is one pixel thick and stretched across the strip.
  if (!FStrip || FStripVertical != vertical || (vertical ? FStrip->Height() : FStrip->Width()) != n) {
    if (!FStrip) FStrip = std::make_unique<TvxBitmap>();
    FStrip->SetSize(vertical ? 1 : n, vertical ? n : 1);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t pixel = ColorToPixelOrder(HSLToRGB(n > 1 ? float(i) / float(n - 1) : 0, 1, 0.5f) | 0xFF000000);
      if (vertical)
        FStrip->GetScanline(i)[0] = pixel;
      else
        FStrip->GetScanline(0)[i] = pixel;
    }
    FStripVertical = vertical;
  }
  const float opacity = GetAbsoluteOpacity();
  const TvxRect r{0, 0, Width(), Height()};
  canvas->DrawBitmap(FStrip.get(), {0, 0, float(FStrip->Width()), float(FStrip->Height())}, r, opacity);
  DrawFrame(*canvas, r, FrameColor, opacity);
  // A bar across the strip at the hue: white inside a dark edge.
  const float at = FHue * (vertical ? Height() : Width());
  // At hue 0.5 on a strip 100 long the dark frame spans 48 to 52 and the white one 49 to 51, whose
  // two lines fill the middle.
  const TvxRect bar = vertical ? TvxRect{0, at - 2, Width(), at + 2} : TvxRect{at - 2, 0, at + 2, Height()};
  DrawFrame(*canvas, bar, FrameColor, opacity);
  TvxRect inner = bar;
  InflateRect(inner, -1, -1);
  DrawFrame(*canvas, inner, MarkerColor, opacity);
}

void TvxColorPicker::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxColorPicker> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  FPicking = true;
  SetHue(HueAt(X, Y));
}

void TvxColorPicker::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxColorPicker> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (self && FPicking) SetHue(HueAt(X, Y));
}

void TvxColorPicker::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) FPicking = false;
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxColorPicker::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Toward hue 0 is up on a vertical strip and left on a horizontal one.
  switch (Key) {
    case keys::Left:
    case keys::Up: Key = 0; SetHue(FHue - KeyStep); return;
    case keys::Right:
    case keys::Down: Key = 0; SetHue(FHue + KeyStep); return;
    default: inherited::KeyDown(Key, KeyChar, Shift);
  }
}

// Gradient edit

const TClassInfo& TvxGradientEdit::StaticClassInfo() { return ClassInfoOf<TvxGradientEdit>("TvxGradientEdit"); }

void TvxGradientEdit::DescribeClass(TClassBuilder<TvxGradientEdit>& c) {
  using T = TvxGradientEdit;
  PublishFocusProperties(c);
  c.Property("Gradient", &T::Gradient, &T::SetGradient);
  c.Property("ColorPicker", &T::ColorPicker, &T::SetColorPicker);
  c.Event("OnChange", &T::OnChange);
  c.Event("OnSelectPoint", &T::OnSelectPoint);
}

TvxGradientEdit::TvxGradientEdit(TComponent* AOwner)
    : TvxControl(AOwner), FGradient(std::make_unique<TvxGradient>()) {
  SetCanFocused(true);
  SetAutoCapture(true);
  SetBounds(0, 0, 200, 30);
  // Changes told by the gradient arrive in GradientChanged, which repaints and runs OnChange. The
  // editing methods therefore end with FGradient->Change() and do neither themselves.
  FGradient->OnChanged.Bind(this, &TvxGradientEdit::GradientChanged);
}

TvxGradientEdit::~TvxGradientEdit() = default;

void TvxGradientEdit::GradientChanged(TPersistent*) {
  // Keeps the index at -1 or on an existing stop: with stop 2 picked, a new gradient of two stops
  // leaves none picked. This comes before the loading test, so it holds during loading too.
  if (FCurrentPoint >= FGradient->Points().Count()) FCurrentPoint = -1;
  if (IsLoading()) return;
  Repaint();
  OnChange(this);
}

void TvxGradientEdit::SetCurrentPoint(int Value) {
  if (Value < -1 || Value >= FGradient->Points().Count()) Value = -1;
  if (Value == FCurrentPoint) return;
  FCurrentPoint = Value;
  Repaint();
  const TWeak<TvxGradientEdit> self(this);
  if (TvxColorPicker* picker = FColorPicker.Get(); picker && Value >= 0) {
    // The picker answers a new colour by calling PickerChanged. Without this flag the stop would
    // be written back from the value it had just given, possibly altered by rounding through HSL,
    // and a mere selection would count as an edit.
    FGivingColor = true;
    picker->SetColorValue(FGradient->Points().GetPoint(Value)->ColorValue());
    if (self) FGivingColor = false;
  }
  if (self) OnSelectPoint(this);
}

// Linking sends no colour either way; the picker gets one when a stop is next picked.
void TvxGradientEdit::SetColorPicker(TvxColorPicker* Value) {
  FColorPicker.Reset(Value);
  if (Value) Value->AddEdit(this);
}

void TvxGradientEdit::PickerChanged() {
  TvxColorPicker* picker = FColorPicker.Get();
  if (FGivingColor || !picker || FCurrentPoint < 0 || FCurrentPoint >= FGradient->Points().Count()) return;
  TvxGradientPoint* point = FGradient->Points().GetPoint(FCurrentPoint);
  TvxColor color = 0;
  if (TvxColorQuad* quad = picker->ColorQuad()) {
    color = quad->ColorValue();
  } else {
    // The strip picks a hue only: the stop keeps its saturation, lightness and alpha.
    float h = 0, s = 0, l = 0;
    RGBToHSL(point->ColorValue(), h, s, l);
    // With the strip at one third, a stop of 0x80FF0000 becomes 0x8000FF00. A grey stop has
    // saturation 0, so no hue changes it.
    color = HslaColor(picker->Hue(), s, l, float(point->ColorValue() >> 24) / 255);
  }
  if (color == point->ColorValue()) return;
  point->SetColorValue(color);
  FGradient->Change();
}

// Half a marker is left free on each side, so the markers at offsets 0 and 1 fit inside the
// control. At 200 by 30 the bar is 4 .. 196 across and 0 .. 21 down. The max calls make the bar of
// a tiny control empty instead of inverted.
TvxRect TvxGradientEdit::BarRect() const {
  return {MarkerHalfWidth, 0, std::max(Width() - MarkerHalfWidth, MarkerHalfWidth),
          std::max(Height() - MarkerHeight, 0.0f)};
}

TvxRect TvxGradientEdit::MarkerRect(int AIndex) const {
  if (AIndex < 0 || AIndex >= FGradient->Points().Count()) return {};
  const TvxRect bar = BarRect();
  // With that 200 wide control, offset 0.5 lies at 4 + 0.5 * 192 = 100, and the marker spans 96 to
  // 104.
  const float x = bar.Left + Clamped01(FGradient->Points().GetPoint(AIndex)->Offset()) * (bar.Right - bar.Left);
  return {x - MarkerHalfWidth, bar.Bottom, x + MarkerHalfWidth, bar.Bottom + MarkerHeight};
}

int TvxGradientEdit::PointAt(float X, float Y) const {
  // The picked marker first, then the topmost, which is drawn last.
  if (PointInRect({X, Y}, MarkerRect(FCurrentPoint))) return FCurrentPoint;
  for (int i = FGradient->Points().Count() - 1; i >= 0; --i)
    if (PointInRect({X, Y}, MarkerRect(i))) return i;
  return -1;
}

float TvxGradientEdit::OffsetAt(float X) const {
  const TvxRect bar = BarRect();
  const float w = bar.Right - bar.Left;
  return w > 0 ? Clamped01((X - bar.Left) / w) : 0;
}

int TvxGradientEdit::AddPoint(float AOffset) {
  TvxGradientPoints& points = FGradient->Points();
  // Read before the insertion, so the new stop takes the colour the gradient already shows there.
  // A lone stop passes on its own colour; with none the new stop is opaque black.
  const TvxColor color = points.Count() >= 2 ? FGradient->GetColorAt(AOffset)
                         : points.Count() == 1 ? points.GetPoint(0)->ColorValue()
                                                : 0xFF000000;
  // Goes after stops of equal offset: adding 0.5 to 0, 0.5, 1 gives index 2. The caller must still
  // call Change on the gradient.
  int at = 0;
  while (at < points.Count() && points.GetPoint(at)->Offset() <= AOffset) ++at;
  auto* point = static_cast<TvxGradientPoint*>(points.Insert(at));
  point->SetColorValue(color);
  point->SetOffset(AOffset);
  return at;
}

// A stop moves only between its neighbours, so the order and the picked index stay valid. In 0,
// 0.4, 1 the last stop can go no lower than 0.4.
void TvxGradientEdit::MoveCurrent(float AOffset) {
  TvxGradientPoints& points = FGradient->Points();
  if (FCurrentPoint < 0 || FCurrentPoint >= points.Count() || !std::isfinite(AOffset)) return;
  float low = 0, high = 1;
  if (FCurrentPoint > 0) low = points.GetPoint(FCurrentPoint - 1)->Offset();
  if (FCurrentPoint + 1 < points.Count()) high = points.GetPoint(FCurrentPoint + 1)->Offset();
  TvxGradientPoint* point = points.GetPoint(FCurrentPoint);
  // Neighbours in a given gradient may be out of order, and std::clamp needs its lower bound
  // first.
  const float to = std::clamp(AOffset, std::min(low, high), std::max(low, high));
  if (to == point->Offset()) return;
  point->SetOffset(to);
  FGradient->Change();
}

bool TvxGradientEdit::DeleteCurrentPoint() {
  TvxGradientPoints& points = FGradient->Points();
  if (FCurrentPoint < 0 || FCurrentPoint >= points.Count() || points.Count() <= MinStops) return false;
  points.Delete(FCurrentPoint);
  // Picked none before the change is told, so no other stop takes the index meanwhile.
  FCurrentPoint = -1;
  const TWeak<TvxGradientEdit> self(this);
  FGradient->Change();
  // The pick was cleared directly, not through SetCurrentPoint, so its event is run here.
  if (self) OnSelectPoint(this);
  return true;
}

// For a control 30 high this means Y below -20 or above 50. With only MinStops left it is false,
// so a drag cannot end in a deletion.
bool TvxGradientEdit::OffTheBar(float Y) const {
  return FGradient->Points().Count() > MinStops && (Y < -DragOffDistance || Y > Height() + DragOffDistance);
}

void TvxGradientEdit::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  const TvxRect bar = BarRect();
  // A stop dragged off the bar shows as gone.
  const int gone = FDragging && FDraggedOff ? FCurrentPoint : -1;
  if (bar.Right > bar.Left && bar.Bottom > bar.Top) {
    FillChecker(*canvas, bar, opacity);
    // Left to right, whatever way the gradient itself runs.
    canvas->Fill().SetStyle(vgBrushGradient);
    // A copy goes into the canvas brush, so taking out the dragged stop and turning the gradient
    // level do not touch the edited one.
    canvas->Fill().Gradient().Assign(FGradient.get());
    if (gone >= 0) canvas->Fill().Gradient().Points().Delete(gone);
    canvas->Fill().Gradient().SetStyle(vgLinearGradient);
    canvas->Fill().Gradient().StartPosition().SetPoint({0, 0});
    canvas->Fill().Gradient().StopPosition().SetPoint({1, 0});
    canvas->FillRect(bar, 0, 0, AllCorners, opacity);
    DrawFrame(*canvas, bar, FrameColor, opacity);
  }
  const int count = FGradient->Points().Count();
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < count; ++i) {
      // The picked marker last, over its neighbours.
      if ((i == FCurrentPoint) != (pass == 1) || i == gone) continue;
      const TvxRect m = MarkerRect(i);
      // Drawn opaque, so the marker of a transparent stop can still be seen.
      SetSolid(canvas->Fill(), FGradient->Points().GetPoint(i)->ColorValue() | 0xFF000000);
      canvas->FillRect(m, 0, 0, AllCorners, opacity);
      DrawFrame(*canvas, m, i == FCurrentPoint ? PickedColor : FrameColor, opacity);
    }
}

void TvxGradientEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxGradientEdit> self(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!self || Button != mbLeft) return;
  int picked = PointAt(X, Y);
  if (picked < 0) {
    picked = AddPoint(OffsetAt(X));
    // The new stop is picked after the change is told, so the picker gets its colour.
    FCurrentPoint = -1;
    FGradient->Change();
    if (!self) return;
  }
  SetCurrentPoint(picked);
  if (!self || FCurrentPoint < 0) return;
  const TvxRect m = MarkerRect(FCurrentPoint);
  // The distance from the marker's centre to the mouse, which MouseMove takes off again so the
  // marker does not jump. Gripped at 102 with its centre at 100, then moved to 112, the stop goes
  // to position 110.
  FGrab = X - (m.Left + m.Right) / 2;
  FDragging = true;
  FDraggedOff = false;
}

void TvxGradientEdit::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) {
  const TWeak<TvxGradientEdit> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy);
  if (!self || !FDragging) return;
  // Off the bar the stop stays where it was, so brought back it goes on from there.
  if (const bool off = OffTheBar(Y); off != FDraggedOff) {
    FDraggedOff = off;
    Repaint();
  }
  if (!FDraggedOff) MoveCurrent(OffsetAt(X - FGrab));
}

void TvxGradientEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxGradientEdit> self(this);
  if (Button == mbLeft) {
    const bool dropped = FDragging && FDraggedOff;
    // The drag is ended before the deletion, whose handlers then find no drag in progress; the
    // earlier state is kept in dropped.
    FDragging = false;
    FDraggedOff = false;
    if (dropped) DeleteCurrentPoint();
    if (!self) return;
  }
  inherited::MouseUp(Button, Shift, X, Y);
}

void TvxGradientEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if ((Key == keys::Left || Key == keys::Right) && FCurrentPoint >= 0) {
    const float step = Key == keys::Left ? -KeyStep : KeyStep;
    Key = 0;
    // MoveCurrent stops the step at a neighbour's offset; the key is used up even when the stop
    // cannot move.
    MoveCurrent(FGradient->Points().GetPoint(FCurrentPoint)->Offset() + step);
    return;
  }
  if (Key == keys::Delete && FCurrentPoint >= 0) {
    Key = 0;
    DeleteCurrentPoint();
    return;
  }
  inherited::KeyDown(Key, KeyChar, Shift);
}

/*
 * Derived Render methods turn the current settings into a 2D outline, flatten it to a polygon and
 * pass it to DrawFaces, which fills the chosen faces from that one set of points. BeforePaint must
 * have run first: it leaves the front material set and the origin at the box's corner, and the
 * centres that Render passes count on both. Rectangle and ellipse go through DrawOutline, while
 * text and path flatten for themselves because they pick their own size and placement. With no
 * outline cached there is nothing to invalidate, so a setter only stores its value and calls
 * Repaint. Picking ignores the outline and tests the box.
 */
#include "objects/Shape3D.h"

#include <algorithm>
#include <cmath>

#include "canvas/Canvas.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"

const TClassInfo& TdxShape3D::StaticClassInfo() { return ClassInfoOf<TdxShape3D>("TdxShape3D"); }
const TClassInfo& TdxRectangle3D::StaticClassInfo() { return ClassInfoOf<TdxRectangle3D>("TdxRectangle3D"); }
const TClassInfo& TdxEllipse3D::StaticClassInfo() { return ClassInfoOf<TdxEllipse3D>("TdxEllipse3D"); }
const TClassInfo& TdxText3D::StaticClassInfo() { return ClassInfoOf<TdxText3D>("TdxText3D"); }
const TClassInfo& TdxPath3D::StaticClassInfo() { return ClassInfoOf<TdxPath3D>("TdxPath3D"); }

// The names stand in the order of the enumerators, Front 0, Back 1, Left 2; a new side has to be
// added at the same place in both.
template <>
const TEnumNames& EnumNames<TdxShape3DSide>() {
  static const TEnumNames names{"dxShape3DFront", "dxShape3DBack", "dxShape3DLeft"};
  return names;
}

namespace {

constexpr float MinFlatness = 0.05f;
// Layout units of a text outline per local unit.
constexpr float TextLayoutScale = 10;

// NaN counts as unchanged, so a setter that asks here first never stores one.
bool SameSingle(float Old, float New) { return Old == New || std::isnan(New); }

// Tiles of Step across Size, as the vector path tiles: rounded to the nearest, at most MaxPathTiles.
int32_t TileCount(float Size, float Step) {
  // The negated test turns a NaN quotient into 0 along with zero and negatives. The limit is
  // compared as a float before the cast, because converting a float too large for int32_t is
  // undefined. Size 4 and Step 1.5 give 2.67, so 3.
  const float n = std::nearbyint(Size / Step);
  if (!(n > 0)) return 0;
  return n < float(MaxPathTiles) ? static_cast<int32_t>(n) : MaxPathTiles;
}

}  // namespace

// Shape 3D

void TdxShape3D::DescribeClass(TClassBuilder<TdxShape3D>& c) {
  c.Property("Flatness", &TdxShape3D::Flatness, &TdxShape3D::SetFlatness).Default(0.0f);
  c.Property("Sides", &TdxShape3D::Sides, &TdxShape3D::SetSides).NoDefault();
  c.Property("MaterialBack", &TdxShape3D::MaterialBack, &TdxShape3D::SetMaterialBack);
  c.Property("MaterialLeft", &TdxShape3D::MaterialLeft, &TdxShape3D::SetMaterialLeft);
}

TdxShape3D::TdxShape3D(TComponent* AOwner)
    : TdxShape(AOwner), FMaterialBack(std::make_unique<TdxMaterial>()), FMaterialLeft(std::make_unique<TdxMaterial>()) {
  SetWidth(4);
  SetHeight(4);
  SetDepth(1);
  SetTwoSide(true);
  // The base constructor has already drawn the front's colour, so it can be copied here. It is
  // copied once: a later change of the front's colour does not reach the other two materials.
  FMaterialBack->SetDiffuseColor(Material().DiffuseColor());
  FMaterialLeft->SetDiffuseColor(Material().DiffuseColor());
  // Hooked up after the colours are set, so that setting them does not call Repaint through these
  // handlers.
  FMaterialBack->OnChange = [this](TPersistent*) { Repaint(); };
  FMaterialLeft->OnChange = [this](TPersistent*) { Repaint(); };
}

void TdxShape3D::SetFlatness(float Value) {
  if (SameSingle(FFlatness, Value)) return;
  // The comparison above sees the raw value, the field the clamped one: setting 0 stores 0.05, and
  // setting 0 again stores 0.05 and repaints once more.
  FFlatness = Value < MinFlatness ? MinFlatness : Value;
  Repaint();
}

void TdxShape3D::SetSides(TdxShape3DSides Value) {
  if (FSides == Value) return;
  FSides = Value;
  Repaint();
}

void TdxShape3D::BeforePaint() {
  inherited::BeforePaint();
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  // The shift is the left factor, so it applies in local units before the object's own transform.
  // In a 4 x 4 box the point (0, 0) lands on local (-2, -2) and the centre (2, 2) on the local
  // origin.
  TdxMatrix shift = IdentityMatrix3D;
  shift.M[3][0] = -Width() / 2;
  shift.M[3][1] = -Height() / 2;
  canvas->SetMatrix(Matrix3DMultiply(shift, GetAbsoluteMatrix()));
}

void TdxShape3D::DrawFaces(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect,
                           const TvxPolygon& Points, bool First) {
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  if (FSides.Contains(dxShape3DFront)) {
    // After an earlier outline the canvas may still hold the back or wall material, so the front's
    // is set again. First may be true only while no other material has been set since BeforePaint.
    if (!First) canvas->SetMaterialWithOpacity(Material(), opacity);
    canvas->FillPolygon(Center, Size, ARect, Points, opacity, true, false, false);
  }
  if (FSides.Contains(dxShape3DBack)) {
    canvas->SetMaterialWithOpacity(*FMaterialBack, opacity);
    canvas->FillPolygon(Center, Size, ARect, Points, opacity, false, true, false);
  }
  if (FSides.Contains(dxShape3DLeft)) {
    canvas->SetMaterialWithOpacity(*FMaterialLeft, opacity);
    canvas->FillPolygon(Center, Size, ARect, Points, opacity, false, false, true);
  }
}

void TdxShape3D::DrawOutline(const TvxPathData& APath) {
  // A flat box has no face; the path's bounds would still give it a sliver.
  if (!(Width() > 0 && Height() > 0)) return;
  // The outline keeps the size it flattens to instead of being scaled to Width and Height; only
  // its centre is taken from the box.
  TvxPolygon polygon;
  const TvxPoint size = APath.FlattenToPolygon(polygon, FFlatness);
  if (!(size.X > 0 && size.Y > 0)) return;
  // Square corners flatten to their point repeated: keep one, so no face gets triangles without area.
  polygon.erase(std::unique(polygon.begin(), polygon.end(),
                            [](const TvxPoint& A, const TvxPoint& B) { return A.X == B.X && A.Y == B.Y; }),
                polygon.end());
  DrawFaces(Vector3D(Width() / 2, Height() / 2, 0), Vector3D(size.X, size.Y, Depth()), TvxRect{}, polygon, true);
}

bool TdxShape3D::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  return RayCastBox(*this, RayPos, RayDir, Vector3D(Width(), Height(), Depth()), Intersection);
}

// X and Y are written only on a hit and left as they were on a miss, which MouseUp relies on. In a
// 4 x 4 x 1 box, a hit at local x = 1, z = -0.5 gives X = 2 + 1 = 3 and Y = 0.5 + 0.5 = 1.
bool TdxShape3D::ShapePoint(const TdxVector& RayPos, const TdxVector& RayDir, float& X, float& Y) {
  TdxVector hit;
  if (!RayCastIntersect(RayPos, RayDir, hit)) return false;
  const TdxVector local = AbsoluteToLocal(hit);
  X = Width() / 2 + local.X;
  Y = Depth() / 2 - local.Z;
  return true;
}

void TdxShape3D::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                           const TdxVector& RayDir) {
  // Taken before the inherited call, because afterwards this object may no longer exist to take it
  // from.
  const TWeak<TdxShape3D> self(this);
  inherited::MouseDown(Button, Shift, X, Y, RayPos, RayDir);
  // A handler may have freed the shape.
  if (!self) return;
  // Left unset because they are read only after ShapePoint has returned true.
  float x, y;
  if (ShapePoint(RayPos, RayDir, x, y)) ShapeMouseDown(Button, Shift, x, y);
}

void TdxShape3D::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                           const TdxVector& RayDir) {
  const TWeak<TdxShape3D> self(this);
  inherited::MouseMove(Shift, X, Y, Dx, Dy, RayPos, RayDir);
  if (!self) return;
  float x, y;
  if (ShapePoint(RayPos, RayDir, x, y)) ShapeMouseMove(Shift, x, y);
}

void TdxShape3D::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                         const TdxVector& RayDir) {
  const TWeak<TdxShape3D> self(this);
  inherited::MouseUp(Button, Shift, X, Y, RayPos, RayDir);
  if (!self) return;
  // Preset with the event's own position, since the result of ShapePoint is ignored and a miss
  // leaves both untouched.
  float x = X, y = Y;
  ShapePoint(RayPos, RayDir, x, y);
  ShapeMouseUp(Button, Shift, x, y);
}

// Rectangle 3D

void TdxRectangle3D::DescribeClass(TClassBuilder<TdxRectangle3D>& c) {
  c.Property("xRadius", &TdxRectangle3D::XRadius, &TdxRectangle3D::SetXRadius).Default(0.0f);
  c.Property("yRadius", &TdxRectangle3D::YRadius, &TdxRectangle3D::SetYRadius).Default(0.0f);
  c.Property("Corners", &TdxRectangle3D::Corners, &TdxRectangle3D::SetCorners).Default(AllCorners);
  c.Property("CornerType", &TdxRectangle3D::CornerType, &TdxRectangle3D::SetCornerType).Default(vgCornerRound);
}

// The radius is stored as given, without limits; only NaN is dropped, by SameSingle.
void TdxRectangle3D::SetXRadius(float Value) {
  if (SameSingle(FXRadius, Value)) return;
  FXRadius = Value;
  Repaint();
}

void TdxRectangle3D::SetYRadius(float Value) {
  if (SameSingle(FYRadius, Value)) return;
  FYRadius = Value;
  Repaint();
}

void TdxRectangle3D::SetCorners(TvxCorners Value) {
  if (FCorners == Value) return;
  FCorners = Value;
  Repaint();
}

void TdxRectangle3D::SetCornerType(TvxCornerType Value) {
  if (FCornerType == Value) return;
  FCornerType = Value;
  Repaint();
}

void TdxRectangle3D::Render() {
  TvxPathData path;
  // The path is built from (0, 0) in local units, so it already has the box's size and DrawOutline
  // has only to centre it.
  path.AddRectangle(TvxRect{0, 0, Width(), Height()}, FXRadius, FYRadius, FCorners, FCornerType);
  DrawOutline(path);
}

// Ellipse 3D

void TdxEllipse3D::Render() {
  TvxPathData path;
  path.AddEllipse(TvxRect{0, 0, Width(), Height()});
  DrawOutline(path);
}

// Text 3D

void TdxText3D::DescribeClass(TClassBuilder<TdxText3D>& c) {
  c.Property("Font", &TdxText3D::Font, &TdxText3D::SetFont);
  c.Property("Text", &TdxText3D::Text, &TdxText3D::SetText);
  c.Property("WordWrap", &TdxText3D::WordWrap, &TdxText3D::SetWordWrap).Default(true);
  c.Property("Stretch", &TdxText3D::Stretch, &TdxText3D::SetStretch).Default(false);
  c.Property("HorzTextAlign", &TdxText3D::HorzTextAlign, &TdxText3D::SetHorzTextAlign).Default(vgTextAlignCenter);
  c.Property("VertTextAlign", &TdxText3D::VertTextAlign, &TdxText3D::SetVertTextAlign).Default(vgTextAlignCenter);
}

TdxText3D::TdxText3D(TComponent* AOwner) : TdxShape3D(AOwner), FFont(std::make_unique<TdxFont>()) {
  SetFlatness(1);
  SetDepth(0.3f);
  SetWidth(3);
  SetHeight(1);
  SetZWrite(true);
  // Any change inside the font needs just a new frame, as Render copies family, style and size
  // from it each time.
  FFont->OnChange = [this](TPersistent*) { Repaint(); };
}

void TdxText3D::SetText(const std::u16string& Value) {
  if (FText == Value) return;
  FText = Value;
  Repaint();
}

void TdxText3D::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Repaint();
}

void TdxText3D::SetHorzTextAlign(TvxTextAlign Value) {
  if (FHorzTextAlign == Value) return;
  FHorzTextAlign = Value;
  Repaint();
}

void TdxText3D::SetVertTextAlign(TvxTextAlign Value) {
  if (FVertTextAlign == Value) return;
  FVertTextAlign = Value;
  Repaint();
}

void TdxText3D::Render() {
  if (FText.empty()) return;
  const TvxCanvasClass* canvasClass = DefaultCanvasClass();
  if (!canvasClass || !canvasClass->CreateFromWindow) return;
  // Only for the glyph outlines: no pixels are ever drawn into it.
  const std::unique_ptr<TvxCanvas> layout(canvasClass->CreateFromWindow(1, 1));
  if (!layout) return;
  // The font has to be complete before TextToPath and MeasureText, as both lay the text out with
  // it.
  layout->Font().SetFamily(FFont->Family());
  // The style crosses over by its number, so the values on both sides have to agree.
  layout->Font().SetStyle(static_cast<TvxFontStyle>(FFont->Style()));
  layout->Font().SetSize(FFont->Size());
  // The default 3 x 1 shape gives a box of 30 x 10. The outline is flattened in these units too,
  // so without Stretch a Flatness of 1 stands for a tenth of a local unit.
  const TvxRect box{0, 0, TextLayoutScale * Width(), TextLayoutScale * Height()};
  TvxPathData path;
  if (!layout->TextToPath(path, box, FText, FWordWrap, FHorzTextAlign, FVertTextAlign)) return;
  TvxPolygon polygon;
  const TvxPoint size = path.FlattenToPolygon(polygon, Flatness());
  if (!(size.X > 0 && size.Y > 0)) return;
  const TdxVector centre = Vector3D(Width() / 2, Height() / 2, 0);
  if (FStretch) {
    DrawFaces(centre, Vector3D(Width(), Height(), Depth()), TvxRect{}, polygon, true);
    return;
  }
  // The text's own box in layout units, so the outline keeps its proportions and its place in the layout box.
  TvxRect measured = box;
  layout->MeasureText(measured, measured, FText, FWordWrap, FHorzTextAlign, FVertTextAlign);
  // Unwrapped text may be larger than the box. Far alignment lets it grow to the left from the
  // right edge; the other alignments keep the box's width and take only the measured height.
  if (!FWordWrap) {
    const float w = RectWidth(measured), h = RectHeight(measured);
    measured = FHorzTextAlign == vgTextAlignFar ? TvxRect{box.Right - w, 0, box.Right, h} : TvxRect{0, 0, box.Right, h};
  }
  // The union never falls below the box, so short text is not enlarged. In a 30 x 10 box,
  // far-aligned unwrapped text of 40 x 12 gives (-10, 0, 30, 12), drawn 4 x 1.2; text of 20 x 8
  // gives the box itself, drawn 3 x 1.
  measured = UnionRect(measured, box);
  DrawFaces(centre,
            Vector3D(RectWidth(measured) / TextLayoutScale, RectHeight(measured) / TextLayoutScale, Depth()),
            measured, polygon, true);
}

// Path 3D

void TdxPath3D::DescribeClass(TClassBuilder<TdxPath3D>& c) {
  c.Property("Path", &TdxPath3D::Path, &TdxPath3D::SetPath);
  c.Property("WrapMode", &TdxPath3D::WrapMode, &TdxPath3D::SetWrapMode).Default(vgPathStretch);
}

TdxPath3D::TdxPath3D(TComponent* AOwner) : TdxShape3D(AOwner), FPath(std::make_unique<TvxPathData>()) {
  SetFlatness(2);
  FPath->OnChanged = [this](TPersistent*) { Repaint(); };
}

void TdxPath3D::SetWrapMode(TvxPathWrap Value) {
  if (FWrapMode == Value) return;
  FWrapMode = Value;
  Repaint();
}

void TdxPath3D::Render() {
  if (FPath->IsEmpty()) return;
  TvxPolygon polygon;
  const TvxPoint size = FPath->FlattenToPolygon(polygon, Flatness());
  const float w = size.X, h = size.Y;
  // An outline without width or height, such as a straight horizontal line, draws nothing. The
  // tile counts below also divide by w and h and depend on this test.
  if (!(w > 0 && h > 0)) return;
  const TdxVector centre = Vector3D(Width() / 2, Height() / 2, 0);
  switch (FWrapMode) {
    case vgPathOriginal:
      DrawFaces(centre, Vector3D(w, h, Depth()), TvxRect{}, polygon, true);
      break;
    case vgPathFit: {
      TvxRect r{0, 0, w, h};
      // Only the size of the fitted rectangle is used; its position does not matter, as the faces
      // are centred in the box anyway.
      FitRect(r, TvxRect{0, 0, Width(), Height()});
      DrawFaces(centre, Vector3D(RectWidth(r), RectHeight(r), Depth()), TvxRect{}, polygon, true);
      break;
    }
    case vgPathStretch:
      DrawFaces(centre, Vector3D(Width(), Height(), Depth()), TvxRect{}, polygon, true);
      break;
    case vgPathTile: {
      // Bounded as the vector path's tiles are: a tiny outline in a large box would otherwise ask for billions.
      const int32_t nx = TileCount(Width(), w), ny = TileCount(Height(), h);
      // Both loops include their upper bound, so there is one tile more than the rounded count.
      // With Width 4 and w 1.5 the count is 3 and tiles start at 0, 1.5, 3 and 4.5, the last one
      // ending at 6. An outline more than twice the box's size rounds to 0 and still draws once.
      for (int32_t i = 0; i <= nx; ++i)
        for (int32_t j = 0; j <= ny; ++j)
          DrawFaces(Vector3D(w * (float(i) + 0.5f), h * (float(j) + 0.5f), 0), Vector3D(w, h, Depth()), TvxRect{},
                    polygon, i == 0 && j == 0);
      break;
    }
  }
}

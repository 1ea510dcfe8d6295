#pragma once
// Flat vector outlines extruded into solids: a front cap, a back cap Depth behind it and the walls between, each
// face in a material of its own. The outline is rebuilt and flattened at every frame.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/CanvasTypes.h"
#include "foundation/Corners.h"
#include "foundation/PathData.h"
#include "objects/Shape.h"
#include "visual/Path.h"

enum TdxShape3DSide { dxShape3DFront, dxShape3DBack, dxShape3DLeft };
using TdxShape3DSides = TSet<TdxShape3DSide>;
inline constexpr TdxShape3DSides AllShape3DSides{dxShape3DFront, dxShape3DBack, dxShape3DLeft};
template <>
const TEnumNames& EnumNames<TdxShape3DSide>();

class TdxShape3D : public TdxShape {
  DECLARE_CLASS(TdxShape3D, TdxShape)
  static void DescribeClass(TClassBuilder<TdxShape3D>& c);

 public:
  // 4 x 4 x 1, both sides of every face drawn; the back and the walls start in the front's colour.
  explicit TdxShape3D(TComponent* AOwner);

  TdxMaterial& MaterialBack() const { return *FMaterialBack; }
  void SetMaterialBack(const TdxMaterial& Value) { FMaterialBack->Assign(&Value); }
  TdxMaterial& MaterialLeft() const { return *FMaterialLeft; }
  void SetMaterialLeft(const TdxMaterial& Value) { FMaterialLeft->Assign(&Value); }
  // The flattening tolerance; never below 0.05.
  float Flatness() const { return FFlatness; }
  void SetFlatness(float Value);
  // Which faces are drawn; the object is picked by its box whatever they are.
  TdxShape3DSides Sides() const { return FSides; }
  void SetSides(TdxShape3DSides Value);

  // The material, then a frame in which the object's box spans (0, 0) to (Width, Height).
  void BeforePaint() override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
  // The pointer's hit as a point of the shape (X = Width/2 + x, Y = Depth/2 - z of the local hit) to the hooks
  // below, after the inherited handling; a release reaches ShapeMouseUp even when it misses, with its own X, Y.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                 const TdxVector& RayDir) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                 const TdxVector& RayDir) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
               const TdxVector& RayDir) override;
  virtual void ShapeMouseMove(TShiftState /*Shift*/, float /*X*/, float /*Y*/) {}
  virtual void ShapeMouseDown(TMouseButton /*Button*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/) {}
  virtual void ShapeMouseUp(TMouseButton /*Button*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/) {}

 protected:
  // The chosen faces of one outline, each in its material scaled by the opacity. The first outline of a frame
  // finds the front's material already set by BeforePaint.
  void DrawFaces(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect, const TvxPolygon& Points,
                 bool First);
  // The faces of APath's outline flattened, its own size across, centred in the box.
  void DrawOutline(const TvxPathData& APath);

 private:
  // Where a ray hits the shape, as a point of the shape; false on a miss.
  bool ShapePoint(const TdxVector& RayPos, const TdxVector& RayDir, float& X, float& Y);

  std::unique_ptr<TdxMaterial> FMaterialBack;
  std::unique_ptr<TdxMaterial> FMaterialLeft;
  float FFlatness = 1;
  TdxShape3DSides FSides = AllShape3DSides;
};

class TdxRectangle3D : public TdxShape3D {
  DECLARE_CLASS(TdxRectangle3D, TdxShape3D)
  static void DescribeClass(TClassBuilder<TdxRectangle3D>& c);

 public:
  explicit TdxRectangle3D(TComponent* AOwner) : TdxShape3D(AOwner) {}

  float XRadius() const { return FXRadius; }
  void SetXRadius(float Value);
  float YRadius() const { return FYRadius; }
  void SetYRadius(float Value);
  TvxCorners Corners() const { return FCorners; }
  void SetCorners(TvxCorners Value);
  TvxCornerType CornerType() const { return FCornerType; }
  void SetCornerType(TvxCornerType Value);

  void Render() override;

 private:
  float FXRadius = 0;
  float FYRadius = 0;
  TvxCorners FCorners = AllCorners;
  TvxCornerType FCornerType = vgCornerRound;
};

class TdxEllipse3D : public TdxShape3D {
  DECLARE_CLASS(TdxEllipse3D, TdxShape3D)

 public:
  explicit TdxEllipse3D(TComponent* AOwner) : TdxShape3D(AOwner) {}

  void Render() override;
};

// The glyph outlines of a text laid out by the vector canvas in a box ten layout units per local unit: kept in
// proportion and in place in the box, or stretched to fill it.
class TdxText3D : public TdxShape3D {
  DECLARE_CLASS(TdxText3D, TdxShape3D)
  static void DescribeClass(TClassBuilder<TdxText3D>& c);

 public:
  // 3 x 1 x 0.3.
  explicit TdxText3D(TComponent* AOwner);

  TdxFont& Font() const { return *FFont; }
  void SetFont(const TdxFont& Value) { FFont->Assign(&Value); }
  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);
  bool WordWrap() const { return FWordWrap; }
  // Shows at the next frame; asks for none.
  void SetWordWrap(bool Value) { FWordWrap = Value; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  TvxTextAlign HorzTextAlign() const { return FHorzTextAlign; }
  void SetHorzTextAlign(TvxTextAlign Value);
  TvxTextAlign VertTextAlign() const { return FVertTextAlign; }
  void SetVertTextAlign(TvxTextAlign Value);

  void Render() override;

 private:
  std::unique_ptr<TdxFont> FFont;
  std::u16string FText;
  bool FWordWrap = true;
  bool FStretch = false;
  TvxTextAlign FHorzTextAlign = vgTextAlignCenter;
  TvxTextAlign FVertTextAlign = vgTextAlignCenter;
};

// Any vector path, at its own size, fitted, stretched or tiled over the box.
class TdxPath3D : public TdxShape3D {
  DECLARE_CLASS(TdxPath3D, TdxShape3D)
  static void DescribeClass(TClassBuilder<TdxPath3D>& c);

 public:
  explicit TdxPath3D(TComponent* AOwner);

  TvxPathData& Path() const { return *FPath; }
  void SetPath(const TvxPathData& Value) { FPath->Assign(&Value); }
  TvxPathWrap WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxPathWrap Value);

  // Tiles start at the box's corner and may reach past it, at most MaxPathTiles + 1 a side.
  void Render() override;

 private:
  std::unique_ptr<TvxPathData> FPath;
  TvxPathWrap FWrapMode = vgPathStretch;
};

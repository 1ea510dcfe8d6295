#pragma once
// Shapes drawn in a material of their own: the base every material-drawn primitive shares, and the wire box.
#include <memory>

#include "objects/Material.h"
#include "objects/VisualObject.h"

// The box test of the primitives: the box of ASize around the local origin, its edges a little generous (BoxBounds
// of the size), hit where the ray enters it in front of its origin. On a hit, Intersection is the absolute point.
inline constexpr float BoxBounds = 0.501f;
bool RayCastBox(TdxVisualObject& AObject, const TdxVector& RayPos, const TdxVector& RayDir, const TdxVector& ASize,
                TdxVector& Intersection);

class TdxShape : public TdxVisualObject {
  DECLARE_CLASS(TdxShape, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxShape>& c);

 public:
  // The material starts lit, in an opaque colour drawn from the class library's pseudo-random numbers.
  explicit TdxShape(TComponent* AOwner);

  TdxMaterial& Material() const { return *FMaterial; }
  void SetMaterial(const TdxMaterial& Value) { FMaterial->Assign(&Value); }

  // OnBeforePaint, then the canvas draws in Material with its diffuse alpha scaled by the absolute opacity.
  void BeforePaint() override;
  // Whatever fill and shade the material chose, the next object starts solid and smooth.
  void AfterPaint() override;

 private:
  std::unique_ptr<TdxMaterial> FMaterial;
};

class TdxStrokeCube : public TdxShape {
  DECLARE_CLASS(TdxStrokeCube, TdxShape)

 public:
  // Unlit: a wire box in the material's colour.
  explicit TdxStrokeCube(TComponent* AOwner);

  void Render() override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
};

#pragma once
// Shapes drawn from a triangle mesh scaled to their size: any mesh, and the six built-in solids.
#include <memory>

#include "objects/Shape.h"
#include "values/MeshData.h"

class TdxCustomMesh : public TdxShape {
  DECLARE_CLASS(TdxCustomMesh, TdxShape)

 public:
  explicit TdxCustomMesh(TComponent* AOwner);

  TdxMeshData& Data() const { return *FData; }
  void SetData(const TdxMeshData& Value) { FData->Assign(&Value); }

  // The mesh scaled by Width x Height x Depth, in the material BeforePaint chose.
  void Render() override;
  // The box decides whether the mesh is asked; then the first triangle hit in index order (not the nearest) gives
  // the point. Triples naming a vertex that is not there are skipped.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 protected:
  bool RayCastMesh(const TdxMeshData& AMesh, const TdxVector& RayPos, const TdxVector& RayDir,
                   TdxVector& Intersection);

 private:
  std::unique_ptr<TdxMeshData> FData;
};

// A mesh of the user's, streamed as its Data.
class TdxMesh : public TdxCustomMesh {
  DECLARE_CLASS(TdxMesh, TdxCustomMesh)
  static void DescribeClass(TClassBuilder<TdxMesh>& c);

 public:
  explicit TdxMesh(TComponent* AOwner) : TdxCustomMesh(AOwner) {}
};

// A flat square 0.01 deep; while it holds the mouse capture it is hit up to ten times its size away, so a drag
// goes on past its edges.
class TdxPlane : public TdxCustomMesh {
  DECLARE_CLASS(TdxPlane, TdxCustomMesh)

 public:
  explicit TdxPlane(TComponent* AOwner);

  // Always 0.01.
  void SetDepth(float Value) override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
};

class TdxCube : public TdxCustomMesh {
  DECLARE_CLASS(TdxCube, TdxCustomMesh)

 public:
  explicit TdxCube(TComponent* AOwner);

  // The box test alone: the solid fills its box.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
};

class TdxSphere : public TdxCustomMesh {
  DECLARE_CLASS(TdxSphere, TdxCustomMesh)

 public:
  explicit TdxSphere(TComponent* AOwner);

  // The ellipsoid of semi-axes Width/2, Height/2, Depth/2; from inside, its exit point.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 protected:
  int32_t CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) override;
};

class TdxCylinder : public TdxCustomMesh {
  DECLARE_CLASS(TdxCylinder, TdxCustomMesh)

 public:
  explicit TdxCylinder(TComponent* AOwner);

 protected:
  int32_t CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) override;
};

class TdxRoundCube : public TdxCustomMesh {
  DECLARE_CLASS(TdxRoundCube, TdxCustomMesh)

 public:
  explicit TdxRoundCube(TComponent* AOwner);
};

class TdxCone : public TdxCustomMesh {
  DECLARE_CLASS(TdxCone, TdxCustomMesh)

 public:
  explicit TdxCone(TComponent* AOwner);

 protected:
  int32_t CreatePhysicsBody(TdxPhysics& APhysics, const TdxVector& ASize) override;
};

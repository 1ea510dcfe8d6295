#pragma once
// Screen-aligned objects: sized and placed in pixels, drawn after the perspective objects and docked in their
// parent by LayerAlign. None but the selection frame writes depth, so they cover each other in list order.
#include <memory>

#include "objects/Layer.h"
#include "objects/Material.h"
#include "values/MeshData.h"

// The unit square every screen quad is drawn from: vertex 2i + j at (j - 0.5, i - 0.5, 0), texture row 0 at the
// top edge.
void MakeScreenQuad(TdxMeshData& Mesh);

// Draws nothing: it holds and docks other screen objects.
class TdxGUILayout : public TdxCustomLayer {
  DECLARE_CLASS(TdxGUILayout, TdxCustomLayer)
  static void DescribeClass(TClassBuilder<TdxGUILayout>& c);

 public:
  explicit TdxGUILayout(TComponent* AOwner);

  void Render() override {}
};

// Another name for the layout, kept for layouts that use it.
class TdxScreenDummy : public TdxGUILayout {
  DECLARE_CLASS(TdxScreenDummy, TdxGUILayout)

 public:
  explicit TdxScreenDummy(TComponent* AOwner) : TdxGUILayout(AOwner) {}
};

// A flat quad in its own material; a new plane starts in a random opaque colour.
class TdxGUIPlane : public TdxCustomLayer {
  DECLARE_CLASS(TdxGUIPlane, TdxCustomLayer)
  static void DescribeClass(TClassBuilder<TdxGUIPlane>& c);

 public:
  explicit TdxGUIPlane(TComponent* AOwner);

  TdxMaterial& Material() const { return *FMaterial; }
  void SetMaterial(const TdxMaterial& Value) { FMaterial->Assign(&Value); }
  const TdxMeshData& Mesh() const { return *FMesh; }

  // The plane's material becomes the canvas's.
  void BeforePaint() override;
  void Render() override;
  // Undoes a wireframe or flat-shaded material for whatever is drawn next.
  void AfterPaint() override;

 private:
  void MaterialChanged(TPersistent* /*Sender*/) { Repaint(); }

  std::unique_ptr<TdxMeshData> FMesh;
  std::unique_ptr<TdxMaterial> FMaterial;
};

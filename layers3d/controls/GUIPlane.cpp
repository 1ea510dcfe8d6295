/*
 * Builds the unit quad for screen layers and sets up the layers that use screen projection. A
 * plane paints in three steps that rely on their order: BeforePaint copies its material to the
 * canvas, Render fills the quad scaled to the object's size, and AfterPaint resets the render
 * states.
 */
#include "controls/GUIPlane.h"

#include "canvas/Canvas.h"
#include "classlib/Random.h"

const TClassInfo& TdxGUILayout::StaticClassInfo() { return ClassInfoOf<TdxGUILayout>("TdxGUILayout"); }
const TClassInfo& TdxScreenDummy::StaticClassInfo() { return ClassInfoOf<TdxScreenDummy>("TdxScreenDummy"); }
const TClassInfo& TdxGUIPlane::StaticClassInfo() { return ClassInfoOf<TdxGUIPlane>("TdxGUIPlane"); }

// Corners lie at -0.5 and 0.5 around the origin, so a width of 256 reaches from -128 to 128. The
// two triangles share the edge 1-2 and wind the same way.
void MakeScreenQuad(TdxMeshData& Mesh) {
  auto& v = Mesh.Vertices();
  v.clear();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      v.push_back(MeshVertex(float(j) - 0.5f, float(i) - 0.5f, 0, 0, 0, 1, float(j), float(i)));
  Mesh.Indices() = {0, 1, 2, 2, 1, 3};
}

void TdxGUILayout::DescribeClass(TClassBuilder<TdxGUILayout>& c) {
  c.Property("LayerAlign", &TdxGUILayout::LayerAlign, &TdxGUILayout::SetLayerAlign).NoDefault();
  c.Property("ZWrite", &TdxGUILayout::ZWrite, &TdxGUILayout::SetZWrite).Default(false);
}

TdxGUILayout::TdxGUILayout(TComponent* AOwner) : TdxCustomLayer(AOwner) {
  SetProjection(dxProjectionScreen);
  SetWidth(256);
  SetHeight(256);
  SetZWrite(false);
}

void TdxGUIPlane::DescribeClass(TClassBuilder<TdxGUIPlane>& c) {
  c.Property("Material", &TdxGUIPlane::Material, &TdxGUIPlane::SetMaterial);
  c.Property("LayerAlign", &TdxGUIPlane::LayerAlign, &TdxGUIPlane::SetLayerAlign).NoDefault();
  c.Property("ZWrite", &TdxGUIPlane::ZWrite, &TdxGUIPlane::SetZWrite).Default(false);
}

TdxGUIPlane::TdxGUIPlane(TComponent* AOwner)
    : TdxCustomLayer(AOwner), FMesh(std::make_unique<TdxMeshData>()), FMaterial(std::make_unique<TdxMaterial>()) {
  SetProjection(dxProjectionScreen);
  SetWidth(256);
  SetHeight(256);
  SetZWrite(false);
  MakeScreenQuad(*FMesh);
  // The high byte keeps the random colour opaque.
  FMaterial->SetDiffuseColor(0xFF000000u | Random(0xFFFFFF));
  // Bound last, so setting the colour above does not call MaterialChanged during construction.
  FMaterial->OnChange.Bind(this, &TdxGUIPlane::MaterialChanged);
}

void TdxGUIPlane::BeforePaint() {
  inherited::BeforePaint();
  if (TdxCanvas* canvas = GetCanvas()) canvas->Material().Assign(FMaterial.get());
}

void TdxGUIPlane::Render() {
  if (TdxCanvas* canvas = GetCanvas())
    canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(Width(), Height(), Depth()), *FMesh, GetAbsoluteOpacity());
}

// The plane's material may have chosen another fill or shading, which would otherwise carry over
// to the next object drawn.
void TdxGUIPlane::AfterPaint() {
  inherited::AfterPaint();
  if (TdxCanvas* canvas = GetCanvas()) {
    canvas->SetRenderState(dxRsSolid);
    canvas->SetRenderState(dxRsGouraud);
  }
}

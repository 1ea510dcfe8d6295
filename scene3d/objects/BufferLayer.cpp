#include "objects/BufferLayer.h"

#include <algorithm>
#include <cmath>

#include "canvas/Canvas.h"
#include "foundation/NumberText.h"
#include "objects/Material.h"
#include "values/Text3D.h"

const TClassInfo& TdxCustomBufferLayer::StaticClassInfo() {
  return ClassInfoOf<TdxCustomBufferLayer>("TdxCustomBufferLayer");
}
const TClassInfo& TdxBufferLayer::StaticClassInfo() { return ClassInfoOf<TdxBufferLayer>("TdxBufferLayer"); }

namespace {

// A wanted buffer side: halves go to the even neighbour; a side the renderer could not take as a texture is cut
// to what it can, so no layout makes the layer take memory without bound.
int32_t WantedSide(float Value) {
  return std::clamp(SaturatingRound<int32_t>(Value), 0, TdxCustomBufferLayer::MaxBufferSide);
}

// Vertex 2i + j of the unit square, i and j each 0 or 1.
void BuildPlanes(TdxMeshData& Mesh, TdxMeshData& ScreenMesh) {
  auto& v = Mesh.Vertices();
  auto& s = ScreenMesh.Vertices();
  v.clear();
  s.clear();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const float x = float(j) - 0.5f, y = float(i) - 0.5f;
      // Texture row 0 at +Z in perspective, at the top (-Y) on the screen.
      v.push_back(MeshVertex(x, 0, y, 0, -1, 0, float(j), float(1 - i)));
      s.push_back(MeshVertex(x, y, 0, 0, 0, 1, float(j), float(i)));
    }
  Mesh.Indices() = {0, 2, 1, 2, 3, 1};
  Mesh.CalcNormals();
  ScreenMesh.Indices() = {0, 1, 2, 2, 1, 3};
}

}  // namespace

void TdxCustomBufferLayer::DescribeClass(TClassBuilder<TdxCustomBufferLayer>& c) {
  c.Property("ModulationColor", &TdxCustomBufferLayer::ModulationColorText,
             &TdxCustomBufferLayer::SetModulationColorText)
      .NoDefault();
}

void TdxBufferLayer::DescribeClass(TClassBuilder<TdxBufferLayer>& c) {
  c.Property("Resolution", &TdxBufferLayer::Resolution, &TdxBufferLayer::SetResolution).NoDefault();
  c.Event("OnUpdateBuffer", &TdxBufferLayer::OnUpdateBuffer);
}

TdxCustomBufferLayer::TdxCustomBufferLayer(TComponent* AOwner)
    : TdxCustomLayer(AOwner), FMesh(std::make_unique<TdxMeshData>()), FScreenMesh(std::make_unique<TdxMeshData>()) {
  // The layer's constructor set these sizes before this class's setters could see them: the wanted size is only
  // computed now, so they run again even though the values are stored already.
  SetWidth(4);
  SetDepth(3);
  SetHeight(1);
  BuildPlanes(*FMesh, *FScreenMesh);
  FBuffer = std::make_unique<TdxBitmap>(FBufferWidth, FBufferHeight);
  RegisterBitmapResource(this);
}

// Reached without a teardown only when a constructor failed; the entry must not outlive the layer.
TdxCustomBufferLayer::~TdxCustomBufferLayer() { UnregisterBitmapResource(this); }

void TdxCustomBufferLayer::Teardown() {
  UnregisterBitmapResource(this);
  inherited::Teardown();
}

uint32_t TdxCustomBufferLayer::StringToColor3DText(const std::string& Value) { return StringToColor3D(Value); }

std::string TdxCustomBufferLayer::ModulationColorText() const { return ColorToString3D(FModulationColor); }

void TdxCustomBufferLayer::SetModulationColor(uint32_t Value) {
  if (FModulationColor == Value) return;
  FModulationColor = Value;
  Repaint();
}

std::pair<int32_t, int32_t> TdxCustomBufferLayer::BufferSizeAt(int32_t AResolution) const {
  if (Projection() == dxProjectionScreen) return {WantedSide(Width()), WantedSide(Height())};
  return {WantedSide(float(AResolution) * Width()), WantedSide(float(AResolution) * Depth())};
}

void TdxCustomBufferLayer::UpdateBufferWidth() { FBufferWidth = BufferSizeAt(FResolution).first; }

void TdxCustomBufferLayer::UpdateBufferHeight() { FBufferHeight = BufferSizeAt(FResolution).second; }

void TdxCustomBufferLayer::SetResolution(int32_t Value) {
  if (FResolution == Value) return;
  FResolution = Value;
  if (Projection() == dxProjectionCamera) {
    UpdateBufferWidth();
    UpdateBufferHeight();
  }
  Repaint();
}

void TdxCustomBufferLayer::SetWidth(float Value) {
  inherited::SetWidth(Value);
  UpdateBufferWidth();
}

void TdxCustomBufferLayer::SetDepth(float Value) {
  inherited::SetDepth(Value);
  if (Projection() == dxProjectionCamera) UpdateBufferHeight();
}

void TdxCustomBufferLayer::SetHeight(float Value) {
  inherited::SetHeight(Value);
  if (Projection() == dxProjectionScreen) UpdateBufferHeight();
}

void TdxCustomBufferLayer::SetName(const std::string& NewName) {
  if (NewName == Name()) return;
  inherited::SetName(NewName);
  RenameBitmapResource(this, NewName);
}

void TdxCustomBufferLayer::SizeBuffer(bool APaintedWhole) {
  if (!FBuffer)
    FBuffer = std::make_unique<TdxBitmap>(FBufferWidth, FBufferHeight);
  else if (FBuffer->Width() == FBufferWidth && FBuffer->Height() == FBufferHeight)
    return;
  else if (APaintedWhole)
    FBuffer->SetRenderSize(FBufferWidth, FBufferHeight);
  else
    FBuffer->SetSize(FBufferWidth, FBufferHeight);
}

void TdxCustomBufferLayer::BeforePaint() {
  SizeBuffer();
  const TWeak<TdxCustomBufferLayer> self(this);
  PrepareBuffer();
  if (self) inherited::BeforePaint();
}

void TdxCustomBufferLayer::Render() {
  const TWeak<TdxCustomBufferLayer> self(this);
  if (FBuffer && OnUpdateBuffer) OnUpdateBuffer(this);
  // The handler may have freed the layer.
  if (!self) return;
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const float opacity = GetAbsoluteOpacity();
  TdxMaterial m;
  m.Assign(&canvas->Material());
  m.SetBitmap("");
  m.SetBitmapTileX(1);
  m.SetBitmapTileY(1);
  m.BitmapRect().SetLeft(0);
  m.BitmapRect().SetTop(0);
  m.BitmapRect().SetRight(0);
  m.BitmapRect().SetBottom(0);
  m.SetDiffuseColor(ColorWithOpacity3D(FModulationColor, opacity));
  m.SetLighting(false);
  m.SetBitmapMode(dxTexModulate);
  m.SetShadeMode(dxGouraud);
  m.SetFillMode(dxSolid);
  canvas->SetMaterial(m);

  // The texture belongs to the canvas's material alone (assigning a material leaves it); it is taken back however
  // the drawing ends, so no canvas goes on naming a buffer that may be freed before its next frame.
  struct TTakeBack {
    TdxCanvas& Canvas;
    ~TTakeBack() {
      Canvas.Material().SetTexture(nullptr);
      Canvas.SetRenderState(dxRsTexDisable);
    }
  } takeBack{*canvas};
  canvas->Material().SetTexture(GetBuffer());
  canvas->SetRenderState(dxRsTexModulate);
  canvas->SetRenderState(dxRsTexLinear);

  if (Projection() != dxProjectionScreen) {
    canvas->FillMesh(Vector3D(0, 0, 0), Vector3D(Width(), Height(), Depth()), *FMesh, opacity);
    return;
  }
  // Texel on pixel: the plane starts on a whole pixel, and an odd buffer side moves the centre by half a pixel so
  // that both edges are whole too (the canvas then has nothing left to round).
  TdxMatrix world = GetAbsoluteMatrix();
  world.M[3][0] = std::trunc(world.M[3][0]);
  world.M[3][1] = std::trunc(world.M[3][1]);
  canvas->SetMatrix(world);
  const float w = float(FBufferWidth), h = float(FBufferHeight);
  const TdxVector centre = Vector3D(w / 2 - std::trunc(w / 2), h / 2 - std::trunc(h / 2), 0);
  canvas->FillMesh(centre, Vector3D(w, h, Depth()), *FScreenMesh, opacity);
}

bool TdxCustomBufferLayer::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  TdxVector local;
  if (HitBox(RayPos, RayDir, false, local)) {
    // The box only says the ray came near: the plane decides, on its first triangle hit in index order.
    const TdxMeshData& mesh = Projection() == dxProjectionScreen ? *FScreenMesh : *FMesh;
    const auto& vertices = mesh.Vertices();
    const auto& indices = mesh.Indices();
    const float sx = Width(), sy = Height(), sz = Depth();
    auto corner = [&](uint16_t Index) {
      const TdxTexVertexNormal& v = vertices[Index];
      return Vector3D(v.X * sx, v.Y * sy, v.Z * sz);
    };
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
      const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
      if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
      if (RayTriangleIntersect3D(RayPos, RayDir, corner(a), corner(b), corner(c), &local)) {
        Intersection = LocalToAbsolute(local);
        return true;
      }
    }
  }
  if (!IsCaptured() || !HitBox(RayPos, RayDir, true, local)) return false;
  Intersection = LocalToAbsolute(local);
  return true;
}

void TdxCustomBufferLayer::BufferMouse(TMouseKind Kind, TMouseButton Button, TShiftState Shift, const TdxVector& RayPos,
                                       const TdxVector& RayDir) {
  TdxVector hit;
  if (!RayCastIntersect(RayPos, RayDir, hit)) return;
  const TdxVector p = AbsoluteToLocal(hit);
  const float x = Fraction(Width(), p.X) * float(FBufferWidth);
  const float y = Projection() == dxProjectionScreen ? Fraction(Height(), p.Y) * float(FBufferHeight)
                                                     : Fraction(Depth(), -p.Z) * float(FBufferHeight);
  LayerMouse(Kind, Button, Shift, x, y);
}

namespace {
// Suppresses the layer's own coordinates for one inherited call, also when it raises; a handler inside it may free
// the layer.
class TSkipLayerMouse {
 public:
  explicit TSkipLayerMouse(TdxCustomBufferLayer& ALayer) : FLayer(&ALayer) { ALayer.SetSkipLayerMouse(true); }
  ~TSkipLayerMouse() {
    if (TdxCustomBufferLayer* l = FLayer.Get()) l->SetSkipLayerMouse(false);
  }
  TSkipLayerMouse(const TSkipLayerMouse&) = delete;
  TSkipLayerMouse& operator=(const TSkipLayerMouse&) = delete;

 private:
  TWeak<TdxCustomBufferLayer> FLayer;
};
}  // namespace

void TdxCustomBufferLayer::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                                     const TdxVector& RayDir) {
  const TWeak<TdxCustomBufferLayer> self(this);
  {
    TSkipLayerMouse skip(*this);
    inherited::MouseDown(Button, Shift, X, Y, RayPos, RayDir);
  }
  if (self) BufferMouse(TMouseKind::Down, Button, Shift, RayPos, RayDir);
}

void TdxCustomBufferLayer::MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                                     const TdxVector& RayDir) {
  const TWeak<TdxCustomBufferLayer> self(this);
  {
    TSkipLayerMouse skip(*this);
    inherited::MouseMove(Shift, X, Y, Dx, Dy, RayPos, RayDir);
  }
  if (self) BufferMouse(TMouseKind::Move, mbLeft, Shift, RayPos, RayDir);
}

void TdxCustomBufferLayer::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                                   const TdxVector& RayDir) {
  const TWeak<TdxCustomBufferLayer> self(this);
  {
    TSkipLayerMouse skip(*this);
    inherited::MouseUp(Button, Shift, X, Y, RayPos, RayDir);
  }
  if (self) BufferMouse(TMouseKind::Up, Button, Shift, RayPos, RayDir);
}

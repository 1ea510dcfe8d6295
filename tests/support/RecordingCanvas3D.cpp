/*
 * Answers as a 3D canvas without a renderer: the calls it receives become lines of text in Calls,
 * and in the shared Journal when one is set. Nothing is rasterised. EndScene makes up a frame from
 * the last clear colour and the rectangle in Picture, whatever was drawn since BeginScene. The
 * frame is kept top row first and handed out bottom row first, by CopyBits or into the canvas's
 * own bitmap. TScope installs the class as the default and resets the shared settings when it
 * ends.
 */
#include "support/RecordingCanvas3D.h"

#include <algorithm>
#include <cmath>

#include "bitmaps/Bitmap.h"
#include "objects/Camera.h"
#include "values/MeshData.h"
#include "values/Text3D.h"

namespace testsupport {

const TClassInfo& TRecordingCanvas3D::StaticClassInfo() {
  return ClassInfoOf<TRecordingCanvas3D>("TRecordingCanvas3D");
}

const TdxCanvasClass TRecordingCanvas3D::Class{
    [](TdxBitmap& B) -> TdxCanvas* { return new TRecordingCanvas3D(B); },
    [](void*, int32_t W, int32_t H, bool Buffered, TdxQuality) -> TdxCanvas* {
      return new TRecordingCanvas3D(W, H, Buffered);
    }};

TRecordingCanvas3D::TScope::TScope() { SetDefault3DCanvasClass(&Class); }

TRecordingCanvas3D::TScope::~TScope() {
  SetDefault3DCanvasClass(nullptr);
  Journal = nullptr;
  NewCanBegin = true;
  NewPicture = {};
  EndedFrames.clear();
}

namespace {

std::string Vec(const TdxVector& V) {
  // Appended: g++ 12 warns falsely (-Wrestrict) on a literal prepended to a temporary.
  std::string Text = "(";
  Text.append(FloatToText3D(V.X)).append(",").append(FloatToText3D(V.Y)).append(",").append(FloatToText3D(V.Z));
  return Text.append(")");
}

}  // namespace

TRecordingCanvas3D::TRecordingCanvas3D(int32_t AWidth, int32_t AHeight, bool ABuffered)
    : TdxCanvas(nullptr, AWidth, AHeight, ABuffered, dxHighQuality) {}

// Code under test makes these canvases itself, so a test sets NewCanBegin and NewPicture
// beforehand. The name tells their lines apart in the Journal.
TRecordingCanvas3D::TRecordingCanvas3D(TdxBitmap& ABitmap)
    : TdxCanvas(ABitmap), CanBegin(NewCanBegin), Picture(NewPicture), Name("bitmap canvas") {}

// Called here because virtual calls made from the base destructor would no longer reach this
// class.
TRecordingCanvas3D::~TRecordingCanvas3D() { ReleaseCanvas(); }

void TRecordingCanvas3D::Record(std::string ACall) {
  if (Journal) Journal->push_back(Name + ": " + ACall);
  Calls.push_back(std::move(ACall));
}

// Matches by prefix alone, in call order: "BeginScene" also finds "BeginScene failed".
std::vector<std::string> TRecordingCanvas3D::CallsStartingWith(const std::string& Prefix) const {
  std::vector<std::string> r;
  for (const std::string& c : Calls)
    if (c.starts_with(Prefix)) r.push_back(c);
  return r;
}

void TRecordingCanvas3D::MaterialChanged(TPersistent*) { Record("MaterialChanged " + Material().Diffuse()); }

void TRecordingCanvas3D::PrepareRenderState(TdxRenderState State) {
  Record("PrepareRenderState " + EnumNames<TdxRenderState>()[State]);
}

void TRecordingCanvas3D::ApplyRenderState(TdxRenderState State) {
  Record("ApplyRenderState " + EnumNames<TdxRenderState>()[State]);
}

void TRecordingCanvas3D::UpdateBitmapHandle(TdxBitmap* ABitmap) {
  TdxCanvas::UpdateBitmapHandle(ABitmap);
  // A handle of 0 counts as none. An empty bitmap gets no handle, and one that has a handle keeps
  // it.
  if (ABitmap && ABitmap->Width() > 0 && ABitmap->Height() > 0 && GetBitmapHandle(ABitmap) == 0) {
    AddBitmapHandle(ABitmap, FNextHandle++);
    ABitmap->SetTextureDirty(false);
  }
}

void TRecordingCanvas3D::DestroyBitmapHandle(TdxBitmap& ABitmap) {
  Record("DestroyBitmapHandle " + std::to_string(GetBitmapHandle(&ABitmap)));
}

// A refused scene is recorded too, and leaves FInScene false, so a later EndScene is recorded but
// makes no frame.
bool TRecordingCanvas3D::BeginScene() {
  Record(CanBegin ? "BeginScene" : "BeginScene failed");
  FInScene = CanBegin;
  return CanBegin;
}

void TRecordingCanvas3D::EndScene() {
  Record("EndScene");
  if (!FInScene) return;
  FInScene = false;
  const int32_t w = Width(), h = Height();
  if (Bitmap()) EndedFrames.emplace_back(w, h);
  // The mask clears the top byte: 0xFF102030 fills the frame with 0x00102030.
  Frame.assign(static_cast<size_t>(w) * h, FClearColor & 0x00FFFFFF);
  const TvxRect& c = Picture.Content;
  const TvxRect& s = Picture.ScreenContent;
  // With an empty ScreenContent or no scene size, Content is used instead, in fractions of the
  // frame. The size check also keeps sceneX from dividing by zero.
  const bool onScreen = s.Right > s.Left && s.Bottom > s.Top && Picture.SceneSize.X > 0 && Picture.SceneSize.Y > 0;
  const float sceneW = Picture.SceneSize.X, sceneH = Picture.SceneSize.Y;
  // The frame's clip coordinates back through the post-projection to the scene's clip coordinates (the camera
  // projection scales X by the frame's aspect, the scene's by its own), then to scene pixels.
  const auto sceneX = [&](float FX) {
    // With M[0][0] = 2, M[3][0] = 0, a 200 x 100 scene and a square frame, FX 0.75 gives clipX
    // 0.25, then 0.125 after the aspects, so scene pixel 112.5.
    const float clipX = (2 * FX - 1 - PostProjection.M[3][0]) / PostProjection.M[0][0];
    return (clipX * (sceneH / sceneW) * (float(w) / float(h)) + 1) / 2 * sceneW;
  };
  const auto sceneY = [&](float FY) {
    // Clip Y points up and pixel rows run down, hence the sign changes; height needs no aspect
    // correction.
    const float clipY = (1 - 2 * FY - PostProjection.M[3][1]) / PostProjection.M[1][1];
    return (1 - clipY) / 2 * sceneH;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const float fx = (x + 0.5f) / w, fy = (y + 0.5f) / h;
      bool inside;
      if (onScreen && Picture.FaintEdges) {
        // A pixel counts here if its area overlaps the content at all. At one scene pixel per
        // frame pixel and Left 3.7, pixel 3 is inside, though its centre at 3.5 would not be.
        const float left = sceneX(float(x) / w), right = sceneX(float(x + 1) / w);
        const float top = sceneY(float(y) / h), bottom = sceneY(float(y + 1) / h);
        inside = right > s.Left && left < s.Right && bottom > s.Top && top < s.Bottom;
      } else if (onScreen) {
        const float px = sceneX(fx), py = sceneY(fy);
        inside = px >= s.Left && px < s.Right && py >= s.Top && py < s.Bottom;
      } else {
        // Pixel centres against half-open bounds: Content from 0.25 to 0.75 across 4 pixels takes
        // columns 1 and 2.
        inside = fx >= c.Left && fx < c.Right && fy >= c.Top && fy < c.Bottom;
      }
      if (inside) Frame[static_cast<size_t>(y) * w + x] = Picture.ContentColor;
    }
  // As a renderer reads back: bottom row first, and the texture is stale without a change event.
  if (TdxBitmap* b = Bitmap(); b && b->Width() == w && b->Height() == h) {
    uint32_t* bits = nullptr;
    if (b->MapBits(bits, false))
      for (int32_t y = 0; y < h; ++y)
        std::copy_n(Frame.data() + static_cast<size_t>(h - 1 - y) * w, w, bits + static_cast<size_t>(y) * w);
    b->SetTextureDirty(true);
  }
}

// The colour is only kept here; EndScene fills the frame with it, and later scenes reuse it until
// the next clear.
void TRecordingCanvas3D::ClearScene(uint32_t AColor) {
  FClearColor = AColor;
  Record("ClearScene " + ColorToString3D(AColor));
}

void TRecordingCanvas3D::CopyBits(uint32_t* ABits) {
  Record("CopyBits");
  const int32_t w = Width(), h = Height();
  // Before a first finished scene, or after a change of size, the frame does not fit and ABits
  // stays untouched.
  if (Frame.size() != static_cast<size_t>(w) * h) return;
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(Frame.data() + static_cast<size_t>(h - 1 - y) * w, w, ABits + static_cast<size_t>(y) * w);
}

void TRecordingCanvas3D::SetMatrix(const TdxMatrix& M) {
  TdxCanvas::SetMatrix(M);
  // The text tells only identity from the rest, so the values are kept here in call order.
  Matrices.push_back(M);
  Record(M == IdentityMatrix3D ? "SetMatrix identity" : "SetMatrix");
}

void TRecordingCanvas3D::SetCamera(TdxCamera& ACamera) {
  TdxCanvas::SetCamera(ACamera);
  Record("SetCamera " + ACamera.Name());
}

void TRecordingCanvas3D::AddLight(TdxLight& ALight) {
  TdxCanvas::AddLight(ALight);
  Record("AddLight " + ALight.Name());
}

void TRecordingCanvas3D::DrawLine(const TdxVector& P1, const TdxVector& P2, float Opacity) {
  Record("DrawLine " + Vec(P1) + " " + Vec(P2) + " " + FloatToText3D(Opacity));
}

void TRecordingCanvas3D::DrawCube(const TdxVector& Center, const TdxVector& Size, float Opacity) {
  Record("DrawCube " + Vec(Center) + " " + Vec(Size) + " " + FloatToText3D(Opacity) + " " + Material().Diffuse());
}

void TRecordingCanvas3D::FillCube(const TdxVector& Center, const TdxVector& Size, float Opacity) {
  Record("FillCube " + Vec(Center) + " " + Vec(Size) + " " + FloatToText3D(Opacity) + " " + Material().Diffuse());
}

void TRecordingCanvas3D::FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh,
                                  float Opacity) {
  // One entry per call, even for a mesh without vertices. Points are scaled, then moved, without
  // the current matrix: 0.5 at Size 4 and Center 10 gives 12.
  std::vector<TdxVector>& points = MeshPoints.emplace_back();
  for (const TdxTexVertexNormal& v : Mesh.Vertices())
    points.push_back(Vector3D(Size.X * v.X + Center.X, Size.Y * v.Y + Center.Y, Size.Z * v.Z + Center.Z));
  Record("FillMesh " + Vec(Center) + " " + Vec(Size) + " " + FloatToText3D(Opacity) + " " + Material().Diffuse());
}

void TRecordingCanvas3D::FillPolygon(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect,
                                     const TvxPolygon& Points, float Opacity, bool Front, bool Back, bool Side) {
  std::string s = "FillPolygon ";
  s.append(Vec(Center)).append(" ").append(Vec(Size)).append(" [").append(FloatToText3D(ARect.Left)).append(",");
  s.append(FloatToText3D(ARect.Top)).append(",").append(FloatToText3D(ARect.Right)).append(",");
  s.append(FloatToText3D(ARect.Bottom)).append("] ");
  for (const TvxPoint& p : Points)
    s.append("(").append(FloatToText3D(p.X)).append(",").append(FloatToText3D(p.Y)).append(")");
  s.append(" ").append(FloatToText3D(Opacity));
  if (Front) s.append(" front");
  if (Back) s.append(" back");
  if (Side) s.append(" side");
  Record(s);
}

// Records the length in UTF-16 units, not the text, so a surrogate pair counts as two.
void TRecordingCanvas3D::FillText(std::u16string_view AText, float X, float Y, float Opacity) {
  Record("FillText " + std::to_string(AText.size()) + " chars at " + FloatToText3D(X) + "," + FloatToText3D(Y) +
         " " + FloatToText3D(Opacity));
}

// Four units at font size 20 measure 40 x 20; empty text has no width but still the full height.
TdxPoint TRecordingCanvas3D::MeasureText(std::u16string_view AText) {
  Record("MeasureText");
  // A fixed advance, so callers' layout can be checked.
  return Point3D(static_cast<float>(AText.size()) * Font().Size() / 2, Font().Size(), 0);
}

}  // namespace testsupport

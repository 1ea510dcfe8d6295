/*
 * Carries the renderer-neutral half of a 3D canvas: frame size and 2D buffer, render states,
 * camera, lights, material, and the bookkeeping of bitmaps that have textures here. A bitmap and a
 * canvas list each other, so whichever goes first can tell the other; BitmapGone is the common way
 * out. The matrix methods feed both drawing and the conversions between pixels and rays, which
 * have to agree with each other. ResetScene puts states, camera matrix, lights and material back
 * before new ones are set.
 */
#include "canvas/Canvas.h"

#include <algorithm>
#include <new>
#include <numbers>
#include <utility>

#include "bitmaps/Bitmap.h"
#include "draw/Frame.h"
#include "objects/Camera.h"

const TClassInfo& TdxCanvas::StaticClassInfo() { return ClassInfoOf<TdxCanvas>("TdxCanvas"); }

template <>
const TEnumNames& EnumNames<TdxQuality>() {
  static const TEnumNames names{"dxLowQuality", "dxHighQuality", "dxSuperHighQuality"};
  return names;
}

template <>
const TEnumNames& EnumNames<TdxRenderState>() {
  static const TEnumNames names{
      "dxRsScreenProjection", "dxRsCameraProjection", "dxRsLightingOn",   "dxRsLightingOff",   "dxRsDepthTestOn",
      "dxRsDepthTestOff",     "dxRsDepthWriteOn",     "dxRsDepthWriteOff", "dxRsCullBack",      "dxRsCullFront",
      "dxRsCullNone",         "dxRsBlendAdditive",    "dxRsBlendNormal",  "dxRsTexNearest",    "dxRsTexLinear",
      "dxRsTexDisable",       "dxRsTexReplace",       "dxRsTexModulate",  "dxRsWireframe",     "dxRsSolid",
      "dxRsFlat",             "dxRsGouraud"};
  return names;
}

namespace {

const TdxCanvasClass* CanvasClass = nullptr;
int32_t TextureLimit = 2048;
int32_t (*TextureProbe)() = nullptr;

// The first and one-past-last state of the exclusive group each state belongs to.
struct TGroup {
  int First, Last;
};
// Indexed by the state's value, so it must follow the enum's order, as must the name list above.
// State 9 (dxRsCullFront) has {8, 11}: states 8, 9 and 10 exclude one another.
constexpr std::array<TGroup, RenderStateCount> Groups = {{{0, 2},   {0, 2},   {2, 4},   {2, 4},   {4, 6},   {4, 6},
                                                          {6, 8},   {6, 8},   {8, 11},  {8, 11},  {8, 11},  {11, 13},
                                                          {11, 13}, {13, 15}, {13, 15}, {15, 18}, {15, 18}, {15, 18},
                                                          {18, 20}, {18, 20}, {20, 22}, {20, 22}}};

// The offsets sit in the last row, so points are row vectors and the left factor of
// Matrix3DMultiply acts on them first.
TdxMatrix Translation(float X, float Y, float Z) {
  TdxMatrix m = IdentityMatrix3D;
  m.M[3][0] = X;
  m.M[3][1] = Y;
  m.M[3][2] = Z;
  return m;
}

TdxMatrix Scaling(float X, float Y, float Z) {
  TdxMatrix m = IdentityMatrix3D;
  m.M[0][0] = X;
  m.M[1][1] = Y;
  m.M[2][2] = Z;
  return m;
}

}  // namespace

void SetDefault3DCanvasClass(const TdxCanvasClass* AClass) { CanvasClass = AClass; }
const TdxCanvasClass* Default3DCanvasClass() { return CanvasClass; }

int32_t MaxTextureSize() {
  // The probe is taken out before it runs, so it runs at most once per installation. A result of 0
  // or less keeps the limit set so far.
  if (auto* probe = std::exchange(TextureProbe, nullptr))
    if (const int32_t probed = probe(); probed > 0) TextureLimit = probed;
  return TextureLimit;
}
void SetMaxTextureSize(int32_t Value) {
  // A probe still waiting would otherwise replace this value at the next MaxTextureSize.
  TextureProbe = nullptr;
  TextureLimit = Value;
}
void SetMaxTextureSizeProbe(int32_t (*AProbe)()) { TextureProbe = AProbe; }

TdxCanvas::TdxCanvas(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered, TdxQuality AQuality)
    : Buffered(ABuffered),
      FWidth(std::max(AWidth, 1)),
      FHeight(std::max(AHeight, 1)),
      FHandle(AHandle),
      FQuality(AQuality),
      FMaterial(std::make_unique<TdxMaterial>()),
      FFont(std::make_unique<TdxFont>()) {
  FMaterial->OnChange.Bind(this, &TdxCanvas::MaterialChangedHandler);
  if (Buffered) MakeBuffer();
}

// Takes the bitmap's size unclamped and makes no buffer of its own. The bitmap is not owned.
TdxCanvas::TdxCanvas(TdxBitmap& ABitmap)
    : Buffered(true),
      FWidth(ABitmap.Width()),
      FHeight(ABitmap.Height()),
      FBitmap(&ABitmap),
      FQuality(dxLowQuality),
      FMaterial(std::make_unique<TdxMaterial>()),
      FFont(std::make_unique<TdxFont>()) {
  FMaterial->OnChange.Bind(this, &TdxCanvas::MaterialChangedHandler);
}

// Only takes this canvas off the bitmaps' lists; destroying the textures is the work of
// ReleaseCanvas, which has to come earlier. RemoveCanvas changes the bitmap's list and not
// FListedIn, so the loop stays valid.
TdxCanvas::~TdxCanvas() {
  // A renderer that did not release its textures still must not leave bitmaps pointing at a freed canvas.
  for (TdxBitmap* b : FListedIn) b->RemoveCanvas(this);
  ReleaseBuffer();
}

// Each BitmapGone takes its bitmap off both lists, which is what ends the loops. The second loop
// catches bitmaps that UpdateBitmapHandle listed but that have no handle entry.
void TdxCanvas::ReleaseCanvas() {
  while (!FBitmapList.empty()) BitmapGone(*FBitmapList.back());
  while (!FListedIn.empty()) BitmapGone(*FListedIn.back());
  FreeBuffer();
}

bool TdxCanvas::MakeBuffer() {
  const size_t pixels = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
  // The new block is allocated, zeroed, before the old buffer is released: on failure the old one
  // is still whole, which ResizeBuffer relies on.
  std::unique_ptr<uint32_t[]> bits(new (std::nothrow) uint32_t[pixels]());
  if (!bits) return false;
  ReleaseBuffer();
  FBufferBits = std::move(bits);
  FBufferSurface = plat::draw::Surface(FBufferBits.get(), FWidth, FHeight);
  FBufferContext = std::make_unique<plat::draw::Context>(FBufferSurface);
  // The rows are read back bottom row first; the flip lets drawing into them use a top-left origin.
  plat::draw::Matrix flip;
  // Maps y to FHeight - y. At height 100, y = 0 lands at 100, the end of the block, and y = 30 at
  // 70.
  flip.M22 = -1;
  flip.M32 = FHeight;
  FBufferContext->SetMatrix(flip);
  return true;
}

// Goes from user to used: the context draws on the surface and the surface points into the pixels,
// so the pixels are freed last.
void TdxCanvas::ReleaseBuffer() {
  FBufferContext.reset();
  FBufferSurface.Detach();
  FBufferSurface = plat::draw::Surface();
  FBufferBits.reset();
}

void TdxCanvas::FreeBuffer() { ReleaseBuffer(); }

bool TdxCanvas::ResizeBuffer(int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(AWidth, 1);
  AHeight = std::max(AHeight, 1);
  if (AWidth == FWidth && AHeight == FHeight) return true;
  const int32_t oldWidth = FWidth, oldHeight = FHeight;
  // Set before MakeBuffer, which takes its size from these fields, and put back below if it fails,
  // so that size and buffer keep matching.
  FWidth = AWidth;
  FHeight = AHeight;
  // A bitmap canvas reads its frame back into the bitmap.
  if (FBitmap) return true;
  if (!Buffered) {
    // A buffer kept from a buffered time would no longer fit the frame.
    ReleaseBuffer();
    return true;
  }
  if (MakeBuffer()) return true;
  FWidth = oldWidth;
  FHeight = oldHeight;
  return false;
}

// Without AReadBack the frame kept in ABuffer is painted again at the size it was read with,
// whatever the canvas measures now.
void TdxCanvas::PresentFrame(plat::draw::Context& C, TdxPresentBuffer& ABuffer, bool AOpaque, bool AReadBack) {
  if (AReadBack) {
    const size_t pixels = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
    // Kept at its largest: a window resized back and forth reuses the memory.
    if (ABuffer.Pixels.size() < pixels) ABuffer.Pixels.resize(pixels);
    // The pixel block may be larger than the frame, so its size cannot tell the frame's
    // dimensions.
    ABuffer.Width = FWidth;
    ABuffer.Height = FHeight;
    CopyBits(ABuffer.Pixels.data());
    // The renderer's colours are straight: over a transparent background each counts by its alpha.
    if (!AOpaque)
      for (size_t i = 0; i < pixels; ++i) {
        const uint32_t p = ABuffer.Pixels[i], a = p >> 24;
        // Adding 127 rounds to the nearest value: c = 200 at a = 128 gives 25727 / 255 = 100. This
        // must run once per read-back, as scaling a kept frame again would darken it.
        const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
        ABuffer.Pixels[i] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
      }
  }
  plat::draw::PaintFrame(C, ABuffer.Pixels.data(), ABuffer.Width, ABuffer.Height, plat::draw::FrameRows::BottomUp,
                         AOpaque);
}

void TdxCanvas::SetCameraMatrices(const TdxMatrix& ACameraMatrix, const TdxMatrix& AInvCameraMatrix) {
  FCameraMatrix = ACameraMatrix;
  FInvCameraMatrix = AInvCameraMatrix;
}

void TdxCanvas::AddBitmapHandle(TdxBitmap* ABitmap, uint32_t AHandle) {
  // A bitmap already entered keeps its old handle; to replace it, call RemoveBitmapHandle first.
  if (!ABitmap || std::find(FBitmapList.begin(), FBitmapList.end(), ABitmap) != FBitmapList.end()) return;
  FBitmapList.push_back(ABitmap);
  FHandleList.push_back(AHandle);
  // The three lists run in parallel, one index per bitmap. Marked generations start at 1, so 0
  // says that this texture has taken none yet.
  FTakenList.push_back(0);
  // A bitmap holding a texture here must tell this canvas when it goes, however the handle was made.
  ABitmap->AddCanvas(this);
  if (std::find(FListedIn.begin(), FListedIn.end(), ABitmap) == FListedIn.end()) FListedIn.push_back(ABitmap);
}

void TdxCanvas::RemoveBitmapHandle(TdxBitmap* ABitmap) {
  if (!ABitmap) return;
  const auto it = std::find(FBitmapList.begin(), FBitmapList.end(), ABitmap);
  if (it != FBitmapList.end()) {
    // The index comes from the iterator, so FBitmapList is erased last; erasing it first would
    // invalidate the iterator.
    FHandleList.erase(FHandleList.begin() + (it - FBitmapList.begin()));
    FTakenList.erase(FTakenList.begin() + (it - FBitmapList.begin()));
    FBitmapList.erase(it);
  }
  // Done even without a handle entry, since UpdateBitmapHandle may have listed the bitmap alone.
  std::erase(FListedIn, ABitmap);
  ABitmap->RemoveCanvas(this);
}

uint32_t TdxCanvas::GetBitmapHandle(const TdxBitmap* ABitmap) const {
  const auto it = std::find(FBitmapList.begin(), FBitmapList.end(), ABitmap);
  return it == FBitmapList.end() ? 0 : FHandleList[it - FBitmapList.begin()];
}

uint64_t TdxCanvas::TakenGeneration(const TdxBitmap* ABitmap) const {
  const auto it = std::find(FBitmapList.begin(), FBitmapList.end(), ABitmap);
  return it == FBitmapList.end() ? 0 : FTakenList[size_t(it - FBitmapList.begin())];
}

void TdxCanvas::SetTakenGeneration(const TdxBitmap* ABitmap, uint64_t AGeneration) {
  const auto it = std::find(FBitmapList.begin(), FBitmapList.end(), ABitmap);
  if (it != FBitmapList.end()) FTakenList[size_t(it - FBitmapList.begin())] = AGeneration;
}

// The texture is destroyed while its handle is still entered; removing the entry first would lose
// the handle.
void TdxCanvas::BitmapGone(TdxBitmap& ABitmap) {
  DestroyBitmapHandle(ABitmap);
  RemoveBitmapHandle(&ABitmap);
}

void TdxCanvas::MaterialChanged(TPersistent*) {}

TdxMatrix TdxCanvas::GetProjectionMatrix() {
  TdxMatrix p = Matrix3DPerspective(std::numbers::pi_v<float> / 4, static_cast<float>(FWidth) / FHeight, 1, 1000);
  // Applied after the perspective. The pixel conversions below read their scales from this
  // product, so they follow PostProjection too.
  if (PostProjection != IdentityMatrix3D) p = Matrix3DMultiply(p, PostProjection);
  return p;
}

// Gives a perspective in which the plane Z = 0 is measured in pixels. A point is first centred (at
// width 800, x = 400 becomes 0), then scaled, moved to distance 2 and projected.
TdxMatrix TdxCanvas::GetScreenMatrix() {
  const float w = static_cast<float>(FWidth), h = static_cast<float>(FHeight);
  const TdxMatrix o = Matrix3DOrthographic(0, w, 0, h, 1, 1000);
  const TdxMatrix p = Matrix3DPerspective(std::numbers::pi_v<float> / 6, w / h, 1, 1000);
  TdxMatrix m = Matrix3DMultiply(Translation(0, 0, -2), p);
  // The perspective divide at distance 2 halves x, so this factor makes the plane Z = 0 as wide as
  // under the orthographic matrix. The negative Y scale below turns Y downwards.
  const float k = 2 * o.M[0][0] / m.M[0][0];
  m = Matrix3DMultiply(Scaling(k, -k, -k), m);
  return Matrix3DMultiply(Translation(-w / 2, -h / 2, 0), m);
}

void TdxCanvas::UpdateBitmapHandle(TdxBitmap* ABitmap) {
  if (!ABitmap) return;
  // An empty bitmap has nothing to upload, so it is marked as taken and not listed. The 64-bit
  // product cannot overflow.
  if (ABitmap->Width() * static_cast<int64_t>(ABitmap->Height()) == 0) {
    ABitmap->SetTextureDirty(false);
    return;
  }
  ABitmap->AddCanvas(this);
  if (std::find(FListedIn.begin(), FListedIn.end(), ABitmap) == FListedIn.end()) FListedIn.push_back(ABitmap);
}

void TdxCanvas::SetQuality(TdxQuality Value) { FQuality = Value; }

bool TdxCanvas::BeginScene() {
  FMaterial->ForgetTexture();
  return false;
}

void TdxCanvas::EndScene() { FMaterial->ForgetTexture(); }

void TdxCanvas::SetMatrix(const TdxMatrix& M) { FMatrix = M; }

void TdxCanvas::SetCamera(TdxCamera& ACamera) {
  FCamera.Reset(&ACamera);
  FCameraMatrix = ACamera.GetViewMatrix();
  // Matrix3DInvert works in place, hence the copy. The two matrices must change together:
  // WorldToScreen uses the one, ScreenToRay the other.
  FInvCameraMatrix = FCameraMatrix;
  Matrix3DInvert(FInvCameraMatrix);
}

// Only the address is kept, so the light must live until ResetScene empties the list.
void TdxCanvas::AddLight(TdxLight& ALight) { FLights.push_back(&ALight); }

void TdxCanvas::SetRenderState(TdxRenderState State) {
  // A state already on is not applied again, so ApplyRenderState runs for real changes only.
  // Turning on dxRsCullNone clears states 8 to 10 and then sets 10.
  if (State < 0 || State >= RenderStateCount || FRenderStates[State]) return;
  const TGroup g = Groups[State];
  for (int i = g.First; i < g.Last; ++i) FRenderStates[i] = false;
  FRenderStates[State] = true;
  ApplyRenderState(State);
}

void TdxCanvas::ResetScene() {
  // With no state marked as on, the next SetRenderState reaches ApplyRenderState even for the
  // state that was last in force.
  FRenderStates.fill(false);
  FCameraMatrix = IdentityMatrix3D;
  SetMatrix(IdentityMatrix3D);
  FLights.clear();
  FMaterial->ClearForFrame();
}

void TdxCanvas::SetMaterial(const TdxMaterial& AMaterial) { FMaterial->Assign(&AMaterial); }

void TdxCanvas::SetMaterialWithOpacity(const TdxMaterial& AMaterial, float Opacity) {
  // The caller's material stays as it is: changing it would fire its change event (and repaint) in mid-frame.
  FMaterial->AssignWithDiffuse(AMaterial, ColorWithOpacity3D(AMaterial.DiffuseColor(), Opacity));
}

void TdxCanvas::ScreenToRay(TdxProjection AProjection, float X, float Y, TdxVector& Position, TdxVector& Direction) {
  const float w = static_cast<float>(FWidth), h = static_cast<float>(FHeight);
  if (AProjection == dxProjectionCamera) {
    const TdxMatrix p = GetProjectionMatrix();
    TdxVector nearPoint = Vector3D(0, 0, 0, 1);
    // Undoes the formula of WorldToScreen for Z = 1. At width 800, X = 200 gives 0.5 / M[0][0],
    // which converts back to (1 - 0.5) * 400 = 200.
    TdxVector farPoint = Vector3D((1 - 2 * X / w) / p.M[0][0], (2 * Y / h - 1) / p.M[1][1], 1, 1);
    if (Camera()) {
      nearPoint = Vector3DTransform(nearPoint, FInvCameraMatrix);
      farPoint = Vector3DTransform(farPoint, FInvCameraMatrix);
    }
    Position = nearPoint;
    // The camera looks along negative Z, so the point at Z = 1 lies behind the eye; eye minus
    // point therefore leads into the scene.
    Direction = Vector3DNormalize(Vector3DSubtract(nearPoint, farPoint));
  } else {
    TdxMatrix s = GetScreenMatrix();
    Matrix3DInvert(s);
    const TdxVector e = Vector3DTransform(Vector3D(0, 0, 0, 1), s);
    // The eye of the screen projection, over the middle of the canvas. The near plane at distance
    // 1 is halfway to the plane Z = 0 at distance 2, hence twice its Z.
    Position = Vector3D(w / 2, h / 2, 2 * e.Z, 1);
    Direction = Vector3DNormalize(Vector3DSubtract(Vector3D(X, Y, 0, 1), Position));
  }
  // W = 0 marks a direction, which a matrix's translation does not move.
  Direction.W = 0;
}

TdxPoint TdxCanvas::WorldToScreen(TdxProjection AProjection, const TdxPoint& P) {
  if (AProjection == dxProjectionScreen) return P;
  const TdxVector v = Vector3DTransform(Vector3DFromPoint(P, 1), FCameraMatrix);
  // A point level with the eye has no projection, and the divisions below would be by zero; it
  // comes back in camera space, not in pixels.
  if (v.Z == 0) return Point3DFromVector(v);
  const TdxMatrix p = GetProjectionMatrix();
  // The third component is the depth in camera space, not a pixel value.
  return Point3D((1 - p.M[0][0] * v.X / v.Z) * FWidth / 2, (1 + p.M[1][1] * v.Y / v.Z) * FHeight / 2, v.Z);
}

void TdxCanvas::FillVectorPolygon(const TvxRect& ARect, float Depth, float Opacity) {
  // The first corner is repeated to close the outline.
  const TvxPolygon points{{ARect.Left, ARect.Top},
                          {ARect.Right, ARect.Top},
                          {ARect.Right, ARect.Bottom},
                          {ARect.Left, ARect.Bottom},
                          {ARect.Left, ARect.Top}};
  // The shape is centred on the plane Z = 0. A rectangle from (10, 20) to (110, 70) has its centre
  // at (60, 45) and a size of 100 x 50 x Depth.
  const TdxVector center = Vector3D((ARect.Left + ARect.Right) / 2, (ARect.Top + ARect.Bottom) / 2, 0, 1);
  const TdxVector size = Vector3D(ARect.Right - ARect.Left, ARect.Bottom - ARect.Top, Depth, 1);
  FillPolygon(center, size, ARect, points, Opacity, true, true, true);
}

#pragma once
// The renderer interface of the 3D engine: the state of a frame (size, target, camera, view and world matrices,
// lights, current material and font, the render-state flags, the textures made for bitmaps) and everything that
// needs no graphics library: the two projections, picking rays, projecting world points to pixels and the
// render-state bookkeeping. Drawing, clearing, texture upload and the frame itself belong to a renderer.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "classlib/classlib.h"
#include "draw/Context.h"
#include "draw/Surface.h"
#include "foundation/Geometry.h"
#include "foundation/PathData.h"
#include "objects/Material.h"
#include "objects/VisualObject.h"
#include "values/Math3D.h"

class TdxBitmap;
class TdxCamera;
class TdxLight;
class TdxMeshData;

enum TdxQuality { dxLowQuality, dxHighQuality, dxSuperHighQuality };

// What a window keeps from paint to paint to show its canvas's frames: the pixels last shown, as the canvas left
// them for PresentFrame.
struct TdxPresentBuffer {
  std::vector<uint32_t> Pixels;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Passed as the numbers 0 to 21; switching one on switches the others of its group off.
enum TdxRenderState {
  dxRsScreenProjection,
  dxRsCameraProjection,
  dxRsLightingOn,
  dxRsLightingOff,
  dxRsDepthTestOn,
  dxRsDepthTestOff,
  dxRsDepthWriteOn,
  dxRsDepthWriteOff,
  dxRsCullBack,
  dxRsCullFront,
  dxRsCullNone,
  dxRsBlendAdditive,
  dxRsBlendNormal,
  dxRsTexNearest,
  dxRsTexLinear,
  dxRsTexDisable,
  dxRsTexReplace,
  dxRsTexModulate,
  dxRsWireframe,
  dxRsSolid,
  dxRsFlat,
  dxRsGouraud
};
inline constexpr int RenderStateCount = 22;
template <>
const TEnumNames& EnumNames<TdxQuality>();
template <>
const TEnumNames& EnumNames<TdxRenderState>();

// The largest texture side of the renderer: 2048 until the renderer module probes it. Off-screen renders stay
// within it.
int32_t MaxTextureSize();
void SetMaxTextureSize(int32_t Value);
// A probe of the size, run by the first MaxTextureSize that follows (an answer below 1 keeps the size as it is):
// starting the driver costs a window that shows before its first render a part of its start-up. SetMaxTextureSize
// drops a probe not yet run.
void SetMaxTextureSizeProbe(int32_t (*AProbe)());

class TdxCanvas : public TPersistent {
  DECLARE_CLASS(TdxCanvas, TPersistent)

 public:
  ~TdxCanvas() override;
  TdxCanvas(const TdxCanvas&) = delete;
  TdxCanvas& operator=(const TdxCanvas&) = delete;

  // Frame state the scene writes after ResetScene; a renderer sets up no lights while Lighting is off.
  bool Lighting = true;
  uint32_t AmbientColor = 0;
  // Read back into memory instead of shown; always set on a bitmap canvas. The scene control sets it before
  // ResizeBuffer, which makes the buffer.
  bool Buffered = false;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // The target of a bitmap canvas (not owned); nil for a window canvas.
  TdxBitmap* Bitmap() const { return FBitmap; }
  // The window canvas's widget; nil for a bitmap canvas.
  void* Handle() const { return FHandle; }
  TdxQuality Quality() const { return FQuality; }

  // Owned. Every change of the material reaches MaterialChanged at once.
  TdxMaterial& Material() const { return *FMaterial; }
  TdxFont& Font() const { return *FFont; }

  // Width x Height pixels of a buffered window canvas, nil otherwise; rows as the renderer reads them back
  // (bottom row first). The context draws into them with a top-left origin.
  uint32_t* BufferBits() const { return FBufferBits.get(); }
  plat::draw::Context* BufferContext() const { return FBufferContext.get(); }

  const std::array<bool, RenderStateCount>& RenderStates() const { return FRenderStates; }
  bool RenderState(TdxRenderState State) const { return FRenderStates[State]; }

  // The camera of the last SetCamera; nil before, and once that camera is freed.
  TdxCamera* Camera() const { return FCamera.Get(); }
  // World to eye, and back. An off-screen canvas takes them from the scene's canvas to see through its camera.
  const TdxMatrix& CameraMatrix() const { return FCameraMatrix; }
  const TdxMatrix& InvCameraMatrix() const { return FInvCameraMatrix; }
  void SetCameraMatrices(const TdxMatrix& ACameraMatrix, const TdxMatrix& AInvCameraMatrix);
  // The world matrix of the object being drawn.
  const TdxMatrix& Matrix() const { return FMatrix; }
  // The lights of this frame in the order they were added, not owned.
  const std::vector<TdxLight*>& Lights() const { return FLights; }
  // Applied after the camera projection; identity unless an off-screen render frames part of the view. Whoever
  // changes it prepares dxRsCameraProjection again.
  TdxMatrix PostProjection = IdentityMatrix3D;

  // Bitmap i has texture handle i in this canvas.
  const std::vector<TdxBitmap*>& BitmapList() const { return FBitmapList; }
  const std::vector<uint32_t>& HandleList() const { return FHandleList; }
  // Appends the pair unless the bitmap is listed already; the bitmap then lists this canvas.
  void AddBitmapHandle(TdxBitmap* ABitmap, uint32_t AHandle);
  // Drops the bitmap's pair, and this canvas from the bitmap's canvas list.
  void RemoveBitmapHandle(TdxBitmap* ABitmap);
  // 0 for a bitmap never registered.
  uint32_t GetBitmapHandle(const TdxBitmap* ABitmap) const;
  // The bitmap's generation its texture here holds; 0 for a bitmap never registered. Each canvas keeps its own:
  // a bitmap drawn by several is uploaded by each, as each texture fell behind.
  uint64_t TakenGeneration(const TdxBitmap* ABitmap) const;
  // Nothing for a bitmap never registered.
  void SetTakenGeneration(const TdxBitmap* ABitmap, uint64_t AGeneration);

  // The renderer's reaction to a material change; nothing here.
  virtual void MaterialChanged(TPersistent* Sender);
  // (Re)builds what applying the state needs, such as a projection that depends on the size.
  virtual void PrepareRenderState(TdxRenderState State) = 0;
  virtual void ApplyRenderState(TdxRenderState State) = 0;
  // Perspective of 45 degrees, near 1, far 1000, then PostProjection.
  virtual TdxMatrix GetProjectionMatrix();
  // A perspective in which depth 0 is pixel space: (x, y, 0) lands on device (2x/W - 1, 1 - 2y/H), y downward,
  // positive z away from the viewer.
  virtual TdxMatrix GetScreenMatrix();
  // Joins the bitmap's canvas list; a bitmap without pixels is marked clean instead. Overrides call this first.
  virtual void UpdateBitmapHandle(TdxBitmap* ABitmap);
  // Drops the texture made from ABitmap: the bitmap is resized or freed.
  virtual void DestroyBitmapHandle(TdxBitmap& ABitmap) = 0;
  // Makes or uploads at most about APixels texels of what the next draw with ABitmap would, so that a caller whose
  // bitmap makes a large texture can answer its window between steps; true while more remains. Once it answers
  // false the draw uploads nothing more, unless the pixels change meanwhile. Nothing here.
  virtual bool PrepareTexture(TdxBitmap* /*ABitmap*/, int64_t /*APixels*/) { return false; }
  // Makes ahead, about APixels texels a step as PrepareTexture does, the storage of the textures a bitmap of
  // AWidth x AHeight would take, for a caller that waits for that bitmap's pixels meanwhile: its first
  // PrepareTexture then only sends texels. True while more remains. Nothing here.
  virtual bool MakeTexturesAhead(int32_t /*AWidth*/, int32_t /*AHeight*/, int64_t /*APixels*/) { return false; }
  // What a bitmap in whose canvas list this canvas is calls: DestroyBitmapHandle, then RemoveBitmapHandle.
  void BitmapGone(TdxBitmap& ABitmap);
  virtual void SetQuality(TdxQuality Value);
  // False: nothing can be drawn, and callers skip the frame (they still call EndScene). Both ends of a frame
  // forget the material's direct texture (overrides call these first): a frame that set one and ended early must
  // not leave the canvas naming a bitmap its caller may free.
  virtual bool BeginScene();
  virtual void EndScene();
  // Starts what is drawn so far, so that a renderer working beside the caller draws it while the caller prepares
  // the rest of the frame.
  virtual void Flush() {}
  virtual void FreeBuffer();
  // Sizes below 1 become 1; an unchanged size does nothing. A buffered window canvas gets a new buffer, and an
  // unbuffered one drops any it kept. False, with the canvas left whole at its old size, when the size cannot be had.
  virtual bool ResizeBuffer(int32_t AWidth, int32_t AHeight);
  // Colour, depth and stencil; the colour's alpha is not used.
  virtual void ClearScene(uint32_t AColor) = 0;
  // The last frame, Width x Height pixels.
  virtual void CopyBits(uint32_t* ABits) = 0;
  // Shows a window canvas's last frame in the window's paint at the origin of C: read back into ABuffer and
  // painted from it, opaque (the cleared background's alpha 0 ignored) or, unless AOpaque, premultiplied by its
  // alpha. With AReadBack off, what ABuffer holds is painted again. A renderer with a surface of its own for the
  // window would show its frame there instead.
  virtual void PresentFrame(plat::draw::Context& C, TdxPresentBuffer& ABuffer, bool AOpaque, bool AReadBack = true);
  virtual void SetMatrix(const TdxMatrix& M);
  // Looks along the camera's +Y axis (or at its target) with its +Z axis up.
  virtual void SetCamera(TdxCamera& ACamera);
  virtual void AddLight(TdxLight& ALight);
  // Applies a state once per frame: a state already on is not applied again until ResetScene or another state
  // of its group.
  virtual void SetRenderState(TdxRenderState State);

  // Drawing under the current matrix, material and render states; opacities run from 0 to 1.
  virtual void DrawLine(const TdxVector& P1, const TdxVector& P2, float Opacity) = 0;
  virtual void DrawCube(const TdxVector& Center, const TdxVector& Size, float Opacity) = 0;
  virtual void FillCube(const TdxVector& Center, const TdxVector& Size, float Opacity) = 0;
  virtual void FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh, float Opacity) = 0;
  // An outline (figures ended by ClosePolygonPoint) inside ARect, extruded into a slab of Center +- Size/2.
  virtual void FillPolygon(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect,
                           const TvxPolygon& Points, float Opacity, bool Front, bool Back, bool Side) = 0;
  virtual void FillText(std::u16string_view AText, float X, float Y, float Opacity) = 0;
  virtual TdxPoint MeasureText(std::u16string_view AText) = 0;

  // Start of every frame: render states off, view and world matrices identity, no lights, and the material's
  // colours, bitmap name and direct texture cleared without a change event.
  void ResetScene();
  void SetMaterial(const TdxMaterial& AMaterial);
  // As SetMaterial with the diffuse alpha scaled by Opacity; AMaterial itself is left as it is.
  void SetMaterialWithOpacity(const TdxMaterial& AMaterial, float Opacity);
  // The ray from the viewer through pixel (X, Y); Direction has W = 0. Without a camera the camera ray stays in
  // eye space.
  void ScreenToRay(TdxProjection AProjection, float X, float Y, TdxVector& Position, TdxVector& Direction);
  // Pixels, y downward; Z is the eye-space depth (negative in front of the camera). A point at eye depth 0 comes
  // back in eye space, and a screen point unchanged.
  TdxPoint WorldToScreen(TdxProjection AProjection, const TdxPoint& P);
  // ARect as a slab Depth deep, all faces.
  void FillVectorPolygon(const TvxRect& ARect, float Depth, float Opacity);

 protected:
  // A window canvas over the widget AHandle; a buffered one gets its buffer at once.
  TdxCanvas(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered, TdxQuality AQuality);
  // A canvas drawing into ABitmap at its size: buffered, low quality, no buffer of its own.
  explicit TdxCanvas(TdxBitmap& ABitmap);

  // Drops every texture (last registered first) through DestroyBitmapHandle, then FreeBuffer. A renderer's
  // destructor calls it while its own state still exists: virtual calls cannot reach it from here later.
  void ReleaseCanvas();

  int32_t FWidth = 1;
  int32_t FHeight = 1;

 private:
  void MaterialChangedHandler(TPersistent* Sender) { MaterialChanged(Sender); }
  // False, keeping the old buffer, when the memory cannot be had.
  bool MakeBuffer();
  void ReleaseBuffer();

  TdxBitmap* FBitmap = nullptr;
  void* FHandle = nullptr;
  TdxQuality FQuality = dxLowQuality;
  std::unique_ptr<TdxMaterial> FMaterial;
  std::unique_ptr<TdxFont> FFont;
  std::vector<TdxBitmap*> FBitmapList;
  std::vector<uint32_t> FHandleList;
  std::vector<uint64_t> FTakenList;
  // Bitmaps whose canvas list holds this canvas (every one with a handle among them), so none keeps a pointer to
  // it once it is gone.
  std::vector<TdxBitmap*> FListedIn;
  std::unique_ptr<uint32_t[]> FBufferBits;
  plat::draw::Surface FBufferSurface;
  std::unique_ptr<plat::draw::Context> FBufferContext;
  std::array<bool, RenderStateCount> FRenderStates{};
  TWeak<TdxCamera> FCamera;
  TdxMatrix FCameraMatrix = IdentityMatrix3D;
  TdxMatrix FInvCameraMatrix = IdentityMatrix3D;
  TdxMatrix FMatrix = IdentityMatrix3D;
  std::vector<TdxLight*> FLights;
};

// The canvas class every canvas is made from, installed by the renderer module at start-up. Until one is
// installed, a bitmap has no canvas.
struct TdxCanvasClass {
  // A canvas drawing into ABitmap; the bitmap owns it.
  TdxCanvas* (*CreateFromBitmap)(TdxBitmap& ABitmap) = nullptr;
  // A canvas for the scene control's widget; the control owns it.
  TdxCanvas* (*CreateFromWindow)(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered,
                                 TdxQuality AQuality) = nullptr;
};
void SetDefault3DCanvasClass(const TdxCanvasClass* AClass);
const TdxCanvasClass* Default3DCanvasClass();

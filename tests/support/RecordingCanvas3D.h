#pragma once
// A 3D canvas for tests of what drives a renderer: it records every call it gets, in order, as text, and makes
// up a frame from a stated picture instead of drawing. Tests of real pixels use the OpenGL canvas.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "canvas/Canvas.h"

namespace testsupport {

// What every frame's read-back shows: the clear colour with alpha 0, and over it Content (fractions of the
// frame, top-left origin, edges exclusive) in ContentColor. An empty Content shows only the clear colour.
// With ScreenContent given (it has area), the content is that rectangle of a scene of SceneSize pixels instead,
// and a frame rendered through a post-projection shows only the part of the scene it selects.
// With FaintEdges, a pixel shows the content when any of its area reaches into it, not only its centre: as a
// renderer shows an edge that fades out, whose last faint pixel is a whole pixel wide at any size.
struct TRecordedPicture {
  TvxRect Content{};
  uint32_t ContentColor = 0xFFFF0000;
  TvxRect ScreenContent{};
  TvxPoint SceneSize{};
  bool FaintEdges = false;
};

class TRecordingCanvas3D : public TdxCanvas {
  DECLARE_CLASS(TRecordingCanvas3D, TdxCanvas)

 public:
  using TPicture = TRecordedPicture;

  // A window canvas (its Handle nil).
  TRecordingCanvas3D(int32_t AWidth, int32_t AHeight, bool ABuffered = false);
  // A bitmap canvas; EndScene reads the frame back into the bitmap, bottom row first.
  explicit TRecordingCanvas3D(TdxBitmap& ABitmap);
  ~TRecordingCanvas3D() override;

  // The calls, in order: "BeginScene", "ApplyRenderState dxRsCullBack", "ClearScene #FF303030",
  // "SetMatrix identity" or "SetMatrix", "FillCube (0,0,0) (1,1,1) 0.4 #B2005ACC", ...
  std::vector<std::string> Calls;
  std::vector<TdxMatrix> Matrices;  // every SetMatrix argument
  bool CanBegin = true;
  TPicture Picture;
  // The frame last ended, top row first.
  std::vector<uint32_t> Frame;

  // Every canvas also appends its calls here while set, after its own name.
  static inline std::vector<std::string>* Journal = nullptr;
  // Bitmap canvases start with these.
  static inline bool NewCanBegin = true;
  static inline TPicture NewPicture;
  // The size of every bitmap canvas's frame ended, in order.
  static inline std::vector<std::pair<int32_t, int32_t>> EndedFrames;
  // Installs the class for a scope, and resets the statics after it.
  struct TScope {
    TScope();
    ~TScope();
  };
  static const TdxCanvasClass Class;

  // The calls that start with Prefix.
  std::vector<std::string> CallsStartingWith(const std::string& Prefix) const;

  void MaterialChanged(TPersistent* Sender) override;
  void PrepareRenderState(TdxRenderState State) override;
  void ApplyRenderState(TdxRenderState State) override;
  void UpdateBitmapHandle(TdxBitmap* ABitmap) override;
  void DestroyBitmapHandle(TdxBitmap& ABitmap) override;
  bool BeginScene() override;
  void EndScene() override;
  void ClearScene(uint32_t AColor) override;
  void CopyBits(uint32_t* ABits) override;
  void SetMatrix(const TdxMatrix& M) override;
  void SetCamera(TdxCamera& ACamera) override;
  void AddLight(TdxLight& ALight) override;
  void DrawLine(const TdxVector& P1, const TdxVector& P2, float Opacity) override;
  void DrawCube(const TdxVector& Center, const TdxVector& Size, float Opacity) override;
  void FillCube(const TdxVector& Center, const TdxVector& Size, float Opacity) override;
  void FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh, float Opacity) override;
  void FillPolygon(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect, const TvxPolygon& Points,
                   float Opacity, bool Front, bool Back, bool Side) override;
  void FillText(std::u16string_view AText, float X, float Y, float Opacity) override;
  TdxPoint MeasureText(std::u16string_view AText) override;

  std::string Name = "canvas";
  // For each FillMesh, its vertices where they are drawn: Size times the vertex, plus Center.
  std::vector<std::vector<TdxVector>> MeshPoints;

 private:
  void Record(std::string ACall);
  uint32_t FNextHandle = 1;
  uint32_t FClearColor = 0;
  bool FInScene = false;
};

}  // namespace testsupport

#pragma once
// A layer that shows a pixel buffer as a textured plane: in camera projection a unit square in the local X-Z plane
// with Resolution pixels per world unit, in screen projection one in the X-Y plane with a pixel per unit, drawn
// texel on pixel. The buffer is a named bitmap under the layer's component name, and pointer hits arrive at the
// layer-mouse operations in buffer pixels. Subclasses (or an OnUpdateBuffer handler) write the pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "bitmaps/BitmapList.h"
#include "objects/Layer.h"
#include "values/MeshData.h"

class TdxCustomBufferLayer : public TdxCustomLayer, public IdxBitmapResource {
  DECLARE_CLASS(TdxCustomBufferLayer, TdxCustomLayer)
  static void DescribeClass(TClassBuilder<TdxCustomBufferLayer>& c);

 public:
  explicit TdxCustomBufferLayer(TComponent* AOwner);

  int32_t Resolution() const { return FResolution; }
  // Pixels per world unit; the wanted size follows in camera projection, and the layer repaints either way.
  void SetResolution(int32_t Value);
  uint32_t ModulationColor() const { return FModulationColor; }
  void SetModulationColor(uint32_t Value);
  // The colour as 3D colour text, as streams hold it.
  std::string ModulationColorText() const;
  void SetModulationColorText(const std::string& Value) { SetModulationColor(StringToColor3DText(Value)); }

  TdxBitmap& Buffer() const { return *FBuffer; }
  // A buffer larger than the renderer's textures is drawn in tiles: its side is bounded by memory alone (a side of
  // this many pixels square takes a gigabyte).
  static constexpr int32_t MaxBufferSide = 16384;
  // The planes drawn in camera and in screen projection, unit-sized; Mesh may be replaced by any mesh in the same
  // unit space (it is scaled by Width, Height and Depth).
  TdxMeshData& Mesh() const { return *FMesh; }
  TdxMeshData& ScreenMesh() const { return *FScreenMesh; }
  // The size Buffer takes at the next BeforePaint: Resolution x Width by Resolution x Depth in camera projection,
  // Width by Height in screen projection, rounded half to even and kept within 0 .. MaxBufferSide. A projection
  // change counts from the next size change.
  int32_t BufferWidth() const { return FBufferWidth; }
  int32_t BufferHeight() const { return FBufferHeight; }
  // The size Buffer would take at resolution AResolution, as above.
  std::pair<int32_t, int32_t> BufferSizeAt(int32_t AResolution) const;

  void SetWidth(float Value) override;
  void SetHeight(float Value) override;
  void SetDepth(float Value) override;
  // Renames the layer's entry among the named bitmaps too.
  void SetName(const std::string& NewName) override;

  // Resizes Buffer (clearing its pixels) when the wanted size changed and brings its pixels up to date
  // (PrepareBuffer) before OnBeforePaint, whose handlers may read them.
  void BeforePaint() override;
  // OnUpdateBuffer, then the plane with the buffer as texture, multiplied by ModulationColor and the opacity.
  void Render() override;
  // The box first; a ray that enters it hits the first triangle of the plane it meets in index order. While the
  // layer holds the capture, a miss is retried on the box ten times larger.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
                 const TdxVector& RayDir) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy, const TdxVector& RayPos,
                 const TdxVector& RayDir) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, const TdxVector& RayPos,
               const TdxVector& RayDir) override;

  // The bitmap Render draws.
  virtual TdxBitmap* GetBuffer() { return FBuffer.get(); }
  TdxBitmap* ResourceBitmap() override { return FBuffer.get(); }

  // Fired at the start of every Render: the moment to write the buffer's pixels.
  TNotifyEvent OnUpdateBuffer;

 protected:
  ~TdxCustomBufferLayer() override;
  void Teardown() override;
  // Writes this frame's pixels into Buffer, once it has its size; nothing here.
  virtual void PrepareBuffer() {}
  // Gives Buffer the wanted size (its pixels cleared, unless the caller paints every one before anything reads
  // them) when it has another.
  void SizeBuffer(bool APaintedWhole = false);

 private:
  static uint32_t StringToColor3DText(const std::string& Value);
  void UpdateBufferWidth();
  void UpdateBufferHeight();
  // The hit's buffer pixel to the layer-mouse operation of the kind, the inherited handling done without its own.
  void BufferMouse(TMouseKind Kind, TMouseButton Button, TShiftState Shift, const TdxVector& RayPos,
                   const TdxVector& RayDir);

  int32_t FResolution = 60;
  uint32_t FModulationColor = 0xFFFFFFFF;
  std::unique_ptr<TdxBitmap> FBuffer;
  std::unique_ptr<TdxMeshData> FMesh;
  std::unique_ptr<TdxMeshData> FScreenMesh;
  int32_t FBufferHeight = 0;
  int32_t FBufferWidth = 0;
};

// The buffer layer layouts place: it publishes OnUpdateBuffer and Resolution.
class TdxBufferLayer : public TdxCustomBufferLayer {
  DECLARE_CLASS(TdxBufferLayer, TdxCustomBufferLayer)
  static void DescribeClass(TClassBuilder<TdxBufferLayer>& c);

 public:
  explicit TdxBufferLayer(TComponent* AOwner) : TdxCustomBufferLayer(AOwner) {}
};

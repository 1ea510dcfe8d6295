#pragma once
// A path drawn with the shape's fill and stroke, its own or a named path resource's, placed in its rectangle at
// its own size, fitted, stretched or tiled; and the paint box, which hands the canvas to its handler.
#include <memory>

#include "foundation/PathData.h"
#include "visual/Shape.h"

enum TvxPathWrap { vgPathOriginal, vgPathFit, vgPathStretch, vgPathTile };
template <>
const TEnumNames& EnumNames<TvxPathWrap>();

// Tiles drawn at most along one side: a tiny or flat path in a large shape would otherwise take millions of draws.
inline constexpr int32_t MaxPathTiles = 256;

class TvxPath : public TvxShape {
  DECLARE_CLASS(TvxPath, TvxShape)
  static void DescribeClass(TClassBuilder<TvxPath>& c);

 public:
  explicit TvxPath(TComponent* AOwner);

  // Setting copies the path.
  TvxPathData& Data() const { return *FData; }
  void SetData(const TvxPathData& Value) { FData->Assign(&Value); }
  using TvxShape::SetData;
  TvxPathWrap WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxPathWrap Value);

  // The path's change event.
  virtual void DataChanged(TPersistent* Sender);
  void Paint() override;
  // Against the path stretched onto the shape rectangle, whatever WrapMode places it as; a path of fewer than two
  // points hit-tests as a rectangle.
  bool PointInObject(float X, float Y) override;

 protected:
  ~TvxPath() override;

 private:
  std::unique_ptr<TvxPathData> FData;
  TvxPathWrap FWrapMode = vgPathStretch;
};

using TvxPaintEvent = TEvent<TPersistent*, TvxCanvas*>;

class TvxPaintBox : public TvxVisualObject {
  DECLARE_CLASS(TvxPaintBox, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TvxPaintBox>& c);

 public:
  explicit TvxPaintBox(TComponent* AOwner);

  // Stands in for the visual object's event of the same name.
  TvxPaintEvent OnPaint;
  void Paint() override;

 protected:
  ~TvxPaintBox() override = default;
};

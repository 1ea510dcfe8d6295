#pragma once
// How an area or a line is painted: not at all, with a colour, a gradient, a bitmap, a named resource's brush or
// a visual object. A brush owns its parts for its whole life and reports their changes as its own.
#include <cmath>
#include <memory>
#include <string>

#include "classlib/classlib.h"
#include "foundation/Bitmap.h"
#include "foundation/Bounds.h"
#include "foundation/Color.h"

enum TvxBrushStyle { vgBrushNone, vgBrushSolid, vgBrushGradient, vgBrushBitmap, vgBrushResource, vgBrushVisual };
enum TvxGradientStyle { vgLinearGradient, vgRadialGradient };
// How the canvas lays a bitmap brush over an area.
enum TvxWrapMode { vgWrapTile, vgWrapTileOriginal, vgWrapTileStretch };

template <>
const TEnumNames& EnumNames<TvxBrushStyle>();
template <>
const TEnumNames& EnumNames<TvxGradientStyle>();
template <>
const TEnumNames& EnumNames<TvxWrapMode>();

class TvxBrush;

// What a named brush resource offers (the brush resource object implements it).
class IvxBrushObject {
 public:
  virtual TvxBrush* GetBrush() = 0;

 protected:
  ~IvxBrushObject() = default;
};

// A gradient stop. Editing it notifies nobody; whoever changes stops from outside calls TvxGradient::Change.
class TvxGradientPoint : public TCollectionItem {
  DECLARE_CLASS(TvxGradientPoint, TCollectionItem)
  static void DescribeClass(TClassBuilder<TvxGradientPoint>& c);

 public:
  TvxGradientPoint() = default;

  TvxColor ColorValue() const { return FColor; }
  void SetColorValue(TvxColor Value) { FColor = Value; }
  // The colour as "#AARRGGBB" text, its streamed form.
  std::string GetColor() const { return ColorToString(FColor); }
  void SetColor(const std::string& Value) { FColor = StringToColor(Value); }
  float Offset() const { return FOffset; }
  // NaN is ignored: no stop order or colour lookup can place it.
  void SetOffset(float Value) {
    if (!std::isnan(Value)) FOffset = Value;
  }

  void Assign(const TPersistent* Source) override;

 private:
  TvxColor FColor = 0;
  float FOffset = 0;
};

class TvxGradientPoints : public TCollection {
  DECLARE_CLASS(TvxGradientPoints, TCollection)

 public:
  TvxGradientPoints() : TCollection(TvxGradientPoint::StaticClassInfo()) {}
  // Raises EListError outside the collection.
  TvxGradientPoint* GetPoint(int Index) const { return static_cast<TvxGradientPoint*>(Items(Index)); }
};

class TvxGradient : public TPersistent {
  DECLARE_CLASS(TvxGradient, TPersistent)
  static void DescribeClass(TClassBuilder<TvxGradient>& c);

 public:
  // Opaque black at 0 to opaque white at 1, from (0, 0) to (0, 1).
  TvxGradient();
  ~TvxGradient() override;

  TvxGradientPoints& Points() const { return *FPoints; }
  void SetPoints(const TvxGradientPoints& Value) { FPoints->Assign(&Value); }
  TvxGradientStyle Style() const { return FStyle; }
  void SetStyle(TvxGradientStyle Value);
  // Positions are fractions of the painted rectangle.
  TvxPosition& StartPosition() const { return *FStartPosition; }
  void SetStartPosition(const TvxPosition& Value) { FStartPosition->Assign(&Value); }
  TvxPosition& StopPosition() const { return *FStopPosition; }
  void SetStopPosition(const TvxPosition& Value) { FStopPosition->Assign(&Value); }
  TvxTransform& RadialTransform() const { return *FRadialTransform; }
  void SetRadialTransform(const TvxTransform& Value) { FRadialTransform->Assign(&Value); }

  // The colour at T (clamped to 0..1). Stops are taken in collection order, unsorted, and the last segment that
  // starts at or before T decides; fewer than two stops give 0.
  TvxColor GetColorAt(float T) const;
  // The first stop's colour from text, without notification.
  void SetFirstPointColor(const std::string& Value);
  // Reports stops changed from outside.
  void Change();

  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChanged;

 private:
  bool IsLinear() const { return FStyle == vgLinearGradient; }
  bool IsRadial() const { return FStyle == vgRadialGradient; }
  void PositionChanged();

  std::unique_ptr<TvxGradientPoints> FPoints;
  std::unique_ptr<TvxPosition> FStartPosition;
  std::unique_ptr<TvxPosition> FStopPosition;
  TvxGradientStyle FStyle = vgLinearGradient;
  std::unique_ptr<TvxTransform> FRadialTransform;
};

class TvxBrushBitmap : public TPersistent {
  DECLARE_CLASS(TvxBrushBitmap, TPersistent)
  static void DescribeClass(TClassBuilder<TvxBrushBitmap>& c);

 public:
  TvxBrushBitmap();
  ~TvxBrushBitmap() override;

  // Changes of its pixels do not reach OnChanged.
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& Value) { FBitmap->Assign(&Value); }
  TvxWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TvxWrapMode Value);

  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChanged;

 private:
  std::unique_ptr<TvxBitmap> FBitmap;
  TvxWrapMode FWrapMode = vgWrapTile;
};

// A brush named by a resource object, resolved on first use and held until that object is freed.
class TvxBrushResource : public TPersistent, public IvxFreeNotify {
  DECLARE_CLASS(TvxBrushResource, TPersistent)
  static void DescribeClass(TClassBuilder<TvxBrushResource>& c);

 public:
  TvxBrushResource() = default;
  ~TvxBrushResource() override;

  // A brush resource object (implementing IvxBrushObject), not owned.
  TvxObject* Resource() const { return FResource; }
  void SetResource(TvxObject* Obj);
  // A different name does not resolve again while a resource is held.
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& Value);
  // The resource's brush, looking ResourceName up on first use; nil when none.
  TvxBrush* GetBrush();

  void Assign(const TPersistent* Source) override;
  void FreeNotify(TvxObject* AObject) override;

 private:
  TvxObject* FResource = nullptr;
  std::string FResourceName;
};

class TvxBrush : public TPersistent {
  DECLARE_CLASS(TvxBrush, TPersistent)
  static void DescribeClass(TClassBuilder<TvxBrush>& c);

 public:
  // The defaults decide what the stream stores.
  TvxBrush(TvxBrushStyle ADefaultStyle, TvxColor ADefaultColor);
  ~TvxBrush() override;

  TvxColor ColorValue() const { return FColor; }
  void SetColorValue(TvxColor Value);
  // The colour as "#AARRGGBB" text; setting it while the style is vgBrushGradient also sets the first stop.
  std::string GetColor() const { return ColorToString(FColor); }
  void SetColor(const std::string& Value);
  // The colour the brush paints with: a resource brush's, followed through chains of resources.
  TvxColor GetColorValue() const;
  TvxBrushStyle Style() const { return FStyle; }
  void SetStyle(TvxBrushStyle Value);
  TvxBrushStyle DefStyle() const { return FDefStyle; }
  TvxColor DefColor() const { return FDefColor; }

  // The parts; setting one copies the value into the owned part.
  TvxGradient& Gradient() const { return *FGradient; }
  void SetGradient(const TvxGradient& Value) { FGradient->Assign(&Value); }
  TvxVisual& Visual() const { return *FVisual; }
  void SetVisual(const TvxVisual& Value) { FVisual->Assign(&Value); }
  TvxBrushResource& Resource() const { return *FResource; }
  void SetResource(const TvxBrushResource& Value) { FResource->Assign(&Value); }
  TvxBrushBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBrushBitmap& Value) { FBitmap->Assign(&Value); }

  // Copies the painted colour, the defaults and the style, and only the part the style uses.
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChanged;

 private:
  bool IsColorStored() const { return FStyle == vgBrushSolid && FColor != FDefColor; }
  bool IsStyleStored() const { return FStyle != FDefStyle; }
  bool IsGradientStored() const { return FStyle == vgBrushGradient; }
  bool IsBitmapStored() const { return FStyle == vgBrushBitmap; }
  bool IsResourceStored() const { return FStyle == vgBrushResource; }
  bool IsVisualStored() const { return FStyle == vgBrushVisual; }
  void PartChanged();

  TvxColor FColor;
  TvxBrushStyle FStyle;
  std::unique_ptr<TvxGradient> FGradient;
  std::unique_ptr<TvxVisual> FVisual;
  TvxBrushStyle FDefStyle;
  TvxColor FDefColor;
  std::unique_ptr<TvxBrushResource> FResource;
  std::unique_ptr<TvxBrushBitmap> FBitmap;
};

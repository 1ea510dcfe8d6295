#pragma once
// The six raster effects: drop shadow, blur, outer and inner glow, bevel and mirror reflection. Each turns the
// picture of its parent, rendered into a bitmap grown by GetRect with the parent at GetOffset, into its own picture
// in place; the parent draws it beneath itself, over itself (inner glow) or instead of itself (blur, bevel).
// Setters compare before clamping, and a change marks the parent's picture stale and repaints it.
#include <cstdint>
#include <string>

#include "foundation/Color.h"
#include "visual/Effect.h"

class TvxShadowEffect : public TvxEffect {
  DECLARE_CLASS(TvxShadowEffect, TvxEffect)
  static void DescribeClass(TClassBuilder<TvxShadowEffect>& c);

 public:
  explicit TvxShadowEffect(TComponent* AOwner);

  float Distance() const { return FDistance; }
  void SetDistance(float Value);
  // Degrees; 45 falls to the lower right.
  float Direction() const { return FDirection; }
  void SetDirection(float Value);
  // 0 .. 3.
  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);
  // 0 .. 1.
  float Opacity() const { return FOpacity; }
  void SetOpacity(float Value);
  std::string ShadowColor() const { return ColorToString(FShadowColor); }
  void SetShadowColor(const std::string& Value);

  TvxRect GetRect(const TvxRect& ARect) override;
  TvxPoint GetOffset() override;
  void ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) override;
  bool DrawsFromAlpha() const override { return true; }
  // Also where the silhouette lies that cuts the shadow away under the object.
  TvxPixelRect SourceRect(const TvxPixelRect& AShown, const TvxPixelRect& AWhole, float AScale) override;

 protected:
  int64_t Reach(float AScale) const override;

 private:
  // Where the object lies relative to its shadow, in picture pixels.
  int32_t MaskShiftX(float AScale) const;
  int32_t MaskShiftY(float AScale) const;
  bool IsShadowColorStored() const;

  float FDistance = 3;
  float FDirection = 45;
  float FSoftness = 0.3f;
  float FOpacity = 0.6f;
  TvxColor FShadowColor = 0xFF000000;
};

class TvxBlurEffect : public TvxEffect {
  DECLARE_CLASS(TvxBlurEffect, TvxEffect)
  static void DescribeClass(TClassBuilder<TvxBlurEffect>& c);

 public:
  explicit TvxBlurEffect(TComponent* AOwner);

  // 0 .. 9.
  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);

  TvxRect GetRect(const TvxRect& ARect) override;
  TvxPoint GetOffset() override;
  void ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) override;
  TvxPixelRect ChangedPart(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float AScale) override {
    return ChangedWithinReach(AChanged, AWhole, AScale);
  }

 protected:
  int64_t Reach(float AScale) const override;

 private:
  float FSoftness = 0.3f;
};

class TvxGlowEffect : public TvxEffect {
  DECLARE_CLASS(TvxGlowEffect, TvxEffect)
  static void DescribeClass(TClassBuilder<TvxGlowEffect>& c);

 public:
  explicit TvxGlowEffect(TComponent* AOwner);

  // 0 .. 9.
  float Softness() const { return FSoftness; }
  void SetSoftness(float Value);
  std::string GlowColor() const { return ColorToString(FGlowColor); }
  void SetGlowColor(const std::string& Value);
  // 0 .. 1.
  float Opacity() const { return FOpacity; }
  void SetOpacity(float Value);

  TvxRect GetRect(const TvxRect& ARect) override;
  TvxPoint GetOffset() override;
  void ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) override;
  bool DrawsFromAlpha() const override { return true; }
  TvxPixelRect ChangedPart(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float AScale) override {
    return ChangedWithinReach(AChanged, AWhole, AScale);
  }

 protected:
  int64_t Reach(float AScale) const override;
  // Trunc(20 Softness): the outer glow adds 4 to it, the inner one takes it as it is.
  int32_t SoftnessGrowth() const;
  // Colours the silhouette, blurs it and removes it where the silhouette itself lies.
  void Glow(TvxBitmap& ABitmap) const;

 private:
  bool IsGlowColorStored() const;

  float FSoftness = 0.4f;
  TvxColor FGlowColor = 0xFFFFD700;
  float FOpacity = 0.9f;
};

// The glow of the edges bleeding inwards, drawn over the object.
class TvxInnerGlowEffect : public TvxGlowEffect {
  DECLARE_CLASS(TvxInnerGlowEffect, TvxGlowEffect)

 public:
  explicit TvxInnerGlowEffect(TComponent* AOwner);

  TvxRect GetRect(const TvxRect& ARect) override;
  TvxPoint GetOffset() override;
  void ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) override;
};

class TvxBevelEffect : public TvxEffect {
  DECLARE_CLASS(TvxBevelEffect, TvxEffect)
  static void DescribeClass(TClassBuilder<TvxBevelEffect>& c);

 public:
  explicit TvxBevelEffect(TComponent* AOwner);

  // Degrees: where the light comes from.
  float Direction() const { return FDirection; }
  void SetDirection(float Value);
  // The blur radius of the height field, and the strength of the shading.
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value);

  TvxRect GetRect(const TvxRect& ARect) override;
  TvxPoint GetOffset() override;
  void ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) override;

 protected:
  int64_t Reach(float AScale) const override;

 private:
  float FDirection = 45;
  int32_t FSize = 10;
};

class TvxReflectionEffect : public TvxEffect {
  DECLARE_CLASS(TvxReflectionEffect, TvxEffect)
  static void DescribeClass(TClassBuilder<TvxReflectionEffect>& c);

 public:
  explicit TvxReflectionEffect(TComponent* AOwner);

  // Pixels between the object and its reflection.
  int32_t Offset() const { return FOffset; }
  void SetOffset(int32_t Value);
  // Any value; the alpha it gives is kept within 0 .. 255.
  float Opacity() const { return FOpacity; }
  void SetOpacity(float Value);
  // The part of the height that fades out, 0.1 .. 1.
  float Length() const { return FLength; }
  void SetLength(float Value);

  TvxRect GetRect(const TvxRect& ARect) override;
  TvxPoint GetOffset() override;
  void ProcessEffect(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale) override;
  // The rows shown are the mirror of the rows rendered, those past the fade excepted.
  TvxPixelRect SourceRect(const TvxPixelRect& AShown, const TvxPixelRect& AWhole, float AScale) override;
  TvxPixelRect ProcessPart(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale, const TvxPixelRect& ASource,
                           const TvxPixelRect& AWhole) override;
  // Each row is made from its mirror row alone.
  TvxPixelRect ChangedPart(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float AScale) override;

 private:
  // How many rows from the top of the whole picture show something.
  int64_t FadeRows(const TvxPixelRect& AWhole) const;
  static TvxPixelRect Mirror(const TvxPixelRect& ARect, const TvxPixelRect& AWhole);
  int32_t FOffset = 0;
  float FOpacity = 0.5f;
  float FLength = 0.5f;
};

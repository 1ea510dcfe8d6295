#pragma once
// The base of the raster effects: non-visual children of a visual object that filter its picture. The parent renders
// itself into a bitmap grown by GetRect, the effect filters it in ProcessEffect, and the result is drawn beneath the
// parent, over it (DrawAfter) or instead of it (DisablePaint).
#include <cstdint>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/NumberText.h"
#include "model/Object.h"

class TvxBitmap;
class TvxCanvas;

// Whole pixels of an effect's picture, right and bottom excluded. The whole picture can be far larger than what is
// shown of it, so parts of it are made and filtered on their own.
struct TvxPixelRect {
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int64_t Width() const { return Right - Left; }
  int64_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(const TvxPixelRect& R) const {
    return R.IsEmpty() || (Left <= R.Left && Top <= R.Top && R.Right <= Right && R.Bottom <= Bottom);
  }
  bool operator==(const TvxPixelRect&) const = default;
};
TvxPixelRect IntersectPixelRects(const TvxPixelRect& A, const TvxPixelRect& B);
TvxPixelRect UnionPixelRects(const TvxPixelRect& A, const TvxPixelRect& B);
TvxPixelRect InflatePixelRect(const TvxPixelRect& R, int64_t D);

class TvxEffect : public TvxObject, public IvxEffectNode {
  DECLARE_CLASS(TvxEffect, TvxObject)
  static void DescribeClass(TClassBuilder<TvxEffect>& c);

 public:
  explicit TvxEffect(TComponent* AOwner);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Conditions on the parent's state, "IsMouseOver=true;IsFocused=false", that switch the effect on and off.
  const std::string& Trigger() const { return FTrigger; }
  void SetTrigger(const std::string& Value) { FTrigger = Value; }
  bool DisablePaint() const { return FDisablePaint; }
  bool DrawAfter() const { return FDrawAfter; }

  // The room the effect takes, given the parent's local rect (0, 0, Width, Height).
  virtual TvxRect GetRect(const TvxRect& ARect) { return ARect; }
  // Where the parent's (0, 0) lies inside the bitmap whose rect is GetRect, in local units.
  virtual TvxPoint GetOffset() = 0;
  // Filters ABitmap in place; the parent is painted in it at GetOffset times AScale (its absolute X scale).
  virtual void ProcessEffect(TvxCanvas* /*ACanvas*/, TvxBitmap& /*ABitmap*/, float /*AScale*/) {}
  // Only the silhouette (the alpha) of the parent's rendering makes the picture, not its colours.
  virtual bool DrawsFromAlpha() const { return false; }
  // The part of the whole picture AWhole that must be rendered for the pixels of AShown to come out as the whole
  // picture filtered would show them: AShown grown by how far the filter reaches, within AWhole.
  virtual TvxPixelRect SourceRect(const TvxPixelRect& AShown, const TvxPixelRect& AWhole, float AScale);
  // Filters ABitmap, the part ASource of the whole picture AWhole rendered as ProcessEffect expects it; answers
  // which part of the whole picture the filtered pixels are.
  virtual TvxPixelRect ProcessPart(TvxCanvas* ACanvas, TvxBitmap& ABitmap, float AScale, const TvxPixelRect& ASource,
                                   const TvxPixelRect& AWhole);
  // The part of the filtered whole picture AWhole that a change of the rendering within AChanged can alter. The
  // whole picture unless the filter is known to be local; a picture then is filtered again only where it changed.
  virtual TvxPixelRect ChangedPart(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float AScale);
  // Counts the changes of the effect's own settings: a picture made at another count is stale, whatever the
  // rendering it draws from.
  uint64_t Changes() const { return FChanges; }
  // Enabled follows the last condition of Trigger that names a Boolean property of AInstance; nothing happens
  // unless ATrigger occurs in Trigger.
  void ApplyTrigger(TvxObject* AInstance, const std::string& ATrigger) override;

  // The parent's effect cache and update rect are stale; the parent repaints over the room the effect takes,
  // enabled or not, so that a just-disabled effect leaves nothing behind.
  void UpdateParentEffects();
  // The host's detail (IvxScene::GetDetail) the picture is made at: its blur radii are that many times theirs.
  // Set by the parent before it makes or measures the picture.
  float Detail() const { return FDetail; }
  void SetDetail(float Value) { FDetail = Value >= 1 && Value <= MaxDetail ? Value : 1; }
  static constexpr float MaxDetail = 64;

 protected:
  // How many pixels beyond a pixel the filter reads, at the parent's absolute X scale.
  virtual int64_t Reach(float /*AScale*/) const { return 0; }
  // A size in pixels of the design (a blur radius) at the detail the picture is made at.
  int32_t AtDetail(int32_t Pixels) const { return SaturatingRound<int32_t>(float(Pixels) * FDetail); }
  // For filters whose every pixel is made from the rendering within Reach of it.
  TvxPixelRect ChangedWithinReach(const TvxPixelRect& AChanged, const TvxPixelRect& AWhole, float AScale) const;
  // Set by the concrete constructors.
  void SetDisablePaint(bool Value) { FDisablePaint = Value; }
  void SetDrawAfter(bool Value) { FDrawAfter = Value; }

 private:
  bool FEnabled = true;
  std::string FTrigger;
  bool FDisablePaint = false;
  bool FDrawAfter = false;
  uint64_t FChanges = 0;
  float FDetail = 1;
};

#pragma once
// The picture viewer: a scroll box showing its bitmap at BitmapScale over a background brush (a checkerboard tile
// shows transparency), centred while smaller than the viewport. Dragging the picture pans it, the wheel and the
// bars scroll it, BestFit fits it. Shown smaller than three quarters, the picture is drawn from a copy averaged
// down to the shown size once per bitmap and scale, so a frame reads one pixel per pixel shown.
#include <memory>

#include "controls/ScrollBox.h"
#include "foundation/Bitmap.h"
#include "foundation/Brush.h"

class TvxViewerPicture;

// The picture averaged down to AWidth x AHeight (each no larger than the picture's): every new pixel is the mean of
// the source area it covers, partly covered pixels weighted by their share; premultiplied channels average exactly.
// Large pictures are made on several threads; any thread may ask, the picture read only.
void ReduceBitmap(const TvxBitmap& ASource, int AWidth, int AHeight, TvxBitmap& AInto);

class TvxImageViewer : public TvxScrollBox {
  DECLARE_CLASS(TvxImageViewer, TvxScrollBox)
  static void DescribeClass(TClassBuilder<TvxImageViewer>& c);

 public:
  // BitmapScale is kept within these.
  static constexpr float MinBitmapScale = 0.001f;
  static constexpr float MaxBitmapScale = 1000.0f;
  // Below this scale the picture is drawn from a copy made at the scale: drawing pictures smaller than that straight
  // takes a costly smoothing filter over the whole shown area at every frame.
  static constexpr float ReducedBelow = 0.75f;

  explicit TvxImageViewer(TComponent* AOwner);

  // Code that draws into the bitmap without its change event (a render target) calls Realign afterwards.
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& Value) { FBitmap->Assign(&Value); }
  // Keeps the picture point at the viewport's centre where it is.
  float BitmapScale() const { return FBitmapScale; }
  void SetBitmapScale(float Value);
  TvxBrush& BackgroundFill() const { return *FBackgroundFill; }
  void SetBackgroundFill(const TvxBrush& Value) { FBackgroundFill->Assign(&Value); }
  // The largest scale, at most 1, at which the whole picture shows without scroll bars.
  void BestFit();
  // The room the viewport has once the scroll bars are gone.
  TvxPoint Room();

  // What a frame draws from at the current scale: the bitmap, or the copy reduced to the shown size.
  TvxBitmap* ShownBitmap();
  // The picture's rectangle in content coordinates.
  TvxRect PictureRect() const;

  // Takes the bitmap's size anew and forgets the reduced copy.
  void Realign() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y, float Dx, float Dy) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  ~TvxImageViewer() override;
  void ArrangeContent(const TvxPoint& ASize) override;

 private:
  friend class TvxViewerPicture;
  void BitmapChanged(TPersistent* Sender);
  void BackgroundChanged(TPersistent* Sender);
  void PaintPicture(TvxViewerPicture* APicture);
  void DropReduced();

  std::unique_ptr<TvxBitmap> FBitmap;
  std::unique_ptr<TvxBrush> FBackgroundFill;
  float FBitmapScale = 1;
  TWeak<TvxViewerPicture> FPicture;
  std::unique_ptr<TvxBitmap> FReduced;
  bool FPanning = false;
  TvxPoint FPanFrom{0, 0};
  TvxPoint FPanStart{0, 0};
};

#pragma once
// Tool and status bars: the bars are styled surfaces that hold their buttons and texts by alignment; a tool button
// is a speed button with an icon above its text; a status bar's style carries a working size grip.
#include <memory>

#include "controls/Buttons.h"
#include "foundation/Bitmap.h"

class TvxToolBar : public TvxControl {
  DECLARE_CLASS(TvxToolBar, TvxControl)

 public:
  explicit TvxToolBar(TComponent* AOwner) : TvxControl(AOwner) {}

 protected:
  ~TvxToolBar() override = default;
};

// Shows Bitmap in its style's "image" part, BitmapSize pixels high with BitmapPadding around it; with an empty
// bitmap the text has the whole button.
class TvxToolButton : public TvxSpeedButton {
  DECLARE_CLASS(TvxToolButton, TvxSpeedButton)
  static void DescribeClass(TClassBuilder<TvxToolButton>& c);

 public:
  explicit TvxToolButton(TComponent* AOwner);

  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& Value) { FBitmap->Assign(&Value); }
  float BitmapSize() const { return FBitmapSize; }
  void SetBitmapSize(float Value);
  float BitmapPadding() const { return FBitmapPadding; }
  void SetBitmapPadding(float Value);

 protected:
  ~TvxToolButton() override;
  void ApplyStyle() override;

 private:
  void BitmapChanged(TPersistent* Sender);
  void UpdateImage();

  std::unique_ptr<TvxBitmap> FBitmap;
  float FBitmapSize = 32;
  float FBitmapPadding = 0;
};

class TvxStatusBar : public TvxControl {
  DECLARE_CLASS(TvxStatusBar, TvxControl)

 public:
  explicit TvxStatusBar(TComponent* AOwner) : TvxControl(AOwner) {}

 protected:
  ~TvxStatusBar() override = default;
};

class TvxHudStatusBar : public TvxStatusBar {
  DECLARE_CLASS(TvxHudStatusBar, TvxStatusBar)

 public:
  explicit TvxHudStatusBar(TComponent* AOwner) : TvxStatusBar(AOwner) {}

 protected:
  ~TvxHudStatusBar() override = default;
};

/*
 * Supplies class information for the bars and keeps a tool button's icon in step with its style.
 * The bitmap, its size and its padding live in the button, so they can be set before a style
 * exists. A change to one of them, or a newly applied style, ends in UpdateImage, which pushes all
 * three into the style's image part.
 */
#include "controls/ToolBars.h"

#include <cmath>

#include "visual/Image.h"

const TClassInfo& TvxToolBar::StaticClassInfo() { return ClassInfoOf<TvxToolBar>("TvxToolBar"); }

const TClassInfo& TvxToolButton::StaticClassInfo() { return ClassInfoOf<TvxToolButton>("TvxToolButton"); }

void TvxToolButton::DescribeClass(TClassBuilder<TvxToolButton>& c) {
  using T = TvxToolButton;
  c.Property("Bitmap", &T::Bitmap, &T::SetBitmap);
  c.Property("BitmapSize", &T::BitmapSize, &T::SetBitmapSize).Default(32.0f);
  c.Property("BitmapPadding", &T::BitmapPadding, &T::SetBitmapPadding).Default(0.0f);
}

TvxToolButton::TvxToolButton(TComponent* AOwner) : TvxSpeedButton(AOwner), FBitmap(std::make_unique<TvxBitmap>()) {
  // SetBitmap only assigns into this object and never calls UpdateImage itself; the refresh
  // arrives through this handler.
  FBitmap->OnChange.Bind(this, &TvxToolButton::BitmapChanged);
}

TvxToolButton::~TvxToolButton() = default;

void TvxToolButton::SetBitmapSize(float Value) {
  // NaN compares unequal even to itself, so without its own test it would pass as a new size.
  if (FBitmapSize == Value || std::isnan(Value)) return;
  FBitmapSize = Value;
  UpdateImage();
}

void TvxToolButton::SetBitmapPadding(float Value) {
  if (FBitmapPadding == Value || std::isnan(Value)) return;
  FBitmapPadding = Value;
  UpdateImage();
}

void TvxToolButton::BitmapChanged(TPersistent*) { UpdateImage(); }

void TvxToolButton::UpdateImage() {
  auto* image = StyleObject() ? dynamic_cast<TvxImage*>(StyleObject()->FindResource("image")) : nullptr;
  if (!image) return;
  // An empty bitmap still has one pixel.
  const bool shown = FBitmap->Width() > 1 || FBitmap->Height() > 1;
  // Alignment keeps room for hidden parts too: without an icon the part takes no room at all.
  const float padding = shown ? FBitmapPadding : 0;
  image->SetBitmap(*FBitmap);
  image->SetPadding(TvxBounds(MakeRect(padding, padding, padding, padding)));
  image->SetHeight(shown ? FBitmapSize : 0);
  image->SetVisible(shown);
  // A new padding alone does not move the part.
  if (TvxVisualObject* owner = image->Parent() ? image->Parent()->GetVisual() : nullptr) owner->Realign();
}

void TvxToolButton::ApplyStyle() {
  const TWeak<TvxToolButton> self(this);
  inherited::ApplyStyle();
  // The inherited call may end with the button freed, so the weak reference is asked before a
  // member is touched.
  if (self) UpdateImage();
}

const TClassInfo& TvxStatusBar::StaticClassInfo() { return ClassInfoOf<TvxStatusBar>("TvxStatusBar"); }
const TClassInfo& TvxHudStatusBar::StaticClassInfo() { return ClassInfoOf<TvxHudStatusBar>("TvxHudStatusBar"); }

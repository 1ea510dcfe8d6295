/*
 * Chooses a picture and shares the button's area between it and the text. Changes of a bitmap, the
 * layout, the text or the style all end in PlaceParts, which asks the virtual ShownBitmap for the
 * picture and sets up the style's image and text parts afresh. The state button overrides
 * ShownBitmap and calls PlaceParts again after each mouse event that can change its answer.
 * Nothing is placed until a style with an image part is there, so ApplyStyle repeats the work for
 * each new copy.
 */
#include "controls/BitmapButton.h"

#include <algorithm>

#include "visual/Image.h"
#include "visual/Text.h"

namespace {

// A line of the button's text, and the room kept around the picture.
constexpr float TextLineHeight = 18;
constexpr float PictureInset = 4;

// An empty bitmap still has one pixel.
bool HasPicture(const TvxBitmap& ABitmap) { return ABitmap.Width() > 1 || ABitmap.Height() > 1; }

}  // namespace

template <>
const TEnumNames& EnumNames<TvxButtonLayout>() {
  static const TEnumNames names{"vgGlyphLeft", "vgGlyphRight", "vgGlyphTop", "vgGlyphBottom"};
  return names;
}

// Bitmap button

const TClassInfo& TvxBitmapButton::StaticClassInfo() { return ClassInfoOf<TvxBitmapButton>("TvxBitmapButton"); }

void TvxBitmapButton::DescribeClass(TClassBuilder<TvxBitmapButton>& c) {
  using T = TvxBitmapButton;
  c.Property("Bitmap", &T::Bitmap, &T::SetBitmap);
  c.Property("BitmapLayout", &T::BitmapLayout, &T::SetBitmapLayout).Default(vgGlyphTop);
}

TvxBitmapButton::TvxBitmapButton(TComponent* AOwner) : TvxButton(AOwner), FBitmap(std::make_unique<TvxBitmap>()) {
  // SetBitmap only assigns into FBitmap; the parts follow through this event, which also covers a
  // caller changing the bitmap in place.
  FBitmap->OnChange.Bind(this, &TvxBitmapButton::BitmapChanged);
}

TvxBitmapButton::~TvxBitmapButton() = default;

void TvxBitmapButton::SetBitmapLayout(TvxButtonLayout Value) {
  if (FBitmapLayout == Value) return;
  FBitmapLayout = Value;
  PlaceParts();
}

void TvxBitmapButton::BitmapChanged(TPersistent*) { PlaceParts(); }

// Looked up afresh on each call, since the style object can be replaced. The result is also null
// when the part named "image" is not a TvxImage.
TvxImage* TvxBitmapButton::ImagePart() const {
  return StyleObject() ? dynamic_cast<TvxImage*>(StyleObject()->FindResource("image")) : nullptr;
}

void TvxBitmapButton::PlaceParts() {
  if (IsDestroying()) return;
  TvxImage* image = ImagePart();
  if (!image) return;
  const TvxBitmap& shown = ShownBitmap();
  const bool picture = HasPicture(shown);
  // The picture is handed over even when it is empty, so the part does not keep the one shown
  // before.
  image->SetBitmap(shown);
  image->SetVisible(picture);
  TvxText* text = TextObject();
  const bool words = text && !Text().empty();
  if (text) text->SetVisible(words);
  // Hidden parts leave the alignment, so the other part has the whole button.
  if (!picture) {
    image->SetAlign(vaNone);
    image->SetWidth(0);
    image->SetHeight(0);
  }
  if (!words && text) {
    text->SetAlign(vaNone);
    text->SetWidth(0);
    text->SetHeight(0);
  }
  const bool beside = FBitmapLayout == vgGlyphLeft || FBitmapLayout == vgGlyphRight;
  if (picture) {
    const float i = PictureInset;
    TvxRect pad{i, i, i, i};
    // The side facing the text gives up its inset: with vgGlyphTop and a text the bottom is 0 and
    // the other three sides stay 4. Without a text all four stay 4.
    if (words) {
      if (FBitmapLayout == vgGlyphLeft) pad.Right = 0;
      if (FBitmapLayout == vgGlyphRight) pad.Left = 0;
      if (FBitmapLayout == vgGlyphTop) pad.Bottom = 0;
      if (FBitmapLayout == vgGlyphBottom) pad.Top = 0;
    }
    image->SetPadding(TvxBounds(pad));
    if (words && beside) {
      // A square picture as high as the button; sized once aligned, since a client part fills the rest.
      image->SetAlign(FBitmapLayout == vgGlyphLeft ? vaLeft : vaRight);
      // A button 30 high gives a width of 22, matching the height left between the two insets of
      // 4. Below a height of 8 the width stops at 0.
      image->SetWidth(std::max(Height() - 2 * i, 0.0f));
    } else {
      image->SetAlign(vaClient);
    }
  }
  if (words) {
    if (picture && !beside) {
      // The text takes a strip of fixed height on the side opposite the picture, and the picture,
      // aligned to the client area above, gets what is left.
      text->SetAlign(FBitmapLayout == vgGlyphTop ? vaBottom : vaTop);
      text->SetHeight(TextLineHeight);
    } else {
      text->SetAlign(vaClient);
    }
  }
  // Realigns the parent of the image part once, after both parts have their final settings.
  if (TvxVisualObject* owner = image->Parent() ? image->Parent()->GetVisual() : nullptr) owner->Realign();
}

void TvxBitmapButton::ApplyStyle() {
  // The inherited call may free the button, so PlaceParts runs only if the weak reference still
  // holds.
  const TWeak<TvxBitmapButton> self(this);
  inherited::ApplyStyle();
  if (self) PlaceParts();
}

// Bitmap state button

const TClassInfo& TvxBitmapStateButton::StaticClassInfo() {
  return ClassInfoOf<TvxBitmapStateButton>("TvxBitmapStateButton");
}

void TvxBitmapStateButton::DescribeClass(TClassBuilder<TvxBitmapStateButton>& c) {
  using T = TvxBitmapStateButton;
  c.Property("BitmapHot", &T::BitmapHot, &T::SetBitmapHot);
  c.Property("BitmapDown", &T::BitmapDown, &T::SetBitmapDown);
}

TvxBitmapStateButton::TvxBitmapStateButton(TComponent* AOwner)
    : TvxBitmapButton(AOwner), FBitmapHot(std::make_unique<TvxBitmap>()), FBitmapDown(std::make_unique<TvxBitmap>()) {
  // No look of its own: the bitmap button's, from the host's style first.
  InitResource("bitmapbuttonstyle");
  FBitmapHot->OnChange.Bind(this, &TvxBitmapStateButton::StateBitmapChanged);
  FBitmapDown->OnChange.Bind(this, &TvxBitmapStateButton::StateBitmapChanged);
}

TvxBitmapStateButton::~TvxBitmapStateButton() = default;

// Tries the pictures from the most specific state down. A pressed button without a BitmapDown
// picture shows BitmapHot even if the pointer has left it, and Bitmap if that is empty too.
const TvxBitmap& TvxBitmapStateButton::ShownBitmap() const {
  if (IsPressed() && HasPicture(*FBitmapDown)) return *FBitmapDown;
  if ((IsPressed() || IsMouseOver()) && HasPicture(*FBitmapHot)) return *FBitmapHot;
  return Bitmap();
}

void TvxBitmapStateButton::MouseEnter() {
  const TWeak<TvxBitmapStateButton> self(this);
  inherited::MouseEnter();
  if (self) PlaceParts();
}

void TvxBitmapStateButton::MouseLeave() {
  const TWeak<TvxBitmapStateButton> self(this);
  inherited::MouseLeave();
  if (self) PlaceParts();
}

void TvxBitmapStateButton::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxBitmapStateButton> self(this);
  // The inherited call comes first because it sets IsPressed, which ShownBitmap reads when
  // PlaceParts asks for the picture.
  inherited::MouseDown(Button, Shift, X, Y);
  if (self) PlaceParts();
}

void TvxBitmapStateButton::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  const TWeak<TvxBitmapStateButton> self(this);
  // The button is released in here before its click runs, and a click handler may free it.
  inherited::MouseUp(Button, Shift, X, Y);
  if (self) PlaceParts();
}

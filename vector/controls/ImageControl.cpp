/*
 * Shows a picture through the style's "image" part and tells handlers and bound controls when it
 * changes. The control owns one bitmap for its whole life; new pictures are copied or loaded into
 * it, and its OnChange leads to BitmapChanged, which repaints the part and passes the news on. The
 * compound image sets a label beside such a control, hands data to it and repeats its change
 * event.
 */
#include "controls/ImageControl.h"

#include <algorithm>

#include "controls/Labels.h"
#include "model/Registry.h"
#include "visual/Image.h"

namespace {

constexpr float CaptionWidth = 55;

bool SamePicture(const TvxBitmap& A, const TvxBitmap& B) {
  if (A.Resource() != B.Resource() || A.ResourceName() != B.ResourceName()) return false;
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  // Without pixels on one side there is nothing to compare: the two match only when both have
  // none.
  if (!A.Bits() || !B.Bits()) return A.Bits() == B.Bits();
  // Widened before multiplying, so the pixel count of a large picture does not overflow int.
  const size_t count = size_t(A.Width()) * size_t(A.Height());
  return std::equal(A.Bits(), A.Bits() + count, B.Bits());
}

}  // namespace

// Image control

const TClassInfo& TvxImageControl::StaticClassInfo() { return ClassInfoOf<TvxImageControl>("TvxImageControl"); }

void TvxImageControl::DescribeClass(TClassBuilder<TvxImageControl>& c) {
  c.Property("Bitmap", &TvxImageControl::Bitmap, &TvxImageControl::SetBitmap);
  c.Event("OnChange", &TvxImageControl::OnChange);
}

TvxImageControl::TvxImageControl(TComponent* AOwner)
    : TvxControl(AOwner), FBitmap(std::make_unique<TvxBitmap>(1, 1)) {
  SetCanFocused(true);
  FBitmap->OnChange.Bind(this, &TvxImageControl::BitmapChanged);
}

TvxImageControl::~TvxImageControl() = default;

void TvxImageControl::SetBitmap(const TvxBitmap& Value) {
  // An equal picture is not assigned, so controls bound to each other do not keep updating in
  // turn.
  if (&Value == FBitmap.get() || SamePicture(Value, *FBitmap)) return;
  // Copied into the owned bitmap rather than replacing it, which would lose the OnChange binding
  // made in the constructor.
  FBitmap->Assign(&Value);
}

void TvxImageControl::BitmapChanged(TPersistent*) {
  // An OnChange handler may free the control.
  const TWeak<TvxImageControl> self(this);
  if (TvxImage* part = FImagePart.Get()) {
    part->SetEffectsDirty();
    part->Repaint();
  }
  SetEffectsDirty();
  OnChange(this);
  if (self) UpdateBoundControls();
}

void TvxImageControl::ApplyStyle() {
  const TWeak<TvxImageControl> self(this);
  inherited::ApplyStyle();
  if (!self) return;
  auto* part = dynamic_cast<TvxImage*>(FindResource("image"));
  FImagePart.Reset(part);
  // The part shows this control's bitmap through a resource link: one picture in memory, however large.
  if (part) part->Bitmap().SetResource(this);
}

void TvxImageControl::FreeStyle() {
  // Dropped before the base releases the style, so a bitmap change meanwhile does not reach a part
  // that is going away.
  FImagePart.Reset(nullptr);
  inherited::FreeStyle();
}

TVariant TvxImageControl::GetData() { return ObjectToString(this); }

void TvxImageControl::SetData(const TVariant& Value) {
  // A value that is not an object string is taken as a file path; an object string leads to an
  // object whose picture is copied.
  if (!IsObjectString(Value)) {
    // A missing or unreadable file leaves the picture as it was.
    FBitmap->LoadFromFile(Value.AsString());
    return;
  }
  TvxObject* source = StringToObject(Value);
  // GetData gives this control's own object string, so the value may come back to its source,
  // where there is nothing to copy.
  if (source == this) return;
  if (auto* image = dynamic_cast<TvxImage*>(source)) {
    SetBitmap(image->Bitmap());
  } else if (auto* holder = dynamic_cast<IvxBitmapObject*>(source)) {
    if (TvxBitmap* b = holder->GetBitmap()) SetBitmap(*b);
  }
}

// Compound image

const TClassInfo& TvxCompoundImage::StaticClassInfo() { return ClassInfoOf<TvxCompoundImage>("TvxCompoundImage"); }

void TvxCompoundImage::DescribeClass(TClassBuilder<TvxCompoundImage>& c) {
  c.Property("Text", &TvxCompoundImage::Text, &TvxCompoundImage::SetText);
  c.Event("OnChange", &TvxCompoundImage::OnChange);
}

TvxCompoundImage::TvxCompoundImage(TComponent* AOwner) : TvxControl(AOwner) {
  // Parts of this control: never written with it, so a layout read back makes them once.
  auto* label = new TvxLabel(this);
  label->SetAlign(vaLeft);
  label->SetWidth(CaptionWidth);
  label->SetLocked(true);
  label->SetStored(false);
  label->SetParent(this);
  FLabel.Reset(label);
  auto* image = new TvxImageControl(this);
  image->SetAlign(vaClient);
  image->SetLocked(true);
  image->SetStored(false);
  image->SetParent(this);
  image->OnChange.Bind(this, &TvxCompoundImage::ImageChanged);
  FImage.Reset(image);
}

const std::u16string& TvxCompoundImage::Text() const {
  // Text returns a reference, so the empty string given when the label is gone must outlive the
  // call.
  static const std::u16string none;
  return FLabel ? FLabel->Text() : none;
}

void TvxCompoundImage::SetText(const std::u16string& Value) {
  if (TvxLabel* label = FLabel.Get()) label->SetText(Value);
}

void TvxCompoundImage::ImageChanged(TPersistent*) {
  // The handler may free this control, so the bound controls are updated only if it is still
  // there.
  const TWeak<TvxCompoundImage> self(this);
  OnChange(this);
  if (self) UpdateBoundControls();
}

TVariant TvxCompoundImage::GetData() { return FImage ? FImage->GetData() : TVariant(); }

void TvxCompoundImage::SetData(const TVariant& Value) {
  if (TvxImageControl* image = FImage.Get()) image->SetData(Value);
}

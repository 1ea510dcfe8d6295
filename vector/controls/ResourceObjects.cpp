/*
 * Implements three holders of a value, each of which creates that value in its constructor, so
 * there is something to hand out before any property is set. Their SetName overrides share one
 * helper that fills in a missing resource name.
 */
#include "controls/ResourceObjects.h"

namespace {
// A resource object placed on a form without a ResourceName of its own is found by its component name.
void TakeNameAsResourceName(TvxObject& AObject) {
  // Only an empty ResourceName is filled, so a later rename leaves it alone: an object named
  // "Fill1" and then "Fill2" is still found as "Fill1".
  if (AObject.ResourceName().empty()) AObject.SetResourceName(AObject.Name());
}
}  // namespace

const TClassInfo& TvxBrushObject::StaticClassInfo() { return ClassInfoOf<TvxBrushObject>("TvxBrushObject"); }

void TvxBrushObject::DescribeClass(TClassBuilder<TvxBrushObject>& c) {
  c.Property("Brush", &TvxBrushObject::Brush, &TvxBrushObject::SetBrush);
}

TvxBrushObject::TvxBrushObject(TComponent* AOwner)
    : TvxObject(AOwner), FBrush(std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF)) {}

void TvxBrushObject::SetName(const std::string& NewName) {
  // The inherited call has to come first, because the helper reads the new name back through
  // Name().
  inherited::SetName(NewName);
  TakeNameAsResourceName(*this);
}

const TClassInfo& TvxPathObject::StaticClassInfo() { return ClassInfoOf<TvxPathObject>("TvxPathObject"); }

void TvxPathObject::DescribeClass(TClassBuilder<TvxPathObject>& c) {
  c.Property("Path", &TvxPathObject::GetPath, &TvxPathObject::SetPath);
}

TvxPathObject::TvxPathObject(TComponent* AOwner) : TvxObject(AOwner), FPath(std::make_unique<TvxPathData>()) {}

void TvxPathObject::SetName(const std::string& NewName) {
  inherited::SetName(NewName);
  TakeNameAsResourceName(*this);
}

const TClassInfo& TvxBitmapObject::StaticClassInfo() { return ClassInfoOf<TvxBitmapObject>("TvxBitmapObject"); }

void TvxBitmapObject::DescribeClass(TClassBuilder<TvxBitmapObject>& c) {
  c.Property("Bitmap", &TvxBitmapObject::Bitmap, &TvxBitmapObject::SetBitmap);
}

// Starts with a bitmap of one pixel, not with a null pointer.
TvxBitmapObject::TvxBitmapObject(TComponent* AOwner) : TvxObject(AOwner), FBitmap(std::make_unique<TvxBitmap>(1, 1)) {}

void TvxBitmapObject::SetName(const std::string& NewName) {
  inherited::SetName(NewName);
  TakeNameAsResourceName(*this);
}

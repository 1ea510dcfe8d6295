/*
 * Keeps a scene object's bitmap findable by name: construction registers the object, changes of
 * component name or resource name are passed on to its entry, and teardown removes it.
 */
#include "objects/BitmapObject.h"

const TClassInfo& TdxBitmapObject::StaticClassInfo() { return ClassInfoOf<TdxBitmapObject>("TdxBitmapObject"); }

void TdxBitmapObject::DescribeClass(TClassBuilder<TdxBitmapObject>& c) {
  c.Property("Bitmap", &TdxBitmapObject::Bitmap, &TdxBitmapObject::SetBitmap);
}

TdxBitmapObject::TdxBitmapObject(TComponent* AOwner) : TdxObject(AOwner), FBitmap(std::make_unique<TdxBitmap>(0, 0)) {
  RegisterBitmapResource(this);
}

// Reached without a teardown only when a constructor failed; the entry must not outlive the object.
TdxBitmapObject::~TdxBitmapObject() { UnregisterBitmapResource(this); }

// The entry goes first, so no lookup meets a half-dismantled object. The destructor unregisters
// again, which must stay harmless.
void TdxBitmapObject::Teardown() {
  UnregisterBitmapResource(this);
  inherited::Teardown();
}

void TdxBitmapObject::SetName(const std::string& NewName) {
  if (NewName == Name()) return;
  inherited::SetName(NewName);
  RenameBitmapResource(this, NewName);
}

void TdxBitmapObject::SetResourceName(const std::string& Value) {
  if (Value == ResourceName()) return;
  inherited::SetResourceName(Value);
  if (!Value.empty()) RenameBitmapResource(this, Value);
}

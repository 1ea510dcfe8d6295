// Named value resources: their first values, the name rule, and being found by brushes, paths and bitmaps.
#include <gtest/gtest.h>

#include "controls/ResourceObjects.h"
#include "model/Registry.h"

// Checks what each kind of resource holds before anything is set: an opaque white solid brush, a
// path without points and a bitmap of 1 x 1 rather than 0 x 0. The objects have no owner, so the
// test frees them itself.
TEST(ResourceObjects, StartAsSolidWhite_AnEmptyPath_AndOnePixel) {
  auto* brush = new TvxBrushObject(nullptr);
  auto* path = new TvxPathObject(nullptr);
  auto* bitmap = new TvxBitmapObject(nullptr);
  EXPECT_EQ(brush->Brush().Style(), vgBrushSolid);
  EXPECT_EQ(brush->Brush().ColorValue(), 0xFFFFFFFFu);
  EXPECT_EQ(path->GetPath().Count(), 0);
  EXPECT_EQ(bitmap->Bitmap().Width(), 1);
  EXPECT_EQ(bitmap->Bitmap().Height(), 1);
  for (TvxObject* o : {static_cast<TvxObject*>(brush), static_cast<TvxObject*>(path), static_cast<TvxObject*>(bitmap)})
    o->Free();
}

TEST(ResourceObjects, ANameGivesAnEmptyResourceName_WhichABrushThenFindsInAnyCase) {
  auto* fill = new TvxBrushObject(nullptr);
  fill->Brush().SetColorValue(0xFF336699);
  // ResourceName is still empty at this point, so the name is copied into it.
  fill->SetName("MyFill");
  EXPECT_EQ(fill->ResourceName(), "MyFill");
  TvxBrush b(vgBrushResource, 0);
  // The brush holds only the name; asking for its colour looks up the object, and "myfill" matches
  // "MyFill".
  b.Resource().SetResourceName("myfill");
  EXPECT_EQ(b.GetColorValue(), 0xFF336699u);

  auto* named = new TvxPathObject(nullptr);
  // Set before the name on purpose: SetName must find ResourceName filled and leave it alone.
  named->SetResourceName("arrow");
  named->SetName("Path1");
  EXPECT_EQ(named->ResourceName(), "arrow");  // an own ResourceName stays
  auto* pic = new TvxBitmapObject(nullptr);
  pic->SetName("Icon");
  EXPECT_EQ(FindResourceObject("ICON"), pic);
  for (TvxObject* o : {static_cast<TvxObject*>(fill), static_cast<TvxObject*>(named), static_cast<TvxObject*>(pic)})
    o->Free();
}

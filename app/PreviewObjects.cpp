#include "PreviewObjects.h"

const TClassInfo& TvxGlowRect::StaticClassInfo() { return ClassInfoOf<TvxGlowRect>("TvxGlowRect"); }

void TvxGlowRect::Paint() {
  if (PaintingToCanvas()) inherited::Paint();
}

const TClassInfo& TvxNewSelection::StaticClassInfo() { return ClassInfoOf<TvxNewSelection>("TvxNewSelection"); }

TvxRect TvxNewSelection::GetUpdateRect() {
  // The comment's frame leaves marks beyond its grips while it is dragged.
  TvxRect r = inherited::GetUpdateRect();
  InflateRect(r, 20, 20);
  return r;
}

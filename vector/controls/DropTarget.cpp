/*
 * Accepts a drag only when it carries files, and on the drop hands their paths to OnDropped after
 * the base class has had its turn.
 */
#include "controls/DropTarget.h"

const TClassInfo& TvxDropTarget::StaticClassInfo() { return ClassInfoOf<TvxDropTarget>("TvxDropTarget"); }

void TvxDropTarget::DescribeClass(TClassBuilder<TvxDropTarget>& c) {
  c.Event("OnDropped", &TvxDropTarget::OnDropped);
}

TvxDropTarget::TvxDropTarget(TComponent* AOwner) : TvxControl(AOwner) {
  SetBounds(0, 0, 100, 60);
  SetDragDisableHighlight(true);
}

void TvxDropTarget::DragOver(const TvxDragObject& Data, const TvxPoint& Point, bool& Accept) {
  // Set before the base call, which gets Accept by reference and may still change it.
  Accept = !Data.Files.empty();
  inherited::DragOver(Data, Point, Accept);
}

void TvxDropTarget::DragDrop(const TvxDragObject& Data, const TvxPoint& Point) {
  // A copy: the drag's list belongs to the host, and a handler may end the drag.
  const std::vector<std::u16string> files = Data.Files;
  // The base call may free this control.
  const TWeak<TvxDropTarget> self(this);
  inherited::DragDrop(Data, Point);
  if (self && !files.empty()) OnDropped(this, files);
}

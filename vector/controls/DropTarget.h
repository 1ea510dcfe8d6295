#pragma once
// The drop target: a styled area that takes files dragged onto it from the desktop and tells their paths in
// OnDropped. While files hover over it its style shows its own highlight (the "IsDragOver" triggers), in place of
// the frame every other object gets. A drag that carries no files is refused.
#include <string>
#include <vector>

#include "controls/Control.h"

using TvxDroppedEvent = TEvent<TPersistent*, const std::vector<std::u16string>&>;

class TvxDropTarget : public TvxControl {
  DECLARE_CLASS(TvxDropTarget, TvxControl)
  static void DescribeClass(TClassBuilder<TvxDropTarget>& c);

 public:
  explicit TvxDropTarget(TComponent* AOwner);

  // The dropped files' paths, in the order the drag gave them.
  TvxDroppedEvent OnDropped;

  // Accepts a drag of files; OnDragOver may still refuse it.
  void DragOver(const TvxDragObject& Data, const TvxPoint& Point, bool& Accept) override;
  void DragDrop(const TvxDragObject& Data, const TvxPoint& Point) override;

 protected:
  ~TvxDropTarget() override = default;
};

#pragma once
// The main window's two small object classes: the rectangle behind the card whose only visible trace is the glow
// its effect computes, and the comment selection frame that repaints a wider margin around itself.
#include "visual/Rectangle.h"
#include "visual/Selection.h"

class TvxGlowRect : public TvxRectangle {
  DECLARE_CLASS(TvxGlowRect, TvxRectangle)

 public:
  using TvxRectangle::TvxRectangle;

  // Draws only into an effect's buffer, so the screen shows the glow and never the rectangle itself.
  void Paint() override;

 protected:
  ~TvxGlowRect() override = default;
};

class TvxNewSelection : public TvxSelection {
  DECLARE_CLASS(TvxNewSelection, TvxSelection)

 public:
  using TvxSelection::TvxSelection;

  // The frame's own update rectangle grown by 20 on every side.
  TvxRect GetUpdateRect() override;

 protected:
  ~TvxNewSelection() override = default;
};

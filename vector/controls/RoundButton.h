#pragma once
// Push buttons whose look is a shape: the pill, the circle, and the rectangle whose corners the button itself
// chooses (its Corners, radii and corner type, handed to its style's "background" rectangle); each with its HUD
// look. A circle button takes the pointer only inside its circle.
#include "controls/Buttons.h"
#include "foundation/Corners.h"

class TvxRectangle;

class TvxRoundButton : public TvxButton {
  DECLARE_CLASS(TvxRoundButton, TvxButton)

 public:
  explicit TvxRoundButton(TComponent* AOwner) : TvxButton(AOwner) {}

 protected:
  ~TvxRoundButton() override = default;
};

class TvxCircleButton : public TvxButton {
  DECLARE_CLASS(TvxCircleButton, TvxButton)

 public:
  explicit TvxCircleButton(TComponent* AOwner) : TvxButton(AOwner) {}

  // Inside the ellipse that fills the button: a corner of its square is outside.
  bool PointInObject(float X, float Y) override;

 protected:
  ~TvxCircleButton() override = default;
};

class TvxCornerButton : public TvxButton {
  DECLARE_CLASS(TvxCornerButton, TvxButton)
  static void DescribeClass(TClassBuilder<TvxCornerButton>& c);

 public:
  explicit TvxCornerButton(TComponent* AOwner);

  float xRadius() const { return FxRadius; }
  void SetxRadius(float Value);
  float yRadius() const { return FyRadius; }
  void SetyRadius(float Value);
  const TvxCorners& Corners() const { return FCorners; }
  void SetCorners(TvxCorners Value);
  TvxCornerType CornerType() const { return FCornerType; }
  void SetCornerType(TvxCornerType Value);

  // The style's rectangle that shows the corners; nil without one.
  TvxRectangle* Background() const;

 protected:
  ~TvxCornerButton() override = default;
  void ApplyStyle() override;

 private:
  void UpdateBackground();

  // As the built-in look draws it: the top left and the bottom right corner rounded by 6.
  float FxRadius = 6;
  float FyRadius = 6;
  TvxCorners FCorners{vgCornerTopLeft, vgCornerBottomRight};
  TvxCornerType FCornerType = vgCornerRound;
};

class TvxHudRoundButton : public TvxRoundButton {
  DECLARE_CLASS(TvxHudRoundButton, TvxRoundButton)

 public:
  explicit TvxHudRoundButton(TComponent* AOwner) : TvxRoundButton(AOwner) {}

 protected:
  ~TvxHudRoundButton() override = default;
};

class TvxHudCircleButton : public TvxCircleButton {
  DECLARE_CLASS(TvxHudCircleButton, TvxCircleButton)

 public:
  explicit TvxHudCircleButton(TComponent* AOwner) : TvxCircleButton(AOwner) {}

 protected:
  ~TvxHudCircleButton() override = default;
};

class TvxHudCornerButton : public TvxCornerButton {
  DECLARE_CLASS(TvxHudCornerButton, TvxCornerButton)

 public:
  explicit TvxHudCornerButton(TComponent* AOwner) : TvxCornerButton(AOwner) {}

 protected:
  ~TvxHudCornerButton() override = default;
};

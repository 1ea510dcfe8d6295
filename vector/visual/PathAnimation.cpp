/*
 * Moves the parent's visual along a flattened path, and carries a switcher that adds only texts to
 * the base animation. Start turns the path into a polygon and a spline and notes the object's
 * position; each step evaluates the spline and adds that position. Without a polygon, a spline or
 * an object a step does nothing.
 */
#include "visual/PathAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const TClassInfo& TvxPathAnimation::StaticClassInfo() { return ClassInfoOf<TvxPathAnimation>("TvxPathAnimation"); }
const TClassInfo& TvxPathSwitcher::StaticClassInfo() { return ClassInfoOf<TvxPathSwitcher>("TvxPathSwitcher"); }

void TvxPathAnimation::DescribeClass(TClassBuilder<TvxPathAnimation>& c) {
  c.Property("Path", &TvxPathAnimation::Path, &TvxPathAnimation::SetPath);
  c.Property("Rotate", &TvxPathAnimation::Rotate, &TvxPathAnimation::SetRotate).Default(false);
}

TvxPathAnimation::TvxPathAnimation(TComponent* AOwner)
    : TvxAnimation(AOwner), FPath(std::make_unique<TvxPathData>()) {}

TvxPathAnimation::~TvxPathAnimation() = default;

void TvxPathAnimation::Start() {
  const TWeak<TvxPathAnimation> Self(this);
  inherited::Start();
  // An instant run fires OnFinish, whose handler may have freed this animation.
  if (!Self) return;
  FSpline.reset();
  FPolygon.clear();
  if (Scene() && Scene()->GetCanvas()) {
    FPath->FlattenToPolygon(FPolygon, 0.25f);
    // A close mark is no position to move to. Going forward, a run of marks takes on the last real
    // point before it.
    for (size_t i = 1; i < FPolygon.size(); ++i)
      if (FPolygon[i] == ClosePolygonPoint) FPolygon[i] = FPolygon[i - 1];
    FSpline = std::make_unique<TvxSpline>(FPolygon);
  }
  FObject.Reset(Parent() ? Parent()->GetVisual() : nullptr);
  if (TvxVisualObject* moved = FObject.Get()) FStartPoint = moved->Position().GetPoint();
}

void TvxPathAnimation::ProcessAnimation() {
  TvxVisualObject* moved = FObject.Get();
  if (FPolygon.empty() || !FSpline || !moved) return;
  const TvxPoint was = moved->Position().GetPoint();
  const float p = NormalizedTime();
  float x = 0, y = 0;
  // The spline is indexed by point: with 5 points, a time of 0.5 evaluates at 2 and a time of 1 at
  // the last point, 4.
  FSpline->Evaluate(p * float(FPolygon.size() - 1), x, y);
  moved->Position().SetX(x + FStartPoint.X);
  moved->Position().SetY(y + FStartPoint.Y);
  if (!FRotate || p == 0 || p == 1) return;
  const TvxPoint now = moved->Position().GetPoint();
  // A step along one axis only keeps the angle.
  if (now.X == was.X || now.Y == was.Y) return;
  const TvxVector step = MakeVector(now.X - was.X, now.Y - was.Y, 0);
  // Rounding can push the cosine just past 1, where acos gives NaN.
  const float cosine = std::clamp(VectorAngleCosine(step, MakeVector(0, 1, 0)), -1.f, 1.f);
  const float theta = std::acos(cosine) * 180 / std::numbers::pi_v<float>;
  // A step of (1, 1) makes 45 degrees with the downward axis and turns the object to -45, or to
  // 135 when inverse; a step of (-1, 1) gives 45 or 225.
  if (Inverse())
    moved->SetRotateAngle(step.X < 0 ? theta + 180 : 180 - theta);
  else
    moved->SetRotateAngle(step.X < 0 ? theta : -theta);
}

void TvxPathSwitcher::DescribeClass(TClassBuilder<TvxPathSwitcher>& c) {
  c.Property("PropertyName", &TvxPathSwitcher::PropertyName, &TvxPathSwitcher::SetPropertyName);
  c.Property("PathTrue", &TvxPathSwitcher::PathTrue, &TvxPathSwitcher::SetPathTrue);
  c.Property("PathFalse", &TvxPathSwitcher::PathFalse, &TvxPathSwitcher::SetPathFalse);
}

TvxPathSwitcher::TvxPathSwitcher(TComponent* AOwner) : TvxAnimation(AOwner) { SetDuration(0.001f); }

/*
 * Draws twelve marks around the centre of the control and moves the bright one on with a timer.
 * The constructor makes the timer stopped; Paint starts it on the first enabled paint on screen,
 * each Tick then advances FPhase and asks for a repaint, and Paint turns FPhase into the strength
 * of each mark. Tick also stops the timer once the control is hidden, disabled or out of its
 * scene, so the next suitable paint has to start it again.
 */
#include "controls/AniIndicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/Canvas.h"
#include "foundation/Timer.h"

namespace {

constexpr TvxColor MarkColor = 0xFF7A7A7A;  // reads on the light and the dark looks alike
constexpr float RestingOpacity = 0.25f;

}  // namespace

template <>
const TEnumNames& EnumNames<TvxAniIndicatorStyle>() {
  static const TEnumNames names{"vgAniIndicatorLine", "vgAniIndicatorCircle"};
  return names;
}

const TClassInfo& TvxAniIndicator::StaticClassInfo() { return ClassInfoOf<TvxAniIndicator>("TvxAniIndicator"); }

void TvxAniIndicator::DescribeClass(TClassBuilder<TvxAniIndicator>& c) {
  c.Property("Style", &TvxAniIndicator::Style, &TvxAniIndicator::SetStyle).Default(vgAniIndicatorLine);
}

TvxAniIndicator::TvxAniIndicator(TComponent* AOwner) : TvxControl(AOwner) {
  SetHitTest(false);
  auto* timer = new TvxTimer(this);
  timer->SetEnabled(false);
  timer->SetInterval(StepMs);
  timer->SetOnTimer(this, &TvxAniIndicator::Tick);
  FTimer.Reset(timer);
}

void TvxAniIndicator::SetStyle(TvxAniIndicatorStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Repaint();
}

bool TvxAniIndicator::Turning() const { return FTimer && FTimer->Enabled(); }

void TvxAniIndicator::Tick(TPersistent*) {
  // Hidden, disabled or taken out of its scene, it stops until it is painted enabled again.
  if (!Enabled() || !Scene() || !IsVisibleWithParents()) {
    // FTimer is a weak reference, so it is tested before use. FPhase keeps its value, and the
    // light later goes on from the same mark.
    if (TvxTimer* timer = FTimer.Get()) timer->SetEnabled(false);
    Repaint();
    return;
  }
  FPhase = (FPhase + 1) % Marks;
  Repaint();
}

void TvxAniIndicator::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const bool turning = Enabled();
  // Painted on screen while enabled, it turns; a picture taken of it elsewhere starts nothing.
  if (TvxTimer* timer = FTimer.Get(); timer && turning && !PaintingToCanvas() && Scene() && !timer->Enabled())
    timer->SetEnabled(true);
  const float radius = std::min(Width(), Height()) / 2;
  // Written as a negation, so a radius that is not a number leaves here along with zero and
  // negative ones.
  if (!(radius > 0)) return;
  const TvxPoint centre{Width() / 2, Height() / 2};
  const float opacity = GetAbsoluteOpacity();
  canvas->Stroke().SetStyle(vgBrushSolid);
  canvas->Stroke().SetColorValue(MarkColor);
  canvas->Fill().SetStyle(vgBrushSolid);
  canvas->Fill().SetColorValue(MarkColor);
  canvas->StrokeThickness = std::max(1.0f, radius * 0.14f);
  canvas->StrokeCap = vgCapRound;
  for (int i = 0; i < Marks; ++i) {
    // The lit mark at full strength, those behind it fading; all faint while resting.
    const int behind = (FPhase - i + Marks) % Marks;
    // With FPhase 0, mark 0 has strength 1, mark 11 is one behind with about 0.93, and mark 1 is
    // eleven behind with 0.2.
    const float strength = turning ? 1.0f - 0.8f * float(behind) / float(Marks - 1) : RestingOpacity;
    const double angle = 2 * std::numbers::pi * i / Marks;
    // Y grows downwards, so mark 0 gets (0, -1), the top, and mark 3 gets (1, 0), the right.
    const float dx = float(std::sin(angle)), dy = float(-std::cos(angle));
    if (FStyle == vgAniIndicatorLine) {
      // The round cap adds half the thickness: for radius 20 the line is 2.8 thick and ends at
      // 18.6, so its cap just touches 20.
      const float inner = radius * 0.45f, outer = radius - canvas->StrokeThickness / 2;
      canvas->DrawLine({centre.X + dx * inner, centre.Y + dy * inner}, {centre.X + dx * outer, centre.Y + dy * outer},
                       opacity * strength);
    } else {
      const float dot = radius * 0.17f, at = radius - dot;
      const TvxPoint p{centre.X + dx * at, centre.Y + dy * at};
      canvas->FillEllipse(MakeRect(p.X - dot, p.Y - dot, p.X + dot, p.Y + dot), opacity * strength);
    }
  }
  canvas->StrokeCap = vgCapFlat;
  canvas->StrokeThickness = 1;
}

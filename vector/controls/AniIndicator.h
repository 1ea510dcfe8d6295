#pragma once
// The busy indicator: twelve spokes (or dots on a circle) around its centre, one lit with a fading trail. While
// it is enabled and shown the light goes round; disabled it stands still with every mark faint. It draws itself:
// no style entry is needed.
#include "controls/Control.h"

enum TvxAniIndicatorStyle { vgAniIndicatorLine, vgAniIndicatorCircle };
template <>
const TEnumNames& EnumNames<TvxAniIndicatorStyle>();

class TvxTimer;

class TvxAniIndicator : public TvxControl {
  DECLARE_CLASS(TvxAniIndicator, TvxControl)
  static void DescribeClass(TClassBuilder<TvxAniIndicator>& c);

 public:
  static constexpr int Marks = 12;
  // One mark further every this many milliseconds: about a turn a second.
  static constexpr int StepMs = 80;

  explicit TvxAniIndicator(TComponent* AOwner);

  TvxAniIndicatorStyle Style() const { return FStyle; }
  void SetStyle(TvxAniIndicatorStyle Value);
  // The lit mark, 0 .. Marks - 1, counted clockwise from the top.
  int Phase() const { return FPhase; }
  // Whether the light is going round now.
  bool Turning() const;

  void Paint() override;

 protected:
  ~TvxAniIndicator() override = default;

 private:
  void Tick(TPersistent* Sender);

  TvxAniIndicatorStyle FStyle = vgAniIndicatorLine;
  int FPhase = 0;
  TWeak<TvxTimer> FTimer;
};

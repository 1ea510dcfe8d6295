#include "visual/Effect.h"

#include "model/Routines.h"

const TClassInfo& TvxEffect::StaticClassInfo() { return ClassInfoOf<TvxEffect>("TvxEffect"); }

void TvxEffect::DescribeClass(TClassBuilder<TvxEffect>& c) {
  c.Property("Enabled", &TvxEffect::Enabled, &TvxEffect::SetEnabled).Default(true);
  c.Property("Trigger", &TvxEffect::Trigger, &TvxEffect::SetTrigger);
}

TvxEffect::TvxEffect(TComponent* AOwner) : TvxObject(AOwner) {}

void TvxEffect::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FEnabled && Parent() && Parent()->IsVisual()) Parent()->SetHasEffectDirty(true);
  UpdateParentEffects();
}

void TvxEffect::UpdateParentEffects() {
  TvxObject* P = Parent();
  if (IsLoading() || !P || !P->IsVisual()) return;
  // The hooks are protected in the object base; member pointers named through this class reach them on the parent.
  (P->*&TvxEffect::SetEffectsDirty)();
  (P->*&TvxEffect::InvalidateUpdateRect)();
  struct TRestore {
    TvxEffect* Effect;
    bool Enabled;
    ~TRestore() { Effect->FEnabled = Enabled; }
  } Restore{this, FEnabled};
  FEnabled = true;
  (P->*&TvxEffect::Repaint)();
}

void TvxEffect::ApplyTrigger(TvxObject* AInstance, const std::string& ATrigger) {
  if (FTrigger.empty() || !AInstance) return;
  if (LowerCase(FTrigger).find(LowerCase(ATrigger)) == std::string::npos) return;
  bool Result = false;
  std::string Items = FTrigger;
  while (!Items.empty()) {
    std::string Value = GetToken(Items, ";");
    const std::string Name = GetToken(Value, "=");
    bool Current = false;
    if (GetBooleanProperty(*AInstance, Name, Current))
      Result = (SameText(Value, "true") && Current) || (SameText(Value, "false") && !Current);
  }
  SetEnabled(Result);
}

// The effect base: defaults and published properties, what a change asks of the visual parent (and that the repaint
// sees the effect enabled), and how triggers switch it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "visual/Effect.h"

namespace {

class TProbeEffect : public TvxEffect {
 public:
  using TvxEffect::TvxEffect;
  TvxPoint GetOffset() override { return {}; }
};

// A visual parent that records what the effect asks of it, with the published Booleans triggers read.
class TProbeParent : public TvxObject {
  DECLARE_CLASS(TProbeParent, TvxObject)
  static void DescribeClass(TClassBuilder<TProbeParent>& c) {
    c.Property("IsMouseOver", &TProbeParent::IsMouseOver, &TProbeParent::SetIsMouseOver);
    c.Property("IsFocused", &TProbeParent::IsFocused, &TProbeParent::SetIsFocused);
    // Published as a string whose text is "true", so a condition such as Caption=true would match
    // if only the text were compared. The trigger table relies on this to show that the property's
    // type matters.
    c.Property("Caption", &TProbeParent::Caption, &TProbeParent::SetCaption);
  }

 public:
  explicit TProbeParent(TComponent* AOwner, bool AVisual = true) : TvxObject(AOwner) {
    // The address only serves as a non-null mark that the parent is visual. No TvxVisualObject
    // lives there, so nothing may be read through it.
    if (AVisual) SetVisualSelf(reinterpret_cast<TvxVisualObject*>(&FHandle));
  }
  bool IsMouseOver() const { return FOver; }
  // Only stores the value and runs no trigger, so a test has to apply the trigger itself
  // afterwards.
  void SetIsMouseOver(bool V) { FOver = V; }
  bool IsFocused() const { return FFocused; }
  void SetIsFocused(bool V) { FFocused = V; }
  std::string Caption() const { return "true"; }
  void SetCaption(const std::string&) {}

  std::vector<std::string> Calls;
  // Not owned. While it is null, a repaint is logged as "off".
  TvxEffect* Watched = nullptr;

 protected:
  void SetEffectsDirty() override { Calls.push_back("EffectsDirty"); }
  void InvalidateUpdateRect() override { Calls.push_back("UpdateRect"); }
  void Repaint() override {
    // Reads the flag at the moment of the call, which makes the order of repaint and flag change
    // visible in the log.
    Calls.push_back(std::string("Repaint with effect ") + (Watched && Watched->Enabled() ? "on" : "off"));
  }

 private:
  bool FOver = false, FFocused = false;
  char FHandle = 0;
};

}  // namespace

const TClassInfo& TProbeParent::StaticClassInfo() { return ClassInfoOf<TProbeParent>("TProbeParent"); }

namespace {

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Parent = new TProbeParent(nullptr);
    // The parent is also the owner, so freeing it in TearDown frees the effect too.
    Effect = new TProbeEffect(Parent);
    Effect->SetParent(Parent);
    Parent->Watched = Effect;
    // Must come last, so that whatever attaching the effect logged is not counted by a test.
    Parent->Calls.clear();
  }
  void TearDown() override { Parent->Free(); }
  TProbeParent* Parent = nullptr;
  TProbeEffect* Effect = nullptr;
};

TEST_F(EffectTest, StartsEnabledWithoutTriggerOrFlagsAndIsNotVisual) {
  EXPECT_TRUE(Effect->Enabled());
  EXPECT_EQ(Effect->Trigger(), "");
  EXPECT_FALSE(Effect->DisablePaint());
  EXPECT_FALSE(Effect->DrawAfter());
  EXPECT_FALSE(Effect->IsVisual());
  const TvxRect R = Effect->GetRect({0, 0, 30, 20});
  EXPECT_EQ(R.Right, 30);
  EXPECT_EQ(R.Bottom, 20);
  // Enabled is published with True as its default, so only a disabled effect is written.
  const TPropInfo* Enabled = TvxEffect::StaticClassInfo().FindProperty("Enabled");
  ASSERT_NE(Enabled, nullptr);
  EXPECT_TRUE(Enabled->HasDefault);
  EXPECT_EQ(Enabled->OrdDefault, 1);
  SetPropValue(*Effect, "Trigger", TVariant(std::string("IsMouseOver=true")));
  SetPropValue(*Effect, "Enabled", TVariant(false));
  EXPECT_EQ(Effect->Trigger(), "IsMouseOver=true");
  EXPECT_FALSE(GetPropValue(*Effect, "Enabled").AsBoolean());
}

TEST_F(EffectTest, DisablingRepaintsTheParentWhileTheEffectStillCounts) {
  Effect->SetEnabled(false);
  // The repaint comes before the flag falls: the log says "on", yet Enabled is false once the call
  // returns.
  EXPECT_EQ(Parent->Calls, (std::vector<std::string>{"EffectsDirty", "UpdateRect", "Repaint with effect on"}));
  EXPECT_FALSE(Effect->Enabled());

  Parent->Calls.clear();
  Effect->SetEnabled(false);
  EXPECT_TRUE(Parent->Calls.empty()) << "an unchanged value asks nothing";

  // Cleared first, so that finding it set below can only come from enabling.
  Parent->SetHasEffectDirty(false);
  Effect->SetEnabled(true);
  EXPECT_TRUE(Parent->HasEffectDirty()) << "enabling makes the parent ask again whether it has effects";
  // Here the order is the reverse of disabling: the flag is already up when the repaint arrives.
  EXPECT_EQ(Parent->Calls, (std::vector<std::string>{"EffectsDirty", "UpdateRect", "Repaint with effect on"}));
}

TEST_F(EffectTest, AsksNothingWithoutAVisualParentOrWhileLoading) {
  TProbeParent* Plain = new TProbeParent(nullptr, false);
  TProbeEffect* Loose = new TProbeEffect(Plain);
  Loose->SetParent(Plain);
  Plain->Watched = Loose;
  Plain->Calls.clear();
  Loose->SetEnabled(false);
  EXPECT_TRUE(Plain->Calls.empty());
  Plain->Free();

  // With neither owner nor parent, the flag still changes, and the test must free the effect
  // itself.
  TProbeEffect* Orphan = new TProbeEffect(nullptr);
  Orphan->SetEnabled(false);
  EXPECT_FALSE(Orphan->Enabled());
  Orphan->Free();

  Effect->SetComponentState(csLoading, true);
  Effect->SetEnabled(false);
  Effect->SetComponentState(csLoading, false);
  EXPECT_TRUE(Parent->Calls.empty());
}

TEST_F(EffectTest, TheLastConditionNamingABooleanDecides) {
  struct TCase {
    const char* Trigger;
    const char* Name;
    // Over and Focused are the parent's values; Before and After are the effect's Enabled around
    // the call.
    bool Over, Focused, Before, After;
  } Cases[] = {
      {"IsMouseOver=true", "IsMouseOver", true, false, false, true},
      {"IsMouseOver=true", "IsMouseOver", false, false, true, false},
      {"IsMouseOver=true", "ismouseover", true, false, false, true},
      {"IsMouseOver=true", "IsFocused", true, false, false, false},  // the name is not in the text
      {"IsMouseOver=false", "IsMouseOver", false, false, false, true},
      {" ismouseover = TRUE ", "IsMouseOver", true, false, false, true},
      {"IsMouseOver=true;IsFocused=true", "IsMouseOver", true, false, true, false},
      {"IsFocused=true;IsMouseOver=true", "IsMouseOver", true, false, false, true},
      {"IsMouseOver=true;Caption=false", "IsMouseOver", true, false, false, true},  // not a Boolean
      {"IsMouseOver=true;Missing=false", "IsMouseOver", true, false, false, true},  // no such property
      {"IsMouseOver=yes", "IsMouseOver", true, false, true, false},
      {"Caption=true", "Caption", false, false, true, false},  // nothing decides: false
      {"", "", true, false, false, false},                     // no trigger: untouched
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << '"' << C.Trigger << "\" on " << C.Name);
    // One effect serves all cases, so each sets its own start value instead of inheriting the last
    // result.
    Effect->SetEnabled(C.Before);
    Effect->SetTrigger(C.Trigger);
    Parent->SetIsMouseOver(C.Over);
    Parent->SetIsFocused(C.Focused);
    // With the mouse over and no focus, "IsMouseOver=true;IsFocused=true" first gives true, then
    // false, and ends false. The swapped text ends true.
    Effect->ApplyTrigger(Parent, C.Name);
    EXPECT_EQ(Effect->Enabled(), C.After);
  }
  Effect->SetTrigger("IsMouseOver=true");
  Effect->SetEnabled(true);
  // Without an object to read from, the effect stays as it was.
  Effect->ApplyTrigger(nullptr, "IsMouseOver");
  EXPECT_TRUE(Effect->Enabled());
}

TEST_F(EffectTest, TheParentsTriggerWalkSwitchesTheEffect) {
  Effect->SetTrigger("IsMouseOver=true");
  Effect->SetEnabled(false);
  Parent->Calls.clear();
  Parent->SetIsMouseOver(true);
  // Goes through the parent, which has to find the effect among its children and pass the change
  // on.
  Parent->ApplyTriggerEffect(Parent, "IsMouseOver");
  EXPECT_TRUE(Effect->Enabled());
  EXPECT_EQ(Parent->Calls.back(), "Repaint with effect on");
  Parent->SetIsMouseOver(false);
  // Drops the entries from switching on, so the list compared below holds only what switching off
  // asks for.
  Parent->Calls.clear();
  Parent->ApplyTriggerEffect(Parent, "IsMouseOver");
  EXPECT_FALSE(Effect->Enabled());
  // Leaving repaints over the room the effect took.
  EXPECT_EQ(Parent->Calls, (std::vector<std::string>{"EffectsDirty", "UpdateRect", "Repaint with effect on"}));
}

}  // namespace

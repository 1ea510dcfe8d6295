/*
 * Runs float and colour animations against named properties of a box in a test scene and checks
 * the values that land there. Time is fed by hand through ProcessTick, so results depend on the
 * step lengths and not on a clock. The fixture sets up the modules, the scene and the box, then
 * Animate builds a run on the box or another parent and Run steps it while collecting samples.
 * Runs made by Animate share one finish counter, and the box keeps whatever earlier runs in the
 * same test wrote to it.
 */
#include "animations/FloatAnimation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/Camera.h"
#include "objects/Material.h"
#include "objects/Registry.h"
#include "support/TestScene3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

// A box with a colour held as text, as an unsigned and as a signed integer, and a material.
class TTintedBox : public TdxDummy {
  DECLARE_CLASS(TTintedBox, TdxDummy)
  static void DescribeClass(TClassBuilder<TTintedBox>& c) {
    // The strings are the names the animations look up, so the paths in the tests must match them
    // and not the C++ accessors.
    c.Property("Tint", &TTintedBox::Tint, &TTintedBox::SetTint);
    c.Property("TintValue", &TTintedBox::TintValue, &TTintedBox::SetTintValue);
    c.Property("SignedTint", &TTintedBox::SignedTint, &TTintedBox::SetSignedTint);
    c.Property("Material", &TTintedBox::Material, &TTintedBox::SetMaterial);
  }

 public:
  explicit TTintedBox(TComponent* AOwner) : TdxDummy(AOwner) {}
  const std::string& Tint() const { return FTint; }
  void SetTint(const std::string& V) { FTint = V; }
  uint32_t TintValue() const { return FTintValue; }
  void SetTintValue(uint32_t V) { FTintValue = V; }
  int32_t SignedTint() const { return FSignedTint; }
  void SetSignedTint(int32_t V) { FSignedTint = V; }
  TdxMaterial& Material() const { return *FMaterial; }
  // Copies the contents into the box's own material. The pointer is never replaced, so references
  // handed out by the getter stay valid for the life of the box.
  void SetMaterial(const TdxMaterial& V) { FMaterial->Assign(&V); }

 private:
  std::string FTint = "#FF000000";
  uint32_t FTintValue = 0;
  int32_t FSignedTint = 0;
  std::unique_ptr<TdxMaterial> FMaterial = std::make_unique<TdxMaterial>();
};
const TClassInfo& TTintedBox::StaticClassInfo() { return ClassInfoOf<TTintedBox>("TTintedBox"); }

class PropertyAnimation3D : public ::testing::Test {
 protected:
  void SetUp() override {
    // The modules come up before any scene object is made, which is why Scene is filled here and
    // not by its member initialiser.
    InitSceneModule();
    InitAnimationsModule();
    Scene.reset(new TTestScene3D(nullptr));
    Box = new TTintedBox(Owner.get());
    Box->SetName("Box");
    Scene->AddObject(Box);
  }
  void TearDown() override {
    // The owner goes first and takes the box and the animations with it while the scene and the
    // modules still exist. Box dangles from here on.
    Owner.reset();
    Scene.reset();
    DoneAnimationsModule();
    DoneSceneModule();
  }
  // A linear run of 0.3 s on Box.
  template <class A>
  A* Animate(const std::string& APropertyName, TdxObject* AParent = nullptr) {
    auto* a = new A(Owner.get());
    // The property path is resolved from the parent, so passing another parent changes which
    // object the first component is looked up on.
    a->SetParent(AParent ? AParent : Box);
    a->SetDuration(0.3f);
    a->SetPropertyName(APropertyName);
    a->OnFinish = [this](TPersistent*) { ++Finished; };
    return a;
  }
  // Starts the run and samples after each step of Steps (seconds).
  template <class A, class F>
  std::vector<F> Run(A* AAnimation, const std::vector<float>& Steps, const std::function<F()>& Sample) {
    // Holds one sample more than there are steps: the first is taken right after Start, before any
    // time has passed. F cannot be deduced from a lambda, so callers spell out both template
    // arguments.
    std::vector<F> r;
    AAnimation->Start();
    r.push_back(Sample());
    for (float dt : Steps) {
      AAnimation->ProcessTick(0, dt);
      r.push_back(Sample());
    }
    return r;
  }

  TOwned<TComponent> Owner{new TComponent(nullptr)};
  TOwned<TTestScene3D> Scene;
  TTintedBox* Box = nullptr;
  int Finished = 0;
};

}  // namespace

TEST_F(PropertyAnimation3D, AFloatAnimationFollowsItsDottedPathAndSkipsComponentsThatAreNoObjectProperty) {
  struct TCase {
    const char* PropertyName;
    float Start, Stop;
    float (*Read)(TTintedBox&);
  };
  // A component that names no object property is skipped and the search goes on where it was.
  // Shine does not exist, so "Shine.Opacity" ends at the box's own Opacity and "Position.Shine.Z"
  // stays on Position. Tint does exist but is text, so it is passed over as well.
  const TCase cases[] = {
      {"Opacity", 0, 1, [](TTintedBox& B) { return B.Opacity(); }},
      {"Position.X", 0, 200, [](TTintedBox& B) { return B.Position().X(); }},
      {"Scale.Y", 1, 3, [](TTintedBox& B) { return B.Scale().Y(); }},
      {"Shine.Opacity", 0, 1, [](TTintedBox& B) { return B.Opacity(); }},
      {"Position.Shine.Z", 0, 10, [](TTintedBox& B) { return B.Position().Z(); }},
      {"Tint.Opacity", 0, 1, [](TTintedBox& B) { return B.Opacity(); }},
  };
  for (const TCase& c : cases) {
    auto* a = Animate<TdxFloatAnimation>(c.PropertyName);
    a->SetStartValue(c.Start);
    a->SetStopValue(c.Stop);
    // 0.15f is exactly half of 0.3f in binary, so two steps land on the middle and the end without
    // rounding, and the samples can be compared for equality. Scale.Y gives 1, 2, 3.
    const std::vector<float> seen = Run<TdxFloatAnimation, float>(a, {0.15f, 0.15f}, [&] { return c.Read(*Box); });
    const float mid = (c.Start + c.Stop) / 2;
    EXPECT_EQ(seen, (std::vector<float>{c.Start, mid, c.Stop})) << c.PropertyName;
    // Opacity is the target of several cases, so each animation is removed before the next one is
    // made.
    a->Free();
  }
  EXPECT_EQ(Finished, 6);
}

TEST_F(PropertyAnimation3D, StartFromCurrentTakesTheStartFromTheProperty) {
  Box->SetOpacity(0.4f);
  auto* a = Animate<TdxFloatAnimation>("Opacity");
  // This value has to lose against the current 0.4. Half way from 0.4 to 1 is 0.7, whereas a start
  // of 0.9 would give 0.95.
  a->SetStartValue(0.9f);
  a->SetStopValue(1);
  a->SetStartFromCurrent(true);
  const std::vector<float> seen =
      Run<TdxFloatAnimation, float>(a, {0.15f}, [this] { return Box->Opacity(); });
  EXPECT_FLOAT_EQ(seen[0], 0.4f);
  EXPECT_FLOAT_EQ(seen[1], 0.7f);
}

TEST_F(PropertyAnimation3D, APropertyOfAnotherKindIsLeftAloneButTheRunStillFinishes) {
  // Visible is a Boolean: neither a float nor a colour integer.
  auto* f = Animate<TdxFloatAnimation>("Visible");
  // Zero is chosen so that a mistaken write would turn Visible off and show up below.
  f->SetStopValue(0);
  auto* c = Animate<TdxColorAnimation>("Visible");
  c->SetStartColor(0);
  c->SetStopColor(0);
  for (TdxAnimation* a : {static_cast<TdxAnimation*>(f), static_cast<TdxAnimation*>(c)}) {
    a->Start();
    // One step longer than the whole 0.3 s ends the run at once.
    a->ProcessTick(0, 0.5f);
    EXPECT_FALSE(a->Running());
  }
  EXPECT_TRUE(Box->Visible());
  EXPECT_EQ(Finished, 2);
}

TEST_F(PropertyAnimation3D, AColourAnimationWritesTextOrTheValueByteByByte) {
  for (const char* name : {"Tint", "TintValue", "SignedTint"}) {
    auto* a = Animate<TdxColorAnimation>(name);
    a->SetStartValue("#FF000000");
    a->SetStopValue("#FFFFFFFF");
    a->Start();
    // Half way, a channel going from 0 to 255 stands at 127.5, which is cut to 127, or 7F. Alpha
    // is FF at both ends and stays.
    a->ProcessTick(0, 0.15f);
  }
  EXPECT_EQ(Box->Tint(), "#FF7F7F7F");
  EXPECT_EQ(Box->TintValue(), 0xFF7F7F7Fu);
  EXPECT_EQ(static_cast<uint32_t>(Box->SignedTint()), 0xFF7F7F7Fu);

  TOwned<TdxColorAnimation> fresh(new TdxColorAnimation(nullptr));
  EXPECT_EQ(fresh->StartValue(), "#FFFFFFFF");
  EXPECT_EQ(fresh->StopValue(), "#FFFFFFFF");
  EXPECT_FLOAT_EQ(fresh->Duration(), 0.2f);
}

TEST_F(PropertyAnimation3D, AColourAnimationFollowsItsDottedPathByteByByte) {
  struct TCase {
    const char* PropertyName;
    std::string (*Read)(TTintedBox&);
  };
  const TCase cases[] = {{"Material.Diffuse", [](TTintedBox& B) { return B.Material().Diffuse(); }},
                         {"Material.Ambient", [](TTintedBox& B) { return B.Material().Ambient(); }},
                         {"Shine.Tint", [](TTintedBox& B) { return B.Tint(); }}};
  for (const TCase& c : cases) {
    auto* a = Animate<TdxColorAnimation>(c.PropertyName);
    a->SetStartValue("#FF000000");
    a->SetStopValue("#80FF4020");
    // The samples fall at the start, a quarter, a half and the end. Alpha falls from 255 to 128: a
    // quarter of -127 is -31.75, cut toward zero to -31, which leaves 224, or E0. Rounding down
    // would give DF instead.
    const std::vector<std::string> seen =
        Run<TdxColorAnimation, std::string>(a, {0.075f, 0.075f, 0.15f}, [&] { return c.Read(*Box); });
    // Each byte moves by the truncated share of its own difference.
    EXPECT_EQ(seen, (std::vector<std::string>{"#FF000000", "#E03F1008", "#C07F2010", "#80FF4020"})) << c.PropertyName;
  }
}

TEST_F(PropertyAnimation3D, AColourAnimationStartsFromTheCurrentTextOrValue) {
  Box->SetTint("#80102030");
  Box->SetTintValue(0x40506070);
  for (const char* name : {"Tint", "TintValue"}) {
    auto* a = Animate<TdxColorAnimation>(name);
    a->SetStartFromCurrent(true);
    a->Start();
    // No tick has run, so the start value was taken over by Start itself. The integer is read back
    // as text in the same #AARRGGBB form.
    EXPECT_EQ(a->StartValue(), std::string(name) == "Tint" ? "#80102030" : "#40506070") << name;
  }
}

TEST_F(PropertyAnimation3D, OvershootingCurvesLeaveTheRangeAndColourChannelsWrapInTheirByte) {
  auto* f = Animate<TdxFloatAnimation>("Position.X");
  f->SetInterpolation(vgInterpolationBack);
  f->SetStopValue(100);
  auto* c = Animate<TdxColorAnimation>("TintValue");
  c->SetInterpolation(vgInterpolationBack);
  c->SetStartColor(0x00000000);
  c->SetStopColor(0x10101010);
  f->Start();
  c->Start();
  f->ProcessTick(0, 0.1f);
  c->ProcessTick(0, 0.1f);
  // The back curve starts by pulling away from the stop value.
  EXPECT_LT(Box->Position().X(), 0);
  // All four stop bytes are equal, so the channels must stay equal too. Stepping the colour as one
  // 32-bit number would let a borrow run from byte to byte and make the top one differ.
  EXPECT_EQ(Box->TintValue() & 0xFF, Box->TintValue() >> 24);
  // A channel pulled slightly below zero wraps to the top of its byte, as -1 becomes 0xFF.
  EXPECT_GT(Box->TintValue() & 0xFF, 0xF0u);
}

TEST_F(PropertyAnimation3D, TheFirstResolvedPropertyStaysAfterPropertyNameChanges) {
  auto* a = Animate<TdxFloatAnimation>("Position.X");
  a->SetStopValue(50);
  a->Start();
  a->SetPropertyName("Position.Y");
  // With no duration, Start goes straight to the stop value, so the 50 below comes from this
  // second start without a tick.
  a->SetDuration(0);
  a->Start();
  EXPECT_EQ(Box->Position().X(), 50);
  EXPECT_EQ(Box->Position().Y(), 0);
  // Only the last component is kept as the path. The components before it have already been turned
  // into the instance, here the box's Position object.
  EXPECT_EQ(a->Property().PropertyPath(), "X");
  EXPECT_EQ(a->Property().PropertyInstance(), &Box->Position());
}

TEST_F(PropertyAnimation3D, AFreedTargetIsNeverWrittenAndTheNextStartFindsTheNewOne) {
  auto* camera = new TdxCamera(Owner.get());
  camera->SetName("Camera");
  Scene->AddObject(camera);
  auto* first = new TdxDummy(Owner.get());
  first->SetName("First");
  camera->SetTarget(first);
  auto* a = Animate<TdxFloatAnimation>("Target.Opacity", camera);
  a->SetStartValue(0);
  a->SetStopValue(1);
  a->SetLoop(true);
  a->Start();
  a->ProcessTick(0, 0.15f);
  EXPECT_FLOAT_EQ(first->Opacity(), 0.5f);

  first->Free();
  a->ProcessTick(0, 0.1f);  // must not touch the freed box
  // Freeing the target clears the stored instance. That is what makes the next Start resolve the
  // path again, while a target still alive would be kept, as the test before this one shows.
  EXPECT_EQ(a->Property().PropertyInstance(), nullptr);

  auto* second = new TdxDummy(Owner.get());
  second->SetName("Second");
  camera->SetTarget(second);
  a->Start();
  // The restart counts from zero again, so 0.15 s is half way whatever the first run had reached.
  a->ProcessTick(0, 0.15f);
  EXPECT_FLOAT_EQ(second->Opacity(), 0.5f);
}

TEST_F(PropertyAnimation3D, TheModuleRegistersBothAndAnimateFloatUsesTheFloatAnimation) {
  const TdxObjectClassList* list = SceneObjectClassList();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> animations;
  for (const auto& [category, info] : *list)
    if (category == "Animations") animations.push_back(info->Name());
  EXPECT_EQ(animations, (std::vector<std::string>{"TdxFloatAnimation", "TdxColorAnimation"}));
  EXPECT_EQ(FindClass("TdxColorAnimation"), &TdxColorAnimation::StaticClassInfo());

  // A zero duration sets the value within the call, so no tick is needed before the check.
  Box->AnimateFloat("Position.Y", 25, 0);
  EXPECT_EQ(Box->Position().Y(), 25);

  // No declared defaults: a fresh animation still writes its switch and its colours.
  TOwned<TdxFloatAnimation> f(new TdxFloatAnimation(nullptr));
  TOwned<TdxColorAnimation> c(new TdxColorAnimation(nullptr));
  struct TCase {
    TPersistent* Animation;
    const char* Name;
  };
  // Both classes go through one loop by their common base, and the property is found by name
  // through the class info of the actual object.
  for (const TCase& w : {TCase{f.get(), "StartFromCurrent"}, TCase{c.get(), "StartFromCurrent"},
                         TCase{c.get(), "StartValue"}, TCase{c.get(), "StopValue"}}) {
    const TPropInfo* p = w.Animation->ClassInfo().FindProperty(w.Name);
    ASSERT_NE(p, nullptr) << w.Name;
    EXPECT_TRUE(p->ShouldWrite(*w.Animation)) << w.Animation->ClassInfo().Name() << "." << w.Name;
  }
}

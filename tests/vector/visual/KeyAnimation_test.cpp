// Key-frame animations on a clock driven by hand: which pair of keys applies at a progress, what is left alone,
// start from current, and the keys written to streams and read back.
#include "visual/KeyAnimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "support/EngineClasses.h"
#include "support/TestScene.h"
#include "visual/VisualObject.h"

using testsupport::TTestScene;

namespace {

// A visual object holding a colour as a number.
class TTinted : public TvxVisualObject {
  // The animation finds its target by the name "Tint", so the property must be described here
  // under exactly that name.
  DECLARE_CLASS(TTinted, TvxVisualObject)
  static void DescribeClass(TClassBuilder<TTinted>& c) { c.Property("Tint", &TTinted::Tint, &TTinted::SetTint); }

 public:
  explicit TTinted(TComponent* AOwner) : TvxVisualObject(AOwner) {}
  TvxColor Tint() const { return FTint; }
  void SetTint(TvxColor Value) { FTint = Value; }

 private:
  TvxColor FTint = 0;
};

}  // namespace

const TClassInfo& TTinted::StaticClassInfo() { return ClassInfoOf<TTinted>("TTinted"); }

namespace {

// No key pair in these tests can produce 99, so reading it back means that the animation wrote
// nothing.
constexpr float Untouched = 99;

// Gives each test a scene with a TTinted as root. Animations are made as children of that root,
// whose properties they then write.
class KeyAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene = new TTestScene(nullptr);
    Root = new TTinted(nullptr);
    Scene->AddObject(Root);
  }
  void TearDown() override {
    // Some tests end with an animation still running, so the clock goes first, while the objects
    // it drives are alive. The next test then starts without old runs.
    FreeAniThread();
    Scene->Free();
  }
  TvxFloatKeyAnimation* MakeFloat(const std::vector<std::pair<float, float>>& Keys) {
    auto* a = new TvxFloatKeyAnimation(nullptr);
    // A run of one second makes the time since the start equal to the progress, before any easing.
    a->SetDuration(1);
    a->SetPropertyName("Margins.Top");
    a->SetParent(Root);
    for (auto [key, value] : Keys) {
      // Keys are added in the order given and not sorted, which the case with unsorted keys relies
      // on.
      auto* k = static_cast<TvxFloatKey*>(a->Keys().Add());
      k->SetKey(key);
      k->SetValue(value);
    }
    return a;
  }
  // Starts A and moves the clock so that its run stands at each time in turn, reading the property each time.
  std::vector<float> Sample(TvxAnimation* A, const std::vector<float>& Times) {
    A->Start();
    // Advance takes a time on the clock and not a step, so each sample is counted from the clock's
    // time at the start. Times must therefore be given in rising order.
    const float start = AniThread()->LastTime();
    std::vector<float> read;
    for (float t : Times) {
      // Put back before each step, so that a value written by an earlier sample cannot pass for
      // one written now.
      Root->Margins().SetTop(Untouched);
      AniThread()->Advance(start + t);
      read.push_back(Root->Margins().Top());
    }
    return read;
  }

  TTestScene* Scene = nullptr;
  TTinted* Root = nullptr;
};

TEST_F(KeyAnimationTest, FloatKeysApplyTheFirstPairAroundTheProgressAndNothingWithoutOne) {
  struct Case {
    const char* Name;
    std::vector<std::pair<float, float>> Keys;
    std::vector<float> Times;
    std::vector<float> Expected;
  };
  // With three keys, 0.25 lies halfway from 1 to -25, giving -12, and 0.75 halfway from -25 to 0,
  // giving -12.5. In the unsorted case the first pair gives 5, while the later one would give 25.
  // These times and values are exact in binary, so they can be compared without a tolerance.
  const Case cases[] = {
      {"three keys", {{0, 1}, {0.5f, -25}, {1, 0}}, {0.25f, 0.5f, 0.75f}, {-12, -25, -12.5f}},
      {"a single key", {{0.5f, 5}}, {0.25f, 0.5f, 1}, {Untouched, Untouched, Untouched}},
      {"a pair of no length", {{0.5f, 1}, {0.5f, 2}}, {0.5f}, {Untouched}},
      {"keys before the progress only", {{0, 1}, {0.25f, 2}}, {0.5f}, {Untouched}},
      // Unsorted keys: the first pair that holds the progress wins, even when a later one would too.
      {"unsorted keys", {{0, 0}, {1, 10}, {0, 20}, {1, 30}}, {0.5f}, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TvxFloatKeyAnimation* a = MakeFloat(c.Keys);
    EXPECT_EQ(Sample(a, c.Times), c.Expected);
    // Otherwise this animation would stay under the root and could write the same property during
    // the next case.
    a->Free();
  }
}

TEST_F(KeyAnimationTest, OvershootingEasingsFindNoPairAndLeaveTheValue) {
  TvxFloatKeyAnimation* a = MakeFloat({{0, 1}, {1, 2}});
  a->SetInterpolation(vgInterpolationBack);
  const std::vector<float> read = Sample(a, {0.1f, 0.9f});
  // At 0.1 the eased progress is about -0.014, and no key lies below 0 to begin a pair.
  EXPECT_EQ(read[0], Untouched) << "Back dips below 0 early in the run";
  // At 0.9 the eased progress is about 0.5912, back within the keys, so the value is 1 + 0.5912.
  EXPECT_NEAR(read[1], 1.5912f, 1e-3);
}

TEST_F(KeyAnimationTest, KeysAreClampedIntoTheRun) {
  TvxFloatKey k;
  // Each pair holds the key that is set and the key that must be read back.
  const std::pair<float, float> cases[] = {{-1, 0}, {0.3f, 0.3f}, {7, 1}};
  for (auto [in, out] : cases) {
    k.SetKey(in);
    EXPECT_EQ(k.Key(), out) << in;
  }
}

TEST_F(KeyAnimationTest, ColourKeysWriteTheColourAndStartFromTheCurrentOne) {
  auto* a = new TvxColorKeyAnimation(nullptr);
  a->SetDuration(1);
  a->SetPropertyName("Tint");
  a->SetParent(Root);
  a->SetStartFromCurrent(true);
  a->Start();  // no keys: nothing to start from, nothing written
  EXPECT_EQ(Root->Tint(), 0u);
  // Ends the empty run, so that the Start further down begins a new one and looks at the current
  // colour again.
  a->Stop();
  for (auto [key, value] : {std::pair<float, const char*>{0, "black"}, {1, "#FFFFFFFF"}}) {
    auto* k = static_cast<TvxColorKey*>(a->Keys().Add());
    k->SetKey(key);
    k->SetValue(value);
  }
  Root->SetTint(0xFF204060);
  a->Start();
  // Start has replaced the first key's "black" with the colour the root had at that moment, so the
  // tint must be set before it.
  EXPECT_EQ(static_cast<TvxColorKey*>(a->Keys().GetKey(0))->Value(), "#FF204060");
  AniThread()->Advance(AniThread()->LastTime() + 0.5f);
  // Halfway to white, each channel is cut to a whole number: 0x20 is 32, and 32 + 223 / 2 = 143.5
  // becomes 143, or 0x8F.
  EXPECT_EQ(Root->Tint(), 0xFF8F9FAFu);
}

// The keys travel as a collection; the key animations always write StartFromCurrent.
TEST_F(KeyAnimationTest, KeysAreWrittenAsACollectionAndReadBackTheSame) {
  // The reader creates objects from the class names in the text, so the classes must be known
  // before reading.
  testsupport::KnowEngineClasses();
  TvxFloatKeyAnimation* a = MakeFloat({{0, 1}, {0.5f, -25}, {1, 0}});
  auto* colours = new TvxColorKeyAnimation(nullptr);
  // As a child, the colour animation is saved along with its parent. That is why the counts below
  // are 2 animations and 3 + 1 = 4 items.
  colours->SetParent(a);
  auto* k = static_cast<TvxColorKey*>(colours->Keys().Add());
  k->SetKey(0.25f);
  k->SetValue("red");
  TMemoryStream text;
  a->SaveToStream(text);
  const std::string written = text.AsString();
  auto count = [&](const std::string& What) {
    int n = 0;
    for (size_t at = written.find(What); at != std::string::npos; at = written.find(What, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("StartFromCurrent = False\n"), 2) << written;
  EXPECT_EQ(count("Keys = <"), 2) << written;
  EXPECT_EQ(count("item\n"), 4) << written;
  EXPECT_EQ(count("Value = 'red'\n"), 1) << written;
  // Writing left the position at the end, where there would be nothing to read.
  text.SetPosition(0);
  TvxObject* back = CreateObjectFromTextStream(nullptr, text);
  ASSERT_NE(back, nullptr);
  auto* read = dynamic_cast<TvxFloatKeyAnimation*>(back);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->Keys().Count(), 3);
  EXPECT_EQ(read->Keys().GetKey(1)->Key(), 0.5f);
  EXPECT_EQ(static_cast<TvxFloatKey*>(read->Keys().GetKey(1))->Value(), -25);
  auto* readColours = dynamic_cast<TvxColorKeyAnimation*>(read->GetChild(0));
  ASSERT_NE(readColours, nullptr);
  ASSERT_EQ(readColours->Keys().Count(), 1);
  EXPECT_EQ(static_cast<TvxColorKey*>(readColours->Keys().GetKey(0))->Value(), "red");
  TMemoryStream first, second;
  a->SaveToBinStream(first);
  back->SaveToBinStream(second);
  // Comparing the binary forms also covers the properties that are not checked one by one above.
  EXPECT_EQ(first.Bytes(), second.Bytes());
  // It was created without an owner and never put into the scene, so nothing else would free it.
  back->Free();
}

}  // namespace

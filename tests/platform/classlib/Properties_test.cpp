/*
 * Reads and writes published properties by name on a live component and checks the class
 * information that makes this possible. Names and dotted paths are resolved to properties, values
 * pass through variants both ways, and the write rule decides which properties would be stored.
 * The later tests leave the fixture aside and look at property order, the class registry, failed
 * assignments and a class that keeps its description private.
 */
#include <gtest/gtest.h>

#include "ClassLibFixtures.h"

namespace {
// GoogleTest builds a new fixture for every test, so a shape changed by one test is never seen by
// the next. The shape has no owner to release it, so the destructor has to call Free.
struct ShapeFixture : ::testing::Test {
  TTestShape* Shape = new TTestShape(nullptr);
  ~ShapeFixture() override { Shape->Free(); }
};
}  // namespace

TEST_F(ShapeFixture, DottedPath_WritesThroughTheRealSetter_ChangingOnlyOnRealChange) {
  SetPropValue(*Shape, "Position.X", 4.5);
  // 4.5 has an exact binary form, so the comparison needs no tolerance after the value is narrowed
  // to float.
  EXPECT_EQ(Shape->Position()->X(), 4.5f);
  EXPECT_EQ(Shape->Position()->ChangeCount, 1);
  SetPropValue(*Shape, "position.x", 4.5);  // same value, any case: no change event
  EXPECT_EQ(Shape->Position()->ChangeCount, 1);
  EXPECT_EQ(GetPropValue(*Shape, "Position.X").AsFloat(), 4.5);
}

TEST_F(ShapeFixture, ValuesOfEveryKind_ConvertThroughVariants) {
  SetPropValue(*Shape, "Kind", "tkstar");
  EXPECT_EQ(Shape->Kind(), tkStar);
  // A number is taken as the ordinal, so 1 selects tkSquare, while text is matched to the value's
  // name in any case.
  SetPropValue(*Shape, "Kind", 1);
  EXPECT_EQ(Shape->Kind(), tkSquare);
  SetPropValue(*Shape, "Corners", "[tcTopLeft, tcBottomRight]");
  EXPECT_EQ(Shape->Corners(), (TSet<TTestCorner>{tcTopLeft, tcBottomRight}));
  SetPropValue(*Shape, "Caption", "Café");
  EXPECT_EQ(Shape->Caption(), u"Café");
  SetPropValue(*Shape, "Visible", "FALSE");
  EXPECT_FALSE(Shape->Visible());
  EXPECT_EQ(GetPropValue(*Shape, "Kind").AsInteger(), 1);
}

TEST_F(ShapeFixture, BadNamesAndValues_FailClearly) {
  struct Case {
    const char* Path;
    TVariant Value;
  };
  // Some paths fail before the value matters: "Kind.X" steps into something that is not an object,
  // and "Position." ends in an empty name. Others find the property but cannot convert: 7 is no
  // ordinal of Kind, and "1,5" uses a comma as the decimal sign.
  const Case cases[] = {
      {"NoSuch", 1},        {"Position.Z", 1.0},    {"Kind.X", 1},      {"", 1},
      {"Position.", 1},     {"Kind", "tkHexagon"},  {"Kind", 7},        {"Corners", "[tcMiddle]"},
      {"Small", 70000},     {"Visible", "perhaps"}, {"Opacity", "1,5"}, {"OnClick", 1},
      {"Position", "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_ANY_THROW(SetPropValue(*Shape, c.Path, c.Value));
  }
  // The message must quote the whole path asked for, not just the part "Q" that was not found.
  try {
    GetPropValue(*Shape, "Position.Q");
    FAIL();
  } catch (const EPropertyError& e) {
    EXPECT_STREQ(e.what(), "Unknown property: \"Position.Q\"");
  }
  // This lookup reports a bad path through its result, where SetPropValue and GetPropValue throw.
  EXPECT_FALSE(FindPropertyPath(*Shape, "Kind.Anything"));
}

TEST_F(ShapeFixture, BooleanLookup_ServesTriggerTexts) {
  // Starts true so that the false seen afterwards proves the lookup stored a value.
  bool v = true;
  EXPECT_TRUE(GetBooleanProperty(*Shape, "ismouseover", v));
  EXPECT_FALSE(v);
  EXPECT_FALSE(GetBooleanProperty(*Shape, "Opacity", v));  // not Boolean
  EXPECT_FALSE(GetBooleanProperty(*Shape, "Missing", v));
}

TEST_F(ShapeFixture, WriteRule_FollowsDefaultsAndStoredFlags) {
  const TClassInfo& ci = Shape->ClassInfo();
  auto writes = [&](const char* n) { return ci.FindProperty(n)->ShouldWrite(*Shape); };
  EXPECT_FALSE(writes("Kind"));
  EXPECT_FALSE(writes("Visible"));
  EXPECT_FALSE(writes("Opacity"));
  EXPECT_FALSE(writes("Caption"));
  EXPECT_FALSE(writes("Name"));  // never: the name travels in the object header
  EXPECT_FALSE(writes("OnClick"));
  // Each value now differs from its default, so the earlier refusals are shown to come from the
  // values. IsMouseOver is still refused although it is now true.
  Shape->SetKind(tkStar);
  Shape->SetVisible(false);
  Shape->SetOpacity(0.5f);
  Shape->SetCaption(u"x");
  Shape->SetIsMouseOver(true);
  EXPECT_TRUE(writes("Kind"));
  EXPECT_TRUE(writes("Visible"));
  EXPECT_TRUE(writes("Opacity"));
  EXPECT_TRUE(writes("Caption"));
  EXPECT_FALSE(writes("IsMouseOver"));
}

TEST(ClassInfo, PropertiesListAncestorsFirst_InDeclarationOrder) {
  std::vector<std::string> names;
  for (auto* p : TTestShape::StaticClassInfo().Properties()) names.push_back(p->Name);
  // The comparison is exact: publishing another property means adding its name here at the right
  // place.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Position", "Kind", "Corners", "Caption", "Visible",
                                             "IsMouseOver", "Opacity", "Small", "Buddy", "OnClick"}));
  EXPECT_EQ(TTestShape::StaticClassInfo().FindProperty("Position")->Kind, TPropKind::Object);
  EXPECT_EQ(TTestShape::StaticClassInfo().FindProperty("Buddy")->Kind, TPropKind::Component);
}

TEST(ClassInfo, Registry_FindsByNameIgnoringCase_AndKnowsAncestors) {
  // Registered here so that the lookups do not depend on which tests ran before.
  RegisterClass(TTestShape::StaticClassInfo());
  EXPECT_EQ(FindClass("ttestshape"), &TTestShape::StaticClassInfo());
  EXPECT_EQ(FindClass("TComponent"), &TComponent::StaticClassInfo());
  EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
  EXPECT_THROW(GetClass("TNoSuchClass"), EClassNotFound);
  TPersistent* made = FindClass("TTESTSHAPE")->Create(nullptr);
  // Stops the test before the unchecked static_cast below if the object is of another class.
  ASSERT_NE(dynamic_cast<TTestShape*>(made), nullptr);
  static_cast<TComponent*>(made)->Free();
  EXPECT_TRUE(TTestShape::StaticClassInfo().InheritsFrom(TComponent::StaticClassInfo()));
  EXPECT_FALSE(TComponent::StaticClassInfo().InheritsFrom(TTestShape::StaticClassInfo()));
}

TEST(Persistent, AssigningUnrelatedClasses_RaisesTheExactText) {
  TTestPoint p;
  TStringList s;
  try {
    p.Assign(&s);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TStringList to a TTestPoint.");
  }
  // A null source has no class to name, so the text says "nil", and it raises the same exception
  // type.
  try {
    s.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TStringList.");
  }
}

namespace {
// Keeps its publishing and its constructor to itself; the class information reaches both all the same.
class TTestPrivate : public TComponent {
  DECLARE_CLASS(TTestPrivate, TComponent)

 private:
  static void DescribeClass(TClassBuilder<TTestPrivate>& c) {
    c.Property("Tally", &TTestPrivate::Tally, &TTestPrivate::SetTally).Default(0);
  }
  explicit TTestPrivate(TComponent* AOwner) : TComponent(AOwner) {}

 public:
  int Tally() const { return FTally; }
  void SetTally(int V) { FTally = V; }

 private:
  int FTally = 0;
};

const TClassInfo& TTestPrivate::StaticClassInfo() { return ClassInfoOf<TTestPrivate>(); }
}  // namespace

TEST(ClassInfo, PrivateDescribeClassAndConstructor_AreStillReached) {
  const TClassInfo& info = TTestPrivate::StaticClassInfo();
  EXPECT_EQ(info.Name(), "TTestPrivate");
  // Stops the test before Create is called on a class that cannot be built.
  ASSERT_FALSE(info.IsAbstract());
  auto* made = static_cast<TComponent*>(info.Create(nullptr));
  SetPropValue(*made, "Tally", 5);
  EXPECT_EQ(GetPropValue(*made, "Tally").AsInteger(), 5);
  made->Free();
}

/*
 * Checks the 3D value classes TdxPosition, TdxBounds and TdxBitmapRect on their own, without a
 * component around them. The tests change a value through its setters, through Assign or through
 * text handed to a TRecordingFiler, then compare the numbers held, the events fired and the text
 * that would be written. Text is looked up by property name, and std::nullopt means that the
 * property was left out because it need not be written.
 */
#include "values/Position.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "support/TestFiler.h"

namespace {

using testsupport::TRecordingFiler;

// Records which events fired, in order.
struct TEventLog {
  std::vector<std::string> Fired;
  // The handler keeps a pointer to this log and its own copy of Name, so the log must stay in
  // place for as long as the handler can fire.
  std::function<void(TPersistent*)> Handler(const std::string& Name) {
    return [this, Name](TPersistent*) { Fired.push_back(Name); };
  }
};

TEST(Position3D, WritesPointOnlyAwayFromItsDefault) {
  TdxPosition position;
  EXPECT_EQ(TRecordingFiler(position).WrittenText("Point"), std::nullopt);
  position.SetPoint({0, -10, 0});
  EXPECT_EQ(TRecordingFiler(position).WrittenText("Point"), "(0,-10,0)");

  // The point given to the constructor is also the default that writing compares with: (1,1,1) is
  // left out here, while (0,1,1) is written although its X is zero.
  TdxPosition scale({1, 1, 1});
  EXPECT_EQ(TRecordingFiler(scale).WrittenText("Point"), std::nullopt);
  scale.SetX(0);
  EXPECT_EQ(TRecordingFiler(scale).WrittenText("Point"), "(0,1,1)");
}

TEST(Position3D, ReadingPointSetsTheVectorOnceAndBadTextGivesZero) {
  TdxPosition position({5, 5, 5});
  TEventLog log;
  position.OnChange = log.Handler("change");
  position.OnXChange = log.Handler("x");
  TRecordingFiler(position).ReadText("Point", "(539.5,329.5,-1)");
  EXPECT_EQ(position.GetPoint(), (TdxPoint{539.5f, 329.5f, -1}));
  // All three axes changed, yet there is one "change" and no "x": reading goes through the
  // whole-vector path, not the axis setters.
  EXPECT_EQ(log.Fired, std::vector<std::string>{"change"});
  // Two numbers do not make a point, so the result is zero on every axis, neither (1,2,0) nor the
  // old point.
  TRecordingFiler(position).ReadText("Point", "(1,2)");
  EXPECT_EQ(position.GetPoint(), (TdxPoint{0, 0, 0}));
}

TEST(Position3D, AxisSettersPreferTheirOwnEventAndMoveOnlyTheirPreviousAxis) {
  TdxPosition position({1, 2, 3});
  TEventLog log;
  position.OnChange = log.Handler("change");
  position.SetX(1);
  EXPECT_TRUE(log.Fired.empty());

  position.SetX(7);
  // X has no handler of its own yet, so the event falls back to OnChange. Below, Y still does so
  // while X and Z use their own.
  EXPECT_EQ(log.Fired, std::vector<std::string>{"change"});
  position.OnXChange = log.Handler("x");
  position.OnZChange = log.Handler("z");
  log.Fired.clear();
  position.SetX(9);
  position.SetY(4);
  position.SetZ(6);
  EXPECT_EQ(log.Fired, (std::vector<std::string>{"x", "change", "z"}));
  // Each axis remembers its own last value: X went 1, 7, 9 and so keeps 7, while Y and Z moved
  // once and keep 2 and 3.
  EXPECT_EQ(position.PrevVector(), (TdxVector{7, 2, 3, 1}));
  EXPECT_EQ(position.GetVector(), (TdxVector{9, 4, 6, 1}));
}

TEST(Position3D, WholeVectorSettersAlwaysFireOnChangeOnlyAndKeepThePreviousValue) {
  TdxPosition position({1, 2, 3});
  TEventLog log;
  position.OnChange = log.Handler("change");
  position.OnXChange = log.Handler("x");
  // Unlike SetX(1) in the test above, setting an equal vector is not filtered out: it fires.
  position.SetVector(position.GetVector());
  EXPECT_EQ(log.Fired, std::vector<std::string>{"change"});

  position.SetVector({4, 5, 6, 0});
  EXPECT_EQ(position.PrevVector(), (TdxVector{1, 2, 3, 1}));
  position.SetVectorNoChange({7, 8, 9, 1});
  EXPECT_EQ(log.Fired.size(), 2u);
  // The vector set before had 0 as its fourth number, but it is remembered with 1. The silent
  // setter moves the previous value too; it only leaves out the event.
  EXPECT_EQ(position.PrevVector(), (TdxVector{4, 5, 6, 1}));
  EXPECT_FALSE(position.IsEmpty());
  position.SetVectorNoChange({});
  EXPECT_TRUE(position.IsEmpty());

  TdxPosition source({-1, -2, -3});
  position.Assign(&source);
  EXPECT_EQ(log.Fired.size(), 3u);
  // Assign takes the previous value from the source's vector, not from the (0,0,0) that this
  // position held just before.
  EXPECT_EQ(position.PrevVector(), (TdxVector{-1, -2, -3, 1}));
  // A NaN is never a change.
  position.SetY(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(position.Y(), -2);
}

TEST(Position3D, AxesAreReachableByNameButNeverStreamedOneByOne) {
  TdxPosition position;
  SetPropValue(position, "Y", TVariant(2.5));
  EXPECT_EQ(position.Y(), 2.5f);
  // Y is 2.5 and so away from its default, but still not to be written; Point carries the axes in
  // the stream.
  for (const TPropInfo* p : position.ClassInfo().Properties()) EXPECT_FALSE(p->ShouldWrite(position)) << p->Name;
}

TEST(Bounds3D, NewRectCarriesAllSixInTheVectorNumberText) {
  TdxBounds bounds;
  EXPECT_EQ(TRecordingFiler(bounds).WrittenText("NewRect"), std::nullopt);
  bounds.SetLeft(15);
  bounds.SetTop(15);
  bounds.SetRight(15.5f);
  bounds.SetBottom(15);
  // A whole number is written without decimals and a fraction with exactly three, unlike Point's
  // shorter form.
  EXPECT_EQ(TRecordingFiler(bounds).WrittenText("NewRect"), "(15,15,15.500,15,0,0)");
  bounds.SetZFar(-0.25f);
  EXPECT_EQ(TRecordingFiler(bounds).WrittenText("NewRect"), "(15,15,15.500,15,0,-0.250)");
  EXPECT_EQ(TRecordingFiler(bounds).WrittenText("Rect"), std::nullopt);
  EXPECT_EQ(bounds.ClassInfo().Properties().size(), 6u);
  EXPECT_EQ(bounds.ClassInfo().Properties()[2]->Name, "znear");
}

TEST(Bounds3D, ReadingFiresNothingAndStopsAtTheFirstBadNumber) {
  TdxBounds bounds;
  bounds.SetRight(30);
  bounds.SetBottom(40);
  bounds.SetZNear(50);
  bounds.SetZFar(60);
  int changes = 0;
  bounds.OnChange = [&changes](TPersistent*) { ++changes; };
  // Numbers are stored as they are read: 1 and 2 arrive, "x" ends the reading, and the valid 4, 5
  // and 6 after it are not used.
  TRecordingFiler(bounds).ReadText("NewRect", "(1,2,x,4,5,6)");
  EXPECT_EQ(bounds.Left(), 1);
  EXPECT_EQ(bounds.Top(), 2);
  EXPECT_EQ(bounds.Right(), 30);
  EXPECT_EQ(bounds.Bottom(), 40);
  EXPECT_EQ(bounds.ZNear(), 50);
  EXPECT_EQ(bounds.ZFar(), 60);

  TRecordingFiler(bounds).ReadText("Rect", "(5,6,7,8)");
  EXPECT_EQ(bounds.Left(), 5);
  EXPECT_EQ(bounds.Top(), 6);
  EXPECT_EQ(bounds.Right(), 7);
  EXPECT_EQ(bounds.Bottom(), 8);
  EXPECT_EQ(bounds.ZNear(), 50);
  // Rect behaves differently from NewRect on bad text: with a number too few, the sides read
  // before it are not kept either.
  TRecordingFiler(bounds).ReadText("Rect", "(5,6,7)");
  EXPECT_EQ(bounds.Left(), 0);
  EXPECT_EQ(bounds.Bottom(), 0);
  EXPECT_EQ(changes, 0);

  TdxBounds copy;
  // The copied handler still refers to the same counter, so the one change counted below comes
  // from Assign on copy.
  copy.OnChange = bounds.OnChange;
  copy.Assign(&bounds);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.ZFar(), 60);
}

TEST(ValueClasses3D, SettersFireOnlyOnChangeAndForeignSourcesRaiseTheAssignmentError) {
  TdxBitmapRect rect;
  int changes = 0;
  rect.OnChange = [&changes](TPersistent*) { ++changes; };
  EXPECT_TRUE(rect.IsEmpty());
  rect.SetRight(0);
  EXPECT_EQ(changes, 0);
  rect.SetRight(0.5f);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(rect.IsEmpty());
  TdxBitmapRect other;
  other.SetTop(3);
  rect.Assign(&other);
  EXPECT_EQ(changes, 2);
  // Assign copies zeros as well: the 0.5 set before is gone, and the whole copy raised one event.
  EXPECT_EQ(rect.Right(), 0);
  EXPECT_EQ(rect.Top(), 3);

  TdxPosition position;
  TdxBounds bounds;
  struct TCase {
    TPersistent* Dest;
    TPersistent* Source;
    const char* Message;
  };
  const TCase cases[] = {
      {&position, &bounds, "Cannot assign a TdxBounds to a TdxPosition."},
      {&bounds, &rect, "Cannot assign a TdxBitmapRect to a TdxBounds."},
      {&rect, &position, "Cannot assign a TdxPosition to a TdxBitmapRect."},
  };
  for (const TCase& c : cases) {
    try {
      c.Dest->Assign(c.Source);
      // Reached only when Assign does not throw; the failure is recorded and the loop goes on to
      // the remaining pairs.
      ADD_FAILURE() << "no error: " << c.Message;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

}  // namespace

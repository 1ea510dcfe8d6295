/*
 * Sample point, shape and form classes for the class library's tests. Their DescribeClass
 * functions publish properties, events and methods by name, and the classes keep simple records of
 * what happened to them: change counts, removed components, event senders and a teardown log.
 */
#include "ClassLibFixtures.h"

// Only names are listed, without values, so their order has to follow the enumerators.
template <>
const TEnumNames& EnumNames<TTestKind>() {
  static const TEnumNames names{"tkCircle", "tkSquare", "tkStar"};
  return names;
}
template <>
const TEnumNames& EnumNames<TTestCorner>() {
  static const TEnumNames names{"tcTopLeft", "tcTopRight", "tcBottomLeft", "tcBottomRight"};
  return names;
}

const TClassInfo& TTestPoint::StaticClassInfo() { return ClassInfoOf<TTestPoint>("TTestPoint"); }

void TTestPoint::DescribeClass(TClassBuilder<TTestPoint>& c) {
  c.Property("X", &TTestPoint::X, &TTestPoint::SetX);
  c.Property("Y", &TTestPoint::Y, &TTestPoint::SetY);
}

void TTestPoint::SetX(float V) {
  // Setting the value already held is not counted as a change.
  if (FX == V) return;
  FX = V;
  ++ChangeCount;
}

void TTestPoint::SetY(float V) {
  if (FY == V) return;
  FY = V;
  ++ChangeCount;
}

void TTestPoint::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TTestPoint*>(Source)) {
    FX = p->FX;
    FY = p->FY;
    // Counts one change for both coordinates, even if they were equal already, whereas SetX and
    // SetY with new values count two.
    ++ChangeCount;
    return;
  }
  // Reached for a null source too, since dynamic_cast then yields null.
  TPersistent::Assign(Source);
}

const TClassInfo& TTestShape::StaticClassInfo() { return ClassInfoOf<TTestShape>("TTestShape"); }

void TTestShape::DescribeClass(TClassBuilder<TTestShape>& c) {
  c.Property("Position", &TTestShape::Position, &TTestShape::SetPosition);
  // Default only declares a value and sets no field, so the initial value in the class must agree
  // with it.
  c.Property("Kind", &TTestShape::Kind, &TTestShape::SetKind).Default(tkCircle);
  c.Property("Corners", &TTestShape::Corners, &TTestShape::SetCorners)
      .Default(TSet<TTestCorner>{tcTopLeft, tcTopRight, tcBottomLeft, tcBottomRight});
  c.Property("Caption", &TTestShape::Caption, &TTestShape::SetCaption);
  c.Property("Visible", &TTestShape::Visible, &TTestShape::SetVisible).Default(true);
  c.Property("IsMouseOver", &TTestShape::IsMouseOver, &TTestShape::SetIsMouseOver).Stored(false);
  c.Property("Opacity", &TTestShape::Opacity, &TTestShape::SetOpacity).Default(1.0f);
  c.Property("Small", &TTestShape::Small, &TTestShape::SetSmall).Default(0);
  c.Property("Buddy", &TTestShape::Buddy, &TTestShape::SetBuddy);
  c.Event("OnClick", &TTestShape::OnClick);
}

TTestShape::TTestShape(TComponent* AOwner) : TComponent(AOwner) {}

void TTestShape::Teardown() {
  // Logged before the inherited teardown, while the name can still be read.
  if (Log) Log->push_back("free " + Name());
  inherited::Teardown();
}

void TTestShape::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    Removed.push_back(AComponent);
    // Drops the reference so that FBuddy never points to a removed component.
    if (AComponent == FBuddy) FBuddy = nullptr;
  }
}

const TClassInfo& TTestForm::StaticClassInfo() { return ClassInfoOf<TTestForm>("TTestForm"); }

void TTestForm::DescribeClass(TClassBuilder<TTestForm>& c) {
  c.Method("ShapeClick", &TTestForm::ShapeClick);
  c.Method("ShapeClickAndFree", &TTestForm::ShapeClickAndFree);
}

void TTestForm::ShapeClick(TPersistent* Sender) { Senders.push_back(Sender); }

void TTestForm::ShapeClickAndFree(TPersistent* Sender) {
  // Recorded before Free. Afterwards the stored pointer is good only for comparing, not for
  // dereferencing.
  Senders.push_back(Sender);
  static_cast<TComponent*>(Sender)->Free();
}

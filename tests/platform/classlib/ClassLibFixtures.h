/*
 * Declares a point value object, a shape component and a form for tests to stream, link, own and
 * fire events on. Each class has a DescribeClass that takes a class builder, the hook through
 * which properties and methods are published by name. The shape keeps its point in a unique_ptr
 * and raises OnClick, and the form offers handlers that fit that event. Public members such as
 * Log, Removed and Senders let a test observe what happened.
 */
#pragma once
// Small classes that exercise the class library the way the engines use it.
#include <memory>
#include <string>
#include <vector>

#include "classlib/classlib.h"

enum TTestKind { tkCircle, tkSquare, tkStar };
enum TTestCorner { tcTopLeft, tcTopRight, tcBottomLeft, tcBottomRight };
// Both specializations must be declared before anything uses EnumNames for these enums, or the
// program is ill-formed.
template <>
const TEnumNames& EnumNames<TTestKind>();
template <>
const TEnumNames& EnumNames<TTestCorner>();

class TTestPoint : public TPersistent {
  DECLARE_CLASS(TTestPoint, TPersistent)
  static void DescribeClass(TClassBuilder<TTestPoint>& c);

 public:
  float X() const { return FX; }
  void SetX(float V);
  float Y() const { return FY; }
  void SetY(float V);
  void Assign(const TPersistent* Source) override;

  int ChangeCount = 0;

 private:
  float FX = 0, FY = 0;
};

class TTestShape : public TComponent {
  DECLARE_CLASS(TTestShape, TComponent)
  static void DescribeClass(TClassBuilder<TTestShape>& c);

 public:
  explicit TTestShape(TComponent* AOwner);

  TTestPoint* Position() const { return FPosition.get(); }
  // Copies the values of V into the shape's own point, so a pointer obtained from Position() stays
  // valid and V remains the caller's.
  void SetPosition(const TTestPoint* V) { FPosition->Assign(V); }
  TTestKind Kind() const { return FKind; }
  void SetKind(TTestKind V) { FKind = V; }
  TSet<TTestCorner> Corners() const { return FCorners; }
  void SetCorners(TSet<TTestCorner> V) { FCorners = V; }
  std::u16string Caption() const { return FCaption; }
  void SetCaption(const std::u16string& V) { FCaption = V; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V; }
  bool IsMouseOver() const { return FMouseOver; }
  void SetIsMouseOver(bool V) { FMouseOver = V; }
  float Opacity() const { return FOpacity; }
  void SetOpacity(float V) { FOpacity = V; }
  int16_t Small() const { return FSmall; }
  void SetSmall(int16_t V) { FSmall = V; }
  TTestShape* Buddy() const { return FBuddy; }
  // Stores the bare pointer and asks for no free notification. A test that frees the buddy first
  // must call FreeNotification itself, or FBuddy dangles.
  void SetBuddy(TTestShape* V) { FBuddy = V; }

  void Click() { OnClick(this); }
  TNotifyEvent OnClick;

  // Records destruction order across a test.
  std::vector<std::string>* Log = nullptr;
  std::vector<TComponent*> Removed;

 protected:
  void Teardown() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  std::unique_ptr<TTestPoint> FPosition = std::make_unique<TTestPoint>();
  TTestKind FKind = tkCircle;
  TSet<TTestCorner> FCorners{tcTopLeft, tcTopRight, tcBottomLeft, tcBottomRight};
  std::u16string FCaption;
  bool FVisible = true;
  bool FMouseOver = false;
  float FOpacity = 1;
  int16_t FSmall = 0;
  TTestShape* FBuddy = nullptr;
};

class TTestForm : public TComponent {
  DECLARE_CLASS(TTestForm, TComponent)
  static void DescribeClass(TClassBuilder<TTestForm>& c);

 public:
  using TComponent::TComponent;
  void ShapeClick(TPersistent* Sender);
  void ShapeClickAndFree(TPersistent* Sender);

  std::vector<TPersistent*> Senders;
};

#pragma once
// A control with its own place on a form: its bounds in the form's client area and how it aligns there (the
// class library's alignment). Subclasses show themselves through a platform control of their own.
#include "classlib/classlib.h"

namespace plat::ui {
class Control;
enum class Align;
}

class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
template <>
const TEnumNames& EnumNames<TAlign>();
// How the platform's windows place a control of that alignment.
plat::ui::Align PlatformAlign(TAlign A);

class TCustomControl : public TComponent {
  DECLARE_CLASS(TCustomControl, TComponent)
  static void DescribeClass(TClassBuilder<TCustomControl>& c);

 public:
  explicit TCustomControl(TComponent* AOwner);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  // The place in the form's client area: as laid out once the form shows the control, as set before.
  int Left() const;
  void SetLeft(int Value);
  int Top() const;
  void SetTop(int Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  TCustomForm* ParentForm() const { return FParentForm; }
  // Puts the control on the form (or takes it off), where its Align and bounds place it.
  void SetParent(TCustomForm* Value);
  // Whether the control has its place on the display yet.
  bool HandleAllocated() const;

  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  bool HasParent() const override { return true; }
  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  void Teardown() override;
  // The platform control the subclass shows itself through; it lives as long as the component.
  virtual plat::ui::Control* PlatformControl() const = 0;
  // Called just before the control goes into a form's window.
  virtual void BeforePlacing(TCustomForm&) {}
  // The window laid the control out at this size; subclasses follow with Resize.
  void ControlResized(int AWidth, int AHeight);
  virtual void Resize(int AWidth, int AHeight);

  int FWidth = 100;
  int FHeight = 100;
  TCustomForm* FParentForm = nullptr;

 private:
  void Place();

  TAlign FAlign = alNone;
  // The bounds asked for; an aligned control is laid out differently.
  int FLeft = 0;
  int FTop = 0;
  int FAskedWidth = 100;
  int FAskedHeight = 100;
};

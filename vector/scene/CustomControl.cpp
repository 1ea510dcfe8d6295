/*
 * Keeps the bounds and alignment asked for a control and hands them to the window of the form it
 * sits on. The setters store the asked values and then call Place, which does nothing until there
 * is both a form and a platform control. The size the layout really gives comes back through
 * ControlResized, so the asked size and the reported size are held apart. A free notification from
 * the form clears the form pointer if the form goes first.
 */
#include "scene/CustomControl.h"

#include <algorithm>

#include "scene/Form.h"
#include "ui/Control.h"
#include "ui/Window.h"

template <>
const TEnumNames& EnumNames<TAlign>() {
  // Same order as the enumerators of TAlign; the two lists must be changed together.
  static const TEnumNames names{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
  return names;
}

const TClassInfo& TCustomControl::StaticClassInfo() { return ClassInfoOf<TCustomControl>("TCustomControl"); }

void TCustomControl::DescribeClass(TClassBuilder<TCustomControl>& c) {
  using C = TCustomControl;
  c.Property("Left", &C::Left, &C::SetLeft).Default(0);
  c.Property("Height", &C::Height, &C::SetHeight).NoDefault();
  c.Property("Top", &C::Top, &C::SetTop).Default(0);
  c.Property("Width", &C::Width, &C::SetWidth).NoDefault();
  c.Property("Align", &C::Align, &C::SetAlign).Default(alNone);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TComponent(AOwner) {}

void TCustomControl::Teardown() {
  // Leaves the form while this object is still whole: SetParent cancels the free notification and
  // takes the platform control out of the window.
  SetParent(nullptr);
  inherited::Teardown();
}

plat::ui::Align PlatformAlign(TAlign A) {
  switch (A) {
    case alTop: return plat::ui::Align::Top;
    case alBottom: return plat::ui::Align::Bottom;
    case alLeft: return plat::ui::Align::Left;
    case alRight: return plat::ui::Align::Right;
    case alClient: return plat::ui::Align::Client;
    default: return plat::ui::Align::None;
  }
}

void TCustomControl::Place() {
  if (FParentForm && PlatformControl())
    FParentForm->Window().PlaceControl(PlatformControl(), PlatformAlign(FAlign), FLeft, FTop, FAskedWidth,
                                       FAskedHeight);
}

void TCustomControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  Place();
}

int TCustomControl::Left() const {
  int l = 0, t = 0, w = 0, h = 0;
  // The window is asked only once the control has a view; without one, or if it reports no bounds,
  // the stored request is the answer.
  if (HandleAllocated() && FParentForm->Window().ControlBounds(PlatformControl(), l, t, w, h)) return l;
  return FLeft;
}

int TCustomControl::Top() const {
  int l = 0, t = 0, w = 0, h = 0;
  if (HandleAllocated() && FParentForm->Window().ControlBounds(PlatformControl(), l, t, w, h)) return t;
  return FTop;
}

// Each single setter fills the other three with the stored requests, not with Left() or Width(),
// so the place an aligned control was given is not written back as a request.
void TCustomControl::SetLeft(int Value) { SetBounds(Value, FTop, FAskedWidth, FAskedHeight); }
void TCustomControl::SetTop(int Value) { SetBounds(FLeft, Value, FAskedWidth, FAskedHeight); }
void TCustomControl::SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FAskedHeight); }
void TCustomControl::SetHeight(int Value) { SetBounds(FLeft, FTop, FAskedWidth, Value); }

void TCustomControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Clamped before the comparison, so a width of -5 on a control already asked to be 0 wide
  // changes nothing.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (ALeft == FLeft && ATop == FTop && AWidth == FAskedWidth && AHeight == FAskedHeight) return;
  FLeft = ALeft;
  FTop = ATop;
  FAskedWidth = AWidth;
  FAskedHeight = AHeight;
  // Until the window lays the control out, its size is the one asked for; then the layout reports it.
  if (!HandleAllocated()) {
    FWidth = AWidth;
    FHeight = AHeight;
  }
  Place();
}

void TCustomControl::SetParent(TCustomForm* Value) {
  if (Value == FParentForm) return;
  if (FParentForm) {
    // The old form has to be left before FParentForm is overwritten, since both calls go through
    // it.
    FParentForm->RemoveFreeNotification(this);
    if (PlatformControl()) FParentForm->Window().RemoveControl(PlatformControl());
  }
  FParentForm = Value;
  if (!Value) return;
  Value->FreeNotification(this);
  // FParentForm is already set here, but the platform control is not yet in the new window.
  BeforePlacing(*Value);
  Place();
}

bool TCustomControl::HandleAllocated() const {
  return FParentForm && PlatformControl() && PlatformControl()->HasView();
}

TComponent* TCustomControl::GetParentComponent() const { return FParentForm; }

void TCustomControl::SetParentComponent(TComponent* Value) {
  // A null or a parent that is not a form is ignored and leaves the control where it is.
  if (auto* form = dynamic_cast<TCustomForm*>(Value)) SetParent(form);
}

void TCustomControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // From here on Place and HandleAllocated see no form, and the control answers with its stored
  // bounds.
  if (Operation == opRemove && AComponent && AComponent == FParentForm) FParentForm = nullptr;
}

void TCustomControl::ControlResized(int AWidth, int AHeight) {
  // Stored before Resize runs, so an override already reads the new Width() and Height().
  FWidth = AWidth;
  FHeight = AHeight;
  Resize(AWidth, AHeight);
}

void TCustomControl::Resize(int, int) {}

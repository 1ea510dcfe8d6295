/*
 * Wraps a platform window as a form component: properties go to the window, and the window's close
 * and resize callbacks come back as form events. While a layout is being read, client size and
 * visibility are only remembered, and Loaded applies them. Closing goes through CloseAction, which
 * asks the handlers; Close acts on the answer directly, whereas for a modal form it only sets a
 * result that the loop in ShowModal picks up. Handlers may free the form, so the closing and modal
 * code watches itself through a weak reference.
 */
#include "scene/Form.h"

#include "scene/Application.h"
#include "scene/Menus.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"

template <>
const TEnumNames& EnumNames<TFormBorderStyle>() {
  // Same order as the enumerators of TFormBorderStyle; keep the two lists in step.
  static const TEnumNames names{"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
  return names;
}

template <>
const TEnumNames& EnumNames<TPosition>() {
  static const TEnumNames names{"poDesigned",    "poDefault",       "poDefaultPosOnly", "poDefaultSizeOnly",
                                "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
  return names;
}

const TClassInfo& TSizeConstraints::StaticClassInfo() { return ClassInfoOf<TSizeConstraints>("TSizeConstraints"); }

void TSizeConstraints::DescribeClass(TClassBuilder<TSizeConstraints>& c) {
  using C = TSizeConstraints;
  c.Property("MaxHeight", &C::MaxHeight, &C::SetMaxHeight).Default(0);
  c.Property("MaxWidth", &C::MaxWidth, &C::SetMaxWidth).Default(0);
  c.Property("MinHeight", &C::MinHeight, &C::SetMinHeight).Default(0);
  c.Property("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(0);
}

void TSizeConstraints::Change(int& Field, int Value) {
  // Negative limits become 0 before the comparison, so setting -1 where 0 is stored raises no
  // OnChange.
  Value = std::max(Value, 0);
  if (Field == Value) return;
  Field = Value;
  OnChange(this);
}

void TSizeConstraints::SetMaxHeight(int Value) { Change(FMaxHeight, Value); }
void TSizeConstraints::SetMaxWidth(int Value) { Change(FMaxWidth, Value); }
void TSizeConstraints::SetMinHeight(int Value) { Change(FMinHeight, Value); }
void TSizeConstraints::SetMinWidth(int Value) { Change(FMinWidth, Value); }

const TClassInfo& TCustomForm::StaticClassInfo() { return ClassInfoOf<TCustomForm>("TCustomForm"); }
const TClassInfo& TForm::StaticClassInfo() { return ClassInfoOf<TForm>("TForm"); }

void TCustomForm::DescribeClass(TClassBuilder<TCustomForm>& c) {
  using C = TCustomForm;
  c.Property("Left", &C::Left, &C::SetLeft).NoDefault();
  c.Property("Height", &C::Height, &C::SetHeight).NoDefault();
  c.Property("Top", &C::Top, &C::SetTop).NoDefault();
  c.Property("Width", &C::Width, &C::SetWidth).NoDefault();
  c.Property("BorderStyle", &C::BorderStyle, &C::SetBorderStyle).Default(bsSizeable);
  c.Property("Caption", &C::Caption, &C::SetCaption);
  c.Property("ClientHeight", &C::ClientHeight, &C::SetClientHeight).NoDefault();
  c.Property("ClientWidth", &C::ClientWidth, &C::SetClientWidth).NoDefault();
  c.Property("Constraints", &C::Constraints, &C::SetConstraints);
  c.Property("Menu", &C::Menu, &C::SetMenu);
  c.Property("Position", &C::Position, &C::SetPosition).Default(poDesigned);
  c.Property("Visible", &C::Visible, &C::SetVisible).Default(false);
  c.Event("OnClose", &C::OnClose);
  c.Event("OnCloseQuery", &C::OnCloseQuery);
  c.Event("OnCreate", &C::OnCreate);
  c.Event("OnDestroy", &C::OnDestroy);
  c.Event("OnHide", &C::OnHide);
  c.Event("OnResize", &C::OnResize);
  c.Event("OnShow", &C::OnShow);
}

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomForm(AOwner, false) {}

TCustomForm::TCustomForm(TComponent* AOwner, bool Borderless)
    : TComponent(AOwner),
      FWindow(std::make_unique<plat::ui::Window>(Borderless)),
      FConstraints(std::make_unique<TSizeConstraints>()) {
  // The window was already made borderless, so the field is set directly; SetBorderStyle would
  // only tell the window again.
  if (Borderless) FBorderStyle = bsNone;
  FConstraints->OnChange.Bind(this, &TCustomForm::ConstraintsChanged);
  // Both callbacks capture this, which is why Teardown clears them before anything is taken apart.
  FWindow->SetOnCloseRequest([this] { Close(); });
  FWindow->SetOnResize([this](int, int) { OnResize(this); });
}

void TCustomForm::Teardown() {
  // The handler runs first, while the window, the menu and the owned components are all still
  // there.
  OnDestroy(this);
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
  FWindow->SetOnCloseRequest(nullptr);
  FWindow->SetOnResize(nullptr);
  // Done while the window exists, because SetMenu also removes the menu bar from it; and before
  // the owned components go, as the menu may be one of them.
  SetMenu(nullptr);
  // Owned components (the scene among them) go first, while the window still holds their controls.
  TComponent::Teardown();
  FWindow.reset();
}

void TCustomForm::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  FWindow->SetTitle(Value);
}

int TCustomForm::Left() const { return FWindow->Left(); }
int TCustomForm::Top() const { return FWindow->Top(); }
int TCustomForm::Width() const { return FWindow->Width(); }
int TCustomForm::Height() const { return FWindow->Height(); }
int TCustomForm::ClientWidth() const { return FWindow->ClientWidth(); }
int TCustomForm::ClientHeight() const { return FWindow->ClientHeight(); }

// The single setters pass the window's current values for the rest, so SetBounds sees just one
// difference and either moves or resizes, not both.
void TCustomForm::SetLeft(int Value) { SetBounds(Value, Top(), Width(), Height()); }
void TCustomForm::SetTop(int Value) { SetBounds(Left(), Value, Width(), Height()); }
void TCustomForm::SetWidth(int Value) { SetBounds(Left(), Top(), Value, Height()); }
void TCustomForm::SetHeight(int Value) { SetBounds(Left(), Top(), Width(), Value); }
// A layout names the menu only after the client size, and references are set last: the size waits for them.
void TCustomForm::SetClientWidth(int Value) {
  if (IsLoading()) FLoadedClientWidth = Value;
  else FWindow->SetClientSize(Value, ClientHeight());
}

void TCustomForm::SetClientHeight(int Value) {
  if (IsLoading()) FLoadedClientHeight = Value;
  else FWindow->SetClientSize(ClientWidth(), Value);
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft != Left() || ATop != Top()) FWindow->Move(ALeft, ATop);
  if (AWidth != Width() || AHeight != Height()) FWindow->Resize(AWidth, AHeight);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // For the window just bsNone matters; changing between two other styles leaves its border
  // setting the same.
  FWindow->SetBorderless(Value == bsNone);
}

void TCustomForm::SetPosition(TPosition Value) { FPosition = Value; }

void TCustomForm::ConstraintsChanged(TPersistent*) {
  // Both limits are sent again whichever one changed, since the event does not tell.
  FWindow->SetMinSize(FConstraints->MinWidth(), FConstraints->MinHeight());
  FWindow->SetMaxSize(FConstraints->MaxWidth(), FConstraints->MaxHeight());
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  // The notification follows the pointer: cancelled for the old menu, requested for the new one,
  // so that Notification can clear FMenu when the menu is freed.
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = Value;
  if (FMenu) FMenu->FreeNotification(this);
  FWindow->SetMenuBar(FMenu ? &FMenu->Bar() : nullptr);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && static_cast<TComponent*>(FMenu) == AComponent) {
    FMenu = nullptr;
    // The window was given a pointer to the menu's bar and must let go of it along with the menu.
    FWindow->SetMenuBar(nullptr);
  }
}

// During loading the window is not shown yet, so the remembered wish is the answer.
bool TCustomForm::Visible() const { return IsLoading() ? FVisible : FWindow->Visible(); }

void TCustomForm::SetVisible(bool Value) {
  if (IsLoading()) {
    FVisible = Value;
    return;
  }
  if (Value) Show();
  else Hide();
}

void TCustomForm::Loaded() {
  TComponent::Loaded();
  // A dimension the layout did not name is still -1 and is filled from the window: a loaded width
  // of 640 alone gives 640 by the present client height.
  if (FLoadedClientWidth >= 0 || FLoadedClientHeight >= 0)
    FWindow->SetClientSize(FLoadedClientWidth >= 0 ? FLoadedClientWidth : ClientWidth(),
                           FLoadedClientHeight >= 0 ? FLoadedClientHeight : ClientHeight());
  FLoadedClientWidth = FLoadedClientHeight = -1;
  // Comes after the size, so the form is placed and shown at its final dimensions.
  if (FVisible) Show();
}

void TCustomForm::ApplyPosition() {
  // Placed at the first showing only; a form that was moved, hidden and shown again stays where it
  // was.
  if (FPositioned) return;
  FPositioned = true;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter: FWindow->CenterOnScreen(); break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      // With no main form, an owner that is not a form, or the form itself as the answer, there is
      // nothing to centre over and the screen is used.
      TCustomForm* over = FPosition == poMainFormCenter ? Application().MainForm() : dynamic_cast<TCustomForm*>(Owner());
      if (!over || over == this) {
        FWindow->CenterOnScreen();
      } else {
        // Half the difference in size is added to the other form's corner: 300 wide over a form at
        // 100 that is 800 wide gives 100 + 250 = 350. A larger form gets a negative offset and
        // sticks out on both sides.
        FWindow->Move(over->Left() + (over->Width() - Width()) / 2, over->Top() + (over->Height() - Height()) / 2);
      }
      break;
    }
    default: break;
  }
}

void TCustomForm::Show() {
  // Read before the window is shown: OnShow is raised only on the change from hidden to visible,
  // so showing a visible form again raises nothing.
  const bool wasVisible = FWindow->Visible();
  ApplyPosition();
  FWindow->Show();
  if (!wasVisible) OnShow(this);
}

void TCustomForm::Hide() {
  const bool wasVisible = FWindow->Visible();
  FWindow->Hide();
  if (wasVisible) OnHide(this);
}

bool TCustomForm::CloseQuery() {
  // Closing is allowed unless a handler sets this to false.
  bool canClose = true;
  OnCloseQuery(this, canClose);
  return canClose;
}

// Asks OnCloseQuery first and OnClose only if that agreed. Returns caNone when closing is refused
// and also when a handler freed the form, so callers must check their own weak reference before
// touching members.
TCloseAction TCustomForm::CloseAction() {
  const TWeak<TCustomForm> self(this);
  if (!CloseQuery() || !self) return caNone;
  TCloseAction action = caHide;
  OnClose(this, action);
  return self ? action : caNone;
}

void TCustomForm::Close() {
  // Does not hide anything here: the loop in ShowModal sees the result, asks the handlers and ends
  // the showing.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  const TWeak<TCustomForm> self(this);
  const TCloseAction action = CloseAction();
  if (!self || action == caNone) return;
  // Any action but caNone ends the program's loop when this is the main form, caFree included; the
  // form is then hidden but not released.
  if (Application().MainForm() == this) {
    Hide();
    Application().Terminate();
  } else if (action == caFree) {
    Hide();
    Release();
  } else {
    Hide();
  }
}

// Queued instead of deleted at once, because the call may come from one of this form's own
// handlers.
void TCustomForm::Release() { Application().QueueRelease(this); }

int TCustomForm::ShowModal() {
  // A result left from an earlier showing would end this one at once.
  FModalResult = mrNone;
  FModal = true;
  if (TCustomForm* main = Application().MainForm(); main && main != this) FWindow->SetTransientFor(&main->Window());
  FWindow->SetModal(true);
  Show();
  // Handlers run inside the loop may free the form: then the showing ends as a cancel.
  const TWeak<TCustomForm> self(this);
  TCloseAction action = caHide;
  while (self && !plat::ui::QuitRequested()) {
    // A form hidden from outside ends the showing as a cancel.
    if (!FWindow->Visible() && FModalResult == mrNone) FModalResult = mrCancel;
    // A handler ends the showing by setting a result. If it sets mrOk and OnCloseQuery refuses,
    // CloseAction gives caNone, the result goes back to mrNone and the loop runs on.
    if (FModalResult != mrNone) {
      action = CloseAction();
      if (!self) break;
      if (action != caNone) break;
      FModalResult = mrNone;
      // A refused close brings back a form that had been hidden; otherwise the next pass would
      // cancel it again.
      if (!FWindow->Visible()) Show();
    }
    plat::ui::IterateMainLoop(true);
  }
  // The form is gone, so no member may be read any more.
  if (!self) return mrCancel;
  // Cleared before Hide, so a Close called from OnHide takes the ordinary path and not the modal
  // one.
  FModal = false;
  FWindow->SetModal(false);
  // Reached without a result when the quit request ended the loop.
  if (FModalResult == mrNone) FModalResult = mrCancel;
  // Copied out first, since the OnHide handler can still change FModalResult.
  const int result = FModalResult;
  Hide();
  if (action == caFree) Release();
  return result;
}

void TCustomForm::ReadLayout(TStream& Layout) {
  // Reading the layout can run handlers that free the form; OnCreate is then skipped.
  const TWeak<TCustomForm> self(this);
  ReadComponentBinary(Layout, *this);
  if (self) OnCreate(this);
}

void TCustomForm::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) {
  TComponent::GetChildren(Proc, Root);
  // Components without a parent of their own (menus, dialogs, timers) and the controls placed on this form.
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    // A control placed on some other parent is passed over here, even though this form owns it.
    if (!c->HasParent() || c->GetParentComponent() == this) Proc(c);
  }
}

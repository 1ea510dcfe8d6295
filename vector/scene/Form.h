#pragma once
// A window as a component: its caption, bounds, border, size limits and menu, the controls placed on it, showing
// it (also modally), and closing it through its handlers. Forms are read from stored layouts into an existing
// form object: the layout's components become the form's, and its handlers bind to the form's published methods
// by name.
#include <memory>

#include "classlib/classlib.h"
#include "scene/CustomControl.h"

namespace plat::ui {
class Window;
}

class TMainMenu;

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
template <>
const TEnumNames& EnumNames<TFormBorderStyle>();

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
template <>
const TEnumNames& EnumNames<TPosition>();

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The smallest and largest size of a form; 0 for no limit.
class TSizeConstraints : public TPersistent {
  DECLARE_CLASS(TSizeConstraints, TPersistent)
  static void DescribeClass(TClassBuilder<TSizeConstraints>& c);

 public:
  int MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int Value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);
  int MinHeight() const { return FMinHeight; }
  void SetMinHeight(int Value);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int Value);

  TNotifyEvent OnChange;

 private:
  void Change(int& Field, int Value);
  int FMaxHeight = 0, FMaxWidth = 0, FMinHeight = 0, FMinWidth = 0;
};

class TCustomForm : public TComponent {
  DECLARE_CLASS(TCustomForm, TComponent)
  static void DescribeClass(TClassBuilder<TCustomForm>& c);

 public:
  explicit TCustomForm(TComponent* AOwner);
  TCustomForm(TComponent* AOwner, bool Borderless);

  plat::ui::Window& Window() const { return *FWindow; }

  // Published.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  int Left() const;
  void SetLeft(int Value);
  int Top() const;
  void SetTop(int Value);
  int Width() const;
  void SetWidth(int Value);
  int Height() const;
  void SetHeight(int Value);
  int ClientWidth() const;
  void SetClientWidth(int Value);
  int ClientHeight() const;
  void SetClientHeight(int Value);
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value);
  TSizeConstraints& Constraints() const { return *FConstraints; }
  void SetConstraints(const TSizeConstraints& Value) { FConstraints->Assign(&Value); }
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  bool Visible() const;
  void SetVisible(bool Value);

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  void Show();
  void Hide();

  int ModalResult() const { return FModalResult; }
  // Any value but mrNone ends a modal showing, once the form agrees to close.
  void SetModalResult(int Value) { FModalResult = Value; }
  // Shows the form above the other windows, which take no input meanwhile, and runs the event loop until the
  // modal result is set and the form agrees to close (or the application quits); hides it and answers the result.
  int ShowModal();
  bool Modal() const { return FModal; }

  // Asks OnCloseQuery whether the form may close.
  virtual bool CloseQuery();
  // Closes the form as the user would: a modal one ends its showing as a cancel; otherwise, when it may close,
  // OnClose chooses what happens (hide by default, free, or nothing). Closing the application's main form ends
  // the application. The window manager's close comes here too.
  void Close();
  // Frees the form once the event now being handled is over.
  void Release();

  // Reads a stored layout into this form: its properties, its components (owned by the form) and its handlers
  // (the form's published methods, by name); then OnCreate runs. The stream holds the binary form.
  void ReadLayout(TStream& Layout);
  // The component of the layout with this name, when it is a T.
  template <class T>
  T* Component(std::string_view Name) const {
    return dynamic_cast<T*>(FindComponent(Name));
  }

  void Loaded() override;
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnResize;
  TEvent<TPersistent*, TCloseAction&> OnClose;
  TEvent<TPersistent*, bool&> OnCloseQuery;

 protected:
  void Teardown() override;

 private:
  void ConstraintsChanged(TPersistent* Sender);
  void ApplyPosition();
  // OnClose's choice for a form that may close; caNone when it stays.
  TCloseAction CloseAction();

  std::unique_ptr<plat::ui::Window> FWindow;
  std::unique_ptr<TSizeConstraints> FConstraints;
  std::string FCaption;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TMainMenu* FMenu = nullptr;
  bool FVisible = false;     // asked for by a layout; shown when loading ends
  int FLoadedClientWidth = -1;  // asked for by a layout; set when loading ends
  int FLoadedClientHeight = -1;
  bool FPositioned = false;  // the position rule has been applied at a first showing
  bool FModal = false;
  int FModalResult = mrNone;
};

// The form class layouts name when the program has no class of its own for them.
class TForm : public TCustomForm {
  DECLARE_CLASS(TForm, TCustomForm)

 public:
  using TCustomForm::TCustomForm;
};

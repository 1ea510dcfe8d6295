#pragma once
// The application object: the program's title and main form, running the event loop until the main form closes
// (or Terminate), and the message box that shows errors no handler caught.
#include <exception>
#include <string>
#include <vector>

#include "classlib/classlib.h"

class TCustomForm;

// Flags of MessageBox: the buttons (low four bits) and the icon.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
// Answers of MessageBox.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class TApplication : public TComponent {
  DECLARE_CLASS(TApplication, TComponent)

 public:
  explicit TApplication(TComponent* AOwner);

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // The first form made by CreateForm, or as set; closing it ends Run.
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* Value) { FMainForm = Value; }

  // Installs the default error handling (a message box) and the event processing that waiting code uses.
  void Initialize();
  // Makes a form of class T owned by the application and reads its layout into it (OnCreate runs); the first
  // form made this way becomes the main form.
  template <class T>
  T* CreateForm(TStream& Layout) {
    T* form = new T(this);
    const TWeak<T> alive(form);
    if (!FMainForm) FMainForm = form;
    form->ReadLayout(Layout);
    return alive.Get();
  }
  // Shows the main form and runs the event loop until the main form closes or Terminate is called.
  void Run();
  // Ends Run; until it has ended, every waiting loop (modal forms, dialogs, waiting animations) ends too.
  void Terminate();
  bool Terminated() const;
  // Handles the events that are waiting, then returns.
  void ProcessMessages();

  // Shows an error in a message box.
  void ShowException(std::exception_ptr Error);
  // A message box over the active form: Flags are the MB_ values; answers IDOK, IDCANCEL, IDYES or IDNO.
  int MessageBox(const std::string& Text, const std::string& Caption, int Flags);

  // Frees the form once the event now being handled is over.
  void QueueRelease(TCustomForm* Form);

 private:
  void FreeReleased();

  std::string FTitle;
  TCustomForm* FMainForm = nullptr;
  std::vector<TWeak<TCustomForm>> FReleased;
  unsigned FReleaseIdle = 0;
};

// The one application object, made at first use.
TApplication& Application();

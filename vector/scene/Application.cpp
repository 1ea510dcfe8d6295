/*
 * Runs the program's main loop around one shared application object and routes errors, message
 * boxes and delayed form destruction through it. Initialize installs the callbacks that lead back
 * to that object, so it belongs before Run. Forms queued for release wait in a list until an idle
 * callback frees them, outside the call that queued them.
 */
#include "scene/Application.h"

#include "model/Object.h"
#include "scene/Form.h"
#include "ui/Dialogs.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"

const TClassInfo& TApplication::StaticClassInfo() { return ClassInfoOf<TApplication>("TApplication"); }

TApplication& Application() {
  // Allocated on first use and never deleted, so callbacks that run during static destruction
  // still find it.
  static TApplication* const app = new TApplication(nullptr);
  return *app;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

void TApplication::Initialize() {
  plat::ui::SetErrorHandler([](std::exception_ptr Error) { Application().ShowException(Error); });
  SetProcessMessagesProc([] { Application().ProcessMessages(); });
}

void TApplication::Run() {
  if (FMainForm) FMainForm->Show();
  plat::ui::RunMainLoop();
}

void TApplication::Terminate() { plat::ui::RequestQuit(); }

bool TApplication::Terminated() const { return plat::ui::QuitRequested(); }

void TApplication::ProcessMessages() {
  // Bounded: a source that is always ready (an idle handler) must not keep the caller here.
  for (int i = 0; i < 1000 && plat::ui::IterateMainLoop(false); ++i) {
  }
}

void TApplication::ShowException(std::exception_ptr Error) {
  std::string text = "Unknown error";
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    // The text is copied because what() lives only as long as the exception; anything not derived
    // from std::exception keeps the default text.
    text = e.what();
  } catch (...) {
  }
  MessageBox(text, FTitle.empty() ? "Error" : FTitle, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, int Flags) {
  plat::ui::MessageButtons buttons = plat::ui::MessageButtons::Ok;
  // The low four bits of Flags choose the buttons and the next four the icon; unlisted values fall
  // back to Ok and Plain.
  switch (Flags & 0xF) {
    case MB_OKCANCEL: buttons = plat::ui::MessageButtons::OkCancel; break;
    case MB_YESNOCANCEL: buttons = plat::ui::MessageButtons::YesNoCancel; break;
    case MB_YESNO: buttons = plat::ui::MessageButtons::YesNo; break;
    default: break;
  }
  plat::ui::MessageKind kind = plat::ui::MessageKind::Plain;
  switch (Flags & 0xF0) {
    case MB_ICONERROR: kind = plat::ui::MessageKind::Error; break;
    case MB_ICONQUESTION: kind = plat::ui::MessageKind::Question; break;
    case MB_ICONWARNING: kind = plat::ui::MessageKind::Warning; break;
    case MB_ICONINFORMATION: kind = plat::ui::MessageKind::Information; break;
    default: break;
  }
  plat::ui::Window* parent = FMainForm && FMainForm->Visible() ? &FMainForm->Window() : nullptr;
  switch (plat::ui::RunMessageBox(parent, Caption, Text, kind, buttons)) {
    case plat::ui::MessageAnswer::Ok: return IDOK;
    case plat::ui::MessageAnswer::Yes: return IDYES;
    case plat::ui::MessageAnswer::No: return IDNO;
    case plat::ui::MessageAnswer::Cancel: return IDCANCEL;
    // With any other answer the caller gets the negative choice its buttons offer: No for a Yes/No
    // box, which has no Cancel.
    default: return buttons == plat::ui::MessageButtons::YesNo ? IDNO : IDCANCEL;
  }
}

void TApplication::QueueRelease(TCustomForm* Form) {
  FReleased.emplace_back(Form);
  // One pending idle call serves all forms queued before it runs.
  if (FReleaseIdle) return;
  FReleaseIdle = plat::ui::InstallIdle([] {
    Application().FreeReleased();
    return false;
  });
}

void TApplication::FreeReleased() {
  // Cleared before any form is freed, so a destructor that queues another form installs a new idle
  // call.
  FReleaseIdle = 0;
  std::vector<TWeak<TCustomForm>> forms;
  // Swapping keeps the loop valid if freeing a form adds to FReleased.
  forms.swap(FReleased);
  // A form already destroyed, or queued twice, reads as nil here and is skipped.
  for (TWeak<TCustomForm>& f : forms)
    if (TCustomForm* form = f.Get()) form->Free();
}

#pragma once
// Desktop dialogs answered as a user would: found once they are on screen, given the keyboard, then acted on.
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace testsupport {

// Watches, while the loop runs, for the next mapped top-level GTK window Match takes and runs Act on it once; Act
// may run the loop itself. Watching ends with the object.
class DialogWatch {
 public:
  DialogWatch(std::function<bool(GtkWidget*)> Match, std::function<void(GtkWidget*)> Act);
  ~DialogWatch();
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;
  // Act has run to its end.
  bool Done() const { return FDone; }

 private:
  static int Poll(void* Data);
  std::function<bool(GtkWidget*)> FMatch;
  std::function<void(GtkWidget*)> FAct;
  unsigned FSource = 0;
  bool FDone = false;
};

// Gives Dialog the keyboard once it has had SettleMs to fill its views.
void FocusDialog(GtkWidget* Dialog, int SettleMs);

// Presses Key (as xdotool names it) in Dialog, a GtkDialog holding the keyboard, and again every few seconds until
// it answers: on a loaded machine GTK's file chooser now and then takes a Return without answering, its name typed
// whole and its entry focused, and a user would press it again. False when it did not answer within TimeoutMs.
bool PressUntilAnswered(GtkWidget* Dialog, const std::string& Key, int TimeoutMs = 40000);

}  // namespace testsupport

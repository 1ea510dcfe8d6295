#pragma once
// Desktop dialogs answered as a user would: found once they are on screen, given the keyboard, then acted on.
#include <functional>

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

}  // namespace testsupport

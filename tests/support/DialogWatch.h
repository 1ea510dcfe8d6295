#pragma once
// Desktop dialogs of this process answered: found once they are on screen, then answered by the keyboard as a user
// does, where the keys are what a test is about, or else in this process, as the dialog's own buttons answer.
#include <filesystem>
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

// Gives Dialog the keyboard once it has drawn itself (its views laid out), and waits until its window holds it.
// False when that did not come within TimeoutMs.
bool FocusDialog(GtkWidget* Dialog, int TimeoutMs = 20000);

// Waits until Chooser, a file chooser that was given Text by the keyboard, is idle: every key sent before has been
// handled, its location entry has the focus and holds Text whole, no completion pop-up shows, the completion has
// looked at the text since it last changed, and nothing waits in the loop. False when not so within TimeoutMs.
bool ChooserIdleWith(GtkWidget* Chooser, const std::string& Text, int TimeoutMs = 20000);

// Presses Key (as xdotool names it) once in Dialog, a GtkDialog holding the keyboard, and waits for its answer: false
// when none came within TimeoutMs, the key lost or taken without answering. Never pressed again.
bool PressOnce(GtkWidget* Dialog, const std::string& Key, int TimeoutMs = 20000);

// Types Text into Dialog, a GtkDialog holding the keyboard, as one burst of keys ("\n" is Return, sent right behind
// the key before it), and waits for its answer: false when none came within TimeoutMs, or Text holds a character
// KeyName does not name.
bool TypeUntilAnswered(GtkWidget* Dialog, const std::string& Text, int TimeoutMs = 20000);

// Names File in Chooser, a save chooser, as typed into it (its folder and name), and waits until the chooser holds
// it. False when it did not within TimeoutMs.
bool NameInChooser(GtkWidget* Chooser, const std::filesystem::path& File, int TimeoutMs = 20000);

// Answers Dialog in this process as Return does, its default button pressed, or (Close) as Escape does, and waits
// until the answer has reached it: false when none did within TimeoutMs. A file chooser's own checks of the name
// (whether its folder exists) may answer a while after the press.
bool AnswerDialog(GtkWidget* Dialog, bool Close = false, int TimeoutMs = 20000);

}  // namespace testsupport

/*
 * Wraps a GTK drawing area and turns its signals into calls on a ControlClient. The handlers get
 * the raw Impl pointer as their data, so the destructor disconnects them before the Impl goes.
 * Client code runs through Call, which skips a client that is gone and reports whether control and
 * client are still there; after a false answer the Impl must not be touched. A key press goes to
 * KeyDown first, then to the input method, whose commit becomes KeyChar. A file drag keeps its
 * progress in the Impl, because the file list arrives later than the first motion or even the
 * drop.
 */
#include "ui/Control.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>

#include "draw/Cairo.h"
#include "ui/EventLoop.h"
#include "ui/Keys.h"
#include "ui/LeakWatch_p.h"
#include "ui/Ui_p.h"

namespace plat::ui {

// The flag is shared with each control built on this client, so it can still be read after the
// client itself is destroyed.
ControlClient::ControlClient() : FAlive(std::make_shared<bool>(true)) {}
ControlClient::~ControlClient() { *FAlive = false; }

void ControlClient::Paint(plat::draw::Context&, std::span<const plat::draw::Rect>) {}
void ControlClient::ViewCreated() {}
void ControlClient::SizeChanged(int, int) {}
void ControlClient::MouseDown(const MouseEvent&) {}
void ControlClient::MouseMove(const MouseEvent&) {}
void ControlClient::MouseUp(const MouseEvent&) {}
// A client that overrides only MouseUp still sees each press end, because a lost capture is passed
// on as a release.
void ControlClient::CaptureLost(const MouseEvent& Release) { MouseUp(Release); }
void ControlClient::MouseWheel(const WheelEvent&) {}
void ControlClient::KeyDown(KeyEvent&) {}
void ControlClient::KeyUp(KeyEvent&) {}
void ControlClient::KeyChar(const std::string&) {}
void ControlClient::FocusChanged(bool) {}
bool ControlClient::QueryHint(double, double, std::string&, plat::draw::Rect&) { return false; }
void ControlClient::DragEnter() {}
bool ControlClient::DragMotion(const DropFiles&, double, double) { return false; }
void ControlClient::DragLeave() {}
bool ControlClient::DragDrop(const DropFiles&, double, double) { return false; }

// OnDraw raises this around the client's Paint and lowers it afterwards, so it is above zero while
// a paint runs; a count rather than a flag keeps nested paints right.
int PaintDepth = 0;

// The handlers are called from GTK's C code, which a C++ exception must not unwind through, so
// whatever F throws ends here and goes to HandleError.
void Guarded(const std::function<void()>& F) {
  const LeakWatchResume ours;
  try {
    F();
  } catch (...) {
    HandleError(std::current_exception());
  }
}

// Maps a GDK key symbol to a key code, with 0 for a key that has none, such as a punctuation key.
// Both letter cases give the capital's code: c is two past a, so it gives 'A' + 2 = 67, the same
// as C.
uint16_t KeyCodeOf(guint KeyVal) {
  if (KeyVal >= GDK_KEY_a && KeyVal <= GDK_KEY_z) return uint16_t('A' + (KeyVal - GDK_KEY_a));
  if (KeyVal >= GDK_KEY_A && KeyVal <= GDK_KEY_Z) return uint16_t('A' + (KeyVal - GDK_KEY_A));
  if (KeyVal >= GDK_KEY_0 && KeyVal <= GDK_KEY_9) return uint16_t('0' + (KeyVal - GDK_KEY_0));
  // Works by offset, as the ranges on both sides are contiguous: keypad 7 gives KeypadZero + 7.
  if (KeyVal >= GDK_KEY_KP_0 && KeyVal <= GDK_KEY_KP_9) return uint16_t(keys::KeypadZero + (KeyVal - GDK_KEY_KP_0));
  if (KeyVal >= GDK_KEY_F1 && KeyVal <= GDK_KEY_F24) return uint16_t(keys::F1 + (KeyVal - GDK_KEY_F1));
  switch (KeyVal) {
    case GDK_KEY_BackSpace: return keys::Backspace;
    case GDK_KEY_Tab:
    // Shift+Tab arrives as this separate symbol on X11; without the case the client would get key
    // 0 for it.
    case GDK_KEY_ISO_Left_Tab: return keys::Tab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return keys::Return;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return keys::Shift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return keys::Ctrl;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return keys::Alt;
    case GDK_KEY_Escape: return keys::Escape;
    case GDK_KEY_space: return keys::Space;
    case GDK_KEY_Page_Up:
    // With Num Lock off the keypad sends its own navigation symbols, which share the codes of the
    // main navigation keys here and below.
    case GDK_KEY_KP_Page_Up: return keys::PageUp;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return keys::PageDown;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return keys::End;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return keys::Home;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return keys::Left;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return keys::Up;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return keys::Right;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return keys::Down;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return keys::Insert;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return keys::Delete;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R: return keys::Super;
    case GDK_KEY_Menu: return keys::ContextMenu;
    case GDK_KEY_KP_Multiply: return keys::KeypadMultiply;
    case GDK_KEY_KP_Add: return keys::KeypadAdd;
    case GDK_KEY_KP_Subtract: return keys::KeypadSubtract;
    case GDK_KEY_KP_Decimal: return keys::KeypadDecimal;
    case GDK_KEY_KP_Divide: return keys::KeypadDivide;
    default: return 0;
  }
}

// Translates GDK's modifier mask bit by bit into Shift flags; Shift and Ctrl held together give 1
// | 4 = 5. GDK numbers the middle button 2 and the right one 3, the reverse of the order of the
// flags.
uint32_t ShiftFromState(guint State) {
  uint32_t S = 0;
  if (State & GDK_SHIFT_MASK) S |= ShiftKey;
  if (State & GDK_CONTROL_MASK) S |= CtrlKey;
  if (State & GDK_MOD1_MASK) S |= AltKey;
  if (State & (GDK_SUPER_MASK | GDK_META_MASK)) S |= MetaKey;
  if (State & GDK_BUTTON1_MASK) S |= LeftButton;
  if (State & GDK_BUTTON2_MASK) S |= MiddleButton;
  if (State & GDK_BUTTON3_MASK) S |= RightButton;
  return S;
}

namespace {

using Impl = Control::Impl;

// The control whose capture holds the display's pointer grab, if any.
Impl* CaptureHolder = nullptr;

// Taken before a call into the client: whether the control and its client are both still there after it.
class Liveness {
 public:
  // Copies both shared pointers, so the flags can be read after the Impl that held them has been
  // freed.
  explicit Liveness(const Impl* I) : FControl(I->Alive), FClient(I->ClientAlive) {}
  bool operator()() const { return *FControl && *FClient; }

 private:
  std::shared_ptr<bool> FControl, FClient;
};

// Calls into the client unless it has gone; answers whether the control and the client are both still there.
template <class F>
bool Call(Impl* I, const F& Fn) {
  const Liveness Live(I);
  if (!Live()) return false;
  Guarded(Fn);
  return Live();
}

// Out and Flag are written only for buttons 1 to 3; for others, including 0 for no button, they
// keep their values and the answer is false.
bool ButtonOf(guint Button, MouseButton& Out, uint32_t& Flag) {
  switch (Button) {
    case 1: Out = MouseButton::Left; Flag = LeftButton; return true;
    case 2: Out = MouseButton::Middle; Flag = MiddleButton; return true;
    case 3: Out = MouseButton::Right; Flag = RightButton; return true;
    default: return false;
  }
}

// The character a key types: Ctrl with a letter types its control code, as terminals do; keys that type no
// printable character (Esc, Enter, Tab, arrows) type nothing.
std::string TypedText(const GdkEventKey* E) {
  const guint K = E->keyval;
  gunichar C = 0;
  if ((E->state & GDK_CONTROL_MASK) && !(E->state & GDK_MOD1_MASK) &&
      ((K >= GDK_KEY_a && K <= GDK_KEY_z) || (K >= GDK_KEY_A && K <= GDK_KEY_Z))) {
    // Lower-case symbols lie above the upper-case ones, so one comparison picks the base to
    // subtract. Ctrl+C gives 2 + 1 = 3 in either case.
    C = gunichar((K >= GDK_KEY_a ? K - GDK_KEY_a : K - GDK_KEY_A) + 1);
  } else {
    C = gdk_keyval_to_unicode(K);
    // Also catches 0, which GDK returns for a key without a character, so arrows and function keys
    // end here.
    if (C < 0x20 || C == 0x7F) return {};
  }
  // A character takes at most 6 bytes here and no terminator is written, so the string is built
  // from the returned length.
  char Buf[8];
  const int N = g_unichar_to_utf8(C, Buf);
  return std::string(Buf, size_t(N));
}

gboolean OnDraw(GtkWidget*, cairo_t* Cr, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  std::vector<plat::draw::Rect> Dirty;
  // The clip comes back in the coordinates of the widget's own context, so the rectangles need no
  // shift before they reach the client.
  cairo_rectangle_list_t* List = cairo_copy_clip_rectangle_list(Cr);
  if (List->status == CAIRO_STATUS_SUCCESS) {
    for (int K = 0; K < List->num_rectangles; ++K) {
      const cairo_rectangle_t& R = List->rectangles[K];
      // Rounds outwards so that partly covered pixels are included: a span from 10.5 to 20.2
      // becomes 10 to 21.
      Dirty.push_back({std::floor(R.x), std::floor(R.y), std::ceil(R.x + R.width), std::ceil(R.y + R.height)});
    }
  } else {
    // A clip that cairo cannot express as a list of rectangles is replaced by its bounding
    // rectangle; an empty clip leaves Dirty empty, and Paint is still called.
    GdkRectangle R;
    if (gdk_cairo_get_clip_rectangle(Cr, &R)) Dirty.push_back({double(R.x), double(R.y), double(R.x + R.width),
                                                                double(R.y + R.height)});
  }
  cairo_rectangle_list_destroy(List);
  // Balanced by the decrement after Call, which is reached also when Paint throws, as Guarded
  // catches the exception.
  ++PaintDepth;
  Call(I, [&] {
    plat::draw::Context C = plat::draw::ContextOverCairo(Cr);
    I->Client.Paint(C, Dirty);
  });
  --PaintDepth;
  return TRUE;
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* A, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  Call(I, [&] { I->Client.SizeChanged(A->width, A->height); });
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // GTK reports a double click as a second plain press followed by a double-press event; the second press
  // itself carries the flag here.
  if (E->type != GDK_BUTTON_PRESS) return TRUE;
  MouseEvent M;
  uint32_t Flag = 0;
  if (!ButtonOf(E->button, M.Button, Flag)) return TRUE;
  // GDK's state describes the moment before the event, so the button now going down has to be
  // added. A left press with Shift held gives 1 | 8 = 9.
  M.ShiftState = ShiftFromState(E->state) | Flag;
  M.X = E->x;
  M.Y = E->y;
  GtkSettings* Settings = gtk_settings_get_default();
  // Starting values in milliseconds and pixels, replaced by the desktop's own settings on the next
  // line.
  gint Time = 400, Distance = 5;
  g_object_get(Settings, "gtk-double-click-time", &Time, "gtk-double-click-distance", &Distance, nullptr);
  // A press right after a double one counts as a first press again: four quick presses in one spot
  // give plain, double, plain, double. The time difference is unsigned, so it stays right when the
  // 32-bit event clock wraps, and a stored time of 0 does not count as an earlier press.
  const bool Double = !I->LastPressWasDouble && I->LastPressButton == E->button && I->LastPressTime != 0 &&
                      E->time - I->LastPressTime <= guint32(Time) && std::fabs(E->x - I->LastPressX) <= Distance &&
                      std::fabs(E->y - I->LastPressY) <= Distance;
  if (Double) M.ShiftState |= DoubleClick;
  I->LastPressWasDouble = Double;
  I->LastPressButton = E->button;
  I->LastPressTime = E->time;
  I->LastPressX = E->x;
  I->LastPressY = E->y;
  // The held button and the last position and state are kept for LoseCapture, which has to make up
  // a release without an event to read them from.
  I->HeldButton = E->button;
  I->LastX = E->x;
  I->LastY = E->y;
  I->LastState = E->state;
  Call(I, [&] { I->Client.MouseDown(M); });
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  MouseEvent M;
  uint32_t Flag = 0;
  if (!ButtonOf(E->button, M.Button, Flag)) return TRUE;
  // The state still shows the button that is just being released, so its flag is taken out.
  M.ShiftState = ShiftFromState(E->state) & ~Flag;
  M.X = E->x;
  M.Y = E->y;
  // With several buttons down only the one pressed last is remembered; releasing another one
  // leaves it held.
  if (E->button == I->HeldButton) I->HeldButton = 0;
  Call(I, [&] { I->Client.MouseUp(M); });
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  MouseEvent M;
  M.ShiftState = ShiftFromState(E->state);
  M.X = E->x;
  M.Y = E->y;
  I->LastX = E->x;
  I->LastY = E->y;
  I->LastState = E->state;
  Call(I, [&] { I->Client.MouseMove(M); });
  return TRUE;
}

// Gives the wheel turn in units of 120 per notch. GDK counts downwards as positive, so the smooth
// delta is negated: 0.25 becomes -30. The clamp keeps the rounded value within an int, and the
// finite check keeps NaN away from the conversion.
gboolean OnScroll(GtkWidget*, GdkEventScroll* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  WheelEvent W;
  W.ShiftState = ShiftFromState(E->state);
  W.X = E->x;
  W.Y = E->y;
  if (E->direction == GDK_SCROLL_UP)
    W.Delta = 120;
  else if (E->direction == GDK_SCROLL_DOWN)
    W.Delta = -120;
  else if (E->direction == GDK_SCROLL_SMOOTH && std::isfinite(E->delta_y))
    W.Delta = int(std::lround(std::clamp(-E->delta_y * 120.0, -1e6, 1e6)));
  // Sideways scrolling, and a smooth step that rounds to nothing, end here without reaching the
  // client.
  if (W.Delta == 0) return TRUE;
  Call(I, [&] { I->Client.MouseWheel(W); });
  return TRUE;
}

// Every key is the control's: Tab must not move GTK's focus away from it.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  KeyEvent K;
  K.Key = KeyCodeOf(E->keyval);
  K.ShiftState = ShiftFromState(E->state);
  // Remembers the code before the client can clear it. Keys without a code have 0 from the start,
  // so testing K.Key alone would take a full stop for a key the client had swallowed, and it would
  // never be typed.
  const uint16_t Pressed = K.Key;
  // The handler may free the window with this control in it.
  if (!Call(I, [&] { I->Client.KeyDown(K); }) || (Pressed != 0 && K.Key == 0)) return TRUE;
  // Characters come through the input method (dead keys, compose sequences); Ctrl and Alt with a key type the
  // key's own character or control code.
  if (!(E->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    // A key the input method takes produces its text through OnCommit, now or after later keys;
    // falling through as well would type it twice.
    if (gtk_im_context_filter_keypress(I->Im, E)) return TRUE;
  }
  const std::string Text = TypedText(E);
  if (!Text.empty()) Call(I, [&] { I->Client.KeyChar(Text); });
  return TRUE;
}

gboolean OnKeyRelease(GtkWidget*, GdkEventKey* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // The input method sees releases as well as presses. Its answer is not used, so the client gets
  // KeyUp even for a key the input method consumed.
  gtk_im_context_filter_keypress(I->Im, E);
  KeyEvent K;
  K.Key = KeyCodeOf(E->keyval);
  K.ShiftState = ShiftFromState(E->state);
  Call(I, [&] { I->Client.KeyUp(K); });
  return TRUE;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // The input method is told before the client, whose handler may delete the control and with it
  // the Impl.
  gtk_im_context_focus_in(I->Im);
  Call(I, [&] { I->Client.FocusChanged(true); });
  // FALSE lets GTK's own focus handling run after this one; OnFocusOut does the same.
  return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  gtk_im_context_focus_out(I->Im);
  Call(I, [&] { I->Client.FocusChanged(false); });
  return FALSE;
}

gboolean OnQueryTooltip(GtkWidget*, gint X, gint Y, gboolean, GtkTooltip* Tip, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // Set only as the last step, so that a client that has gone, throws, declines or gives an empty
  // text shows no hint.
  bool Show = false;
  Call(I, [&] {
    std::string Text;
    plat::draw::Rect Area;
    if (!I->Client.QueryHint(X, Y, Text, Area) || Text.empty()) return;
    gtk_tooltip_set_text(Tip, Text.c_str());
    // Turns edges into position and size: an area from (10, 20) to (110, 40) becomes 100 wide and
    // 20 high at (10, 20).
    const GdkRectangle R{int(Area.Left), int(Area.Top), int(Area.Right - Area.Left), int(Area.Bottom - Area.Top)};
    gtk_tooltip_set_tip_area(Tip, &R);
    Show = true;
  });
  return Show;
}

// One entry of a URI list as a local path: empty for a URI that names no file of this machine (another host,
// another scheme). False for text that is no URI at all.
bool LocalPathOf(const std::string& Uri, std::string& Path) {
  Path.clear();
  // A URI is printable ASCII; raw bytes or controls mean the line is damaged.
  for (const unsigned char C : Uri)
    if (C <= 0x20 || C >= 0x7F) return false;
  gchar* Host = nullptr;
  // The name's bytes as the file system has them: a name that is not UTF-8 is legal here and must still open.
  gchar* Name = g_filename_from_uri(Uri.c_str(), &Host, nullptr);
  const bool ThisMachine = !Host || g_ascii_strcasecmp(Host, "localhost") == 0 ||
                           g_ascii_strcasecmp(Host, g_get_host_name()) == 0;
  if (Name && ThisMachine) Path = Name;
  g_free(Name);
  g_free(Host);
  return true;
}

// The list is read line by line from the bytes the source sent: a damaged line costs only its own entry.
DropFiles FilesOf(GtkSelectionData* Sel) {
  DropFiles D;
  const guchar* Bytes = gtk_selection_data_get_data(Sel);
  const gint Length = gtk_selection_data_get_length(Sel);
  if (!Bytes || Length <= 0) return D;
  const std::string_view Text(reinterpret_cast<const char*>(Bytes), size_t(Length));
  size_t At = 0;
  while (At < Text.size()) {
    size_t End = Text.find('\n', At);
    if (End == std::string_view::npos) End = Text.size();
    std::string Line(Text.substr(At, End - At));
    // Moved on before the checks below, whose continue would otherwise read the same line forever.
    At = End + 1;
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ' || Line.back() == '\t')) Line.pop_back();
    const size_t First = Line.find_first_not_of(" \t");
    if (First == std::string::npos || Line[First] == '#') continue;
    std::string Path;
    if (LocalPathOf(Line.substr(First), Path)) D.Files.push_back(std::move(Path));
  }
  return D;
}

GdkAtom UriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Answers whether the client takes the files at (X, Y); false also when the client or the control went meanwhile.
bool OfferFiles(Impl* I, double X, double Y) {
  bool Accept = false;
  const bool Live = Call(I, [&] { Accept = I->Client.DragMotion(I->Files, X, Y); });
  // Written only while the control is there; it tells Drop that the client has already been
  // offered these files.
  if (Live) I->MotionAnswered = true;
  return Live && Accept;
}

// After OfferFiles only the drag context is used, as the client may have deleted the control. An
// action of 0 tells the source that a drop here is refused.
void AnswerMotion(Impl* I, GdkDragContext* Ctx, double X, double Y, guint32 Time) {
  const bool Accept = OfferFiles(I, X, Y);
  gdk_drag_status(Ctx, Accept ? GDK_ACTION_COPY : GdkDragAction(0), Time);
}

// The source hears what the client did with the drop. Files that arrive only after the drop are first offered
// where the drop happened, as a motion would have, so the client finds its target.
void Drop(Impl* I, GdkDragContext* Ctx, double X, double Y, guint32 Time) {
  // Kept over the whole drop, because two client calls may follow and either may delete the
  // control.
  const Liveness Live(I);
  bool Taken = false;
  if (!I->MotionAnswered && !OfferFiles(I, X, Y)) {
    // A refused offer ends in a leave, so that the client's DragEnter is matched although DragDrop
    // is not called.
    if (Live()) Call(I, [&] { I->Client.DragLeave(); });
  } else if (Live()) {
    Call(I, [&] { Taken = I->Client.DragDrop(I->Files, X, Y); });
  }
  // Sent even when the control has gone, or the source would go on waiting for the result. The
  // FALSE after Taken means the source is not asked to delete its files.
  gtk_drag_finish(Ctx, Taken, FALSE, Time);
  if (Live()) I->EndDrag();
}

gboolean OnDragMotion(GtkWidget* W, GdkDragContext* Ctx, gint X, gint Y, guint Time, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  if (I->LeaveSource) {
    // The pointer came back before the deferred leave ran: the drag goes on.
    g_source_remove(I->LeaveSource);
    I->LeaveSource = 0;
  }
  // A context other than the stored one is a new drag; one still open is first closed with a
  // leave.
  if (Ctx != I->Drag) {
    if (I->Drag) {
      if (!Call(I, [&] { I->Client.DragLeave(); })) return FALSE;
      I->EndDrag();
    }
    // The reference keeps the context's address from being reused while it is stored, so comparing
    // Ctx with I->Drag tells drags apart reliably.
    I->Drag = GDK_DRAG_CONTEXT(g_object_ref(Ctx));
    if (!Call(I, [&] { I->Client.DragEnter(); })) return FALSE;
    // GTK hands the data over only when asked; motion events before it arrives wait for it.
    gtk_drag_get_data(W, Ctx, UriListAtom(), Time);
  }
  if (I->HaveFiles) {
    AnswerMotion(I, Ctx, X, Y, Time);
  } else {
    // Only the newest position is kept, as each further motion overwrites it; OnDragDataReceived
    // answers it once the files are known. Until then the source is told no.
    I->MotionWaiting = true;
    I->WaitX = X;
    I->WaitY = Y;
    I->WaitTime = Time;
    gdk_drag_status(Ctx, GdkDragAction(0), Time);
  }
  return TRUE;
}

// Runs from the main loop when neither a motion nor a drop came after the leave. LeaveSource is
// zeroed first, so that EndDrag does not remove the source that is running and ends itself by its
// return value.
gboolean DeliverLeave(gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  I->LeaveSource = 0;
  if (Call(I, [&] { I->Client.DragLeave(); })) I->EndDrag();
  return G_SOURCE_REMOVE;
}

// GTK sends a leave right before every drop; delivered later, it is dropped when the drop follows.
void OnDragLeave(GtkWidget*, GdkDragContext* Ctx, guint, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // Ignores the leave of a drag that is not the current one, and a second leave while one is
  // pending.
  if (Ctx != I->Drag || I->LeaveSource) return;
  // The source holds the raw Impl pointer. EndDrag removes it, and the destructor calls EndDrag,
  // so it cannot fire on a deleted control.
  I->LeaveSource = g_idle_add_full(G_PRIORITY_DEFAULT, DeliverLeave, I, nullptr);
}

gboolean OnDragDrop(GtkWidget* W, GdkDragContext* Ctx, gint X, gint Y, guint Time, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  if (I->LeaveSource) {
    g_source_remove(I->LeaveSource);
    I->LeaveSource = 0;
  }
  if (Ctx != I->Drag) {
    I->EndDrag();
    I->Drag = GDK_DRAG_CONTEXT(g_object_ref(Ctx));
    if (!Call(I, [&] { I->Client.DragEnter(); })) {
      // The control or client went during DragEnter, so the source gets its refusal here and the
      // Impl is left alone.
      gtk_drag_finish(Ctx, FALSE, FALSE, Time);
      return TRUE;
    }
    gtk_drag_get_data(W, Ctx, UriListAtom(), Time);
  }
  if (I->HaveFiles) {
    Drop(I, Ctx, X, Y, Time);
  } else {
    // The drop is parked with its position and time; OnDragDataReceived completes it.
    I->DropWaiting = true;
    I->WaitX = X;
    I->WaitY = Y;
    I->WaitTime = Time;
  }
  return TRUE;
}

void OnDragDataReceived(GtkWidget*, GdkDragContext* Ctx, gint, gint, GtkSelectionData* Sel, guint, guint,
                        gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // Data for an earlier drag may still come in after a new one began, and a second delivery must
  // not replace the list in use.
  if (Ctx != I->Drag || I->HaveFiles) return;
  I->Files = FilesOf(Sel);
  // Set even when the list is empty, so a failed transfer still gets a waiting motion or drop
  // answered.
  I->HaveFiles = true;
  // A waiting drop goes before a waiting motion, whose position is out of date by then; Drop makes
  // the missing offer itself.
  if (I->DropWaiting) {
    Drop(I, Ctx, I->WaitX, I->WaitY, I->WaitTime);
  } else if (I->MotionWaiting) {
    I->MotionWaiting = false;
    AnswerMotion(I, Ctx, I->WaitX, I->WaitY, I->WaitTime);
  }
}

// The press is over without its release: the grab went to another window or this one was hidden.
void LoseCapture(Impl* I, bool Ungrab) {
  // With no capture and no held button there is nothing to end. Both are cleared below, so a
  // broken grab followed by an unmap reports one loss, not two.
  if (!I->CaptureOn && !I->HeldButton) return;
  // Only a grab that is still ours: another control of the program may hold it by now.
  if (I->CaptureOn && Ungrab && CaptureHolder == I)
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(I->Area)));
  I->CaptureOn = false;
  if (CaptureHolder == I) CaptureHolder = nullptr;
  MouseEvent M;
  uint32_t Flag = LeftButton;
  // A capture taken without a pressed button has HeldButton 0; the loss is then reported as one of
  // the left button.
  if (!ButtonOf(I->HeldButton, M.Button, Flag)) {
    M.Button = MouseButton::Left;
    Flag = LeftButton;
  }
  // Cleared before the client is called, so that a SetCapture(false) or a hide from its handler
  // finds nothing left to do.
  I->HeldButton = 0;
  M.ShiftState = ShiftFromState(I->LastState) & ~Flag;
  M.X = I->LastX;
  M.Y = I->LastY;
  Call(I, [&] { I->Client.CaptureLost(M); });
}

gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken* E, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  // Our own grab replacing the implicit one of a press is no loss.
  if (E->grab_window && E->grab_window == gtk_widget_get_window(I->Area)) return FALSE;
  // The grab has already passed elsewhere, so it must not be released from here; OnUnmap asks for
  // the release, since the grab may still be held.
  LoseCapture(I, false);
  return FALSE;
}

void OnUnmap(GtkWidget*, gpointer Data) { LoseCapture(static_cast<Impl*>(Data), true); }

// Gives the CSS cursor name for a cursor number. Null, as for 0 or -5, leaves the widget without a
// cursor of its own, so it shows its parent's; -1 hides the pointer.
const char* CursorName(int16_t Id) {
  switch (Id) {
    case -1: return "none";
    case -2: return "default";
    case -3: return "crosshair";
    case -4: return "text";
    case -6: return "nesw-resize";
    case -7: return "ns-resize";
    case -8: return "nwse-resize";
    case -9: return "ew-resize";
    case -10: return "default";
    case -11: return "wait";
    case -12: return "alias";
    case -13: return "no-drop";
    case -14: return "col-resize";
    case -15: return "row-resize";
    case -16: return "copy";
    case -17: return "progress";
    case -18: return "not-allowed";
    case -19: return "progress";
    case -20: return "help";
    case -21: return "pointer";
    case -22: return "move";
    default: return nullptr;
  }
}

void ApplyCursor(Impl* I) {
  GdkWindow* W = gtk_widget_get_window(I->Area);
  // Before the widget is realized there is no window to set a cursor on. The number stays in
  // CursorId, and OnRealize applies it.
  if (!W) return;
  const char* Name = CursorName(I->CursorId);
  GdkCursor* C = Name ? gdk_cursor_new_from_name(gdk_window_get_display(W), Name) : nullptr;
  gdk_window_set_cursor(W, C);
  // The window holds its own reference to the cursor, so this one is given back.
  if (C) g_object_unref(C);
}

void OnCommit(GtkIMContext*, gchar* Text, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  const std::string Typed(Text ? Text : "");
  if (!Typed.empty()) Call(I, [&] { I->Client.KeyChar(Typed); });
}

void OnUnrealize(GtkWidget*, gpointer Data) {
  // GTK runs this handler before it destroys the window, which the input method must not keep
  // using.
  gtk_im_context_set_client_window(static_cast<Impl*>(Data)->Im, nullptr);
}

// Window-bound state is set up again on each realize. The client is called last, because it may
// delete the control.
void OnRealize(GtkWidget*, gpointer Data) {
  auto* I = static_cast<Impl*>(Data);
  gtk_im_context_set_client_window(I->Im, gtk_widget_get_window(I->Area));
  ApplyCursor(I);
  Call(I, [&] { I->Client.ViewCreated(); });
}

}  // namespace

// Resets the drag to none without telling the client; callers send any leave first. A repeated
// call changes nothing, as each handle is cleared once released.
void Control::Impl::EndDrag() {
  if (LeaveSource) g_source_remove(LeaveSource);
  LeaveSource = 0;
  if (Drag) g_object_unref(Drag);
  Drag = nullptr;
  HaveFiles = false;
  Files = {};
  MotionAnswered = false;
  MotionWaiting = false;
  DropWaiting = false;
}

Control::Control(ControlClient& Client) : FImpl(std::make_unique<Impl>(Client)) {
  Impl* I = FImpl.get();
  I->ClientAlive = Client.FAlive;
  // A new widget has a floating reference. Sinking it makes the control an owner, so the widget
  // outlives its removal from a window until the destructor lets go.
  I->Area = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
  GtkWidget* A = I->Area;
  // A drawing area takes no focus by default, and without focus no key events would arrive.
  gtk_widget_set_can_focus(A, TRUE);
  gtk_widget_add_events(A, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                               GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  // GTK sends query-tooltip only to widgets with this set, even though the text is supplied on
  // demand.
  gtk_widget_set_has_tooltip(A, TRUE);
  g_signal_connect(A, "draw", G_CALLBACK(OnDraw), I);
  g_signal_connect(A, "size-allocate", G_CALLBACK(OnSizeAllocate), I);
  g_signal_connect(A, "button-press-event", G_CALLBACK(OnButtonPress), I);
  g_signal_connect(A, "button-release-event", G_CALLBACK(OnButtonRelease), I);
  g_signal_connect(A, "motion-notify-event", G_CALLBACK(OnMotion), I);
  g_signal_connect(A, "scroll-event", G_CALLBACK(OnScroll), I);
  g_signal_connect(A, "key-press-event", G_CALLBACK(OnKeyPress), I);
  g_signal_connect(A, "key-release-event", G_CALLBACK(OnKeyRelease), I);
  g_signal_connect(A, "focus-in-event", G_CALLBACK(OnFocusIn), I);
  g_signal_connect(A, "focus-out-event", G_CALLBACK(OnFocusOut), I);
  g_signal_connect(A, "query-tooltip", G_CALLBACK(OnQueryTooltip), I);
  g_signal_connect(A, "realize", G_CALLBACK(OnRealize), I);
  g_signal_connect(A, "unrealize", G_CALLBACK(OnUnrealize), I);
  g_signal_connect(A, "grab-broken-event", G_CALLBACK(OnGrabBroken), I);
  I->Im = gtk_im_multicontext_new();
  g_signal_connect(I->Im, "commit", G_CALLBACK(OnCommit), I);
  g_signal_connect(A, "unmap", G_CALLBACK(OnUnmap), I);
  static const GtkTargetEntry UriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // No defaults are chosen, so GTK neither answers motions nor finishes drops itself; the handlers
  // must do both. Move and link are listed so that sources offering only those get through, though
  // an accepted motion is answered with copy.
  gtk_drag_dest_set(A, GtkDestDefaults(0), UriList, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE |
                                                                     GDK_ACTION_LINK));
  g_signal_connect(A, "drag-motion", G_CALLBACK(OnDragMotion), I);
  g_signal_connect(A, "drag-leave", G_CALLBACK(OnDragLeave), I);
  g_signal_connect(A, "drag-drop", G_CALLBACK(OnDragDrop), I);
  g_signal_connect(A, "drag-data-received", G_CALLBACK(OnDragDataReceived), I);
}

Control::~Control() {
  // The alive flag falls before anything else, so signals set off by the steps below, such as an
  // unmap while the window lets go, no longer reach the client through Call.
  Impl* I = FImpl.get();
  *I->Alive = false;
  if (CaptureHolder == I) CaptureHolder = nullptr;
  if (I->Owner) I->Owner->RemoveControl(this);
  SetCapture(false);
  I->EndDrag();
  // Someone else may still hold a reference to the widget, and a later signal would then run a
  // handler on the freed Impl.
  g_signal_handlers_disconnect_by_data(I->Area, I);
  g_signal_handlers_disconnect_by_data(I->Im, I);
  gtk_im_context_set_client_window(I->Im, nullptr);
  g_object_unref(I->Im);
  g_object_unref(I->Area);
}

int Control::Width() const { return gtk_widget_get_allocated_width(FImpl->Area); }
int Control::Height() const { return gtk_widget_get_allocated_height(FImpl->Area); }
bool Control::HasView() const { return gtk_widget_get_realized(FImpl->Area); }

// Cuts the area to the control and queues nothing if it is empty. In a control of 100 by 80, (-10,
// 70, 50, 120) becomes (0, 70, 50, 80), which is 50 wide and 10 high.
void Control::RequestPaint(int Left, int Top, int Right, int Bottom) {
  Left = std::max(Left, 0);
  Top = std::max(Top, 0);
  Right = std::min(Right, Width());
  Bottom = std::min(Bottom, Height());
  if (Right > Left && Bottom > Top) gtk_widget_queue_draw_area(FImpl->Area, Left, Top, Right - Left, Bottom - Top);
}

void Control::RequestPaintAll() { gtk_widget_queue_draw(FImpl->Area); }

void Control::TakeFocus() { gtk_widget_grab_focus(FImpl->Area); }
// True only while the window has the keyboard focus too, not merely when the control is the
// window's focus widget.
bool Control::HasFocus() const { return gtk_widget_has_focus(FImpl->Area); }

void Control::SetCapture(bool Value) {
  Impl* I = FImpl.get();
  if (Value == I->CaptureOn) return;
  GdkWindow* W = gtk_widget_get_window(I->Area);
  // A grab needs a realized widget; without one the request is dropped and Captured stays false.
  if (Value && !W) return;
  GdkSeat* Seat = gdk_display_get_default_seat(gtk_widget_get_display(I->Area));
  if (Value) {
    // The grab can fail, for instance while another program holds the pointer, so CaptureOn
    // records the result and not the wish. The FALSE has events reported to this window even when
    // the pointer is over another one of the program.
    I->CaptureOn = gdk_seat_grab(Seat, W, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                                 nullptr) == GDK_GRAB_SUCCESS;
    if (I->CaptureOn) CaptureHolder = I;
  } else {
    gdk_seat_ungrab(Seat);
    I->CaptureOn = false;
    if (CaptureHolder == I) CaptureHolder = nullptr;
  }
}

bool Control::Captured() const { return FImpl->CaptureOn; }

void Control::SetCursor(int16_t Cursor) {
  if (Cursor == FImpl->CursorId) return;
  FImpl->CursorId = Cursor;
  ApplyCursor(FImpl.get());
}

int16_t Control::Cursor() const { return FImpl->CursorId; }

// Adds the window's origin: with the window at (300, 200), (10, 5) gives (310, 205). Before the
// widget is realized the origin counts as (0, 0), and the point comes back unchanged.
plat::draw::Point Control::ToScreen(double X, double Y) const {
  gint OX = 0, OY = 0;
  if (GdkWindow* W = gtk_widget_get_window(FImpl->Area)) gdk_window_get_origin(W, &OX, &OY);
  return {OX + X, OY + Y};
}

// Asks the display for the position instead of using the last event. The result can be negative or
// beyond the size when the pointer is outside, and is a default point while there is no window.
plat::draw::Point Control::PointerPosition() const {
  GdkWindow* W = gtk_widget_get_window(FImpl->Area);
  if (!W) return {};
  GdkDevice* Pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(W)));
  gdouble X = 0, Y = 0;
  gdk_window_get_device_position_double(W, Pointer, &X, &Y, nullptr);
  return {X, Y};
}

Window* Control::Owner() const { return FImpl->Owner; }

}  // namespace plat::ui

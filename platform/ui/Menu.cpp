/*
 * Builds GTK menu widgets behind item and bar objects, and finds and runs their shortcuts. Each
 * item holds one GTK widget, and each parent keeps a list of its items in the same order as the
 * widgets in its GTK menu shell. A click in GTK arrives at OnActivate; a shortcut is looked up
 * through FindShortCut and run by Click, which ends in the same function. Parents do not own their
 * items: removing one only unlinks it, and an item or bar that is destroyed unlinks itself and its
 * sub-items first.
 */
#include "ui/Menu.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "ui/Control.h"
#include "ui/Keys.h"
#include "ui/Ui_p.h"

namespace plat::ui {

// Its address is the data of the "activate" signal, so handlers must be disconnected before it is
// freed.
struct MenuItem::Impl {
  GtkWidget* Widget = nullptr;   // our own reference; a separator or an item with a label
  GtkWidget* Submenu = nullptr;  // our own reference, made with the first sub-item
  // Borrowed, not referenced; null while the item is in no menu. Rebuild needs it to swap widgets
  // in place.
  GtkWidget* Shell = nullptr;    // the menu or bar the item is in
  // At most one of ParentItem and ParentBar is set; RemoveFrom clears both.
  MenuItem* ParentItem = nullptr;
  MenuBar* ParentBar = nullptr;
  std::vector<MenuItem*> Items;
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
  uint16_t Key = 0;
  uint32_t Shift = 0;
  std::function<void()> OnClick;
};

struct MenuBar::Impl {
  GtkWidget* Bar = nullptr;  // our own reference
  std::vector<MenuItem*> Items;
};

namespace {

// '&' marks the mnemonic here, '_' in GTK.
std::string Mnemonic(const std::string& Caption) {
  // "&Save_as && go" becomes "_Save__as & go": a real underscore is doubled so that GTK does not
  // take it for a mnemonic.
  std::string Out;
  for (size_t K = 0; K < Caption.size(); ++K) {
    const char C = Caption[K];
    if (C == '_') {
      Out += "__";
    } else if (C == '&' && K + 1 < Caption.size()) {
      // For "&&" both characters are consumed here; for "&S" only the '&' is, and the next round
      // copies the S. A '&' at the very end has nothing to mark and stays as it is.
      Out += Caption[K + 1] == '&' ? "&" : "_";
      if (Caption[K + 1] == '&') ++K;
    } else {
      Out += C;
    }
  }
  return Out;
}

// The result only serves to show the shortcut in the item's label; matching works on the design's
// codes. A key without an entry gives 0, and the label then shows no shortcut though the key still
// works.
guint KeyValOf(uint16_t Key) {
  if (Key >= 'A' && Key <= 'Z') return GDK_KEY_a + (Key - 'A');
  if (Key >= '0' && Key <= '9') return GDK_KEY_0 + (Key - '0');
  // Both ranges run without gaps: F4 is 115, so it maps to GDK_KEY_F1 + 3.
  if (Key >= keys::F1 && Key <= keys::F24) return GDK_KEY_F1 + (Key - keys::F1);
  switch (Key) {
    case keys::Backspace: return GDK_KEY_BackSpace;
    case keys::Tab: return GDK_KEY_Tab;
    case keys::Return: return GDK_KEY_Return;
    case keys::Escape: return GDK_KEY_Escape;
    case keys::Space: return GDK_KEY_space;
    case keys::PageUp: return GDK_KEY_Page_Up;
    case keys::PageDown: return GDK_KEY_Page_Down;
    case keys::End: return GDK_KEY_End;
    case keys::Home: return GDK_KEY_Home;
    case keys::Left: return GDK_KEY_Left;
    case keys::Up: return GDK_KEY_Up;
    case keys::Right: return GDK_KEY_Right;
    case keys::Down: return GDK_KEY_Down;
    case keys::Insert: return GDK_KEY_Insert;
    case keys::Delete: return GDK_KEY_Delete;
    case keys::KeypadAdd: return GDK_KEY_KP_Add;
    case keys::KeypadSubtract: return GDK_KEY_KP_Subtract;
    default: return 0;
  }
}

GdkModifierType ModifiersOf(uint32_t Shift) {
  guint M = 0;
  if (Shift & ShiftKey) M |= GDK_SHIFT_MASK;
  if (Shift & CtrlKey) M |= GDK_CONTROL_MASK;
  if (Shift & AltKey) M |= GDK_MOD1_MASK;
  if (Shift & MetaKey) M |= GDK_SUPER_MASK;
  return GdkModifierType(M);
}

// The only flags that count in a shortcut; other bits of a key event's state must not spoil a
// match.
constexpr uint32_t ModifierFlags = ShiftKey | CtrlKey | AltKey | MetaKey;

void OnActivate(GtkMenuItem*, gpointer Data) {
  auto* I = static_cast<MenuItem::Impl*>(Data);
  if (!I->OnClick) return;
  // Without the copy, a handler that frees the item or sets another handler would destroy the
  // function while it runs.
  const auto Handler = I->OnClick;  // it may free the item
  Guarded(Handler);
}

// Brings the widget in line with the stored state. Needed after each change of that state and
// after a new widget is made, since a fresh one knows nothing of it.
void Apply(MenuItem::Impl* I) {
  gtk_widget_set_sensitive(I->Widget, I->Enabled);
  gtk_widget_set_visible(I->Widget, I->Visible);
  if (GTK_IS_SEPARATOR_MENU_ITEM(I->Widget)) return;
  if (GtkWidget* Label = gtk_bin_get_child(GTK_BIN(I->Widget)); Label && GTK_IS_ACCEL_LABEL(Label))
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(Label), KeyValOf(I->Key), I->Key ? ModifiersOf(I->Shift) : GdkModifierType(0));
}

// Makes the item's widget anew for its caption and puts it where the old one was.
void Rebuild(MenuItem::Impl* I) {
  // GTK has separate widget classes for separators and labelled items, so crossing between them
  // takes a new widget. This runs at construction and on such a crossing only, so old and new
  // widget never both carry the submenu.
  const bool Separator = I->Caption == "-";
  GtkWidget* W = Separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_mnemonic(Mnemonic(I->Caption).c_str());
  // Turns the floating reference into our own, which keeps the widget alive while it is in no
  // menu.
  g_object_ref_sink(W);
  if (!Separator) {
    g_signal_connect(W, "activate", G_CALLBACK(OnActivate), I);
    if (I->Submenu) gtk_menu_item_set_submenu(GTK_MENU_ITEM(W), I->Submenu);
  }
  if (GtkWidget* Old = I->Widget) {
    g_signal_handlers_disconnect_by_data(Old, I);
    if (!GTK_IS_SEPARATOR_MENU_ITEM(Old)) gtk_menu_item_set_submenu(GTK_MENU_ITEM(Old), nullptr);
    if (I->Shell) {
      GList* Kids = gtk_container_get_children(GTK_CONTAINER(I->Shell));
      // The place must be read before the old widget leaves the shell; the new one then goes in at
      // the same index, matching the parent's Items.
      const int Index = g_list_index(Kids, Old);
      g_list_free(Kids);
      gtk_container_remove(GTK_CONTAINER(I->Shell), Old);
      gtk_menu_shell_insert(GTK_MENU_SHELL(I->Shell), W, Index);
    }
    g_object_unref(Old);
  }
  I->Widget = W;
  Apply(I);
}

void InsertInto(GtkWidget* Shell, std::vector<MenuItem*>& Items, int Index, MenuItem* Item, MenuItem::Impl* ItemImpl) {
  // With three items, -1 becomes 0 and 10 becomes 3, which appends. List and shell get the same
  // index and so stay in step.
  Index = std::clamp(Index, 0, int(Items.size()));
  Items.insert(Items.begin() + Index, Item);
  ItemImpl->Shell = Shell;
  gtk_menu_shell_insert(GTK_MENU_SHELL(Shell), ItemImpl->Widget, Index);
}

void RemoveFrom(GtkWidget* Shell, std::vector<MenuItem*>& Items, MenuItem* Item, MenuItem::Impl* ItemImpl) {
  const auto It = std::find(Items.begin(), Items.end(), Item);
  if (It == Items.end()) return;
  Items.erase(It);
  // The shell drops its reference; the item's own one keeps the widget for a later insert.
  gtk_container_remove(GTK_CONTAINER(Shell), ItemImpl->Widget);
  ItemImpl->Shell = nullptr;
  ItemImpl->ParentItem = nullptr;
  ItemImpl->ParentBar = nullptr;
}

MenuItem* FindIn(const std::vector<MenuItem*>& Items, uint16_t Key, uint32_t Shift) {
  for (MenuItem* M : Items) {
    // A disabled or hidden item shuts off its whole branch, so shortcuts below it are not found
    // either.
    if (!M->Enabled() || !M->Visible()) continue;
    // Depth first, an item before its sub-items: of two items with the same shortcut, the earlier
    // one wins.
    if (M->ShortCutKey() == Key && (M->ShortCutShift() & ModifierFlags) == (Shift & ModifierFlags)) return M;
    if (MenuItem* Sub = M->FindShortCut(Key, Shift)) return Sub;
  }
  return nullptr;
}

}  // namespace

MenuItem::MenuItem() : FImpl(std::make_unique<Impl>()) { Rebuild(FImpl.get()); }

MenuItem::~MenuItem() {
  Impl* I = FImpl.get();
  // Remove clears both parent fields, so the parent is left with no pointer to this item.
  if (I->ParentItem) I->ParentItem->Remove(this);
  if (I->ParentBar) I->ParentBar->Remove(this);
  while (!I->Items.empty()) Remove(I->Items.back());
  g_signal_handlers_disconnect_by_data(I->Widget, I);
  // Detached before our references go, so that the submenu does not go down with the item's
  // widget.
  if (!GTK_IS_SEPARATOR_MENU_ITEM(I->Widget)) gtk_menu_item_set_submenu(GTK_MENU_ITEM(I->Widget), nullptr);
  g_object_unref(I->Widget);
  if (I->Submenu) g_object_unref(I->Submenu);
}

void MenuItem::SetCaption(const std::string& Caption) {
  Impl* I = FImpl.get();
  if (Caption == I->Caption) return;
  const bool WasSeparator = I->Caption == "-";
  I->Caption = Caption;
  if ((Caption == "-") != WasSeparator) {
    Rebuild(I);
  } else if (!WasSeparator) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(I->Widget), Mnemonic(Caption).c_str());
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(I->Widget), TRUE);
    Apply(I);
  }
}

const std::string& MenuItem::Caption() const { return FImpl->Caption; }
bool MenuItem::IsSeparator() const { return FImpl->Caption == "-"; }

void MenuItem::SetEnabled(bool Value) {
  FImpl->Enabled = Value;
  Apply(FImpl.get());
}
bool MenuItem::Enabled() const { return FImpl->Enabled; }

void MenuItem::SetVisible(bool Value) {
  FImpl->Visible = Value;
  Apply(FImpl.get());
}
bool MenuItem::Visible() const { return FImpl->Visible; }

void MenuItem::SetShortCut(uint16_t Key, uint32_t ShiftState) {
  FImpl->Key = Key;
  // Reduced to the flags that FindIn compares; without a key there are no modifiers to keep.
  FImpl->Shift = Key ? ShiftState & ModifierFlags : 0;
  Apply(FImpl.get());
}
uint16_t MenuItem::ShortCutKey() const { return FImpl->Key; }
uint32_t MenuItem::ShortCutShift() const { return FImpl->Shift; }

void MenuItem::SetOnClick(std::function<void()> Handler) { FImpl->OnClick = std::move(Handler); }

void MenuItem::Insert(int Index, MenuItem* Item) {
  Impl* I = FImpl.get();
  if (!Item || Item == this) return;
  // Leaving the old menu comes first, as it clears the parent fields set below. Within one menu,
  // Index therefore counts without the item: inserting A at 2 into A, B, C gives B, C, A.
  if (Item->FImpl->ParentItem) Item->FImpl->ParentItem->Remove(Item);
  if (Item->FImpl->ParentBar) Item->FImpl->ParentBar->Remove(Item);
  if (!I->Submenu) {
    I->Submenu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    // A separator cannot open a menu; its submenu is kept aside until Rebuild makes a labelled
    // widget.
    if (!GTK_IS_SEPARATOR_MENU_ITEM(I->Widget)) gtk_menu_item_set_submenu(GTK_MENU_ITEM(I->Widget), I->Submenu);
  }
  Item->FImpl->ParentItem = this;
  InsertInto(I->Submenu, I->Items, Index, Item, Item->FImpl.get());
}

void MenuItem::Remove(MenuItem* Item) {
  if (Item && FImpl->Submenu) RemoveFrom(FImpl->Submenu, FImpl->Items, Item, Item->FImpl.get());
}

MenuItem* MenuItem::FindShortCut(uint16_t Key, uint32_t ShiftState) const {
  // Items without a shortcut store key 0, so a search for 0 would match them all.
  return Key == 0 ? nullptr : FindIn(FImpl->Items, Key, ShiftState);
}

bool MenuItem::Click() {
  if (!FImpl->Enabled || !FImpl->Visible || IsSeparator()) return false;
  OnActivate(nullptr, FImpl.get());
  // The handler may have freed this item, so nothing of it is read after the call. An item without
  // a handler answers true as well.
  return true;
}

GtkWidget* MenuAccess::Widget(const MenuBar* Bar) { return Bar->FImpl->Bar; }

MenuBar::MenuBar() : FImpl(std::make_unique<Impl>()) {
  // Our own reference lets the bar leave one window and enter another.
  FImpl->Bar = GTK_WIDGET(g_object_ref_sink(gtk_menu_bar_new()));
}

MenuBar::~MenuBar() {
  while (!FImpl->Items.empty()) Remove(FImpl->Items.back());
  // By now the items have left the bar, so their widgets outlive it.
  if (GtkWidget* Parent = gtk_widget_get_parent(FImpl->Bar)) gtk_container_remove(GTK_CONTAINER(Parent), FImpl->Bar);
  g_object_unref(FImpl->Bar);
}

void MenuBar::Insert(int Index, MenuItem* Item) {
  if (!Item) return;
  if (Item->FImpl->ParentItem) Item->FImpl->ParentItem->Remove(Item);
  if (Item->FImpl->ParentBar) Item->FImpl->ParentBar->Remove(Item);
  Item->FImpl->ParentBar = this;
  InsertInto(FImpl->Bar, FImpl->Items, Index, Item, Item->FImpl.get());
}

void MenuBar::Remove(MenuItem* Item) {
  if (Item) RemoveFrom(FImpl->Bar, FImpl->Items, Item, Item->FImpl.get());
}

MenuItem* MenuBar::FindShortCut(uint16_t Key, uint32_t ShiftState) const {
  return Key == 0 ? nullptr : FindIn(FImpl->Items, Key, ShiftState);
}

}  // namespace plat::ui

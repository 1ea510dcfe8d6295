#include "ui/Dialogs.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/EventLoop.h"
#include "ui/LeakWatch_p.h"
#include "ui/Ui_p.h"

namespace plat::ui {

namespace {

void OnResponse(GtkDialog*, gint Response, gpointer Data) { *static_cast<gint*>(Data) = Response; }

void OnDestroyed(GtkWidget*, gpointer Data) {
  if (*static_cast<gint*>(Data) == GTK_RESPONSE_NONE) *static_cast<gint*>(Data) = GTK_RESPONSE_DELETE_EVENT;
}

// Every dialog is held by a reference of ours from its making (Hold) to its end (Drop): GTK may destroy it
// while it runs (closing it by the keyboard), and it must still be there to be read and let go.
GtkWidget* Hold(GtkWidget* Dialog) { return GTK_WIDGET(g_object_ref(Dialog)); }

void Drop(GtkWidget* Dialog) {
  gtk_widget_destroy(Dialog);
  g_object_unref(Dialog);
}

// Shows the dialog modal over Parent and runs the loop until it is answered (or the application quits); the
// dialog stays for the caller to read and drop.
gint RunModal(GtkWidget* Dialog, GtkWindow* Parent) {
  if (Parent) gtk_window_set_transient_for(GTK_WINDOW(Dialog), Parent);
  gtk_window_set_modal(GTK_WINDOW(Dialog), TRUE);
  gint Response = GTK_RESPONSE_NONE;
  g_signal_connect(Dialog, "response", G_CALLBACK(OnResponse), &Response);
  g_signal_connect(Dialog, "destroy", G_CALLBACK(OnDestroyed), &Response);
  gtk_widget_show(Dialog);
  while (Response == GTK_RESPONSE_NONE && !QuitRequested()) IterateMainLoop(true);
  // A destroyed dialog has dropped its handlers already.
  g_signal_handlers_disconnect_by_data(Dialog, &Response);
  return Response;
}

GtkWindow* Native(Window* Parent) { return Parent ? GTK_WINDOW(WindowAccess::Widget(Parent)) : nullptr; }

// GTK's patterns match letter case exactly: every letter is made a class of both cases.
std::string AnyCase(const std::string& Pattern) {
  std::string Out;
  for (const char C : Pattern) {
    const unsigned char U = static_cast<unsigned char>(C);
    if (U < 0x80 && std::isalpha(U)) {
      Out += '[';
      Out += char(std::tolower(U));
      Out += char(std::toupper(U));
      Out += ']';
    } else {
      Out += C;
    }
  }
  return Out;
}

// A path typed into the chooser opens its location entry at the first "/", and the entry takes the focus before
// it is realized: the keys that follow before the next frame would reach it unrealized, and GTK drops each with a
// critical warning. The focus is realized before a key goes to it.
gboolean RealizeFocusFirst(GtkWidget* Dialog, GdkEvent*, gpointer) {
  GtkWidget* Focus = gtk_window_get_focus(GTK_WINDOW(Dialog));
  if (Focus && gtk_widget_get_visible(Focus) && !gtk_widget_get_realized(Focus)) gtk_widget_realize(Focus);
  return FALSE;
}

// GTK greys the chooser's accept button while nothing is chosen (an empty name) and looks again only once a typed
// name has stood still for 150 ms: until then Return in the entry, the button being greyed, did nothing, and a quick
// typist's Return was lost. The button follows every change of an entry of the chooser at once instead.
void AcceptFollowsTheText(GtkEditable*, gpointer Dialog) {
  GSList* Uris = gtk_file_chooser_get_uris(GTK_FILE_CHOOSER(Dialog));
  if (GtkWidget* Accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), GTK_RESPONSE_ACCEPT))
    gtk_widget_set_sensitive(Accept, Uris != nullptr);
  g_slist_free_full(Uris, g_free);
}

// Return in the entry would press the accept button for 250 ms, and GTK lets that press go without a click when
// any grab comes meanwhile: the completion's list did, popping up as the folder's listing arrived, and the Return
// was lost with the chooser left open. The entry answers at once instead, as it does when GTK, its checks of the
// name done, asks for the answer again.
void AcceptAtOnce(GtkEntry* Entry, gpointer Dialog) {
  g_signal_stop_emission_by_name(Entry, "activate");
  GtkWidget* Accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(Dialog), GTK_RESPONSE_ACCEPT);
  if (Accept && gtk_widget_is_sensitive(Accept)) gtk_dialog_response(GTK_DIALOG(Dialog), GTK_RESPONSE_ACCEPT);
}

// An entry (the location's, made when first needed) is followed from when it first takes the focus. Taking the
// default while it has the focus, it is what GTK activates when the name's checks ask for the answer.
void FollowFocusedEntry(GtkWindow* Dialog, GtkWidget* Focus, gpointer) {
  static const GQuark Followed = g_quark_from_static_string("lumi-accept-follows");
  if (!GTK_IS_ENTRY(Focus) || g_object_get_qdata(G_OBJECT(Focus), Followed)) return;
  g_object_set_qdata(G_OBJECT(Focus), Followed, Focus);
  g_signal_connect_object(Focus, "changed", G_CALLBACK(AcceptFollowsTheText), Dialog, GConnectFlags(0));
  g_signal_connect_object(Focus, "activate", G_CALLBACK(AcceptAtOnce), Dialog, GConnectFlags(0));
  gtk_widget_set_receives_default(Focus, TRUE);
}

void RemainGone(gpointer, GObject*) { --ChooserRemains; }

// Object is among a chooser's remains until it is finalized.
void CountRemains(GObject* Object) {
  ++ChooserRemains;
  g_object_weak_ref(Object, RemainGone, nullptr);
}

// The chooser's widget holds the loads of its views; it may outlive the dialog while they end.
void CountChooserWidget(GtkWidget* W, gpointer) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(W))
    CountRemains(G_OBJECT(W));
  else if (GTK_IS_CONTAINER(W))
    gtk_container_forall(GTK_CONTAINER(W), CountChooserWidget, nullptr);
}

// A location entry's completion is filled by loads of its own, for the folder typed last.
void CountCompletions(GtkWidget* W, gpointer) {
  if (GTK_IS_ENTRY(W)) {
    if (GtkEntryCompletion* C = gtk_entry_get_completion(GTK_ENTRY(W)))
      if (GtkTreeModel* M = gtk_entry_completion_get_model(C)) CountRemains(G_OBJECT(M));
  }
  if (GTK_IS_CONTAINER(W)) gtk_container_forall(GTK_CONTAINER(W), CountCompletions, nullptr);
}

GtkWidget* FileChooser(Window* Parent, const FileDialogOptions& O, GtkFileChooserAction Action, const char* Accept) {
  GtkWidget* D = Hold(gtk_file_chooser_dialog_new(O.Title.empty() ? nullptr : O.Title.c_str(), Native(Parent),
                                                  Action, "_Cancel", GTK_RESPONSE_CANCEL, Accept, GTK_RESPONSE_ACCEPT,
                                                  nullptr));
  CountChooserWidget(D, nullptr);
  g_signal_connect(D, "key-press-event", G_CALLBACK(RealizeFocusFirst), nullptr);
  g_signal_connect(D, "key-release-event", G_CALLBACK(RealizeFocusFirst), nullptr);
  g_signal_connect(D, "set-focus", G_CALLBACK(FollowFocusedEntry), nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(D), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* C = GTK_FILE_CHOOSER(D);
  gtk_file_chooser_set_local_only(C, TRUE);
  gtk_file_chooser_set_select_multiple(C, O.MultiSelect && Action == GTK_FILE_CHOOSER_ACTION_OPEN);
  int Index = 0;
  for (const FileFilter& F : O.Filters) {
    GtkFileFilter* G = gtk_file_filter_new();
    gtk_file_filter_set_name(G, F.Name.c_str());
    for (const std::string& P : F.Patterns) gtk_file_filter_add_pattern(G, AnyCase(P).c_str());
    gtk_file_chooser_add_filter(C, G);
    if (Index++ == O.FilterIndex) gtk_file_chooser_set_filter(C, G);
  }
  if (!O.InitialDir.empty()) gtk_file_chooser_set_current_folder(C, O.InitialDir.c_str());
  if (!O.FileName.empty()) {
    if (Action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gchar* Base = g_path_get_basename(O.FileName.c_str());
      gtk_file_chooser_set_current_name(C, Base);
      g_free(Base);
    } else {
      gtk_file_chooser_set_filename(C, O.FileName.c_str());
    }
  }
  return D;
}

// Lets a chooser go, its completions' loads counted among its remains until they end.
void DropChooser(GtkWidget* D) {
  CountCompletions(D, nullptr);
  Drop(D);
}

// The name that will be written: the default extension added when the name has none.
std::string WithDefaultExt(const std::string& Name, const std::string& Ext) {
  if (Ext.empty()) return Name;
  const size_t Slash = Name.rfind('/');
  const size_t Dot = Name.rfind('.');
  if (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash + 1)) return Name;
  return Name + "." + (Ext[0] == '.' ? Ext.substr(1) : Ext);
}

MessageAnswer AskInWindow(GtkWindow* Parent, const std::string& Caption, const std::string& Text, MessageKind Kind,
                          MessageButtons Buttons) {
  GtkMessageType Type = GTK_MESSAGE_OTHER;
  switch (Kind) {
    case MessageKind::Information: Type = GTK_MESSAGE_INFO; break;
    case MessageKind::Warning: Type = GTK_MESSAGE_WARNING; break;
    case MessageKind::Error: Type = GTK_MESSAGE_ERROR; break;
    case MessageKind::Question: Type = GTK_MESSAGE_QUESTION; break;
    case MessageKind::Plain: Type = GTK_MESSAGE_OTHER; break;
  }
  GtkWidget* D = Hold(gtk_message_dialog_new(Parent, GTK_DIALOG_DESTROY_WITH_PARENT, Type, GTK_BUTTONS_NONE, "%s",
                                             Text.c_str()));
  gtk_window_set_title(GTK_WINDOW(D), Caption.c_str());
  GtkDialog* G = GTK_DIALOG(D);
  switch (Buttons) {
    case MessageButtons::Ok:
      gtk_dialog_add_button(G, "_OK", GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(G, GTK_RESPONSE_OK);
      break;
    case MessageButtons::OkCancel:
      gtk_dialog_add_buttons(G, "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
      gtk_dialog_set_default_response(G, GTK_RESPONSE_OK);
      break;
    case MessageButtons::YesNo:
      gtk_dialog_add_buttons(G, "_No", GTK_RESPONSE_NO, "_Yes", GTK_RESPONSE_YES, nullptr);
      gtk_dialog_set_default_response(G, GTK_RESPONSE_YES);
      break;
    case MessageButtons::YesNoCancel:
      gtk_dialog_add_buttons(G, "_Cancel", GTK_RESPONSE_CANCEL, "_No", GTK_RESPONSE_NO, "_Yes", GTK_RESPONSE_YES,
                             nullptr);
      gtk_dialog_set_default_response(G, GTK_RESPONSE_YES);
      break;
  }
  const gint R = RunModal(D, Parent);
  Drop(D);
  switch (R) {
    case GTK_RESPONSE_OK: return MessageAnswer::Ok;
    case GTK_RESPONSE_YES: return MessageAnswer::Yes;
    case GTK_RESPONSE_NO: return MessageAnswer::No;
    case GTK_RESPONSE_CANCEL: return MessageAnswer::Cancel;
    default: return Buttons == MessageButtons::YesNo ? MessageAnswer::None : MessageAnswer::Cancel;
  }
}

}  // namespace

bool RunOpenDialog(Window* Parent, const FileDialogOptions& Options, std::vector<std::string>& Files) {
  const LeakWatchPause chooser;
  GtkWidget* D = FileChooser(Parent, Options, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  const bool Ok = RunModal(D, Native(Parent)) == GTK_RESPONSE_ACCEPT;
  if (Ok) {
    Files.clear();
    GSList* Names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(D));
    for (GSList* N = Names; N; N = N->next) Files.emplace_back(static_cast<const char*>(N->data));
    g_slist_free_full(Names, g_free);
  }
  DropChooser(D);
  return Ok;
}

bool RunSaveDialog(Window* Parent, const FileDialogOptions& Options, std::string& File) {
  const LeakWatchPause chooser;
  GtkWidget* D = FileChooser(Parent, Options, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  bool Ok = false;
  // GTK's own question would name the typed file, not the one with the extension added: ours asks instead.
  while (RunModal(D, Native(Parent)) == GTK_RESPONSE_ACCEPT) {
    gchar* Name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(D));
    if (!Name) continue;
    const std::string Chosen = WithDefaultExt(Name, Options.DefaultExt);
    g_free(Name);
    if (Options.OverwritePrompt && g_file_test(Chosen.c_str(), G_FILE_TEST_EXISTS)) {
      gchar* Base = g_path_get_basename(Chosen.c_str());
      const std::string Question = std::string("A file named \u201C") + Base +
                                   "\u201D already exists. Do you want to replace it?";
      g_free(Base);
      if (AskInWindow(GTK_WINDOW(D), "Confirm", Question, MessageKind::Question, MessageButtons::YesNo) !=
          MessageAnswer::Yes)
        continue;
    }
    File = Chosen;
    Ok = true;
    break;
  }
  DropChooser(D);
  return Ok;
}

bool RunFolderDialog(Window* Parent, const FileDialogOptions& Options, std::string& Folder) {
  const LeakWatchPause chooser;
  GtkWidget* D = FileChooser(Parent, Options, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
  bool Ok = false;
  if (RunModal(D, Native(Parent)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* Name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(D))) {
      Folder = Name;
      g_free(Name);
      Ok = true;
    }
  }
  DropChooser(D);
  return Ok;
}

bool RunFontDialog(Window* Parent, const std::string& Title, FontChoice& Font) {
  GtkWidget* D = Hold(gtk_font_chooser_dialog_new(Title.empty() ? nullptr : Title.c_str(), Native(Parent)));
  PangoFontDescription* Preset = pango_font_description_new();
  if (!Font.Family.empty()) pango_font_description_set_family(Preset, Font.Family.c_str());
  if (Font.Size > 0 && std::isfinite(Font.Size) && Font.Size < 10000)
    pango_font_description_set_size(Preset, int(std::lround(Font.Size * PANGO_SCALE)));
  pango_font_description_set_weight(Preset, Font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(Preset, Font.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(D), Preset);
  pango_font_description_free(Preset);
  bool Ok = false;
  if (RunModal(D, Native(Parent)) == GTK_RESPONSE_OK) {
    if (PangoFontDescription* Chosen = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(D))) {
      if (const char* Family = pango_font_description_get_family(Chosen)) Font.Family = Family;
      const double Size = double(pango_font_description_get_size(Chosen)) / PANGO_SCALE;
      if (Size > 0) Font.Size = Size;
      Font.Bold = pango_font_description_get_weight(Chosen) >= PANGO_WEIGHT_SEMIBOLD;
      Font.Italic = pango_font_description_get_style(Chosen) != PANGO_STYLE_NORMAL;
      pango_font_description_free(Chosen);
      Ok = true;
    }
  }
  Drop(D);
  return Ok;
}

bool RunColorDialog(Window* Parent, const std::string& Title, bool Alpha, uint32_t& Color) {
  GtkWidget* D = Hold(gtk_color_chooser_dialog_new(Title.empty() ? nullptr : Title.c_str(), Native(Parent)));
  GtkColorChooser* C = GTK_COLOR_CHOOSER(D);
  gtk_color_chooser_set_use_alpha(C, Alpha);
  const GdkRGBA Preset{((Color >> 16) & 255) / 255.0, ((Color >> 8) & 255) / 255.0, (Color & 255) / 255.0,
                       Alpha ? (Color >> 24) / 255.0 : 1.0};
  gtk_color_chooser_set_rgba(C, &Preset);
  bool Ok = false;
  if (RunModal(D, Native(Parent)) == GTK_RESPONSE_OK) {
    GdkRGBA Chosen;
    gtk_color_chooser_get_rgba(C, &Chosen);
    const auto Byte = [](double V) { return uint32_t(std::lround(std::clamp(V, 0.0, 1.0) * 255.0)); };
    Color = (Alpha ? Byte(Chosen.alpha) : 255u) << 24 | Byte(Chosen.red) << 16 | Byte(Chosen.green) << 8 |
            Byte(Chosen.blue);
    Ok = true;
  }
  Drop(D);
  return Ok;
}

MessageAnswer RunMessageBox(Window* Parent, const std::string& Caption, const std::string& Text, MessageKind Kind,
                            MessageButtons Buttons) {
  return AskInWindow(Native(Parent), Caption, Text, Kind, Buttons);
}

}  // namespace plat::ui

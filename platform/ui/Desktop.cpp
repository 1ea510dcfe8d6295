#include "ui/Desktop.h"

#include <gtk/gtk.h>

namespace plat::ui {

void SetClipboardText(const std::string& Text) {
  GtkClipboard* C = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(C, Text.data(), gint(Text.size()));
  // Kept by the clipboard manager, where there is one, after this program ends.
  gtk_clipboard_set_can_store(C, nullptr, 0);
}

bool ClipboardText(std::string& Text) {
  gchar* T = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!T) return false;
  Text = T;
  g_free(T);
  return true;
}

void OpenUrl(const std::string& Address) {
  // A URI is printable ASCII without blanks; GLib's parser lets some of these through.
  for (const unsigned char C : Address)
    if (C <= 0x20 || C >= 0x7F) return;
  GUri* Uri = g_uri_parse(Address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!Uri) return;
  const char* Scheme = g_uri_get_scheme(Uri);
  const char* Host = g_uri_get_host(Uri);
  const bool Web = (g_ascii_strcasecmp(Scheme, "http") == 0 || g_ascii_strcasecmp(Scheme, "https") == 0) && Host &&
                   *Host;
  g_uri_unref(Uri);
  if (!Web) return;
  GError* Error = nullptr;
  if (!gtk_show_uri_on_window(nullptr, Address.c_str(), GDK_CURRENT_TIME, &Error)) g_clear_error(&Error);
}

}  // namespace plat::ui

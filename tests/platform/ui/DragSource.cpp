// A separate program that offers a drag of URIs, for drop tests: a borderless 80 × 80 window at (X, Y) that
// starts a drag of the given URIs when the pointer drags from it. It writes ReadyFile once it is on screen and
// ends when its drag ends (or after a minute).
//   lumi_drag_source X Y ReadyFile URI...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Uris;
std::string ReadyFile;

void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* Sel, guint, guint, gpointer) {
  std::vector<gchar*> List;
  for (std::string& U : Uris) List.push_back(U.data());
  List.push_back(nullptr);
  gtk_selection_data_set_uris(Sel, List.data());
}

void OnDragEnd(GtkWidget*, GdkDragContext*, gpointer) { gtk_main_quit(); }

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer) {
  if (FILE* F = std::fopen(ReadyFile.c_str(), "w")) std::fclose(F);
  return FALSE;
}

gboolean OnTimeout(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  gtk_init(&argc, &argv);
  ReadyFile = argv[3];
  for (int K = 4; K < argc; ++K) Uris.push_back(argv[K]);
  GtkWidget* Win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(Win), FALSE);
  gtk_window_move(GTK_WINDOW(Win), std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_window_set_default_size(GTK_WINDOW(Win), 80, 80);
  GtkWidget* Box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(Win), Box);
  static const GtkTargetEntry Targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(Box, GDK_BUTTON1_MASK, Targets, 1, GDK_ACTION_COPY);
  g_signal_connect(Box, "drag-data-get", G_CALLBACK(OnDataGet), nullptr);
  g_signal_connect(Box, "drag-end", G_CALLBACK(OnDragEnd), nullptr);
  g_signal_connect(Win, "map-event", G_CALLBACK(OnMapped), nullptr);
  g_timeout_add(60000, OnTimeout, nullptr);
  gtk_widget_show_all(Win);
  gtk_main();
  return 0;
}

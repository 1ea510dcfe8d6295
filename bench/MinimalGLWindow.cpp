// The start-up bench's second peer: the minimal GTK 3 window of the main window's size whose content is a frame
// drawn by GL, as ours is. Its surfaceless EGL context is made before the window shows (the driver and LLVM load
// then); each paint clears, draws one textured quad, reads the frame back and paints it (llvmpipe compiles the
// quad's shaders at the first). What any GTK program showing a GL frame this way pays at least.
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gl/Context.h"
#include "gl/OpenGL.h"

namespace {

constexpr int Width = 1079, Height = 659;
constexpr int TexWidth = 1024, TexHeight = 683;

struct TFrame {
  std::unique_ptr<plat::gl::Context> Context;
  std::vector<uint32_t> Pixels = std::vector<uint32_t>(std::size_t(Width) * Height);
  GLuint Texture = 0;
};

gboolean Draw(GtkWidget*, cairo_t* Cr, gpointer Data) {
  auto& F = *static_cast<TFrame*>(Data);
  if (!F.Context) return FALSE;
  plat::gl::CurrentContext Current(*F.Context);
  if (!F.Texture) {
    std::vector<uint32_t> Texels(std::size_t(TexWidth) * TexHeight);
    for (int Y = 0; Y < TexHeight; ++Y)
      for (int X = 0; X < TexWidth; ++X)
        Texels[std::size_t(Y) * TexWidth + X] = 0xFF000000u | uint32_t(X * 255 / TexWidth) << 16 |
                                                 uint32_t(Y * 255 / TexHeight) << 8 | 0x80u;
    glGenTextures(1, &F.Texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, F.Texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, TexWidth, TexHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 Texels.data());
    glEnable(GL_TEXTURE_RECTANGLE);
  }
  glClearColor(0.2f, 0.2f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-0.6f, -0.5f);
  glTexCoord2f(TexWidth, 0), glVertex2f(0.6f, -0.5f);
  glTexCoord2f(TexWidth, TexHeight), glVertex2f(0.6f, 0.5f);
  glTexCoord2f(0, TexHeight), glVertex2f(-0.6f, 0.5f);
  glEnd();
  F.Context->ReadPixels(F.Pixels.data());
  // The frame arrives bottom row first.
  cairo_surface_t* S = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(F.Pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, Width, Height, Width * 4);
  cairo_translate(Cr, 0, Height);
  cairo_scale(Cr, 1, -1);
  cairo_set_source_surface(Cr, S, 0, 0);
  cairo_paint(Cr);
  cairo_surface_destroy(S);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  TFrame Frame;
  Frame.Context = plat::gl::Context::Create(Width, Height);
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(Window), "Minimal GL window");
  gtk_window_set_default_size(GTK_WINDOW(Window), Width, Height);
  GtkWidget* Area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(Window), Area);
  g_signal_connect(Area, "draw", G_CALLBACK(Draw), &Frame);
  g_signal_connect(Window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(Window);
  gtk_main();
  return Frame.Context ? 0 : 1;
}

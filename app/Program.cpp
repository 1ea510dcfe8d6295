// Lumitrope: starts the engines, reads the main window from its stored layout, runs until the main window closes,
// then frees the windows before the engines' registries.
#include <clocale>
#include <cstdio>
#include <exception>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "MainForm.h"
#include "Modules.h"
#include "classlib/Stream.h"
#include "lumi_resources.h"
#include "opengl/OpenGLModule.h"
#include "scene/Application.h"
#include "ui/Window.h"

int main() {
  // The toolkit sets the locale from the environment as it opens the display; that must not race another thread,
  // so it is set first, the same way.
  std::setlocale(LC_ALL, "");
#if defined(__GLIBC__)
  // The crew's threads free into heaps of their own, whose free tops no trim reaches and which the C library's
  // moving thresholds let grow to 64 MB each once a large block has come and gone: with the thresholds fixed, a
  // heap keeps at most 8 MB of its top. (Mapping blocks of 4 MB and more on their own, or keeping 1 MB, made a batch
  // a third or a tenth slower.)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
  // The driver takes about as long to load as the display to open and the main window to read: all go at once.
  StartOpenGLDriver();
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "Lumitrope needs a graphical display (DISPLAY is not set or cannot be opened).\n");
    return 1;
  }
  StartModules();
  TApplication& app = Application();
  app.Initialize();
  app.SetTitle("Lumitrope");
  const auto layout = resources::FindResource("frmmain");
  if (!layout) {
    std::fprintf(stderr, "Lumitrope: the main window's layout is missing from the program.\n");
    return 1;
  }
  try {
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    app.CreateForm<TfrmMain>(stream);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "Lumitrope: a window cannot be made: %s\n", Error.what());
    return 1;
  }
  app.Run();
  app.DestroyComponents();
  StopModules();
  return 0;
}

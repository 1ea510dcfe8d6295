// Lumitrope: starts the engines, reads the main window from its stored layout, runs until the main window closes,
// then frees the windows before the engines' registries.
#include <cstdio>
#include <exception>
#include <vector>

#include "CropForm.h"
#include "MainForm.h"
#include "Modules.h"
#include "classlib/Stream.h"
#include "lumi_resources.h"
#include "opengl/OpenGLModule.h"
#include "scene/Application.h"
#include "ui/Window.h"

int main() {
  if (!plat::ui::OpenDisplay()) {
    std::fprintf(stderr, "Lumitrope needs a graphical display (DISPLAY is not set or cannot be opened).\n");
    return 1;
  }
  // The driver takes about as long to load as the main window to read: both go at once.
  StartOpenGLDriver();
  StartModules();
  TApplication& app = Application();
  app.Initialize();
  app.SetTitle("Lumitrope");
  const auto layout = resources::FindResource("frmmain");
  const auto cropLayout = resources::FindResource("frmcrop");
  if (!layout || !cropLayout) {
    std::fprintf(stderr, "Lumitrope: a window's layout is missing from the program.\n");
    return 1;
  }
  try {
    TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
    TfrmMain* main = app.CreateForm<TfrmMain>(stream);
    // The crop window lives from start-up to shutdown, hidden until "Crop" asks for it.
    TMemoryStream cropStream(std::vector<uint8_t>(cropLayout->begin(), cropLayout->end()));
    TfrmCrop* crop = app.CreateForm<TfrmCrop>(cropStream);
    if (main) main->SetCropForm(crop);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "Lumitrope: a window cannot be made: %s\n", Error.what());
    return 1;
  }
  app.Run();
  app.DestroyComponents();
  StopModules();
  return 0;
}

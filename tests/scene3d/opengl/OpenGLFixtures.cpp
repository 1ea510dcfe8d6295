#include "OpenGLFixtures.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/CanvasQuartz.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "support/TempDir.h"

void InstallVectorModules() {
  static const bool Done = [] {
    InstallQuartzCanvas();
    InstallQuartzFilter();
    return true;
  }();
  (void)Done;
}

int PixelChannelDiff(uint32_t A, uint32_t B) {
  int Max = 0;
  for (int S = 0; S < 32; S += 8) Max = std::max(Max, std::abs(int((A >> S) & 255) - int((B >> S) & 255)));
  return Max;
}

std::filesystem::path WriteTestPng(const std::string& Name, const std::vector<uint32_t>& Pixels, int Width,
                                   int Height) {
  const auto Path = testsupport::OutputDir("opengl") / (Name + ".png");
  plat::image::Picture P;
  P.Width = Width;
  P.Height = Height;
  P.Pixels = Pixels;
  plat::image::EncodeFile(P, plat::image::Format::Png, std::nullopt, Path.string());
  return Path;
}

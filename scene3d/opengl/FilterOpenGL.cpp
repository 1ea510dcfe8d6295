/*
 * Lends the 3D engine the vector engine's picture codec by moving pixels between the two engines'
 * bitmap types. Each operation asks CreateDefaultFilter for a codec, and without one it yields an
 * empty result or false. Loading decodes into a temporary that starts at 1 x 1 and passes it
 * through CopyIn; saving fills a temporary of the source's size through CopyOut and encodes that.
 */
#include "opengl/FilterOpenGL.h"

#include <cstring>

#include "foundation/Bitmap.h"

const TClassInfo& TdxFilterOpenGL::StaticClassInfo() { return ClassInfoOf<TdxFilterOpenGL>("TdxFilterOpenGL"); }

namespace {

// The temporary's size and pixels into ABitmap, whatever the load did: a failed load leaves 1 x 1 transparent.
void CopyIn(const TvxBitmap& Source, TdxBitmap& ABitmap) {
  ABitmap.SetSize(Source.Width(), Source.Height());
  uint32_t* bits = nullptr;
  if (ABitmap.MapBits(bits, true)) {
    // Four bytes per pixel. The sides are widened to size_t before multiplying, since 30000 x
    // 30000 x 4 = 3.6 billion does not fit a 32-bit int.
    if (Source.Bits()) std::memcpy(bits, Source.Bits(), size_t(Source.Width()) * size_t(Source.Height()) * 4);
    ABitmap.UnmapBits();
  }
}

// ABitmap's pixels into Picture, made of its size (1 x 1 transparent for a bitmap without pixels).
void CopyOut(TdxBitmap& ABitmap, TvxBitmap& Picture) {
  uint32_t* bits = nullptr;
  if (ABitmap.MapBits(bits, false)) {
    // The byte count comes from ABitmap, so Picture must be at least as large; both save methods
    // make it from ABitmap's width and height.
    std::memcpy(Picture.Bits(), bits, size_t(ABitmap.Width()) * size_t(ABitmap.Height()) * 4);
    ABitmap.UnmapBits();
  }
}

}  // namespace

std::string TdxFilterOpenGL::GetFileTypes() const {
  auto codec = CreateDefaultFilter();
  return codec ? codec->GetFileTypes() : std::string();
}

TdxPoint TdxFilterOpenGL::GetImageSize(const std::string& AFileName) const {
  auto codec = CreateDefaultFilter();
  if (!codec) return {};
  const TvxPoint size = codec->GetImageSize(AFileName);
  return Point3D(size.X, size.Y, 0);
}

bool TdxFilterOpenGL::LoadFromFile(const std::string& AFileName, float ARotate, TdxBitmap& ABitmap) {
  auto codec = CreateDefaultFilter();
  TvxBitmap picture(1, 1);
  // Without a codec the && stops before the call and picture stays 1 x 1. CopyIn runs either way,
  // so ABitmap's old contents are gone even when the result is false.
  const bool ok = codec && codec->LoadFromFile(AFileName, ARotate, picture);
  CopyIn(picture, ABitmap);
  return ok;
}

bool TdxFilterOpenGL::LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag,
                                            TdxBitmap& ABitmap) {
  auto codec = CreateDefaultFilter();
  TvxBitmap picture(1, 1);
  const bool ok = codec && codec->LoadThumbnailFromFile(AFileName, AFitWidth, AFitHeight, AFlag, picture);
  CopyIn(picture, ABitmap);
  return ok;
}

bool TdxFilterOpenGL::SaveToFile(const std::string& AFileName, TdxBitmap& ABitmap, const std::string& AParams) {
  auto codec = CreateDefaultFilter();
  TvxBitmap picture(ABitmap.Width(), ABitmap.Height());
  CopyOut(ABitmap, picture);
  return codec && codec->SaveToFile(AFileName, picture, AParams);
}

bool TdxFilterOpenGL::LoadFromStream(TStream& AStream, TdxBitmap& ABitmap) {
  auto codec = CreateDefaultFilter();
  TvxBitmap picture(1, 1);
  const bool ok = codec && codec->LoadFromStream(AStream, picture);
  CopyIn(picture, ABitmap);
  return ok;
}

bool TdxFilterOpenGL::SaveToStream(TStream& AStream, TdxBitmap& ABitmap, const std::string& AFormat,
                                   const std::string& AParams) {
  auto codec = CreateDefaultFilter();
  TvxBitmap picture(ABitmap.Width(), ABitmap.Height());
  CopyOut(ABitmap, picture);
  return codec && codec->SaveToStream(AStream, picture, AFormat, AParams);
}

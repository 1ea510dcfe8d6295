#pragma once
// The 3D engine's picture codec: every operation hands the work to the vector engine's codec through a temporary
// vector bitmap and copies the pixels across unchanged, first row at the top.
#include <string>

#include "bitmaps/Bitmap.h"

class TdxFilterOpenGL : public TdxFilter {
  DECLARE_CLASS(TdxFilterOpenGL, TdxFilter)

 public:
  std::string GetFileTypes() const override;
  // (width, height, 0) as the vector codec reads them.
  TdxPoint GetImageSize(const std::string& AFileName) const override;
  // A file the vector codec cannot read leaves ABitmap as the 1 x 1 transparent picture the temporary one is.
  bool LoadFromFile(const std::string& AFileName, float ARotate, TdxBitmap& ABitmap) override;
  bool LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag,
                             TdxBitmap& ABitmap) override;
  bool SaveToFile(const std::string& AFileName, TdxBitmap& ABitmap, const std::string& AParams) override;
  bool LoadFromStream(TStream& AStream, TdxBitmap& ABitmap) override;
  bool SaveToStream(TStream& AStream, TdxBitmap& ABitmap, const std::string& AFormat,
                    const std::string& AParams) override;
};
